// The frame's items of the console's "Debug" menu: application timing and
// re-entries, UART error counters, panel connection statistics and the
// still-store items that have no effect; and what the chassis's Debug
// pages use of the application (feature tests, connection dumps, router
// trace switches).
#include "frame/DebugMenus.h"

#include <cstdio>
#include <string>
#include <vector>

#include "devices/router/FrFeatureLogicalRouter.h"
#include "devices/serial/SerialChannels.h"
#include "frame/api/HardwareSupport/ChassisPages.h"
#include "frame/CorvantaFrame.h"
#include "frame/runtime/MenuTree.h"
#include "frame/runtime/ReportFacility.h"
#include "frame/mainframe/api/SysManage/ApplicationDiagnostics.h"
#include "frame/mainframe/api/SysManage/CPLConnection.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

namespace {

// Error counter rows of a UART, in counter order.
const char* const kCounterLabels[] = {"  Overruns :", "    Parity :", "   Framing :", "    Breaks :"};
// Keeps a count within the seven digits that the " %7u" columns allow, so a large count shows only
// its low digits: 12345678 prints as 2345678.
constexpr uint32_t kCounterModulo = 10000000;

// Ports are numbered from 1 but gUartPorts is indexed from 0, so port 3 reads gUartPorts[2]. A
// port with no CUart reads as 0, which looks the same as a port without errors. The row must match
// the order of kCounterLabels.
uint32_t counterOf(int port, int row) {
    CUart* u = gUartPorts[port - 1];
    return u ? u->mErrorCounters[row] % kCounterModulo : 0;
}

// The port number of the argument (1 to 8): 0 when there is none, -1 when
// it is not a port.
int portArgument(CConsoleIO* io) {
    std::vector<std::string> words = CMenuTree::tokenizeArguments(io->getArgumentString());
    // The first token is not the port; the number is looked for in the second, so fewer than two
    // tokens counts as no argument.
    if (words.size() < 2) return 0;
    int port = 0;
    if (std::sscanf(words[1].c_str(), "%d", &port) != 1 || port < 1 || port > kNumUartPorts) {
        io->printFormat("Serial channel number must be between %d and %d\n", 0, 9);
        return -1;
    }
    return port;
}

// The argument is the frame's own address, passed as an integer because this item's table row sets
// frameArgument. Without a startup object the report is empty and nothing visible is printed.
bool showFieldTiming(CConsoleIO* io, intptr_t frame) {
    CStartupObject* startup = reinterpret_cast<CCorvantaFrame*>(frame)->getStartupObject();
    std::string report = startup ? fieldTaskTimingReport(startup->getFieldTask(), true, true) : "";
    io->print(report.c_str());
    return true;
}

bool displayPortStats(CConsoleIO* io, intptr_t) {
    int port = portArgument(io);
    // portArgument has already told the user what was wrong, so there is nothing more to print.
    if (port < 0) return true;
    if (port == 0) {
        io->print("    Port   :");
        // Each heading is eight characters wide, the same as " %7u" below, which keeps
        // single-digit port numbers above their columns.
        for (int p = 1; p <= kNumUartPorts; ++p) io->printFormat("    %u   ", p);
        io->print("\n");
        for (int row = 0; row < 4; ++row) {
            io->print(kCounterLabels[row]);
            for (int p = 1; p <= kNumUartPorts; ++p) io->printFormat(" %7u", counterOf(p, row));
            io->print("\n");
        }
        return true;
    }
    io->printFormat("Port: %u\n", port);
    for (int row = 0; row < 4; ++row) io->printFormat(" %s %7u\n", kCounterLabels[row], counterOf(port, row));
    return true;
}

bool clearPortStats(CConsoleIO* io, intptr_t) {
    int port = portArgument(io);
    if (port < 0) return true;
    for (int p = 1; p <= kNumUartPorts; ++p) {
        // Port 0 means that no argument was given and lets each port through; with port 3, only p
        // == 3 gets past this test.
        if (port != 0 && p != port) continue;
        if (CUart* u = gUartPorts[p - 1])
            for (auto& c : u->mErrorCounters) c.store(0);
    }
    return true;
}

// "Which Suite? (1, 2) ": 2 opens suite 2's feature tests, 0 nothing,
// anything else suite 1's; a console that has gone opens nothing.
bool featureTests(CConsoleIO* io, intptr_t) {
    // Zeroed so that answer[0] is defined even if nothing is typed; an empty answer then falls
    // through to suite 1.
    char answer[4] = {};
    if (!io->getChar("Which Suite? (1, 2) ", answer, sizeof answer)) return true;
    if (answer[0] == '0') return true;
    // Suites are typed as 1 and 2 but passed on as 0 and 1. Nothing runs while there is no
    // ResourceMgr.
    if (ResourceMgr* facade = ResourceMgr::instance()) facade->runFeatureTests(*io, answer[0] == '2' ? 1 : 0);
    return true;
}

// "DumpRDP/CPLInfo": the RDP connection tests, the panel connections' state,
// then the console output is flushed.
bool dumpRdpInfo(CConsoleIO* io, intptr_t) {
    CRDPConn::testMenu(io);
    CCPLConnection::dumpAllConnections(io);
    std::fflush(stdout);
    return true;
}

bool testUart(CConsoleIO* io, intptr_t) {
    io->print("Uart tests must be re-integrated before use\n");
    return true;
}

void say(const char* text) {
    std::printf("%s", text);
    std::fflush(stdout);
}

typedef void (CCorvantaFrame::*FrameItem)(intptr_t);

// The items in the order they are added; a null submenu is the Debug menu
// itself.
struct DebugItem {
    // Rows that share a submenu must stay next to each other: addDebugMenuItems compares a row
    // only with the group it is in, so a name that came back later would be added a second time.
    const char* submenu;
    const char* name;
    // A row sets either function or method. If function is set, method is ignored.
    CMenuCallback::Function function;
    FrameItem method;
    // Read only for rows with a function; the others are called on the frame itself.
    bool frameArgument;
};
const DebugItem kDebugItems[] = {
    {nullptr, "Field Timing", showFieldTiming, nullptr, true},
    {nullptr, "CPL Msg Timing", nullptr, &CCorvantaFrame::showCplMessageTiming, false},
    {nullptr, "Display Re-entries", nullptr, &CCorvantaFrame::showReentries, false},
    {"DebugSerial", "Display port stats", displayPortStats, nullptr, false},
    {"DebugSerial", "Clear port stats", clearPortStats, nullptr, false},
    {"DebugSerial", "Test UART", testUart, nullptr, false},
    {"DebugNetwork", "Show Network Stats", nullptr, &CCorvantaFrame::showNetworkStats, false},
    {"DebugNetwork", "Clear Network Stats", nullptr, &CCorvantaFrame::clearNetworkStats, false},
    {"DebugStillStore", "Show State Machine State", nullptr, &CCorvantaFrame::stillStoreStateMachine, false},
    {"DebugStillStore", "Clear State Machine State", nullptr, &CCorvantaFrame::stillStoreStateMachine, false},
    {"DebugStillStore", "Trace State Machine Changes", nullptr, &CCorvantaFrame::traceStillStoreChanges, false},
};
// addDebugMenuItems runs to kNumDebugItems over both this table and mDebugItems, so a new row here
// needs that constant raised too.
static_assert(sizeof kDebugItems / sizeof kDebugItems[0] == CCorvantaFrame::kNumDebugItems,
              "one callback per Debug item");

class CFrameChassisPageLinks : public CChassisPageLinks {
public:
    // The leading :: is needed: without it the name would find this one-argument member instead of
    // the function above.
    bool featureTests(CConsoleIO* console) override { return ::featureTests(console, 0); }
    bool dumpConnections(CConsoleIO* console) override { return dumpRdpInfo(console, 0); }
    // Returns false and leaves flags untouched when there is no router controller.
    bool getRouterTraceFlags(uint32_t& flags) override {
        CFrFeatureLogicalRouter* router = CFrFeatureLogicalRouter::controller();
        if (!router) return false;
        flags = router->getDiagnostics();
        return true;
    }
    void setRouterTraceFlags(uint32_t flags) override {
        if (CFrFeatureLogicalRouter* router = CFrFeatureLogicalRouter::controller()) router->setDiagnostics(flags);
    }
};

}  // namespace

// The static object is made on the first call and lasts until the program ends, so the address
// handed over stays valid.
void installChassisPageLinks() {
    static CFrameChassisPageLinks links;
    chassispages::installLinks(&links);
}

void CCorvantaFrame::addDebugMenuItems(CMenuTree& tree) {
    uint32_t debug = tree.findSubMenu("Debug");
    if (debug == 0) return;
    const char* submenu = nullptr;
    uint32_t branch = debug;
    for (size_t i = 0; i < kNumDebugItems; ++i) {
        const DebugItem& d = kDebugItems[i];
        // The menu item is given this callback's address, so it lives in the frame rather than in
        // a local that would be gone after the loop.
        CMenuCallback& cb = mDebugItems[i];
        if (d.function)
            cb = CMenuCallback(d.function, d.frameArgument ? reinterpret_cast<intptr_t>(this) : 0);
        else
            cb = CMenuCallback(this, static_cast<CMenuCallback::Method>(d.method), 0);
        // Rows 0 to 2 go on Debug itself; row 3 opens "DebugSerial", rows 4 and 5 reuse its
        // branch, and row 6 opens "DebugNetwork". Names are compared as text, since equal literals
        // need not share an address.
        if (!d.submenu) {
            submenu = nullptr;
            branch = debug;
        } else if (!submenu || std::string(submenu) != d.submenu) {
            submenu = d.submenu;
            branch = tree.addSubMenu(debug, "", d.submenu);
        }
        // If a submenu could not be added, its rows are skipped, and the remembered name keeps
        // later rows of the group from trying again.
        if (branch != 0) tree.addMenu(branch, CMenuItem("", d.name, &cb));
    }
}

void CCorvantaFrame::showCplMessageTiming(intptr_t) {
    if (mStartupObject && mStartupObject->getResourceMgr()) mStartupObject->getResourceMgr()->showMessageTiming();
}

void CCorvantaFrame::showReentries(intptr_t) {
    if (mStartupObject) ::showReentries(*mStartupObject);
}

// The panel messages each suite's hub has taken, after the connections.
void CCorvantaFrame::showHubStatistics() {
    CSysResourceMgr* root = mStartupObject ? mStartupObject->getResourceMgr() : nullptr;
    if (!root) return;
    for (int suite = 0; suite < 2; ++suite)
        if (CSuiteComm* hub = root->getSuiteComm(suite)) hub->printStatistics();
}

void CCorvantaFrame::showNetworkStats(intptr_t) {
    say("\nShow statistics for network connections:\n");
    CCPLConnection::showAllStatistics();
    showHubStatistics();
}

void CCorvantaFrame::clearNetworkStats(intptr_t) {
    say("\nClear statistics for network connections:\n");
    // Cleared before showing, so the printed figures confirm the reset.
    CCPLConnection::clearAllStatistics();
    CCPLConnection::showAllStatistics();
    showHubStatistics();
}

// Serves both the "Show" and the "Clear" item, which therefore do the same thing.
void CCorvantaFrame::stillStoreStateMachine(intptr_t) {
    if (gVGAReportFacility) gVGAReportFacility->reservedOperation(1);
}

void CCorvantaFrame::traceStillStoreChanges(intptr_t) {}
