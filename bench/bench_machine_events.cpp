// Machine control's pass of one field: a gang barrier and 38 plays into
// recording machines on suite 1's queue plus ten events on suite 2's, taken
// by the event task's pass and handed to the machines; and a gang play of a
// primary with 37 members from the primary's channel to the machines. Each
// as a share of a 16,683 us field, with the heap allocations made across
// the loop (which must be 0 for the first).
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <vector>

#include "bench/AllocationCount.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "machinecontrol/SourceMachineBase.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

// Counts the commands it gets, nothing more.
class CountingMachine : public CSourceMachineBase {
public:
    CountingMachine() : CSourceMachineBase(nullptr, 8) {}
    int32_t open() override { return 1; }
    int32_t close() override { return 0; }
    bool isOpen() override { return true; }
    int32_t refreshStatus() override { return 0; }
    int32_t refresh() override { return 0; }
    int32_t varPlay(float) override { return ++mCommands; }
    int32_t play() override { return ++mCommands; }
    int32_t shuttle(float) override { return ++mCommands; }
    int32_t stop() override { return ++mCommands; }
    int32_t rewind() override { return ++mCommands; }
    int32_t fastForward() override { return ++mCommands; }
    int32_t jogReverse() override { return ++mCommands; }
    int32_t jogForward() override { return ++mCommands; }
    int32_t record() override { return ++mCommands; }
    int32_t loadClip(const char*) override { return ++mCommands; }
    int32_t loadClipToTime(const char*, uint32_t) override { return ++mCommands; }
    int32_t setFolder(const char*) override { return ++mCommands; }
    int32_t cue(uint32_t) override { return ++mCommands; }
    int32_t cueToMarkIn(uint32_t) override { return ++mCommands; }
    int32_t reserved(uint32_t) override { return 0; }
    int32_t setOutPoint(uint32_t) override { return ++mCommands; }
    int32_t setLoopMode(bool) override { return ++mCommands; }
    uint32_t getCurrentTimecode() override { return 0; }
    int32_t refreshMachineState() override { return 1; }
    int32_t isExternal() override { return 0; }
    int32_t mCommands = 0;
};

class Queues : public CMachineCtrlQueues {
public:
    CMachineCtrlEventQueue* getMachineCtrlEventQueue(int suite) override { return &mQueues[suite]; }
    CMachineCtrlEventQueue mQueues[2];
};

void BM_MachineEventPass(benchmark::State& state) {
    Queues queues;
    CFrFeatureSrcMachinePool pool(CDeviceID(kDIDSystem, 9, 0, 0), CFrameID());
    CMachineCtrlEventTask task(&queues, &pool, "MachCtrlEvents", 1);
    // The recording machines stand behind the still-store machines; the
    // external ones have none, so their commands end at the logical machine.
    std::vector<std::unique_ptr<CountingMachine>> machines;
    for (uint16_t m = 33; m <= 38; ++m) {
        machines.emplace_back(new CountingMachine);
        pool.getMachine(m)->setImageStoreMachine(5, machines.back().get());
    }
    MachineEvent barrier(MachineEvent::kBarrier, 0);
    barrier.value3 = 38;
    double ns = 0;
    const uint64_t before = benchAllocations();
    for (auto _ : state) {
        queues.mQueues[0].push(barrier);
        for (uint16_t m = 1; m <= 38; ++m) queues.mQueues[0].push(MachineEvent(MachineEvent::kPlay, m));
        for (uint16_t k = 0; k < 10; ++k)
            queues.mQueues[1].push(MachineEvent(MachineEvent::kCue, uint16_t(33 + k % 6)));
        const auto t0 = Clock::now();
        task.processQueues();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters["allocations"] = double(benchAllocations() - before);
    const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["ratio_field_pct"] = 100.0 * perField / kFieldNs;
    benchmark::DoNotOptimize(machines.front()->mCommands);
}
BENCHMARK(BM_MachineEventPass);

}  // namespace

// A gang play through the application: the primary's channel queues the
// barrier and its own play and sends the gang command to its machine, the
// panel manager hands it to the 37 members, and the event task's pass
// releases all 38 plays. Machines 33 to 38 have counting machines behind
// them; the external ones have none in this tree, so their plays end at the
// logical machine.
void BM_GangPlay38(benchmark::State& state) {
    std::streambuf* console = std::cout.rdbuf(nullptr);
    std::unique_ptr<CSysResourceMgr> root(new CSysResourceMgr());
    root->addAllAcquisitionItems();
    CFrFeatureSrcMachinePool& pool = *root->getSrcMachinePool();
    std::vector<std::unique_ptr<CountingMachine>> machines;
    uint64_t members = 0;
    for (uint16_t m = 1; m <= CFrFeatureSrcMachinePool::kNumMachines; ++m) {
        const CDeviceID did(kDIDMachine, 2, m, 0);
        root->releaseResource(2, did.getIDValue());
        root->acquireResource(2, did, CDeviceID(kDIDNoneValue));
        machines.emplace_back(new CountingMachine);
        if (m >= 33) pool.getMachine(m)->setImageStoreMachine(5, machines.back().get());
        pool.getMachine(m)->getChannel()->attachDevice(unownedDevice(machines.back().get()));
        if (m != 33) members |= uint64_t(1) << (m - 1);
    }
    CMachineControlPanelManager& manager = *root->getSuiteComm(0)->getPanelManager(0);
    manager.linkGang(33, members, 2);
    CLogicalChannelControl& primary = *pool.getMachine(33)->getChannel();
    CMachineCtrlEventTask& task = *root->getMachineCtrlEventTask();
    CMachineCtrlEventQueue& queue = *root->getMachineCtrlEventQueue(0);
    std::cout.rdbuf(console);
    if (primary.getGangMemberCount() != 37) {
        state.SkipWithError("the gang did not form");
        return;
    }
    double ns = 0;
    size_t queued = 0;
    const uint64_t before = benchAllocations();
    for (auto _ : state) {
        const auto t0 = Clock::now();
        primary.play(false);
        queued += queue.size();
        task.processQueues();
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters["allocations"] = double(benchAllocations() - before);
    state.counters["events_per_play"] = state.iterations() ? double(queued) / double(state.iterations()) : 0;
    state.counters["left_queued"] = double(queue.size());
    const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["ratio_field_pct"] = 100.0 * perField / kFieldNs;
    benchmark::DoNotOptimize(machines.front()->mCommands);
    console = std::cout.rdbuf(nullptr);
    root.reset();
    std::cout.rdbuf(console);
}
BENCHMARK(BM_GangPlay38);
