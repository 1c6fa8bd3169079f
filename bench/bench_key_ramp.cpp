// One field of key ramp steps: 36 key ramps (six banks of six keys) in
// mid-mix, as a share of a 59.94 Hz field (16.683 ms), with the heap
// allocations the steps made (target 0). A ramp that ends its mix starts
// the next one, so that every step walks the mix path.
#include <benchmark/benchmark.h>

#include <memory>

#include "api/cpi/ObjMap.h"
#include "bench/AllocationCount.h"
#include "transitions/KeyRamp.h"

namespace {

void BM_KeyRampFieldThirtySixKeysMixing(benchmark::State& state)
{
    constexpr int kBanks = 6, kKeys = 6;
    ObjMap registry;
    std::unique_ptr<CKeyRamp> ramps[kBanks * kKeys];
    for (int b = 0; b < kBanks; ++b)
        for (int k = 0; k < kKeys; ++k)
            ramps[b * kKeys + k] = std::make_unique<CKeyRamp>(CDeviceID(0x0A000000u | uint32_t(b << 4 | k)), nullptr,
                                                              registry, uint32_t(b < 5 ? b : 10), uint32_t(k));
    for (auto& ramp : ramps) {
        ramp->getRateParam().set(1.0f);
        ramp->doTrans();
        ramp->keyMixPressed();
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = benchAllocations();
        for (auto& ramp : ramps) {
            if (ramp->doTrans()) {
                ramp->getKeyMix().done();
                ramp->keyMixPressed();
            }
        }
        allocations += benchAllocations() - before;
    }
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_field"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_KeyRampFieldThirtySixKeysMixing);

}  // namespace
