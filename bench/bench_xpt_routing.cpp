// The field's routing of all 144 outputs through the crosspoint mapper, and
// 300 matte conversions through bsh2yuv, each as a share of a 16,683 us
// field (budgets 0.5 % and 1 %), with the heap allocations made across the
// loop (which must be 0).
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/AllocationCount.h"
#include "frame/api/vorstBoards/MatteLimit.h"
#include "hal/CrosspointInputs.h"
#include "hal/XptMapper.h"
#include "tests/support/FakeMeBoardPort.h"

namespace {

using Clock = std::chrono::steady_clock;
// The same unit in which both benchmarks sum their time. A pass of 83,415 ns would show as 0.5 in
// field_share_pct, one of 166,830 ns as 1.
constexpr double kFieldNs = 16683000.0;

struct Destinations : ICrosspointDestinations {
    void buildCrosspointTable() override {}
    void releaseCrosspointTable() override {}
    bool takeRoutingChanged() override { return false; }
    void readCrosspointInputs(uint16_t* inputs, uint16_t first, uint16_t last) override {
        // Indexed by the destination number itself, not from first, so the array must reach up to
        // last. The factor 7 scatters the inputs within 0 to 147: destination 1 gets 7,
        // destination 22 gets 154 % 148 = 6.
        for (uint16_t d = first; d <= last; ++d) inputs[d] = static_cast<uint16_t>((d * 7) % 148);
    }
    void serviceAuxBuses() override {}
};

void BM_XptRouteAllOutputs(benchmark::State& state) {
    FakeMeBoardPort port;
    CXptMapper mapper;
    Destinations destinations;
    // One untimed pass first, so that whatever only a first pass does stays out of both the time
    // and the allocation count.
    mapper.routeAllOutputs(destinations);
    double ns = 0;
    const uint64_t before = benchAllocations();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        mapper.routeAllOutputs(destinations);
        // Only the span between the two clock reads is summed, so the loop's own overhead does not
        // enter the field share.
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters["allocations"] = double(benchAllocations() - before);
    const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["field_share_pct"] = 100.0 * perField / kFieldNs;
}
BENCHMARK(BM_XptRouteAllOutputs);

void BM_Bsh2yuvField(benchmark::State& state) {
    uint16_t out[3];
    bsh2yuv(out, 0, 0.5f, 0.5f, 10.0f);  // the tables are built once, before
    double ns = 0;
    const uint64_t before = benchAllocations();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // The second argument cycles through 0, 1 and 2, and the last one runs from 0 to 358.8 in
        // steps of 1.2.
        for (int i = 0; i < 300; ++i) bsh2yuv(out, i % 3, 0.8f, 0.6f, float(i) * 1.2f);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        benchmark::DoNotOptimize(out);
    }
    state.counters["allocations"] = double(benchAllocations() - before);
    // One iteration is the whole batch of 300, so the share is that of a field's work, not of one
    // conversion.
    const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["field_share_pct"] = 100.0 * perField / kFieldNs;
}
BENCHMARK(BM_Bsh2yuvField);

}  // namespace
