// The M/Es' own share of a field: for the six M/Es the part refresh, the
// transform calculation with actions 0 and 1 (the partitions' and keyers'
// channels as built, no engine manager) and the register calculation's
// turn, as the resource manager's loops run them, as a share of a
// 16,683 us field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "features/me/FrFeatureME.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

void BM_MEFieldHooksSixMEsPerField(benchmark::State& state) {
    std::vector<std::unique_ptr<CFrFeatureME>> mes;
    for (uint32_t me : {0u, 1u, 2u, 3u, 4u, 10u}) {
        mes.emplace_back(new CFrFeatureME(CDeviceID(0x02000000u | me), CFrameID()));
    }
    mes[4]->setAvatar(CFrFeatureME::kMETypeHalf);
    mes[5]->setAvatar(CFrFeatureME::kMETypeDPM);
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (auto& me : mes) me->stepPartRefresh();
        for (auto& me : mes) me->TEFeatureFieldCalc(0);
        for (auto& me : mes) me->TEFeatureFieldCalc(1);
        for (auto& me : mes) benchmark::DoNotOptimize(me->takeRegisterCalcTurn());
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    const double perRound = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["field_share_pct"] = 100.0 * perRound / kFieldNs;
}
BENCHMARK(BM_MEFieldHooksSixMEsPerField);

}  // namespace
