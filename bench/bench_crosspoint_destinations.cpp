// The field's crosspoint work: the HAL calculation's pass over the 144
// destinations (input through the presence check) and tally's pass, and the
// rebuild that follows a routing change.
#include <benchmark/benchmark.h>

#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "nv/PISetData.h"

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

// A panel's set of one output's source through the configuration's
// registry, the table rebuild of the next field and the first aux-bus
// output lookup after it; fieldShare is its share of a 16.683 ms field.
void BM_MappedOutputSetAndRebuild(benchmark::State& state) {
    CSysResourceMgr root;
    CSystemConfig* config = root.getSystemConfig();
    const uint32_t did = CDeviceID(kDIDCfgOutputMap, 13).getIDValue();
    uint16_t source = 1;
    for (auto _ : state) {
        CPISetData set(kPIDOutputSource, did, kSetCmdAbs, true);
        set.setUInt16(source);
        source = uint16_t(source % 96 + 1);
        config->getObjMap().processSetMessage(&set);
        if (root.takeRoutingChanged()) root.buildCrosspointTable();
        benchmark::DoNotOptimize(config->findAuxBusOutput(3, true, 0));
    }
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    initDestinationTable(nullptr, nullptr);
}

}  // namespace

BENCHMARK(BM_CrosspointDestinationFieldPass);
BENCHMARK(BM_CrosspointDestinationTablePass);
BENCHMARK(BM_CrosspointDestinationRebuild);
BENCHMARK(BM_MappedOutputSetAndRebuild);
