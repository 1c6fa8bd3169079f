// 127.0.0.1 and a port, for the benchmarks that run a link on loopback.
#pragma once

#include <cstdint>

#include "platform/sockets.h"

inline ws::sockaddr_in loopbackAddress(uint16_t port) {
    ws::sockaddr_in a{};
    a.sin_family = ws::AF_INET;
    a.sin_addr.s_addr = ws::htonl(ws::INADDR_LOOPBACK);
    a.sin_port = ws::htons(port);
    return a;
}
