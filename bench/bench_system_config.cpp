// A panel's set of a configuration parameter through the system
// configuration (the keyed lookup under its mutex, the change count), next
// to the same parameter's own set, and the panel-address lookup that every
// connection asks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/Sources.h"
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

// Router control's search per status answer: a destination name against
// the 96 router sources, matching the last, as a multiple of one registry
// lookup in the same configuration.
void BM_RouterSourceByDestinationToObjMapFind(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    constexpr int kRound = 64;
    auto config = makeConfig();
    for (uint16_t s = 1; s <= 96; ++s) {
        CSourceInputType& type = config->getSource(s)->getSourceInputType();
        type.getInputTypeParam().set(0);
        // Equal lengths with a common front: each compare reads the text.
        char name[32];
        std::snprintf(name, sizeof name, "ROUTER DEST %03u", unsigned(s));
        type.getRouterType().getDestinationNameParam().setValueLocked(name);
    }
    const std::string last = "ROUTER DEST 096";
    const uint32_t lastDID = CDeviceID(kDIDSource, 96).getIDValue();
    ObjMap& registry = config->getObjMap();
    double searchNs = 0;
    double findNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kRound; ++i) benchmark::DoNotOptimize(config->findRouterSourceByDestination(last));
        const auto t1 = Clock::now();
        for (int i = 0; i < kRound; ++i)
            benchmark::DoNotOptimize(registry.find(kPIDRouterTypeRouterDestinationName, lastDID, 0));
        const auto t2 = Clock::now();
        searchNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        findNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ratio"] = findNs > 0 ? searchNs / findNs : 0;
    state.SetItemsProcessed(state.iterations() * kRound);
}
BENCHMARK(BM_RouterSourceByDestinationToObjMapFind);

}  // namespace
