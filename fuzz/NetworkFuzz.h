// Shared set-up of the fuzz targets of the network services: drive C in a
// fresh temporary folder, a free port offset, and one exchange with a
// service over a real loopback connection.
#pragma once

#include "platform/sockets.h"

#include <stdlib.h>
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

// Whether text holds part, compared without coverage feedback: the fuzzer
// must not learn a secret from the check that looks for it.
__attribute__((no_sanitize("coverage"))) inline bool holds(const std::string& text, const std::string& part) {
    for (size_t at = 0; at + part.size() <= text.size(); ++at) {
        size_t n = 0;
        while (n < part.size() && text[at + n] == part[n]) ++n;
        if (n == part.size()) return true;
    }
    return false;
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

inline ws::sockaddr_in loopback(int port) {
    ws::sockaddr_in a{};
    a.sin_family = ws::AF_INET;
    a.sin_port = ws::htons(static_cast<ws::u_short>(port));
    a.sin_addr.s_addr = ws::inet_addr("127.0.0.1");
    return a;
}

// Port 1024 and up (no offset is added to it).
inline bool portFree(int port) {
    ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ws::sockaddr_in a = loopback(port);
    bool free = ws::bind(s, reinterpret_cast<ws::sockaddr*>(&a), sizeof a) == 0;
    ws::closesocket(s);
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

// Sends the bytes to 127.0.0.1:port (1024 and up), ends the sending side and
// answers what came back until the service closed the connection. A service
// that keeps the connection open longer than the limit is a hang.
inline std::string exchange(int port, const std::string& bytes, int limitMs = 20000) {
    ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ws::sockaddr_in a = loopback(port);
    if (ws::connect(s, reinterpret_cast<ws::sockaddr*>(&a), sizeof a) != 0) {
        ws::closesocket(s);
        return "";
    }
    std::string got;
    size_t sent = 0;
    bool writing = true;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    for (;;) {
        if (writing && sent == bytes.size()) {
            ws::shutdown(s, 1);  // SD_SEND
            writing = false;
        }
        if (std::chrono::steady_clock::now() > end) __builtin_trap();
        ws::fd_set readable, writable;
        ws::FD_ZERO(&readable);
        ws::FD_ZERO(&writable);
        ws::FD_SET(s, &readable);
        if (writing) ws::FD_SET(s, &writable);
        ws::timeval tv{0, 100000};
        if (ws::select(0, &readable, writing ? &writable : nullptr, nullptr, &tv) <= 0) continue;
        if (ws::FD_ISSET(s, &readable)) {
            char buf[4096];
            int n = ws::recv(s, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        } else if (writing && ws::FD_ISSET(s, &writable)) {
            size_t chunk = bytes.size() - sent < 4096 ? bytes.size() - sent : 4096;
            int n = ws::send(s, bytes.data() + sent, static_cast<int>(chunk), 0);
            if (n <= 0) {
                writing = false;  // the service stopped reading and closed
                continue;
            }
            sent += static_cast<size_t>(n);
        }
    }
    ws::closesocket(s);
    return got;
}

}  // namespace fuzzsupport
