// The hardware layer's per-field reports to the 24 scalers of the system
// configuration (16 match-definition, 8 SetDef): the usual field, where the
// detected mode is what each scaler already holds, and a field where every
// report differs, so that each scaler recomputes (the SetDef ones with the
// pair coupling). As a share of a 59.94 Hz field (16.683 ms), with the heap
// allocations made across the loop (which must be 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "api/cpi/FrameID.h"
#include "bench/AllocationCount.h"
#include "config/SystemConfig.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16.683e6;

void reportField(benchmark::State& state, bool change) {
    CSystemConfig config(CSystemConfig::deviceID(), CFrameID(CFrameID(), 49));
    // Detected modes that the match-definition scalers' modes equal (5 and
    // 6); for the SetDef scalers 4 and 5 cross the high rule.
    uint32_t matchDefMode = 5, setDefMode = 4;
    for (int i = 0; i < CSystemConfig::kNumMatchDefs; ++i) config.getMatchDefSrc(i)->setDetectedMode(matchDefMode);
    for (int i = 0; i < CSystemConfig::kNumSetDefs; ++i) config.getSetDefScaler(i)->setDetectedMode(setDefMode);
    double ns = 0;
    const uint64_t before = benchAllocations();
    for (auto _ : state) {
        if (change) {
            matchDefMode = matchDefMode == 5 ? 6 : 5;
            setDefMode = setDefMode == 4 ? 5 : 4;
        }
        const auto t0 = Clock::now();
        for (int i = 0; i < CSystemConfig::kNumMatchDefs; ++i) config.getMatchDefSrc(i)->setDetectedMode(matchDefMode);
        for (int i = 0; i < CSystemConfig::kNumSetDefs; ++i) config.getSetDefScaler(i)->setDetectedMode(setDefMode);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(config.getMatchDefSrc(0)->getScalerMode());
    }
    state.counters["allocations"] = double(benchAllocations() - before);
    const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["field_share_pct"] = 100.0 * perField / kFieldNs;
}

void BM_ScalerReportsUnchanged(benchmark::State& state) { reportField(state, false); }
void BM_ScalerReportsChanged(benchmark::State& state) { reportField(state, true); }
BENCHMARK(BM_ScalerReportsUnchanged);
BENCHMARK(BM_ScalerReportsChanged);

}  // namespace
