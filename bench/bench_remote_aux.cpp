// The remote aux controllers' per-packet panel lookup: the network address
// of a packet against 40 configured network slots, matching the last, as a
// multiple of one registry lookup (target at most 10).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "config/PeripheralSetup.h"
#include "config/RemAuxDevice.h"
#include "config/SystemConfig.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRound = 64;

void BM_RemAuxLookupByIPToObjMapFind(benchmark::State& state) {
    ObjMap registry;
    uint16_t options = 0;
    CPeripheralSetup setup(CSystemConfig::deviceID(), CFrameID(CFrameID(CFrameID(), 49), 196), &options, registry);
    for (int i = 0; i < CPeripheralSetup::kNumRemAux; ++i) {
        auto* slot = static_cast<CRemAuxDevice*>(setup.getRemAuxDeviceAt(i));
        slot->getConfiguredParam().set(true);
        slot->getPanelTypeParam().set(1);
        // Equal lengths: each compare reads the text.
        slot->getIPAddrParam().setValueLocked("192.168.100." + std::to_string(100 + i));
    }
    const std::string last = "192.168.100.139";
    // A registry of the same slots' parameters for the reference lookup.
    const uint32_t lastDID = CRemAuxDevice::slotID(39).getIDValue();
    double lookupNs = 0;
    double findNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kRound; ++i) benchmark::DoNotOptimize(setup.getRemAuxDeviceByIP(last));
        const auto t1 = Clock::now();
        for (int i = 0; i < kRound; ++i) benchmark::DoNotOptimize(registry.find(kPIDRemAuxIPAddr, lastDID, 0));
        const auto t2 = Clock::now();
        lookupNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        findNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ratio"] = findNs > 0 ? lookupNs / findNs : 0;
    state.SetItemsProcessed(state.iterations() * kRound);
}
BENCHMARK(BM_RemAuxLookupByIPToObjMapFind);

}  // namespace
