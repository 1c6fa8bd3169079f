// The update program under the boot loader, driven as the network
// configuration tool drives it: a UDP peer on loopback (the system has no
// client of the protocol) and the system's own TFTP server for the download.
#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtos.h"
#include "renova/RenovaDevice.h"
#include "tests/frame/MainChild.h"
#include "tests/frame/RavelnetBytes.h"
#include "tests/frame/RavelnetTool.h"
#include "tests/renova/BootLoaderRun.h"
#include "tests/support/TestSupport.h"

namespace {

using ravelnettool::ToolPeer;
using renovatest::BootLoaderRun;

using namespace ravelnetbytes;
const Bytes kHeader = header();

std::map<std::string, std::string> folderFiles(const std::string& folder) {
    std::map<std::string, std::string> files;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            std::ifstream in(folder + "/" + e->d_name, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            files[e->d_name] = s.str();
        }
        closedir(dir);
    }
    return files;
}

// The identity, a new name into the EEPROM, the drain command's cases, and
// a drain with reset after S1 was cleared: the boot loader then starts the
// frame program on the drained drive, the node files kept.
TEST(RenovaTool, IdentityNameAndDrainThroughTheBootLoader) {
    const std::string address = mainchild::ownLoopbackAddress(82);
    BootLoaderRun run;
    run.start("S1", {{"FRAME_BIND_ADDRESS", address}});
    ASSERT_TRUE(run.child.waitFor("Ravelnet Client starting", 60000)) << run.child.out;
    const pid_t renova = run.waitForProgram("renova");
    ASSERT_GT(renova, 0) << run.child.out;
    ToolPeer tool(address);
    ASSERT_TRUE(tool.ready());

    // The identity's items; each discovery below asks another list of them,
    // so that its answer is its own and no late answer to an earlier one.
    const std::map<unsigned, Bytes> identityItems = {{9, text("Solvane Frame")},
                                                      {10, text("1.0")},
                                                      {11, text(renova::buildDate())},
                                                      {12, text("Switcher\\Solvane\\RENOVA\\Frame\\000")},
                                                      {17, text("RENOVA")}};
    const auto identity = [&](const std::vector<unsigned>& items) {
        Bytes held;
        for (unsigned t : items) held += item(t, identityItems.at(t));
        return hex(kHeader + item(2, held));
    };
    const auto discovered = [&](const std::vector<unsigned>& items) { return hex(tool.discover(items)); };
    EXPECT_EQ(discovered({9, 10, 11, 12, 17}), identity({9, 10, 11, 12, 17})) << run.child.out;

    // The name reaches the chassis EEPROM's file; the program still says RENOVA.
    const std::string eeprom = run.child.drive.host("eeprom");
    const auto before = folderFiles(eeprom);
    // The reply gives the name as set, as main's does: the device is asked
    // again only by the next discovery.
    EXPECT_EQ(hex(tool.ask(item(3, item(17, text("Studio B"))), kHeader + u16(24))),
              hex(kHeader + item(24, u32(0)) + item(4, item(17, text("Studio B")))));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            for (const auto& f : folderFiles(eeprom))
                if (f.second != before.at(f.first) && f.second.find("Studio B") != std::string::npos) return true;
            return false;
        },
        60000))
        << run.child.out;
    EXPECT_EQ(discovered({17, 12, 11, 10, 9}), identity({17, 12, 11, 10, 9})) << run.child.out;

    // Item 65 with the default target: other targets and lengths do
    // nothing; {0, FF FF FF FF} drains and the program goes on.
    run.child.drive.write("NV/SysConfg.nva", "<SystemConfig/>");
    run.child.drive.write("NV/Nodes.nva", "<PersistentNodes/>");
    run.child.drive.write("NV/suite1/Nodes.nvb", "<PersistentNodes/>");
    run.child.drive.write("NV/suite1/NODES.NVA", "<PersistentNodes/>");
    run.child.drive.write("NV/suite1/emems/EMEM001.nva", "<Emem/>");
    for (const Bytes& ignored : {item(65, Bytes("\x00\x4E\x56\x44\x52", 5)), item(65, Bytes("\x01\xFF\xFF\xFF\xFE", 5)),
                                 item(65, Bytes("\x00\xFF\xFF\xFF\xFF\x00", 6))})
        tool.send(ignored);
    // Answered after them: the program has taken them by the time it
    // answers this, and has printed what a drain prints before it.
    EXPECT_EQ(discovered({10, 17}), identity({10, 17})) << run.child.out;
    run.child.takeOutput(0);
    EXPECT_TRUE(run.child.drive.exists("NV/SysConfg.nva"));
    EXPECT_TRUE(run.child.drive.exists("NV/suite1/emems/EMEM001.nva"));
    EXPECT_EQ(run.child.out.find("Draining NV files"), std::string::npos) << run.child.out;
    tool.send(item(65, Bytes("\x00\xFF\xFF\xFF\xFF", 5)));
    ASSERT_TRUE(run.child.waitFor(" Draining NV files.", 60000)) << run.child.out;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            return !run.child.drive.exists("NV/suite1/emems/EMEM001.nva") &&
                   !run.child.drive.exists("NV/SysConfg.nva");
        },
        60000))
        << run.child.out;
    // Drained, the program answers a request sent after the drain.
    EXPECT_EQ(discovered({11, 9, 17}), identity({11, 9, 17})) << run.child.out;
    EXPECT_EQ(run.program("renova"), renova);

    // Drain and reset, S1 cleared meanwhile: main starts on the drained drive.
    run.child.drive.write("NV/SysConfg.nva", "<SystemConfig/>");
    run.setSwitches("");
    tool.send(item(65, Bytes("\x01\xFF\xFF\xFF\xFF", 5)));
    ASSERT_TRUE(run.child.waitFor("tools/run: frame reset, starting the program the boot switches select", 60000))
        << run.child.out;
    for (const char* gone : {"NV/SysConfg.nva", "NV/suite1/NODES.NVA", "NV/suite1/emems/EMEM001.nva"})
        EXPECT_FALSE(run.child.drive.exists(gone)) << gone;
    for (const char* kept : {"NV/Nodes.nva", "NV/suite1/Nodes.nvb"}) EXPECT_TRUE(run.child.drive.exists(kept)) << kept;
    const pid_t main = run.waitForProgram("main");
    ASSERT_GT(main, 0) << run.child.out;
    ASSERT_TRUE(run.child.waitFor("Switcher processing frame, frame program\n", 120000)) << run.child.out;
    ASSERT_TRUE(run.waitForCount("Ravelnet Client starting", 2, 120000)) << run.child.out;
    kill(main, SIGTERM);
    EXPECT_EQ(run.child.wait(60000), platform::kExitStopped) << run.child.out;
}

// The system's TFTP server, serving a folder, ended and reaped with the
// test.
class TftpServer {
public:
    ~TftpServer() { stop(); }
    void start(const char* server, const std::string& listen, const std::string& folder) {
        mStatus = -1;
        const pid_t parent = getpid();
        mPid = fork();
        if (mPid == 0) {
            testsupport::endWithParent(parent);
            execl(server, server, "--foreground", "--listen", "--address", listen.c_str(), "--secure", "--user", "root",
                  folder.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    bool running() { return mPid > 0 && !reaped(); }
    // Whether it answers a read request at the address and port within 60 s:
    // a file that is not there is answered with an error packet, which
    // leaves no transfer behind. False at once when the server has ended.
    bool answers(const std::string& address, uint16_t port) {
        const int s = socket(AF_INET, SOCK_DGRAM, 0);
        if (s < 0) return false;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        static const char request[] = "\0\x01no-such-file\0octet";
        bool answered = false;
        const int bound = testsupport::withinTestTime(60000);
        for (int waited = 0; !answered && waited < bound && running(); waited += 250) {
            sendto(s, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            pollfd p{s, POLLIN, 0};
            char reply[516];
            answered = poll(&p, 1, 250) == 1 && recv(s, reply, sizeof reply, 0) >= 4 && reply[0] == 0 &&
                       (reply[1] == 3 || reply[1] == 5);
        }
        close(s);
        return answered;
    }
    // How it ended, for the message when it never answered.
    std::string ending() {
        if (mPid < 0) return "it could not be started";
        if (running()) return "it was running but did not answer in 60 s";
        if (WIFEXITED(mStatus)) return "it exited with status " + std::to_string(WEXITSTATUS(mStatus));
        return "it ended by signal " + std::to_string(WTERMSIG(mStatus));
    }
    void stop() {
        if (mPid <= 0) return;
        if (!reaped()) {
            kill(mPid, SIGTERM);
            waitpid(mPid, &mStatus, 0);
        }
        mPid = -1;
    }

private:
    bool reaped() { return mStatus != -1 || waitpid(mPid, &mStatus, WNOHANG) == mPid; }
    pid_t mPid = -1;
    int mStatus = -1;
};

// The download from the system's TFTP server: item 25 with 35 fetches the
// file byte for byte into C:\TFTPFile.bin, the status reaches 100, and the
// reset after it has the boot loader start the program again.
TEST(RenovaTool, DownloadsFromTheSystemTftpServer) {
    const char* server = "/usr/sbin/in.tftpd";
    if (access(server, X_OK) != 0) {
        if (getenv("CI")) FAIL() << server << " is missing (tools/deps.sh installs tftpd-hpa)";
        GTEST_SKIP() << server << " is missing (tools/deps.sh installs tftpd-hpa)";
    }
    // The server sets its user's groups on each transfer, which only root may.
    if (geteuid() != 0) {
        if (getenv("CI")) FAIL() << server << " serves only when run as root";
        GTEST_SKIP() << server << " serves only when run as root";
    }
    const std::string address = mainchild::ownLoopbackAddress(83);
    BootLoaderRun run;
    // The server's folder, outside drive C.
    const std::string folder = run.child.drive.host("tftp-root");
    ASSERT_EQ(system(("mkdir -p '" + folder + "/sw'").c_str()), 0);
    std::string file(700 * 1024 + 123, '\0');
    std::mt19937 random(230);
    for (char& c : file) c = char(random());
    std::ofstream(folder + "/sw/frame.bin", std::ios::binary) << file;
    run.child.drive.write("TFTPFile.bin", "old");

    // The frame fetches from the tool's address. The server resolves its
    // listen address with the address-configuration rule, which finds no
    // IPv4 address on a host whose only one is loopback: it then exits at
    // once, and listening on every address is what is left.
    const uint16_t port = uint16_t(69 + testsupport::uniquePortOffset());
    TftpServer tftpd;
    std::string why;
    for (const std::string& listen : {address + ":" + std::to_string(port), ":" + std::to_string(port)}) {
        tftpd.start(server, listen, folder);
        if (tftpd.answers(address, port)) break;
        why += "; with --address " + listen + " " + tftpd.ending();
        tftpd.stop();
    }
    if (!tftpd.running()) {
        const std::string message = std::string(server) + " did not listen" + why +
                                    ". It exits with status 66 when it cannot resolve its listen address, as on a "
                                    "host whose only IPv4 address is loopback; it gives its reasons to the system log";
        if (getenv("CI")) FAIL() << message;
        GTEST_SKIP() << message;
    }

    run.start("S1", {{"FRAME_BIND_ADDRESS", address}});
    ASSERT_TRUE(run.child.waitFor("Ravelnet Client starting", 60000)) << run.child.out;
    ToolPeer tool(address);
    ASSERT_TRUE(tool.ready());
    const Bytes idle = kHeader + item(27, item(24, u32(0)) + item(34, u32(0)));
    const Bytes complete = kHeader + item(27, item(24, u32(0)) + item(34, u32(100)));
    // Once the client answers, one request: each would start the download anew.
    ASSERT_NE(tool.ask(item(1, u16(17))), "") << run.child.out;
    tool.send(item(25, item(24, u32(0)) + item(33, text("sw/frame.bin")) + item(35, Bytes(1, '\x01'))));
    EXPECT_EQ(hex(tool.replyOf(kHeader + u16(27), 60000)), hex(idle)) << run.child.out;
    ASSERT_TRUE(run.child.waitFor("SoftwareUpdate: LoadSoftware()\n", 60000)) << run.child.out;
    Bytes status;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            tool.send(item(26, item(24, u32(0))));
            status = tool.reply(250);
            return status == complete;
        },
        60000))
        << hex(status) << run.child.out;
    EXPECT_TRUE(run.child.drive.read("TFTPFile.bin") == file) << run.child.drive.read("TFTPFile.bin").size();
    EXPECT_FALSE(run.child.drive.exists("TFTPFile.part"));
    ASSERT_TRUE(run.child.waitFor("tools/run: frame reset, starting the program the boot switches select", 60000))
        << run.child.out;
    // The second start: its client up, its stop handler with it.
    ASSERT_TRUE(run.waitForCount("Ravelnet Client starting", 2, 60000)) << run.child.out;
    const pid_t again = run.waitForProgram("renova");
    ASSERT_GT(again, 0) << run.child.out;
    EXPECT_EQ(run.child.out.find("failed:"), std::string::npos) << run.child.out;
    kill(again, SIGTERM);
    EXPECT_EQ(run.child.wait(60000), platform::kExitStopped) << run.child.out;
}

}  // namespace
