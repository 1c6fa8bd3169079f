// The chassis's console pages in the running program, over telnet: the
// status page, the DMA listing and the message-report switches, with the
// frame's own Debug items added beside the chassis's without a clash.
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

// Starts the program as a child, drives its menus through one telnet session and finally searches
// its output and log. The session waits for the command prompt and then for the startup to finish
// adding menu items, because an earlier look at Debug could miss some of them. Between walks the
// menu is left, so the next path starts from the top again. The log is read last, after the child
// has been told to stop and has exited.
TEST(ChassisPagesProcess, PagesOverTelnetAndOneItemOfEachName) {
    MainChild child;
    child.start(false);
    TelnetClient c;
    ASSERT_TRUE(c.connectWithin(23 + testsupport::uniquePortOffset(), 90000)) << child.out;
    ASSERT_NE(c.until(kCommandPrompt).find(kCommandPrompt), std::string::npos) << c.seen();
    // The frame adds its own Debug items once the application has started.
    ASSERT_EQ(mainchild::awaitStartedMenu(c), "");
    const std::string debug = walkMenu(c, {branch("Debug")});
    ASSERT_TRUE(walked(debug));
    ASSERT_NE(debug.find("Field Timing"), std::string::npos) << debug;
    // The "] " in front closes the item's key, so this counts menu entries: a second registration
    // of the name would make it 2.
    EXPECT_EQ(testsupport::occurrences(debug, "] Feature Tests"), 1u) << debug;
    EXPECT_EQ(testsupport::occurrences(debug, "] DumpRDP/CPLInfo"), 1u) << debug;
    ASSERT_TRUE(walked(leaveMenu(c)));

    const std::string status = walkMenu(c, {page("Status", "Boot switch value: ")});
    ASSERT_TRUE(walked(status));
    EXPECT_NE(status.find("PSU 1: "), std::string::npos) << status;
    EXPECT_NE(status.find("Temp: "), std::string::npos) << status;
    // The walk was satisfied by text inside the page; waiting for the prompt makes sure the page
    // has ended before the menu is left.
    ASSERT_NE(c.until(menuPrompt("")).find(menuPrompt("")), std::string::npos) << c.seen();
    ASSERT_TRUE(walked(leaveMenu(c)));

    const std::string question = walkMenu(c, {branch("Debug"), page("Show DMA info", "filter string: >")});
    ASSERT_TRUE(walked(question));
    EXPECT_NE(question.find("Image Transfer: timings not gathered\n"), std::string::npos) << question;
    const std::string items = answerTo(c, "XptImage", menuPrompt("Debug"));
    EXPECT_NE(items.find("source        dest"), std::string::npos) << items;
    // The key is looked up in the listing just received, so the item may move without breaking the
    // test.
    answerTo(c, itemNumber(items, "MessageControl"), "Msg Control>");
    EXPECT_NE(answerTo(c, "a", "Msg Control>").find(" a - ON  - E-MEM Messages"), std::string::npos) << c.seen();
    EXPECT_TRUE(walked(leaveMenu(c)));

    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    const std::string log = child.drive.read("logs/log1.txt");
    for (const char* name : {"\"Feature Tests\" already exists", "\"DumpRDP/CPLInfo\" already exists"}) {
        EXPECT_EQ(child.out.find(name), std::string::npos) << name;
        EXPECT_EQ(log.find(name), std::string::npos) << name;
    }
    // Gives the absence checks above their weight: an empty log would pass them too.
    EXPECT_NE(log.find("FTP Server"), std::string::npos) << "the log holds the console's lines";
}

}  // namespace
