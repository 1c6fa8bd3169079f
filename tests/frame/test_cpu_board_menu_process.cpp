// The CPU board's menu in the running program, over telnet: "CPU" carries
// the board's memory items, its diagnostic pages and its FPGAs' submenus,
// "Debug" none of them; a board register peek, the image store's load and
// the I2C page answer; the M/E board's slot branch carries its own items.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/frame/TelnetClient.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::MainChild;
using mainchild::answerTo;
using mainchild::branch;
using mainchild::itemNumber;
using mainchild::kCommandPrompt;
using mainchild::leaveMenu;
using mainchild::menuPrompt;
using mainchild::page;
using mainchild::TelnetClient;
using mainchild::walked;
using mainchild::walkMenu;

TEST(CpuBoardMenuProcess, TheCpuMenuHoldsTheBoardsPagesAndDebugNone) {
    MainChild child;
    // The controller's images and image-store system, as tools/run provides
    // them: its FPGAs come up and get their submenus.
    for (const char* name : {"qxsynca", "qxsdhm0a", "qxsdhm1a", "qxsdrrb", "qxsdrata"})
        child.drive.write(std::string("FPGA/") + name + ".rbf", "\xFF\xFF\x62\x6A");
    child.drive.write("FPGA/qxssa.svf", "SIR 8 TDI (A5);\nSDR 16 TDI (1234);\n");
    child.start(false);
    TelnetClient c;
    ASSERT_TRUE(c.connectWithin(23 + testsupport::uniquePortOffset(), 90000)) << child.out;
    ASSERT_NE(c.until(kCommandPrompt).find(kCommandPrompt), std::string::npos) << c.seen();
    // The start adds the items while the console runs.
    ASSERT_EQ(mainchild::awaitStartedMenu(c), "");
    const std::string cpu = walkMenu(c, {branch("CPU", "DisableBoardUpdates")});
    ASSERT_TRUE(walked(cpu));
    size_t at = 0;
    for (const char* item : {"] Peek", "] Poke", "] BlockPeek", "] LoadFPGAs", "] IP Config", "] XptMap", "] RAMStore",
                             "] I2C", "] Disk Status", "] Interrupts", "[D] DisableBoardUpdates"}) {
        const size_t found = cpu.find(item, at);
        ASSERT_NE(found, std::string::npos) << item << " in order\n" << cpu;
        at = found;
    }
    ASSERT_TRUE(walked(leaveMenu(c)));

    const std::string debug = walkMenu(c, {branch("Debug")});
    ASSERT_TRUE(walked(debug));
    for (const char* item : {"] IP Config", "] XptMap", "] I2C", "] Disk Status", "] Interrupts"})
        EXPECT_EQ(debug.find(item), std::string::npos) << item << "\n" << debug;
    ASSERT_TRUE(walked(leaveMenu(c)));

    // The board's peek on the controller's base, and the I2C page's
    // temperature-free keys.
    const std::string peek = walkMenu(c, {branch("CPU"), page("Peek", "Address offset to peek (hex)>")});
    ASSERT_TRUE(walked(peek));
    EXPECT_NE(peek.find("Base Address: 0x"), std::string::npos) << peek;
    EXPECT_NE(answerTo(c, "_A08A2000", "[X] Exit>").find("Address 0xA08A2000 contains value: 0x0084\n"),
              std::string::npos)
        << c.seen();
    answerTo(c, "x", menuPrompt("CPU"));
    const std::string ramStore = answerTo(c, itemNumber(cpu, "RAMStore"), menuPrompt("RAMStore"));
    EXPECT_NE(answerTo(c, itemNumber(ramStore, "Load OS/App"), menuPrompt("RAMStore"))
                  .find("ImageStore OS/application loaded successfully\n"),
              std::string::npos)
        << c.seen();
    answerTo(c, "x", menuPrompt("CPU"));
    EXPECT_NE(answerTo(c, itemNumber(cpu, "I2C"), "I2C>")
                  .find("[3] Show Board Id EEPROM   [4] Poke Board Id EEPROM   [5] Read Board Id EEPROM \n"),
              std::string::npos)
        << c.seen();
    answerTo(c, "5", "to read (hex)>");
    answerTo(c, "0", "Number of bytes to read (hex)>");
    EXPECT_NE(answerTo(c, "4", "I2C>").find("000: "), std::string::npos) << c.seen();
    answerTo(c, "x", menuPrompt("CPU"));
    ASSERT_TRUE(walked(leaveMenu(c)));

    // Slot A's board branch is listed under the slot's key.
    const std::string me = walkMenu(c, {branch("ME", "PgmPst")});
    ASSERT_NE(me.find("[A] PgmPst"), std::string::npos) << me;
    ASSERT_TRUE(walked(leaveMenu(c)));
    const std::string slotA = walkMenu(c, {branch("ME"), branch("PgmPst")});
    ASSERT_TRUE(walked(slotA));
    for (const char* item : {"] Peek", "] LoadFPGAs", "] Mixer", "] FilterDefocus_1", "[D] DisableBoardUpdates"})
        EXPECT_NE(slotA.find(item), std::string::npos) << item << "\n" << slotA;
    EXPECT_TRUE(walked(leaveMenu(c)));

    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
}

}  // namespace
