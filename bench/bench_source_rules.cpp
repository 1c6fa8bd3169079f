// Every background source set asks its suite's source rules of one (list,
// source) through custom action 8 of the suite profile, as the M/E code
// sends it through the resource manager. The ratios: one such question as a
// multiple of a plain delivery to a child of the root (BM_DeliverToChild's
// message); target at most 2. "ratio": prepared messages, as the reference
// delivers its own; "ratio_facade": ResourceMgr::getSourceRule, which builds
// a message per question; "ratio_key_drop": action 3 the same way.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "suite/SuiteProfile.h"

namespace {

constexpr int kPerRound = 250;

CFrameMsg question(int16_t action, uint32_t first, uint32_t second) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0);
    msg.mSenderDID = CDeviceID(kDIDME, 0, 0, 0, 0);
    msg.mLogicalSenderDID = CDeviceID();
    msg.mArgType = kMsgArgTypeRequest;
    msg.mArg[0] = first;
    msg.mArg[1] = second;
    return msg;
}

double elapsedNs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_SourceRulesLookup(benchmark::State& state) {
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    CFrameMsg reference;
    reference.mOpType = kIOCOpTypeRegister;
    reference.mTargetFID = CFrameID(CFrameID(), 52);
    std::vector<CFrameMsg> prepared;
    for (uint32_t n = 1; n <= kPerRound; ++n) prepared.push_back(question(CSuiteProfile::kActionSourceRules, 0, n));
    const CDeviceID me(kDIDME, 0, 0, 0, 0);
    double rulesNs = 0, facadeNs = 0, keyDropNs = 0, referenceNs = 0;
    uint32_t sum = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (uint32_t n = 1; n <= kPerRound; ++n) {
            CFrameMsg& msg = prepared[n - 1];
            msg.mArg[0] = n % 10;
            facade->deliver(msg);
            sum += msg.mArg[0];
        }
        rulesNs += elapsedNs(start);
        start = std::chrono::steady_clock::now();
        for (uint32_t n = 1; n <= kPerRound; ++n) sum += facade->getSourceRule(me, uint16_t(n % 10), uint16_t(n));
        facadeNs += elapsedNs(start);
        start = std::chrono::steady_clock::now();
        for (uint32_t n = 1; n <= kPerRound; ++n) {
            CFrameMsg msg = question(CSuiteProfile::kActionKeyDrop, n % 5, 0);
            facade->deliver(msg);
            sum += msg.mArg[0];
        }
        keyDropNs += elapsedNs(start);
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < kPerRound; ++i) benchmark::DoNotOptimize(facade->deliver(reference));
        referenceNs += elapsedNs(start);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["ratio"] = referenceNs > 0 ? rulesNs / referenceNs : 0;
    state.counters["ratio_facade"] = referenceNs > 0 ? facadeNs / referenceNs : 0;
    state.counters["ratio_key_drop"] = referenceNs > 0 ? keyDropNs / referenceNs : 0;
}
BENCHMARK(BM_SourceRulesLookup);

}  // namespace
