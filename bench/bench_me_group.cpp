// The M/E groups' per-field share: one field of the six groups' sequence
// queries and current-register displays (their trace lines go to a
// discarded stream), and the timing helpers against a bare stopwatch.
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MEGroup.h"
#include "frame/runtime/Stopwatch.h"

namespace {

// The deliverer is a free function without a context argument, so it finds the master through this
// pointer. It does not own the master, which is a local of BM_MEGroupsOneField.
CFrFeatureMasterEMem* gBenchMaster = nullptr;

uint32_t deliverToBenchMaster(CFrameMsg& msg)
{
    return gBenchMaster != nullptr ? gBenchMaster->processMsg(msg) : uint32_t(kIOCTargetNotResolved);
}

void BM_MEGroupsOneField(benchmark::State& state)
{
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    std::vector<std::unique_ptr<CEMemLevel>> levels;
    for (uint32_t id = 0; id < kEMemLevelCount; ++id) {
        levels.push_back(std::make_unique<CEMemLevel>(id));
        master.addLevel(levels.back().get());
    }
    // Pointer first, then deliverer, and both before the groups exist, so a message sent while a
    // group is built or assigned already reaches the master.
    gBenchMaster = &master;
    setEMemDeliverer(deliverToBenchMaster);
    ObjMap registry;
    std::vector<std::unique_ptr<CMEGroup>> groups;
    for (uint32_t me : {0u, 1u, 2u, 3u, 4u, 10u}) {
        groups.push_back(std::make_unique<CMEGroup>(nullptr, CDeviceID(kDIDME, me, 0, 0, 0), CFrameID(), registry,
                                                    CMEGroup::kNoSuite));
        groups.back()->assignToSuite(0);
    }
    // Without a buffer cout goes into its bad state and insertions give up early, so the trace
    // lines are neither formatted nor written in the timed loop.
    std::streambuf* old = std::cout.rdbuf(nullptr);
    for (auto _ : state) {
        for (auto& group : groups) {
            benchmark::DoNotOptimize(group->isEffectsDissolveOn(CEMemReg(5, 0)));
            benchmark::DoNotOptimize(group->isDissolvePending());
            benchmark::DoNotOptimize(group->getDissolveFields());
            benchmark::DoNotOptimize(group->isNextRegisterSpecified());
            group->refreshCurRegDisplays();
        }
    }
    std::cout.rdbuf(old);
    std::cout.clear();
    // The groups go while the deliverer still works; the pointer is cleared before the master
    // leaves scope.
    groups.clear();
    setEMemDeliverer(nullptr);
    gBenchMaster = nullptr;
    // The rate divides iterations times field length by the run's time, and the inversion turns
    // that into time per field time: 1000 iterations in 0.16683 s give 0.01, one percent of a
    // field.
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MEGroupsOneField);

void BM_TimingSample(benchmark::State& state)
{
    CStopwatchStats stats;
    for (auto _ : state) {
        startStopwatchIfSet(&stats);
        recordStopwatchSample(&stats);
    }
    benchmark::DoNotOptimize(stats.getCount());
}
BENCHMARK(BM_TimingSample);

// The baseline for BM_TimingSample: the same start and stop without the statistics.
void BM_BareStopwatch(benchmark::State& state)
{
    CStopwatch watch;
    for (auto _ : state) {
        watch.start();
        benchmark::DoNotOptimize(watch.stop());
    }
}
BENCHMARK(BM_BareStopwatch);

}  // namespace
