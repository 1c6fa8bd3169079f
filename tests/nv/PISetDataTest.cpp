/*
 * Exercises the set message, which carries one typed value for a parameter and device. Setters
 * fill the value together with its type number and length, getters read it back, and the stream
 * methods turn it into bytes and back. A payload has eight fixed bytes followed by the value, and
 * a whole message puts a 12-byte header in front. The type travels as its number plus one, because
 * zero marks the older form without a type. Text and byte arrays are copied into the object, while
 * numeric values are decoded without any allocation.
 */
#include "nv/PISetData.h"

#include <gtest/gtest.h>

namespace {

TEST(PISetData, SlotReadAsAnyKind)
{
    CPISetData data;
    // -2 is stored as 0xFFFE in 16 bits. Reading it as unsigned gives 65534, and as a bool it is
    // true because it is not zero.
    data.setInt16(-2);
    EXPECT_EQ(data.mValueType, 0u);
    EXPECT_EQ(data.mValueLength, 2u);
    EXPECT_EQ(data.getUInt16(), 0xFFFEu);
    EXPECT_TRUE(data.getBool());

    data.setUInt32(0x12345678u);
    // The narrower getter returns the low half, 0x5678 of 0x12345678, and leaves the stored type
    // as it was.
    EXPECT_EQ(data.getUInt16(), 0x5678u);
    EXPECT_EQ(data.getUInt32(), 0x12345678u);
    EXPECT_EQ(data.mValueType, 3u);

    data.setInt64(-1);
    EXPECT_EQ(data.getInt64(), -1);
    EXPECT_EQ(data.mValueLength, 8u);

    data.setBool(false);
    EXPECT_FALSE(data.getBool());
    EXPECT_EQ(data.mValueType, 4u);

    data.setString("abc");
    EXPECT_EQ(data.getStringCopy(), "abc");
    EXPECT_EQ(data.mValueType, 7u);
    // Three characters and the NUL.
    EXPECT_EQ(data.mValueLength, 4u);
}

TEST(PISetData, FloatNegatedOnce)
{
    CPISetData data;
    data.setFloat(1.5f);
    EXPECT_EQ(data.mValueType, 5u);
    // The flag is used up by the first read: getFloat returns -1.5, clears the flag and keeps the
    // new sign. If the flag stayed set, the second read would flip the value back to 1.5.
    data.setNegate(true);
    EXPECT_FLOAT_EQ(data.getFloat(), -1.5f);
    EXPECT_FALSE(data.isNegate());
    EXPECT_FLOAT_EQ(data.getFloat(), -1.5f);
}

}  // namespace

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "tests/support/AllocationCount.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Covers header and payload together, where streamDataOut writes the payload alone. The 0xEE
// filling exposes bytes left unwritten.
Bytes streamOut(CPISetData& data)
{
    Bytes out(data.getTotalSize(), 0xEE);
    EXPECT_EQ(data.streamOut(out.data(), static_cast<uint32_t>(out.size())), out.size());
    return out;
}

TEST(PISetData, StreamsAFloatPayloadBackByteForByte)
{
    // 0x10AE is parameter 4270, and the type byte 6 means type 5, a float. The value bytes hold 7,
    // which getUInt32 returns as raw bits without any float conversion.
    const Bytes payload = {0x10, 0xAE, 0x06, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x07};
    CPISetData data;
    EXPECT_EQ(data.streamDataIn(payload.data(), 12), 12u);
    EXPECT_EQ(data.mPID, 4270);
    EXPECT_EQ(data.mValueType, 5u);
    EXPECT_EQ(data.mValueLength, 4u);
    EXPECT_EQ(data.mDeviceID.getIDValue(), 5u);
    EXPECT_EQ(data.getUInt32(), 7u);
    Bytes out(12);
    EXPECT_EQ(data.streamDataOut(out.data(), 12), 12u);
    EXPECT_EQ(out, payload);
    // One byte short of the 12 needed, so the result is 0 and not a partial count.
    EXPECT_EQ(data.streamDataOut(out.data(), 11), 0u);  // no room, nothing written
}

// Each setter's value survives streamOut and streamIn in the current form;
// in the older form the receiver sees no value type.
TEST(PISetData, RoundTripOfEveryTypeInBothForms)
{
    // Must be static: the lambdas below become plain function pointers, so they cannot capture a
    // local array.
    static const uint8_t blob[] = {9, 8, 7};
    struct Case {
        const char* what;
        void (*set)(CPISetData&);
        uint32_t type;
        uint32_t length;
    };
    const Case cases[] = {
        {"Int16", [](CPISetData& d) { d.setInt16(-2); }, 0, 2},
        {"Int32", [](CPISetData& d) { d.setInt32(-70000); }, 1, 4},
        {"UInt16", [](CPISetData& d) { d.setUInt16(0xBEEF); }, 2, 2},
        {"UInt32", [](CPISetData& d) { d.setUInt32(0xDEADBEEFu); }, 3, 4},
        {"Bool", [](CPISetData& d) { d.setBool(true); }, 4, 1},
        {"Float", [](CPISetData& d) { d.setFloat(-1.25f); }, 5, 4},
        {"Int64", [](CPISetData& d) { d.setInt64(-5000000000LL); }, 6, 8},
        {"String", [](CPISetData& d) { d.setString("abcd"); }, 7, 5},
        {"Double", [](CPISetData& d) { d.setDouble(3.5); }, 8, 8},
        {"ByteArray", [](CPISetData& d) { d.setByteArray(blob, 3); }, 20, 3},
        {"Undefined", [](CPISetData&) {}, 19, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPISetData sent(4001, 0x02000031u, kSetCmdRel, true);
        c.set(sent);
        const Bytes wire = streamOut(sent);
        // 12 header bytes, 8 fixed payload bytes and the value: an Int16 makes 22, the undefined
        // value 20.
        EXPECT_EQ(wire.size(), 12u + 8u + c.length);
        // Byte 2 of the payload holds the type plus one, so Int16, type 0, is sent as 1 and cannot
        // be mistaken for the older form's 0.
        EXPECT_EQ(wire[12 + 2], static_cast<uint8_t>(c.type + 1));

        testsupport::StdoutCapture capture;
        CPISetData got;
        EXPECT_EQ(got.streamIn(wire.data(), static_cast<uint32_t>(wire.size())), wire.size());
        EXPECT_EQ(got.mValueType, c.type);
        EXPECT_EQ(got.mValueLength, c.length);
        EXPECT_EQ(got.mValue, sent.mValue);
        EXPECT_EQ(got.getString(), sent.getString());
        EXPECT_EQ(got.mSetCommand, kSetCmdRel);
        EXPECT_EQ(got.mDeviceID.getIDValue(), 0x02000031u);
        EXPECT_EQ(streamOut(got), wire);

        // Switching the flag off gives the older form: the type byte becomes 0, while the command
        // byte behind it and the value stay.
        sent.mValueTypeEncoded = false;
        const Bytes old = streamOut(sent);
        EXPECT_EQ(old[12 + 2], 0);
        EXPECT_EQ(old[12 + 3], kSetCmdRel);
        CPISetData oldGot;
        oldGot.streamIn(old.data(), static_cast<uint32_t>(old.size()));
        // The type is lost, so the receiver reports 19, as for an undefined value. The length
        // still comes out right because it is taken from the size of the payload.
        EXPECT_EQ(oldGot.mValueType, 19u);
        EXPECT_EQ(oldGot.mValueLength, c.length);
        EXPECT_NE(capture.text().find("CPISetData: received message without Value Type encoded. Update CPL client\n"),
                  std::string::npos);
    }
}

// Every length of a UInt32 set payload from 0 to 11 reads within its bytes
// (each is copied into a block of exactly that size for AddressSanitizer).
TEST(PISetData, ShortPayloadsReadNothingPastTheirEnd)
{
    // Parameter 4000, type byte 4 for a UInt32, command 0xFF, a device, and then three of the four
    // value bytes, so even the full 11 bytes lack a complete value.
    const Bytes full = {0x0F, 0xA0, 0x04, 0xFF, 0x02, 0x00, 0x00, 0x31, 0x12, 0x34, 0x56};
    for (uint32_t length = 0; length <= 11; ++length) {
        SCOPED_TRACE(length);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[length == 0 ? 1 : length]);
        std::memcpy(exact.get(), full.data(), length);
        CPISetData data;
        // An empty payload is passed as a null pointer, which has to be accepted with length 0.
        EXPECT_EQ(data.streamDataIn(length == 0 ? nullptr : exact.get(), length), length);
        EXPECT_EQ(data.mValueLength, length > 8 ? length - 8 : 0u);
        EXPECT_EQ(data.getUInt32(), 0u);  // 4 value bytes never all there
        // The type and command are bytes 2 and 3, so both are present from length 4 on.
        if (length >= 4) {
            EXPECT_EQ(data.mValueType, 3u);
            EXPECT_EQ(data.mSetCommand, 0xFFFFFFFFu);  // the command byte is signed
        }
        EXPECT_EQ(data.getPayloadSize(), data.mValueLength + 8);
        // A message whose value was cut short must still be writable, with the length it really
        // has and not the four bytes of its type.
        Bytes out(data.getPayloadSize());
        EXPECT_EQ(data.streamDataOut(out.data(), static_cast<uint32_t>(out.size())), out.size());
    }
    // A byte array claims the rest of a payload shorter than the fixed part:
    // nothing is copied.
    const Bytes shortArray = {0x0F, 0xA0, 21, 0};
    // The type byte 21 means 20, a byte array, which takes the rest of the payload as its length.
    // Here 4 - 8 would wrap round in unsigned arithmetic; the length has to be 0.
    CPISetData data;
    data.streamDataIn(shortArray.data(), 4);
    EXPECT_EQ(data.mValueType, 20u);
    EXPECT_EQ(data.mValueLength, 0u);
    EXPECT_EQ(data.getByteArray(), nullptr);
}

TEST(PISetData, UnterminatedTextStopsAtThePayloadEnd)
{
    // Type byte 8 means a string. Its three characters have no NUL, so the stored length is 4 with
    // the NUL added, and writing it back takes 12 bytes although 11 came in.
    const Bytes payload = {0x0F, 0xA0, 8, 0, 0, 0, 0, 1, 'a', 'b', 'c'};
    CPISetData data;
    data.streamDataIn(payload.data(), static_cast<uint32_t>(payload.size()));
    EXPECT_EQ(data.getString(), "abc");
    EXPECT_EQ(data.mValueLength, 4u);
    EXPECT_EQ(data.getPayloadSize(), 12u);
}

TEST(PISetData, CopyOwnsItsBytesAndDropsNegation)
{
    const uint8_t blob[] = {1, 2, 3, 4};
    CPISetData data(4100, 7, kSetCmdAbs, true);
    data.setByteArray(blob, 4);
    data.setNegate(true);
    CPISetData copy(data);
    // Emptying the source shows that the copy has bytes of its own. With a shared pointer the
    // comparison below would read released memory.
    data.setByteArray(nullptr, 0);
    EXPECT_FALSE(copy.isNegate());
    ASSERT_NE(copy.getByteArray(), nullptr);
    EXPECT_EQ(std::memcmp(copy.getByteArray(), blob, 4), 0);
    // Self-assignment: releasing the old bytes before copying would destroy the value being
    // copied.
    copy = copy;
    EXPECT_EQ(copy.mValueLength, 4u);
    EXPECT_FALSE(CPISetData().applyTo(nullptr));
    EXPECT_FALSE(copy.applyTo(nullptr));
}

TEST(PISetData, NumericDecodeAllocatesNothing)
{
    CPISetData sent(4270, 5, kSetCmdAbs, true);
    sent.setInt64(-3);
    Bytes wire(sent.getTotalSize());
    sent.streamOut(wire.data(), static_cast<uint32_t>(wire.size()));
    CPISetData got;
    // Taken after the wire buffer and the receiving object exist, so that their allocations are
    // not counted. The loop then covers both a full read and a header read into a new object.
    const uint64_t before = testsupport::allocations();
    for (int i = 0; i < 100; ++i) {
        got.streamIn(wire.data(), static_cast<uint32_t>(wire.size()));
        CpiData header;
        header.readHeader(wire.data(), static_cast<uint32_t>(wire.size()));
    }
    EXPECT_EQ(testsupport::allocations() - before, 0u);
    EXPECT_EQ(got.getInt64(), -3);
}

}  // namespace
