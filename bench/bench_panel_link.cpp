// A client-role panel connects once through a connect port, then sends
// 1,000 parameter sets with return identifiers over its own link, each
// awaiting its token-17 reply. Counters "p50_field" and "p99_field": the
// round trip's median and 99th percentile as a share of the 16.683 ms field
// period (aim: p99 under 1).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/CommsMgrTask.h"
#include "frame/mainframe/api/SysManage/ConnectMonitorTask.h"
#include "bench/LoopbackAddress.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIConnectData.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/settings.h"
#include "tests/support/PortSlots.h"

namespace {

constexpr double kFieldPeriodNs = 16683335.0;
constexpr int kSets = 1000;

void BM_PanelLinkSetRoundTrip(benchmark::State& state) {
    // Ports of a slot of the tests' scheme, apart from a frame or a test
    // running here.
    for (const auto& kv : testsupport::panelPortSettings()) platform::settings::set(kv.first, kv.second);
    ws::WSADATA wsa;
    ws::WSAStartup(ws::MAKEWORD(1, 1), &wsa);
    CSysResourceMgr root;
    root.getCommsMgr()->startServers();
    for (int i = 0; i < 5000 && CConnectMonitorTask::getListeningCount() < 2; ++i) Sleep(1);

    CRDPConn panel(false);
    panel.setLocalPortNumber(static_cast<uint16_t>(testsupport::uniquePortOffset() + 40));
    ws::sockaddr_in to = loopbackAddress(static_cast<uint16_t>(testsupport::panelConnectPort(0)));
    panel.setDestinationInetAddr(&to);
    panel.setSendTimeout(500);
    panel.setRecvTimeout(5000);
    uint8_t wire[1024];
    if (panel.open() != 0) {
        state.SkipWithError("the panel's ports are taken");
        return;
    }
    CpiConnectData request(1, 0);
    request.setBlock(reinterpret_cast<const uint8_t*>("Bench"), 6);
    uint32_t size = request.streamOut(wire, sizeof wire);
    CpiConnectData reply;
    if (panel.write(wire, static_cast<int>(size)) <= 0 || panel.read(wire, sizeof wire) <= 0 ||
        reply.streamIn(wire, sizeof wire) == 0 || reply.mRequestType != 2) {
        state.SkipWithError("no connect reply");
        return;
    }
    to = loopbackAddress(reply.mValue);
    panel.setDestinationInetAddr(&to);
    CpiConnectData ack(3, reply.mValue);
    size = ack.streamOut(wire, sizeof wire);
    panel.write(wire, static_cast<int>(size));

    // The panel is the local node's (suite 1, surface A): logged in as EIC,
    // its configuration sets reach the tree.
    CpiEventData login(1206, CDeviceID(kDIDSystem, 7, 0, 0));
    login.mReturnID = 0x1206;
    size = login.streamOut(wire, sizeof wire);
    if (panel.write(wire, static_cast<int>(size)) <= 0 || panel.read(wire, sizeof wire) != 16) {
        state.SkipWithError("no answer to the EIC login");
        return;
    }

    CPISetData set(kPIDFrameName, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    std::vector<double> rounds;
    rounds.reserve(kSets);
    bool lost = false;
    for (auto _ : state) {
        rounds.clear();
        for (int i = 0; i < kSets && !lost; ++i) {
            set.setString(i % 2 ? "Bench A" : "Bench B");
            set.mReturnID = static_cast<uint16_t>(i + 1);
            size = set.streamOut(wire, sizeof wire);
            const auto start = std::chrono::steady_clock::now();
            lost = panel.write(wire, static_cast<int>(size)) <= 0 || panel.read(wire, sizeof wire) != 16;
            rounds.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
        }
    }
    if (lost || root.getSystemConfig()->getFrameNameParam().get() != "Bench A") {
        state.SkipWithError("a set or its reply was lost");
        return;
    }
    std::sort(rounds.begin(), rounds.end());
    state.counters["p50_field"] = rounds[rounds.size() / 2] / kFieldPeriodNs;
    state.counters["p99_field"] = rounds[rounds.size() * 99 / 100] / kFieldPeriodNs;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kSets);
    panel.close();
}
BENCHMARK(BM_PanelLinkSetRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
