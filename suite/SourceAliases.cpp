#include "suite/SourceAliases.h"

void CSourceAliases::setAlias(uint32_t logical, uint32_t physical) {
    if (logical >= 1 && logical <= kMaxLogical) mAlias[logical].store(physical, std::memory_order_relaxed);
}

uint32_t CSourceAliases::mapLogicalToPhysical(uint32_t logical) const {
    if (logical >= 1 && logical <= kMaxLogical) {
        const uint32_t alias = mAlias[logical].load(std::memory_order_relaxed);
        if (alias != 0) return alias;
    }
    if (logical >= 1 && logical <= 96) return logical;
    if (logical >= 201 && logical <= kMaxLogical) return logical - 104;
    return kNoSource;
}

uint32_t CSourceAliases::physicalToLogical(uint32_t physical) const {
    for (uint32_t logical = 1; logical <= kMaxLogical; ++logical)
        if (mapLogicalToPhysical(logical) == physical) return logical;
    return kNoSource;
}

std::string CSourceAliases::getSourceName(uint32_t logical) const {
    return logical >= 1 && logical <= kMaxLogical ? std::to_string(logical) : std::string();
}
