// The timing and wipe-generator blocks: cascade delays, mix stages,
// conversions, pattern generators and modulation on a board M/E and the
// half M/E.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>
#include <vector>

#include "hal/MeTimingRegisterBlock.h"
#include "hal/VideoStandardSource.h"
#include "hal/VpWipesRegisterBlock.h"
#include "tests/hal/ImageWords.h"
#include "tests/support/TestSupport.h"

namespace {

using imagewords::word;
using W = CVpWipesRegisterBlock;

// These are the services that written() scans, so a write to any other service would escape the
// tests that expect no words.
constexpr int kHostIf = 17, kSecondMixer = 24, kWipe1 = 28, kWipe2 = 29, kHalf = 13;
constexpr uint16_t kBoard1 = 1;  // M/E 0

// The source installs itself when made and leaves none installed when destroyed. It has to be
// declared before the blocks, which take the standard's header words as they are made. The
// defaults are 720 lines at 60 with the field bit set.
struct Standard : IVideoStandardSource {
    uint32_t standard = 2;
    uint32_t rate = 60;
    bool fieldBit = true;
    Standard() { install(this); }
    ~Standard() override { install(nullptr); }
    uint32_t getStandard() override { return standard; }
    bool isFieldBitSet() override { return fieldBit; }
    uint32_t getFrameRate() override { return rate; }
};

// Every non-zero word of the services these blocks use.
imagewords::Words written(FakeMeBoardPort& port)
{
    imagewords::Words out;
    for (int service : {kHalf, kHostIf, kSecondMixer, kWipe1, kWipe2})
        for (uint16_t key = 0; key < 5; ++key) {
            const std::vector<uint16_t> w = port.window(service, key);
            // Places here are byte offsets, twice the word index, to match the offsets that word()
            // takes.
            for (size_t i = 0; i < w.size(); ++i)
                if (w[i]) out[imagewords::Place{service, key, uint32_t(2 * i)}] = w[i];
        }
    return out;
}

TEST(MeTimingRegisterBlock, CascadeDelayByStandardAndRate) {
    FakeMeBoardPort port;
    Standard video;
    CMeTimingRegisterBlock board(0), half(4);
    EXPECT_TRUE(half.isHalfMe());
    // The half M/E's delay follows from the board's: 32 more for standards 2 and 3, as in 972 and
    // 1004, and half of that sum for 0 and 1, as in (716 + 32) / 2 = 374. Standard 7 is not a
    // known one and gets the values of standard 2.
    const struct {
        uint32_t standard, rate;
        uint16_t host, half;
    } cases[] = {
        {3, 24, 972, 1004}, {3, 50, 1192, 1224}, {0, 60, 716, 374}, {1, 50, 724, 378},
        {2, 50, 860, 892},  {2, 60, 696, 728},   {7, 60, 696, 728},
    };
    for (const auto& c : cases) {
        // The source is changed in place between calls. This works because no field scope is open,
        // so the blocks ask it again each time.
        video.standard = c.standard;
        video.rate = c.rate;
        board.setCascadeDepth(2);
        half.setCascadeDepth(2);
        EXPECT_EQ(word(port, kHostIf, kBoard1, 0), c.host) << c.standard << "/" << c.rate;
        EXPECT_EQ(word(port, kHalf, 0, 2), c.half) << c.standard << "/" << c.rate;
    }
    port.clearWindows();
    board.setSecondPreview(3);
    half.setSecondPreview(4);
    // The half M/E has no second preview: its 4 must appear nowhere, its own service included.
    EXPECT_EQ(written(port), (imagewords::Words{{{kSecondMixer, kBoard1, 122}, 3}}));
}

TEST(VpWipesRegisterBlock, MixStagesOnABoardAndTheHalfMe) {
    FakeMeBoardPort port;
    Standard video;
    W board(0), half(4);
    // Making a block already writes header words, so they are cleared to leave only the mix words
    // for the comparison.
    port.clearWindows();
    // E5 and E6 of lane 1: mode rows at 460 + 2 + 12 and 476 + 2 + 12.
    board.setMix(1, 0.25f);
    half.setMix(1, 0.25f);
    EXPECT_EQ(written(port), (imagewords::Words{{{kWipe1, kBoard1, 474}, 0x2300},
                                                 {{kWipe1, kBoard1, 490}, 0x2100},
                                                 {{kHalf, 0, 456}, 768},
                                                 {{kHalf, 0, 460}, 256}}));
    // Lane 2 is the second image's lane 0.
    const struct {
        float p, a, b;
        uint16_t e5, e6;
    } dips[] = {{0.5f, 0.3f, 0.7f, 0x2000, 0x2000}, {0.125f, 0.25f, 0.75f, 0x2400 - 512, 0x2000},
                {0.0f, 0.0f, 0.7f, 0x2000, 0x2000}, {0.875f, 0.25f, 0.75f, 0x2000, 0x2000 + 512},
                {1.0f, 0.3f, 1.0f, 0x2000, 0x2400}};
    // The first stage falls from 1024 to 0 as p goes from 0 to a, the second rises from b to 1,
    // and between a and b both are 0. With a = 0.25, p = 0.125 is halfway down, 512; with b =
    // 0.75, p = 0.875 is halfway up. The rows with a = 0 and b = 1 cover the ends, where a stage
    // has no length to divide by.
    for (const auto& d : dips) {
        board.setDipMix(2, d.p, d.a, d.b);
        EXPECT_EQ(word(port, kWipe2, kBoard1, 460 + 12), d.e5) << d.p;
        EXPECT_EQ(word(port, kWipe2, kBoard1, 476 + 12), d.e6) << d.p;
    }
    // Source 0 leaves E5's source and writes 0 (its code) to E6's.
    imagewords::preset(port, kWipe1, kBoard1, 460, 9);
    imagewords::preset(port, kWipe1, kBoard1, 476, 9);
    board.setMixSource(0, 0);
    EXPECT_EQ(word(port, kWipe1, kBoard1, 460), 9);
    EXPECT_EQ(word(port, kWipe1, kBoard1, 476), 0);
    board.setMixSource(0, 3);
    EXPECT_EQ(word(port, kWipe1, kBoard1, 460), 4);
    EXPECT_EQ(word(port, kWipe1, kBoard1, 476), 4);

    // The half M/E takes nothing but its mix words.
    port.clearWindows();
    // All of these methods must return early for the half M/E. The windows were cleared just
    // before, so a single non-zero word from any of them fails the test.
    half.setDipMix(0, 0.1f, 0.3f, 0.7f);
    half.setMixSource(0, 3);
    half.setBorderSource(0, 3);
    half.setKeyEdgeSource(0, 3);
    half.setSplitOffset(0, true, 0.5f);
    half.setPatternMix(0, 0.5f, 2);
    half.setSecondaryMatrix(0, 1, 0, 0, 1);
    half.setWipePattern(0, W::SPattern{1, 3, 0, 0, 0, 0, 1, 1, 0.5f, 0, 0});
    half.setModulation(0, false, 0.5f, 1, 1, false, 0.5f, 1, 1);
    half.setEdge(0, 0.5f, 0.1f, 0, 0.1f, 0, true, false, 1, 3, false);
    half.setKeyEdge(0, 0.5f, 0.1f, true, false, 1, 3);
    half.setBorderWipe(0, 0.5f, 1, 3, 0, 0.1f, 0.1f, 0, 1, 2, 3, 0.1f, 0.5f);
    half.setRasterTiming(0);
    EXPECT_TRUE(written(port).empty());
}

// The code holds an exponent in its top four bits that goes up by one each time the softness
// halves: 1.0 is 0x3400 and 0.5 is 0x4400. 16.0 is four doublings above 1.0, so its exponent is 3
// - 4 = -1, which is 15 in four bits. Zero, infinity and NaN have fixed codes.
TEST(VpWipesRegisterBlock, SoftnessAndEdgePositions) {
    const struct {
        float s;
        uint16_t code;
    } softness[] = {{0.0f, 46656},
                    {1.0f, 0x3400},
                    {0.5f, 0x4400},
                    {std::numeric_limits<float>::infinity(), W::kLargestSoftnessCode},
                    {std::numeric_limits<float>::quiet_NaN(), W::kLargestSoftnessCode},
                    {16.0f, 15 * 4096 + 1024}};
    for (const auto& c : softness) EXPECT_EQ(W::softnessCode(c.s), c.code) << c.s;
    // The position runs from -256 at p = 0 to 8192 at p = 1. Codes 4 and 7 double the ends, to
    // -512 and 16384. With code 0, patterns 46, 6 and 47 do not follow that line: 46 stays at 4096
    // even for p = 0.3, where the line would give about 2278.
    const struct {
        uint32_t code;
        int32_t pattern;
        float p;
        int32_t expected;
    } edges[] = {{0, 0, 0.0f, -256}, {0, 0, 1.0f, 8192}, {0, 46, 0.3f, 4096}, {4, 46, 0.0f, -512},
                 {7, 0, 1.0f, 16384}, {0, 6, 0.25f, -16}, {0, 47, 0.25f, -8192}};
    for (const auto& e : edges)
        EXPECT_EQ(W::edgePosition(e.code, e.pattern, e.p, 0.0f, 0, -256, 8192), e.expected) << e.pattern;
    // The three variables are passed by reference and start non-zero, so the checks show that
    // pattern 46 clears them as well as returning its fixed centre.
    int32_t o = 100;
    float s = 0.5f, f = 2.0f;
    EXPECT_EQ(W::edgeCentre(0.5f, 0, 46, false, o, s, f), 4096);
    EXPECT_EQ(o, 0);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(f, 0.0f);
}

// Byte of row r of the primary record of lane 0 in the first image.
constexpr uint32_t row(uint32_t r) { return 28 + r; }

TEST(VpWipesRegisterBlock, PatternGeneratorRows) {
    FakeMeBoardPort port;
    Standard video;
    W board(0);
    // Read as signed, because some of these rows can hold negative values.
    auto at = [&](uint32_t r) { return int16_t(word(port, kWipe1, kBoard1, row(r))); };
    const struct {
        uint16_t y;
    } repeats[] = {{1}, {0}};  // no vertical repeat is one
    for (const auto& c : repeats) {
        port.clearWindows();
        board.setWipePattern(0, W::SPattern{0, 0, 0, 0, 0, 0, 2, c.y, 0.5f, 0, 0});
        EXPECT_EQ(at(96), 8192) << c.y;
        EXPECT_EQ(at(104), 0);
        EXPECT_EQ(at(112), 0);
        EXPECT_EQ(at(120), 12288) << c.y;
        EXPECT_EQ(at(128), 0);
        EXPECT_EQ(at(136), 0);
        // 720's timing: T1 51 twice across, T3 91 once down.
        EXPECT_EQ(at(8), 2 * 51);
        EXPECT_EQ(at(24), 91) << c.y;
    }
    // 4:3 takes pattern 1's narrow form (word 2 10922, not 14563).
    board.setWipePattern(0, W::SPattern{0, 1, 0, 0, 0, 0, 1, 1, 0.5f, 0, 0});
    // The narrow form is three quarters of the wide one: 14563 x 3 / 4 is 10922 when cut to a
    // whole number.
    EXPECT_EQ(word(port, kWipe1, kBoard1, row(168)), 10922);
    board.setWipePattern(0, W::SPattern{1, 1, 0, 0, 0, 0, 1, 1, 0.5f, 0, 0});
    EXPECT_EQ(word(port, kWipe1, kBoard1, row(168)), 14563);
    // A store pattern: flag, store index, cosine term 1 and word 2.
    board.setWipePattern(0, W::SPattern{1, 46, 0, 0, 0, 0, 1, 1, 0.75f, 0, 0});
    EXPECT_EQ(word(port, kWipe1, kBoard1, row(304)), 1);
    EXPECT_EQ(word(port, kWipe1, kBoard1, row(312)), 180);
    EXPECT_EQ(word(port, kWipe1, kBoard1, row(144)), 16384);
    // This row is read unsigned: 49152 does not fit the signed type that at() returns.
    EXPECT_EQ(word(port, kWipe1, kBoard1, row(168)), 49152);
    // The product is 16383.5 and its fraction is dropped.
    EXPECT_EQ(at(128), int16_t(16383));  // (0.75 - 0.5) × 65534, position 46
    // A clock pattern below a quarter turn: the phase offset and mode 512.
    board.setWipePattern(0, W::SPattern{1, 6, 0, 0, 0, 0, 1, 1, 0.0f, 0.5f, 0});
    EXPECT_EQ(word(port, kWipe1, kBoard1, row(240)), 512);
    EXPECT_EQ(word(port, kWipe1, kBoard1, row(176)), 2048 * 2);  // 2048 × 0.25 × 8
    EXPECT_EQ(word(port, kWipe1, kBoard1, row(144)), 16384);     // cos 0
    EXPECT_EQ(word(port, kWipe1, kBoard1, row(152)), 0);         // sin 0
    // A number not in the table takes the end marker's words.
    board.setWipePattern(0, W::SPattern{1, 99, 0, 0, 0, 0, 1, 1, 0.5f, 0, 0});
    EXPECT_EQ(word(port, kWipe1, kBoard1, row(216)), 16384);
}

TEST(VpWipesRegisterBlock, ModulationPhaseCountersAdvanceAndWrap) {
    FakeMeBoardPort port;
    Standard video;
    video.fieldBit = true;
    W board(0);
    // The phase counters are static and keep their values from one block to the next, so the test
    // restarts both before it counts.
    board.setModulation(1, true, 0.5f, 2.0f, 3, true, 0.25f, 1.0f, 2);
    EXPECT_EQ(W::phaseCounter(0), 0u);
    EXPECT_EQ(W::phaseCounter(1), 0u);
    // Lane 1's record: row + 30.
    EXPECT_EQ(word(port, kWipe1, kBoard1, 30 + 40), 3 * 16 + 2);
    EXPECT_EQ(word(port, kWipe1, kBoard1, 30 + 72), 2 * 91);
    EXPECT_EQ(word(port, kWipe1, kBoard1, 30 + 88), 16383);
    uint32_t expected = 0;
    // The counter is tested before the step is added, so it may pass 65536 once: call 300 gives
    // 65400, call 301 gives 65618 and call 302 returns to 0. 302 calls are the fewest that show
    // the wrap.
    for (int call = 1; call <= 302; ++call) {
        board.setModulation(1, false, 0, 1, 0, false, 0, 1, 0);
        expected = expected >= 65536 ? 0 : expected + 218;
        // ASSERT ends the test at the first difference, since all the later calls would fail with
        // it.
        ASSERT_EQ(W::phaseCounter(0), expected) << call;
        ASSERT_EQ(W::phaseCounter(1), expected) << call;
    }
    EXPECT_EQ(expected, 0u) << "call 302 follows 65618";
    EXPECT_EQ(word(port, kWipe1, kBoard1, 30 + 48), 0x8080);
}

TEST(VpWipesRegisterBlock, RasterTimingEdgesAndBorders) {
    FakeMeBoardPort port;
    Standard video;
    W board(0);
    // Made with 720's header in both images.
    for (int image : {kWipe1, kWipe2})
        EXPECT_EQ((std::vector<uint16_t>{word(port, image, kBoard1, 0), word(port, image, kBoard1, 2),
                                         word(port, image, kBoard1, 4), word(port, image, kBoard1, 6),
                                         word(port, image, kBoard1, 8)}),
                  (std::vector<uint16_t>{46, 12, 9, 13, 24}));
    video.fieldBit = false;
    board.setRasterTiming(0);
    // With the field bit clear this word goes from 9 to 249. It is read from the second image to
    // show that the one call reaches that image too.
    EXPECT_EQ(word(port, kWipe2, kBoard1, 4), 249);
    EXPECT_EQ(board.timing(2), 0x8040 + 133);
    // The second secondary matrix of 525 (scale 8092) in the second image.
    video.standard = 0;
    // Lane 3 belongs to the second image, as its lane 1. The factors are multiplied by 8092, so a
    // half gives 4046, and the negative one is read back as signed. The standard was changed after
    // the block was made, so the scale is looked up at the time of the call.
    board.setSecondaryMatrix(3, 1.0f, 0.5f, -0.5f, 1.0f);
    EXPECT_EQ(word(port, kWipe2, kBoard1, 366), 8092);
    EXPECT_EQ(int16_t(word(port, kWipe2, kBoard1, 370)), -4046);
    EXPECT_EQ(word(port, kWipe2, kBoard1, 374), 4046);
    EXPECT_EQ(word(port, kWipe2, kBoard1, 354), 266);

    // E0 of lane 0: a full mix without width, and an edge with width.
    board.setEdge(0, 0.5f, 0.0f, 0, 0.0f, 0, true, false, 1, 3, true);
    // Without width the stage is a plain mix at full weight, 0x2000 + 1024. With a width the mode
    // changes to 0x1000 and the edge position is used instead.
    EXPECT_EQ(word(port, kWipe1, kBoard1, 380 + 12), 0x2400);
    board.setEdge(0, 0.5f, 0.0f, 0, 0.25f, 0, true, false, 1, 3, false);
    EXPECT_EQ(word(port, kWipe1, kBoard1, 380 + 12), 0x1000);
    // g = 1024: start -1280, (1024 + 1280 + 8192) × 0.5 - 1280 = 3968, + 1024.
    EXPECT_EQ(word(port, kWipe1, kBoard1, 380 + 4), 3968 + 1024);
    EXPECT_EQ(word(port, kWipe1, kBoard1, 380 + 8), W::softnessCode(0.0f));
    EXPECT_EQ(word(port, kWipe1, kBoard1, 380), 1);

    // A border wipe in direction 0 around the centre, with its border edge
    // on the wipe's own source.
    board.setBorderWipe(0, 0.5f, 2, 3, 0, 0.25f, 0.0f, 0.0f, 1.0f, 2, 3, 0.0f, 0.5f);
    // g = 1024: from -4096 to 12288, halfway 4096.
    const int32_t c = 4096;
    EXPECT_EQ(word(port, kWipe1, kBoard1, 460 + 12), 0);
    EXPECT_EQ(word(port, kWipe1, kBoard1, 476 + 12), 0x1000);
    // The two edges lie 1024 on either side of the centre, at 5120 and 3072, so the border is 2048
    // wide. The border's own edge, at 492, follows the first of them.
    EXPECT_EQ(word(port, kWipe1, kBoard1, 460 + 4), uint16_t(c + 1024));
    EXPECT_EQ(word(port, kWipe1, kBoard1, 476 + 4), uint16_t(c - 1024));
    EXPECT_EQ(word(port, kWipe1, kBoard1, 492 + 4), uint16_t(c + 1024));
}

// In a field scope each question reaches the source once and its answer
// holds while the field lasts, unless a setting changes in code or another
// source is installed; the next field asks again, and outside a scope every
// question is put.
TEST(VideoStandardSource, AnswersHoldForOneField) {
    // Counting the calls that reach the source tells a held answer from a fresh one that happens
    // to be equal. The base class constructor installs the object, so it is in use as soon as it
    // exists.
    struct Counting : Standard {
        int asked = 0;
        uint32_t getStandard() override {
            ++asked;
            return standard;
        }
        bool isFieldBitSet() override {
            ++asked;
            return fieldBit;
        }
        uint32_t getFrameRate() override {
            ++asked;
            return rate;
        }
        void answer(uint32_t s, bool bit, uint32_t r) {
            standard = s;
            fieldBit = bit;
            rate = r;
        }
    } source;
    using S = IVideoStandardSource;
    using A = std::tuple<uint32_t, bool, uint32_t>;
    const auto ask = [] { return A{S::currentStandard(), S::currentFieldBit(), S::currentFrameRate()}; };
    testsupport::SettingsGuard settings;
    source.answer(0, true, 60);
    ask();
    EXPECT_EQ(ask(), A(0, true, 60));
    // Two rounds of three questions, none of them held.
    EXPECT_EQ(source.asked, 6) << "outside a field";
    {
        const S::FieldScope field;
        EXPECT_EQ(ask(), A(0, true, 60));
        source.answer(3, false, 50);
        EXPECT_EQ(ask(), A(0, true, 60)) << "the field's answers";
        {
            // Opening and closing an inner scope must neither ask again nor drop the outer field's
            // answers.
            const S::FieldScope inner;
            EXPECT_EQ(ask(), A(0, true, 60)) << "a scope inside the field's";
        }
        EXPECT_EQ(ask(), A(0, true, 60));
        // Six from before the field and three from its first round. The later rounds, inside the
        // inner scope and after it, added none.
        EXPECT_EQ(source.asked, 9);
        // Changing a setting drops the held answers in the middle of the field, so the source's
        // new values appear at once.
        settings.set("reference", "present 6");
        EXPECT_EQ(ask(), A(3, false, 50)) << "a setting changed in code";
        {
            // Making this object installs it over the first source, which alone must end the held
            // answers.
            Counting other;
            other.answer(1, true, 50);
            EXPECT_EQ(ask(), A(1, true, 50)) << "another source";
        }
        // The destructor of the other source left none installed, so the first has to be installed
        // again by hand.
        S::install(&source);
        EXPECT_EQ(ask(), A(3, false, 50)) << "the first source again";
        // Set while the field is still open, to be seen only once the scope has closed.
        source.answer(2, true, 60);
    }
    EXPECT_EQ(ask(), A(2, true, 60)) << "after the field";
    // The scope opens before the answers change and still returns the new ones: the answers are
    // taken at the first question in the field, not when the scope is made.
    const S::FieldScope next;
    source.answer(1, false, 50);
    EXPECT_EQ(ask(), A(1, false, 50)) << "the next field";
}

}  // namespace
