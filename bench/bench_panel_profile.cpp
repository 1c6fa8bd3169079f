// Building the four panel profiles, as the resource manager does at start-up
// and every test that builds the tree does: about 4,000 registrations each.
// ms_four_profiles: the time for the four together; ratio_to_target: that
// time over the 50 ms target (at most 1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrameID.h"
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

}  // namespace
