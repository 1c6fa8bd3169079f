// Tally and the serial remote aux line together, on the application's tree
// as the field task runs them: tally over five M/Es of which two have no
// hardware (inactive), every field; the remote aux controller's frame-start
// work for 32 serial panels (each replying), every other field. Per field,
// as a ratio to a 16,683 us field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "bench/SerialRemoteAuxPanels.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

void BM_TallyAndSerialRemoteAuxPerField(benchmark::State& state) {
    CSysResourceMgr root;
    for (int m = 0; m < 5; ++m) root.getME(int16_t(m))->setPresent(m != 1 && m != 3);
    const std::vector<uint8_t> replies = benchsupport::configureSerialRemoteAuxPanels(root);
    CRemoteAuxCtrl& ctrl = *root.getRemoteAuxCtrl();
    root.runTally();
    double ns = 0;
    // One iteration is one frame: two fields of tally, one frame start.
    for (auto _ : state) {
        ctrl.handOver(replies.data(), int32_t(replies.size()));
        const auto t0 = Clock::now();
        root.runTally();
        ctrl.processResponses();
        root.runTally();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    const double perField = state.iterations() ? ns / double(2 * state.iterations()) : 0;
    state.counters["ratio_to_field"] = perField / kFieldNs;
}
BENCHMARK(BM_TallyAndSerialRemoteAuxPerField)->Unit(benchmark::kMicrosecond);

}  // namespace
