// A logical machine's status notices on the way to the panels: custom
// actions 8 (a clip name) and 14 (the clip positions) through the resource
// manager's delivery to machine 5, held by the first suite's panel manager,
// as a share of a 16,683 us field per pair.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <sstream>

#include "api/cpi/FrameMsg.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/MachineControlPanelManager.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

CFrameMsg notice(int16_t action) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDMachine, 2, 5, 0);
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    return msg;
}

void BM_MachineNotices(benchmark::State& state) {
    std::ostringstream quiet;
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());
    {
        CSysResourceMgr root;
        CMachineControlPanelManager& manager = *root.getSuiteComm(0)->getPanelManager(0);
        manager.setLogicalSrcAcquired(5, root.getSrcMachinePool()->getMachine(5));
        ResourceMgr& rm = *ResourceMgr::instance();
        double ns = 0;
        uint16_t position = 0;
        for (auto _ : state) {
            CFrameMsg name = notice(8);
            name.mText = "Clip_0042";
            CFrameMsg positions = notice(14);
            positions.mArg[0] = ++position;
            positions.mArg[1] = position;
            const auto t0 = Clock::now();
            benchmark::DoNotOptimize(rm.deliver(name));
            benchmark::DoNotOptimize(rm.deliver(positions));
            ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        }
        const double perPair = state.iterations() ? ns / double(state.iterations()) : 0;
        state.counters["ratio_field_pct"] = 100.0 * perPair / kFieldNs;
        state.counters["pair_ns"] = perPair;
        manager.setLogicalSrcReleased(5);
    }
    std::cout.rdbuf(out);
}
BENCHMARK(BM_MachineNotices)->Unit(benchmark::kMicrosecond);

}  // namespace
