// The CPU board's menu in the running program, over telnet: "CPU" carries
// the board's memory items, its diagnostic pages and its FPGAs' submenus,
// "Debug" none of them; a board register peek, the image store's load and
// the I2C page answer; the M/E board's slot branch carries its own items.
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

TEST(CpuBoardMenuProcess, TheCpuMenuHoldsTheBoardsPagesAndDebugNone) {
    MainChild child;
    // The controller's images and image-store system, as tools/run provides
    // them: its FPGAs come up and get their submenus.
    for (const char* name : {"qxsynca", "qxsdhm0a", "qxsdhm1a", "qxsdrrb", "qxsdrata"})
        child.drive.write(std::string("FPGA/") + name + ".rbf", "\xFF\xFF\x62\x6A");
    child.drive.write("FPGA/qxssa.svf", "SIR 8 TDI (A5);\nSDR 16 TDI (1234);\n");
    child.start(false);
    // Items the start adds after a listing change the menu under the next
    // choice: navigate once the start is done.
    ASSERT_TRUE(child.waitFor("FULLY OPERATIONAL   ", 180000)) << child.out;
    TelnetClient c;
    ASSERT_TRUE(c.connectWithin(23 + testsupport::uniquePortOffset(), 90000)) << child.out;
    ASSERT_NE(c.until("C:\\>", 30000).find("C:\\>"), std::string::npos);
    // The start adds the items while the console runs: list until the last
    // of them is there.
    std::string top, cpu;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(180);
    while (cpu.find("DisableBoardUpdates") == std::string::npos && std::chrono::steady_clock::now() < end) {
        c.send("dbg\r");
        top = c.until("Exit");
        const std::string branch = itemNumber(top, "CPU");
        ASSERT_FALSE(branch.empty()) << top;
        c.send(branch + "\r");
        cpu = c.until("CPU>");
        c.send("x\r");
        c.until("C:\\>", 2000);
        c.until("never sent", 300);
    }
    size_t at = 0;
    for (const char* item : {"] Peek", "] Poke", "] BlockPeek", "] LoadFPGAs", "] IP Config", "] XptMap", "] RAMStore",
                             "] I2C", "] Disk Status", "] Interrupts", "[D] DisableBoardUpdates"}) {
        const size_t found = cpu.find(item, at);
        ASSERT_NE(found, std::string::npos) << item << " in order\n" << cpu;
        at = found;
    }

    c.send("dbg\r");
    top = c.until("Exit");
    c.send(itemNumber(top, "Debug") + "\r");
    const std::string debug = c.until("Debug>");
    for (const char* item : {"] IP Config", "] XptMap", "] I2C", "] Disk Status", "] Interrupts"})
        EXPECT_EQ(debug.find(item), std::string::npos) << item << "\n" << debug;
    c.send("x\r");
    c.until("C:\\>", 2000);

    // The board's peek on the controller's base, and the I2C page's
    // temperature-free keys.
    c.send(itemNumber(top, "CPU") + "\r");
    c.until("CPU>");
    c.send(itemNumber(cpu, "Peek") + "\r");
    EXPECT_NE(c.until("Address offset to peek").find("Base Address: 0x"), std::string::npos);
    c.send("_A08A2000\r");
    EXPECT_NE(c.until("[X] Exit").find("Address 0xA08A2000 contains value: 0x0084\n"), std::string::npos);
    c.send("x\r");
    c.until("CPU>");
    c.send(itemNumber(cpu, "RAMStore") + "\r");
    const std::string ramStore = c.until("RAMStore>");
    c.send(itemNumber(ramStore, "Load OS/App") + "\r");
    EXPECT_NE(c.until("RAMStore>").find("ImageStore OS/application loaded successfully\n"), std::string::npos);
    c.send("x\r");
    c.until("CPU>");
    c.send(itemNumber(cpu, "I2C") + "\r");
    EXPECT_NE(c.until("I2C>").find("[3] Show Board Id EEPROM   [4] Poke Board Id EEPROM   [5] Read Board Id EEPROM \n"),
              std::string::npos);
    c.send("5\r");
    c.until("to read (hex)");
    c.send("0\r");
    c.until("Number of bytes to read (hex)");
    c.send("4\r");
    EXPECT_NE(c.until("I2C>").find("000: "), std::string::npos);
    c.send("x\r");
    c.send("x\r");
    c.until("C:\\>", 5000);

    c.send("dbg\r");
    top = c.until("Exit");
    c.send(itemNumber(top, "ME") + "\r");
    const std::string me = c.until("ME>");
    ASSERT_NE(me.find("[A] PgmPst"), std::string::npos) << me;
    c.send("A\r");
    const std::string slotA = c.until("PgmPst>");
    for (const char* item : {"] Peek", "] LoadFPGAs", "] Mixer", "] FilterDefocus_1", "[D] DisableBoardUpdates"})
        EXPECT_NE(slotA.find(item), std::string::npos) << item << "\n" << slotA;
    c.send("x\r");
    c.send("x\r");
    c.until("C:\\>", 5000);

    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
}

}  // namespace
