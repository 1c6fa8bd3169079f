// Ravelnet datagrams written out byte by byte, as the tests' tool sends
// them: items {u16 type, u16 length, value}, big-endian.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace ravelnetbytes {

typedef std::string Bytes;

inline Bytes u16(unsigned v) { return Bytes{char(v >> 8), char(v)}; }
inline Bytes u32(uint32_t v) { return u16(v >> 16) + u16(v & 0xFFFF); }
inline Bytes item(unsigned type, const Bytes& value) { return u16(type) + u16(unsigned(value.size())) + value; }
inline Bytes text(const char* t) { return Bytes(t) + Bytes(1, '\0'); }
inline Bytes types(std::initializer_list<unsigned> list) {
    Bytes b;
    for (unsigned t : list) b += u16(t);
    return b;
}
inline std::string hex(const Bytes& b) {
    std::string out;
    char two[4];
    for (unsigned char c : b) {
        std::snprintf(two, sizeof two, "%02x ", c);
        out += two;
    }
    return out;
}
// The reply's first item.
inline const Bytes& header() {
    static const Bytes h = item(6, Bytes(1, '\0'));
    return h;
}
// The types of the items in a value, in their order; false when the value
// is not whole items.
inline bool itemTypes(const Bytes& value, std::vector<unsigned>* out) {
    auto at = [&](size_t i) { return unsigned(uint8_t(value[i])) << 8 | uint8_t(value[i + 1]); };
    for (size_t i = 0; i < value.size(); i += 4 + at(i + 2)) {
        if (i + 4 > value.size() || i + 4 + at(i + 2) > value.size()) return false;
        out->push_back(at(i));
    }
    return true;
}
// Whether the reply answers a discovery of these items: the header, then
// the identity item (2) holding exactly these items, in this order.
inline bool answersDiscovery(const Bytes& reply, const std::vector<unsigned>& asked) {
    const Bytes identity = header() + u16(2);
    if (reply.compare(0, identity.size(), identity) != 0 || reply.size() < identity.size() + 2) return false;
    const size_t length = unsigned(uint8_t(reply[identity.size()])) << 8 | uint8_t(reply[identity.size() + 1]);
    std::vector<unsigned> held;
    return itemTypes(reply.substr(identity.size() + 2, length), &held) && held == asked;
}

}  // namespace ravelnetbytes
