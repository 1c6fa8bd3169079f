// An M/E's console test page in the running program, reached over telnet:
// the Debug menu's feature tests, suite 1, M/E 1, and out again.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/frame/TelnetClient.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::MainChild;
using mainchild::TelnetClient;

TEST(METestPageProcess, ReachedOverTelnet) {
    MainChild child;
    child.start(false);
    TelnetClient c;
    // The port is 23 plus this process's offset, so an offset of 1000 gives 1023, and test
    // processes side by side each reach their own program.
    ASSERT_TRUE(c.connectWithin(23 + testsupport::uniquePortOffset(), 90000)) << child.out;
    ASSERT_NE(c.until(mainchild::kCommandPrompt).find(mainchild::kCommandPrompt), std::string::npos) << c.seen();
    const std::string suitePage = mainchild::openFeatureTests(c, "1");
    ASSERT_NE(suitePage.find("Feature Tests    Suite 1"), std::string::npos) << suitePage;
    // The same "1" picks the M/E here and Keyer 1 on the next page. Both pages end in the same
    // prompt, so only the page's text tells which one answered.
    const std::string mePage = mainchild::answerTo(c, "1", "Select Feature>");
    EXPECT_NE(mePage.find("ME1 "), std::string::npos) << mePage;
    // Entries sharing a string must stand side by side with exactly this spacing.
    for (const char* entry : {" Feature Tests", "[ 1] Keyer1     [ 2] Keyer2", "[16] Partition 1",
                              "[19] Local EMem  [20] Bkgd EMem   [15] Sublevel", "[21] MEMode      [ x] Exit"})
        EXPECT_NE(mePage.find(entry), std::string::npos) << entry << "\n" << mePage;
    EXPECT_NE(mainchild::answerTo(c, "1", "Select Feature>").find("Keyer 1 "), std::string::npos) << c.seen();
    // One "x" after the keyer's answer must bring back the suite page, not the M/E's.
    EXPECT_NE(mainchild::answerTo(c, "x", "Select Feature>").find("Feature Tests    Suite 1"), std::string::npos)
        << c.seen();
    EXPECT_TRUE(mainchild::walked(mainchild::leaveMenu(c)));
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
}

}  // namespace
