// The matte limit tables, the converter's modes and the bsh2yuv clamps.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "frame/api/vorstBoards/MatteLimit.h"
#include "frame/runtime/SyncObjects.h"
#include "hal/RegisterWord.h"
#include "tests/support/TestSupport.h"

namespace {

using S = EMatteLimitSet;
using T = EMatteLimitTable;

// v0 to v2 stand in the row's own order. The converter hands them out differently: y from element
// 0, first from element 2, second from element 1.
struct RowCase {
    S set;
    T table;
    int row;
    double v0, v1, v2;
};

// A row stands for half a degree of hue, so row 60 is 30 degrees and row 360 is 180. Valid rows
// run from 0 to 719, and a row outside them gives null instead of wrapping round.
TEST(MatteLimit, TellingRowsOfBothSets) {
    const RowCase cases[] = {
        {S::BT601, T::A, 0, 142.459344, 0, 423.413183},
        {S::BT601, T::A, 60, 287.406046, 247.919712, 339.747275},
        {S::BT601, T::A, 360, 733.540656, 0, -423.413183},
        {S::BT601, T::C, 360, 714.025516, 0, -412.148684},
        {S::BT709, T::A, 0, 80.324105, 0, 438.586986},
        {S::BT709, T::A, 60, 187.631192, 258.130340, 379.437913},
        {S::BT709, T::A, 360, 795.675895, 0, -438.586986},
        {S::BT709, T::C, 360, 754.054413, 0, -415.644679},
        {S::BT601, T::Circle, 60, 438, 224, 387.979381},
        {S::BT709, T::Circle, 60, 438, 224, 387.979381},
    };
    for (const RowCase& c : cases) {
        const double* row = matteLimitRow(c.set, c.table, c.row);
        ASSERT_NE(row, nullptr);
        // The limited rows match to 1e-7 of their value: far below the
        // integer the registers keep.
        EXPECT_NEAR(row[0], c.v0, 1e-4) << c.row;
        EXPECT_NEAR(row[1], c.v1, 1e-4) << c.row;
        EXPECT_NEAR(row[2], c.v2, 1e-4) << c.row;
    }
    EXPECT_EQ(matteLimitRow(S::BT601, T::A, 720), nullptr);
    EXPECT_EQ(matteLimitRow(S::BT601, T::A, -1), nullptr);
}

// Rows 360 apart are opposite hues, and their first elements add up to 876: for BT601, row 0 has
// 142.459344 and row 360 has 733.540656. In table C row 360 is limited to 714.025516, so the sum
// is checked on table A only.
TEST(MatteLimit, TableCDiffersOnlyInItsLimitedRowsAndOppositeHuesAddUp) {
    struct { S set; int lo1, hi1, lo2, hi2; } sets[] = {{S::BT601, 330, 368, 518, 600}, {S::BT709, 333, 375, 506, 585}};
    for (const auto& s : sets) {
        for (int r = 0; r < kMatteLimitRows; ++r) {
            const double* a = matteLimitRow(s.set, T::A, r);
            const double* c = matteLimitRow(s.set, T::C, r);
            const bool limited = (r >= s.lo1 && r <= s.hi1) || (r >= s.lo2 && r <= s.hi2);
            // The comparison is exact on purpose: outside the limited ranges both tables must hold
            // the very same number.
            EXPECT_EQ(a[0] != c[0], limited) << r;
            // The remainder wraps the upper half round: row 400 is opposite row 40.
            const double* opposite = matteLimitRow(s.set, T::A, (r + 360) % kMatteLimitRows);
            EXPECT_NEAR(a[0] + opposite[0], 876.0, 1e-9) << r;
        }
    }
}

// The 0xEEEE start values show whether a refused conversion left the outputs alone.
struct Out {
    uint16_t y = 0xEEEE, first = 0xEEEE, second = 0xEEEE;
};

TEST(MatteConverter, ModesAndTheirRows) {
    CMatteConverterBT601 conv;
    EXPECT_FLOAT_EQ(conv.mHue, 135.0f);
    EXPECT_FLOAT_EQ(conv.mSaturation, 0.5f);
    EXPECT_FLOAT_EQ(conv.mLuminance, 0.5f);
    EXPECT_EQ(conv.mLimitMode, 0u);

    conv.mHue = 30.0f;
    conv.mSaturation = 1.0f;
    conv.mLuminance = 1.0f;
    const double* a = matteLimitRow(S::BT601, T::A, 60);
    // k is the factor on the two colour components. In mode 1 it fits 1 less twice the distance
    // outside 0.17 to 0.7: 1 - 2 x 0.3 = 0.4 at luminance 1, and 1 - 2 x 0.07 = 0.86 at 0.1. With
    // the circle rows y is 876 times the luminance and does not come from the row, whose first
    // element is 438.
    struct { uint32_t mode; float l; double k; double y; const double* row; } cases[] = {
        {0, 1.0f, 1.0, a[0] + 16, a},
        {4, 1.0f, 1.0, 876 + 16, matteLimitRow(S::BT601, T::Circle, 60)},
        {1, 1.0f, 0.4, 876 + 16, matteLimitRow(S::BT601, T::Circle, 60)},    // above 0.7
        {1, 0.1f, 0.86, 87.6 + 16, matteLimitRow(S::BT601, T::Circle, 60)},  // below 0.17
        {1, 0.5f, 1.0, 438 + 16, matteLimitRow(S::BT601, T::Circle, 60)},
    };
    for (const auto& c : cases) {
        conv.mLimitMode = c.mode;
        conv.mLuminance = c.l;
        Out o;
        // The last two arguments are offsets, one for y and one for both components. In mode 0
        // this gives 287.406 + 16, kept as 303, then 339.747 + 512, kept as 851, and 247.920 +
        // 512, kept as 759.
        ASSERT_TRUE(conv.convert(&o.y, &o.first, &o.second, 16.0f, 512.0f)) << c.mode;
        EXPECT_EQ(o.y, registerWord(c.y)) << c.mode;
        EXPECT_EQ(o.first, registerWord(c.k * c.row[2] + 512)) << c.mode << " " << c.l;
        EXPECT_EQ(o.second, registerWord(c.k * c.row[1] + 512)) << c.mode << " " << c.l;
    }

    // Mode 2 on a limited row of the second set.
    CMatteConverterBT709 hd;
    // Hue 180 is row 360, where table C differs from A. Mode 2 takes C: y is 754.054 cut to 754,
    // where A would give 795. The component -415.645 is cut towards zero to -415 and kept as its
    // 16-bit pattern.
    hd.mHue = 180.0f;
    hd.mSaturation = 1.0f;
    hd.mLuminance = 1.0f;
    hd.mLimitMode = 2;
    Out o;
    ASSERT_TRUE(hd.convert(&o.y, &o.first, &o.second, 0.0f, 0.0f));
    EXPECT_EQ(o.y, 754);
    EXPECT_EQ(o.first, static_cast<uint16_t>(-415));

    // Saturation 0: grey at 876 x l, both components the offset.
    conv.mLimitMode = 0;
    conv.mSaturation = 0.0f;
    conv.mLuminance = 0.5f;
    ASSERT_TRUE(conv.convert(&o.y, &o.first, &o.second, 64.0f, 512.0f));
    EXPECT_EQ(o.y, 438 + 64);
    EXPECT_EQ(o.first, 512);
    EXPECT_EQ(o.second, 512);
}

// A hue must be at least 0 and below 360. NaN fails every ordered comparison, so it must be
// refused as well. A refusal returns false and leaves the outputs as they were.
TEST(MatteConverter, RefusesBadHuesAndModes) {
    CMatteConverterBT709 conv;
    for (float hue : {-0.1f, 360.0f, 1000.0f, std::numeric_limits<float>::quiet_NaN()}) {
        conv.mHue = hue;
        Out o;
        EXPECT_FALSE(conv.convert(&o.y, &o.first, &o.second, 0, 0)) << hue;
        EXPECT_EQ(o.y, 0xEEEE);
    }
    // A valid hue, so that only the mode can be the cause of the refusals below.
    conv.mHue = 10.0f;
    for (uint32_t mode : {3u, 5u}) {
        conv.mLimitMode = mode;
        Out o;
        // The capture lives for one pass of the loop, so its text holds the message of one mode
        // only.
        testsupport::StdoutCapture capture;
        EXPECT_FALSE(conv.convert(&o.y, &o.first, &o.second, 0, 0));
        EXPECT_EQ(capture.text(), "Incorrect matte limit mode " + std::to_string(mode) +
                                      ", frame/api/vorstBoards/matteLimit line 443\n");
    }
    CMatteConverterBT601 sd;
    sd.mLimitMode = 3;
    testsupport::StdoutCapture capture;
    EXPECT_EQ(sd.limitRow(), nullptr);
    EXPECT_EQ(capture.text(), "Incorrect matte limit mode 3, frame/api/vorstBoards/matteLimit line 401\n");
}

TEST(Bsh2yuv, ClampsAndPicksTheSet) {
    auto run = [](int sel, float b, float s, float h) {
        uint16_t out[3] = {0xEEEE, 0xEEEE, 0xEEEE};
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a lambda
        // returning an array cannot do.
        EXPECT_TRUE(bsh2yuv(out, sel, b, s, h));
        return std::array<uint16_t, 3>{out[0], out[1], out[2]};
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const double* sd0 = matteLimitRow(S::BT601, T::A, 0);
    const double* hd0 = matteLimitRow(S::BT709, T::A, 0);
    const std::array<uint16_t, 3> sdRow0{registerWord(sd0[0]), registerWord(sd0[2]), registerWord(sd0[1])};
    const std::array<uint16_t, 3> hdRow0{registerWord(hd0[0]), registerWord(hd0[2]), registerWord(hd0[1])};
    // Selectors 0 and 1 take the BT601 set, 2 and 7 the BT709 set. Out-of-range input is clamped
    // where convert would refuse it: hue 360, -20 and NaN all end at row 0, and saturation 1.5
    // counts as 1. NaN as saturation counts as 0, which leaves grey at 876. Hue 359.9 also lands
    // on row 0, not on 719.
    EXPECT_EQ(run(0, 1, 1, 0), sdRow0);
    EXPECT_EQ(run(1, 1, 1, 360), sdRow0);
    EXPECT_EQ(run(2, 1, 1, 359.9f), hdRow0);
    EXPECT_EQ(run(7, 1, 1, nan), hdRow0);
    EXPECT_EQ(run(0, 1, 1.5f, -20), sdRow0);
    EXPECT_EQ(run(0, -1, 1, 0), (std::array<uint16_t, 3>{0, 0, 0}));
    EXPECT_EQ(run(0, 1, nan, 0), (std::array<uint16_t, 3>{876, 0, 0}));
}

// The value is cut towards zero and its low 16 bits are kept, so 65537 gives 1 and -1.9 gives
// 0xFFFF. The results for 1e10 and -1e10 fit a stop at the signed 32-bit limits first: 0x7FFFFFFF
// ends in 0xFFFF and 0x80000000 in 0.
TEST(RegisterWord, TruncatesAndSaturates) {
    struct { double in; uint16_t out; } cases[] = {
        {1.9, 1}, {-1.9, 0xFFFF}, {65537.0, 1}, {-415.6, static_cast<uint16_t>(-415)},
        {1e10, 0xFFFF}, {-1e10, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(registerWord(c.in), c.out) << c.in;
}

}  // namespace

namespace {

// Whether another thread can take "bsh2yuvMutex" at once (the mutex is
// recursive: the holder itself always could).
bool freeForOthers() {
    bool taken = false;
    std::thread other([&taken] {
        // A wait of 0 does not block, so a held mutex gives false at once. If it was taken, the
        // same thread has to give it back, since it is the owner.
        taken = gBsh2yuvMutex.wait(0);
        if (taken) gBsh2yuvMutex.unlock();
    });
    other.join();
    return taken;
}

}  // namespace

// A batch converts as bsh2yuv does, holding the mutex from its first
// conversion until it is released or ends.
TEST(Bsh2yuv, ABatchHoldsTheMutexFromItsFirstConversionToItsEnd) {
    const struct {
        int sel;
        float b, s, h;
    } cases[] = {{0, 1, 1, 0}, {2, 0.6f, 0.8f, 120}, {1, 0.2f, 1.5f, 359.9f}, {7, 1, 0.5f, -20}};
    {
        CBsh2yuvBatch batch;
        // Making the batch does not take the mutex yet; the first convert does.
        EXPECT_TRUE(freeForOthers());
        for (const auto& c : cases) {
            uint16_t alone[3] = {0xEEEE, 0xEEEE, 0xEEEE}, batched[3] = {0xEEEE, 0xEEEE, 0xEEEE};
            // From the second case on, this thread already holds the mutex through the batch.
            // Being recursive, it does not shut out its own holder.
            ASSERT_TRUE(bsh2yuv(alone, c.sel, c.b, c.s, c.h));
            ASSERT_TRUE(batch.convert(batched, c.sel, c.b, c.s, c.h));
            EXPECT_EQ(std::vector<uint16_t>(alone, alone + 3), std::vector<uint16_t>(batched, batched + 3)) << c.h;
            EXPECT_FALSE(freeForOthers());
        }
        EXPECT_TRUE(batch.release());
        EXPECT_TRUE(freeForOthers());
        uint16_t out[3];
        ASSERT_TRUE(batch.convert(out, 0, 0.5f, 0.5f, 10));
        // A released batch can be used again: its next conversion takes the mutex anew, and this
        // time the end of the scope gives it back without a call to release.
        EXPECT_FALSE(freeForOthers());
    }
    EXPECT_TRUE(freeForOthers());
}
