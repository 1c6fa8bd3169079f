// What a telnet client types: option negotiation (IAC sequences), line
// editing (BS, DEL, EC), long lines and the commands of each line, read by
// the session from a real loopback connection as the console does. The
// session's directory stays on drive C and the process's own current
// directory never changes; nothing beside drive C changes.
#include <cstdint>
#include <cstring>
#include <string>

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
        listener = fuzzsupport::listenOnLoopback(&port);
        GetCurrentDirectoryA(sizeof startDirectory, startDirectory);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Console* console = new Console();
    const std::string typed(reinterpret_cast<const char*>(data), size);
    // The client sends, then reads everything until the session closes.
    fuzzsupport::exchangeWith(console->listener, console->port, typed, [](ws::SOCKET s, const ws::sockaddr_in&) {
        console->session->startConnection(s);
        char line[CTelnetSession::kLineSize];
        while (console->session->readLine(line, sizeof line)) {
            if (std::strlen(line) >= sizeof line) __builtin_trap();
            if (!console->session->runLine(line)) break;
            if (std::strncmp(console->session->getSessionDirectory(), "C:\\", 3) != 0) __builtin_trap();
        }
        ws::closesocket(s);
    });
    char now[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof now, now);
    if (std::strcmp(now, console->startDirectory) != 0) __builtin_trap();
    fuzzsupport::checkConfined(console->folder, "beside.txt", kBeside);
    return 0;
}
