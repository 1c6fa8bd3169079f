// One TE manager field with all 20 engines attached and busy: shadow,
// strobe, splits, four lights and recursion mode 2.
#include <benchmark/benchmark.h>

#include "api/cpi/FrameMsg.h"
#include "features/transform/FrFeatureTETransform.h"
#include "features/transform/TEManager.h"
#include "nv/TEImageCalc.h"

namespace {

class NullLinks : public CTEAllocationLinks {
public:
    void notifyKeyerTE(bool, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void notifyBkgdTE(bool, uint32_t, uint32_t, uint32_t, uint32_t) override {}
    void attachTE(CDeviceID, uint32_t, uint32_t) override {}
    void detachTE(CDeviceID, uint32_t, uint32_t) override {}
    uint32_t deliver(CFrameMsg&) override { return kIOCSuccess; }
};

struct Keyer {
    CTETransformValues values;
    CTETransformState state;
    CWarpRecord warp;
};

void BM_TEFieldUpdate20(benchmark::State& state) {
    NullLinks links;
    CTEPool pool;
    CResourceAllocator table(&links, &pool);
    TEManager manager(CTEHardwareIface::getTEHardware(), &table);
    static Keyer keyers[20];
    for (uint32_t e = 0; e < 20; ++e) {
        CWarpRecord& w = keyers[e].warp;
        w.mShadowOn = 1;
        w.mShadowCropState = 1;
        w.mStrobeOn = 1;
        w.mStrobeCycleTime = 10;
        w.mStrobeFreezeOnPercent = 0.5f;
        w.mSplitsMode = 1;
        for (int l = 0; l < CWarpRecord::kNumLights; ++l) w.mLights[l].mType = 2 + l % 2;
        w.mRecursionMatteMode = 2;
        w.mRecursionMatteHueSpeed = 7.0f;
        CTEConnectCode code;
        code.mController = CDeviceID((uint32_t(kDIDMEKeyer) << 24) | (e % 6) << 4 | e / 6);
        code.mSlot5 = &keyers[e].values;
        code.mSlot6 = &w;
        code.mSlot7 = &keyers[e].state;
        CConnectCodeRecord record;
        record.setConnectCode(code);
        manager.requestTE(record);
        manager.attachTE(code.mController, e, 0);
    }
    manager.fieldUpdate();  // the first field only assigns
    for (auto _ : state) manager.fieldUpdate();
    // Share of a 59.94 Hz field (16.683 ms) one update takes.
    state.counters["fieldShare"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3, benchmark::Counter::kIsRate |
                                                                                   benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_TEFieldUpdate20)->Unit(benchmark::kMicrosecond);
