// The M/E bank: a panel set of a keyer parameter through the M/E (registry
// lookup, the M/E mutex, the set and its follow-up) and building the six
// M/Es of the frame, each as a share of a 59.94 Hz field (16.683 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureME.h"
#include "nv/PISetData.h"

namespace {

void fieldShare(benchmark::State& state)
{
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_MEPanelSetKeyerGain(benchmark::State& state)
{
    auto me = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u), CFrameID(CFrameID(), 1));
    const CDeviceID keyer = me->getKeyer(2)->getDID();
    CPISetData set(kPIDKeyerGain, keyer.getIDValue(), kSetCmdAbs, false);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetFID = me->getFrameID();
    msg.mTargetDID = keyer;
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &set;
    float gain = 0.5f;
    for (auto _ : state) {
        set.setFloat(gain);
        gain = gain < 1.5f ? gain + 0.01f : 0.5f;
        benchmark::DoNotOptimize(me->deliver(msg));
    }
    fieldShare(state);
}
BENCHMARK(BM_MEPanelSetKeyerGain);

void BM_MEBuildSix(benchmark::State& state)
{
    static const uint32_t kMEs[] = {0, 1, 2, 3, 4, 10};
    for (auto _ : state) {
        std::unique_ptr<CFrFeatureME> mes[6];
        for (int i = 0; i < 6; ++i)
            mes[i] = std::make_unique<CFrFeatureME>(CDeviceID(0x02000000u | kMEs[i]),
                                                    CFrameID(CFrameID(), uint16_t(i < 5 ? i + 1 : 96)));
        benchmark::DoNotOptimize(mes[5].get());
    }
    fieldShare(state);
}
BENCHMARK(BM_MEBuildSix)->Unit(benchmark::kMillisecond);

}  // namespace
