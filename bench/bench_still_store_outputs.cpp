// The still-store outputs' field: six outputs over a 9999-image cache, two
// playing between the marks, two looping without end and two following the
// record input, each with its field step and layer record, as the three
// channel pairs run them. "ratioToField_pct" is the six outputs' time in
// percent of a 16.683 ms field (budget 0.5); "allocations" must stay 0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/AllocationCount.h"
#include "bench/StillStoreOutputLinks.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreOutput.h"
#include "stillstore/ImageStoreLink.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16.683e6;

CListItemImage loopingClip() {
    CListItemImage clip = benchClip();
    clip.mG[6] = 200;  // loop from 200 back to 50, without end
    clip.mG[7] = 50;
    clip.mG[8] = -1;
    return clip;
}

struct Fixture : BenchStillStoreOutputs {
    Fixture() : BenchStillStoreOutputs(loopingClip()) {
        cache.copyImage(5000, e2e);  // the input's item
        for (int k = 0; k < 6; ++k) {
            CFrFeatureImageStoreOutput& o = *outputs[k];
            o.loadImage(uint32_t(1 + 1500 * k));
            switch (k / 2) {
            case 0:  // between the marks, back and forth
                o.getSpeed().set(k == 0 ? 75 : -75);
                o.setTransportMode(CFrFeatureImageStoreOutput::kModeMarks);
                break;
            case 1:  // looping
                o.getSpeed().set(k == 2 ? 100 : -50);
                o.setTransportMode(CFrFeatureImageStoreOutput::kModePlay);
                break;
            default:  // following the input, five fields behind
                o.getMonitorDelay().set(5);
                o.getOutputStatus().set(CFrFeatureImageStoreOutput::kStatusE2E);
                break;
            }
        }
    }
    // One field of the six; the transports that reached an end start again.
    void field(uint32_t frame) {
        for (int k = 0; k < 6; ++k) {
            CFrFeatureImageStoreOutput& o = *outputs[k];
            const std::unique_lock<std::mutex> hold = o.tryHoldForField();
            o.fieldStep(frame);
            o.writeLayerRecord(layers[k], false);
        }
    }
    void restartStopped() {
        for (int k = 0; k < 4; ++k) {
            CFrFeatureImageStoreOutput& o = *outputs[k];
            if (o.getTransportMode().get() != CFrFeatureImageStoreOutput::kModeStop) continue;
            o.getSpeed().set(int16_t(-o.getSpeed().get()));
            if (o.getSpeed().get() == 0) o.getSpeed().set(75);
            o.setTransportMode(k < 2 ? CFrFeatureImageStoreOutput::kModeMarks : CFrFeatureImageStoreOutput::kModePlay);
        }
    }

    CImageStoreLayerRecord layers[6];
};

void BM_StillStoreOutputsField(benchmark::State& state) {
    Fixture f;
    uint32_t frame = 0;
    f.field(frame++);
    double ns = 0;
    const uint64_t before = benchAllocations();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        f.field(frame++);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        f.restartStopped();
    }
    state.counters["allocations"] = double(benchAllocations() - before);
    const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["ratioToField_pct"] = 100.0 * perField / kFieldNs;
}
BENCHMARK(BM_StillStoreOutputsField);

}  // namespace
