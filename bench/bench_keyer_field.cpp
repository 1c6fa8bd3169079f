// The keyers' share of a field: TEFeatureFieldCalc of the 36 keyers of six
// M/Es (actions 0 and 1; the channels are the keyer transforms as built,
// no engine manager), and a recall of the scratch register on one keyer,
// each as a share of a 16,683 us field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "emem/EMemReg.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

void BM_KeyerFieldCalcSixMEsPerField(benchmark::State& state) {
    std::vector<std::unique_ptr<CFrFeatureME>> mes;
    for (uint32_t me : {0u, 1u, 2u, 3u, 4u, 10u}) {
        mes.emplace_back(new CFrFeatureME(CDeviceID(0x02000000u | me), CFrameID()));
    }
    // The internal transform in use on every keyer: action 1 follows the
    // back-facing flag.
    for (auto& me : mes) {
        for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k)
            me->getKeyer(k)->setKeyerAvatar(CFrFeatureKeyer::kEDPMChannel);
    }
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (auto& me : mes) me->teFieldPass(0);
        for (auto& me : mes) me->teFieldPass(1);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    const double perRound = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["field_share_pct"] = 100.0 * perRound / kFieldNs;
}
BENCHMARK(BM_KeyerFieldCalcSixMEsPerField);

void BM_KeyerRecallScratchPerField(benchmark::State& state) {
    CFrFeatureME me(CDeviceID(0x02000001u), CFrameID());
    CFrFeatureKeyer& keyer = *me.getKeyer(0);
    keyer.getBusGrp().getCutFrontParam().setRegisterValue(gEMemRegScratch, 34);
    double ns = 0;
    uint16_t cut = 12;
    for (auto _ : state) {
        // Another cut source each round: the memory step runs.
        cut = cut == 12 ? 20 : 12;
        keyer.getBusGrp().getCutFrontParam().set(cut);
        keyer.refreshKeySource();
        const auto t0 = Clock::now();
        keyer.getEMemPart().recallRegister(gEMemRegScratch);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    const double perRound = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["field_share_pct"] = 100.0 * perRound / kFieldNs;
}
BENCHMARK(BM_KeyerRecallScratchPerField);

}  // namespace
