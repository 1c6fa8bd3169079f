// The frame's Debug menu items, through scripted console sessions.
#include <deque>
#include <string>

#include <gtest/gtest.h>

#include "devices/router/FrFeatureLogicalRouter.h"
#include "devices/serial/SerialChannels.h"
#include "frame/CorvantaFrame.h"
#include "frame/api/HardwareSupport/ChassisPages.h"
#include "frame/runtime/MenuTree.h"
#include "frame/mainframe/api/SysManage/CPLConnection.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

using Script = testsupport::ConsoleScript;

// A frame that borrows the fixture's startup object instead of starting its own. The fixture's app
// owns that object, so the destructor clears the pointer before the base class's destructor runs
// and can reach it.
struct TestFrame : CCorvantaFrame {
    explicit TestFrame(CStartupObject* s) { mStartupObject = s; }
    ~TestFrame() override { mStartupObject = nullptr; }
};

// Runs Debug menu items against simulated hardware without starting the frame. Members are
// destroyed in reverse order, so the frame goes before the startup object it points to, and the
// hardware goes last; keep this order when adding members.
struct DebugMenus : ::testing::Test {
    sim::FrameHardware hw;
    std::unique_ptr<CStartupObject> app{CStartupObject::create(0, nullptr)};
    std::unique_ptr<TestFrame> frame;
    CMenuTree tree;
    CUart uart2, uart8;

    void SetUp() override {
        hw.install();
        frame.reset(new TestFrame(app.get()));
        // The Debug submenu has to exist before addDebugMenuItems, which adds nothing to a tree
        // without one.
        tree.addSubMenu(0, "", "Debug");
        frame->addDebugMenuItems(tree);
        // The chassis's Debug items follow the frame's here (the running
        // program adds them first): "Feature Tests" and "DumpRDP/CPLInfo"
        // come from the frame's side through them.
        chassispages::addPages(tree);
        // The index is the port number less one: uart2 shows as port 2 and uart8 as port 8. The
        // fixture gives the other ports no channel.
        gUartPorts[1] = &uart2;
        gUartPorts[7] = &uart8;
    }
    // The port array is global and the channels are members of this fixture, so the entries are
    // cleared before the channels are destroyed; otherwise they would point at dead objects in the
    // next test.
    void TearDown() override {
        gUartPorts[1] = nullptr;
        gUartPorts[7] = nullptr;
    }
    // The session's output for the lines typed after opening the Debug
    // menu (and the submenu by its number, when given); stdout is captured
    // apart. Items have no keys: they are chosen by position.
    std::string run(std::initializer_list<const char*> lines, const char* submenu = nullptr,
                    std::string* printed = nullptr) {
        Script s;
        s.lines.push_back("1");  // Debug
        if (submenu) s.lines.push_back(submenu);
        size_t mark = 0;
        // The capture starts before both sessions below, so the printed text also holds what the
        // navigation alone wrote to stdout.
        testsupport::StdoutCapture out;
        {
            // The first session plays only the navigation lines, on a copy, to measure how much
            // text they produce. The second replays them with the test's lines added, and that
            // length is cut from its front. This needs the navigation to print the same text both
            // times.
            Script head = s;
            tree.runLocalMenu(Script::print, Script::read, Script::read, reinterpret_cast<uintptr_t>(&head));
            mark = head.out.size();
        }
        for (const char* l : lines) s.lines.push_back(l);
        tree.runLocalMenu(Script::print, Script::read, Script::read, reinterpret_cast<uintptr_t>(&s));
        if (printed) *printed = out.text();
        return s.out.substr(mark);
    }
};

TEST_F(DebugMenus, ItemsInTheirSubmenus) {
    std::string listing = run({"?"});
    for (const char* name : {"Field Timing", "CPL Msg Timing", "Display Re-entries", "DebugSerial", "DebugNetwork",
                             "DebugStillStore", "Feature Tests"})
        EXPECT_NE(listing.find(name), std::string::npos) << name;
    EXPECT_NE(tree.findSubMenu("DebugStillStore"), 0u);
    // No Debug submenu: nothing added.
    CMenuTree bare;
    // The bare tree is left as it was, and findSubMenu answers 0 for a name it doesn't hold.
    frame->addDebugMenuItems(bare);
    EXPECT_EQ(bare.findSubMenu("DebugSerial"), 0u);
}

TEST_F(DebugMenus, PortStatistics) {
    // 12345678 modulo 10000000 is 2345678, the figure expected in the table. Counters 0 to 3 are
    // the rows in order: overruns, parity, framing, breaks.
    uart2.mErrorCounters[0] = 12345678;  // shown modulo ten million
    uart2.mErrorCounters[3] = 4;
    uart8.mErrorCounters[2] = 9;
    // The submenu is chosen by position: DebugSerial is 4, DebugNetwork 5 and DebugStillStore 6.
    std::string all = run({"1"}, "4");
    EXPECT_NE(all.find("    Port   :    1       2       3       4       5       6       7       8   \n"
                       "  Overruns :       0 2345678       0       0       0       0       0       0\n"
                       "    Parity :       0       0       0       0       0       0       0       0\n"
                       "   Framing :       0       0       0       0       0       0       0       9\n"
                       "    Breaks :       0       4       0       0       0       0       0       0\n"),
              std::string::npos)
        << all;
    // Each line is an item number and an optional port. Ports 0 and 9 and a non-number are refused
    // alike, by showing (item 1) and by clearing (item 2); port 5, which has no channel here,
    // shows zeros.
    struct Case {
        const char* line;
        const char* shown;
    } cases[] = {
        {"1 2", "Port: 2\n   Overruns : 2345678\n     Parity :       0\n    Framing :       0\n"
                                 "     Breaks :       4\n"},
        {"1 0", "Serial channel number must be between 0 and 9\n"},
        {"1 9", "Serial channel number must be between 0 and 9\n"},
        {"1 x", "Serial channel number must be between 0 and 9\n"},
        {"2 9", "Serial channel number must be between 0 and 9\n"},
        {"1 5", "Port: 5\n   Overruns :       0\n"},
        {"3", "Uart tests must be re-integrated before use\n"},
    };
    for (const Case& c : cases) EXPECT_NE(run({c.line}, "4").find(c.shown), std::string::npos) << c.line;
    // The modulo applies to the display only, and the refused "2 9" has cleared nothing.
    EXPECT_EQ(uart2.mErrorCounters[0], 12345678u);
    // With a port number, item 2 clears that port alone, so port 2 keeps its 4 breaks; without one
    // it clears port 2 as well.
    run({"2 8"}, "4");
    EXPECT_EQ(uart8.mErrorCounters[2], 0u);
    EXPECT_EQ(uart2.mErrorCounters[3], 4u);
    run({"2"}, "4");
    for (uint32_t c : uart2.mErrorCounters) EXPECT_EQ(c, 0u);
}

TEST_F(DebugMenus, ApplicationAndNetworkItems) {
    std::string printed;
    EXPECT_NE(run({"1"}).find("FldTsk Time: "), std::string::npos);
    // Without the facade the re-entry listing prints nothing.
    ResourceMgr::attach(nullptr);
    run({"3"}, nullptr, &printed);
    EXPECT_EQ(printed.find("M/E 1A:"), std::string::npos);
    ResourceMgr::attach(app->getResourceMgr()->getResourceRoot());
    run({"3"}, nullptr, &printed);
    // Each heading, in order; what a source object prints comes between.
    size_t at = 0;
    // Each search starts where the last heading was found, so a heading out of order fails.
    for (const char* heading : {"M/E 1A:\n", "M/E 1B:\n", "M/E 2A:\n", "M/E 2B:\n", "M/E 3A:\n", "M/E 3B:\n",
                                "M/E 4A:\n", "M/E 4B:\n"}) {
        at = printed.find(heading, at);
        ASSERT_NE(at, std::string::npos) << heading;
    }
    ResourceMgr::attach(nullptr);

    CCPLConnection* c = CCPLConnection::createConnection(nullptr, nullptr, 20, "RT Panel");
    ASSERT_NE(c, nullptr);
    ws::sockaddr_in peer{};
    peer.sin_family = ws::AF_INET;
    peer.sin_addr.s_addr = ws::htonl(0x0A00000A);
    peer.sin_port = ws::htons(5000);
    ws::WSADATA wsa;
    ws::WSAStartup(ws::MAKEWORD(1, 1), &wsa);
    ASSERT_TRUE(c->startConnection(&peer, static_cast<uint16_t>(testsupport::uniquePortOffset() + 24)));
    run({"1"}, "5", &printed);
    EXPECT_NE(printed.find("\nShow statistics for network connections:\n  RT Panel(10.0.0.10:5000): successes = 0, "
                           "retries = 0\n"),
              std::string::npos)
        << printed;
    // Both suites' hubs follow with their message times.
    for (const char* hub : {"1: Max Param time is 0\n", "2: Max Param time is 0\n"})
        EXPECT_NE(printed.find(hub), std::string::npos) << printed;
    run({"2"}, "5", &printed);
    EXPECT_NE(printed.find("\nClear statistics for network connections:\n  RT Panel(10.0.0.10:5000): successes = 0, "
                           "retries = 0\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("2: Max Subs time is 0\n"), std::string::npos) << printed;
    c->tearDownConnection();
    // The teardown may return before the connection has stopped running, so the test waits before
    // it gives up the socket library.
    testsupport::waitUntil([&] { return !c->isRunning(); });
    ws::WSACleanup();

    std::string session = run({"1", "2", "3"}, "6", &printed);
    EXPECT_EQ(printed, "");
}

// "Feature Tests", the chassis's ninth item: the suite answer picks the page.
TEST_F(DebugMenus, FeatureTestsAskForTheSuite) {
    // Positions count through the whole Debug menu: the frame's six entries come first, so the
    // chassis's ninth is 15. An empty answer picks suite 1; 0 opens no page, and neither does a
    // valid suite once the facade is detached.
    ResourceMgr::attach(app->getResourceMgr()->getResourceRoot());
    EXPECT_NE(run({"15", "2", "x"}).find("\nFeature Tests    Suite 2\n"), std::string::npos);
    EXPECT_NE(run({"15", "1", "x"}).find("\nFeature Tests    Suite 1\n"), std::string::npos);
    EXPECT_NE(run({"15", "", "x"}).find("\nFeature Tests    Suite 1\n"), std::string::npos);
    EXPECT_EQ(run({"15", "0"}).find("Feature Tests    Suite"), std::string::npos);
    ResourceMgr::attach(nullptr);
    EXPECT_EQ(run({"15", "2", "x"}).find("Feature Tests    Suite"), std::string::npos);
}

}  // namespace

namespace {

// "DumpRDP/CPLInfo", the chassis's sixth item: the RDP connection test menu.
TEST_F(DebugMenus, DumpRdpRunsTheConnectionTests) {
    CRDPConn conn(true);
    CCPLConnection* c = CCPLConnection::createConnection(nullptr, nullptr, 42, "Menu Panel");
    // Six frame entries plus the chassis's sixth make 12; then 1 dumps the state and x leaves the
    // page.
    const std::string session = run({"12", "1", "x"});
    EXPECT_NE(session.find("\nRDP Connection Tests\n [1] Dump State Info     [2] Toogle Report On Dis/Con: On\n"),
              std::string::npos)
        << session;
    EXPECT_NE(session.find("CRDPConn[" + std::to_string(conn.getInstance()) + "]  not latched.\n"), std::string::npos);
    // Then every pooled panel connection.
    EXPECT_NE(session.find("CCPLConnection[" + std::to_string(c->getInstance()) +
                           "]:\n--Name is 'Menu Panel'.\n--Connection is active.\n--CPID is 42.\n"
                           "--Buffers in use is 0.\n--RDP instance is " +
                           std::to_string(c->getRDPConn()->getInstance()) + ".\n"),
              std::string::npos)
        << session;
    c->tearDownConnection();
}

}  // namespace

namespace {

// "Router Control" on the application's router: key 3 switches the connect
// state trace on, which shows the state at once.
TEST_F(DebugMenus, RouterControlReachesTheRouter) {
    CFrFeatureLogicalRouter* router = CFrFeatureLogicalRouter::controller();
    ASSERT_NE(router, nullptr);
    ASSERT_EQ(router, CFrFeatureLogicalRouter::instance());
    // Starting from 0 makes key 3 switch the trace on rather than off, and leaves 4 as the whole
    // value: the connect state trace without the message trace.
    router->setDiagnostics(0);
    std::string printed;
    const std::string session = run({"11", "3", "x"}, nullptr, &printed);
    EXPECT_EQ(router->getDiagnostics(), 4u);
    EXPECT_TRUE(router->isConnectStateTraceOn());
    EXPECT_FALSE(router->isMessageTraceOn());
    EXPECT_NE(session.find(" 3 - ON  - Router Connect State Trace\n"), std::string::npos) << session;
    EXPECT_NE(printed.find("*** Current Router Connect State: "), std::string::npos) << printed;
    router->setDiagnostics(0);
}

}  // namespace

namespace {

// "Feature Tests" of the started application, row 63: the machine pool's
// page, whose number 39 is no machine.
TEST_F(DebugMenus, FeatureTestsReachTheMachinePool) {
    ResourceMgr::attach(app->getResourceMgr()->getResourceRoot());
    // Suite 1, row 63, then 39, the first number past the page's range of 1 to 38; the two x lines
    // leave the pool's page and the feature page.
    const std::string session = run({"15", "1", "63", "39", "x", "x"});
    // Detached before the first assertion, because a failing ASSERT returns at once and would
    // leave the global facade pointing into an application about to be destroyed.
    ResourceMgr::attach(nullptr);
    // The later searches start at this page, so a match in an earlier menu can't satisfy them.
    const size_t page = session.find("\nSrcMchPool\nSrc Machine Pool\n");
    ASSERT_NE(page, std::string::npos) << session;
    EXPECT_NE(session.find(" [L] List Machines          [1 - 38] Machine Debug  [x] Exit (120)\n", page),
              std::string::npos);
    EXPECT_NE(session.find("\nInvalid Selection\n", page), std::string::npos);
}

}  // namespace
