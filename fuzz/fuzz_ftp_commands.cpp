// FTP command lines as a logged-in client sends them, over a real loopback
// control connection: verbs, path arguments (absolute, relative, "..",
// backslashes, drive letters, control characters), over-long lines and
// lines without their CR. Every path stays inside drive C: nothing beside
// the drive changes. Data connections are left out (PASV and PORT lines
// become NOOP, and so do the transfers after an EPSV, which reaches the
// server with its argument, as EPRT does), so a transfer answers at once
// instead of waiting; PORT's argument goes through the server's parser on
// its own.
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz/NetworkFuzz.h"
#include "platform/ftpserve.h"
#include "platform/sockets.h"
#include "platform/win32.h"

namespace {
const char kBeside[] = "not on drive C";

int grantAll(const char*, const char*, uint32_t) { return 3; }

struct Server {
    std::string folder = fuzzsupport::makeDrive();
    int port = 0;
    Server() {
        fuzzsupport::writeFile(folder + "/beside.txt", kBeside);
        ws::WSADATA d;
        ws::WSAStartup(ws::MAKEWORD(1, 1), &d);
        int offset = fuzzsupport::freePortOffset(21);
        platform::settings::set("port_offset", std::to_string(offset));
        port = 21 + offset;
        CFtpConfig config{};
        config.dataTimeout = 1;
        config.idleTimeout = 5;
        config.userCheck = grantAll;
        if (FtpStartServerEx(&config) == 0) __builtin_trap();
    }
    void resetDrive() {
        std::error_code ec;
        std::filesystem::remove_all(folder + "/c", ec);
        fuzzsupport::writeFile(folder + "/c/logs/log1.txt", "log");
        fuzzsupport::writeFile(folder + "/c/html/index.htm", "<HTML></HTML>");
        fuzzsupport::writeFile(folder + "/c/notes.txt", "notes");
    }
};

std::string verbOf(const std::string& line) {
    std::string verb = line.substr(0, line.find(' '));
    if (!verb.empty() && verb.back() == '\r') verb.pop_back();
    for (char& c : verb) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return verb;
}

bool changesTheDrive(const std::string& verb) {
    for (const char* v : {"STOR", "STOU", "APPE", "MKD", "XMKD", "RMD", "XRMD", "DELE", "RNTO"})
        if (verb == v) return true;
    return false;
}

bool isTransfer(const std::string& verb) {
    for (const char* v : {"LIST", "NLST", "RETR", "STOR", "STOU", "APPE"})
        if (verb == v) return true;
    return false;
}

// PORT's argument parsed as the server parses it (no connection is made):
// what it takes, written out again, reads back the same.
void checkPortArgument(std::string argument) {
    if (!argument.empty() && argument.back() == '\r') argument.pop_back();
    uint32_t address = 0;
    unsigned port = 0;
    if (!FtpParsePortArgument(argument.c_str(), &address, &port)) return;
    if (port > 65535) __builtin_trap();
    const std::string again = std::to_string(address >> 24) + "," + std::to_string((address >> 16) & 255) + "," +
                              std::to_string((address >> 8) & 255) + "," + std::to_string(address & 255) + "," +
                              std::to_string(port >> 8) + "," + std::to_string(port & 255);
    uint32_t address2 = 0;
    unsigned port2 = 0;
    if (!FtpParsePortArgument(again.c_str(), &address2, &port2) || address2 != address || port2 != port)
        __builtin_trap();
}

// The lines as the server splits them (at each LF), without data
// connections; *changes tells whether one may change the drive.
std::string withoutDataConnections(const std::string& bytes, bool* changes) {
    std::string out;
    bool passive = false;
    size_t start = 0;
    while (start <= bytes.size()) {
        size_t end = bytes.find('\n', start);
        std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        std::string verb = verbOf(line);
        // EPSV reaches the server with its argument (and EPRT as any line):
        // the listener it opens is never connected, so the transfers after
        // it are left out rather than waiting for their data connection.
        if (verb == "EPSV") passive = true;
        const bool skipped = verb == "PASV" || verb == "PORT" || (passive && isTransfer(verb));
        *changes = *changes || (!skipped && changesTheDrive(verb));
        if (verb == "PORT") checkPortArgument(line.size() > 5 ? line.substr(5) : std::string());
        out += skipped ? std::string("NOOP") : line;
        if (end == std::string::npos) break;
        out += '\n';
        start = end + 1;
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Server* server = new Server();
    static bool changed = true;
    // The same small tree for every run: made again after a run that may
    // have changed it.
    if (changed) server->resetDrive();
    changed = false;
    std::string commands = "USER fuzz\r\nPASS fuzz\r\n" +
                           withoutDataConnections(std::string(reinterpret_cast<const char*>(data), size), &changed) +
                           "\r\nQUIT\r\n";
    fuzzsupport::exchange(server->port, commands);
    fuzzsupport::checkConfined(server->folder, "beside.txt", kBeside);
    return 0;
}
