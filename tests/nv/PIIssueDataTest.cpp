// The issue message: its layout by data length, the padding, and reading
// one back.
#include "nv/PIIssueData.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes streamed(CpiIssueData& d) {
    Bytes out(1024);
    out.resize(d.streamOut(out.data(), static_cast<uint32_t>(out.size())));
    return out;
}

// kPIDMEMode (State, code 18) = 3 on kDIDME 0x02000000, subscription 5,
// echo 0xAB: 36 bytes.
TEST(CpiIssueData, ParameterMessageByteForByte) {
    CpiIssueData d;
    d.mSubscription = 5;
    d.mEcho = 0xAB;
    d.mKind = 3;
    const Bytes record = {0x11, 0x75, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x12, 0x00, 0x03};
    std::memcpy(d.reserveData(), record.data(), record.size());
    d.setDataLength(static_cast<uint32_t>(record.size()));
    const Bytes expected = {0x00, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x2A,
                            0x00, 0x05, 0x00, 0xAB, 0x00, 0x03, 0x00, 0x00, 0x11, 0x75, 0x00, 0x00,
                            0x02, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x12, 0x00, 0x03, 0x00, 0x00};
    EXPECT_EQ(streamed(d), expected);
    EXPECT_EQ(d.getFillCount(), 2u);
    EXPECT_EQ(1024 / expected.size(), 28u);
}

TEST(CpiIssueData, LayoutByDataLength) {
    struct Case {
        uint32_t data, padding, payload;
    } cases[] = {{0, 0, 8}, {1, 3, 12}, {14, 2, 24}, {16, 0, 24}, {1004, 0, 1012}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        CpiIssueData d;
        d.reserveData();
        EXPECT_EQ(d.getDataLength(), 0u);
        d.setDataLength(c.data);
        EXPECT_EQ(d.getPayloadSize(), c.payload);
        EXPECT_EQ(d.getTotalSize(), c.payload + 12);
        EXPECT_EQ(streamed(d).size(), c.payload + 12);
        EXPECT_EQ(d.getFillCount(), c.padding);
    }
}

TEST(CpiIssueData, PayloadIn) {
    // 24 payload bytes: the data part is 16, padding included.
    Bytes payload = {0x00, 0x07, 0x00, 0x01, 0xFF, 0xFC, 0x00, 0x02};
    for (int i = 0; i < 16; ++i) payload.push_back(static_cast<uint8_t>(i));
    CpiIssueData d;
    EXPECT_EQ(d.streamDataIn(payload.data(), 24), 24u);
    EXPECT_EQ(d.mSubscription, 7);
    EXPECT_EQ(d.mEcho, 1);
    EXPECT_EQ(d.mKind, -4);
    EXPECT_EQ(d.mEntryCount, 2);
    ASSERT_EQ(d.getDataLength(), 16u);
    EXPECT_EQ(d.getData()[15], 15);
    // Under 8 bytes: nothing is read.
    CpiIssueData shortOne;
    EXPECT_EQ(shortOne.streamDataIn(payload.data(), 7), 0u);
    EXPECT_EQ(shortOne.mSubscription, 0);
    EXPECT_EQ(shortOne.getData(), nullptr);
    // A short data part goes into the buffer it has when that holds it.
    const uint8_t* buffer = d.getData();
    d.setData(payload.data(), 3);
    EXPECT_EQ(d.getData(), buffer);
    EXPECT_EQ(d.getDataLength(), 3u);
}

}  // namespace
