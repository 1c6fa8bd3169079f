// The frame program run as a person runs it: a child process with its own
// drive C, stopped by SIGTERM, by a frame reset or by a fault.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frame/Ravelnet.h"
#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/frame/RavelnetBytes.h"
#include "tests/frame/RavelnetTool.h"
#include "tests/frame/TelnetClient.h"
#include "tests/support/Resends.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::MainChild;
using mainchild::boundSocket;
using mainchild::ownLoopbackAddress;
using mainchild::ravelnetRequester;
using mainchild::sendUntilSaid;

// CPU time a process or thread has used, in clock ticks, from its stat file.
long cpuTicks(const std::string& statPath) {
    FILE* f = fopen(statPath.c_str(), "r");
    if (!f) return -1;
    char buf[1024] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    std::string stat(buf, n);
    size_t p = stat.rfind(')');  // the name may hold blanks
    if (p == std::string::npos) return -1;
    long utime = 0, stime = 0;
    if (sscanf(stat.c_str() + p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2)
        return -1;
    return utime + stime;
}

// Each thread's CPU time in clock ticks.
std::map<std::string, long> threadTicks(pid_t pid) {
    std::map<std::string, long> ticks;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    if (DIR* dir = opendir(tasks.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            const long t = cpuTicks(tasks + "/" + entry->d_name + "/stat");
            if (t >= 0) ticks[entry->d_name] = t;
        }
        closedir(dir);
    }
    return ticks;
}

// The most CPU time, in clock ticks, that one of the process's threads
// used in a measured second; perThread, when given, gets each one's; only
// and skip, when given, count only the threads of that name or all others. Each
// thread counts on its own, since the field task's steady work alone takes
// much of a processor under the sanitizers, while a spinning thread takes
// all it can get. The second is the measure's interval, not a wait.
long busiestThreadTicksInASecond(pid_t pid, std::string* perThread = nullptr, const char* only = nullptr,
                                 const char* skip = nullptr) {
    const std::map<std::string, long> before = threadTicks(pid);
    EXPECT_FALSE(before.empty()) << "no threads of " << pid;
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::map<std::string, long> after = threadTicks(pid);
    long busiest = 0;
    for (const auto& [tid, ticks] : after) {
        const auto was = before.find(tid);
        const long used = was == before.end() ? ticks : ticks - was->second;
        std::string name;
        std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/task/" + tid + "/comm"), name);
        if ((only && name != only) || (skip && name == skip)) continue;
        busiest = std::max(busiest, used);
        if (perThread) *perThread += " " + name + "=" + std::to_string(used);
    }
    return busiest;
}

// Waits until the child's console task ("TestConsole") sleeps in a futex
// wait, its wait for the wake event once its input has ended; while it
// reads it sleeps in poll, and spinning it does not sleep at all.
::testing::AssertionResult consoleWaitsToBeWoken(pid_t pid, int ms = 30000) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task/";
    std::string seen = "no TestConsole thread";
    const bool waiting = testsupport::waitUntil(
        [&] {
            DIR* dir = opendir(tasks.c_str());
            if (!dir) return false;
            bool found = false;
            while (dirent* entry = readdir(dir)) {
                if (entry->d_name[0] == '.') continue;
                std::string name;
                std::getline(std::ifstream(tasks + entry->d_name + "/comm"), name);
                if (name != "TestConsole") continue;
                std::getline(std::ifstream(tasks + entry->d_name + "/syscall"), seen);
                long call = -1;
                found = std::sscanf(seen.c_str(), "%ld", &call) == 1 && call == SYS_futex;
            }
            closedir(dir);
            return found;
        },
        ms);
    if (waiting) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the console's last system call: " << seen;
}

// Waits until no signal sig is pending for the process any more.
bool signalTaken(pid_t pid, int sig, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::withinTestTime(ms));
    while (std::chrono::steady_clock::now() < end) {
        FILE* f = fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
        if (!f) return false;
        char line[256];
        unsigned long long pending = ~0ull;
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "ShdPnd: %llx", &pending) == 1) break;
        fclose(f);
        if (!(pending & (1ull << (sig - 1)))) return true;
        usleep(10000);
    }
    return false;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The log's lines end as the program ended: the console's last lines and
// the stop's reports are written, "Frame program stopped" last of all.
void expectStoppedLog(const MainChild& child) {
    std::vector<std::string> lines;
    EXPECT_TRUE(child.logLines(&lines)) << "log lines end in CR LF";
    ASSERT_FALSE(lines.empty()) << child.out;
    EXPECT_TRUE(endsWith(lines.back(), ") Frame program stopped")) << lines.back();
    EXPECT_EQ(lines.back()[0], 'I');
}

// Standard input of the child: a pipe that the test writes and then closes,
// or no standard input at all.
void runMain(bool stdinPipe, int stopSignal) {
    SCOPED_TRACE(stdinPipe ? "stdin pipe" : "stdin closed");
    MainChild child;
    child.start(stdinPipe);
    EXPECT_TRUE(child.waitFor("[1] Status", 60000)) << child.out;
    EXPECT_NE(child.out.find("Switcher processing frame"), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("Could not start the console"), std::string::npos) << child.out;
    if (stdinPipe) {
        ASSERT_EQ(write(child.inFd, "x\n", 2), 2);
        EXPECT_TRUE(child.waitFor("You are at the top level of the menu", 60000)) << child.out;
    }
    // Measure once the application has finished starting, so only the idle
    // console and the steady per-field work are counted.
    EXPECT_TRUE(child.waitFor("FULLY OPERATIONAL   ", 60000)) << child.out;
    EXPECT_NE(child.out.find("CCorvantaChassis::initPCIDevices: PCI BIOS, version 2.10, found at 0x000FD8C0\n"),
              std::string::npos)
        << child.out;
    // The simulated frame's five boards, started together at start-up.
    size_t quickStarted = 0;
    for (size_t at = child.out.find("quickstarted successfully\n"); at != std::string::npos;
         at = child.out.find("quickstarted successfully\n", at + 1))
        ++quickStarted;
    EXPECT_EQ(quickStarted, 5u) << child.out;
    EXPECT_NE(child.out.find("---Mix Effects in slot O quickstarted successfully\n"), std::string::npos);
    // Like boards: one set, its first FPGAs loaded at once, no member failed.
    const size_t hostIf = child.out.find(" Configuring HostIf from c:\\FPGA\\qxcpua.rbf\n");
    EXPECT_NE(hostIf, std::string::npos) << child.out;
    EXPECT_EQ(child.out.find(" Configuring HostIf from", hostIf + 1), std::string::npos) << child.out;
    EXPECT_EQ(child.out.find("  Error, "), std::string::npos) << child.out;
    // The field task transfers each field, and the M/E boards' host-interface
    // images are enabled: no field finds the chain empty.
    EXPECT_FALSE(child.waitFor("CFPGA_IOServices::transferImages: No enabled descriptors\n", 3000)) << child.out;
    if (stdinPipe) {
        // A line that arrives as the Debug items appear is not taken (the
        // menu says it changed): then it is typed again, as an operator
        // would.
        child.out.clear();
        testsupport::ResendRule rule;
        rule.step = "the console's x";
        rule.refusals = {mainchild::kMenuChanged};
        rule.said = {child.said()};
        EXPECT_TRUE(testsupport::sendUntil([&](int) { EXPECT_EQ(write(child.inFd, "x\n", 2), 2); },
                                           [&] { return child.waitFor("You are at the top level of the menu", 0); },
                                           rule, 90000, 5000))
            << child.out;
    }
    child.closeInput();  // end of input
    // At the end of its input the console waits for its wake event instead
    // of reading again, and no thread but the field task takes most of a
    // processor. Each thread is measured on its own; the field task's steady
    // work alone takes most of one under the sanitizers, while a spinning
    // thread takes all it can get. The first background save of the source memories (5 s
    // after the start) is a burst of real work: a quiet second follows it,
    // while a spinning thread never gives one.
    EXPECT_TRUE(consoleWaitsToBeWoken(child.pid)) << child.out;
    long busiest = 0;
    std::string perThread;
    for (int window = 0; window < 20 && testsupport::withinTestTime(1000) > 0; ++window) {
        perThread.clear();
        busiest = busiestThreadTicksInASecond(child.pid, &perThread, nullptr, "FieldRate");
        if (busiest < sysconf(_SC_CLK_TCK) * 2 / 3) break;
    }
    EXPECT_LT(busiest, sysconf(_SC_CLK_TCK) * 2 / 3) << "ticks of each thread in 1 s:" << perThread;
    // A write to a peer that went away raises SIGPIPE; the program goes on
    // and still stops in order.
    kill(child.pid, SIGPIPE);
    // Still in its monitor loop.
    EXPECT_EQ(waitpid(child.pid, nullptr, WNOHANG), 0);
    kill(child.pid, stopSignal);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    EXPECT_TRUE(endsWith(child.out, "Frame program stopped\n")) << child.out;

    // The console's lines reach the log as level-0 lines, the last ones
    // too, though the log had not been written before the stop.
    expectStoppedLog(child);
    EXPECT_EQ(child.out.find("Custom screen driver interface not present"), std::string::npos) << child.out;
    std::vector<std::string> lines;
    child.logLines(&lines);
    bool stopPrint = false, menuAnswer = false, stopping = false;
    for (const std::string& l : lines) {
        // Printed while the program stopped: the console's tail.
        stopPrint |= l[0] == '-' && endsWith(l, "The FTP Server has been shut down");
        menuAnswer |= l[0] == '-' && endsWith(l, "You are at the top level of the menu");
        stopping |= l[0] == 'I' && endsWith(l, ") Frame program stopping");
    }
    EXPECT_TRUE(stopPrint) << child.drive.read("logs/log1.txt");
    EXPECT_EQ(menuAnswer, stdinPipe) << child.drive.read("logs/log1.txt");
    EXPECT_TRUE(stopping);
}

// A closed terminal (SIGHUP) stops the program as SIGTERM does.
TEST(MainProcess, PrintsBannerRunsTheConsoleKeepsRunningAndStopsOnSigterm) {
    runMain(true, SIGTERM);
    runMain(false, SIGHUP);
}

// A frame reset asked for over Ravelnet (a software update request that
// asks for the restart) ends the program in the same order with the reset
// status. The child takes this process's Ravelnet ports and an address of
// its own on the loopback network.
TEST(MainProcess, FrameResetStopsInOrderWithTheResetStatus) {
    const std::string address = ownLoopbackAddress(77);
    MainChild child;
    // Without the capture routine the task says so, once.
    child.start(false, {{"FRAME_BIND_ADDRESS", address}, {"FRAME_CONSOLE_CAPTURE", "0"}});
    ASSERT_TRUE(child.waitFor("FULLY OPERATIONAL   ", 60000)) << child.out;

    sockaddr_in to;
    int fd = ravelnetRequester(address, &to);
    ASSERT_GE(fd, 0);
    auto item = [](unsigned type, const std::string& value) {
        return std::string{char(type >> 8), char(type), char(value.size() >> 8), char(value.size())} + value;
    };
    std::string update = item(25, item(24, std::string(4, '\0')) + item(33, std::string("frame.bin", 10)) +
                                      item(35, std::string(1, '\x01')));
    EXPECT_TRUE(sendUntilSaid(child, fd, to, update, "Frame reset")) << child.out;
    close(fd);
    EXPECT_EQ(child.wait(60000), platform::kExitFrameReset) << child.out;
    EXPECT_NE(child.out.find("****** Resetting device. SubIndex=0"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("Frame program stopping for the frame reset"), std::string::npos) << child.out;
    expectStoppedLog(child);
    EXPECT_NE(child.out.find("Environment variable for scWriteConsoleOperation() not found"), std::string::npos);
    EXPECT_NE(child.out.find("Custom screen driver interface not present"), std::string::npos) << child.out;
}

// An NV drain asked for over Ravelnet (item 65) reaches the file task: the
// stored copies and the macro manager's NV files go, Nodes.nv and the
// temporary names stay, the text comes once, the drain's wait ends with the
// confirmation, and the file task idles without using the processor.
TEST(MainProcess, RavelnetDrainEmptiesTheNVCopies) {
    const std::string address = ownLoopbackAddress(78);
    MainChild child;
    const char* const drained[] = {"NV/suite1/emems/EMEM005.nva", "NV/suite1/emems/EMEM005.nvb",
                                   "NV/suite2/emems/EMEM010.nvb", "NV/suite1/macros/macro001.nva",
                                   "NV/suite2/macros/macro999.nva", "NV/SysConfg.nva"};
    const char* const kept[] = {"NV/Nodes.nva", "NV/Nodes.nvb", "NV/suite1/emems/EMEM005.nvt"};
    child.start(false, {{"FRAME_BIND_ADDRESS", address}, {"FRAME_RAVELNET_DRAIN_TARGET", "0x12345678"}});
    ASSERT_TRUE(child.waitFor("FULLY OPERATIONAL   ", 60000)) << child.out;
    // Written once the start-up load is over, which would have read them.
    for (const char* name : drained) child.drive.write(name, "<x/>");
    for (const char* name : kept) child.drive.write(name, "<x/>");

    sockaddr_in to;
    int fd = ravelnetRequester(address, &to);
    ASSERT_GE(fd, 0);
    const std::string drain = std::string{0, 65, 0, 5} + std::string{0, 0x12, 0x34, 0x56, 0x78};
    EXPECT_TRUE(sendUntilSaid(child, fd, to, drain, "Draining NV files")) << child.out;
    ASSERT_TRUE(child.waitFor("NV RAM has been drained.\n", 60000)) << child.out;
    // The drain's wait is over: the Ravelnet task answers again.
    sockaddr_in replyAt;
    int replies = boundSocket(address, static_cast<uint16_t>(testsupport::ravelnetReplyPort()), &replyAt);
    ASSERT_GE(replies, 0);
    const std::string ask = std::string{0, 1, 0, 2} + std::string{0, 10};
    ASSERT_EQ(sendto(fd, ask.data(), ask.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), ssize_t(ask.size()));
    pollfd answer{replies, POLLIN, 0};
    EXPECT_EQ(poll(&answer, 1, testsupport::withinTestTime(60000)), 1) << child.out;
    close(replies);
    close(fd);
    EXPECT_EQ(child.out.find("not confirmed in time"), std::string::npos) << child.out;
    for (const char* name : drained) EXPECT_FALSE(child.drive.exists(name)) << name;
    for (const char* name : kept) EXPECT_TRUE(child.drive.exists(name)) << name;

    // Drained, the file task takes no job and does not spin for one: it
    // takes no more than a fraction of a processor. (The field task's steady
    // work under the sanitizers takes most of one, so only the file task
    // counts here.)
    std::string perThread;
    EXPECT_LT(busiestThreadTicksInASecond(child.pid, &perThread, "FileOps"), sysconf(_SC_CLK_TCK) / 4)
        << "ticks of the file task in 1 s:" << perThread;
    const size_t first = child.out.find("NV RAM has been drained.");
    EXPECT_EQ(child.out.find("NV RAM has been drained.", first + 1), std::string::npos) << "said once";

    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    expectStoppedLog(child);
}

// The network configuration tool's discovery of the running frame: the
// update folder ends in the size code of the M/E boards that the chassis
// configured, two here (A and C; the option slot's board is none of them).
TEST(MainProcess, TheUpdateFolderCarriesTheSizeOfTheConfiguredMEBoards) {
    using namespace ravelnetbytes;
    const std::string address = ownLoopbackAddress(84);
    MainChild child;
    child.start(false, {{"FRAME_BIND_ADDRESS", address}, {"FRAME_SIM_BOARDS", "A=0x31:0,C=0x31:0,O=0x31:0"}});
    ASSERT_TRUE(child.waitFor("FULLY OPERATIONAL   ", 60000)) << child.out;
    ravelnettool::ToolPeer tool(address);
    ASSERT_TRUE(tool.ready());
    const Bytes identity = item(17, text("SystemA")) + item(12, text("Switcher\\Solvane\\SystemA\\Frame\\250"));
    EXPECT_EQ(hex(tool.ask(item(1, types({17, 12})), header() + u16(2))), hex(header() + item(2, identity)))
        << child.out;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
}

// On an empty drive C the program makes the NV folders, loads a stored
// E-MEM register into the master, announces the end of the load and is
// fully operational from it, long before the field count would make it so;
// an orderly end follows.
TEST(MainProcess, StartupLoadsTheStoredFilesAndBecomesFullyOperational) {
    MainChild child;
    child.drive.write("NV/suite1/emems/EMEM005.nva",
                      "<?xml version=\"1.0\"?>\n<Emem><MasterEmemLevel ID=\"35000001\"/></Emem>\n");
    child.start(false);
    ASSERT_TRUE(child.waitFor("NV LOAD DONE EARLY, FULLY OPERATIONAL", 90000)) << child.out;
    // The field task sees the end of the load as soon as saves are on; the
    // FileOps task says it is operational once its NVDirty task confirmed,
    // so either text may come first.
    ASSERT_TRUE(child.waitFor("SWITCHER FULLY OPERATIONAL\n", 90000)) << child.out;
    const std::string out = child.out;
    // The system configuration takes what the start-up sends it, and so
    // does its peripheral set-up, which shares its identifier.
    EXPECT_EQ(out.find("CSystemConfig"), std::string::npos) << out;
    EXPECT_EQ(out.find("CPeripheralSetup"), std::string::npos) << out;
    // Both connects of the remote aux maps reach every slot, and the loaded
    // slots' surface assignments reach the resource manager.
    EXPECT_EQ(testsupport::occurrences(out, "connectMaps() failed"), 0u) << out;
    EXPECT_EQ(testsupport::occurrences(out, "assignRemoteAuxInstance() failed"), 0u) << out;
    EXPECT_EQ(testsupport::occurrences(out, "assignRemAux() fail"), 0u) << out;
    // The edit-controller and tally lines and the P-Bus II devices start
    // and load quietly.
    for (const char* name : {"CSerialBusDevice", "CEditorDevice", "CPBus2DeviceConfig"})
        EXPECT_EQ(out.find(name), std::string::npos) << name;
    const size_t loading = out.find("Loading EMem reg:5 File...\n");
    const size_t loaded = out.find("Load Complete\n", loading);
    const size_t enabled = out.find("NON VOLATILE SAVES ENABLED\n");
    const size_t operational = out.find("SWITCHER FULLY OPERATIONAL\n");
    const size_t early = out.find("NV LOAD DONE EARLY, FULLY OPERATIONAL");
    ASSERT_NE(loading, std::string::npos) << out;
    EXPECT_LT(out.find("****IOC READY NOTIFICATIONS DONE****"), loading) << "registers wait for the tree";
    EXPECT_LT(loaded, enabled) << out;
    EXPECT_LT(enabled, operational) << out;
    EXPECT_LT(enabled, early) << out;
    // The field-count path (field 4020) never ran.
    EXPECT_EQ(out.find("\n     FULLY OPERATIONAL"), std::string::npos) << out;
    EXPECT_EQ(out.find("FileOps Error"), std::string::npos) << out;
    EXPECT_TRUE(child.drive.exists("NV/suite1/emems/EMEM005.nva")) << "a loaded copy stays";
    for (const char* folder : {"User", "NV/suite1/emems", "NV/suite2/edpms", "NV/suite2/rmems", "NV/suite1/cues",
                               "NV/suite2/srcmem", "NV/srcmem", "WRKMCRO"})
        EXPECT_TRUE(std::filesystem::is_directory(child.drive.host(folder))) << folder;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    expectStoppedLog(child);
}

// A fault ends the program with the dump written and the fault status;
// stop requests while the dump is written change nothing.
TEST(MainProcess, FaultWritesTheDumpAndEndsWithTheFaultStatus) {
    MainChild child;
    child.start(false);
    ASSERT_TRUE(child.waitFor("FULLY OPERATIONAL   ", 60000)) << child.out;
    kill(child.pid, SIGSEGV);
    ASSERT_TRUE(child.waitFor("ExceptionHandler: Memory fault", 60000)) << child.out;
    // Two requests, the second once the first was taken: a second one
    // would end a stop at once.
    kill(child.pid, SIGTERM);
    EXPECT_TRUE(signalTaken(child.pid, SIGTERM, 60000)) << child.out;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitFault) << child.out;
    EXPECT_EQ(child.out.find("Frame program stop"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("ExceptionHandler: Memory fault"), std::string::npos) << child.out;
    EXPECT_NE(child.out.find("System dump completed successfully."), std::string::npos) << child.out;
    EXPECT_NE(child.drive.read("DUMP/DUMP0/CUR-THR.TXT").find("Current thread is"), std::string::npos);
    EXPECT_FALSE(std::filesystem::is_empty(child.drive.host("DUMP/DUMP0")));
}

}  // namespace

// The controller board's start in the running program: the memory probe's
// line and the image store's operating system played from drive C; a stop
// while that load stalls (its file a pipe nobody writes) still ends, in
// time, reporting the task it left.
TEST(MainProcess, ControllerLoadsTheImageStoreAndAStalledLoadDoesNotHoldTheStop) {
    {
        MainChild child;
        child.drive.write("FPGA/qxssa.svf", "SIR 8 TDI (A5);\nSDR 16 TDI (1234);\n");
        child.start(false);
        ASSERT_TRUE(child.waitFor("ImageStore OS/application loaded successfully\n", 60000)) << child.out;
        EXPECT_NE(child.out.find("Loading ImageStore OS/application from \"c:\\FPGA\\qxssa.svf\"\n"),
                  std::string::npos)
            << child.out;
        EXPECT_NE(child.out.find("Memory Size: 0x20000000 (nominal: 0x20000000) bytes\n"), std::string::npos)
            << child.out;
        EXPECT_NE(child.out.find("Boot Switch value: 0x00\n"), std::string::npos) << child.out;
        ASSERT_TRUE(child.waitFor("FULLY OPERATIONAL   ", 60000)) << child.out;
        kill(child.pid, SIGTERM);
        EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    }
    MainChild child;
    std::filesystem::create_directories(child.drive.host("FPGA"));
    ASSERT_EQ(mkfifo(child.drive.host("FPGA/qxssa.svf").c_str(), 0600), 0);
    child.start(false);
    ASSERT_TRUE(child.waitFor("FULLY OPERATIONAL   ", 60000)) << child.out;
    EXPECT_EQ(child.out.find("ImageStore OS/application"), std::string::npos) << child.out;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitIncomplete) << child.out;
    EXPECT_NE(child.out.find("ERROR: task LoadImageStore did not stop; left running.\n"), std::string::npos)
        << child.out;
    EXPECT_NE(child.out.find("CCorvantaFrame::stopForExit: the LoadImageStore task did not end\n"),
              std::string::npos)
        << child.out;
}

// On an empty drive C the frame runs in multi-suite mode, said once, and
// the first background save writes the first-run node (127.0.0.1) to the
// nodes file.
TEST(MainProcess, FirstRunStoresTheDefaultNodeInMultiSuiteMode) {
    MainChild child;
    child.start(false);
    ASSERT_TRUE(child.waitFor("SWITCHER FULLY OPERATIONAL\n", 90000)) << child.out;
    const auto nodesHold = [&](const char* text) {
        for (const char* copy : {"NV/Nodes.nva", "NV/Nodes.nvb"})
            if (child.drive.read(copy).find(text) != std::string::npos) return true;
        return false;
    };
    // A background-save cycle is 5 s; a loaded machine may stretch it many times.
    EXPECT_TRUE(testsupport::waitUntil([&] { return nodesHold(">16777343</param>"); }, 60000)) << child.out;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    EXPECT_EQ(testsupport::occurrences(child.out, "****  MULTISUITES IS ON!  ****"), 1u) << child.out;
    EXPECT_EQ(child.out.find("MULTISUITES IS OFF"), std::string::npos) << child.out;
}

// A first start on an empty drive C: the owners that the start-up notifies
// take what it sends them without a word, and no E-MEM sublevel is started
// twice.
TEST(MainProcess, AFirstStartSaysNothingOfTheStartUpNotices) {
    MainChild child;
    child.firstStart = true;
    child.start(false);
    ASSERT_TRUE(child.waitFor("SWITCHER FULLY OPERATIONAL\n", 90000)) << child.out;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
    std::vector<std::string> unsaid = {
        "ERROR: CFrFeatureCopySwap::processMsg() called with un-supported optype.",
        "ERROR: CCopySwapMgr::processMsg() called with un-supported optype.",
        "ERROR: CFrFeaturePreviewBus::processMsg() called with un-supported optype.",
        "ERROR: CFrFeatureMasterEMem::processMsg() called with un-supported '20' optype.",
        "ERROR: CAuxBusSuiteGroup::processMsg() called with un-supported optype.",
        "ERROR: CSuiteComm::processMsg() called with un-supported optype.",
        "ERROR: CEMemPageHolder: user default register already has a page!",
        "registerSublevel2()  FAILED: duplicate device ID",
        "has no partner channel",
        "ERROR: CMatchDefSrc::processMsg() called with un-supported optype.",
        "ERROR: CSetDefScaler::processMsg() called with un-supported optype.",
        "ERROR: CFrFeatureGpiOutput::processMsg() called with un-supported optype.",
        "ERROR: CEditorInterpreter::processMsg() called with un-supported optype.",
        "ERROR: CPanelProfile::processMsg() called with un-supported optype.",
        "initNotifyIOCReadyAndSetSuiteAssignments() DID=3d0000",
        "ERROR: CFrFeatureImageStoreChannelPair::processMsg() called with un-supported",
        "ERROR: CFrFeatureImageStoreOutput::processMsg() called with un-supported optype.",
        "ERROR: ImageStoreInput::processMsg() called with un-supported optype.",
        "ERROR: ImageStoreInput::deliver() called with no defined ops",
    };
    // The copy/swap container and its five features of either suite.
    for (unsigned suite = 0; suite < 2; ++suite)
        for (unsigned feature = 0; feature <= 5; ++feature) {
            char did[16];
            std::snprintf(did, sizeof did, "%x\n", 0x01000003u | feature << 12 | suite << 8);
            unsaid.push_back(std::string("initNotifyIOCReadyAndSetSuiteAssignments() DID=") + did);
        }
    for (const std::string& text : unsaid) EXPECT_EQ(child.out.find(text), std::string::npos) << text;
}
