// HTTP requests as a client sends them: request line, header lines and a
// POSTed body, over a real loopback connection served as the server's
// connection threads serve it, with the frame's page table and the files of
// c:\html. Nothing outside c:\html is ever served, and nothing beside drive C
// changes.
#include "fuzz/NetworkFuzz.h"

#include <cstdint>
#include <string>

#include "frame/HttpServer.h"
#include "frame/WebPages.h"
#include "platform/win32.h"
#include "sim/FrameHardware.h"

namespace {
const char kSecret[] = "SECRET-OUTSIDE-HTML";
const char kBeside[] = "beside drive C";

struct Server {
    sim::FrameHardware hw;
    std::string folder = fuzzsupport::makeDrive();
    ws::SOCKET listener = ws::INVALID_SOCKET;
    int port = 0;
    Server() {
        hw.install();
        fuzzsupport::writeFile(folder + "/c/html/index.htm", "<HTML>served page</HTML>");
        fuzzsupport::writeFile(folder + "/c/html/sub/a.txt", "a file");
        fuzzsupport::writeFile(folder + "/c/secret.txt", kSecret);
        fuzzsupport::writeFile(folder + "/beside.txt", kBeside);
        platform::settings::set("port_offset", "0");
        platform::settings::set("http_timeout", "2");
        ws::WSADATA d;
        ws::WSAStartup(ws::MAKEWORD(1, 1), &d);
        initPageHandlerLock();
        listener = fuzzsupport::listenOnLoopback(&port);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Server* server = new Server();
    const std::string request(reinterpret_cast<const char*>(data), size);
    const std::string reply = fuzzsupport::exchangeWith(
        server->listener, server->port, request, [](ws::SOCKET s, const ws::sockaddr_in& peer) { serveWebConnection(s, &peer); });
    // An error page may quote the request; only a secret it did not carry counts.
    if (fuzzsupport::holds(reply, kSecret) && !fuzzsupport::holds(request, kSecret)) {
        __builtin_trap();
    }
    fuzzsupport::checkConfined(server->folder, "beside.txt", kBeside);
    return 0;
}
