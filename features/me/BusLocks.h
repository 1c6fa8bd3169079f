// The program-wide locks of the bus features that the field task holds
// around a field's work: "AuxVVKBusMutex" (the field task only, without
// time-out) and "KeyDropMutex" (at most 50 ms, around a bus's source store).
#pragma once

#include "frame/SyncObjects.h"

extern CMutex gAuxVVKBusMutex;
extern CMutex gKeyDropMutex;
