// Port slots: each test process, and each benchmark that starts a frame,
// holds kPortSlotWidth ports of its own, so that processes running side by
// side (ctest -j) never meet. A slot's ports above its offset:
//   1         the slot's claim, held while the process runs
//   2, 3      Ravelnet's request and reply ports
//   5         the remote aux panels' port
//   8 to 11   the panel link's two connect port pairs
//   12 to 19  the pairs the frame hands to panels (kPanelPairs of them)
//   20 to 80  the frame's services below 1024, moved by port_offset
//             (platform/services.h)
//   63        the router that router control connects to
// The rest are the tests' own, for sockets that play panels, serial far
// ends and the like (panel pairs beyond the second share 16 to 19 with
// some of those: a test uses one or the other).
// Compiled into the test support and into the benchmarks.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/services.h"

namespace testsupport {

namespace slot {
constexpr int kClaim = 1;
constexpr int kRavelnetRequest = 2;
constexpr int kRavelnetReply = 3;
constexpr int kRemoteAux = 5;
constexpr int kPanelConnect[2] = {8, 10};
constexpr int kPanelFirst = 12;
// The most panels a test connects to one frame: each request takes the
// next pair, so a frame that handed out more would reach the services'.
constexpr int kPanelPairs = 4;
constexpr int kRouter = 63;
}  // namespace slot

// The highest port above its offset that a process uses: what the frame
// binds or reaches with the slot's settings (a pair's odd port included).
constexpr int kHighestSlotPortUsed =
    std::max({slot::kClaim, slot::kRavelnetReply, slot::kRemoteAux, slot::kPanelConnect[1] + 1,
              slot::kPanelFirst + 2 * slot::kPanelPairs - 1, slot::kRouter, int(platform::highestServicePort())});
constexpr int kPortSlotWidth = 96;
static_assert(kPortSlotWidth > kHighestSlotPortUsed, "a slot's ports would reach the next slot's");
static_assert(slot::kPanelFirst + 2 * slot::kPanelPairs <= platform::lowestServicePort(),
              "the panel pairs would reach the services' ports");

constexpr int kFirstSlotPort = 20000;
// Every slot's ports lie below the host's ephemeral ports (32768 on), which
// client sockets take.
constexpr int kPortSlots = (32768 - kFirstSlotPort - kHighestSlotPortUsed - 1) / kPortSlotWidth + 1;
constexpr int kHighestPortOfAnySlot = kFirstSlotPort + (kPortSlots - 1) * kPortSlotWidth + kHighestSlotPortUsed;

// This process's slot's offset: its first port, which is the port_offset of
// the frames it starts.
int uniquePortOffset();
// The number of this process's slot (0 up), for things that must differ
// between processes the way the ports do.
int portSlot();

// The panel link's UDP ports for this process: the connect ports and the
// first panel port, which panels then get in steps of 2.
int panelConnectPort(int index);
int panelFirstPort();
// Whether the port is one of the pairs the frame may hand a panel.
bool isSlotPanelPort(int port);
// Ravelnet's UDP ports, for ravelnet_request_port and ravelnet_reply_port.
int ravelnetRequestPort();
int ravelnetReplyPort();
// The remote aux panels' UDP port, for remote_aux_port.
int remoteAuxPort();
// The router's TCP port, for router_port.
int routerPort();

// The settings that name the panel link's ports.
std::vector<std::pair<std::string, std::string>> panelPortSettings();
// Every port setting of a frame: port_offset and the settings above, so
// that all a frame binds or reaches lies in the slot. Every test program
// starts with all of them but port_offset in its environment
// (ProcessPorts.cpp).
std::vector<std::pair<std::string, std::string>> framePortSettings();
// Each setting as its FRAME_ environment value, for a child that runs a
// program (the list made before the fork, where the slot is claimed); with
// replace false a value already there stays.
void setSettingsEnvironment(const std::vector<std::pair<std::string, std::string>>& settings, bool replace = true);
// For a forked child that runs a program binding the slot's ports: it is
// killed when the test process (parent) ends, so a test killed by a
// time-out leaves no frame holding ports that the slot's next holder binds.
// The kernel ties it to the thread that forked: fork from a thread that
// lives as long as the test (its main thread). Call it in the child before
// exec.
void endWithParent(pid_t parent);

}  // namespace testsupport
