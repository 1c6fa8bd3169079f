// The machine pool's and a panel manager's console pages in the running
// program, over telnet: the Debug menu's feature tests, suite 1, the pool
// (row 63) and the suite hub's first machine panel manager (row 55, 4) with
// its mappers.
#include <signal.h>

#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/frame/TelnetClient.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::MainChild;
using mainchild::TelnetClient;

// Runs the program as a child process and works through its console pages as one telnet user.
// Every step types a line and waits for the prompt of the page it should lead to, so the steps
// depend on each other: one left out or moved sends the later input to the wrong page. The session
// goes down to the pool, then to the panel manager, a mapper and the debug flags, and leaves each
// page again before the program is stopped.
TEST(MachineControlPagesProcess, PoolAndManagerPagesOverTelnet) {
    MainChild child;
    child.start(false);
    TelnetClient c;
    ASSERT_TRUE(c.connectWithin(23 + testsupport::uniquePortOffset(), 90000)) << child.out;
    ASSERT_NE(c.until(mainchild::kCommandPrompt).find(mainchild::kCommandPrompt), std::string::npos) << c.seen();
    const std::string suitePage = mainchild::openFeatureTests(c, "1");
    ASSERT_NE(suitePage.find("Feature Tests    Suite 1"), std::string::npos) << suitePage;

    // A line typed at the page and its answer up to the prompt, made plain.
    const auto ask = [&c](const std::string& line, const std::string& prompt) {
        // The answer begins with the echo of the typed line, which is why the list checks below
        // start with "L".
        return mainchild::plain(mainchild::answerTo(c, line, prompt));
    };
    const std::string poolMenu = " [L] List Machines          [1 - 38] Machine Debug  [x] Exit (120)\n";
    const std::string pool = ask("63", "Machine Pool>");
    EXPECT_NE(pool.find("\nSrcMchPool\nSrc Machine Pool\n"), std::string::npos) << pool;
    EXPECT_NE(pool.find("Tests:\n" + poolMenu), std::string::npos) << pool;
    // The pool has 38 machines, so 39 is the first number out of range. The page reports it and
    // draws itself again.
    EXPECT_NE(ask("39", "Machine Pool>").find("\nInvalid Selection\n" + std::string("\nSrc Machine Pool\n")),
              std::string::npos);
    const std::string list = ask("L", "Machine Pool>");
    // Device IDs in this list rise by 16 for each machine: machine 1 has 0x3e000012, and 37 steps
    // later machine 38 has 0x3e000262. The frame ID is the path typed to get there: suite 1, row
    // 63, machine 1.
    EXPECT_NE(list.find("L\nCLogicalExternalSrcMachine_01 (C): Device ID: 0x3e000012  FrameID: 1.63.1\n"),
              std::string::npos)
        << list;
    // The internal machines are open on their still-store channel machines.
    EXPECT_NE(list.find("\nCLogicalInternalSrcMachine_38 (O): Device ID: 0x3e000262  FrameID: 1.63.38\n"
                        "\t: Open, Suite: 0, Src: 0, Type: ImageStore Output, Protocol: Internal\n"
                        "\t\tServerID: 0, Channel Number: 0\n\n\nSrc Machine Pool\n"),
              std::string::npos)
        << "the machines' lines, then an empty line\n" << list;
    EXPECT_NE(ask("x", "Select Feature>").find("Feature Tests    Suite 1"), std::string::npos);

    // The suite hub's page, then its first machine panel manager.
    EXPECT_NE(ask("55", "Select Feature>").find("] Machine Panel Manager A "), std::string::npos);
    const std::string managerMenu = " [L] List Mappers      [S] Show     [x] Exit (120)\n";
    const std::string manager = ask("4", "Surface 0>");
    EXPECT_NE(manager.find("\nSurface 0\n  : Device ID: 0x93000000"), std::string::npos) << manager;
    EXPECT_NE(manager.find("Tests:\n [1 - 7] Machine Control Mappers    [F] Debug Flags  \n" + managerMenu),
              std::string::npos)
        << manager;
    EXPECT_EQ(ask("8", "Surface 0>").find("Invalid"), std::string::npos) << "8 is no mapper and says nothing";
    // Its mapper list, and mapper 1's own page.
    const std::string mappers = ask("L", "Surface 0>");
    EXPECT_NE(mappers.find("L\nCMachineControlMapper (R): Device ID: 0x94001000  FrameID: 1.55.4.1\n"
                           "\t: Acquired, Mapper: 1, Current Device: 0, Clip Name: ()\n"),
              std::string::npos)
        << mappers;
    // Mapper 7 is followed directly by the redrawn page, which shows that the list ends there.
    EXPECT_NE(mappers.find("\t: Acquired, Mapper: 7, Current Device: 0, Clip Name: ()\n\n\nSurface 0\n"),
              std::string::npos);
    EXPECT_NE(ask("1", "Mapper 1>").find("\nMapper 1\n  : Device ID: 0x94001000\t FrameID: 1.55.4.1\n"),
              std::string::npos);
    EXPECT_NE(ask("s", "Mapper 1>").find("\t: Transport Mode : None\n\t: Machine Mode   : None\n"
                                         "\t: Load/Cue Status: ClipNotLoaded\n\n"),
              std::string::npos);
    // Back to the manager first: on the mapper's page the same letter shows the mapper instead.
    ask("x", "Surface 0>");
    const std::string show = ask("S", "Surface 0>");
    EXPECT_NE(show.find("CMachineControlPanelManager (A): Device ID: 0x93000000  FrameID: 1.55.4\n"
                        "\t: Acquired, Surface: 0, Current Machine: 0\n\t: Clip Name: () \n\n"),
              std::string::npos)
        << show;
    EXPECT_NE(ask("F", "Debug Info>").find("1 - OFF - Status Changes\n"), std::string::npos);
    // Choosing a flag's number switches it and prints the list again with the new state.
    EXPECT_NE(ask("1", "Debug Info>").find("1 - ON  - Status Changes\n"), std::string::npos);
    // One exit for each level: flags to manager, manager to hub, hub to suite page. The last two
    // share a prompt, so the final check looks for the suite's title.
    ask("x", "Surface 0>");
    ask("x", "Select Feature>");
    EXPECT_NE(ask("x", "Select Feature>").find("Feature Tests    Suite 1"), std::string::npos);
    EXPECT_TRUE(mainchild::walked(mainchild::leaveMenu(c)));
    kill(child.pid, SIGTERM);
    // The exit code tells an orderly stop after the signal from a crash during the session.
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
}

}  // namespace
