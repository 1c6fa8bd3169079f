// The video-standard table as the HAL's blocks use it: about 150 refreshing
// getStandard calls per field on the simulated genlock. "fieldShare" is the
// share of a 16.683 ms field those 150 calls take (budget 0.005).
#include <benchmark/benchmark.h>

#include <chrono>

#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "sim/FrameHardware.h"

namespace {

constexpr double kFieldNs = 16.683e6;
constexpr int kCallsPerField = 150;

void BM_VideoStandardRefreshesPerField(benchmark::State& state) {
    sim::FrameHardware hw;
    hw.install();
    hw.genlock.setReference(true, true, 4);
    CVideoStandardTable table;
    double ns = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCallsPerField; ++i) benchmark::DoNotOptimize(table.getStandard());
        ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["fieldShare"] = ns / static_cast<double>(state.iterations()) / kFieldNs;
}
BENCHMARK(BM_VideoStandardRefreshesPerField);

}  // namespace
