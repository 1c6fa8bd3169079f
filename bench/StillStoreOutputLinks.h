// A still-store output's links for the benchmarks: suite 1's cache, 1080i
// 16:9 with the field-identity bit alternating at each ask, and the even
// sources on air; and the full cache the benchmarks play from.
#pragma once

#include <memory>

#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreOutput.h"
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

// A named clip of 300 fields, marks at 10 and 290.
inline CListItemImage benchClip() {
    CListItemImage clip(3, 60);
    clip.mG[0] = 300;
    clip.mG[1] = 10;
    clip.mG[2] = 290;
    clip.setName("a clip of the bench");
    return clip;
}

// The six outputs as the three pairs hold them, over a full cache of the
// pattern, sharing a registry and the input's item.
struct BenchStillStoreOutputs {
    explicit BenchStillStoreOutputs(const CListItemImage& pattern)
        : cache(CDeviceID(kDIDCacheManager, 0, 0), CFrameID(CFrameID(), 2), &cacheLinks), links(cache) {
        fillBenchCache(cache, pattern);
        for (uint32_t store = 1; store <= 3; ++store)
            for (uint32_t number = 1; number <= 2; ++number)
                outputs[2 * (store - 1) + number - 1] = std::make_unique<CFrFeatureImageStoreOutput>(
                    CDeviceID::makeStillStoreOutputID(CDeviceID(kDIDStillStore, store), number),
                    CFrameID(CFrameID(), 10), registry, &e2e, &links);
    }

    CStandaloneCacheLinks cacheLinks{3};
    CacheManager cache;
    BenchOutputLinks links;
    ObjMap registry;
    CListItemImage e2e{-1, 999};
    std::unique_ptr<CFrFeatureImageStoreOutput> outputs[6];
};
