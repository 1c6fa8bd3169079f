// A level-group change makes the master place every sublevel again, each
// asking its level group (action 0) and association state (action 7)
// through the resource manager and the suite profile. ratio_per_lookup: one
// such lookup as a multiple of a plain delivery to a child of the root
// (BM_DeliverToChild's message); target at most 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "suite/SuiteProfile.h"

namespace {

void BM_EMemLevelGroupLookups(benchmark::State& state) {
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    const std::vector<CDeviceID> sublevels = root.getSuiteProfile(0)->getLevelGroups().sublevels();
    CFrameMsg reference;
    reference.mOpType = kIOCOpTypeRegister;
    reference.mTargetFID = CFrameID(CFrameID(), 52);
    double lookupNs = 0, referenceNs = 0;
    uint32_t sum = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const CDeviceID& did : sublevels) {
            for (int16_t action : {ResourceMgr::kActionEMemLevelGroup, ResourceMgr::kActionEMemAssociation}) {
                CFrameMsg msg;
                msg.mOpType = kIOCOpTypeOpActionCustom;
                msg.mCustomAction = action;
                msg.mTargetDID = CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0);
                msg.mSenderDID = did;
                msg.mLogicalSenderDID = did;
                msg.mArgType = kMsgArgTypeRequest;
                facade->deliver(msg);
                sum += msg.mArg[0];
            }
        }
        lookupNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < 2 * sublevels.size(); ++i) benchmark::DoNotOptimize(facade->deliver(reference));
        referenceNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(sum);
    state.counters["ratio_per_lookup"] = referenceNs > 0 ? lookupNs / referenceNs : 0;
    state.counters["lookups"] = double(2 * sublevels.size());
}

BENCHMARK(BM_EMemLevelGroupLookups)->Unit(benchmark::kMicrosecond);

}  // namespace
