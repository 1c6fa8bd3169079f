// One field of machine reports on a surface's machine places: 32 machines
// each report a transport mode and a clip name to the seven mappers of a
// panel manager, which show only the machine each holds. Half of the
// fields repeat the last names, which are then not written again. As a
// share of a 16,683 us field, with the heap allocations across the loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "bench/AllocationCount.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/panel/MachineControlMapper.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;
constexpr uint16_t kReportingMachines = 32;

void BM_MapperFieldOfReports(benchmark::State& state) {
    std::streambuf* console = std::cout.rdbuf(nullptr);
    std::unique_ptr<CSysResourceMgr> root(new CSysResourceMgr());
    std::cout.rdbuf(console);
    CFrFeatureSrcMachinePool& pool = *root->getSrcMachinePool();
    CMachineControlPanelManager& manager = *root->getSuiteComm(0)->getPanelManager(0);
    CMachineControlMapper* mappers[CMachineControlPanelManager::kNumMappers];
    // Mapper n holds machine n.
    for (uint16_t n = 1; n <= CMachineControlPanelManager::kNumMappers; ++n) {
        mappers[n - 1] = manager.getMapper(n);
        mappers[n - 1]->acquireMachine(n, pool.getMachine(n));
    }
    // Built before the loop: the reports carry texts the machines keep.
    const std::string names[2] = {"server/clips/opening title", "short clip"};
    unsigned step = 0;
    double ns = 0;
    const uint64_t before = benchAllocations();
    for (auto _ : state) {
        ++step;
        const std::string& name = names[(step / 2) % 2];
        const auto t0 = Clock::now();
        for (uint16_t m = 1; m <= kReportingMachines; ++m)
            for (CMachineControlMapper* mapper : mappers) {
                mapper->updateTransportMode(m);
                mapper->updateClipName(m, name);
            }
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters["allocations"] = double(benchAllocations() - before);
    const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["ratio_field_pct"] = 100.0 * perField / kFieldNs;
    console = std::cout.rdbuf(nullptr);
    root.reset();
    std::cout.rdbuf(console);
}
BENCHMARK(BM_MapperFieldOfReports);

}  // namespace
