// One field of main ramp steps: the 11 main ramps (M/E 1-5 × 2 and the
// eDPM) in mid-transition, each with 100 connected panels whose levers
// stand still, as a share of a 59.94 Hz field (16.683 ms), with the heap
// allocations the steps made (target 0). A ramp that ends starts again.
#include <benchmark/benchmark.h>

#include <memory>

#include "api/cpi/ObjMap.h"
#include "bench/AllocationCount.h"
#include "transitions/MainRamp.h"

namespace {

void BM_MainRampFieldElevenRampsHundredLevers(benchmark::State& state)
{
    constexpr int kRamps = 11, kPanels = 100;
    ObjMap registry;
    std::unique_ptr<CMainRamp> ramps[kRamps];
    for (int r = 0; r < kRamps; ++r) {
        const uint32_t me = r < 10 ? uint32_t(r / 2) : 10u;
        const uint32_t partition = r < 10 ? uint32_t(r % 2) : 0u;
        ramps[r] = std::make_unique<CMainRamp>(CDeviceID(kDIDMEPartition, me, partition, 0u), partition, &registry);
        CTransLeverArm& arm = ramps[r]->getLeverArm();
        for (uint16_t cp = 0; cp < kPanels; ++cp) {
            arm.getLeverParam().connectionOpened(cp);
            arm.getEnableParam().connectionOpened(cp);
            arm.getRampStatusParam().connectionOpened(cp);
            arm.getEnableParam().elementForCPID(int16_t(cp))->set(true);
        }
        ramps[r]->getRateParam().set(10.0f);
        ramps[r]->getRateParam().latchRate();
        ramps[r]->autoTransInput();
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = benchAllocations();
        for (auto& ramp : ramps) {
            if (ramp->fieldStep()) {
                ramp->doneInput();
                ramp->autoTransInput();
            }
        }
        allocations += benchAllocations() - before;
    }
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_field"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MainRampFieldElevenRampsHundredLevers);

}  // namespace
