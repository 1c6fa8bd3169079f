// A panel's set of a configuration parameter through the system
// configuration (the keyed lookup under its mutex, the change count), next
// to the same parameter's own set, and the panel-address lookup that every
// connection asks.
#include <benchmark/benchmark.h>

#include <memory>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "nv/PISetData.h"

namespace {

std::unique_ptr<CSystemConfig> makeConfig() {
    return std::make_unique<CSystemConfig>(CSystemConfig::deviceID(), CFrameID(CFrameID(), 49));
}

CPISetData surfaceSet(uint16_t value) {
    CPISetData set(kPIDCtrlSurfaceNumber, CDeviceID(kDIDSystemNode, 3).getIDValue(), kSetCmdAbs, true);
    set.setUInt16(value);
    return set;
}

void BM_SystemConfigPanelSet(benchmark::State& state) {
    auto config = makeConfig();
    CPISetData a = surfaceSet(1), b = surfaceSet(2);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = CDeviceID(kDIDSystemNode, 3);
    msg.mDataType = kMsgDataSetData;
    for (auto _ : state) {
        msg.mSetData = &a;
        benchmark::DoNotOptimize(config->processMsg(msg));
        msg.mSetData = &b;
        benchmark::DoNotOptimize(config->processMsg(msg));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SystemConfigPanelSet);

// The same parameter's own set, as bench_param_set measures the families.
void BM_SystemConfigDirectSet(benchmark::State& state) {
    auto config = makeConfig();
    CParamUInt16& surface = config->getSuiteDefinition(3)->getCtrlSurfaceNumberParam();
    CPISetData a = surfaceSet(1), b = surfaceSet(2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(surface.setAbs(&a));
        benchmark::DoNotOptimize(surface.setAbs(&b));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SystemConfigDirectSet);

void BM_SystemConfigSuiteConnectInfo(benchmark::State& state) {
    auto config = makeConfig();
    // The worst case: an address no node holds.
    for (auto _ : state) benchmark::DoNotOptimize(config->getSuiteConnectInfo(0x7F000002u));
}
BENCHMARK(BM_SystemConfigSuiteConnectInfo);

}  // namespace
