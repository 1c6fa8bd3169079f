// A protocol machine reports a clip list of 2,000 folder-qualified names and
// then its current clip: the channel replaces its list, finds the loaded
// clip again by its bare name, matches the report and publishes the
// positions through the tree. As a share of a 16,683 us field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

void BM_ChannelClipListReport(benchmark::State& state) {
    std::streambuf* console = std::cout.rdbuf(nullptr);
    std::unique_ptr<CSysResourceMgr> root(new CSysResourceMgr());
    std::cout.rdbuf(console);
    CRecordingMachine machine;
    CLogicalChannelControl& channel = *root->getSrcMachinePool()->getMachine(1)->getChannel();
    channel.attachDevice(unownedDevice(&machine));
    channel.updateDeviceStatus(3, 8);
    std::vector<std::string> clips;
    for (int n = 1; n <= 2000; ++n) clips.push_back("Day/Clip_" + std::to_string(n));
    // The loaded clip lies near the end: the searches walk most of the list.
    channel.updateClipListFromMachine(clips);
    channel.syncCurrentClip("Clip_1990");
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        channel.updateClipListFromMachine(clips);
        channel.syncCurrentClip("Clip_1990");
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters["loaded_position"] = channel.getLoadedClipIndex();
    const double perReport = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["ratio_field_pct"] = 100.0 * perReport / kFieldNs;
    console = std::cout.rdbuf(nullptr);
    channel.detachDevice();
    root.reset();
    std::cout.rdbuf(console);
}
BENCHMARK(BM_ChannelClipListReport);

}  // namespace
