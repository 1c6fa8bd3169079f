// A telnet client of the running program's console, and the number a menu
// listing gives an item.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>

#include <gtest/gtest.h>

namespace mainchild {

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
    // Goes away without a word, as a client whose connection dropped.
    void close() {
        if (mFd >= 0) ::close(mFd);
        mFd = -1;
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
inline std::string itemNumber(const std::string& listing, const std::string& item) {
    std::smatch m;
    if (std::regex_search(listing, m, std::regex("\\[ *([0-9]+)\\] " + item))) return m[1];
    return "";
}

// Opens the Debug menu's feature tests of a suite ("1" or "2") once the
// application has added its own Debug items ("Field Timing" first; until
// then the menu is left, to the telnet prompt, and asked for again); the
// suite page's text, or what was seen when it did not open.
inline std::string openFeatureTests(TelnetClient& c, const std::string& suite) {
    std::string items, featureTests;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (items.find("Field Timing") == std::string::npos && std::chrono::steady_clock::now() < end) {
        c.send("dbg\r");
        const std::string top = c.until("Exit");
        const std::string debug = itemNumber(top, "Debug");
        if (debug.empty()) return top;
        c.send(debug + "\r");
        items = c.until("Debug>");
        featureTests = itemNumber(items, "Feature Tests");
        if (items.find("Field Timing") == std::string::npos) {
            c.send("x\r");
            c.until("C:\\>", 2000);
            c.until("never sent", 500);
        }
    }
    if (featureTests.empty()) return items;
    c.send(featureTests + "\r");
    c.until("Which Suite? (1, 2) ");
    // Over telnet a key is read as a line.
    c.send(suite + "\r");
    // The resource manager is built early in the start; its page lists its
    // objects once it exists.
    return c.until("Exit", 60000);
}

}  // namespace mainchild
