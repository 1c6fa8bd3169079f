// The running program drives a disk recorder of its simulation: the setting
// sim_ddr_servers offers a server at 10.0.0.7 with channels Deck-1 and
// Deck-2, whose clip list comes in pages of two. A panel configures machine
// 5 as a protocol-1 machine on Deck-2, takes it onto a machine place, plays
// it, and loads a clip of the list's second page; the recorder saw each
// request (sim_ddr_trace prints them). A malformed entry is reported and
// skipped.
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"

#include <arpa/inet.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "api/cpi/DeviceID.h"
#include "api/cpi/PIDs.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/support/Resends.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::MainChild;
using namespace rdptest;

constexpr uint32_t kMapper1 = 0x94001000u;
constexpr uint16_t kMachine = 5;
constexpr uint32_t configDID(uint32_t n) { return (64u << 24) | (n << 4) | 8u; }

void sendSet(RawPanel& panel, uint32_t device, uint16_t pid, const std::function<void(CPISetData&)>& fill) {
    CPISetData set(pid, device, kSetCmdAbs, true);
    fill(set);
    Bytes wire(256);
    wire.resize(set.streamOut(wire.data(), uint32_t(wire.size())));
    panel.sendOnLink(wire);
}

// The place's current device, asked with one-off issue requests until it is
// the machine (the selection task takes it after the set is answered).
bool placeHolds(RawPanel& panel, uint16_t machine, int ms) {
    return testsupport::waitUntil(
        [&] { return issuetest::issuedValueOf(panel, kPIDMachineControlPanelCurrentDevice, kMapper1) == machine; },
        ms);
}

void sendEvent(RawPanel& panel, uint16_t id, const CDeviceID& target = CDeviceID(kMapper1), const Bytes& data = {}) {
    CpiEventData event(id, target);
    if (!data.empty()) event.setData(data.data(), uint32_t(data.size()));
    Bytes wire(64);
    wire.resize(event.streamOut(wire.data(), uint32_t(wire.size())));
    panel.sendOnLink(wire);
}

TEST(DdrProcess, APanelPlaysAndLoadsAConfiguredRecorderOfTheSimulation) {
    Winsock winsock;
    MainChild child;
    child.start(false, {{"FRAME_SIM_DDR_SERVERS", "10.0.0.7=Deck:2:Alpha|Bravo|Charlie:2,10.0.0.8=Deck:9"},
                        {"FRAME_SIM_DDR_TRACE", "1"}});
    ASSERT_TRUE(child.waitFor("sim_ddr_servers: entry '10.0.0.8=Deck:9' ignored", 90000)) << child.out;
    ASSERT_TRUE(child.waitFor("Server : Deck-2 at 10.0.0.7 iAvail 1  responded", 90000)) << child.out;
    ASSERT_TRUE(child.waitFor("Start connection monitors", 90000)) << child.out;

    RawPanel panel(uint16_t(testsupport::uniquePortOffset() + 44), 0x7F000001u);
    panel.frameSaid = child.said();
    ASSERT_NE(panel.connectWhenOpen(uint16_t(testsupport::panelConnectPort(0)), "P2"), 0) << child.out;
    ASSERT_EQ(panel.loginAsEIC().size(), 16u) << child.out;

    // The configuration makes the client, which binds to its channel and
    // takes its list page by page.
    sendSet(panel, configDID(kMachine), kPIDDveControlDelay, [](CPISetData& d) { d.setUInt16(3); });
    sendSet(panel, configDID(kMachine), kPIDVtrIfProtocol, [](CPISetData& d) { d.setInt16(1); });
    sendSet(panel, configDID(kMachine), kPIDDeviceName, [](CPISetData& d) { d.setString("Deck-2"); });
    sendSet(panel, configDID(kMachine), kPIDDerozudDeviceIPAddress,
            [](CPISetData& d) { d.setUInt32(inet_addr("10.0.0.7")); });
    const std::string seen = "sim_ddr_servers: 10.0.0.7 Deck-2 ";
    EXPECT_TRUE(child.waitFor(seen + "29 5", 30000)) << child.out;
    EXPECT_TRUE(child.waitFor(seen + "60 0", 30000)) << child.out;
    EXPECT_TRUE(child.waitFor(seen + "page ~~~ Next List ~~~", 30000)) << child.out;

    // The panel's suite takes the machine (given back first: the start gave
    // it to the suite before it had a physical machine), its place takes it;
    // play is timed two frames on from the field task's reference reading
    // (the configured delay of three fields).
    // A give-back or take that finds the resources held (the field task
    // holds them for each field's routine, which a loaded machine can
    // stretch past the 10 ms a request waits) is refused as busy, which the
    // frame reports; the panel then asks again, as an operator would, and
    // only then: asked again otherwise, a slow take would be given back
    // before it was seen.
    const Bytes machine = issuetest::be32(CDeviceID(kDIDMachine, 2, kMachine, 0).getIDValue());
    testsupport::ResendRule busy;
    busy.step = "the take of machine " + std::to_string(kMachine);
    busy.refusals = {"ERROR: CSysResourceMgr::enjoyEvent() resulted in failure. EID=120"};
    busy.said = {child.said()};
    const bool held = testsupport::sendUntil(
        [&](int) {
            sendEvent(panel, 1201, CDeviceID(kDIDSystem, 7, 0, 0), machine);
            sendEvent(panel, 1200, CDeviceID(kDIDSystem, 7, 0, 0), cat(machine, issuetest::be32(kDIDNoneValue)));
            sendSet(panel, kMapper1, kPIDMachineControlPanelCurrentDevice,
                    [](CPISetData& d) { d.setUInt16(kMachine); });
        },
        [&] { return placeHolds(panel, kMachine, 0); }, busy, 120000, 1000);
    ASSERT_TRUE(held) << child.out;
    sendEvent(panel, 2);
    EXPECT_TRUE(child.waitFor(seen + "55 ", 30000)) << child.out;

    // Three steps down the list (from no selection) reach its second page's
    // clip, which loads at its place in the whole list.
    for (int step = 0; step < 3; ++step) sendEvent(panel, 73);
    sendEvent(panel, 71);
    EXPECT_TRUE(child.waitFor(seen + "load Charlie 2", 30000)) << child.out;

    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
}

}  // namespace
