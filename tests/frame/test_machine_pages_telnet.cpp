// A logical machine's console page over the telnet console: a session goes
// through the Debug menu's feature tests and the pool ("SrcMchPool") to
// machine 1, a serial machine whose protocol client runs, and switches a
// trace flag that the client then reads. A client that goes away on the
// page ends the session, so the next client is served.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "api/cpi/PIDs.h"
#include "config/PeripheralSetup.h"
#include "config/SrcMachineConfig.h"
#include "config/SystemConfig.h"
#include "frame/DebugMenus.h"
#include "frame/TelnetServer.h"
#include "frame/api/HardwareSupport/ChassisPages.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/runtime/MenuTree.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "nv/PISetData.h"
#include "tests/frame/TelnetClient.h"
#include "tests/machinecontrol/peers/RecordingProtocol.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::TelnetClient;
using mainchild::upTo;

// From the telnet prompt to the pool's page of suite 1's feature tests.
std::string openPool(TelnetClient& c) {
    return mainchild::walkMenu(c, {mainchild::branch("Debug"), mainchild::page("Feature Tests", "Which Suite? (1, 2) >"),
                                   mainchild::typed("1", "Select Feature>"), mainchild::typed("63", "Machine Pool>")});
}

TEST(MachinePagesOverTelnet, ASessionSwitchesARunningMachinesTraceFlag) {
    testsupport::TempDrive drive;
    testsupport::SettingsGuard settings{{"port_offset", std::to_string(testsupport::uniquePortOffset()).c_str()}};
    RecordingProtocol::Shared shared;
    RecordingProtocol::Install install(CSrcMachineConfig::kSMProtocolOdetics, shared);
    std::unique_ptr<CSysResourceMgr> root;
    {
        testsupport::StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
    }
    ResourceMgr::attach(root->getResourceRoot());

    // Machine 1: an Odetics deck on serial port 3, defined through its
    // configuration, which hands itself to the machine.
    auto* config = dynamic_cast<CSrcMachineConfig*>(root->getSystemConfig()->getPeripheralSetup().getSrcMachine(1));
    ASSERT_NE(config, nullptr);
    CLogicalSrcMachine& machine = *root->getSrcMachinePool()->getMachine(1);
    {
        testsupport::StdoutCapture quiet;
        config->getSerialPortNumParam().set(3);
        CPISetData protocol(kPIDVtrIfProtocol, config->getDID().getIDValue(), kSetCmdAbs, true);
        protocol.setInt16(CSrcMachineConfig::kSMProtocolOdetics);
        config->setAbs(&protocol);
        CPISetData name(kPIDDeviceName, config->getDID().getIDValue(), kSetCmdAbs, true);
        name.setString("deck");
        config->setAbs(&name);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return machine.isStarted(); }));
    const auto clientFlags = [&] {
        std::lock_guard<std::mutex> g(shared.lock);
        return shared.last ? shared.last->traceFlags() : 0xFFFFFFFFu;
    };
    ASSERT_EQ(clientFlags(), 0x40u);

    CMenuTree& tree = CMenuTree::instance();
    tree.addSubMenu(0, "", "Debug");
    chassispages::addPages(tree);
    installChassisPageLinks();
    static CTelnetServer* server = [] {
        auto* s = new CTelnetServer();
        if (s->initialize()) s->start();
        return s;
    }();
    (void)server;

    TelnetClient c;
    ASSERT_TRUE(c.connectWithin(23 + testsupport::uniquePortOffset(), 30000));
    ASSERT_NE(c.until(mainchild::kCommandPrompt).find(mainchild::kCommandPrompt), std::string::npos) << c.seen();
    const std::string pool = mainchild::plain(openPool(c));
    // Every later step is on the pool's page.
    ASSERT_TRUE(mainchild::walked(pool));
    EXPECT_NE(pool.find("\nSrcMchPool\nSrc Machine Pool\n"), std::string::npos) << pool;
    c.send("1\r");
    EXPECT_NE(upTo(c, "Src Machine 1>").find("\nSrc Machine 1\n  : Device ID: 0x3e000012\t FrameID: 1.63.1\n"),
              std::string::npos);
    c.send("s\r");
    const std::string show = upTo(c, "Src Machine 1>");
    EXPECT_NE(show.find("CLogicalExternalSrcMachine_01 (O): Device ID: 0x3e000012  FrameID: 1.63.1\n"
                        "\t: Open, Suite: -1, Src: 0, Type: Ostrela, Protocol: Odetics\n"),
              std::string::npos)
        << show;
    EXPECT_NE(show.find("\t: Not Ganged, Owner Is: 0, Gang ID: 0, Gang Mask: 0x0000\n"), std::string::npos) << show;

    c.send("f\r");
    EXPECT_NE(upTo(c, "Debug Info>").find("6 - OFF - Sending Machine Control Messages\n"), std::string::npos);
    c.send("6\r");
    EXPECT_NE(upTo(c, "Debug Info>").find("6 - ON  - Sending Machine Control Messages\n"), std::string::npos);
    EXPECT_EQ(clientFlags(), 0x60u) << "the client reads the word the page switched";
    c.send("7\r");
    upTo(c, "Debug Info>");
    EXPECT_EQ(clientFlags(), 0x20u);

    // The client goes while the flags page waits: the session ends with
    // it, and the next client gets the console, not "already connected".
    c.close();
    // A client that comes before the session has seen the first one go is
    // declined; it tries again.
    std::unique_ptr<TelnetClient> client;
    std::string greeting;
    // A declined client is told so and closed; a served one gets the prompt.
    testsupport::waitUntil([&] {
        client.reset(new TelnetClient());
        if (!client->connectWithin(23 + testsupport::uniquePortOffset(), 30000)) return false;
        greeting = client->until(mainchild::kCommandPrompt);
        return greeting.find("already connected") == std::string::npos;
    }, 120000);
    ASSERT_NE(greeting.find("Welcome"), std::string::npos) << greeting;
    ASSERT_NE(greeting.find(mainchild::kCommandPrompt), std::string::npos) << greeting;
    TelnetClient& next = *client;
    // It finds the flags where the first session left them, and "d" gives
    // the client the default again.
    ASSERT_FALSE(mainchild::walkFailed(openPool(next))) << next.seen();
    next.send("1\r");
    upTo(next, "Src Machine 1>");
    next.send("F\r");
    EXPECT_NE(upTo(next, "Debug Info>").find("6 - ON  - Sending Machine Control Messages\n"), std::string::npos);
    next.send("d\r");
    EXPECT_NE(upTo(next, "Debug Info>").find("7 - ON  - Machine Protocol Errors\n"), std::string::npos);
    EXPECT_EQ(clientFlags(), 0x40u);
    next.send("x\r");
    upTo(next, "Src Machine 1>");
    next.send("x\r");
    upTo(next, "Machine Pool>");
    next.close();

    {
        testsupport::StdoutCapture quiet;
        machine.close();
        ResourceMgr::attach(nullptr);
        root.reset();
    }
}

}  // namespace
