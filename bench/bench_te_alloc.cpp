// The engine allocation's share of a field: all 44 controllers with a
// pending request for any engine, serviced in one call, as the field task
// does after the queued releases. Every field starts from the same table:
// the engines of the last field deactivated (reserved) and every request
// made again, outside the timed part.
#include <benchmark/benchmark.h>

#include <chrono>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "features/transform/FrFeatureTEKeyerTransform.h"
#include "features/transform/TEPool.h"
#include "tests/features/transform/TEBusyFrame.h"

namespace {

constexpr double kFieldPeriodNs = 16683335.0;

// The controllers are told nothing and status texts go nowhere, so that
// only the table's own work is measured.
using SilentLinks = tetest::NullLinks;

void BM_TEServicePendingRequests(benchmark::State& state)
{
    SilentLinks links;
    CTEPool pool("BenchTEPoolMutex", 0);
    pool.setCapacity(4);
    pool.setAllotment(0, 4);
    pool.setAllotment(1, 0);
    CResourceAllocator table(&links, &pool);
    for (uint32_t e = 0; e < CResourceAllocator::kNumEngines; ++e) table.setEngineAvailable(e, true);
    CDeviceID controllers[CResourceAllocator::kNumConnections];
    for (uint32_t c = 0; c < CResourceAllocator::kNumConnections; ++c)
        controllers[c] = table.getConnection(c).controller;
    double total = 0.0;
    for (auto _ : state) {
        for (const CDeviceID& controller : controllers) {
            table.deactivateController(controller);
            table.requestEngine(CResourceAllocator::kNoEngine, controller);
        }
        const auto start = std::chrono::steady_clock::now();
        table.servicePendingRequests();
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        benchmark::ClobberMemory();
    }
    state.counters["field_share"] = total / double(state.iterations()) / kFieldPeriodNs;
}
BENCHMARK(BM_TEServicePendingRequests);

// Start-up: one keyer transform with its lights and matte colour built and
// destroyed; "startup_share_36" is 36 of them as a share of a second.
void BM_TEKeyerTransformBuild(benchmark::State& state)
{
    ObjMap registry;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            CFrFeatureTEKeyerTransform te(CDeviceID(0x90000012u), CDeviceID(0x08000012u), CFrameID(), nullptr,
                                          registry, nullptr, nullptr, nullptr, nullptr);
            benchmark::DoNotOptimize(&te);
        }
        total += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["startup_share_36"] = 36.0 * total / double(state.iterations()) / 1e9;
}
BENCHMARK(BM_TEKeyerTransformBuild);

}  // namespace
