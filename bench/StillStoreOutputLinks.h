// A still-store output's links for the benchmarks: suite 1's cache, 1080i
// 16:9 with the field-identity bit alternating at each ask, and the even
// sources on air; and the full cache the benchmarks play from.
#pragma once

#include "stillstore/CacheManager.h"
#include "stillstore/ImageStoreOutputLinks.h"

class BenchOutputLinks : public CImageStoreOutputLinks {
public:
    explicit BenchOutputLinks(CacheManager& cache) : mCache(cache) {}
    CacheManager* cacheManager(uint32_t suite) override { return suite == 0 ? &mCache : nullptr; }
    int32_t videoStandard() override { return 3; }
    bool isAspect16x9() override { return true; }
    CImageStoreFieldVideo fieldVideo() override {
        mFieldBit = !mFieldBit;
        return {3, 1, mFieldBit};
    }
    bool sourceOnAir(uint16_t source) override { return source % 2 == 0; }
    uint32_t logicalStore(uint32_t store) override { return store; }
    void channelAssigned(uint32_t, int, int) override {}
    void channelReleased(int) override {}
    uint32_t deliver(CFrameMsg&) override { return kIOCSuccess; }

private:
    CacheManager& mCache;
    bool mFieldBit = false;
};

// Images 1 to 9999, each the pattern with its number.
inline void fillBenchCache(CacheManager& cache, CListItemImage pattern) {
    for (uint32_t n = 1; n <= CacheManager::kMaxImage; ++n) {
        pattern.mItemNumber = n;
        cache.addImage(&pattern);
    }
}
