// Shared set-up of the fuzz targets of the network services: drive C in a
// fresh temporary folder, a free port offset, and one exchange with a
// service over a real loopback connection.
#pragma once

#include "platform/sockets.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/settings.h"

namespace fuzzsupport {

// The folder that holds drive C ("<folder>/c"), so a test can see whether
// anything was written beside the drive. In memory where the host has it:
// the inputs make and remove files and folders, which on a disk's file
// system cost more than the service's answer. Removed at the end of the run.
inline std::string makeDrive() {
    struct stat shm;
    const bool inMemory = stat("/dev/shm", &shm) == 0 && S_ISDIR(shm.st_mode) && access("/dev/shm", W_OK) == 0;
    std::string folder = std::string(inMemory ? "/dev/shm" : "/tmp") + "/frame-fuzz-XXXXXX";
    if (!mkdtemp(&folder[0])) __builtin_trap();
    std::filesystem::create_directories(folder + "/c");
    platform::settings::set("drive_c", folder + "/c");
    static std::string made;
    made = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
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

// A port offset of the test processes' slots (tests/support) that this
// process holds, as they do, by keeping the slot's first port bound; its
// service port is free now.
inline int freePortOffset(int servicePort) {
    for (int i = 0; i < 190; ++i) {
        int offset = 20000 + static_cast<int>((getpid() + i) % 190) * 64;
        ws::SOCKET slot = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
        ws::sockaddr_in a = loopback(offset + 1);
        if (ws::bind(slot, reinterpret_cast<ws::sockaddr*>(&a), sizeof a) == 0) {
            if (portFree(servicePort + offset)) return offset;  // the slot stays bound
        }
        ws::closesocket(slot);
    }
    __builtin_trap();
}

// Sends the bytes to 127.0.0.1:port, ends the sending side and answers what
// came back until the service closed the connection (fuzz/FuzzClient.cpp).
// A service that keeps the connection open longer than the limit is a hang.
std::string exchange(int port, const std::string& bytes, int limitMs = 20000);

// A listener on 127.0.0.1 at a port of the host's choosing.
inline ws::SOCKET listenOnLoopback(int* port) {
    ws::SOCKET listener = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    ws::sockaddr_in a = loopback(0);
    int length = sizeof a;
    if (ws::bind(listener, reinterpret_cast<ws::sockaddr*>(&a), sizeof a) != 0 || ws::listen(listener, 4) != 0 ||
        ws::getsockname(listener, reinterpret_cast<ws::sockaddr*>(&a), &length) != 0)
        __builtin_trap();
    *port = ws::ntohs(a.sin_port);
    return listener;
}

// exchange() on a thread of its own with the listener's next connection,
// which serve(socket, peer) serves on the calling thread; the reply.
template <typename Serve>
std::string exchangeWith(ws::SOCKET listener, int port, const std::string& bytes, Serve serve) {
    std::string reply;
    std::thread client([&] { reply = exchange(port, bytes); });
    ws::sockaddr_in peer{};
    int length = sizeof peer;
    ws::SOCKET s = ws::accept(listener, reinterpret_cast<ws::sockaddr*>(&peer), &length);
    if (s == ws::INVALID_SOCKET) __builtin_trap();
    serve(s, peer);
    client.join();
    return reply;
}

}  // namespace fuzzsupport
