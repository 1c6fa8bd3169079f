// For the tests that run main with one UART's far end on a TCP port
// (uart_far_ends C=tcp:PORT): the start with a panel connected and logged
// in as EIC, and a client of the far end through the platform's sockets.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/support/TestSupport.h"

namespace uartfarend {

// The line's bytes as the far end reads them.
struct Client {
    ws::SOCKET s = ws::INVALID_SOCKET;
    ~Client() {
        if (s != ws::INVALID_SOCKET) ws::closesocket(s);
    }
    bool connectTo(int port) {
        s = ws::socket(AF_INET, SOCK_STREAM, 0);
        ws::sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = ws::inet_addr("127.0.0.1");
        return s != ws::INVALID_SOCKET && ws::connect(s, reinterpret_cast<const ws::sockaddr*>(&a), sizeof a) == 0;
    }
    // What came within 10 ms (empty when nothing).
    std::vector<uint8_t> read() {
        ws::fd_set readable;
        FD_ZERO(&readable);
        FD_SET(s, &readable);
        const ws::timeval wait{0, 10000};
        if (ws::select(0, &readable, nullptr, nullptr, &wait) <= 0) return {};
        char c[512];
        const int n = ws::recv(s, c, sizeof c, 0);
        return n > 0 ? std::vector<uint8_t>(c, c + n) : std::vector<uint8_t>();
    }
    bool send(const std::vector<uint8_t>& bytes) {
        return ws::send(s, reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), 0) == int(bytes.size());
    }
};

// One run of main with the channel's far end on a TCP port: the panel
// ("P1") and the far end's client (a Client or one built on it).
template <class Far>
struct Run {
    rdptest::Winsock winsock;
    mainchild::MainChild child;
    rdptest::RawPanel panel{static_cast<uint16_t>(testsupport::uniquePortOffset() + 40)};
    Far far;

    // Starts main, connects the panel as EIC and the client to the far end.
    void start(int channel, int port) {
        child.start(false, {{"FRAME_UART_FAR_ENDS", std::to_string(channel) + "=tcp:" + std::to_string(port)}});
        ASSERT_TRUE(child.waitFor("Start connection monitors", 90000)) << child.out.substr(0, 3000);
        panel.frameSaid = child.said();
        ASSERT_NE(panel.connectWhenOpen(static_cast<uint16_t>(testsupport::panelConnectPort(0)), "P1"), 0)
            << child.out.substr(0, 3000);
        ASSERT_FALSE(panel.loginAsEIC().empty()) << child.out.substr(0, 3000);
        ASSERT_TRUE(testsupport::waitForTcpListener(port, 60000)) << child.out.substr(0, 3000);
        ASSERT_TRUE(far.connectTo(port));
    }
    // SIGTERM: main stops in order.
    void stop() {
        kill(child.pid, SIGTERM);
        EXPECT_EQ(child.wait(60000), platform::kExitStopped)
            << child.out.substr(child.out.size() > 3000 ? child.out.size() - 3000 : 0);
    }
};

}  // namespace uartfarend
