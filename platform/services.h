// The well-known services of the frame, as the socket layer's getservbyname
// answers them. Every port is below 1024, so port_offset moves each bind of
// one and each reach of one on loopback: a frame run with an offset uses
// offset + lowestServicePort() to offset + highestServicePort() for them.
#pragma once

#include <cstdint>

namespace platform {

struct ServicePort {
    const char* name;
    uint16_t port;
    const char* proto;
};

inline constexpr ServicePort kServicePorts[] = {
    {"ftp-data", 20, "tcp"}, {"ftp", 21, "tcp"}, {"telnet", 23, "tcp"}, {"tftp", 69, "udp"}, {"http", 80, "tcp"},
};

constexpr uint16_t highestServicePort() {
    uint16_t highest = 0;
    for (const ServicePort& s : kServicePorts)
        if (s.port > highest) highest = s.port;
    return highest;
}

constexpr uint16_t lowestServicePort() {
    uint16_t lowest = 0xFFFF;
    for (const ServicePort& s : kServicePorts)
        if (s.port < lowest) lowest = s.port;
    return lowest;
}

static_assert(lowestServicePort() >= 1 && highestServicePort() <= 1023, "port_offset moves only ports 1 to 1023");

namespace detail {
constexpr bool sameName(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}
}  // namespace detail

// The service's port from the table, 0 when it is not there (a constant
// that names its service this way follows the table).
constexpr uint16_t servicePort(const char* name, const char* proto) {
    for (const ServicePort& s : kServicePorts)
        if (detail::sameName(s.name, name) && detail::sameName(s.proto, proto)) return s.port;
    return 0;
}

}  // namespace platform
