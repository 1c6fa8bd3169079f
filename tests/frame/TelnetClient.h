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

}  // namespace mainchild
