// A disk-recorder machine's play from a panel: event 2 on the machine place
// that holds machine 5 (a client bound to a simulated server channel) goes
// through the panel manager and the channel into the suite's queue, and the
// field's pass of the machine-control event task hands it to the client,
// which sends it through the client kit to the server. The time from the
// event to the server's receipt, the pass run at once (the wait for the
// field's start, at most one field, is not counted), as a share of a
// 16,683 us field: the 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "frame/api/DDRControl/protocolclient/OstrelaClient.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/ddr_kit.h"
#include "sim/DdrServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

// Notes when a play (action 1, or 55 when timed) arrives.
class TimedServer : public CSimDdrServer {
public:
    explicit TimedServer(uint32_t ipv4) : CSimDdrServer(ipv4) {}
    int action(int action, int32_t argument, int slot, const DzLocation& to) override {
        if (action == 1 || action == 55) mReceived.store(Clock::now().time_since_epoch().count());
        return CSimDdrServer::action(action, argument, slot, to);
    }
    std::atomic<Clock::rep> mReceived{0};
};

void BM_DdrPanelPlay(benchmark::State& state) {
    std::streambuf* console = std::cout.rdbuf(nullptr);
    // The kit's clock stands still: the server, silent between requests,
    // is never taken for lost while the loop runs.
    ddrkit::setClock(100000);
    uint32_t address;
    const uint8_t b[4] = {10, 0, 0, 7};
    std::memcpy(&address, b, 4);
    TimedServer server(address);
    server.setRecording(false);
    server.addChannel("Deck-2", 8, 2);
    server.setClips("Deck-2", {"Alpha", "Bravo"});
    // Started, so that the stored configuration's load is over before the
    // machine is configured.
    CSysResourceMgr::sConnectionWaitMs = 0;
    std::unique_ptr<CSysResourceMgr> root(new CSysResourceMgr());
    root->startSystem();
    COstrelaClient::findAllServices();
    constexpr uint16_t kMachine = 5;
    // The machine's configuration makes and binds its client, as a panel's
    // sets do.
    const auto configure = [&](uint16_t pid, const std::function<void(CPISetData&)>& fill) {
        const uint32_t config = (64u << 24) | (uint32_t(kMachine) << 4) | 8u;
        CPISetData data(pid, config, kSetCmdAbs, true);
        fill(data);
        data.mControlPoint = 1;
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = CDeviceID(config);
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        root->getSystemConfig()->processMsg(msg);
    };
    configure(kPIDVtrIfProtocol, [](CPISetData& d) { d.setInt16(1); });
    configure(kPIDDeviceName, [](CPISetData& d) { d.setString("Deck-2"); });
    configure(kPIDDerozudDeviceIPAddress, [&](CPISetData& d) { d.setUInt32(address); });
    CLogicalSrcMachine* machine = root->getSrcMachinePool()->getMachine(kMachine);
    const CDeviceID did(kDIDMachine, 2, kMachine, 0);
    root->releaseResource(2, did.getIDValue());
    root->acquireResource(2, did, CDeviceID(kDIDNoneValue));
    CMachineControlPanelManager& manager = *root->getSuiteComm(0)->getPanelManager(0);
    manager.selectDevice(kMachine, 1);
    CMachineControlMapper& mapper = *manager.getMapper(1);
    CMachineCtrlEventTask& events = *root->getMachineCtrlEventTask();
    std::cout.rdbuf(console);

    std::vector<double> latencies;
    latencies.reserve(100000);
    for (auto _ : state) {
        CpiEventData play(2, mapper.getDID());
        server.mReceived.store(0);
        const auto t0 = Clock::now();
        mapper.enjoyEvent(&play);
        events.processQueues();
        const Clock::rep received = server.mReceived.load();
        if (received != 0 && latencies.size() < latencies.capacity())
            latencies.push_back(double(received - t0.time_since_epoch().count()) *
                                (1e9 * Clock::period::num / Clock::period::den));
        // Stopped again, so that the next play is one.
        state.PauseTiming();
        CpiEventData stop(3, mapper.getDID());
        mapper.enjoyEvent(&stop);
        events.processQueues();
        state.ResumeTiming();
    }
    std::sort(latencies.begin(), latencies.end());
    const double p99 = latencies.empty() ? 0 : latencies[size_t(double(latencies.size() - 1) * 0.99)];
    state.counters["received"] = double(latencies.size());
    state.counters["ratio_field_p99_pct"] = 100.0 * p99 / kFieldNs;
    state.counters["still_bound"] = machine->isStarted() ? 1 : 0;
    console = std::cout.rdbuf(nullptr);
    root.reset();
    ddrkit::releaseClock();
    std::cout.rdbuf(console);
}
BENCHMARK(BM_DdrPanelPlay);

}  // namespace
