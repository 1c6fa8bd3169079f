// The serial remote aux controller's frame-start work on the field task:
// 32 replies from 32 configured serial panels parsed into their requests,
// then the status of the 32 panels built (each a reverse lookup in its
// source map), as a ratio to a 16,683 us field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "config/PeripheralSetup.h"
#include "config/RemAuxDevice.h"
#include "config/SystemConfig.h"
#include "devices/remoteaux/RemoteAuxCtrl.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

namespace {

constexpr double kFieldNs = 16683000.0;

void BM_RemoteAuxSerialFrame(benchmark::State& state) {
    CSysResourceMgr root;
    CPeripheralSetup& setup = root.getSystemConfig()->getPeripheralSetup();
    for (int i = 0; i < CRemoteAuxCtrl::kPanels; ++i) {
        auto* slot = static_cast<CRemAuxDevice*>(setup.getRemAuxDeviceAt(i));
        slot->getPanelTypeParam().set(0);
        slot->getPanelIDParam().set(int16_t(i));
        slot->getConfiguredParam().set(true);
    }
    CRemoteAuxCtrl& ctrl = *root.getRemoteAuxCtrl();
    // Every panel reports its bus button 1 with no source button down.
    std::vector<uint8_t> replies;
    for (int a = 0; a < CRemoteAuxCtrl::kPanels; ++a) replies.insert(replies.end(), {uint8_t(0x80 + a), 1, 0});
    double totalNs = 0;
    for (auto _ : state) {
        ctrl.handOver(replies.data(), int32_t(replies.size()));
        const auto t0 = std::chrono::steady_clock::now();
        ctrl.processResponses();
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    const double perFrame = state.iterations() ? totalNs / double(state.iterations()) : 0;
    state.counters["ratio_to_field"] = perFrame / kFieldNs;
}
BENCHMARK(BM_RemoteAuxSerialFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
