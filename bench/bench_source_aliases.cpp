// The logical sources on their two hot paths: an idle refresh of the
// changed sources, which each issue task runs every 50 ms cycle (counter
// "ratio_pct_of_cycle", aim below 0.01), and the logical-to-physical mapping
// of every bus set, as a ratio to a registry lookup of the panels' path
// (counter "ratio", aim at most 0.1).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/ParamTypes.h"
#include "suite/SourceAliases.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kPerRound = 256;
constexpr double kCycleNs = 50e6;

const CDeviceID kAliasDID(kDIDSuiteProfileForDevice, CDeviceID(kDIDSource, 0));

void BM_SourceAliasIdleRefresh(benchmark::State& state) {
    ObjMap maps[2];
    CSourceAliases first(kAliasDID, 0, CFrameID(), maps[0]);
    CSourceAliases second(kAliasDID, 1, CFrameID(), maps[1]);
    double ns = 0;
    int64_t refreshes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        CSourceAliases::refreshChangedSources();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        ++refreshes;
    }
    state.counters["ratio_pct_of_cycle"] = refreshes ? 100.0 * ns / double(refreshes) / kCycleNs : 0;
}
BENCHMARK(BM_SourceAliasIdleRefresh);

// The registry of the panels' lookup: 100 devices of 100 parameters.
struct Registry {
    Registry() {
        for (int d = 0; d < 100; ++d)
            for (int p = 0; p < 100; ++p) {
                params.emplace_back(new CParamInt16(uint16_t(4000 + p), false, 0, 0, 1000));
                map.registerObj(CDeviceID(0x02000000u + uint32_t(d)), params.back().get(), nullptr);
            }
    }
    std::vector<std::unique_ptr<CParamInt16>> params;
    ObjMap map;
};

void BM_MapLogicalToPhysicalToObjMapFind(benchmark::State& state) {
    static Registry registry;
    ObjMap map;
    CSourceAliases aliases(kAliasDID, 0, CFrameID(), map);
    double mapNs = 0, findNs = 0;
    uint32_t i = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int k = 0; k < kPerRound; ++k) benchmark::DoNotOptimize(aliases.mapLogicalToPhysical((i + k * 37) % 252));
        const auto t1 = Clock::now();
        for (int k = 0; k < kPerRound; ++k) {
            const uint32_t n = i + uint32_t(k) * 37;
            benchmark::DoNotOptimize(registry.map.find(uint16_t(4000 + n % 100), 0x02000000u + (n / 100) % 100, 0));
        }
        const auto t2 = Clock::now();
        mapNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        findNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
        i += 11;
    }
    state.counters["ratio"] = findNs > 0 ? mapNs / findNs : 0;
}
BENCHMARK(BM_MapLogicalToPhysicalToObjMapFind);

}  // namespace
