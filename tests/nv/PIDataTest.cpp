/*
 * Checks the 12-byte big-endian header of CpiData, written by streamOut and read by readHeader or
 * streamIn, along with the byte readers and writers for numbers. Reading rewrites the caller's
 * buffer in native order, so a test that needs the received bytes keeps its own copy.
 */
#include "nv/PIData.h"

#include <gtest/gtest.h>

#include <vector>

#include "nv/BufferReaders.h"
#include "nv/BufferWriters.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct HeaderCase {
    const char* what;
    Bytes header;
    bool accepted;
    uint8_t priority;  // the object's priority after reading
};

TEST(PanelDataHeader, AcceptsOnlyVersionTwoWithMatchingCheckAndRewritesInNativeOrder)
{
    // The check is the sum of priority, version and the three 16-bit fields: 0+2+6+0+8 is 16. It
    // uses the priority as received, so 7 gives 23 although the object then holds 1. The sum is 32
    // bits wide: 2+3*65535 is 0x2FFFF.
    const HeaderCase cases[] = {
        {"set data, check 16", {0, 2, 0, 6, 0, 0, 0, 8, 0, 0, 0, 16}, true, 0},
        {"check off by one", {0, 2, 0, 6, 0, 0, 0, 8, 0, 0, 0, 15}, false, 0},
        {"version 1 with matching check", {0, 1, 0, 6, 0, 0, 0, 8, 0, 0, 0, 15}, false, 0},
        {"priority 7 counted in the check", {7, 2, 0, 6, 0, 0, 0, 8, 0, 0, 0, 23}, true, 1},
        {"priority 2 kept", {2, 2, 0, 0x20, 0, 1, 0, 0, 0, 0, 0, 37}, true, 2},
        {"check above 16 bits", {0, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 2, 0xFF, 0xFF}, true, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes buffer = c.header;
        CpiData data;
        const uint8_t* result = data.readHeader(buffer.data(), static_cast<uint32_t>(buffer.size()));
        EXPECT_EQ(result != nullptr, c.accepted);
        // The payload starts right after the header; a refused header leaves none.
        EXPECT_EQ(data.getPayload(), c.accepted ? buffer.data() + 12 : nullptr);
        if (c.accepted) {
            EXPECT_EQ(data.mPriority, c.priority);
        }
        // Rewritten in native order whether accepted or not; bytes 0 and 1 as received.
        const Bytes& h = c.header;
        const Bytes native = {h[0], h[1], h[3], h[2], h[5], h[4], h[7], h[6], h[11], h[10], h[9], h[8]};
        EXPECT_EQ(buffer, native);
    }
}

TEST(PanelDataHeader, ShortBufferIsRefusedUntouched)
{
    // One byte short of a header.
    Bytes buffer = {0, 2, 0, 6, 0, 0, 0, 8, 0, 0, 0};
    const Bytes before = buffer;
    CpiData data;
    EXPECT_EQ(data.readHeader(buffer.data(), 11), nullptr);
    EXPECT_EQ(buffer, before);
    EXPECT_EQ(data.streamIn(buffer.data(), 11), 0u);
}

TEST(PanelDataHeader, StreamOutNeedsTheWholeRoomAndCopiesDropThePayloadPosition)
{
    CpiData data;
    data.mType = 31;
    data.mReturnID = 9;
    // The filler shows that a refused write changes nothing.
    Bytes buffer(12, 0xEE);
    EXPECT_EQ(data.streamOut(buffer.data(), 11), 0u);
    EXPECT_EQ(buffer, Bytes(12, 0xEE));
    EXPECT_EQ(data.streamOut(buffer.data(), 12), 12u);
    // The check is 2+31+9, which is 42.
    EXPECT_EQ(buffer, (Bytes{0, 2, 0, 31, 0, 9, 0, 0, 0, 0, 0, 42}));

    CpiData read;
    EXPECT_EQ(read.streamIn(buffer.data(), 12), 12u);
    EXPECT_EQ(read.mType, 31);
    EXPECT_NE(read.getPayload(), nullptr);
    CpiData copy(read);
    EXPECT_EQ(copy.mReturnID, 9);
    // The position points into the buffer that was read, so a copy does not take it over.
    EXPECT_EQ(copy.getPayload(), nullptr);
}

TEST(PanelDataHeader, DispatchAfterDelayCountsDownThenApplies)
{
    CpiData data;
    data.mDispatchDelay = 2;
    EXPECT_EQ(data.dispatchAfterDelay(nullptr), 2);
    EXPECT_EQ(data.dispatchAfterDelay(nullptr), 1);
    EXPECT_EQ(data.dispatchAfterDelay(nullptr), -1);  // the base applies to nothing
}

TEST(BufferReaders, BigEndianFixedPointAndBoundedReader)
{
    const Bytes bytes = {0xFF, 0xFF, 0x80, 0x00, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x04, 0, 0, 0, 0, 0, 0};
    const uint8_t* cursor = bytes.data();
    // The raw word 0xFFFF8000 is -32768 as a signed number; divided by 65536 it gives -0.5. Each
    // read moves the cursor on, here by 4+4+8 bytes.
    EXPECT_DOUBLE_EQ(getFixed16(cursor), -0.5);
    EXPECT_DOUBLE_EQ(getFixed16(cursor), 1.0);
    EXPECT_DOUBLE_EQ(getDouble(cursor), -2.5);
    EXPECT_EQ(cursor, bytes.data() + 16);

    uint8_t out[8];
    uint8_t* w = out;
    putDouble(w, -2.5);
    EXPECT_EQ(Bytes(out, out + 8), Bytes(bytes.begin() + 8, bytes.end()));

    CPayloadReader in(bytes.data(), 5);
    uint32_t word = 0;
    uint16_t half = 0x1234;
    EXPECT_TRUE(in.read(word));
    EXPECT_EQ(word, 0xFFFF8000u);
    EXPECT_FALSE(in.read(half));  // one byte left: not read, and reading stops
    EXPECT_EQ(half, 0x1234);
    // The failed read gives up the leftover byte too, so remaining drops from 1 to 0.
    EXPECT_EQ(in.remaining(), 0u);
}

}  // namespace
