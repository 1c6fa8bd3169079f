#include "suite/SourceAliases.h"

uint32_t CSourceAliases::groupFirstLogical(int group) {
    static const uint32_t kFirst[] = {201, 207, 213, 225, 219};
    return group >= 0 && group <= 4 ? kFirst[group] : 0;
}

namespace {
constexpr uint32_t kImageStoreSlotBase = 244;
}  // namespace

uint32_t CSourceAliases::defaultPhysical(uint32_t logical) {
    if (logical < kFirstInternal || logical > kMaxLogical) return 0;
    for (int group = 0; group < 5; ++group) {
        const uint32_t first = groupFirstLogical(group);
        if (logical >= first && logical < first + 6) return 97 + 6 * uint32_t(group) + (logical - first);
    }
    // The image-store slots count from 244 + 1: the base itself has no
    // source. 231 to 243 and 245 to 250: 127 to 146.
    return logical == kImageStoreSlotBase ? 0 : logical - 104;
}

void CSourceAliases::setAlias(uint32_t logical, uint32_t physical) {
    if (logical >= 1 && logical <= kMaxLogical) mAlias[logical].store(physical, std::memory_order_relaxed);
}

uint32_t CSourceAliases::mapLogicalToPhysical(uint32_t logical) const {
    if (logical >= 1 && logical <= kMaxLogical) {
        const uint32_t alias = mAlias[logical].load(std::memory_order_relaxed);
        if (alias != 0) return alias;
    }
    if (logical >= 1 && logical <= 96) return logical;
    if (logical >= kFirstInternal && logical <= kMaxLogical) return defaultPhysical(logical);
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

std::atomic<CSourceAliases*> CSourceAliases::sFirstSuite{nullptr};

void CSourceAliases::installFirstSuite(CSourceAliases* aliases) { sFirstSuite.store(aliases); }

CSourceAliases::~CSourceAliases() {
    CSourceAliases* self = this;
    sFirstSuite.compare_exchange_strong(self, nullptr);
}

void CSourceAliases::flagSourceChanged(uint32_t source) {
    CSourceAliases* first = sFirstSuite.load();
    if (first && source >= 1 && source <= kNumSources) first->mSourceChanged[source].store(true);
}

bool CSourceAliases::isSourceChanged(uint32_t source) const {
    return source >= 1 && source <= kNumSources && mSourceChanged[source].load();
}

bool CSourceAliases::takeSourceChanged(uint32_t source) {
    return source >= 1 && source <= kNumSources && mSourceChanged[source].exchange(false);
}
