// Shared set-up of the fuzz targets of the network services: drive C in a
// fresh temporary folder, a free port offset, and one exchange with a
// service over a real loopback connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/settings.h"

namespace fuzzsupport {

// The folder that holds drive C ("<folder>/c"), so a test can see whether
// anything was written beside the drive.
inline std::string makeDrive() {
    char tmpl[] = "/tmp/frame-fuzz-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) __builtin_trap();
    std::string folder = dir;
    std::filesystem::create_directories(folder + "/c");
    platform::settings::set("drive_c", folder + "/c");
    return folder;
}

inline void writeFile(const std::string& path, const std::string& contents) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Nothing but drive C in its folder, and the file beside it unchanged.
inline void checkConfined(const std::string& folder, const std::string& besideName, const std::string& beside) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (name != "c" && name != besideName) __builtin_trap();
    }
    std::ifstream in(folder + "/" + besideName, std::ios::binary);
    std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (now != beside) __builtin_trap();
}

inline bool portFree(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return free;
}

// An offset (below the ephemeral ports) whose service port is free now.
inline int freePortOffset(int servicePort) {
    for (int i = 0; i < 180; ++i) {
        int offset = 20000 + static_cast<int>((getpid() + i) % 180) * 64;
        if (portFree(servicePort + offset)) return offset;
    }
    __builtin_trap();
}

// Sends the bytes to 127.0.0.1:port, ends the sending side and answers what
// came back until the service closed the connection. A service that keeps
// the connection open longer than the limit is a hang.
inline std::string exchange(int port, const std::string& bytes, int limitMs = 20000) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return "";
    }
    std::string got;
    size_t sent = 0;
    bool writing = true;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (writing && sent == bytes.size()) {
            ::shutdown(fd, SHUT_WR);
            writing = false;
        }
        pollfd p{fd, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
        if (std::chrono::steady_clock::now() > end) __builtin_trap();
        if (::poll(&p, 1, 100) <= 0) continue;
        if (p.revents & POLLIN) {
            char buf[4096];
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        } else if (writing && (p.revents & POLLOUT)) {
            ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                writing = false;  // the service stopped reading and closed
                continue;
            }
            sent += static_cast<size_t>(n);
        } else if (p.revents & (POLLHUP | POLLERR)) {
            break;
        }
    }
    ::close(fd);
    return got;
}

}  // namespace fuzzsupport
