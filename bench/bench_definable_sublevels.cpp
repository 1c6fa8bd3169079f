// The master's definition refresh ends with every level rebuilding its
// definable-sublevel list: 31 tables of 166 items, each pair free (the
// largest lists, 29 levels of 166 items; the eDPM levels keep theirs).
// "per_field" is the share of a 16.683 ms field; the refresh runs on a
// command path, not in the field task, target under 0.25.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "emem/EMemLevelStatus.h"

namespace {

constexpr double kFieldNs = 16683335.0;

void BM_DefinableRebuildLists(benchmark::State& state)
{
    CDefEMemSublevelsStateMachine suite;
    std::vector<std::unique_ptr<CEMemLevelSublevelStatus>> tables;
    for (uint32_t level = 0; level < CDefEMemSublevelsStateMachine::kLevels; ++level) {
        tables.push_back(std::make_unique<CEMemLevelSublevelStatus>(level, CDeviceID(kDIDEMemLevels, 1, level, 0)));
        suite.addLevelStatusObj(tables.back().get());
    }
    for (int index = 0; index < CEMemLevelSublevelStatus::kItemCount; ++index) {
        uint32_t type = 0;
        uint16_t instance = 0;
        tables.front()->itemAt(index, type, instance);
        suite.sublevelDefinableWO(type, instance);
    }
    double totalNs = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(suite.rebuildLists());
        totalNs += double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                              .count());
    }
    state.counters["per_field"] = totalNs / double(state.iterations()) / kFieldNs;
}
BENCHMARK(BM_DefinableRebuildLists)->Unit(benchmark::kMicrosecond);

}  // namespace
