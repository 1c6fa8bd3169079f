// Ravelnet datagrams written out byte by byte, as the tests' tool sends
// them: items {u16 type, u16 length, value}, big-endian.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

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

}  // namespace ravelnetbytes
