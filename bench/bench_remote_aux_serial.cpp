// The serial remote aux controller's frame-start work on the field task:
// 32 replies from 32 configured serial panels parsed into their requests,
// then the status of the 32 panels built (each a reverse lookup in its
// source map), as a ratio to a 16,683 us field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/SerialRemoteAuxPanels.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

namespace {

constexpr double kFieldNs = 16683000.0;

void BM_RemoteAuxSerialFrame(benchmark::State& state) {
    CSysResourceMgr root;
    const std::vector<uint8_t> replies = benchsupport::configureSerialRemoteAuxPanels(root);
    CRemoteAuxCtrl& ctrl = *root.getRemoteAuxCtrl();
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
