// The keyer bus group: a panel's fill front set through the keyer, linked to
// the bus group of another keyer (four re-entry checks, the linked set under
// "BusLinkingMutex", the machine-control follow), as a share of a 16,683 us
// field.
#include <benchmark/benchmark.h>

#include <chrono>

#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"
#include "suite/BusLinking.h"
#include "suite/SuiteProfile.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;
constexpr int kSetsPerRound = 64;

CPISetData followRules(const CBusLinking&, const CPISetData& set, int) { return set; }

void BM_LinkedKeyerFillSetPerField(benchmark::State& state) {
    CSysResourceMgr root;
    root.startSystem();
    CFrFeatureME* me = root.getME(1);
    CFrFeatureKeyer* keyer = me->getKeyer(0);
    CFrFeatureKeyerBusGrp& bus = keyer->getBusGrp();
    root.getSuiteProfile(0)->getBusLinkingConfig().getBusLink(56)->getSlaveBusParam().set(57);
    bus.getLinkPolicy().busLinkSuiteAssign(56);
    bus.getLinkPolicy().setSlave(&me->getKeyer(1)->getBusGrp());
    CBusLinking::setLinkRules(&followRules);
    CPISetData sets[2] = {CPISetData(kPIDBusSourceFillFront, keyer->getDID().getIDValue(), kSetCmdAbs, true),
                          CPISetData(kPIDBusSourceFillFront, keyer->getDID().getIDValue(), kSetCmdAbs, true)};
    // An input and an output of M/E 1 on M/E 2's keyer: counted changes.
    sets[0].setUInt16(12);
    sets[1].setUInt16(201);
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kSetsPerRound; ++i) benchmark::DoNotOptimize(keyer->setAbs(&sets[i & 1]));
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    CBusLinking::setLinkRules(nullptr);
    const double perSet = state.iterations() ? ns / double(state.iterations() * kSetsPerRound) : 0;
    state.counters["field_share_pct"] = 100.0 * perSet / kFieldNs;
    state.SetItemsProcessed(state.iterations() * kSetsPerRound);
}
BENCHMARK(BM_LinkedKeyerFillSetPerField);

}  // namespace
