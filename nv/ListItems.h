// The list item classes, one per list ID that the factory makes.
#pragma once

#include "nv/ListItem.h"
#include "nv/ListItemsSublevels.h"
#include "nv/ListItemsJobs.h"
#include "nv/ListItemsResources.h"
#include "nv/ListItemsStatus.h"
#include "nv/ListItemsBasic.h"

// An item class whose contents are still to come: nothing to copy, and a
// stream that refuses (0).
template <typename Derived, uint32_t ListID>
class CEmptyListItem : public CListItemOf<Derived, ListID> {
public:
    void copyFrom(const CListItem&) override {}
    uint32_t getStreamSize() const override { return 0; }
    uint32_t streamDataIn(const uint8_t*, uint32_t) override { return 0; }
    uint32_t streamDataOut(uint8_t*, uint32_t) override { return 0; }
};

class CListItemSourceAliasNames : public CEmptyListItem<CListItemSourceAliasNames, kLIDSourceAliasNames> {};
class CListItemSourceAliasIcons : public CEmptyListItem<CListItemSourceAliasIcons, kLIDSourceAliasIcons> {};
class CListItemEngSource : public CEmptyListItem<CListItemEngSource, kLIDEngSource> {};
class CListItemRtrSrcAndExtDev : public CEmptyListItem<CListItemRtrSrcAndExtDev, kLIDRtrSrcAndExtDev> {};
class CListItemSourceAliasSourceColor : public CEmptyListItem<CListItemSourceAliasSourceColor, kLIDSourceAliasSourceColor> {};

// Registers one prototype of every class above with the factory, in the
// frame's start-up order; a list identifier that has one already keeps it
// (the offered item is deleted). Answers how many were refused.
int registerListItemPrototypes();
