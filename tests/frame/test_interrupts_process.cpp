// The running program's fields come from the vertical-blanking interrupt
// and its image transfers end in the DMA-completion interrupt: the
// "Interrupts" console page shows both counts rising. Holding the boot
// switch's operator-crash function ends the program with a crash dump.
#include <signal.h>

#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/frame/TelnetClient.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::branch;
using mainchild::leaveMenu;
using mainchild::MainChild;
using mainchild::menuPrompt;
using mainchild::TelnetClient;
using mainchild::walkMenu;

// The run count of a source on the page; -1 when it is not there.
long runCount(const std::string& page, const std::string& source) {
    std::smatch m;
    if (std::regex_search(page, m, std::regex("runCount: +([0-9]+), skipCount: +[0-9]+    " + source + "\n")))
        return std::stol(m[1]);
    return -1;
}

TEST(InterruptsProcess, FieldsAndTransfersCountOnTheInterruptsPage) {
    MainChild child;
    child.start(false);
    TelnetClient c;
    ASSERT_TRUE(c.connectWithin(23 + testsupport::uniquePortOffset(), 90000)) << child.out;
    ASSERT_NE(c.until(mainchild::kCommandPrompt).find(mainchild::kCommandPrompt), std::string::npos) << c.seen();
    // The page sits in the CPU board's menu, which the start adds (and the
    // menu changes while the start adds items): each reading walks from the
    // prompt to the page and back.
    auto readPage = [&c]() {
        const std::string text = walkMenu(c, {branch("CPU"), mainchild::page("Interrupts", "DMA 1 Completion\n")});
        if (mainchild::walkFailed(text)) return text;
        if (c.until(menuPrompt("CPU")).find(menuPrompt("CPU")) == std::string::npos)
            return mainchild::kNoWalk + std::string("no menu after the page\n") + c.seen();
        const std::string left = leaveMenu(c);
        return mainchild::walkFailed(left) ? left : text;
    };
    // Read until more than 100 fields were taken and a transfer completed
    // between two readings.
    long firstDma = -1, fields = -1, dma = -1;
    std::string page;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        page = readPage();
        ASSERT_TRUE(mainchild::walked(page));
        fields = runCount(page, "VBI");
        dma = runCount(page, "DMA 0 Completion");
        if (fields < 0 || dma < 0) continue;
        if (firstDma < 0) firstDma = dma;
        if (fields > 100 && dma > firstDma) break;
    }
    EXPECT_GT(fields, 100) << page;
    EXPECT_GT(dma, firstDma) << page;
    EXPECT_NE(page.find("IRQ: 9,              ist priority: 48\n"), std::string::npos) << page;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
}

// S5 alone held: five polls count down, the sixth crashes into the dump.
TEST(InterruptsProcess, BootSwitchHeldForcesTheCrashDump) {
    MainChild child;
    child.start(false, {{"FRAME_BOOT_SWITCHES", "S5"}});
    ASSERT_TRUE(child.waitFor("Operator-initiated system crash pending, in 5 seconds\n", 90000)) << child.out;
    ASSERT_TRUE(child.waitFor("Operator-initiated system crash!!!!\n", 60000)) << child.out;
    EXPECT_EQ(child.wait(60000), platform::kExitFault) << child.out;
    const size_t five = child.out.find("pending, in 5 seconds");
    const size_t one = child.out.find("pending, in 1 seconds");
    ASSERT_NE(one, std::string::npos) << child.out;
    EXPECT_LT(five, one);
    EXPECT_LT(one, child.out.find("system crash!!!!"));
    EXPECT_EQ(child.out.find("averted"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("System dump completed successfully."), std::string::npos) << child.out;
    EXPECT_NE(child.drive.read("DUMP/DUMP0/CUR-THR.TXT").find("Current thread is"), std::string::npos);
}

}  // namespace
