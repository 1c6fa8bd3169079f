#include "suite/SourceAliases.h"

void CSourceAliases::setAlias(uint32_t logical, uint32_t physical) {
    if (logical >= 1 && logical <= kMaxLogical) mAlias[logical] = physical;
}

uint32_t CSourceAliases::mapLogicalToPhysical(uint32_t logical) const {
    if (logical >= 1 && logical <= kMaxLogical && mAlias[logical] != 0) return mAlias[logical];
    if (logical >= 1 && logical <= 96) return logical;
    if (logical >= 201 && logical <= kMaxLogical) return logical - 104;
    return kNoSource;
}
