// A keyer's register XML: saving one register of a keyer with all its parts
// into a fresh document and loading it back, as a share of a 16,683 us
// field.
#include <benchmark/benchmark.h>

#include <chrono>

#include "api/cpi/PIDs.h"
#include "emem/EMemReg.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "nv/NVXmlDoc.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

void BM_KeyerRegisterXmlSaveLoadPerField(benchmark::State& state) {
    CFrFeatureME me(CDeviceID(0x02000001u), CFrameID());
    CFrFeatureKeyer& keyer = *me.getKeyer(0);
    // Non-default values in the register, so that elements are written.
    keyer.getChromaKeyer().getCoringOn().setRegisterValue(CEMemReg(5, 0), true);
    keyer.getChromaKeyer().getShadowOpacity().setRegisterValue(CEMemReg(5, 0), 0.25f);
    const CRegisterTarget saved = gRegisterTarget;
    gRegisterTarget.set(5, 0, 0);
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        CNVXmlDoc::instance().newDocument("Reg");
        CNVXmlNodeRef root = CNVXmlDoc::instance().getRoot();
        keyer.writeRegisterXml(root);
        keyer.readRegisterXml(root);
        CNVXmlDoc::instance().close();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    gRegisterTarget = saved;
    const double perRound = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["field_share_pct"] = 100.0 * perRound / kFieldNs;
}
BENCHMARK(BM_KeyerRegisterXmlSaveLoadPerField);

}  // namespace
