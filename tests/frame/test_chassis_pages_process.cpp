// The chassis's console pages in the running program, over telnet: the
// status page, the DMA listing and the message-report switches, with the
// frame's own Debug items added beside the chassis's without a clash.
#include <signal.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/frame/TelnetClient.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::MainChild;
using mainchild::TelnetClient;
using mainchild::itemNumber;

TEST(ChassisPagesProcess, PagesOverTelnetAndOneItemOfEachName) {
    MainChild child;
    child.start(false);
    // A loaded machine can take longer than the menu loop's wait to start.
    ASSERT_TRUE(child.waitFor("FULLY OPERATIONAL   ", 180000)) << child.out;
    TelnetClient c;
    ASSERT_TRUE(c.connectWithin(23 + testsupport::uniquePortOffset(), 90000)) << child.out;
    ASSERT_NE(c.until("C:\\>", 30000).find("C:\\>"), std::string::npos);
    // The frame adds its own Debug items once the application has started.
    std::string top, debug;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (debug.find("Field Timing") == std::string::npos && std::chrono::steady_clock::now() < end) {
        c.send("dbg\r");
        top = c.until("Exit");
        const std::string branch = itemNumber(top, "Debug");
        ASSERT_FALSE(branch.empty()) << top;
        c.send(branch + "\r");
        debug = c.until("Debug>");
        c.send("x\r");
        c.until("C:\\>", 2000);
        c.until("never sent", 300);
    }
    ASSERT_NE(debug.find("Field Timing"), std::string::npos) << debug;
    EXPECT_EQ(testsupport::occurrences(debug, "] Feature Tests"), 1u) << debug;
    EXPECT_EQ(testsupport::occurrences(debug, "] DumpRDP/CPLInfo"), 1u) << debug;

    c.send("dbg\r");
    top = c.until("Exit");
    c.send(itemNumber(top, "Status") + "\r");
    const std::string status = c.until("Boot switch value: ", 10000);
    EXPECT_NE(status.find("PSU 1: "), std::string::npos) << status;
    EXPECT_NE(status.find("Temp: "), std::string::npos) << status;

    const std::string debugKey = itemNumber(top, "Debug");
    c.send(debugKey + "\r");
    const std::string items = c.until("Debug>");
    c.send(itemNumber(items, "Show DMA info") + "\r");
    EXPECT_NE(c.until("filter string").find("Image Transfer: timings not gathered\n"), std::string::npos);
    c.send("XptImage\r");
    EXPECT_NE(c.until("XptImage").find("source        dest"), std::string::npos);
    c.send(itemNumber(items, "MessageControl") + "\r");
    c.until("Msg Control");
    c.send("a\r");
    EXPECT_NE(c.until("Msg Control").find(" a - ON  - E-MEM Messages"), std::string::npos);
    c.send("x\r");
    c.send("x\r");
    c.until("C:\\>", 5000);

    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    const std::string log = child.drive.read("logs/log1.txt");
    for (const char* name : {"\"Feature Tests\" already exists", "\"DumpRDP/CPLInfo\" already exists"}) {
        EXPECT_EQ(child.out.find(name), std::string::npos) << name;
        EXPECT_EQ(log.find(name), std::string::npos) << name;
    }
    EXPECT_NE(log.find("FTP Server"), std::string::npos) << "the log holds the console's lines";
}

}  // namespace
