// The frame program with a panel: raw UDP sockets on 127.0.0.2 connect to
// main's connect port and use the link it hands out.
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "api/cpi/DeviceID.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "emem/FrFeatureMasterEMem.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "nv/PISubscriptionData.h"
#include "platform/rtos.h"
#include "tests/frame/EMemDiskLoad.h"
#include "tests/frame/MainChild.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::MainChild;

// The frame name set with return identifier 7 on the panel's link, and the
// frame's answer.
rdptest::Bytes setFrameName(rdptest::RawPanel& panel) {
    CPISetData set(kPIDFrameName, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    set.setString("Process");
    set.mReturnID = 7;
    return panel.call(set);
}

// The system state's login mode of the panel's own control point.
int loginModeOf(rdptest::RawPanel& panel) {
    const int64_t mode = issuetest::issuedValueOf(panel, kPIDEICLoginMode, CDeviceID(kDIDSystem, 1, 0, 0).getIDValue());
    return mode < 0 ? -1 : int16_t(mode);
}

// The running program and a panel on 127.0.0.2 sending from a port of this
// test process.
class PanelLinkProcess : public ::testing::Test {
protected:
    // Starts the program, waits for the text and connects the panel as P1:
    // the port it was handed, 0 when none.
    uint16_t startAndConnect(const char* ready) {
        child.start(false);
        if (!child.waitFor(ready, 90000)) return 0;
        panel.frameSaid = child.said();
        return panel.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P1");
    }
    // The pair the frame gave the panel: its first, unless it gave up or
    // refused a connection of the panel's before, each of which took a pair.
    uint16_t firstPairAfterPanelsRequests() const {
        return static_cast<uint16_t>(testsupport::panelFirstPort() + 2 * (panel.pairsTaken() - 1));
    }
    rdptest::Winsock winsock;
    MainChild child;
    rdptest::RawPanel panel{static_cast<uint16_t>(testsupport::uniquePortOffset() + 40)};
};

// A panel on 127.0.0.2 connects to the running program on its connect port,
// acknowledges on the port pair it is given, and a set with a return
// identifier is answered on its link; the program then stops in order.
TEST_F(PanelLinkProcess, APanelConnectsAndItsSetIsAnswered) {
    using namespace rdptest;
    const uint16_t port = startAndConnect("Start connection monitors");
    ASSERT_EQ(port, firstPairAfterPanelsRequests()) << child.out;
    const Bytes reply = setFrameName(panel);
    ASSERT_EQ(reply.size(), 16u) << child.printed();
    EXPECT_EQ(hex(Bytes(reply.end() - 4, reply.end())), hex({0, 0, 0, 7}));
    EXPECT_TRUE(child.waitFor(">>> Connect request received from P1 (IP:127.0.0.2 Port:" +
                                  std::to_string(panel.sendPort) + ")",
                              60000))
        << child.out;
    EXPECT_TRUE(child.waitFor("New connection for P1 is assigned port " + std::to_string(port), 60000)) << child.out;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
}

// The running program records each connected panel's access by its
// address: the node that holds 127.0.0.1 gives designator 2, an address no
// node holds gives 0.
TEST_F(PanelLinkProcess, APanelsAddressGivesItsDesignator) {
    using namespace rdptest;
    const uint16_t port = startAndConnect("Start connection monitors");
    ASSERT_EQ(port, firstPairAfterPanelsRequests()) << child.out;
    RawPanel local(static_cast<uint16_t>(testsupport::uniquePortOffset() + 44), 0x7F000001u);
    local.frameSaid = child.said();
    ASSERT_NE(local.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P2"), 0) << child.out;
    EXPECT_EQ(loginModeOf(local), 2) << child.out;
    // Designator 0 reaches no unit: the stranger is issued nothing.
    EXPECT_EQ(loginModeOf(panel), -1) << child.out;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
}

// A panel's learn at the master reaches the register's NV file in the
// running program with no save asked for, within a background-save cycle;
// a learn just before SIGTERM is saved by the orderly end.
TEST_F(PanelLinkProcess, APanelsLearnReachesTheRegistersNVFile) {
    using namespace rdptest;
    ASSERT_NE(startAndConnect("SWITCHER FULLY OPERATIONAL"), 0) << child.out;
    // The master is suite 1's: its panel on the node a fresh frame knows,
    // logged in as EIC for the frame name set.
    RawPanel local(static_cast<uint16_t>(testsupport::uniquePortOffset() + 44), 0x7F000001u);
    local.frameSaid = child.said();
    ASSERT_NE(local.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P2"), 0) << child.out;
    ASSERT_EQ(local.loginAsEIC().size(), 16u) << child.out;
    ASSERT_TRUE(waitForTheEMemDiskLoad(local)) << child.out;
    const auto learn = [&](uint8_t reg) {
        CpiEventData event(64, CFrFeatureMasterEMem::masterDID(0));
        const uint8_t data[] = {reg, 0x80};
        event.setData(data, sizeof data);
        Bytes wire(256);
        wire.resize(event.streamOut(wire.data(), static_cast<uint32_t>(wire.size())));
        local.sendOnLink(wire);
    };
    learn(6);
    EXPECT_TRUE(testsupport::waitUntil([&] { return child.drive.exists("NV/suite1/emems/EMEM006.nva"); }, 60000))
        << child.out;
    learn(7);
    // The link's messages are taken in their order: once a set sent after
    // the learn is answered, the learn has run. The stop follows at once,
    // before the next cycle.
    ASSERT_EQ(setFrameName(local).size(), 16u) << child.printed();
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    EXPECT_TRUE(child.drive.exists("NV/suite1/emems/EMEM007.nva")) << child.out;
    EXPECT_NE(child.drive.read("NV/suite1/emems/EMEM006.nva").find("<Emem"), std::string::npos);
}

// A nodes file that puts 127.0.0.1 in suite 2 as surface B: a panel from
// that address on the first connect port gets designator 5.
TEST_F(PanelLinkProcess, AStoredNodeGivesThePanelItsSuite) {
    using namespace rdptest;
    child.drive.write("NV/Nodes.nva",
                      "<?xml version=\"1.0\"?>\n<PersistentNodes xmlns=\"urn:x\">\n"
                      "<SystemCfg ID=\"62000000\" nType=\"obj\">\n<Nodes ID=\"1\" nType=\"obj\">\n"
                      "<Node ID=\"1\" nType=\"obj\">\n"
                      "<param name=\"NodeIPAddress\" datatype=\"UInt32\">16777343</param>\n"
                      "<param name=\"SuiteNumber\" datatype=\"UInt16\">1</param>\n"
                      "<param name=\"CtrlSurfaceNumber\" datatype=\"UInt16\">1</param>\n"
                      "</Node>\n</Nodes>\n</SystemCfg>\n</PersistentNodes>\n");
    const uint16_t port = startAndConnect("Start connection monitors");
    ASSERT_EQ(port, firstPairAfterPanelsRequests()) << child.out;
    RawPanel local(static_cast<uint16_t>(testsupport::uniquePortOffset() + 44), 0x7F000001u);
    local.frameSaid = child.said();
    ASSERT_NE(local.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P2"), 0) << child.out;
    EXPECT_EQ(loginModeOf(local), int(CSystemConfig::kSuite2SurfaceB)) << child.out;
    EXPECT_EQ(loginModeOf(panel), -1) << child.out;  // designator 0 reaches no unit
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
}

// A panel moves its own node to suite 2: the nodes file holds it within a
// background-save cycle, and after a restart the panel is suite 2's.
TEST_F(PanelLinkProcess, ANodeSetFromAPanelIsStoredAndHoldsAfterARestart) {
    using namespace rdptest;
    ASSERT_NE(startAndConnect("SWITCHER FULLY OPERATIONAL"), 0) << child.out;
    RawPanel local(static_cast<uint16_t>(testsupport::uniquePortOffset() + 44), 0x7F000001u);
    local.frameSaid = child.said();
    ASSERT_NE(local.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P2"), 0) << child.out;
    ASSERT_EQ(loginModeOf(local), int(CSystemConfig::kSuite1SurfaceA)) << child.out;
    ASSERT_EQ(local.loginAsEIC().size(), 16u) << child.out;  // a configuration set
    CPISetData set(kPIDSuiteNumber, CDeviceID(kDIDSystemNode, 0).getIDValue(), kSetCmdAbs, true);
    set.setUInt16(1);
    set.mReturnID = 9;
    ASSERT_EQ(local.call(set).size(), 16u) << child.out;
    const auto stored = [&] {
        for (const char* copy : {"NV/Nodes.nva", "NV/Nodes.nvb"})
            if (child.drive.read(copy).find("<param name=\"SuiteNumber\" datatype=\"UInt16\">1</param>") !=
                std::string::npos)
                return true;
        return false;
    };
    // A background-save cycle is 5 s; a loaded machine may stretch it many times.
    EXPECT_TRUE(testsupport::waitUntil(stored, 60000)) << child.out;
    kill(child.pid, SIGTERM);
    ASSERT_EQ(child.wait(60000), platform::kExitStopped) << child.out;

    // The same drive C again.
    close(child.outFd);
    child.outFd = -1;
    child.out.clear();
    child.firstStart = false;
    child.start(false);
    ASSERT_TRUE(child.waitFor("Start connection monitors", 90000)) << child.out;
    RawPanel again(static_cast<uint16_t>(testsupport::uniquePortOffset() + 46), 0x7F000001u);
    again.frameSaid = child.said();
    ASSERT_NE(again.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P3"), 0) << child.out;
    EXPECT_EQ(loginModeOf(again), int(CSystemConfig::kSuite2SurfaceA)) << child.out;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
}

// The line settings of a P-Bus II channel come from the stored
// configuration and take a panel's set; neither the start nor the set
// brings a word from the serial objects.
TEST_F(PanelLinkProcess, StoredSerialLineSettingsLoadAndTakeAPanelsSet) {
    using namespace rdptest;
    child.drive.write("NV/SysConfg.nva",
                      "<?xml version=\"1.0\"?>\n<SystemConfig xmlns=\"urn:x\">\n"
                      "<SystemCfg ID=\"62000000\" nType=\"obj\">\n<SerialPrtParams ID=\"3\" nType=\"obj\">\n"
                      "<param name=\"SerialPortBaudrate\" datatype=\"State\">6</param>\n</SerialPrtParams>\n"
                      "</SystemCfg>\n</SystemConfig>\n");
    ASSERT_NE(startAndConnect("SWITCHER FULLY OPERATIONAL"), 0) << child.out;
    // The configuration's sets come from the node a fresh frame knows,
    // logged in as EIC.
    RawPanel local(static_cast<uint16_t>(testsupport::uniquePortOffset() + 44), 0x7F000001u);
    local.frameSaid = child.said();
    ASSERT_NE(local.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P2"), 0) << child.out;
    ASSERT_EQ(local.loginAsEIC().size(), 16u) << child.out;
    const uint32_t port5 = (uint32_t(kDIDPBus2PortParams) << 24) | 3u;
    EXPECT_EQ(issuetest::issuedValueOf(local, kPIDSerialPortBaudrate, port5), 6) << child.out;
    CPISetData set(kPIDSerialPortParity, port5, kSetCmdAbs, true);
    set.setInt16(1);
    set.mReturnID = 11;
    ASSERT_EQ(local.call(set).size(), 16u) << child.out;
    EXPECT_EQ(issuetest::issuedValueOf(local, kPIDSerialPortParity, port5), 1) << child.out;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    for (const char* name : {"CPeripheralSetup", "CSerialPortParams", "CSerialBusDevice"})
        EXPECT_EQ(child.out.find(name), std::string::npos) << name << "\n" << child.out;
}

// A panel sets the definition to standard, the aspect ratio to 4:3 and a
// production crop: every M/E and both suite profiles take the aspect
// message, the definition marks the configuration to be stored, SysConfg.nv
// holds all three within a background-save cycle, and after a restart the
// panel reads them back.
TEST_F(PanelLinkProcess, SystemOptionsSetFromAPanelAreStoredAndHoldAfterARestart) {
    using namespace rdptest;
    ASSERT_NE(startAndConnect("SWITCHER FULLY OPERATIONAL"), 0) << child.out;
    RawPanel local(static_cast<uint16_t>(testsupport::uniquePortOffset() + 44), 0x7F000001u);
    local.frameSaid = child.said();
    ASSERT_NE(local.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P2"), 0) << child.out;
    ASSERT_EQ(local.loginAsEIC().size(), 16u) << child.out;
    const uint32_t config = CSystemConfig::deviceID().getIDValue();
    const auto setState = [&](uint16_t pid, int16_t value, uint32_t id) {
        CPISetData set(pid, config, kSetCmdAbs, true);
        set.setInt16(value);
        set.mReturnID = id;
        return local.call(set).size();
    };
    ASSERT_EQ(setState(kPIDDefinition, 0, 11), 16u) << child.out;
    ASSERT_EQ(setState(kPIDVideoAspect, 0, 12), 16u) << child.out;
    CPISetData crop(kPIDTEProductionCropTopPos, config, kSetCmdAbs, true);
    crop.setFloat(2.5f);
    crop.mReturnID = 13;
    ASSERT_EQ(local.call(crop).size(), 16u) << child.out;
    const auto stored = [&] {
        for (const char* copy : {"NV/SysConfg.nva", "NV/SysConfg.nvb"}) {
            const std::string text = child.drive.read(copy);
            if (text.find("<param name=\"Definition\" datatype=\"State\">0</param>") != std::string::npos &&
                text.find("<param name=\"VideoAspect\" datatype=\"State\">0</param>") != std::string::npos &&
                text.find("<param name=\"TEProductionCropTopPos\" datatype=\"Float\">2.5</param>") !=
                    std::string::npos)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(testsupport::waitUntil(stored, 60000)) << child.out;
    EXPECT_EQ(child.out.find("IOC deliver Error CSystemOptions"), std::string::npos) << child.out;
    kill(child.pid, SIGTERM);
    ASSERT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    EXPECT_EQ(child.out.find("IOC deliver Error CSystemOptions"), std::string::npos) << child.out;

    close(child.outFd);
    child.outFd = -1;
    child.out.clear();
    child.firstStart = false;
    child.start(false);
    ASSERT_TRUE(child.waitFor("SWITCHER FULLY OPERATIONAL", 90000)) << child.out;
    RawPanel again(static_cast<uint16_t>(testsupport::uniquePortOffset() + 46), 0x7F000001u);
    again.frameSaid = child.said();
    ASSERT_NE(again.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P3"), 0) << child.out;
    // The NV copy's definition follows the chassis's stored format, which
    // decides the aspect ratio too; the crop is the stored one.
    uint32_t bits;
    const float topCrop = 2.5f;
    std::memcpy(&bits, &topCrop, sizeof bits);
    EXPECT_EQ(issuetest::issuedValueOf(again, kPIDTEProductionCropTopPos, config, 4), int64_t(bits)) << child.out;
    const int64_t definition = issuetest::issuedValueOf(again, kPIDDefinition, config);
    EXPECT_TRUE(definition == 0 || definition == 1) << definition;
    EXPECT_EQ(issuetest::issuedValueOf(again, kPIDVideoAspect, config), definition == 1 ? 1 : 0) << child.out;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    EXPECT_EQ(child.out.find("IOC deliver Error CSystemOptions"), std::string::npos) << child.out;
}

// A stored remote aux slot loads at start, its surface assignment reaching
// the resource manager; a panel's set of the surface goes there and back.
TEST_F(PanelLinkProcess, AStoredRemoteAuxSlotLoadsAndTakesAPanelsSurfaceSet) {
    using namespace rdptest;
    child.drive.write("NV/SysConfg.nva",
                      "<?xml version=\"1.0\"?>\n<SystemConfig xmlns=\"urn:x\">\n"
                      "<SystemCfg ID=\"62000000\" nType=\"obj\">\n<PeriSetup ID=\"1\" nType=\"obj\">\n"
                      "<RemAuxIF ID=\"4\" nType=\"obj\">\n"
                      "<param name=\"RemAuxConfigured\" datatype=\"Bool\">true</param>\n"
                      "<param name=\"CtrlSurfaceNumber\" datatype=\"UInt16\">1</param>\n"
                      "<param name=\"RemAuxPanelType\" datatype=\"State\">0</param>\n"
                      "<param name=\"RemAuxPanelID\" datatype=\"Int16\">40</param>\n"
                      "</RemAuxIF>\n</PeriSetup>\n</SystemCfg>\n</SystemConfig>\n");
    ASSERT_NE(startAndConnect("SWITCHER FULLY OPERATIONAL"), 0) << child.out;
    RawPanel local(static_cast<uint16_t>(testsupport::uniquePortOffset() + 44), 0x7F000001u);
    local.frameSaid = child.said();
    ASSERT_NE(local.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P2"), 0) << child.out;
    ASSERT_EQ(local.loginAsEIC().size(), 16u) << child.out;
    const uint32_t slot4 = (uint32_t(kDIDExternalIF) << 24) | (4u << 4) | 7u;
    EXPECT_EQ(issuetest::issuedValueOf(local, kPIDRemAuxPanelID, slot4), 31) << child.out;
    EXPECT_EQ(issuetest::issuedValueOf(local, kPIDRemAuxPanelType, slot4), 0) << child.out;
    EXPECT_EQ(issuetest::issuedValueOf(local, kPIDCtrlSurfaceNumber, slot4), 1) << child.out;
    CPISetData set(kPIDCtrlSurfaceNumber, slot4, kSetCmdAbs, true);
    set.setUInt16(0);
    set.mReturnID = 11;
    ASSERT_EQ(local.call(set).size(), 16u) << child.out;
    EXPECT_EQ(issuetest::issuedValueOf(local, kPIDCtrlSurfaceNumber, slot4), 0) << child.out;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    for (const char* text : {"CRemAuxDevice", "connectMaps() failed", "assignRemAux() fail"})
        EXPECT_EQ(child.out.find(text), std::string::npos) << text << "\n" << child.out;
}

// A stored DVE interface loads at start; the start's enable road finds it
// named and with a port, and a panel reads what was stored.
TEST_F(PanelLinkProcess, AStoredDveLoadsAndTheStartEnablesIt) {
    using namespace rdptest;
    child.drive.write("NV/SysConfg.nva",
                      "<?xml version=\"1.0\"?>\n<SystemConfig xmlns=\"urn:x\">\n"
                      "<SystemCfg ID=\"62000000\" nType=\"obj\">\n<PeriSetup ID=\"1\" nType=\"obj\">\n"
                      "<DveIF ID=\"1\" nType=\"obj\">\n"
                      "<param name=\"DeviceName\" datatype=\"String\">Effects</param>\n"
                      "<param name=\"DveType\" datatype=\"State\">5</param>\n"
                      "<param name=\"SerialPortNum\" datatype=\"Int16\">4</param>\n"
                      "</DveIF>\n</PeriSetup>\n</SystemCfg>\n</SystemConfig>\n");
    ASSERT_NE(startAndConnect("SWITCHER FULLY OPERATIONAL"), 0) << child.out;
    RawPanel local(static_cast<uint16_t>(testsupport::uniquePortOffset() + 47), 0x7F000001u);
    local.frameSaid = child.said();
    ASSERT_NE(local.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P4"), 0) << child.out;
    const uint32_t dve1 = CDeviceID(kDIDExternalIF, 1, 1).getIDValue();
    EXPECT_EQ(issuetest::issuedValueOf(local, kPIDDveType, dve1), 5) << child.out;
    EXPECT_EQ(issuetest::issuedValueOf(local, kPIDSerialPortNum, dve1), 4) << child.out;
    EXPECT_EQ(issuetest::issuedValueOf(local, kPIDPeripheralSetupDveIfOn, dve1, 1), 1) << child.out;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    for (const char* text : {"CDveDevice::setEnable() deliver unsuccessfull", "DID=3f00000"})
        EXPECT_EQ(child.out.find(text), std::string::npos) << text << "\n" << child.out;
}

}  // namespace
