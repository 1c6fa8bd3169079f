// A still-store output's panel sets through the set-data path it is given
// them on: a display-image set, which finds the image in a 9999-image cache
// and loads it, and the take event (1265), which swaps display and preset;
// each as "ratioToPlainSet", its time over that of a plain parameter set
// (mute) through the same path, timed alternately (budget 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/StillStoreOutputLinks.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreOutput.h"

namespace {

struct Fixture {
    Fixture()
        : cache(CDeviceID(kDIDCacheManager, 0, 0), CFrameID(CFrameID(), 2), &cacheLinks),
          links(cache),
          output(CDeviceID::makeStillStoreOutputID(CDeviceID(kDIDStillStore, 1), 1), CFrameID(CFrameID(), 10),
                 registry, &e2e, &links) {
        CListItemImage clip(3, 60);
        clip.mG[0] = 100;
        clip.mG[1] = 2;
        clip.mG[2] = 90;
        fillBenchCache(cache, clip);
    }
    uint32_t set(uint16_t pid, uint32_t value) {
        CPISetData data(pid, output.getDID().getIDValue(), kSetCmdAbs, true);
        data.setUInt32(value);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = output.getDID();
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        return output.processMsg(msg);
    }

    CStandaloneCacheLinks cacheLinks{3};
    CacheManager cache;
    BenchOutputLinks links;
    ObjMap registry;
    CListItemImage e2e{-1, 999};
    CFrFeatureImageStoreOutput output;
};

template <class Op>
void ratioToPlainSet(benchmark::State& state, Fixture& f, Op op) {
    double opNs = 0, plainNs = 0;
    uint32_t round = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        op(round);
        const auto middle = std::chrono::steady_clock::now();
        f.set(kPIDStillStoreMute, round & 1);
        const auto end = std::chrono::steady_clock::now();
        opNs += std::chrono::duration<double, std::nano>(middle - start).count();
        plainNs += std::chrono::duration<double, std::nano>(end - middle).count();
        ++round;
    }
    state.counters["ratioToPlainSet"] = plainNs > 0 ? opNs / plainNs : 0.0;
}

void BM_StillStoreDisplayImageSet(benchmark::State& state) {
    Fixture f;
    // Images spread over the cache: the lookup by number is the index's.
    ratioToPlainSet(state, f, [&](uint32_t round) { f.set(kPIDStillStoreDisplayImageID, 1 + (round * 7919) % 9999); });
    if (f.output.getDisplayImage().get() == 0) state.SkipWithError("no image loaded");
}

void BM_StillStoreTakeEvent(benchmark::State& state) {
    Fixture f;
    f.set(kPIDStillStoreDisplayImageID, 17);
    f.set(kPIDStillStorePresetImageID, 9001);
    CpiEventData take(CFrFeatureImageStoreOutput::kEventTake, f.output.getDID());
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    msg.mTargetDID = f.output.getDID();
    msg.mEventData = &take;
    msg.mDataType = kMsgDataEventData;
    ratioToPlainSet(state, f, [&](uint32_t) { f.output.processMsg(msg); });
    if (f.output.getDisplayImage().get() == 0 || f.output.getPresetImage().get() == 0)
        state.SkipWithError("the take lost an image");
}

BENCHMARK(BM_StillStoreDisplayImageSet);
BENCHMARK(BM_StillStoreTakeEvent);

}  // namespace
