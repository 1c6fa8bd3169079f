// The field task's drain of a full delayed panel-set queue through the
// whole object tree, as a share of the field period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"

namespace {

constexpr double kFieldPeriodNs = 16683335.0;

// Counter "field_share": one drain of 256 sets over the field period.
void BM_DelayedCplQueueDrain(benchmark::State& state) {
    CSysResourceMgr root;
    CDelayedCplQueue* queue = root.getDelayedCplQueue();
    CPISetData set(kPIDFrameName, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    set.mControlPoint = 12;
    double totalNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < CDelayedCplQueue::kCapacity; ++i) {
            set.setString(i % 2 ? "Drain A" : "Drain B");
            queue->push(set);
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        queue->process();
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    if (queue->size() != 0 || root.getSystemConfig()->getFrameNameParam().get() != "Drain A")
        state.SkipWithError("the sets were not applied");
    state.counters["field_share"] = totalNs / static_cast<double>(state.iterations()) / kFieldPeriodNs;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * CDelayedCplQueue::kCapacity));
}
BENCHMARK(BM_DelayedCplQueueDrain);

}  // namespace
