// An M/E's console test page in the running program, reached over telnet:
// the Debug menu's feature tests, suite 1, M/E 1, and out again.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtos.h"
#include "tests/frame/MainChild.h"
#include "tests/support/TestSupport.h"

namespace {

using mainchild::MainChild;

class TelnetClient {
public:
    ~TelnetClient() {
        if (mFd >= 0) ::close(mFd);
    }
    // Tries until the server takes the connection or the time is up.
    bool connectWithin(int port, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            mFd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(mFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
            ::close(mFd);
            mFd = -1;
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 100);
        }
        return false;
    }
    void send(const std::string& text) { ASSERT_EQ(ssize_t(text.size()), ::write(mFd, text.data(), text.size())); }
    // Everything received until the text holds `part` (or the time-out).
    std::string until(const std::string& part, int ms = 10000) {
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.find(part) == std::string::npos) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     end - std::chrono::steady_clock::now())
                                     .count());
            pollfd p{mFd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
            char buffer[512];
            const ssize_t n = ::read(mFd, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, size_t(n));
        }
        return got;
    }

private:
    int mFd = -1;
};

// The number a menu listing gives an item.
std::string itemNumber(const std::string& listing, const std::string& item) {
    std::smatch m;
    if (std::regex_search(listing, m, std::regex("\\[ *([0-9]+)\\] " + item))) return m[1];
    return "";
}

TEST(METestPageProcess, ReachedOverTelnet) {
    MainChild child;
    child.start(false);
    TelnetClient c;
    ASSERT_TRUE(c.connectWithin(23 + testsupport::uniquePortOffset(), 90000)) << child.out;
    ASSERT_NE(c.until("C:\\>", 30000).find("C:\\>"), std::string::npos);
    // The frame adds its Debug items once the application has started; until
    // then the menu is left (to the telnet prompt) and asked for again.
    std::string items, featureTests;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (featureTests.empty() && std::chrono::steady_clock::now() < end) {
        c.send("dbg\r");
        const std::string top = c.until("Exit");
        const std::string debug = itemNumber(top, "Debug");
        ASSERT_FALSE(debug.empty()) << top;
        c.send(debug + "\r");
        items = c.until("Debug>");
        featureTests = itemNumber(items, "Feature Tests");
        if (featureTests.empty()) {
            c.send("x\r");
            c.until("C:\\>", 2000);
            c.until("never sent", 500);
        }
    }
    ASSERT_FALSE(featureTests.empty()) << items;
    c.send(featureTests + "\r");
    c.until("Which Suite? (1, 2) ");
    // Over telnet a key is read as a line.
    c.send("1\r");
    // The resource manager is built early in the start; its page lists the
    // M/Es once it exists.
    const std::string suitePage = c.until("Exit", 60000);
    ASSERT_NE(suitePage.find("Feature Tests    Suite 1"), std::string::npos) << suitePage;
    c.send("1\r");
    const std::string mePage = c.until("[21] MEMode      [ x] Exit");
    EXPECT_NE(mePage.find("ME1 "), std::string::npos) << mePage;
    for (const char* entry : {" Feature Tests", "[ 1] Keyer1     [ 2] Keyer2", "[16] Partition 1",
                              "[19] Local EMem  [20] Bkgd EMem   [15] Sublevel"})
        EXPECT_NE(mePage.find(entry), std::string::npos) << entry << "\n" << mePage;
    c.send("1\r");
    EXPECT_NE(c.until("[21] MEMode      [ x] Exit").find("Keyer 1 "), std::string::npos);
    c.send("x\r");
    EXPECT_NE(c.until("Exit").find("Feature Tests    Suite 1"), std::string::npos);
    c.send("x\r");
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(60000), platform::kExitStopped) << child.out;
}

}  // namespace
