// The frame's heartbeat: one field of the field task with the whole object
// tree built, every per-field step and lock of a fully operational field.
// A field lasts 16,683 us at 60 Hz: "fields" is how many fields' work one
// second would carry, which must stay far above 60.
#include <benchmark/benchmark.h>

#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"

namespace {

void BM_FieldTaskOneField(benchmark::State& state) {
    CMainHal::createInstance(3);
    CSysResourceMgr root;
    HalCalc meModel(&root, CMainHal::getInstance());
    CFieldRateTask task;
    task.init(CMainHal::getInstance(), &meModel, &root);
    for (auto _ : state) {
        task.runField();
    }
    state.counters["fields"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    CMainHal::resetInstance();
}

}  // namespace

BENCHMARK(BM_FieldTaskOneField)->Unit(benchmark::kMicrosecond);
