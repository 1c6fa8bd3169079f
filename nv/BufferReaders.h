// Big-endian readers through a byte cursor, and a bounded payload reader.
//
// The get helpers read at the cursor and advance it; like the writers they
// check nothing. Payload readers use CPayloadReader, which never reads past
// the bytes it was given: a field that does not fit whole is not read.
#pragma once

#include <cstdint>
#include <cstring>

inline uint8_t getU8(const uint8_t*& cursor) { return *cursor++; }

inline uint16_t getU16(const uint8_t*& cursor)
{
    const uint16_t value = static_cast<uint16_t>((cursor[0] << 8) | cursor[1]);
    cursor += 2;
    return value;
}

inline uint32_t getU32(const uint8_t*& cursor)
{
    const uint32_t value = (static_cast<uint32_t>(cursor[0]) << 24) | (static_cast<uint32_t>(cursor[1]) << 16) |
                           (static_cast<uint32_t>(cursor[2]) << 8) | static_cast<uint32_t>(cursor[3]);
    cursor += 4;
    return value;
}

inline uint64_t getU64(const uint8_t*& cursor)
{
    const uint64_t high = getU32(cursor);
    return (high << 32) | getU32(cursor);
}

inline float getFloat(const uint8_t*& cursor)
{
    const uint32_t bits = getU32(cursor);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline double getDouble(const uint8_t*& cursor)
{
    const uint64_t bits = getU64(cursor);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// 16.16 fixed point: the u32 taken as a signed number over 65536.
inline double getFixed16(const uint8_t*& cursor)
{
    return static_cast<int32_t>(getU32(cursor)) / 65536.0;
}

// A cursor over a payload of known length. Each read takes the field only
// when all its bytes are left; otherwise it answers false, leaves the target
// as it was and reads nothing further.
class CPayloadReader {
public:
    CPayloadReader(const uint8_t* data, uint32_t length) : mCursor(data), mEnd(data + (data ? length : 0)) {}

    uint32_t remaining() const { return static_cast<uint32_t>(mEnd - mCursor); }
    const uint8_t* position() const { return mCursor; }

    bool read(uint8_t& value) { return fits(1) && (value = getU8(mCursor), true); }
    bool read(uint16_t& value) { return fits(2) && (value = getU16(mCursor), true); }
    bool read(uint32_t& value) { return fits(4) && (value = getU32(mCursor), true); }
    bool read(uint64_t& value) { return fits(8) && (value = getU64(mCursor), true); }
    // A u16 field sign-extended into a 32-bit value.
    bool readSigned16(int32_t& value)
    {
        uint16_t raw;
        if (!read(raw)) {
            return false;
        }
        value = static_cast<int16_t>(raw);
        return true;
    }
    bool skip(uint32_t count)
    {
        if (!fits(count)) {
            return false;
        }
        mCursor += count;
        return true;
    }
    // Length of the text at the cursor up to its NUL; found is false when
    // the bytes end first (the length is then all that is left).
    uint32_t textLength(bool& found) const
    {
        const void* nul = remaining() != 0 ? std::memchr(mCursor, 0, remaining()) : nullptr;
        found = nul != nullptr;
        return found ? static_cast<uint32_t>(static_cast<const uint8_t*>(nul) - mCursor) : remaining();
    }

private:
    bool fits(uint32_t count)
    {
        if (remaining() < count) {
            mCursor = mEnd;  // a short field ends the reading
            return false;
        }
        return true;
    }

    const uint8_t* mCursor;
    const uint8_t* mEnd;
};
