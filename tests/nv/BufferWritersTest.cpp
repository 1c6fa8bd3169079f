/*
 * Checks the big-endian writers by running them one after another through a single cursor. Each
 * call returns the bytes it wrote and moves the cursor on by as many, so the final buffer proves
 * both the byte order and the advance.
 */
#include "nv/BufferWriters.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(BufferWriters, BigEndianAndCursorAdvance)
{
    uint8_t buffer[32];
    // The filler shows which bytes stay unwritten.
    std::fill(std::begin(buffer), std::end(buffer), 0xEE);
    uint8_t* cursor = buffer;
    EXPECT_EQ(putU8(cursor, 0x01), 1);
    EXPECT_EQ(putU16(cursor, 0x0203), 2);
    EXPECT_EQ(putU32(cursor, 0x04050607u), 4);
    EXPECT_EQ(putU64(cursor, 0x08090A0B0C0D0E0Full), 8);
    EXPECT_EQ(putFloat(cursor, -2.5f), 4);  // 0xC0200000
    EXPECT_EQ(putZeroBytes(cursor, 3), 3);
    EXPECT_EQ(putZeroBytes(cursor, 0), 0);
    // A negative count writes nothing and leaves the cursor in place.
    EXPECT_EQ(putZeroBytes(cursor, -3), 0);
    // 1 + 2 + 4 + 8 + 4 + 3 bytes.
    EXPECT_EQ(cursor - buffer, 22);
    const std::vector<uint8_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15,
                                           0xC0, 0x20, 0x00, 0x00, 0, 0, 0, 0xEE};
    // One byte more than was written is compared, so a write past the end would replace the 0xEE.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 23), expected);
}

}  // namespace
