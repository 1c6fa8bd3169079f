// The raster conversions, the wipe pattern table and the transform-engine
// image calculator's channel flags.
#include <gtest/gtest.h>

#include <vector>

#include "nv/RasterConversions.h"
#include "nv/TEImageCalc.h"
#include "nv/WipePatterns.h"

namespace {

// The conversions take their argument by const reference, so the pointer type must do so as well
// for them to fit in one table.
struct RasterCase {
    const char* name;
    int32_t (*convert)(const float&);
    float position;
    int32_t expected;
};

const RasterCase kRasterCases[] = {
    {"pixel 1080 centre", rasterPixel1080, 0.0f, 960},
    {"pixel 1080 left", rasterPixel1080, -16.0f, 16},
    {"pixel 1080 right", rasterPixel1080, 16.0f, 1904},
    {"line 1080 centre", rasterLine1080, 0.0f, 270},
    {"line 625 top", rasterLine625, 3.0f, 3},
    {"line 625 bottom", rasterLine625, -3.0f, 286},
    {"pixel 625 left", rasterPixel625, -4.0f, 15},
    {"pixel 625 right", rasterPixel625, 4.0f, 705},
    {"line 525 centre", rasterLine525, 0.0f, 122},
    {"pixel 525 centre", rasterPixel525, 0.0f, 360},
    {"line 525 wide top", rasterLine525Wide, 9.0f, 2},
    {"pixel 625 wide right", rasterPixel625Wide, 16.0f, 705},
    {"line 720 top", rasterLine720, 9.0f, 9},
    {"line 720 bottom", rasterLine720, -9.0f, 711},
    {"pixel 720 left", rasterPixel720, -16.0f, 16},
    // Not clamped: beyond the picture the line runs negative.
    {"line 1080 above the picture", rasterLine1080, 10.0f, -25},
};

TEST(RasterConversions, TableOfPositions) {
    for (const RasterCase& c : kRasterCases) {
        EXPECT_EQ(c.convert(c.position), c.expected) << c.name;
    }
}

TEST(WipePatterns, LookupAndTerminator) {
    // The last entry is the end marker, numbered -1, and it can be looked up like a pattern.
    EXPECT_EQ(kWipePatterns[kNumWipePatterns - 1].mNumber, -1);
    const CWipePattern* p64 = findWipePattern(64);
    // Makes sure there is an entry in front before p64 - 1 is read. That entry is 31, so the table
    // is not in numerical order and a number must not be used as an index.
    ASSERT_GT(p64, kWipePatterns);
    EXPECT_EQ((p64 - 1)->mNumber, 31);
    EXPECT_EQ(p64->mWords[12], 0xD555);
    // An unknown number gives the end marker and not a null pointer, so a caller has to look at
    // mNumber to notice the miss.
    EXPECT_EQ(findWipePattern(65), &kWipePatterns[kNumWipePatterns - 1]);
    EXPECT_EQ(findWipePattern(-1)->mWords[6], 0x4000);
    // Every pattern 0 to 64 is in the table once.
    for (int32_t n = 0; n <= 64; ++n) {
        int found = 0;
        // Adds 1 for each match, so a missing pattern gives 0 and a duplicate 2.
        for (const CWipePattern& p : kWipePatterns) found += p.mNumber == n;
        EXPECT_EQ(found, 1) << n;
    }
    const CWipePattern* p27 = findWipePattern(27);
    EXPECT_EQ(p27->mWords[0], 0x0300);
    EXPECT_EQ(p27->mWords[26], 0xC000);
    EXPECT_EQ(p27->mWords[2], 0);
}

TEST(WipePatterns, DescriptorFieldsOverTheStoredWords) {
    const CWipePatternDescriptor p8 = getWipePatternDescriptor(8);
    EXPECT_EQ(p8.number(), 8);
    // Comparing the fields as one vector prints all of them when a single one is wrong.
    EXPECT_EQ((std::vector<int32_t>{p8.flags(), p8.shapeA(), p8.shapeB(), p8.shapeC(), p8.storeIndex(),
                                    p8.modeWord(), p8.shapeWord(), p8.cosine1(), p8.sine1(), p8.word(1), p8.word(2),
                                    p8.word(5), p8.cosine2(), p8.word(7)}),
              (std::vector<int32_t>{0, 2, 17, 0, 0, 512, 0, 14188, 8192, 14176, 57344, 256, 0, 16384}));
    const CWipePatternDescriptor store = getWipePatternDescriptor(46);
    EXPECT_EQ((std::vector<int32_t>{store.flags(), store.storeIndex(), store.cosine1(), store.word(2)}),
              (std::vector<int32_t>{1, 180, 16384, 49152}));
    // Words come back unsigned: sine1 is 60473 here and not -5063, the same 16 bits read as
    // signed.
    const CWipePatternDescriptor p15 = getWipePatternDescriptor(15);
    EXPECT_EQ((std::vector<int32_t>{p15.shapeB(), p15.sine1(), p15.cosine2(), p15.sine2(), p15.word(9)}),
              (std::vector<int32_t>{1, 60473, 9630, 13254, 0}));
    // A number not in the table: the end marker.
    const CWipePatternDescriptor none = getWipePatternDescriptor(70);
    EXPECT_EQ((std::vector<int32_t>{none.number(), none.cosine1(), none.word(2), none.cosine2(), none.word(7)}),
              (std::vector<int32_t>{-1, 16384, 16384, 16384, 16384}));
}

TEST(TEHardwareIface, EnginesFormatAndLastRecord) {
    // The instance is shared by the program, so writes recorded by an earlier test would upset the
    // counts below.
    CTEHardwareIface::resetInstance();
    CTEHardwareIface* hw = CTEHardwareIface::getTEHardware();
    ASSERT_NE(hw, nullptr);
    EXPECT_EQ(CTEHardwareIface::getTEHardware(), hw);
    EXPECT_TRUE(hw->isEngineAvailable(0));
    // Engines are numbered 0 to 19, so 20 is the first one refused.
    EXPECT_TRUE(hw->isEngineAvailable(19));
    EXPECT_FALSE(hw->isEngineAvailable(20));
    hw->setVideoFormat(3, 1, 30);
    EXPECT_EQ(hw->getStandard(), 3u);
    EXPECT_EQ(hw->getScan(), 1u);
    EXPECT_EQ(hw->getFrameRate(), 30u);
    // The record is only referred to; any object of the program's life will do.
    static int record = 0;
    const auto& channel = reinterpret_cast<const CTEChannelRecord&>(record);
    hw->writeChannel(channel, 7);
    // A write to an engine out of range is ignored and leaves no count. Engine 6 having no record
    // shows that the write to 7 touched no neighbour.
    hw->writeChannel(channel, 20);
    EXPECT_EQ(hw->lastRecord(7), &channel);
    EXPECT_EQ(hw->writeCount(7), 1u);
    EXPECT_EQ(hw->lastRecord(6), nullptr);
    EXPECT_EQ(hw->writeCount(20), 0u);
    // Discards the format and the recorded writes, so that later tests do not see them.
    CTEHardwareIface::resetInstance();
}

}  // namespace
