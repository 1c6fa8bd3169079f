// The background generators' block: lanes, pattern words, standard
// constants and the test-pattern row.
#include <gtest/gtest.h>

#include <vector>

#include "frame/api/vorstBoards/MatteLimit.h"
#include "hal/BkgdGenRegisterBlock.h"
#include "hal/VideoStandardSource.h"
#include "tests/hal/ImageWords.h"

namespace {

using imagewords::word;
using B = CBkgdGenRegisterBlock;
// Drives CBkgdGenRegisterBlock against a fake board port and reads back the 16-bit words it wrote,
// addressed by block, instance and byte offset. Generators share an instance in pairs: the even
// one uses the base offsets and the odd one the words two bytes on, so generator 2 lands in
// instance 1 at generator 0's offsets. The port is created before the block in each test, and
// where Standard is used it must be alive and set before the call that writes the constants.
constexpr int kGen = 12;

// Installs itself as the video standard source for as long as it lives and takes itself out again,
// so no later test is left with a pointer to a dead object.
struct Standard : IVideoStandardSource {
    uint32_t standard = 2;
    bool fieldBit = false;
    Standard() { install(this); }
    ~Standard() override { install(nullptr); }
    uint32_t getStandard() override { return standard; }
    bool isFieldBitSet() override { return fieldBit; }
};

TEST(BkgdGenRegisterBlock, PatternWordsAndLanes) {
    FakeMeBoardPort port;
    Standard video;
    B block;
    const struct {
        float p0, p1;
        uint16_t clip, gain;
    } cases[] = {{0.5f, 1.0f, 0, 1024}, {1.0f, 0.0f, 16384, 41984}};
    // p[0] shows in the word at 72 and p[1] in the word at 76. For example, a p[0] of 0.5 gives 0
    // and 1.0 gives 16384.
    for (const auto& c : cases) {
        B::SPattern pattern;
        pattern.p[0] = c.p0;
        pattern.p[1] = c.p1;
        block.setGeneratorPattern(0, pattern);
        EXPECT_EQ(word(port, kGen, 0, 72), c.clip) << c.p0;
        EXPECT_EQ(word(port, kGen, 0, 76), c.gain) << c.p1;
    }
    // Generator 1 two bytes on; generator 2 the even lane of instance 1.
    B::SPattern pattern;
    pattern.p[0] = 1.0f;
    pattern.p[3] = 0.5f;
    pattern.b[0] = -2;
    pattern.b5 = 5;
    block.setGeneratorPattern(1, pattern);
    EXPECT_EQ(word(port, kGen, 0, 74), 16384);
    // -2 is stored as 16-bit two's complement.
    EXPECT_EQ(word(port, kGen, 0, 2), 0xFFFE);
    EXPECT_EQ(word(port, kGen, 0, 18), 5);
    EXPECT_EQ(word(port, kGen, 0, 22), 64);
    EXPECT_EQ(word(port, kGen, 0, 66), 16384);  // cos 0
    block.setGeneratorPattern(2, pattern);
    EXPECT_EQ(word(port, kGen, 1, 72), 16384);
    // Generator 3's lane in the same instance must stay untouched when generator 2 is written.
    EXPECT_EQ(word(port, kGen, 1, 74), 0);

    // The standard constants, c3 raised by half of c4 (signed) on the
    // second field.
    const struct {
        uint32_t standard;
        bool fieldBit;
        std::vector<uint16_t> words;
    } standards[] = {{0, false, {50416, 42, 8540, 65466}},
                     {0, true, {50416, 42, 8505, 65466}},
                     {3, false, {50176, 16, 8640, 65504}},
                     {9, false, {50176, 24, 8640, 65512}}};
    // The constants are rewritten by setGeneratorPattern, so the source is changed first. For
    // standard 0, c4 is 65466, which is -70 signed; half of it is -35, and 8540 becomes 8505 on
    // the second field. An unsigned half would add 32733 instead.
    for (const auto& s : standards) {
        video.standard = s.standard;
        video.fieldBit = s.fieldBit;
        block.setGeneratorPattern(0, pattern);
        EXPECT_EQ((std::vector<uint16_t>{word(port, kGen, 0, 48), word(port, kGen, 0, 52), word(port, kGen, 0, 56),
                                         word(port, kGen, 0, 60)}),
                  s.words)
            << s.standard;
    }
}

TEST(BkgdGenRegisterBlock, TestPatternRowByTheProgramsStandardCode) {
    FakeMeBoardPort port;
    Standard video;
    B block;
    auto rowAt = [&] {
        std::vector<uint16_t> out;
        for (uint32_t i = 0; i < 7; ++i) out.push_back(word(port, kGen, 1, 96 + 2 * i));
        return out;
    };
    const struct {
        uint32_t code;
        uint16_t top;
        std::vector<uint16_t> row;
    } cases[] = {{0, 9, {183, 203, 203, 0, 1, 2, 3}},     {1, 7, {167, 167, 167, 10, 11, 11, 11}},
                 {2, 7, {386, 0, 0, 10, 11, 11, 11}},     {5, 0, {446, 506, 566, 0, 1, 2, 3}},
                 {3, 3, {0, 0, 0, 6, 6, 6, 6}}};
    // Codes 1 and 2 run with the same top of 7 but differ in the first three words, while the
    // installed source reports standard 2 throughout; the row therefore follows the code set here.
    for (const auto& c : cases) {
        B::setStandardCode(c.code);
        block.setTestPatternSignal(c.top, 0);
        EXPECT_EQ(rowAt(), c.row) << c.code << "/" << c.top;
    }
    // The code is static and outlives the block, so it is set to a fixed value rather than left at
    // the last case's 3.
    B::setStandardCode(2);
    EXPECT_EQ(word(port, kGen, 0, 96), 0);
}

TEST(BkgdGenRegisterBlock, ColourTriples) {
    FakeMeBoardPort port;
    B block;
    CMatteConverterBT709 a, b;
    // A different hue keeps the two triples apart, so swapped colours would be noticed.
    b.mHue = 300.0f;
    block.setGeneratorColours(1, &a, &b);
    uint16_t va[3], vb[3];
    ASSERT_TRUE(a.convert(&va[0], &va[1], &va[2], 0, 0));
    ASSERT_TRUE(b.convert(&vb[0], &vb[1], &vb[2], 0, 0));
    for (int i = 0; i < 3; ++i) {
        // The expected values come from the same converters, so this checks placement, not the
        // conversion. The triples interleave: a at 26, 34 and 42, b at 30, 38 and 46.
        EXPECT_EQ(word(port, kGen, 0, 26 + 8 * i), va[i]);
        EXPECT_EQ(word(port, kGen, 0, 30 + 8 * i), vb[i]);
    }
}

}  // namespace
