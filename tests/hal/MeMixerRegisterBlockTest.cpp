// The mixer block: opacities with hold and release, the layer, bus, ramp,
// flag, output-field and matte words on a board M/E and the half M/E.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>

#include "frame/api/vorstBoards/MatteLimit.h"
#include "hal/KeyerRegisterBlock.h"
#include "hal/MeMixerRegisterBlock.h"
#include "tests/hal/ImageWords.h"

namespace {

using imagewords::Place;
using imagewords::Words;
using imagewords::written;

constexpr int kMx = 23, kMx2 = 24, kHalf = 13;
constexpr uint16_t kBoard1 = 1;  // M/E 0

TEST(MeMixerRegisterBlock, OpacityPlacesHoldAndRelease) {
    FakeMeBoardPort port;
    CMeMixerRegisterBlock board(0), half(4);
    EXPECT_FALSE(board.isHalfMe());
    EXPECT_TRUE(half.isHalfMe());
    const struct {
        uint32_t position;
        Words board, half;
    } places[] = {
        {0, {{{kMx, 1, 160}, 512}, {{kMx, 1, 152}, 512}, {{kMx2, 1, 132}, 512}, {{kMx2, 1, 124}, 512}},
         {{{kHalf, 0, 310}, 512}, {{kHalf, 0, 322}, 512}, {{kHalf, 0, 334}, 512}, {{kHalf, 0, 346}, 512}}},
        {3, {{{kMx, 1, 166}, 512}, {{kMx, 1, 158}, 512}, {{kMx2, 1, 138}, 512}, {{kMx2, 1, 130}, 512}},
         {{{kHalf, 0, 316}, 512}, {{kHalf, 0, 328}, 512}, {{kHalf, 0, 340}, 512}, {{kHalf, 0, 352}, 512}}},
        {4, {{{kMx, 1, 168}, 512}, {{kMx, 1, 172}, 512}, {{kMx2, 1, 140}, 512}, {{kMx2, 1, 144}, 512}},
         {{{kHalf, 0, 318}, 512}, {{kHalf, 0, 330}, 512}, {{kHalf, 0, 342}, 512}, {{kHalf, 0, 354}, 512}}},
        {5, {{{kMx, 1, 170}, 512}, {{kMx, 1, 174}, 512}, {{kMx2, 1, 142}, 512}, {{kMx2, 1, 146}, 512}},
         {{{kHalf, 0, 320}, 512}, {{kHalf, 0, 332}, 512}, {{kHalf, 0, 344}, 512}, {{kHalf, 0, 356}, 512}}},
        {6, {}, {}},
    };
    for (const auto& p : places) {
        port.clearWindows();
        board.writeOpacity(p.position, 0.5f, 2);
        half.writeOpacity(p.position, 0.5f, 2);
        Words expected = p.board;
        expected.insert(p.half.begin(), p.half.end());
        EXPECT_EQ(written(port), expected) << p.position;
    }
    // Target 0 the program pair, 1 the preview pair, others nothing.
    port.clearWindows();
    board.writeOpacity(1, 0.25f, 1);
    board.writeOpacity(1, 0.25f, 3);
    EXPECT_EQ(written(port), (Words{{{kMx2, 1, 134}, 256}, {{kMx2, 1, 126}, 256}}));

    // A held keyer shows 0 on both pairs whatever is set, until released.
    board.holdKeyer(2);
    board.setKeyerOpacity(2, 0.75f, 0);
    for (const Place& p : {Place{kMx, 1, 164}, Place{kMx, 1, 156}, Place{kMx2, 1, 136}, Place{kMx2, 1, 128}})
        EXPECT_EQ(imagewords::word(port, std::get<0>(p), 1, std::get<2>(p)), 0);
    EXPECT_TRUE(board.isKeyerHeld(2));
    board.releaseKeyer(2);
    for (const Place& p : {Place{kMx, 1, 164}, Place{kMx, 1, 156}, Place{kMx2, 1, 136}, Place{kMx2, 1, 128}})
        EXPECT_EQ(imagewords::word(port, std::get<0>(p), 1, std::get<2>(p)), 768);

    // The half M/E shows a shaped keyer's first word of each pair at 1024.
    port.clearWindows();
    half.setKeyerUnshaped(1, false);
    half.writeOpacity(1, 0.5f, 0);
    EXPECT_EQ(written(port), (Words{{{kHalf, 0, 312}, 1024}, {{kHalf, 0, 324}, 512}}));
}

TEST(MeMixerRegisterBlock, FlagsAndOutputFields) {
    FakeMeBoardPort port;
    CMeMixerRegisterBlock board(0), half(4);
    const struct {
        uint32_t index;
        bool on;
        uint32_t value;
        Words board, half;
    } fields[] = {
        {3, false, 2, {{{kMx2, 1, 174}, 4}}, {{{kHalf, 0, 496}, 4}}},
        {0, true, 3, {{{kMx, 1, 192}, 3 << 3}}, {{{kHalf, 0, 470}, 3}}},
        {5, true, 1, {{{kMx, 1, 194}, 1 << 6}}, {{{kHalf, 0, 476}, 1}}},
        {6, true, 2, {{{kMx2, 1, 172}, 2 << 3}}, {{{kHalf, 0, 498}, 2}}},
        {7, false, 4, {}, {}},  // values outside 0 to 3 write nothing
        {8, true, 1, {}, {}},
    };
    for (const auto& f : fields) {
        port.clearWindows();
        board.setOutputField(f.index, f.on, f.value);
        half.setOutputField(f.index, f.on, f.value);
        Words expected = f.board;
        expected.insert(f.half.begin(), f.half.end());
        EXPECT_EQ(written(port), expected) << f.index;
    }
    // The field keeps its neighbours.
    imagewords::preset(port, kMx2, 1, 174, 0xFFFF);
    board.setOutputField(3, false, 2);
    EXPECT_EQ(imagewords::word(port, kMx2, 1, 174), 0xFFFC);

    const struct {
        bool second;
        uint32_t index;
        Words board, half;
    } flags[] = {
        {false, 0, {{{kMx, 1, 192}, 0x0001}}, {{{kHalf, 0, 462}, 1}}},
        {false, 3, {{{kMx, 1, 194}, 0x8000}}, {{{kHalf, 0, 464}, 1}}},
        {true, 1, {{{kMx, 1, 194}, 0x0002}}, {}},
        {true, 2, {{{kMx, 1, 192}, 0x0004}}, {}},
        {false, 4, {}, {}},
    };
    for (const auto& f : flags) {
        port.clearWindows();
        for (CMeMixerRegisterBlock* b : {&board, &half}) {
            if (f.second) b->setMixFlag2(f.index, true);
            else b->setMixFlag(f.index, true);
        }
        Words expected = f.board;
        expected.insert(f.half.begin(), f.half.end());
        EXPECT_EQ(written(port), expected) << f.second << " " << f.index;
    }
}

TEST(MeMixerRegisterBlock, RampCurve) {
    FakeMeBoardPort port;
    CMeMixerRegisterBlock board(0);
    // g 0: s = 16383; the offset word is trunc(2 y s) - s.
    const struct {
        float x;
        uint16_t offset;
    } ramps[] = {
        {0.5f, 0xE000},    // between a and b: the plateau c = 0.25
        {0.25f, 0xE000},   // a and b themselves are on the plateau
        {0.75f, 0xE000},
        {0.125f, 0xD000},  // half way to a: c / 2
        {0.875f, 0x0FFF},  // half way from b to 1: (c + 1) / 2
    };
    for (const auto& r : ramps) {
        board.setRampCurve(2, true, r.x, 0.25f, 0.75f, 0.0f, 0.25f);
        EXPECT_EQ(imagewords::word(port, kMx2, 1, 88), 16) << r.x;
        EXPECT_EQ(imagewords::word(port, kMx2, 1, 92), r.offset) << r.x;
        EXPECT_EQ(imagewords::word(port, kMx2, 1, 96), 0xB640) << r.x;  // 1 / 0.0025 = 1600 x 2^8
        EXPECT_EQ(imagewords::word(port, kMx2, 1, 100), 1024) << r.x;
    }
    board.setRampCurve(2, false, 0.5f, 0.25f, 0.75f, 0.0f, 0.25f);
    EXPECT_EQ(imagewords::word(port, kMx2, 1, 88), 0);
    // An infinite gain from a raw store takes the limit code, at once.
    board.setRampCurve(0, true, 0.5f, 0.25f, 0.75f, std::numeric_limits<float>::infinity(), 0.25f);
    EXPECT_EQ(imagewords::word(port, kMx, 1, 204), 0xF400);
    EXPECT_EQ(imagewords::word(port, kMx, 1, 204), CKeyerRegisterBlock::encodeGain(1.0, FLT_MAX));
    // No ramp on the half M/E.
    port.clearWindows();
    CMeMixerRegisterBlock(4).setRampCurve(0, true, 0.5f, 0.25f, 0.75f, 0.0f, 0.25f);
    EXPECT_TRUE(written(port).empty());
}

TEST(MeMixerRegisterBlock, BusAndLayerWords) {
    FakeMeBoardPort port;
    CMeMixerRegisterBlock board(0), half(4);
    imagewords::preset(port, kMx, 1, 128, 0x00F5);
    board.setBusWordsA(2, 3, 1, 2, true, false);  // upper half of MX 128, word 2 in MX2 76
    EXPECT_EQ(imagewords::word(port, kMx, 1, 128), 0x00D5);
    EXPECT_EQ(imagewords::word(port, kMx2, 1, 76), 0x488B);
    board.setBusWordsC(1, 7, 7, 7, false, true);  // lower half of MX 146
    EXPECT_EQ(imagewords::word(port, kMx, 1, 146), 0x000E);
    EXPECT_EQ(imagewords::word(port, kMx, 1, 150), 0x49FF);

    // The half M/E writes the source's code; no C words, no code past 5.
    port.clearWindows();
    half.setBusWordsB(1, 4, 1, 1, true, true);
    half.setBusWordsA(3, 5, 0, 0, false, false);
    half.setBusWordsC(0, 1, 0, 0, false, false);
    half.setBusWordsA(0, 6, 0, 0, false, false);
    EXPECT_EQ(written(port), (Words{{{kHalf, 0, 428}, 7}, {{kHalf, 0, 432}, 6}}));

    port.clearWindows();
    board.setLayerWordsA(0, 2, 5, 3, true, false);  // layers 2 to 5 into w1 and w2
    board.setLayerWordsC(3, 0, 2, 1, false, true);  // layers 0 and 1 into w3 and w4
    EXPECT_EQ(written(port), (Words{{{kMx, 1, 72}, 0x0040},
                                    {{kMx, 1, 96}, 5 << 9},
                                    {{kMx, 1, 100}, 3 << 9},
                                    {{kMx2, 1, 110}, 0x0800},
                                    {{kMx2, 1, 38}, 2 << 3},
                                    {{kMx2, 1, 42}, 1 << 3}}));

    // The half M/E's y is the keyer's unshaped state from the shaped-key
    // table, and its fields are 4 bits wide.
    for (bool shaped : {false, true}) {
        port.clearWindows();
        CKeyerRegisterBlock(4, 1).setShapedKey(shaped);
        half.setLayerWordsB(0, 0, 1, 2, false, false);
        Words expected{{{kHalf, 0, 370}, 1 << 4}, {{kHalf, 0, 386}, 2 << 4}};
        if (!shaped) expected[Place{kHalf, 0, 442}] = 0x0800;
        EXPECT_EQ(written(port), expected) << shaped;
    }
    CKeyerRegisterBlock(4, 1).setShapedKey(false);
    port.clearWindows();
    half.setLayerWordsC(0, 0, 1, 2, true, true);
    half.setLayerWordsA(0, 6, 1, 2, true, true);
    EXPECT_TRUE(written(port).empty());

    uint16_t w1 = 0, w2 = 0, w3 = 0, w4 = 0xFFFF;
    CMeMixerRegisterBlock::packLayerField(w1, w2, w3, w4, 1, 9, 0, false);
    EXPECT_EQ(w3, 1);  // 3 bits of 9
    EXPECT_EQ(w4, 0xFFF8);
}

TEST(MeMixerRegisterBlock, SampleBoxMattesAndSampledColour) {
    FakeMeBoardPort port;
    CMeMixerRegisterBlock board(0), half(4), edpm(10);
    board.setPreviewWindow(true, 4, 10, 20, 30, 40, -1);
    EXPECT_EQ(written(port), (Words{{{kMx, 1, 258}, 1024},
                                    {{kMx, 1, 18}, 10},
                                    {{kMx, 1, 20}, 20},
                                    {{kMx, 1, 16}, 30},
                                    {{kMx, 1, 22}, 40},
                                    {{kMx, 1, 14}, 0xFFFF},
                                    {{kMx, 1, 12}, 1}}));
    board.setPreviewWindow(false, 4, 0, 0, 0, 0, 0);
    EXPECT_EQ(imagewords::word(port, kMx, 1, 258), 0);
    port.clearWindows();
    board.setPreviewWindow(true, 2, 1, 1, 1, 1, 1);
    half.setPreviewWindow(true, 1, 1, 1, 1, 1, 1);
    EXPECT_TRUE(written(port).empty());

    CMatteConverterBT709 colour;
    uint16_t y = 0, u = 0, v = 0;
    ASSERT_TRUE(colour.convert(&y, &u, &v, 0.0f, 0.0f));
    board.setMatteColours(3, &colour, 3, nullptr, 1);
    board.setMatteColours(1, nullptr, 0, &colour, 2);
    half.setMatteColours(0, &colour, 1, &colour, 1);
    EXPECT_EQ(written(port), (Words{{{kMx2, 1, 2}, 35},
                                    {{kMx2, 1, 6}, y},
                                    {{kMx2, 1, 10}, u},
                                    {{kMx2, 1, 14}, v},
                                    {{kMx, 1, 42}, 64},
                                    {{kMx, 1, 58}, y},
                                    {{kMx, 1, 62}, u},
                                    {{kMx, 1, 66}, v}}));

    // M/E 0's board is in slot 3 (board index 1); the half M/E and the
    // external DPM have no mixer FPGA to read.
    for (int n = 1; n <= 3; ++n) port.setStatus(IMeBoardPort::kMixer, 1, n, uint16_t(100 + n));
    uint16_t a = 7, b = 7, c = 7;
    board.readSampledColour(a, b, c);
    EXPECT_EQ(a, 101);
    EXPECT_EQ(b, 102);
    EXPECT_EQ(c, 103);
    for (CMeMixerRegisterBlock* none : {&half, &edpm}) {
        a = b = c = 7;
        none->readSampledColour(a, b, c);
        EXPECT_EQ(a + b + c, 21);
    }
}

}  // namespace
