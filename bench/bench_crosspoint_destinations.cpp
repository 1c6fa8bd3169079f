// The field's crosspoint work: the HAL calculation's pass over the 144
// destinations (input through the presence check) and tally's pass, and the
// rebuild that follows a routing change.
#include <benchmark/benchmark.h>

#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

namespace {

void BM_CrosspointDestinationFieldPass(benchmark::State& state) {
    CSysResourceMgr root;
    initDestinationTable(&root, root.getSystemConfig());
    for (auto _ : state) {
        uint32_t sum = 0;
        for (uint16_t d = 1; d <= kNumCrosspointDestinations; ++d) {
            sum += root.checkMESource(getDestinationSource(d));
            sum += getDestinationTallySource(d);
        }
        benchmark::DoNotOptimize(sum);
    }
    initDestinationTable(nullptr, nullptr);
}

// The same pass through one copied table, as the HAL calculation reads it.
void BM_CrosspointDestinationTablePass(benchmark::State& state) {
    CSysResourceMgr root;
    initDestinationTable(&root, root.getSystemConfig());
    for (auto _ : state) {
        const CDestinationTablePass table;
        uint32_t sum = 0;
        for (uint16_t d = 1; d <= kNumCrosspointDestinations; ++d) {
            sum += root.checkMESource(table.getSource(d));
            sum += table.getTallySource(d);
        }
        benchmark::DoNotOptimize(sum);
    }
    initDestinationTable(nullptr, nullptr);
}

void BM_CrosspointDestinationRebuild(benchmark::State& state) {
    CSysResourceMgr root;
    for (auto _ : state) initDestinationTable(&root, root.getSystemConfig());
    initDestinationTable(nullptr, nullptr);
}

}  // namespace

BENCHMARK(BM_CrosspointDestinationFieldPass);
BENCHMARK(BM_CrosspointDestinationTablePass);
BENCHMARK(BM_CrosspointDestinationRebuild);
