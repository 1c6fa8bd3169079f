/*
 * Checks the byte records that a CParamServiceRqst writes into a buffer supplied by the caller.
 * Numbers are written high byte first: PID, two zero bytes, device, value length, type code, then
 * the value. Each encode call returns the record's size, or 0 when it wrote nothing. Lack of room
 * also raises mForceIssue so that the value is issued on a later pass.
 */
#include "api/cpi/ParamServiceRqst.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/cpi/AppObj.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

class ServiceRqst : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 0xEE marks untouched bytes, so a write beyond the expected record becomes visible.
        std::memset(mBuffer, 0xEE, sizeof mBuffer);
        mRqst.mPID = 4000;
        mRqst.mDevice = 0x08000021u;
        // The request keeps the address and does not own the buffer, which therefore lives in the
        // fixture beside it.
        mRqst.setBuffer(mBuffer, sizeof mBuffer);
    }

    Bytes written(size_t n) const { return Bytes(mBuffer, mBuffer + n); }

    uint8_t mBuffer[64];
    CParamServiceRqst mRqst;
};

TEST_F(ServiceRqst, RecordsPerStorageKind)
{
    // PID 4000 is 0x0FA0, followed by two zero bytes and the device 0x08000021.
    const Bytes head = {0x0F, 0xA0, 0x00, 0x00, 0x08, 0x00, 0x00, 0x21};

    mRqst.mDataType = 2;
    // 14 is the 12-byte header plus two value bytes. Bytes 8 and 9 hold the value length, 10 and
    // 11 the type code.
    ASSERT_EQ(mRqst.encodeU16(0x1234), 14);
    Bytes u16 = head;
    u16.insert(u16.end(), {0x00, 0x02, 0x00, 0x02, 0x12, 0x34});
    EXPECT_EQ(written(14), u16);
    EXPECT_EQ(mBuffer[14], 0xEE);

    mRqst.mDataType = 9;
    ASSERT_EQ(mRqst.encodeU32(0xDEADBEEFu), 16);
    Bytes u32 = head;
    u32.insert(u32.end(), {0x00, 0x04, 0x00, 0x09, 0xDE, 0xAD, 0xBE, 0xEF});
    EXPECT_EQ(written(16), u32);

    mRqst.mDataType = 14;
    ASSERT_EQ(mRqst.encodeFloat(1.0f), 16);
    Bytes f = head;
    // 1.0f travels as its IEEE bit pattern, 0x3F800000.
    f.insert(f.end(), {0x00, 0x04, 0x00, 0x0E, 0x3F, 0x80, 0x00, 0x00});
    EXPECT_EQ(written(16), f);

    mRqst.mDataType = 4;
    ASSERT_EQ(mRqst.encodeBool(true), 13);
    Bytes b = head;
    b.insert(b.end(), {0x00, 0x01, 0x00, 0x04, 0x01});
    EXPECT_EQ(written(13), b);

    mRqst.mDataType = 6;
    ASSERT_EQ(mRqst.encodeU64(0x0102030405060708ull), 20);
    Bytes u64 = head;
    u64.insert(u64.end(), {0x00, 0x08, 0x00, 0x06, 1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(written(20), u64);

    // Only the low 16 bits of the type code travel.
    std::memset(mBuffer, 0xEE, sizeof mBuffer);
    mRqst.mDataType = 0x10007;
    // The answer is 12 + 3 = 15. The zero byte after the text is written but counted neither in
    // the length field nor in the answer.
    ASSERT_EQ(mRqst.encodeString("abc"), 15);
    Bytes s = head;
    s.insert(s.end(), {0x00, 0x03, 0x00, 0x07, 'a', 'b', 'c', 0x00});
    EXPECT_EQ(written(16), s);
    EXPECT_EQ(mBuffer[16], 0xEE);

    // An empty text still writes its closing zero byte, at offset 12.
    ASSERT_EQ(mRqst.encodeString(std::string()), 12);
    EXPECT_EQ(mBuffer[8], 0x00);
    EXPECT_EQ(mBuffer[9], 0x00);
    EXPECT_EQ(mBuffer[12], 0x00);
    EXPECT_EQ(mRqst.mForceIssue, 0);
}

TEST_F(ServiceRqst, RecordThatDoesNotFitIsNotWritten)
{
    // Exactly enough room writes; one byte less writes nothing and asks for
    // the next pass.
    mRqst.setBuffer(mBuffer, 14);
    EXPECT_EQ(mRqst.encodeU16(7), 14);
    std::memset(mBuffer, 0xEE, sizeof mBuffer);
    mRqst.setBuffer(mBuffer, 13);
    EXPECT_EQ(mRqst.encodeU16(7), 0);
    EXPECT_EQ(written(14), Bytes(14, 0xEE));
    EXPECT_EQ(mRqst.mForceIssue, 1);

    // A text needs its trailing zero byte inside the room as well.
    mRqst.mForceIssue = 0;
    // "abc" needs 12 + 3 + 1 = 16 bytes, so 15 are one too few.
    mRqst.setBuffer(mBuffer, 15);
    EXPECT_EQ(mRqst.encodeString("abc"), 0);
    EXPECT_EQ(written(16), Bytes(16, 0xEE));
    EXPECT_EQ(mRqst.mForceIssue, 1);
    mRqst.setBuffer(mBuffer, 16);
    EXPECT_EQ(mRqst.encodeString("abc"), 15);

    // A text far longer than the room: nothing written past the room.
    std::string longText(100000, 'x');
    std::memset(mBuffer, 0xEE, sizeof mBuffer);
    // The request is told of 32 of the 64 bytes, which leaves marked bytes behind the room to
    // reveal an overrun.
    mRqst.setBuffer(mBuffer, 32);
    EXPECT_EQ(mRqst.encodeString(longText), 0);
    EXPECT_EQ(written(sizeof mBuffer), Bytes(sizeof mBuffer, 0xEE));

    // The largest text a record can carry, and one more.
    std::vector<uint8_t> big(CParamServiceRqst::kHeaderSize + CParamServiceRqst::kMaxTextLength + 1);
    mRqst.setBuffer(big.data(), big.size());
    // The record size is a 16-bit number. The largest text has 65523 bytes (0xFFF3, as bytes 8 and
    // 9 show), and with the header that makes exactly 65535.
    EXPECT_EQ(mRqst.encodeString(longText.data(), CParamServiceRqst::kMaxTextLength), 0xFFFF);
    EXPECT_EQ(big[8], 0xFF);
    EXPECT_EQ(big[9], 0xF3);
    // The stated room grows with the text, so the refusal comes from the length limit and not from
    // the room.
    mRqst.setBuffer(big.data(), big.size() + 1);
    EXPECT_EQ(mRqst.encodeString(longText.data(), CParamServiceRqst::kMaxTextLength + 1), 0);

    // No buffer: nothing to write to.
    CParamServiceRqst fresh;
    EXPECT_EQ(fresh.encodeBool(true), 0);
}

TEST_F(ServiceRqst, CopyKeepsAllButTheDataType)
{
    mRqst.mValue = 0x55;
    mRqst.mDataType = 7;
    mRqst.mForceIssue = 1;
    CParamServiceRqst copy;
    // A type code set beforehand shows that assignment leaves it alone; a copy-constructed request
    // starts at 0 instead.
    copy.mDataType = 3;
    copy = mRqst;
    EXPECT_EQ(copy.mPID, 4000);
    EXPECT_EQ(copy.mDevice, 0x08000021u);
    EXPECT_EQ(copy.mValue, 0x55u);
    EXPECT_EQ(copy.mBuffer, mBuffer);
    EXPECT_EQ(copy.mRoom, sizeof mBuffer);
    EXPECT_EQ(copy.mForceIssue, 1);
    EXPECT_EQ(copy.mDataType, 3u);
    EXPECT_EQ(CParamServiceRqst(mRqst).mDataType, 0u);

    EXPECT_TRUE(copy.matches(4000, 0x08000021u));
    EXPECT_FALSE(copy.matches(4000, 0x08000022u));
    EXPECT_FALSE(copy.isPID(4001));
    EXPECT_TRUE(copy.isDevice(0x08000021u));
}

TEST_F(ServiceRqst, Dump)
{
    mRqst.mValue = 0xAB;
    mRqst.mDataType = 14;
    mRqst.mForceIssue = 1;
    testsupport::StdoutCapture capture;
    mRqst.dump();
    // The device and the value are printed in hex, the PID and the type in decimal.
    EXPECT_EQ(capture.text(),
              "CParamServiceRqst dump:\n"
              "  Device: 8000021 PID: 4000\n"
              "  value(in hex): ab  DataType: 14 ForceIssue: 1\n"
              "  mParamObj: NULL\n");
}

}  // namespace
