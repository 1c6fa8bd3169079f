// The frame's heartbeat: one field of the field task with the whole object
// tree built, every per-field step and lock of a fully operational field.
// A field lasts 16,683 us at 60 Hz: "fields" is how many fields' work one
// second would carry, which must stay far above 60.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "bench/AllocationCount.h"
#include "bench/FullFrame.h"
#include "tests/emem/ProjectionSupport.h"
#include "emem/EMemLevel.h"
#include "emem/EMemReg.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "tests/support/FakeMeBoardPort.h"

namespace {

constexpr double kFieldUs = 16683.0;

double threadCpuUs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) * 1e-3;
}

// With every M/E board fitted and every register window open, so that the
// hardware model writes every word of a busy frame (bench/FullFrame.h);
// "p50_field" and "p99_field" are the field's share that the median and
// the 99th-percentile field take, "p50_field_cpu" and "p99_field_cpu" the
// same of the field task's processor time.
void BM_FieldTaskOneField(benchmark::State& state) {
    FakeMeBoardPort port;
    CMainHal::createInstance(3);
    CSysResourceMgr root;
    benchframe::AllBoards boards;
    HalCalc meModel(&root, CMainHal::getInstance());
    meModel.setBoardConfig(&boards);
    benchframe::setUpFrame(root);
    CFieldRateTask task;
    task.init(CMainHal::getInstance(), &meModel, &root);
    task.runField();  // the boards are found
    // Wall time, and the field task's own processor time (without the
    // time a loaded machine keeps it from running).
    std::vector<double> wall, cpu;
    wall.reserve(1u << 20);
    cpu.reserve(1u << 20);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuUs();
        task.runField();
        if (wall.size() < wall.capacity()) {
            cpu.push_back(threadCpuUs() - cpuStart);
            wall.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["fields"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    const auto percentiles = [&](std::vector<double>& us, const char* p50, const char* p99) {
        if (us.empty()) return;
        std::sort(us.begin(), us.end());
        state.counters[p50] = us[us.size() / 2] / kFieldUs;
        state.counters[p99] = us[us.size() * 99 / 100] / kFieldUs;
    };
    percentiles(wall, "p50_field", "p99_field");
    percentiles(cpu, "p50_field_cpu", "p99_field_cpu");
    initDestinationTable(nullptr, nullptr);
    CMainHal::resetInstance();
}

// The share of one field the measured step takes.
void fieldShare(benchmark::State& state) {
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Both partitions of M/Es 1 to 5 and the external DPM.
std::vector<CFrFeaturePartition*> allPartitions(CSysResourceMgr& root) {
    std::vector<CFrFeaturePartition*> partitions;
    for (int16_t me : {0, 1, 2, 3, 4, 10})
        for (uint32_t p = 0; p < 2; ++p) partitions.push_back(root.getME(me)->getPartition(p));
    return partitions;
}

// The twelve partitions' transform steps of one field (both actions).
void BM_PartitionTransformSteps12(benchmark::State& state) {
    CMainHal::createInstance(3);
    CSysResourceMgr root;
    const std::vector<CFrFeaturePartition*> partitions = allPartitions(root);
    for (auto _ : state) {
        for (CFrFeaturePartition* p : partitions) p->TEFeatureFieldCalc(0);
        for (CFrFeaturePartition* p : partitions) p->TEFeatureFieldCalc(1);
    }
    fieldShare(state);
    CMainHal::resetInstance();
}

// An effect's recall reaches the layered parameter of every partition each
// field; the source keying that follows is a direct write.
void BM_PartitionLayeredRecall12(benchmark::State& state) {
    CMainHal::createInstance(3);
    CSysResourceMgr root;
    const std::vector<CFrFeaturePartition*> partitions = allPartitions(root);
    CEMemRecallRequest request;
    request.mSource = CEMemReg{1, 0};
    request.mTarget = CEMemReg{2, 0};
    request.mTransition = true;
    for (auto _ : state) {
        for (CFrFeaturePartition* p : partitions) p->getIsLayered().recallFromRequest(request);
    }
    fieldShare(state);
    CMainHal::resetInstance();
}

// Both suites' E-MEM field work with the whole tree and every level of both
// masters busy: in turn dissolving, running its effect and in an operator's
// run.
void BM_DoEMemBothSuites(benchmark::State& state) {
    CMainHal::createInstance(3);
    CSysResourceMgr root;
    for (int suite = 0; suite < 2; ++suite) {
        CFrFeatureMasterEMem* master = root.getMasterEMem(suite);
        for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) {
            CEMemLevel& level = *master->levelAt(id);
            projectKeyframes(level.getTimeline(), {{0.0f, false}, {0.5f, false}, {1.0f, false}});
            level.groupRunEffect(0, false);
            level.setCurrentOp(nullptr);
            if (id % 3 != 2) {
                level.getSeqMachine().enter(id % 3 == 0 ? eSeqState::kEffDis : eSeqState::kRunEff);
                level.getSeqMachine().setWindow(0, 1u << 30, 0.0f);
            }
        }
    }
    long allocations = 0;
    for (auto _ : state) {
        const long before = static_cast<long>(benchAllocations());
        root.runMasterEMem();
        allocations += static_cast<long>(benchAllocations()) - before;
    }
    fieldShare(state);
    state.counters["allocations"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    CMainHal::resetInstance();
}

}  // namespace

BENCHMARK(BM_DoEMemBothSuites)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldTaskOneField)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartitionTransformSteps12)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PartitionLayeredRecall12)->Unit(benchmark::kMicrosecond);
