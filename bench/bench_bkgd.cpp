// The background: a panel's front-source change with its source-memory
// switch (a re-entry check, the guarded store, the capture and apply of the
// video-processing and colour records) as a multiple of a background bus's
// own applySet of the same change.
#include <benchmark/benchmark.h>

#include <chrono>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureBkgd.h"
#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSetsPerRound = 64;

CDeviceID bkgdDID(uint32_t me, uint32_t b) { return CDeviceID((uint32_t(kDIDMEBkgd) << 24) | (b << 4) | me); }

void BM_BkgdFrontChangeToBusApplySet(benchmark::State& state) {
    CSysResourceMgr root;
    ObjMap registry;
    CFrFeatureBkgd bkgd(nullptr, bkgdDID(1, 0), CFrameID(), nullptr, &registry);
    bkgd.suiteAssign(0);
    CFrFeatureBkgdBus bus(bkgdDID(2, 0), CFrameID(), nullptr, registry, nullptr, 0);
    bus.bindSuiteProfile(0);
    CPISetData sets[2] = {CPISetData(kPIDBusSourceFront, bkgd.getDID().getIDValue(), kSetCmdAbs, true),
                          CPISetData(kPIDBusSourceFront, bkgd.getDID().getIDValue(), kSetCmdAbs, true)};
    sets[0].setUInt16(12);
    sets[1].setUInt16(14);
    CPISetData busSets[2] = {sets[0], sets[1]};
    busSets[0].setDID(bus.getDID().getIDValue());
    busSets[1].setDID(bus.getDID().getIDValue());
    double bkgdNs = 0;
    double busNs = 0;
    int64_t deferred = 0;
    for (auto _ : state) {
        const size_t queued = root.getDelayedCplQueue()->size();
        const auto t0 = Clock::now();
        for (int i = 0; i < kSetsPerRound; ++i) benchmark::DoNotOptimize(bkgd.setAbs(&sets[i & 1]));
        const auto t1 = Clock::now();
        for (int i = 0; i < kSetsPerRound; ++i) benchmark::DoNotOptimize(bus.applySet(&busSets[i & 1]));
        const auto t2 = Clock::now();
        deferred += int64_t(root.getDelayedCplQueue()->size() - queued);
        for (CPISetData drop; root.getDelayedCplQueue()->pop(drop);) {
        }
        bkgdNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        busNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ratio"] = busNs > 0 ? bkgdNs / busNs : 0;
    // Sets outside a switching field only queue; a run that defers is not
    // measuring the change.
    state.counters["deferred"] = double(deferred);
    state.SetItemsProcessed(state.iterations() * kSetsPerRound);
}
BENCHMARK(BM_BkgdFrontChangeToBusApplySet);

}  // namespace
