#include "nv/ListItems.h"

int registerListItemPrototypes() {
    CListItem* const prototypes[] = {
        new CListItemBusLinkingList(),
        new CListItemNames(),
        new CListItemImage(-1, 999),
        new CListItemExtDevEvent(),
        new CListItemPanelConnection(),
        new CListItemFrameBoardStatus(),
        new CListItemSuitePhysicalAssignment(),
        new CListItemButtonSrcMap(),
        new CListItemUInt32(),
        new CListItemUInt32Pair(),
        new CListItemEngSource(),
        new CListItemRtrSrcAndExtDev(),
        new CListItemSourceAliasNames(),
        new CListItemSourceAliasIcons(),
        new CListItemSourceAliasSourceColor(),
        new CListItemEMEMNames(),
        new ListItemSublevels(128, 0),
        new CListItemDefinableSublevel(),
        new CListItemSourceRules(),
        new CEssenceJob(),
        new CListItemSuiteResourceAllocation(),
        new CListItemPhysicalResources(),
        new CFileOpsJob(),
    };
    int refused = 0;
    for (CListItem* p : prototypes) {
        if (CListItemFactory::getInstance().registerPrototype(p) != 0) {
            delete p;
            ++refused;
        }
    }
    return refused;
}
