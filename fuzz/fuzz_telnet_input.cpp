// What a telnet client types: option negotiation (IAC sequences), line
// editing (BS, DEL, EC), long lines and the commands of each line, read by
// the session from a real loopback connection as the console does. The
// session's directory stays on drive C and the process's own current
// directory never changes; nothing beside drive C changes.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "frame/TelnetServer.h"
#include "fuzz/NetworkFuzz.h"
#include "platform/fileapi.h"

namespace {
const char kBeside[] = "not on drive C";

struct Console {
    std::string folder = fuzzsupport::makeDrive();
    CTelnetServer* server;
    CTelnetSession* session;
    ws::SOCKET listener;
    int port = 0;
    char startDirectory[MAX_PATH] = {};
    Console() {
        platform::settings::set("port_offset", "0");
        fuzzsupport::writeFile(folder + "/c/notes.txt", "line 1\r\nline 2");
        fuzzsupport::writeFile(folder + "/c/logs/log1.txt", "log");
        fuzzsupport::writeFile(folder + "/beside.txt", kBeside);
        ws::WSADATA d;
        ws::WSAStartup(ws::MAKEWORD(1, 1), &d);
        server = new CTelnetServer();
        session = new CTelnetSession(server);
        listener = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
        ws::sockaddr_in a = fuzzsupport::loopback(0);
        int length = sizeof a;
        if (ws::bind(listener, reinterpret_cast<ws::sockaddr*>(&a), sizeof a) != 0 || ws::listen(listener, 4) != 0 ||
            ws::getsockname(listener, reinterpret_cast<ws::sockaddr*>(&a), &length) != 0)
            __builtin_trap();
        port = ws::ntohs(a.sin_port);
        GetCurrentDirectoryA(sizeof startDirectory, startDirectory);
    }
};

void trim(char* line) {
    size_t start = 0, end = std::strlen(line);
    while (start < end && static_cast<unsigned char>(line[start]) <= 32) ++start;
    while (end > start && static_cast<unsigned char>(line[end - 1]) <= 32) --end;
    std::memmove(line, line + start, end - start);
    line[end - start] = '\0';
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Console* console = new Console();
    const std::string typed(reinterpret_cast<const char*>(data), size);
    // The client sends, then reads everything until the session closes.
    std::string echoed;
    std::thread client([&] { echoed = fuzzsupport::exchange(console->port, typed); });
    ws::sockaddr_in peer{};
    int peerLength = sizeof peer;
    ws::SOCKET s = ws::accept(console->listener, reinterpret_cast<ws::sockaddr*>(&peer), &peerLength);
    if (s == ws::INVALID_SOCKET) __builtin_trap();
    console->session->startConnection(s);
    char directory[platform::drive::kMaxPath] = "C:\\";
    char line[CTelnetSession::kLineSize];
    // As the session's loop: each line trimmed and in upper case.
    while (console->session->readLine(line, sizeof line)) {
        if (std::strlen(line) >= sizeof line) __builtin_trap();
        trim(line);
        if (!line[0]) continue;
        for (char* p = line; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        if (!console->server->dispatch(s, directory, line)) break;
        if (std::strncmp(directory, "C:\\", 3) != 0) __builtin_trap();
    }
    ws::closesocket(s);
    client.join();
    char now[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof now, now);
    if (std::strcmp(now, console->startDirectory) != 0) __builtin_trap();
    fuzzsupport::checkConfined(console->folder, "beside.txt", kBeside);
    return 0;
}
