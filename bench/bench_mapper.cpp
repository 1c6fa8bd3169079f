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
#include <vector>

#include "bench/AllocationCount.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/runtime/MenuTree.h"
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

bool discard(const char*, uintptr_t) { return true; }

// A telnet user's list of every mapper: the summaries of the four
// managers' 28 mappers, half of them holding a machine, printed into a
// console that drops the text. As a share of a field.
void BM_MapperSummaries(benchmark::State& state) {
    std::streambuf* console = std::cout.rdbuf(nullptr);
    std::unique_ptr<CSysResourceMgr> root(new CSysResourceMgr());
    std::cout.rdbuf(console);
    std::vector<CMachineControlMapper*> mappers;
    for (int s = 0; s < 2; ++s)
        for (int index = 0; index < 2; ++index) {
            CMachineControlPanelManager* manager = root->getSuiteComm(s)->getPanelManager(index);
            for (uint16_t n = 1; manager && n <= CMachineControlPanelManager::kNumMappers; ++n)
                mappers.push_back(manager->getMapper(n));
        }
    for (size_t i = 0; i < mappers.size(); i += 2) {
        const uint16_t machine = uint16_t(1 + i);
        mappers[i]->acquireMachine(machine, root->getSrcMachinePool()->getMachine(machine));
        mappers[i]->updateClipName(machine, "short clip");
    }
    CMenuTree tree;
    CConsoleIO io(discard, nullptr, nullptr, 0, 0, &tree);
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (CMachineControlMapper* mapper : mappers) mapper->printSummary(io);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters["mappers"] = double(mappers.size());
    const double perList = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["ratio_field_pct"] = 100.0 * perList / kFieldNs;
    console = std::cout.rdbuf(nullptr);
    root.reset();
    std::cout.rdbuf(console);
}
BENCHMARK(BM_MapperSummaries);

}  // namespace
