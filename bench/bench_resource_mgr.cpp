// The facade's delivery, on every internal message path: a register message
// through ResourceMgr::deliver to a child of the root (tier 52, the system
// state) and to the root itself.
#include <benchmark/benchmark.h>

#include "api/cpi/FrameMsg.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterEMemPost.h"
#include "nv/PIEventData.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

namespace {

void deliverTo(benchmark::State& state, uint16_t tier) {
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeRegister;
    msg.mTargetFID = tier ? CFrameID(CFrameID(), tier) : CFrameID();
    for (auto _ : state) {
        benchmark::DoNotOptimize(facade->deliver(msg));
    }
}

void BM_DeliverToChild(benchmark::State& state) { deliverTo(state, 52); }
void BM_DeliverToRoot(benchmark::State& state) { deliverTo(state, 0); }

// The panel event's message to the suite's master E-MEM, routed locally.
CFrameMsg eventMessage(const CFrFeatureMasterEMem& master, CpiEventData& event) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    msg.mTargetFID = master.getFrameID();
    msg.mRouteLocal = 1;
    msg.mDataType = kMsgDataEventData;
    msg.mEventData = &event;
    return msg;
}

// A panel event through the facade to the suite's master E-MEM: its command
// mutex, two status sets and the memory check (a mark byte that reports
// nothing).
void BM_DeliverEventToMasterEMem(benchmark::State& state) {
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    CFrFeatureMasterEMem* master = CFrFeatureMasterEMem::forSuite(0);
    if (master == nullptr) {
        state.SkipWithError("no master E-MEM in the tree");
        return;
    }
    CpiEventData event(115, CFrFeatureMasterEMem::masterDID(0));
    const uint8_t mark = 4;
    event.setData(&mark, 1);
    CFrameMsg msg = eventMessage(*master, event);
    const uint16_t before = master->getCmdStatus().getChangeCount(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(facade->deliver(msg));
    }
    if (master->getCmdStatus().getChangeCount(0) == before) state.SkipWithError("the event did not reach the master");
}

// A panel's learn event for "ME1 Pri" through the facade and the suite's
// master E-MEM to the level: the master's learn over its one enabled M/E,
// whose two levels (0 and 25) share one linked enable.
void BM_DeliverEventToEMemLevel(benchmark::State& state) {
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    CFrFeatureMasterEMem* master = CFrFeatureMasterEMem::forSuite(0);
    if (master == nullptr) {
        state.SkipWithError("no master E-MEM in the tree");
        return;
    }
    // Linked: disabling level 25 would disable level 0 with it.
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id)
        master->getMasterLevelStatus().set(id, id == 0 || id == 25);
    // The start-up disk load ends with a field of an operational switcher.
    master->setOperationalQuery([] { return true; });
    master->DoEMem();
    CpiEventData event(64, CFrFeatureMasterEMem::masterDID(0));
    const uint8_t learn[] = {5, 0};
    event.setData(learn, sizeof learn);
    CFrameMsg msg = eventMessage(*master, event);
    const uint16_t before = master->getCmdStatus().getChangeCount(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(facade->deliver(msg));
    }
    if (master->getCmdStatus().getChangeCount(0) == before || master->getCmdStatus().get(0) != 0 ||
        master->levelAt(0)->getCurrentRegister().mRegister != 5)
        state.SkipWithError("the learn did not reach the level");
    master->setOperationalQuery(nullptr);
}

// A posting operation: one custom-action message to the suite's master
// E-MEM, which answers its level.
void BM_PostFindLevel(benchmark::State& state) {
    CSysResourceMgr root;
    CMasterEMemPost post(0);
    const CDeviceID feature(0x84000060u);
    for (auto _ : state) {
        benchmark::DoNotOptimize(post.findLevelForSublevel(3, feature));
    }
}

}  // namespace

BENCHMARK(BM_DeliverToChild);
BENCHMARK(BM_DeliverEventToMasterEMem);
BENCHMARK(BM_DeliverEventToEMemLevel);
BENCHMARK(BM_DeliverToRoot);
BENCHMARK(BM_PostFindLevel);
