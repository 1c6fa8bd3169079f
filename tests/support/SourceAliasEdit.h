// A panel's edit of one source alias entry, applied as the object registry
// applies it: under the list's mutex, through the owner's setList.
#pragma once

#include <cstdint>

#include "nv/ListItemsSources.h"
#include "nv/PIListData.h"
#include "suite/SourceAliases.h"

namespace testsupport {

// The key of logical source n's entry; 0 when there is none.
inline uint32_t sourceAliasKey(CSourceAliases& aliases, uint32_t logical) {
    CListGuard lock(aliases.getList());
    CListItem* item = logical >= 1 ? aliases.getList().itemAt(uint16_t(logical - 1)) : nullptr;
    return item ? item->getKey() : 0;
}

// Logical source n shows the physical source; the answer of setList.
inline bool setSourceAlias(CSourceAliases& aliases, uint32_t logical, uint16_t physical,
                           const char* nickname = "") {
    CpiListData data(kLIDSourceAliasNames, CSourceAliases::kListNumber, aliases.getList().getDID(), kListCmdModify,
                     int32_t(sourceAliasKey(aliases, logical)));
    auto* item = new CListItemSourceAliasNames();
    item->mAliasID = uint16_t(logical);
    item->mEngSrcID = physical;
    item->mDpmSrcID = uint16_t(logical);
    item->setText(CListItemSourceAliasNames::kNickname, nickname);
    data.setItem(item);
    CListGuard lock(aliases.getList());
    return aliases.setList(&aliases.getList(), &data);
}

}  // namespace testsupport
