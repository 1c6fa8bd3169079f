// The field task's whole still-store step on the simulated store: the three
// channel pairs' field updates (pair 1 monitoring and grabbing on its E2E
// output while output 2 plays, pair 2 in video-key mode over a keyed clip,
// pair 3 playing on both outputs), the image-store link's write and read,
// and the two suites' cache managers. "ratioToField_pct" is the step's time
// in percent of a 16.683 ms field (budget 2); "allocations" counts the
// allocations per field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/AllocationCount.h"
#include "bench/ImageStoreFrame.h"
#include "bench/StillStoreOutputLinks.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "stillstore/ImageStoreLink.h"

namespace {

using Clock = std::chrono::steady_clock;
using Output = CFrFeatureImageStoreOutput;
constexpr double kFieldNs = 16.683e6;

// 1080i with the field-identity bit alternating at each field.
class BenchInputLinks : public CImageStoreInputLinks {
public:
    explicit BenchInputLinks(CacheManager& cache) : mCache(cache) {}
    CacheManager* cacheManager(uint32_t suite) override { return suite == 0 ? &mCache : nullptr; }
    CImageStoreInputVideo video() override {
        mFieldBit = !mFieldBit;
        CImageStoreInputVideo v;
        v.standard = 3;
        v.scan = 1;
        v.fieldBit = mFieldBit;
        return v;
    }
    int32_t videoStandard() override { return 3; }
    bool isAspect16x9() override { return true; }
    bool sourceShaped(uint16_t) override { return false; }
    bool sourceHasKeyType(uint16_t) override { return true; }

private:
    CacheManager& mCache;
    bool mFieldBit = false;
};

class BenchPairLinks : public CImageStorePairLinks {
public:
    bool sourceKey(uint16_t, uint16_t& keyInput, bool& keyed) override {
        keyInput = mInput;
        keyed = mKeyed;
        return true;
    }
    void setSourceKey(uint16_t, uint16_t keyInput, bool keyed) override {
        mInput = keyInput;
        mKeyed = keyed;
    }

private:
    uint16_t mInput = 0;
    bool mKeyed = false;
};

struct Fixture {
    Fixture()
        : cache1(CDeviceID(kDIDCacheManager, 0, 0), CFrameID(CFrameID(), 2), &cacheLinks),
          cache2(CDeviceID(kDIDCacheManager, 0, 1), CFrameID(CFrameID(), 3), &cacheLinks),
          outputLinks(cache1),
          inputLinks(cache1) {
        CListItemImage clip(3, 60);
        clip.mValueB = 2;  // video and key
        clip.mG[0] = 300;
        clip.mG[1] = 10;
        clip.mG[2] = 290;
        clip.setName("a clip of the bench");
        // Room for the grabs' new images above the clips.
        for (uint32_t n = 1; n <= 9000; ++n) {
            clip.mItemNumber = n;
            cache1.addImage(&clip);
        }
        for (int p = 0; p < 3; ++p) {
            pairs[p] = std::make_unique<CFrFeatureImageStoreChannelPair>(
                CDeviceID(kDIDStillStore, uint32_t(p + 1)), CFrameID(CFrameID(), uint16_t(10 + p)), p, 2 * p,
                2 * p + 1, &outputLinks, &inputLinks, &pairLinks);
            CFrameMsg ready;
            ready.mOpType = kIOCOpTypeIOCReadySet;
            ready.mArg[1] = 1;
            ready.mArg[2] = 0;
            pairs[p]->processMsg(ready);
            for (int n = 1; n <= 2; ++n) {
                Output& o = pairs[p]->getOutput(n);
                o.loadImage(uint32_t(1 + 1000 * p + 100 * n));
                o.getSpeed().set(n == 1 ? 100 : 75);
                o.setTransportMode(Output::kModePlay);
            }
        }
        pairs[0]->getOutput(1).getOutputStatus().set(Output::kStatusE2E);
        pairs[1]->getOutput(1).setVideoKeyMode(true);
        pairs[1]->getOutput(2).setVideoKeyMode(true);
        pairs[1]->getOutput(1).setKeyOffset(4);
        pairs[1]->getOutput(1).setTransportMode(Output::kModePlay);
    }
    void field() {
        for (auto& pair : pairs) pair->fieldUpdate();
        CImageStoreLink& link = CImageStoreLink::instance();
        link.writeField();
        link.readField();
        cache1.fieldUpdate();
        cache2.fieldUpdate();
    }
    // Outside the measure: pair 1 shows its input again and grabs once its
    // last grab is stored, the stored images are dropped, and stopped
    // transports play again.
    void restart() {
        CFrFeatureImageStoreChannelPair& p1 = *pairs[0];
        Output& e2e = p1.getOutput(1);
        if (e2e.getOutputStatus().get() != Output::kStatusE2E) {
            e2e.getOutputStatus().set(Output::kStatusE2E);
            CImageList& images = cache1.getImages();
            CListGuard guard(images);
            for (uint32_t n = 9001; n <= CacheManager::kMaxImage; ++n)
                if (CListItemImage* image = images.find(n)) images.remove(image->getKey());
        }
        if (p1.getInput().getRecordStatus() == CFrFeatureImageStoreInput::kStatusMonitoring) p1.getInput().requestGrab();
        for (auto& pair : pairs)
            for (int n = 1; n <= 2; ++n) {
                Output& o = pair->getOutput(n);
                if (o.getOutputStatus().get() == Output::kStatusOwn && o.getTransportMode().get() == Output::kModeStop) {
                    o.cueToStart();
                    o.setTransportMode(Output::kModePlay);
                }
            }
    }

    CStandaloneCacheLinks cacheLinks{3};
    CacheManager cache1;
    CacheManager cache2;
    BenchOutputLinks outputLinks;
    BenchInputLinks inputLinks;
    BenchPairLinks pairLinks;
    std::unique_ptr<CFrFeatureImageStoreChannelPair> pairs[3];
};

void BM_StillStoreField(benchmark::State& state) {
    bench::imageStoreFrame();
    Fixture f;
    f.field();
    f.restart();
    double ns = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = benchAllocations();
        const auto t0 = Clock::now();
        f.field();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        allocations += benchAllocations() - before;
        f.restart();
    }
    const double rounds = state.iterations() ? double(state.iterations()) : 1.0;
    state.counters["allocations"] = double(allocations) / rounds;
    state.counters["ratioToField_pct"] = 100.0 * ns / rounds / kFieldNs;
}
BENCHMARK(BM_StillStoreField);

}  // namespace
