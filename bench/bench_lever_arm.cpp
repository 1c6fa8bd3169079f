// One field of lever work for the 11 main ramps with 100 panels each: the
// lever walk (updateLevers) and two more status updates per ramp, as a
// share of a 59.94 Hz field (16.683 ms). The levers keep moving so that
// the smoothing runs every field.
#include <benchmark/benchmark.h>

#include <memory>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/PISetData.h"
#include "transitions/TransLeverArm.h"

namespace {

void BM_LeverArmFieldElevenRampsHundredPanels(benchmark::State& state)
{
    constexpr int kRamps = 11, kPanels = 100;
    CMutex cpidMutex(false, nullptr);
    CConnectionListenerRegistry listeners(cpidMutex);
    ObjMap registry;
    std::unique_ptr<CTransLeverArm> arms[kRamps];
    for (int r = 0; r < kRamps; ++r)
        arms[r] = std::make_unique<CTransLeverArm>(CDeviceID(0x12000000u | uint32_t(r)), registry, &listeners);
    for (uint16_t cp = 0; cp < kPanels; ++cp) listeners.notifyConnectionOpened(cp);
    CPISetData set(kPIDLeverArm, 0, kSetCmdAbs, true);
    uint32_t field = 0;
    for (auto _ : state) {
        // Every 8th field each panel's lever gets a new value.
        if ((field & 7) == 0) {
            state.PauseTiming();
            for (auto& arm : arms) {
                for (uint16_t cp = 0; cp < kPanels; ++cp) {
                    set.setFloat(float((field / 8 + cp) % 10) / 10.0f);
                    set.mControlPoint = cp;
                    arm->getLeverParam().setAbs(&set);
                }
            }
            state.ResumeTiming();
        }
        for (auto& arm : arms) {
            arm->updateLevers(0.5f);
            arm->updateRampStatus(arm->getLeverPosition());
            arm->updateRampStatus(0.5f);
        }
        ++field;
    }
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LeverArmFieldElevenRampsHundredPanels);

}  // namespace
