// The frame program started on a test process's port slot binds only ports
// of that slot, so test processes running side by side never meet: read
// from the running program's own sockets (/proc/<pid>/fd matched to the
// kernel's socket tables), not from the settings it was given.
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frame/MainChild.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::MainChild;

struct BoundPort {
    std::string table;  // tcp, tcp6, udp, udp6
    int port;
    bool listening;  // TCP only
    bool operator<(const BoundPort& o) const {
        return std::tie(table, port, listening) < std::tie(o.table, o.port, o.listening);
    }
};

// The host's ephemeral ports, which it gives a socket that is bound to port
// 0 or connects unbound.
std::pair<int, int> ephemeralPorts() {
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    int low = 32768, high = 60999;
    in >> low >> high;
    return {low, high};
}

// The inodes of the sockets the process holds open.
std::set<unsigned long> socketInodes(pid_t pid) {
    std::set<unsigned long> inodes;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            char target[64];
            const ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            unsigned long inode = 0;
            if (std::sscanf(target, "socket:[%lu]", &inode) == 1) inodes.insert(inode);
        }
        closedir(d);
    }
    return inodes;
}

// The local ports of the process's IP sockets: the lines of its network
// namespace's tables whose inode it holds.
std::set<BoundPort> boundPorts(pid_t pid) {
    const std::set<unsigned long> inodes = socketInodes(pid);
    std::set<BoundPort> ports;
    for (const char* table : {"tcp", "tcp6", "udp", "udp6"}) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/net/" + table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits;
            unsigned long uid = 0, timeout = 0, inode = 0;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            const size_t colon = local.rfind(':');
            if (!fields || colon == std::string::npos || !inodes.count(inode)) continue;
            const int port = std::stoi(local.substr(colon + 1), nullptr, 16);
            const bool tcp = table[0] == 't';
            ports.insert({table, port, tcp && state == "0A"});
        }
    }
    return ports;
}

bool holds(const std::set<BoundPort>& seen, const char* table, int port) {
    for (const BoundPort& b : seen)
        if (b.table == table && b.port == port && (b.table[0] != 't' || b.listening)) return true;
    return false;
}

// main, run as the other process tests run it, with a panel connected so
// that it has bound a panel pair too: every port its sockets hold lies in
// its slot, or is one the host chose (a client's, or a bind to port 0; a
// port asked for among those would pass unseen, as the slots lie below them).
TEST(PortSlotProcess, EveryPortTheStartedFrameBindsLiesInItsSlot) {
    const auto ephemeral = ephemeralPorts();
    ASSERT_LT(testsupport::kHighestPortOfAnySlot, ephemeral.first)
        << "the host's ephemeral ports (" << ephemeral.first << " on) reach the port slots";
    rdptest::Winsock winsock;
    MainChild child;
    rdptest::RawPanel panel{static_cast<uint16_t>(testsupport::uniquePortOffset() + 40)};
    child.start(false);
    ASSERT_TRUE(child.waitFor("SWITCHER FULLY OPERATIONAL", 180000)) << child.out;
    panel.frameSaid = child.said();
    const uint16_t pair = panel.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P1");
    // The frame's first pair, unless it gave up or refused a connection of
    // the panel's before, each of which took a pair.
    ASSERT_EQ(pair, testsupport::panelFirstPort() + 2 * (panel.pairsTaken() - 1)) << child.out;

    // What the program is known to bind, by its settings: once all of it
    // shows, the sockets read are the program's.
    const int offset = testsupport::uniquePortOffset();
    const std::vector<std::pair<const char*, int>> known = {
        {"tcp", offset + 21},
        {"tcp", offset + 23},
        {"tcp", offset + 80},
        {"udp", testsupport::panelConnectPort(0)},
        {"udp", testsupport::panelConnectPort(1)},
        {"udp", pair},
        {"udp", pair + 1},
        {"udp", testsupport::ravelnetRequestPort()},
        {"udp", testsupport::remoteAuxPort()},
    };
    // Every socket seen while waiting counts, not only the last look's.
    std::set<BoundPort> seen;
    const bool allShown = testsupport::waitUntil(
        [&] {
            for (const BoundPort& b : boundPorts(child.pid)) seen.insert(b);
            for (const auto& k : known)
                if (!holds(seen, k.first, k.second)) return false;
            return true;
        },
        60000);
    std::string all;
    for (const BoundPort& b : seen) all += " " + b.table + ":" + std::to_string(b.port) + (b.listening ? "L" : "");
    ASSERT_TRUE(allShown) << "sockets of main:" << all << "\n" << child.out;

    std::string outside;
    for (const BoundPort& b : seen) {
        const bool inSlot = b.port >= offset && b.port < offset + testsupport::kPortSlotWidth;
        const bool hostChosen = b.port >= ephemeral.first && b.port <= ephemeral.second;
        if (!inSlot && !hostChosen) outside += " " + b.table + ":" + std::to_string(b.port);
    }
    EXPECT_EQ(outside, "") << "outside the slot " << offset << " to " << offset + testsupport::kPortSlotWidth - 1
                           << "; all of main's sockets:" << all;
}

// Whether the process has ended: gone, or a zombie its new parent has not
// reaped yet.
bool ended(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return true;
    const char state = stat[close + 2];
    return state == 'Z' || state == 'X';
}

// A test that ctest kills at its time-out must not leave its frame holding
// the slot's ports, which the slot's next holder then cannot bind.
TEST(PortSlotProcess, AStartedFrameEndsWithTheTestProcessThatStartedIt) {
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // The test process, killed once its frame runs.
        close(report[0]);
        MainChild child;
        child.start(false);
        // Its report comes well before the end of the test's time.
        const bool running = child.waitFor("SWITCHER FULLY OPERATIONAL",
                                           std::max(0, std::min(180000, testsupport::withinTestTime(-1) - 30000)));
        // The frame's pid and drive, and when it did not start what it
        // printed; a NUL ends the report.
        const std::string line = (running ? std::to_string(child.pid) : std::string("0")) + " " +
                                 child.drive.hostRoot() + "\n" + (running ? "" : child.out) + std::string(1, '\0');
        if (write(report[1], line.data(), line.size()) < 0) _exit(2);
        raise(SIGKILL);
    }
    close(report[1]);
    const std::string reported = mainchild::readFor(report[0], 240000, std::string(1, '\0'));
    std::istringstream line(reported);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(test, &status, 0), test);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    pid_t frame = 0;
    std::string root;
    line >> frame >> root;
    if (!root.empty()) std::filesystem::remove_all(root);
    ASSERT_GT(frame, 0) << "the frame did not start:\n" << reported;
    const bool gone = testsupport::waitUntil([&] { return ended(frame); }, 60000);
    if (!gone) kill(frame, SIGKILL);
    EXPECT_TRUE(gone) << "the frame outlived the test process that started it";
}

}  // namespace
