// The running program's simulation bridges its UARTs out of the process as
// the setting uart_far_ends says: a telnet peer on its port is answered
// (every option refused), and a malformed entry is reported and ignored.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/frame/MainChild.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(UartFarEndsProcess, TelnetFarEndAnswersAndMalformedEntriesAreReported) {
    // Below the 20 to 80 that the program's services take of this slot.
    const int port = testsupport::uniquePortOffset() + 19;
    mainchild::MainChild child;
    child.start(false, {{"FRAME_UART_FAR_ENDS", "5=telnet:" + std::to_string(port) + ",12=tcp:1"}});
    ASSERT_TRUE(child.waitFor("uart_far_ends: entry '12=tcp:1' ignored", 90000)) << child.out;
    ASSERT_TRUE(testsupport::waitForTcpListener(port, 60000)) << child.out.substr(0, 3000);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << child.printed();
    const uint8_t request[3] = {0xFF, 0xFD, 0x01};  // DO ECHO
    ASSERT_EQ(::write(fd, request, 3), 3);
    std::string got;
    ASSERT_TRUE(testsupport::waitUntil([&] {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10) > 0) {
            char c[64];
            const ssize_t n = ::read(fd, c, sizeof c);
            if (n > 0) got.append(c, static_cast<size_t>(n));
        }
        return got.find("\xFF\xFC\x01") != std::string::npos;  // WONT ECHO
    }, 60000)) << child.printed();
    close(fd);
}

}  // namespace
