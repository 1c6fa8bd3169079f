// The still-store outputs' E-MEM registers: six outputs over a 9999-image
// cache, each with two learned registers of different images, crops and
// positions, E-MEM play on in one. "Recall" recalls a register on all six
// (each reloads its image from the cache, cues and starts playing);
// "InterpolationStep" runs one effect step between the two registers off
// a keyframe on all six (crop and position interpolate, nothing loads).
// "ratioToField_pct" is the six outputs' time in percent of a 16.683 ms
// field (budget 0.5); "allocations" counts the heap allocations made.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/AllocationCount.h"
#include "bench/StillStoreOutputLinks.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreOutput.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16.683e6;

struct Fixture {
    Fixture() : cache(CDeviceID(kDIDCacheManager, 0, 0), CFrameID(CFrameID(), 2), &cacheLinks), links(cache) {
        CListItemImage clip(3, 60);
        clip.mG[0] = 300;
        clip.mG[1] = 10;
        clip.mG[2] = 290;
        clip.setName("a clip of the bench");
        fillBenchCache(cache, clip);
        for (uint32_t store = 1; store <= 3; ++store)
            for (uint32_t number = 1; number <= 2; ++number)
                outputs[2 * (store - 1) + number - 1] = std::make_unique<CFrFeatureImageStoreOutput>(
                    CDeviceID::makeStillStoreOutputID(CDeviceID(kDIDStillStore, store), number),
                    CFrameID(CFrameID(), 10), registry, &e2e, &links);
        for (int k = 0; k < 6; ++k) {
            CFrFeatureImageStoreOutput& o = *outputs[k];
            learn(o, kFirst, uint32_t(1 + 1500 * k), 4.0f, false);
            learn(o, kSecond, uint32_t(2 + 1500 * k), -6.0f, true);
        }
        step.setKeyframes(CEMemReg(kFirst, 0), CEMemReg(kSecond, 0));
    }
    void learn(CFrFeatureImageStoreOutput& o, uint16_t reg, uint32_t image, float crop, bool play) {
        o.loadImage(image);
        for (int edge = 0; edge < 4; ++edge) o.getCrop(edge).set(edge % 2 ? -crop : crop);
        o.getPosnHoriz().set(crop / 2);
        o.getEmemPlay().set(play);
        o.learnRegister(CEMemLearnRequest::learn(CEMemReg(reg, 0), false));
    }
    template <class Op>
    void measure(benchmark::State& state, Op&& op) {
        double ns = 0;
        uint32_t n = 0;
        op(n++);
        const uint64_t before = benchAllocations();
        for (auto _ : state) {
            const auto t0 = Clock::now();
            op(n++);
            ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        }
        state.counters["allocations"] = double(benchAllocations() - before);
        const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
        state.counters["ratioToField_pct"] = 100.0 * perField / kFieldNs;
    }

    static constexpr uint16_t kFirst = 11, kSecond = 12;
    CStandaloneCacheLinks cacheLinks{3};
    CacheManager cache;
    BenchOutputLinks links;
    ObjMap registry;
    CListItemImage e2e{-1, 999};
    std::unique_ptr<CFrFeatureImageStoreOutput> outputs[6];
    CEMemRecallRequest step;
};

void BM_StillStoreEMemRecall(benchmark::State& state) {
    Fixture f;
    f.measure(state, [&](uint32_t n) {
        const CEMemReg reg(n % 2 ? Fixture::kSecond : Fixture::kFirst, 0);
        for (auto& o : f.outputs) o->recallRegister(reg);
    });
}
BENCHMARK(BM_StillStoreEMemRecall);

void BM_StillStoreEMemInterpolationStep(benchmark::State& state) {
    Fixture f;
    f.measure(state, [&](uint32_t n) {
        f.step.keyframeWeights(float(n % 60 + 1) / 62.0f);
        for (auto& o : f.outputs) o->recallFromRequest(f.step);
    });
}
BENCHMARK(BM_StillStoreEMemInterpolationStep);

}  // namespace
