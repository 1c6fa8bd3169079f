// The update program as the boot loader starts it: tools/run on this build
// tree, the boot switches in the run's own settings file, the console over
// Debian's telnet client.
#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/frame/TelnetClient.h"
#include "tests/renova/BootLoaderRun.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::branch;
using mainchild::itemNumber;
using mainchild::kCommandPrompt;
using mainchild::leaveMenu;
using mainchild::MainChild;
using mainchild::menuPrompt;
using mainchild::page;
using mainchild::walked;
using mainchild::walkMenu;
using renovatest::BootLoaderRun;
using mainchild::StockTelnet;

std::multiset<std::string> threadNames(pid_t pid) {
    std::multiset<std::string> names;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            std::string name;
            std::getline(std::ifstream(tasks + entry->d_name + "/comm"), name);
            names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

// With S1 the loader runs the update program: its banner, the frame
// platform's threads and none of the application's, the Debug and CPU
// stubs over a real client, and SIGTERM ends it in order with status 0.
TEST(RenovaProcess, BootSwitchS1RunsTheUpdateProgramQuietly) {
    BootLoaderRun run;
    run.start("S1");
    ASSERT_TRUE(run.child.waitFor("Ravelnet Client starting", 60000)) << run.child.out;
    ASSERT_TRUE(run.child.waitFor("Switcher processing frame, software update program V1.5.0\nBuild of ", 60000))
        << run.child.out;
    EXPECT_EQ(run.child.out.find("Could not initialize PCI"), std::string::npos) << run.child.out;
    EXPECT_EQ(run.child.out.find("PCI BIOS"), std::string::npos) << run.child.out;
    EXPECT_EQ(run.child.out.find("Image Store load thread started"), std::string::npos) << run.child.out;
    const pid_t renova = run.waitForProgram("renova");
    ASSERT_GT(renova, 0) << run.child.out;

    // Every thread is the frame platform's; the program's own name is the
    // main thread's (and any the runtime leaves unnamed).
    // (Names are cut to 15 characters.)
    const std::set<std::string> platformThreads = {"renova",          "ReportLogTask",   "ConsoleToLog",
                                                    "TestConsole",     "Telnet Server",   "Telnet server t",
                                                    "HTTP Server Thr", "FTP Server",      "Ravelnet"};
    std::multiset<std::string> names;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            names = threadNames(renova);
            return names.count("ReportLogTask") == 1 && names.count("Ravelnet") == 1 && names.count("TestConsole");
        },
        30000))
        << run.child.printed();
    std::string all;
    for (const std::string& n : names) all += " " + n;
    for (const std::string& n : names) EXPECT_TRUE(platformThreads.count(n)) << n << " among" << all;
    for (const char* absent : {"ReportLog", "FieldRate", "LoadImageStore"}) EXPECT_EQ(names.count(absent), 0u) << all;

    // The main thread sleeps in its wait for the stop: once start-up has
    // ended, a second passes with at most one wake, where the monitor loop's
    // 50 ms tick would wake it twenty times in every second. On a loaded
    // machine start-up may still be running, so the test waits for such a
    // second; the second is the measure's interval, not a wait.
    auto mainThreadWakeups = [&] {
        std::ifstream status("/proc/" + std::to_string(renova) + "/task/" + std::to_string(renova) + "/status");
        long n = -1;
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) n = std::atol(line.c_str() + 24);
        return n;
    };
    long wakeupsInASecond = -1;
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            const long before = mainThreadWakeups();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            wakeupsInASecond = mainThreadWakeups() - before;
            return wakeupsInASecond <= 1;
        },
        60000))
        << wakeupsInASecond << " wakes in the last second\n" << run.child.printed();

    StockTelnet telnet(23 + testsupport::uniquePortOffset());
    ASSERT_NE(telnet.until(kCommandPrompt).find(kCommandPrompt), std::string::npos) << telnet.seen();
    const std::string top = walkMenu(telnet, {});
    ASSERT_TRUE(walked(top));
    ASSERT_FALSE(itemNumber(top, "Debug").empty() || itemNumber(top, "CPU").empty()) << top;
    ASSERT_TRUE(walked(leaveMenu(telnet)));
    // Each stub says its text once and the menu is back.
    struct Stub {
        const char* item;
        const char* text;  // null: prints nothing of its own
    } stubs[] = {
        {"Feature Tests", "No Feature Tests\n"},
        {"Router Control", "Router controller unavailable for BOARDS_ONLY_BUILD\n"},
        {"DumpRDP/CPLInfo", nullptr},
    };
    for (const Stub& s : stubs) {
        SCOPED_TRACE(s.item);
        const std::string debugItems = walkMenu(telnet, {branch("Debug")});
        ASSERT_TRUE(walked(debugItems));
        const std::string number = itemNumber(debugItems, s.item);
        ASSERT_FALSE(number.empty()) << debugItems;
        telnet.sendLine(number);
        const std::string page = telnet.until(menuPrompt("Debug"));
        ASSERT_NE(page.find(menuPrompt("Debug")), std::string::npos) << telnet.seen();
        // What the item printed: between the echo of its number and the
        // menu listed again.
        std::string own = page.substr(0, page.find("  [1] "));
        own.erase(0, own.find('\n') + 1);
        own.erase(std::remove(own.begin(), own.end(), '\r'), own.end());
        EXPECT_EQ(own, s.text ? s.text : "") << page;
        ASSERT_TRUE(walked(leaveMenu(telnet)));
    }
    // The DMA listing without the transfers' timing section.
    const std::string question = walkMenu(telnet, {branch("Debug"), page("Show DMA info", "Enter image filter string: >")});
    ASSERT_TRUE(walked(question));
    EXPECT_EQ(question.find("Image Transfer"), std::string::npos) << question;
    EXPECT_NE(mainchild::answerTo(telnet, "XptImage", menuPrompt("Debug")).find("source        dest"),
              std::string::npos)
        << telnet.seen();
    ASSERT_TRUE(walked(leaveMenu(telnet)));
    const std::string opened = walkMenu(telnet, {branch("CPU"), page("Interrupts", "Interrupt counters not")});
    ASSERT_TRUE(walked(opened));
    const std::string rest = telnet.until(menuPrompt("CPU"));
    ASSERT_NE(rest.find(menuPrompt("CPU")), std::string::npos) << telnet.seen();
    const std::string interrupts = opened + rest;
    EXPECT_EQ(testsupport::occurrences(interrupts, "Interrupt counters not available for BOARDS ONLY build\n"), 1u)
        << interrupts;
    EXPECT_EQ(interrupts.find("Interrupt handler activity"), std::string::npos) << interrupts;
    EXPECT_TRUE(walked(leaveMenu(telnet)));

    kill(renova, SIGTERM);
    EXPECT_EQ(run.child.wait(60000), platform::kExitStopped) << run.child.out;
    EXPECT_NE(run.child.drive.read("logs/log1.txt").find(") Frame program stopped"), std::string::npos);
}

// S8 without S1 asks for the board test program, which is not delivered:
// the loader says so and fails without running a program.
TEST(RenovaProcess, BootSwitchS8AloneIsRefused) {
    BootLoaderRun run;
    run.start("S8");
    EXPECT_NE(run.child.wait(30000), 0) << run.child.out;
    EXPECT_NE(run.child.out.find("tools/run: boot switch S8 selects the board test program, which is not delivered"),
              std::string::npos)
        << run.child.out;
    EXPECT_EQ(run.child.out.find("Switcher processing frame"), std::string::npos) << run.child.out;
}

// The switches are read again at each start: a frame reset of the frame
// program (asked for over Ravelnet) after S1 was set in the settings file
// restarts the frame as the update program, on the same drive C and chassis
// memory.
TEST(RenovaProcess, FrameResetRestartsWithTheSwitchesReadAgain) {
    const std::string address = mainchild::ownLoopbackAddress(81);
    BootLoaderRun run;
    run.setSwitches("S2");
    run.child.program = FRAME_SOURCE_DIR "/tools/run";
    run.child.start(false, {{"FRAME_RUN_TREE", FRAME_BINARY_DIR},
                            {"FRAME_SETTINGS", run.settings},
                            {"FRAME_BIND_ADDRESS", address}});
    ASSERT_TRUE(run.child.waitFor("Ravelnet Client starting", 120000)) << run.child.out;
    EXPECT_NE(run.child.out.find("Switcher processing frame, frame program\n"), std::string::npos) << run.child.out;
    run.setSwitches("S1");

    sockaddr_in to;
    const int fd = mainchild::ravelnetRequester(address, &to);
    ASSERT_GE(fd, 0);
    auto item = [](unsigned type, const std::string& value) {
        return std::string{char(type >> 8), char(type), char(value.size() >> 8), char(value.size())} + value;
    };
    const std::string update = item(25, item(24, std::string(4, '\0')) + item(33, std::string("frame.bin", 10)) +
                                            item(35, std::string(1, '\x01')));
    EXPECT_TRUE(mainchild::sendUntilSaid(run.child, fd, to, update, "Frame reset")) << run.child.out;
    close(fd);
    ASSERT_TRUE(run.child.waitFor("software update program V1.5.0", 120000)) << run.child.out;
    EXPECT_NE(run.child.out.find("tools/run: frame reset, starting the program the boot switches select"),
              std::string::npos);
    const pid_t renova = run.waitForProgram("renova");
    ASSERT_GT(renova, 0) << run.child.out;
    ASSERT_TRUE(run.child.waitFor("Ravelnet Client starting", 60000)) << run.child.out;
    kill(renova, SIGTERM);
    EXPECT_EQ(run.child.wait(60000), platform::kExitStopped) << run.child.out;
}

// The loader's switch reader, case by case.
TEST(RenovaProcess, BootSelectorReadsTheSwitches) {
    struct Case {
        const char* switches;
        const char* program;
    } cases[] = {{"", "main"}, {"S2,S7", "main"}, {"S1", "renova"}, {"S1,S8", "renova"}, {"S8", "testrig"},
                 {"0x81", "renova"}, {"0x80", "testrig"}};
    testsupport::TempDrive drive;
    const std::string settings = drive.host("frame.settings");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switches);
        std::ofstream(settings) << "boot_switches = " << c.switches << "\n";
        const std::string command = "FRAME_SETTINGS='" + settings + "' " FRAME_BOOTSEL_PATH;
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[64] = "";
        if (!fgets(line, sizeof line, p)) line[0] = '\0';
        EXPECT_EQ(pclose(p), 0);
        EXPECT_EQ(std::string(line), std::string(c.program) + "\n");
    }
}

}  // namespace
