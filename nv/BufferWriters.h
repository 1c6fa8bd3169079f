// Big-endian writers through a byte cursor.
//
// Each writes at the cursor, advances it by the bytes written and returns
// that count. None checks room: callers check the total size before they
// write a record.
#pragma once

#include <cstdint>
#include <cstring>

inline int putU8(uint8_t*& cursor, uint8_t value)
{
    *cursor++ = value;
    return 1;
}

inline int putU16(uint8_t*& cursor, uint16_t value)
{
    cursor[0] = static_cast<uint8_t>(value >> 8);
    cursor[1] = static_cast<uint8_t>(value);
    cursor += 2;
    return 2;
}

inline int putU32(uint8_t*& cursor, uint32_t value)
{
    cursor[0] = static_cast<uint8_t>(value >> 24);
    cursor[1] = static_cast<uint8_t>(value >> 16);
    cursor[2] = static_cast<uint8_t>(value >> 8);
    cursor[3] = static_cast<uint8_t>(value);
    cursor += 4;
    return 4;
}

inline int putU64(uint8_t*& cursor, uint64_t value)
{
    putU32(cursor, static_cast<uint32_t>(value >> 32));
    putU32(cursor, static_cast<uint32_t>(value));
    return 8;
}

// The float's IEEE-754 single-precision bits, as putU32.
inline int putFloat(uint8_t*& cursor, float value)
{
    uint32_t bits;
    static_assert(sizeof bits == sizeof value, "float is 32 bits");
    std::memcpy(&bits, &value, sizeof bits);
    return putU32(cursor, bits);
}

// The double's IEEE-754 double-precision bits, as putU64.
inline int putDouble(uint8_t*& cursor, double value)
{
    uint64_t bits;
    static_assert(sizeof bits == sizeof value, "double is 64 bits");
    std::memcpy(&bits, &value, sizeof bits);
    return putU64(cursor, bits);
}

// count zero bytes; a count of 0 or below writes nothing.
inline int putZeroBytes(uint8_t*& cursor, int count)
{
    if (count <= 0) {
        return 0;
    }
    std::memset(cursor, 0, static_cast<size_t>(count));
    cursor += count;
    return count;
}
