/*
 * Checks what the records hold when freshly built, that a warp block survives assignment word for
 * word, and that a connect code record hands back the code it was given.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "features/transform/ConnectCode.h"
#include "features/transform/WarpRecord.h"

// The block is copied by assignment: every word, padding aside, comes over.
TEST(WarpRecord, WarpBlockCopiesWordForWordByAssignment)
{
    CWarpRecord record;
    // Each word differs, from 0x40000000 up to 0x4004110D for word 61, so a missed or swapped word
    // shows. Read as floats they lie between 2 and 2.07, never NaN, which would not equal itself.
    uint32_t words[62];
    for (uint32_t i = 0; i < 62; ++i) words[i] = 0x40000000u + i * 0x1111u;
    std::memcpy(&record.mWarp, words, sizeof(words));

    // Built first and assigned after, so that operator= is what runs and not the copy constructor.
    CWarpBlock copy;
    copy = record.mWarp;
    uint32_t out[62];
    // Both memcpy calls move 62 words, 248 bytes, so the block must be at least that large.
    std::memcpy(out, &copy, sizeof(out));
    // Padding is not a field: compare the fields' bytes through the members.
    EXPECT_EQ(copy.mWarpCode, record.mWarp.mWarpCode);
    EXPECT_EQ(copy.mPageRadius, record.mWarp.mPageRadius);
    EXPECT_EQ(copy.mModVertCycleCount, record.mWarp.mModVertCycleCount);
    EXPECT_EQ(copy.mSlitsCycleCount, record.mWarp.mSlitsCycleCount);
    EXPECT_EQ(copy.mSpherePosVert, record.mWarp.mSpherePosVert);
    for (int i = 0; i < 62; ++i) {
        // Words that hold only fields (no padding) are equal outright.
        if (i == 0 || i == 4 || i == 10 || i == 13 || i == 14 || i == 20 || i == 25 || i == 28 || i == 32 ||
            i == 35 || i == 43 || i == 46 || i == 55)
            continue;
        EXPECT_EQ(out[i], words[i]) << "word " << i;
    }
}

TEST(WarpRecord, ConstructionSetsScreenLimitsAndZeroVectors)
{
    CWarpRecord record;
    const float limits[8] = {3, -3, -4, 4, 9, -9, -16, 16};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(record.mScreenLimits[i], limits[i]);
    EXPECT_EQ(record.mSkew.z, 0.0f);
    EXPECT_EQ(record.mShadow.x, 0.0f);
    EXPECT_EQ(record.mWarp.mPageFactor[0], 1.0f);
}

TEST(ConnectCodeRecord, ConstructedRecordIsOperationTypeZero)
{
    CConnectCodeRecord record;
    EXPECT_EQ(record.mOpType, 0);
    EXPECT_EQ(record.getConnectCode(), nullptr);
    CTEConnectCode code;
    record.setConnectCode(code);
    // The same address comes back, not a copy's, so the code must outlive any use of that pointer.
    EXPECT_EQ(record.getConnectCode(), &code);
    EXPECT_EQ(code.mSlot6, nullptr);
}
