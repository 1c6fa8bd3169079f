#include "nv/ListItems.h"

int registerListItemPrototypes() {
    CListItem* const prototypes[] = {
        new CListItemNames(),
        new CListItemPhysicalResources(),
        new CListItemSuitePhysicalAssignment(),
        new CListItemExtDevEvent(),
        new CEssenceJob(),
        new CListItemPanelConnection(),
        new CListItemFrameBoardStatus(),
        new CListItemUInt32Pair(),
        new CListItemUInt32(),
        new CListItemSourceAliasNames(),
        new CListItemSourceAliasIcons(),
        new CListItemButtonSrcMap(),
        new CListItemEngSource(),
        new CListItemRtrSrcAndExtDev(),
        new CListItemImage(),
        new CListItemEMEMNames(),
        new CListItemSourceAliasSourceColor(),
        new CListItemBusLinkingList(),
        new CListItemSourceRules(),
        new ListItemSublevels(),
        new CListItemSuiteResourceAllocation(),
        new CListItemDefinableSublevel(),
        new CFileOpsJob(),
    };
    int refused = 0;
    for (CListItem* p : prototypes) {
        if (CListItemFactory::instance().registerPrototype(p) != 0) {
            delete p;
            ++refused;
        }
    }
    return refused;
}
