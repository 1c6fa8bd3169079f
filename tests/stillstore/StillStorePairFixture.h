// A still-store channel pair on its own for unit tests: a cache of suite 1
// and fakes of what the pair's children reach outside (the video, the
// sources and their key settings, delivery); and the started application
// tree with a panel's sets and events for tree tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "tests/support/TestSupport.h"

namespace stillstoretest {

class FakeOutputLinks : public CImageStoreOutputLinks {
public:
    CacheManager* cacheManager(uint32_t suite) override { return suite == 0 ? cache : nullptr; }
    int32_t videoStandard() override { return 2; }
    bool isAspect16x9() override { return true; }
    CImageStoreFieldVideo fieldVideo() override { return {2, scan, false}; }
    bool sourceOnAir(uint16_t) override { return false; }
    uint32_t logicalStore(uint32_t store) override { return store; }
    void channelAssigned(uint32_t suite, int, int channel) override {
        calls.push_back("assign " + std::to_string(suite) + " " + std::to_string(channel));
    }
    void channelReleased(int channel) override { calls.push_back("release " + std::to_string(channel)); }
    // A message to the cache manager reaches it, as the tree delivers it;
    // the others are kept.
    uint32_t deliver(CFrameMsg& msg) override {
        if (cache && msg.mTargetDID.getIDValue() == cache->getDID().getIDValue()) return cache->processMsg(msg);
        sent.push_back(msg);
        return kIOCSuccess;
    }

    CacheManager* cache = nullptr;
    uint32_t scan = 0;
    std::vector<std::string> calls;
    std::vector<CFrameMsg> sent;
};

class FakeInputLinks : public CImageStoreInputLinks {
public:
    CacheManager* cacheManager(uint32_t suite) override { return suite == 0 ? cache : nullptr; }
    CImageStoreInputVideo video() override { return CImageStoreInputVideo(); }
    int32_t videoStandard() override { return 2; }
    bool isAspect16x9() override { return true; }
    bool sourceShaped(uint16_t) override { return false; }
    bool sourceHasKeyType(uint16_t) override { return true; }

    CacheManager* cache = nullptr;
};

// Source 141's key settings, and each write of them.
class FakePairLinks : public CImageStorePairLinks {
public:
    bool sourceKey(uint16_t source, uint16_t& keyInput, bool& isKeyed) override {
        if (source != 141) return false;
        keyInput = input;
        isKeyed = keyed;
        return true;
    }
    void setSourceKey(uint16_t source, uint16_t keyInput, bool isKeyed) override {
        writes.push_back({source, keyInput, isKeyed});
        if (source == 141) input = keyInput, keyed = isKeyed;
    }

    struct Write {
        uint16_t source;
        uint16_t keyInput;
        bool keyed;
        bool operator==(const Write& o) const { return source == o.source && keyInput == o.keyInput && keyed == o.keyed; }
    };
    uint16_t input = 0;
    bool keyed = false;
    std::vector<Write> writes;
};

// Store 1's pair (channels 0 and 1) over the fakes, built anew by SetUp.
class PairFixture : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture quiet;
        pair.reset();
        cache = std::make_unique<CacheManager>(CDeviceID(kDIDCacheManager, 0, 0), CFrameID(CFrameID(), 2),
                                               &cacheLinks);
        outputLinks.cache = inputLinks.cache = cache.get();
        pair = std::make_unique<CFrFeatureImageStoreChannelPair>(CDeviceID(kDIDStillStore, 1),
                                                                 CFrameID(CFrameID(), 10), 0, 0, 1, &outputLinks,
                                                                 &inputLinks, &pairLinks);
    }

    CStandaloneCacheLinks cacheLinks;
    std::unique_ptr<CacheManager> cache;
    FakeOutputLinks outputLinks;
    FakeInputLinks inputLinks;
    FakePairLinks pairLinks;
    std::unique_ptr<CFrFeatureImageStoreChannelPair> pair;
};

// Removes the first cached image of the number, as a clip edit does.
inline void removeCachedImage(CacheManager& cache, uint32_t number) {
    CListGuard guard(cache.getImages());
    CListItemImage* image = cache.getImages().find(number);
    ASSERT_NE(image, nullptr);
    cache.getImages().remove(image->getKey());
}

}  // namespace stillstoretest
