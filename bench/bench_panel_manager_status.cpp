// The status of one field at worst: every one of the 38 machines reports a
// transport mode and its state bits to the panel manager that holds them,
// which writes the symbol into the machine's source and fans each report
// out to its seven mappers, each of them showing a machine. As a share of
// a 16,683 us field, with the heap allocations made across the loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>

#include "bench/AllocationCount.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "machinecontrol/SuiteMachineControl.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

void BM_PanelManagerStatusFanOut(benchmark::State& state) {
    std::streambuf* console = std::cout.rdbuf(nullptr);
    std::unique_ptr<CSysResourceMgr> root(new CSysResourceMgr());
    std::cout.rdbuf(console);
    CFrFeatureSrcMachinePool& pool = *root->getSrcMachinePool();
    CMachineControlPanelManager& manager = *root->getSuiteComm(0)->getPanelManager(0);
    for (uint16_t m = 1; m <= CFrFeatureSrcMachinePool::kNumMachines; ++m) {
        CLogicalSrcMachine* machine = pool.getMachine(m);
        machine->setSourceIDField(m);
        manager.setLogicalSrcAcquired(m, machine);
    }
    // Mapper n shows machine n.
    for (uint16_t n = 1; n <= CMachineControlPanelManager::kNumMappers; ++n)
        manager.getMapper(n)->acquireMachineAndNotify(n, pool.getMachine(n));
    const uint16_t modes[] = {1, 2, 3, 4, 36, 76};
    const uint16_t states[] = {1, 2, 4, 8, 16, 64};
    unsigned step = 0;
    double ns = 0;
    const uint64_t before = benchAllocations();
    for (auto _ : state) {
        ++step;
        const auto t0 = Clock::now();
        for (uint16_t m = 1; m <= CFrFeatureSrcMachinePool::kNumMachines; ++m) {
            manager.transportModeChanged(m, modes[(m + step) % 6]);
            manager.machineStateChanged(m, states[(m + step) % 6]);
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
BENCHMARK(BM_PanelManagerStatusFanOut);

}  // namespace
