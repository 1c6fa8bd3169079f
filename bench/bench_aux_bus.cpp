// The aux bus: a panel's Fill front set in video+key mode with the fill
// lists followed (the Cut follows through the front list, the status flags
// are recomputed) as a multiple of a plain crosspoint bus's applySet of the
// same change (target at most 3).
#include <benchmark/benchmark.h>

#include <chrono>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureBus.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSetsPerRound = 64;

void BM_AuxFillFrontSetToBusApplySet(benchmark::State& state) {
    CSysResourceMgr root;
    ObjMap registry;
    CFrFeatureAuxVVKBus aux(CDeviceID(kDIDAuxVVK, 3, 0, 0), CFrameID(), registry, 0, true);
    CFrFeatureBus bus(CDeviceID((uint32_t(kDIDAuxVVKBus) << 24) | (1u << 8) | 7u), CFrameID(), registry, nullptr, 0);
    bus.bindSuiteProfile(0);
    aux.setFrontFill(12, 30);
    CPISetData sets[2] = {CPISetData(kPIDBusSourceFront, aux.getFillBus().getDID().getIDValue(), kSetCmdAbs, true),
                          CPISetData(kPIDBusSourceFront, aux.getFillBus().getDID().getIDValue(), kSetCmdAbs, true)};
    sets[0].setUInt16(12);
    sets[1].setUInt16(14);
    CPISetData busSets[2] = {sets[0], sets[1]};
    busSets[0].setDID(bus.getDID().getIDValue());
    busSets[1].setDID(bus.getDID().getIDValue());
    double auxNs = 0;
    double busNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kSetsPerRound; ++i) benchmark::DoNotOptimize(aux.setAbsNow(&sets[i & 1]));
        const auto t1 = Clock::now();
        for (int i = 0; i < kSetsPerRound; ++i) benchmark::DoNotOptimize(bus.applySet(&busSets[i & 1]));
        const auto t2 = Clock::now();
        auxNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        busNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ratio"] = busNs > 0 ? auxNs / busNs : 0;
    state.counters["cut"] = aux.getCutBus().getFrontSource();
    state.SetItemsProcessed(state.iterations() * kSetsPerRound);
}
BENCHMARK(BM_AuxFillFrontSetToBusApplySet);

}  // namespace
