// Firing all 32 GPI outputs through the application object: each fire asks
// the suite profile's enable and the configured pulse length through the
// resource manager, then sets the HAL's pulse. Counter "ratio": the 32 fires
// against one video field (16.683 ms).
#include <benchmark/benchmark.h>

#include <chrono>

#include "devices/FrFeatureGpiOutput.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16.683e6;

void BM_ThirtyTwoFiresToOneField(benchmark::State& state)
{
    CMainHal::resetInstance();
    if (!CMainHal::createInstance(3)) {
        state.SkipWithError("no HAL");
        return;
    }
    CMainHal* hal = CMainHal::getInstance();
    CSysResourceMgr root;
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int n = 0; n < CMainHal::kNumGpiOutputs; ++n) root.getGpiOutput(n)->fireOutput();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        hal->driveGpiOutputs();
    }
    if (!hal->getGpiOutputState(31)) state.SkipWithError("output 32 did not fire");
    state.counters["ratio"] = state.iterations() > 0 ? ns / double(state.iterations()) / kFieldNs : 0;
    state.SetItemsProcessed(state.iterations() * CMainHal::kNumGpiOutputs);
    CMainHal::resetInstance();
}
BENCHMARK(BM_ThirtyTwoFiresToOneField);

}  // namespace
