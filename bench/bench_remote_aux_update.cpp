// The network remote aux update round: every 150 ms the state of each
// active panel is computed and, when it changed, its lamp map and display
// text sent. The worst case, 40 active panels all changed, sent to loopback
// sockets, as a ratio to a 16,683 us field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/LoopbackAddress.h"
#include "config/PeripheralSetup.h"
#include "config/RemAuxDevice.h"
#include "config/SystemConfig.h"
#include "devices/remoteaux/RemoteAux32.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/BufferWriters.h"
#include "nv/PIIssueData.h"
#include "platform/settings.h"

namespace {

constexpr double kFieldNs = 16683000.0;

// The last number is i + 1, so no panel gets 0. On Linux the whole 127 block is loopback, so each
// panel can have its own address without any interface setup.
std::string panelAddress(int i) { return "127.31.0." + std::to_string(i + 1); }

// Builds the sign-on a panel would send. The puts fill 2 + 2 + 4 + 2 + 2 + 4 = 16 bytes of the
// item; the other 64 stay zero.
std::vector<uint8_t> signOn(uint32_t type) {
    uint8_t item[80] = {};
    uint8_t* c = item;
    putU16(c, CRemoteAux32::kPIDSignOn);
    putU16(c, 0);
    putU32(c, 0);
    putU16(c, 68);
    putU16(c, 20);
    putU32(c, type);
    CpiIssueData issue;
    issue.mEntryCount = 1;
    issue.setData(item, 80);
    std::vector<uint8_t> out(256);
    // The buffer starts larger than needed and is cut to the length that streamOut returns.
    out.resize(issue.streamOut(out.data(), uint32_t(out.size())));
    return out;
}

void BM_RemoteAuxUpdateFortyPanels(benchmark::State& state) {
    platform::settings::set("bind_address", "127.31.1.1");
    CSysResourceMgr root;
    CSystemConfig* config = root.getSystemConfig();
    std::vector<ws::SOCKET> sinks;
    for (int i = 0; i < CRemoteAux32::kPanels; ++i) {
        auto* slot = static_cast<CRemAuxDevice*>(config->getPeripheralSetup().getRemAuxDeviceAt(i));
        slot->getIPAddrParam().set(panelAddress(i));
        slot->getPanelTypeParam().set(1);
        slot->getConfiguredParam().set(true);
        // Online, so that the polling thread keeps the panels active.
        slot->setPanelOnline(true);
        // Gives each panel address a bound receiver. Nothing reads these sockets: once a receive
        // buffer is full, UDP drops further datagrams and the sender is not held up.
        ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
        ws::sockaddr_in at = loopbackAddress(uint16_t(platform::settings::getInt("remote_aux_port")));
        at.sin_addr.s_addr = ws::inet_addr(panelAddress(i).c_str());
        ws::bind(s, reinterpret_cast<const ws::sockaddr*>(&at), sizeof at);
        sinks.push_back(s);
    }
    CRemoteAux32 aux(CDeviceID(), ResourceMgr::instance(), config);
    aux.start();
    while (!aux.isListening()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < CRemoteAux32::kPanels; ++i) {
        const std::vector<uint8_t> bytes = signOn(i % 2 ? CRemoteAux32::kPanelType1 : CRemoteAux32::kPanelType0);
        // The sign-on is handed over directly, not sent. inet_addr gives network byte order, so
        // ntohl turns the sender's address into host order.
        aux.handleDatagram(bytes.data(), uint32_t(bytes.size()), ws::ntohl(ws::inet_addr(panelAddress(i).c_str())));
    }
    double totalNs = 0;
    for (auto _ : state) {
        // Makes every panel due again, outside the timed span. Without it, later rounds would find
        // unchanged states and send little or nothing.
        aux.resendAll();
        const auto t0 = std::chrono::steady_clock::now();
        aux.sendTallies();
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    // Read before stop(), so that the counter shows how many panels were still active after the
    // rounds; below 40, the worst case was not measured.
    const int panels = aux.getActivePanelCount();
    aux.stop();
    for (ws::SOCKET s : sinks) ws::closesocket(s);
    const double perRound = state.iterations() ? totalNs / double(state.iterations()) : 0;
    // A plain ratio, not a percentage: a round of 166.83 us gives 0.01.
    state.counters["ratio_to_field"] = perRound / kFieldNs;
    state.counters["panels"] = panels;
}
BENCHMARK(BM_RemoteAuxUpdateFortyPanels)->Unit(benchmark::kMicrosecond);

}  // namespace
