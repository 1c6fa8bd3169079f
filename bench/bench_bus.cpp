// The crosspoint bus: a panel's unlinked source set applied to a bus, as a
// multiple of a bare parameter's set, and the field's reads of the near
// source of every bus (310: 46 aux buses x 3 x 2 suites and 20 background
// buses, with room), as a share of a 16,683 us field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "features/me/FrFeatureBus.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;
constexpr int kSetsPerRound = 64;
// The aux buses come to 46 x 3 x 2 = 276 and the background buses bring that to 296, which leaves
// room for 14 more.
constexpr int kBusesPerField = 310;

// Packs the type into the top byte, the instance from bit 8 up and the bus into the low byte: bus
// 3 of instance 1 gives 0x0103 below the type. A bus above 255 would spill into the instance bits.
CDeviceID auxBusDID(uint32_t bus, uint32_t instance = 1) {
    return CDeviceID((uint32_t(kDIDAuxVVKBus) << 24) | (instance << 8) | bus);
}

void BM_BusApplySetToParamSetAbs(benchmark::State& state) {
    CSysResourceMgr root;
    ObjMap registry;
    CFrFeatureBus bus(auxBusDID(3), CFrameID(), registry, nullptr, 0);
    bus.bindSuiteProfile(0);
    CParamUInt16 param(kPIDBusSourceFront, false, 240, 1, 250);
    CPISetData sets[2] = {CPISetData(kPIDBusSourceFront, bus.getDID().getIDValue(), kSetCmdAbs, true),
                          CPISetData(kPIDBusSourceFront, bus.getDID().getIDValue(), kSetCmdAbs, true)};
    // The two values alternate through i & 1, so each set differs from the one before. The round
    // length is even, so a round ends on 14 and the next begins on 12, and the change holds across
    // rounds too.
    sets[0].setUInt16(12);
    sets[1].setUInt16(14);
    double busNs = 0;
    double paramNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kSetsPerRound; ++i) benchmark::DoNotOptimize(bus.applySet(&sets[i & 1]));
        const auto t1 = Clock::now();
        // The same two set records drive the bare parameter, so the ratio compares equal work.
        for (int i = 0; i < kSetsPerRound; ++i) benchmark::DoNotOptimize(param.setAbs(&sets[i & 1]));
        const auto t2 = Clock::now();
        busNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        paramNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ratio"] = paramNs > 0 ? busNs / paramNs : 0;
    state.SetItemsProcessed(state.iterations() * kSetsPerRound);
}
BENCHMARK(BM_BusApplySetToParamSetAbs);

void BM_NearSourceOfEveryBusPerField(benchmark::State& state) {
    CSysResourceMgr root;
    ObjMap registry;
    std::vector<std::unique_ptr<CFrFeatureBus>> buses;
    for (int b = 0; b < kBusesPerField; ++b) {
        // The quotient and remainder by 46 give every bus its own ID: b = 309 becomes bus 33 of
        // instance 6.
        buses.push_back(std::make_unique<CFrFeatureBus>(auxBusDID(uint32_t(b % 46), uint32_t(b / 46)), CFrameID(),
                                                        registry, nullptr, b % 2));
        // Sources run from 1 to 250 and then wrap, so b = 249 selects 250 and b = 250 selects 1.
        buses.back()->selectFrontSource(uint16_t(1 + b % 250), false, true);
    }
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        uint32_t sum = 0;
        for (auto& bus : buses) sum += bus->getNearSource();
        // Using the sum keeps the compiler from dropping the reads.
        benchmark::DoNotOptimize(sum);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    // Mean nanoseconds per pass over all the buses, as a percentage of a field: 1,668.3 ns gives
    // 0.01.
    state.counters["field_share_pct"] = state.iterations() ? 100.0 * ns / double(state.iterations()) / kFieldNs : 0;
}
BENCHMARK(BM_NearSourceOfEveryBusPerField);

}  // namespace
