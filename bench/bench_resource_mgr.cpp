// The facade's delivery, on every internal message path: a register message
// through ResourceMgr::deliver to a child of the root (tier 52, the system
// state) and to the root itself.
#include <benchmark/benchmark.h>

#include "api/cpi/FrameMsg.h"
#include "emem/MasterEMemPost.h"
#include "frame/mainframe/api/SysManage/ResourceMgr.h"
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
BENCHMARK(BM_DeliverToRoot);
BENCHMARK(BM_PostFindLevel);
