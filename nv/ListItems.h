// The list item classes, one per list ID that the factory makes.
#pragma once

#include "nv/ListItem.h"
#include "nv/ListItemsBasic.h"
#include "nv/ListItemsJobs.h"
#include "nv/ListItemsResources.h"
#include "nv/ListItemsSources.h"
#include "nv/ListItemsStatus.h"
#include "nv/ListItemsSublevels.h"

// Registers one prototype of every item class with the factory, in the
// frame's start-up order; a list identifier that has one already keeps it
// (the offered item is deleted). Answers how many were refused.
int registerListItemPrototypes();
