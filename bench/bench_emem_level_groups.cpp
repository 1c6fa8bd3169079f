// A level-group change makes the master place every sublevel again, each
// asking its level group (action 0) and association state (action 7)
// through the resource manager and the suite profile. The ratios: one such
// lookup as a multiple of a plain delivery to a child of the root
// (BM_DeliverToChild's message); target at most 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "suite/SuiteProfile.h"

namespace {

CFrameMsg lookupMessage(const CDeviceID& did, int16_t action) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0);
    msg.mSenderDID = did;
    msg.mLogicalSenderDID = did;
    msg.mArgType = kMsgArgTypeRequest;
    return msg;
}

double elapsedNs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// ratio_per_lookup: prepared messages, as the reference delivers its own;
// ratio_facade: through the facade, which builds a message per question.
void BM_EMemLevelGroupLookups(benchmark::State& state) {
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    const std::vector<CDeviceID> sublevels = root.getSuiteProfile(0)->getLevelGroups().sublevels();
    std::vector<CFrameMsg> prepared;
    for (const CDeviceID& did : sublevels)
        for (int16_t action : {ResourceMgr::kActionEMemLevelGroup, ResourceMgr::kActionEMemAssociation})
            prepared.push_back(lookupMessage(did, action));
    CFrameMsg reference;
    reference.mOpType = kIOCOpTypeRegister;
    reference.mTargetFID = CFrameID(CFrameID(), 52);
    double lookupNs = 0, facadeNs = 0, referenceNs = 0;
    uint32_t sum = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (CFrameMsg& msg : prepared) {
            facade->deliver(msg);
            sum += msg.mArg[0];
        }
        lookupNs += elapsedNs(start);
        start = std::chrono::steady_clock::now();
        for (const CDeviceID& did : sublevels) {
            CFrameMsg msg = lookupMessage(did, ResourceMgr::kActionEMemLevelGroup);
            facade->deliver(msg);
            sum += msg.mArg[0] + facade->getEMemAssociationState(did);
        }
        facadeNs += elapsedNs(start);
        start = std::chrono::steady_clock::now();
        for (size_t i = 0; i < prepared.size(); ++i) benchmark::DoNotOptimize(facade->deliver(reference));
        referenceNs += elapsedNs(start);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["ratio_per_lookup"] = referenceNs > 0 ? lookupNs / referenceNs : 0;
    state.counters["ratio_facade"] = referenceNs > 0 ? facadeNs / referenceNs : 0;
    state.counters["lookups"] = double(prepared.size());
}

BENCHMARK(BM_EMemLevelGroupLookups)->Unit(benchmark::kMicrosecond);

}  // namespace
