// Building the four panel profiles, as the resource manager does at start-up
// and every test that builds the tree does: about 4,000 registrations each.
// ms_four_profiles: the time for the four together; ratio_to_target: that
// time over the 50 ms target (at most 1). And the question every bus asks
// on each source change: custom action 2 of the first panel profile
// through the facade, one control-unit mapping of the bus included (compare
// with BM_DeliverToRoot).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrameID.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "suite/PanelProfile.h"

namespace {

void BM_BuildFourPanelProfiles(benchmark::State& state) {
    double totalMs = 0;
    size_t registrations = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<CPanelProfile> profiles[4];
        for (uint32_t n = 0; n < 4; ++n)
            profiles[n].reset(new CPanelProfile(CDeviceID(kDIDSurface, n), CFrameID(CFrameID(), uint16_t(59 + n))));
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        registrations = profiles[0]->getObjMap().objectCount();
        state.PauseTiming();
        for (auto& p : profiles) p.reset();
        state.ResumeTiming();
    }
    const double perBuild = state.iterations() ? totalMs / double(state.iterations()) : 0;
    state.counters["ms_four_profiles"] = perBuild;
    state.counters["ratio_to_target"] = perBuild / 50.0;
    state.counters["registrations_each"] = double(registrations);
}

BENCHMARK(BM_BuildFourPanelProfiles)->Unit(benchmark::kMillisecond);

void BM_PanelProfileIsActiveMachineControlBus(benchmark::State& state) {
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    const uint32_t bus = CPanelProfile::kDefaultMachineControlBus;
    facade->setActiveMachineControlBus(bus, CDeviceID(bus));
    if (!facade->isActiveMachineControlBus(&bus, CDeviceID(bus))) {
        state.SkipWithError("the bus is not the active one");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(facade->isActiveMachineControlBus(&bus, CDeviceID(bus)));
    }
}

BENCHMARK(BM_PanelProfileIsActiveMachineControlBus);

// Its parts: the control-unit mapping of the bus alone, and the question
// asked of the profile directly.
void BM_PanelProfileControlUnitMapping(benchmark::State& state) {
    CSysResourceMgr root;
    ResourceMgr* facade = ResourceMgr::instance();
    uint32_t unit = 0;
    for (auto _ : state) {
        facade->mapToLogicalDID(CPanelProfile::kDefaultMachineControlBus, unit);
        benchmark::DoNotOptimize(unit);
    }
}

void BM_PanelProfileIsActiveDirect(benchmark::State& state) {
    CSysResourceMgr root;
    CPanelProfile* profile = root.getPanelProfile(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(profile->isActiveMachineControlBus(CPanelProfile::kDefaultMachineControlBus));
    }
}

BENCHMARK(BM_PanelProfileControlUnitMapping);
BENCHMARK(BM_PanelProfileIsActiveDirect);

}  // namespace
