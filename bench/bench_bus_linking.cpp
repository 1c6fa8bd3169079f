// Bus linking: a keyer's fill set over a real link (the table lookup, the
// slave's set under "BusLinkingMutex") against the same set on an unlinked
// keyer (target: at most 2x), and the cost of building one suite's linking
// configuration with its 24,192 registered parameters.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"
#include "suite/BusLinking.h"
#include "suite/SuiteProfile.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSetsPerRound = 64;

double timeSets(CFrFeatureKeyer& keyer, CPISetData (&sets)[2]) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kSetsPerRound; ++i) benchmark::DoNotOptimize(keyer.setAbs(&sets[i & 1]));
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

void BM_LinkedAgainstUnlinkedFillSet(benchmark::State& state) {
    CSysResourceMgr root;
    root.startSystem();
    CFrFeatureME* me = root.getME(0);
    // Keyer 1 (bus 46) drives keyer 2 (bus 47) with every source mapped to
    // itself; keyer 3 (bus 48) has no link.
    root.getSuiteProfile(0)->getBusLinkingConfig().getBusLink(46)->getSlaveBusParam().set(47);
    root.initBusLinking();
    CFrFeatureKeyer* linked = me->getKeyer(0);
    CFrFeatureKeyer* unlinked = me->getKeyer(2);
    const auto makeSets = [](CFrFeatureKeyer* keyer, CPISetData (&sets)[2]) {
        for (int i = 0; i < 2; ++i) {
            sets[i] = CPISetData(kPIDBusSourceFillFront, keyer->getDID().getIDValue(), kSetCmdAbs, true);
            sets[i].setUInt16(uint16_t(12 + i));
        }
    };
    CPISetData linkedSets[2], unlinkedSets[2];
    makeSets(linked, linkedSets);
    makeSets(unlinked, unlinkedSets);
    double linkedNs = 0, unlinkedNs = 0;
    for (auto _ : state) {
        linkedNs += timeSets(*linked, linkedSets);
        unlinkedNs += timeSets(*unlinked, unlinkedSets);
    }
    const double sets = double(state.iterations()) * kSetsPerRound;
    state.counters["linked_ns"] = sets > 0 ? linkedNs / sets : 0;
    state.counters["unlinked_ns"] = sets > 0 ? unlinkedNs / sets : 0;
    state.counters["ratio_linked_to_unlinked"] = unlinkedNs > 0 ? linkedNs / unlinkedNs : 0;
    state.SetItemsProcessed(state.iterations() * kSetsPerRound * 2);
}
BENCHMARK(BM_LinkedAgainstUnlinkedFillSet);

void BM_BuildOneLinkingConfiguration(benchmark::State& state) {
    double bytes = 0;
    size_t params = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        auto registry = std::make_unique<ObjMap>();
        auto config = std::make_unique<CBusLinkingConfig>(CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0), *registry, 2);
        bytes = double(mallinfo2().uordblks - before);
        params = registry->objectCount();
        benchmark::DoNotOptimize(config.get());
        state.PauseTiming();
        config.reset();
        registry.reset();
        state.ResumeTiming();
    }
    state.counters["params"] = double(params);
    state.counters["bytes"] = bytes;
    state.counters["bytes_per_param"] = params ? bytes / double(params) : 0;
}
BENCHMARK(BM_BuildOneLinkingConfiguration)->Unit(benchmark::kMillisecond);

}  // namespace
