// A keyer's source memories: a cut and fill change with memories on (the
// key state of the old source stored and the new one's restored, the fill's
// colour correction swapped), and a save of all 250 memories into a fresh
// document, each as a share of a 16,683 us field.
#include <benchmark/benchmark.h>

#include <chrono>

#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

void BM_KeyerCutAndFillChangePerField(benchmark::State& state) {
    CFrFeatureME me(CDeviceID(0x02000001u), CFrameID());
    CFrFeatureKeyer& keyer = *me.getKeyer(0);
    CPISetData set(kPIDBusSourceFillFront, keyer.getDID().getIDValue(), kSetCmdAbs, true);
    uint16_t source = 12;
    double ns = 0;
    for (auto _ : state) {
        // Fill front brings its cut along: both memories switch.
        source = source == 12 ? 20 : 12;
        set.setUInt16(source);
        const auto t0 = Clock::now();
        keyer.setAbs(&set);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    const double perRound = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["field_share_pct"] = 100.0 * perRound / kFieldNs;
}
BENCHMARK(BM_KeyerCutAndFillChangePerField);

void BM_KeyerSaveAllMemoriesPerField(benchmark::State& state) {
    CFrFeatureME me(CDeviceID(0x02000001u), CFrameID());
    CFrFeatureKeyer& keyer = *me.getKeyer(0);
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        CNVXmlDoc::instance().newDocument("SourceMemories");
        keyer.saveAllMemories(CNVXmlDoc::instance().getRoot());
        CNVXmlDoc::instance().close();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    const double perRound = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["field_share_pct"] = 100.0 * perRound / kFieldNs;
}
BENCHMARK(BM_KeyerSaveAllMemoriesPerField);

}  // namespace
