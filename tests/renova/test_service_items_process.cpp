// The update program's CPU service items as an engineer uses them: Debian's
// telnet client on the console of the program that tools/run boots, the
// simulated EEPROMs' files, and main reading what was repaired at the next
// boot, a panel on it included.
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/DeviceID.h"
#include "api/cpi/PIDs.h"
#include "nv/PIEventData.h"
#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/frame/TelnetClient.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/renova/BootLoaderRun.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::itemNumber;
using renovatest::BootLoaderRun;
using mainchild::StockTelnet;

constexpr const char* kPassword = "Qv7-wrenfold";

// The CPU menu open on a new session; its listing, or the walk's failure.
// A client that comes before the program has seen the last session's client
// go is declined, and told so; one that comes before the program listens is
// refused: each tries again, and only then.
std::string openCpu(std::unique_ptr<StockTelnet>& telnet, int port) {
    std::string greeting;
    testsupport::waitUntil(
        [&] {
            telnet.reset(new StockTelnet(port));
            greeting = telnet->until(mainchild::kCommandPrompt);
            return greeting.find("Declining new telnet request") == std::string::npos &&
                   greeting.find("Connection refused") == std::string::npos;
        },
        120000);
    if (greeting.find(mainchild::kCommandPrompt) == std::string::npos)
        return mainchild::kNoWalk + std::string("no telnet prompt\n") + greeting;
    return mainchild::walkMenu(*telnet, {mainchild::branch("CPU")});
}

// One item chosen from the listing, the answers typed in turn at each
// prompt, and what the session showed until the menu came back.
std::string runItem(StockTelnet& telnet, const std::string& listing, const char* item,
                    std::vector<std::pair<const char*, std::string>> answers = {}) {
    std::string line = itemNumber(listing, item);
    EXPECT_FALSE(line.empty()) << item << " in " << listing;
    std::string seen;
    for (const auto& a : answers) {
        seen += mainchild::answerTo(telnet, line, a.first);
        line = a.second;
    }
    return mainchild::plain(seen + mainchild::answerTo(telnet, line, mainchild::menuPrompt("CPU")));
}

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ServiceItemsProcess, AnEngineerRepairsTheEEPromsAndMainReadsThemAtTheNextBoot) {
    BootLoaderRun run;
    run.start("S1");
    ASSERT_TRUE(run.child.waitFor("Ravelnet Client starting", 60000)) << run.child.out;
    const int telnetPort = 23 + testsupport::uniquePortOffset();
    const std::string options = run.child.drive.host("eeprom/i2c-identity-A4.eeprom");
    const std::string identity = run.child.drive.host("eeprom/i2c-identity-A0.eeprom");
    {
        std::unique_ptr<StockTelnet> session;
        const std::string cpu = openCpu(session, telnetPort);
        ASSERT_TRUE(mainchild::walked(cpu));
        StockTelnet& telnet = *session;
        // Between "I2C" and "Disk Status", in this order.
        const int i2c = std::atoi(itemNumber(cpu, "I2C").c_str());
        const char* const items[] = {"GetEICPassword", "SetEICPassword", "Show EEProm", "Init EEProms",
                                     "Fix EEProm Checksum", "Disk Status"};
        for (int i = 0; i < 6; ++i) EXPECT_EQ(itemNumber(cpu, items[i]), std::to_string(i2c + 1 + i)) << cpu;

        // Wrong words change nothing.
        const std::string before = fileBytes(options) + fileBytes(identity);
        for (const char* wrong : {"dnfqp un", "dnfqp UN "}) {
            SCOPED_TRACE(wrong);
            EXPECT_NE(runItem(telnet, cpu, "Init EEProms", {{"to confirm init of Read/Write EEProm >", wrong}})
                          .find("EEProm initialization NOT confirmed"),
                      std::string::npos)
                << telnet.seen();
        }
        for (const char* wrong : {"doori", "dooRi "}) {
            SCOPED_TRACE(wrong);
            EXPECT_NE(runItem(telnet, cpu, "Fix EEProm Checksum", {{"Checksum setting >", wrong}})
                          .find("EEProm Checksum setting NOT confirmed"),
                      std::string::npos)
                << telnet.seen();
        }
        EXPECT_EQ(fileBytes(options) + fileBytes(identity), before);

        const std::string init = runItem(telnet, cpu, "Init EEProms", {{"EEProm >", "dnfqp UN"}});
        EXPECT_NE(init.find("Read/Write EEProm initialized\nRead/Write EEProm default values set\n"),
                  std::string::npos)
            << init;
        EXPECT_NE(runItem(telnet, cpu, "GetEICPassword").find("No EIC password is set"), std::string::npos)
            << telnet.seen();

        const std::string set = runItem(telnet, cpu, "SetEICPassword", {{"Password>", kPassword}});
        EXPECT_NE(set.find("Frame reset required before new password is active"), std::string::npos) << set;
        EXPECT_NE(runItem(telnet, cpu, "GetEICPassword").find("An EIC password is set"), std::string::npos)
            << telnet.seen();

        const std::string fix = runItem(telnet, cpu, "Fix EEProm Checksum", {{"Checksum setting >", "dooRi"}});
        EXPECT_NE(fix.find("EEProm 0 Checksum set\nEEProm 1 Checksum set\nEEProm 2 Checksum set\n"),
                  std::string::npos)
            << fix;
        const std::string show = runItem(telnet, cpu, "Show EEProm", {{"Press RETURN to continue>", ""}});
        EXPECT_NE(show.find("MACAndId EEProm  \n 0x000 0100 0010 "), std::string::npos) << show;
        EXPECT_NE(show.find(" EEProm checksum correct"), std::string::npos) << show;

        // The password went nowhere but the EEPROM: not back on the wire.
        EXPECT_EQ(telnet.seen().find(kPassword), std::string::npos) << telnet.seen();
        EXPECT_TRUE(mainchild::walked(mainchild::leaveMenu(telnet)));
    }
    const std::string stored = fileBytes(options);
    ASSERT_GE(stored.size(), 186u);
    EXPECT_EQ(stored.substr(170, 16), std::string(kPassword) + std::string(16 - std::strlen(kPassword), '\0'));

    // An answer cut off by the end of the session writes nothing and the
    // program serves the next session.
    const std::string repaired = fileBytes(options) + fileBytes(identity);
    {
        std::unique_ptr<StockTelnet> telnet;
        const std::string cpu = openCpu(telnet, telnetPort);
        ASSERT_TRUE(mainchild::walked(cpu));
        telnet->sendLine(itemNumber(cpu, "Init EEProms"));
        EXPECT_NE(telnet->until("EEProm >").find("EEProm >"), std::string::npos) << telnet->seen();
    }
    {
        std::unique_ptr<StockTelnet> telnet;
        EXPECT_NE(openCpu(telnet, telnetPort).find("Fix EEProm Checksum"), std::string::npos) << telnet->seen();
    }
    EXPECT_EQ(fileBytes(options) + fileBytes(identity), repaired);

    const pid_t renova = run.waitForProgram("renova");
    ASSERT_GT(renova, 0) << run.child.out;
    kill(renova, SIGTERM);
    ASSERT_EQ(run.child.wait(60000), platform::kExitStopped) << run.child.out;
    // The console's copy in the log holds no password either.
    const std::string log = run.child.drive.read("logs/log1.txt");
    EXPECT_NE(log.find(") Frame program stopped"), std::string::npos);
    EXPECT_EQ(log.find(kPassword), std::string::npos);
    EXPECT_EQ(run.child.out.find(kPassword), std::string::npos);

    // The next boot, into main, on the same drive and EEPROM files.
    close(run.child.outFd);
    run.child.outFd = -1;
    run.child.out.clear();
    run.child.firstStart = true;  // keep the repaired files
    run.start("");
    ASSERT_TRUE(run.child.waitFor("Switcher processing frame, frame program\n", 120000)) << run.child.out;
    const int http = 80 + testsupport::uniquePortOffset();
    ASSERT_TRUE(testsupport::waitForTcpListener(http, 120000)) << run.child.out;
    const std::string page = testsupport::curlPage("http://127.0.0.1:" + std::to_string(http) + "/frnetadr.htm");
    for (const char* address : {"\"192.168.0.170\"", "\"192.168.0.171\"", "\"255.255.255.0\"", "\"192.168.0.1\""})
        EXPECT_NE(page.find(address), std::string::npos) << address << " in " << page;

    // A panel on main finds the password set here gating its EIC login: no
    // login yet, the password it checks a login against is the one set, and
    // not logged in it cannot replace it.
    ASSERT_TRUE(run.child.waitFor("Start connection monitors", 60000)) << run.child.out;
    rdptest::Winsock winsock;
    rdptest::RawPanel panel(static_cast<uint16_t>(testsupport::uniquePortOffset() + 44), 0x7F000001u);
    panel.frameSaid = run.child.said();
    ASSERT_NE(panel.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P1"), 0)
        << run.child.out;
    const uint32_t system = CDeviceID(kDIDSystem, 1, 0, 0).getIDValue();
    const auto issuedPassword = [&] {
        const rdptest::Bytes m = issuetest::issuedMessageOf(panel, kPIDEICPassword, system);
        return m.size() < 32 ? std::string("(none)") : std::string(m.begin() + 32, m.end());
    };
    EXPECT_EQ(issuetest::issuedValueOf(panel, kPIDEICLoginOn, system), 0) << run.child.out;
    EXPECT_EQ(issuedPassword(), kPassword);
    CpiEventData change(1207, CDeviceID(kDIDSystem, 7, 0, 0));
    change.setData("intruder", 8);
    change.mReturnID = 0x1207;
    ASSERT_EQ(panel.call(change).size(), 16u) << run.child.out;
    EXPECT_TRUE(run.child.waitFor("ERROR: CSysResourceMgr::enjoyEvent() resulted in failure. EID=1207\n", 60000))
        << run.child.out;
    EXPECT_EQ(issuedPassword(), kPassword);
    // The password's bytes: main itself stores the video mode and format in
    // the same memory once its reference monitor has seen the standard.
    EXPECT_EQ(fileBytes(options).substr(170, 16), stored.substr(170, 16));
    ASSERT_EQ(panel.loginAsEIC().size(), 16u) << run.child.out;
    EXPECT_NE(issuetest::issuedValueOf(panel, kPIDEICLoginOn, system), 0) << run.child.out;
    EXPECT_EQ(run.child.out.find(kPassword), std::string::npos);
    const pid_t main = run.waitForProgram("main");
    ASSERT_GT(main, 0) << run.child.out;
    kill(main, SIGTERM);
    EXPECT_EQ(run.child.wait(60000), platform::kExitStopped) << run.child.out;
}

// With S2 the Ethernet set-up takes the factory defaults and prints the
// settled addresses before it configures "ether0".
TEST(ServiceItemsProcess, BootWithS2PrintsTheFactoryAddresses) {
    BootLoaderRun run;
    run.start("S1,S2");
    ASSERT_TRUE(run.child.waitFor("Ravelnet Client starting", 60000)) << run.child.out;
    EXPECT_NE(run.child.out.find("CPharLapEthernet::configureInterface: Factory default IP settings active\n"
                                 "CPharLapEthernet::configureInterface:\n"
                                 "  IP:   192.168.0.170\n  Mask: 255.255.255.0\n  GW:   192.168.0.1\n\n"),
              std::string::npos)
        << run.child.out;
    EXPECT_EQ(run.child.out.find("setupPLX() failed"), std::string::npos);
    const pid_t renova = run.waitForProgram("renova");
    ASSERT_GT(renova, 0) << run.child.out;
    kill(renova, SIGTERM);
    EXPECT_EQ(run.child.wait(60000), platform::kExitStopped) << run.child.out;
}

}  // namespace
