// One field of the HAL's preview reads: the preview preferences of the ten
// M/E partition outputs of a suite and their six screen-unit values, as a
// share of a 59.94 Hz field (16.683 ms) in parts per million (target below
// 100, i.e. 0.01 %), with the heap allocations the reads made (target 0).
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>

#include "bench/AllocationCount.h"
#include "suite/SuitePreviewPrefs.h"
#include "suite/SuiteProfile.h"

namespace {

void BM_PreviewPrefsTenOutputsPerField(benchmark::State& state)
{
    std::unique_ptr<CSuiteProfile> profile;
    {
        // The profile's build texts are not the benchmark's.
        std::ostringstream quiet;
        std::streambuf* saved = std::cout.rdbuf(quiet.rdbuf());
        profile = std::make_unique<CSuiteProfile>(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0),
                                                  CFrameID(CFrameID(), 57), 2);
        std::cout.rdbuf(saved);
    }
    uint32_t outputs[10];
    for (uint32_t k = 0; k < 5; ++k) {
        outputs[2 * k] = 205 + 6 * k;
        outputs[2 * k + 1] = 206 + 6 * k;
    }
    uint64_t allocations = 0;
    for (auto _ : state) {
        const uint64_t before = benchAllocations();
        float sum = 0.0f;
        for (uint32_t output : outputs) {
            CSuitePreviewPrefs* prefs = profile->getPreviewPrefsForOutput(output);
            benchmark::DoNotOptimize(prefs);
            if (!prefs) continue;
            for (int i = 0; i < CSuitePreviewPrefs::kNumDuals; ++i) sum += prefs->getDual(i).get();
        }
        benchmark::DoNotOptimize(sum);
        allocations += benchAllocations() - before;
    }
    state.counters["ratio_field_ppm"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3 / 1e6,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_field"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PreviewPrefsTenOutputsPerField);

}  // namespace
