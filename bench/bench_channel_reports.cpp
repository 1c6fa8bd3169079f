// The position reports of one field: every one of the 38 machines reports
// its position to its channel, which stores it, works out the load/cue
// status and shows the position as text, each notification delivered
// through the tree to the logical machine. As a share of a 16,683 us field,
// with the heap allocations made across the loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <vector>

#include "bench/AllocationCount.h"
#include "config/PeripheralSetup.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/physical/ClosedSourceMachine.h"
#include "nv/PISetData.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

// Answers a position; records nothing.
class PositionMachine : public CClosedSourceMachine {
public:
    PositionMachine() : CClosedSourceMachine(nullptr, 8) {}
    int32_t open() override { return 1; }
    bool isOpen() override { return true; }
    uint32_t getCurrentTimecode() override { return mPosition; }
    int32_t refreshMachineState() override { return 1; }
    int32_t isExternal() override { return 0; }
    uint32_t mPosition = 0;
};

void BM_ChannelPositionReports(benchmark::State& state) {
    std::streambuf* console = std::cout.rdbuf(nullptr);
    std::unique_ptr<CSysResourceMgr> root(new CSysResourceMgr());
    std::cout.rdbuf(console);
    CFrFeatureSrcMachinePool& pool = *root->getSrcMachinePool();
    std::vector<std::unique_ptr<PositionMachine>> machines;
    std::vector<CLogicalChannelControl*> channels;
    for (uint16_t m = 1; m <= CFrFeatureSrcMachinePool::kNumMachines; ++m) {
        // Control kind 1: the displays show every position.
        if (auto* config = root->getSystemConfig()->getPeripheralSetup().getSrcMachine(m)) {
            CPISetData kind(kPIDMachineControl, config->getDID().getIDValue(), kSetCmdAbs, true);
            kind.setInt16(1);
            config->setAbs(&kind);
        }
        machines.emplace_back(new PositionMachine);
        CLogicalChannelControl* channel = pool.getMachine(m)->getChannel();
        channel->attachDevice(unownedDevice(machines.back().get()));
        channel->updateDeviceStatus(3, 8);
        channels.push_back(channel);
    }
    const auto notices = [&] {
        double n = 0;
        for (uint16_t m = 1; m <= CFrFeatureSrcMachinePool::kNumMachines; ++m) n += pool.getMachine(m)->getNoticeCount();
        return n;
    };
    const double noticesBefore = notices();
    uint32_t fields = 1000;
    double ns = 0;
    const uint64_t before = benchAllocations();
    for (auto _ : state) {
        fields += 2;
        const auto t0 = Clock::now();
        for (CLogicalChannelControl* channel : channels) channel->updateTimecode(fields, 8);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters["allocations"] = double(benchAllocations() - before);
    // Two per report reach the logical machines: the load/cue status and the text.
    state.counters["notices_per_report"] =
        state.iterations() ? (notices() - noticesBefore) / double(state.iterations() * channels.size()) : 0;
    const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["ratio_field_pct"] = 100.0 * perField / kFieldNs;
    console = std::cout.rdbuf(nullptr);
    for (CLogicalChannelControl* channel : channels) channel->detachDevice();
    root.reset();
    std::cout.rdbuf(console);
}
BENCHMARK(BM_ChannelPositionReports);

}  // namespace
