// The running program streams tally on its defaults: the contact tally line
// holds channel 6 (UART 4) at baud index 7, so the far end gets records,
// end markers and source names every two fields.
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

TEST(TallyStreamProcess, TheDefaultTallyLineCarriesTheStream) {
    const int port = testsupport::uniquePortOffset() + 18;
    mainchild::MainChild child;
    child.start(false, {{"FRAME_UART_FAR_ENDS", "6=tcp:" + std::to_string(port)}});
    ASSERT_TRUE(testsupport::waitForTcpListener(port, 90000)) << child.out.substr(0, 3000);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << child.printed();
    // A name record of a source with its default name: FC F1, the number,
    // "Source <n>" in twelve bytes; and the field's end marker.
    std::string got;
    auto hasName = [&] {
        for (size_t at = got.find("\xFC\xF1"); at != std::string::npos && at + 21 <= got.size();
             at = got.find("\xFC\xF1", at + 1)) {
            const int n = static_cast<uint8_t>(got[at + 2]);
            const std::string name = "Source " + std::to_string(n);
            if (n >= 1 && n <= 96 && got.compare(at + 3, name.size(), name) == 0) return true;
        }
        return false;
    };
    EXPECT_TRUE(testsupport::waitUntil(
        [&] {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                char c[512];
                const ssize_t n = ::read(fd, c, sizeof c);
                if (n > 0) got.append(c, static_cast<size_t>(n));
            }
            return hasName() && got.find("\xFD\xF2") != std::string::npos;
        },
        60000))
        << got.size() << " bytes\n" << child.printed();
    close(fd);
}

}  // namespace
