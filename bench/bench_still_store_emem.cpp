// The still-store outputs' E-MEM registers: six outputs over a 9999-image
// cache, each with two learned registers of different images, crops and
// positions, E-MEM play on in one. "Recall" recalls a register on all six
// (each reloads its image from the cache, cues and starts playing);
// "InterpolationStep" runs one effect step between the two registers off
// a keyframe on all six (crop and position interpolate, nothing loads).
// "ratioToField_pct" is the six outputs' time in percent of a 16.683 ms
// field (budget 0.5); "allocations" counts the heap allocations of one operation.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/AllocationCount.h"
#include "bench/StillStoreOutputLinks.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16.683e6;

struct Fixture : BenchStillStoreOutputs {
    Fixture() : BenchStillStoreOutputs(benchClip()) {
        for (int k = 0; k < 6; ++k) {
            CFrFeatureImageStoreOutput& o = *outputs[k];
            learn(o, kFirst, uint32_t(1 + 1500 * k), 4.0f, false);
            learn(o, kSecond, uint32_t(2 + 1500 * k), -6.0f, true);
        }
        step.setKeyframes(CEMemReg(kFirst, 0), CEMemReg(kSecond, 0));
    }
    void learn(CFrFeatureImageStoreOutput& o, uint16_t reg, uint32_t image, float crop, bool play) {
        o.loadImage(image);
        for (int edge = 0; edge < 4; ++edge) o.getCrop(edge).set(edge % 2 ? -crop : crop);
        o.getPosnHoriz().set(crop / 2);
        o.getEmemPlay().set(play);
        o.learnRegister(CEMemLearnRequest::learn(CEMemReg(reg, 0), false));
    }
    template <class Op>
    void measure(benchmark::State& state, Op&& op) {
        double ns = 0;
        uint32_t n = 0;
        op(n++);
        const uint64_t before = benchAllocations();
        for (auto _ : state) {
            const auto t0 = Clock::now();
            op(n++);
            ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        }
        const double iterations = state.iterations() ? double(state.iterations()) : 1.0;
        state.counters["allocations"] = double(benchAllocations() - before) / iterations;
        const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
        state.counters["ratioToField_pct"] = 100.0 * perField / kFieldNs;
    }

    static constexpr uint16_t kFirst = 11, kSecond = 12;
    CEMemRecallRequest step;
};

void BM_StillStoreEMemRecall(benchmark::State& state) {
    Fixture f;
    f.measure(state, [&](uint32_t n) {
        const CEMemReg reg(n % 2 ? Fixture::kSecond : Fixture::kFirst, 0);
        for (auto& o : f.outputs) o->recallRegister(reg);
    });
}
BENCHMARK(BM_StillStoreEMemRecall);

void BM_StillStoreEMemInterpolationStep(benchmark::State& state) {
    Fixture f;
    f.measure(state, [&](uint32_t n) {
        f.step.keyframeWeights(float(n % 60 + 1) / 62.0f);
        for (auto& o : f.outputs) o->recallFromRequest(f.step);
    });
}
BENCHMARK(BM_StillStoreEMemInterpolationStep);

}  // namespace
