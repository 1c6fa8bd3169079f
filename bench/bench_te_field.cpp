// One TE manager field with all 20 engines attached and at their busiest:
// every keyer's rotation and its global partition's rotation change each
// field, shadow, strobe, splits, four lights and recursion mode 2, easy
// cube on with a back-facing picture. Against it, the same engines'
// matrices composed plainly with the general product.
#include <benchmark/benchmark.h>

#include <memory>

#include "tests/features/transform/TEBusyFrame.h"
#include "tests/features/transform/TECalcReference.h"

namespace {

constexpr double kFieldNs = 16.683e6;

// The counter "field_share": one field's update of all 20 engines over the
// field period.
void BM_TEFieldUpdate20(benchmark::State& state) {
    auto frame = std::make_unique<tetest::BusyFrame>();
    for (auto _ : state) {
        frame->turn();
        frame->manager.fieldUpdate();
    }
    state.counters["field_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFieldNs * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same 20 engines' video and shadow matrices alone, every factor a whole
// matrix and every step the general product.
void BM_TEFieldReference20(benchmark::State& state) {
    auto frame = std::make_unique<tetest::BusyFrame>();
    const double eye = CTECalc::kEyeDistance43;
    for (auto _ : state) {
        frame->turn();
        for (tetest::Keyer& k : frame->keyers) {
            tereference::Result r = tereference::compose(k.values, k.warp, &frame->partitions[1], eye);
            benchmark::DoNotOptimize(r);
        }
    }
    state.counters["field_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFieldNs * 1e-9,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_TEFieldUpdate20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TEFieldReference20)->Unit(benchmark::kMicrosecond);
