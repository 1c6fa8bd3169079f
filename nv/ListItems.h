// The list item classes, one per list ID that the factory makes.
#pragma once

#include "nv/ListItem.h"

class CListItemNames : public CListItemOf<CListItemNames, kLIDNames> {};
class CListItemPhysicalResources : public CListItemOf<CListItemPhysicalResources, kLIDPhysicalResources> {};
class CListItemSuitePhysicalAssignment : public CListItemOf<CListItemSuitePhysicalAssignment, kLIDSuitePhysicalAssignment> {};
class CListItemExtDevEvent : public CListItemOf<CListItemExtDevEvent, kLIDExtDevEvent> {};
class CEssenceJob : public CListItemOf<CEssenceJob, kLIDJobsList> {};
class CListItemPanelConnection : public CListItemOf<CListItemPanelConnection, kLIDPanelConnections> {};
class CListItemFrameBoardStatus : public CListItemOf<CListItemFrameBoardStatus, kLIDFrameBoardStatus> {};
class CListItemUInt32Pair : public CListItemOf<CListItemUInt32Pair, kLIDUInt32Pair> {};
class CListItemUInt32 : public CListItemOf<CListItemUInt32, kLIDUInt32> {};
class CListItemSourceAliasNames : public CListItemOf<CListItemSourceAliasNames, kLIDSourceAliasNames> {};
class CListItemSourceAliasIcons : public CListItemOf<CListItemSourceAliasIcons, kLIDSourceAliasIcons> {};
class CListItemButtonSrcMap : public CListItemOf<CListItemButtonSrcMap, kLIDButtonSrcMap> {};
class CListItemEngSource : public CListItemOf<CListItemEngSource, kLIDEngSource> {};
class CListItemRtrSrcAndExtDev : public CListItemOf<CListItemRtrSrcAndExtDev, kLIDRtrSrcAndExtDev> {};
class CListItemImage : public CListItemOf<CListItemImage, kLIDImageList> {};
class CListItemEMEMNames : public CListItemOf<CListItemEMEMNames, kLIDEMEMNames> {};
class CListItemSourceAliasSourceColor : public CListItemOf<CListItemSourceAliasSourceColor, kLIDSourceAliasSourceColor> {};
class CListItemBusLinkingList : public CListItemOf<CListItemBusLinkingList, kLIDBusLinkingList> {};
class CListItemSourceRules : public CListItemOf<CListItemSourceRules, kLIDSourceRules> {};
class ListItemSublevels : public CListItemOf<ListItemSublevels, kLIDSublevelData> {};
class CListItemSuiteResourceAllocation : public CListItemOf<CListItemSuiteResourceAllocation, kLIDSuiteResourceAllocation> {};
class CListItemDefinableSublevel : public CListItemOf<CListItemDefinableSublevel, kLIDDefinableSublevelData> {};
class CFileOpsJob : public CListItemOf<CFileOpsJob, kLIDFileOpsJobs> {};

// Registers one prototype of every class above with the factory; a list ID
// that has one already keeps it. Answers how many were refused.
int registerListItemPrototypes();
