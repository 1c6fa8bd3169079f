// The sixteen match definitions as the hardware layer's field routine sees
// them: the detected input mode passed to each while it is unchanged (the
// usual field), as a share of a 59.94 Hz field (16.683 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "api/cpi/ObjMap.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureMatchDef.h"

namespace {

void BM_MatchDefSetInputModeUnchanged(benchmark::State& state)
{
    constexpr int kDefs = CSystemConfig::kNumMatchDefs;
    CSystemOptions options;
    ObjMap registry;
    std::unique_ptr<CMatchDefSrc> sources[kDefs];
    std::unique_ptr<CFrFeatureMatchDef> defs[kDefs];
    for (int i = 0; i < kDefs; ++i) {
        sources[i] = std::make_unique<CMatchDefSrc>(CDeviceID(kDIDMatchDefSource, uint32_t(i)), CFrameID(), registry);
        sources[i]->bindOptions(&options);
        defs[i] = std::make_unique<CFrFeatureMatchDef>(CDeviceID(0x7F000000u | uint32_t(i)),
                                                       CFrameID(CFrameID(), uint16_t(72 + i)), sources[i].get());
        // Mode 5 once: line rate 0 and scaler mode 5, which the field then
        // keeps.
        defs[i]->setInputMode(5);
    }
    for (auto _ : state) {
        for (auto& def : defs) {
            def->setInputMode(5);
            benchmark::DoNotOptimize(def->getScalerMode());
        }
    }
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MatchDefSetInputModeUnchanged);

}  // namespace
