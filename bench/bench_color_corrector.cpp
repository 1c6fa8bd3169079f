// A panel set of the RGB colour corrector: a coupled gain (three channels,
// their white levels) after the four preference queries of the sending
// surface through the root's access check to its panel profile. Counter
// "ratio": one set against one facade delivery of the kind
// bench_resource_mgr measures (a register message to the system state).
#include <benchmark/benchmark.h>

#include <chrono>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "features/subfeatures/RGBColorCorrector.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSetsPerRound = 64;

// The real root, whose panel profiles hold no preferences yet: the answers
// are given the coupling of red with green and blue.
class CouplingRoot : public CSysResourceMgr {
public:
    uint32_t deliver(CFrameMsg& msg) override
    {
        const uint32_t result = CSysResourceMgr::deliver(msg);
        if (msg.mOpType == kIOCOpTypeGetParamValue && result == kIOCSuccess &&
            msg.mPID == kPIDRGBColorComponentsCoupledWithRed) {
            msg.mArg[0] = 6;
        }
        return result;
    }
};

void BM_CoupledSetAbsToOneDelivery(benchmark::State& state)
{
    CouplingRoot root;
    ResourceMgr* facade = ResourceMgr::instance();
    const int16_t cpid = root.getSysDirectory()->addAccessConnection(3);
    ObjMap registry;
    CFrFeatureRGBColorCorrector corrector(CDeviceID(0x0800012au), registry);
    CPISetData sets[2] = {{kPIDRGBColorCorrectorRedGain, 0x0800012au, kSetCmdAbs, true},
                          {kPIDRGBColorCorrectorRedGain, 0x0800012au, kSetCmdAbs, true}};
    sets[0].setFloat(1.5f);
    sets[1].setFloat(0.5f);
    for (CPISetData& set : sets) set.mControlPoint = uint16_t(cpid);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeRegister;
    msg.mTargetFID = CFrameID(CFrameID(), 52);
    double setNs = 0, deliverNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kSetsPerRound; ++i) benchmark::DoNotOptimize(corrector.setAbs(&sets[i & 1]));
        const auto t1 = Clock::now();
        for (int i = 0; i < kSetsPerRound; ++i) benchmark::DoNotOptimize(facade->deliver(msg));
        const auto t2 = Clock::now();
        setNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        deliverNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    if (corrector.getMask(kRGBRed) != 6) state.SkipWithError("the preference queries were not answered");
    state.counters["ratio"] = deliverNs > 0 ? setNs / deliverNs : 0;
    state.SetItemsProcessed(state.iterations() * kSetsPerRound);
}
BENCHMARK(BM_CoupledSetAbsToOneDelivery);

}  // namespace
