/*
 * Picks one block of ports for the process on the first call to uniquePortOffset and derives every
 * other port, the slot number and the settings lists from that offset. The lists become
 * environment variables through setSettingsEnvironment. A child forked after the first call
 * inherits the chosen offset, so parent and child agree on the ports.
 */
#include "tests/support/PortSlots.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>

namespace testsupport {

int uniquePortOffset() {
    // A slot is ours while we hold a socket bound to its claim port, so two
    // processes never share one (the programs a test starts do not hold it).
    static const int offset = [] {
        for (int i = 0; i < kPortSlots; ++i) {
            // The search starts at the pid's own slot and wraps round, so processes with
            // neighbouring pids seldom try the same one first. Slot 3 gives base 20288 and claim
            // port 20289.
            int slot = static_cast<int>((getpid() + i) % kPortSlots);
            int base = kFirstSlotPort + slot * kPortSlotWidth;
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(base + slot::kClaim));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return base;  // kept open
            ::close(fd);
        }
        return kFirstSlotPort + static_cast<int>(getpid() % kPortSlots) * kPortSlotWidth;
    }();
    return offset;
}

int portSlot() { return (uniquePortOffset() - kFirstSlotPort) / kPortSlotWidth; }

// Index 1 gives the second pair and any other index the first: at offset 20288, ports 20298 and
// 20296.
int panelConnectPort(int index) { return uniquePortOffset() + slot::kPanelConnect[index == 1 ? 1 : 0]; }
int panelFirstPort() { return uniquePortOffset() + slot::kPanelFirst; }
bool isSlotPanelPort(int port) {
    // With four pairs the steps 0, 2, 4 and 6 pass; a pair's odd port, a port below the first and
    // step 8 do not.
    const int step = port - panelFirstPort();
    return step >= 0 && step < 2 * slot::kPanelPairs && step % 2 == 0;
}
int ravelnetRequestPort() { return uniquePortOffset() + slot::kRavelnetRequest; }
int ravelnetReplyPort() { return uniquePortOffset() + slot::kRavelnetReply; }
int remoteAuxPort() { return uniquePortOffset() + slot::kRemoteAux; }
int routerPort() { return uniquePortOffset() + slot::kRouter; }

std::vector<std::pair<std::string, std::string>> panelPortSettings() {
    return {{"panel_connect_port_1", std::to_string(panelConnectPort(0))},
            {"panel_connect_port_2", std::to_string(panelConnectPort(1))},
            {"panel_first_port", std::to_string(panelFirstPort())}};
}

std::vector<std::pair<std::string, std::string>> framePortSettings() {
    std::vector<std::pair<std::string, std::string>> settings = panelPortSettings();
    settings.insert(settings.begin(), {"port_offset", std::to_string(uniquePortOffset())});
    settings.emplace_back("ravelnet_request_port", std::to_string(ravelnetRequestPort()));
    settings.emplace_back("ravelnet_reply_port", std::to_string(ravelnetReplyPort()));
    settings.emplace_back("remote_aux_port", std::to_string(remoteAuxPort()));
    settings.emplace_back("router_port", std::to_string(routerPort()));
    return settings;
}

void setSettingsEnvironment(const std::vector<std::pair<std::string, std::string>>& settings, bool replace) {
    for (const auto& kv : settings) {
        std::string name = "FRAME_";
        // router_port becomes FRAME_ROUTER_PORT. The cast to unsigned char is needed because
        // toupper is undefined for negative values other than EOF.
        for (char c : kv.first) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        setenv(name.c_str(), kv.second.c_str(), replace ? 1 : 0);
    }
}

void endWithParent(pid_t parent) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the signal was asked for.
    if (getppid() != parent) _exit(127);
}

}  // namespace testsupport
