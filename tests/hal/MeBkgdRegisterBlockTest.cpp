// The background block: its lanes, its likeness to the keyer's video
// processing 188 bytes higher, and the half M/E's matrix.
#include <gtest/gtest.h>

#include <functional>

#include "frame/api/vorstBoards/MatteLimit.h"
#include "hal/KeyerRegisterBlock.h"
#include "hal/MeBkgdRegisterBlock.h"
#include "tests/hal/ImageWords.h"

namespace {

using imagewords::Place;
using imagewords::Words;
using imagewords::written;

// Sets the same matrix on seven blocks and checks where its words land. On a board M/E, indexes 0
// and 1 go to service 26 and 2 and 3 to service 27, the even one at lane 312 and the odd at 314.
// On the half M/E the lanes lie 2 bytes apart from 262, so index 3 sits at 262 + 6 = 268.
TEST(MeBkgdRegisterBlock, LanesAndTheHalfMeMatrix) {
    FakeMeBoardPort port;
    const struct {
        uint32_t me, index;
        int service;
        // The key follows the M/E's board index, not its number: M/E 0 has key 1, M/E 3 key 0 and
        // M/E 10 key 4. The half M/E has no board index and uses key 0.
        uint16_t key;
        uint32_t lane;
    } lanes[] = {
        {0, 0, 26, 1, 312}, {0, 1, 26, 1, 314}, {1, 2, 27, 2, 312}, {3, 3, 27, 0, 314}, {10, 3, 27, 4, 314},
        {4, 0, 13, 0, 262}, {4, 3, 13, 0, 268},
    };
    for (const auto& l : lanes) {
        port.clearWindows();
        CMeBkgdRegisterBlock block(l.me, l.index);
        // A coefficient is stored times 1024 and stops at 2047: 1.5 gives 1536 and 0.125 gives
        // 128, but 2.0 would be 2048 and so reads 2047.
        block.setColourMatrixWords(1.5f, 0.25f, 2.0f, 0.5f, 1.0f, 0.125f);
        const bool half = l.me == 4;
        EXPECT_EQ(block.isHalfMe(), half);
        // The half M/E keeps its six words 8 bytes apart in the order c, d, e, f, a, b; a board
        // M/E has them between 80 and 100 in another order, e before d.
        const uint32_t a = half ? 32 : 80, b = half ? 40 : 84, c = half ? 0 : 88, d = half ? 8 : 96,
                       e = half ? 16 : 92, f = half ? 24 : 100;
        auto at = [&](uint32_t offset) { return Place{l.service, l.key, l.lane + offset}; };
        EXPECT_EQ(written(port),
                  (Words{{at(a), 1536}, {at(b), 256}, {at(c), 2047}, {at(d), 512}, {at(e), 1024}, {at(f), 128}}))
            << l.me << " " << l.index;
    }
    // Background 2 of the half M/E.
    CMeBkgdRegisterBlock half(4, 2);
    // The filler makes a written 0 distinguishable from a word left alone. The places are lane 266
    // plus the half M/E's offsets, so word a is at 266 + 32 = 298.
    for (uint32_t byte : {298u, 266u, 282u, 306u, 274u, 290u}) imagewords::preset(port, 13, 0, byte, 0x5555);
    half.resetColourMatrix();
    for (uint32_t byte : {298u, 266u, 282u}) EXPECT_EQ(imagewords::word(port, 13, 0, byte), 1024) << byte;
    for (uint32_t byte : {306u, 274u, 290u}) EXPECT_EQ(imagewords::word(port, 13, 0, byte), 0) << byte;

    // The half M/E has nothing but the matrix; an index past 3 nothing at all.
    port.clearWindows();
    CMatteConverterBT601 colour;
    // Both colours are valid here, so the false comes from the half M/E itself.
    EXPECT_FALSE(half.setPseudoColourTwoTone(0.5f, 1.0f, &colour, &colour));
    half.setColourMatrix(2.0f, 0, 2.0f, 0, 2.0f, 0);
    half.setPosterize(true, 3, 3);
    half.setCorrectorBypass(true);
    half.setPixelatorSizes(8.0f, 0.0f);
    // Just the three 2.0 coefficients are expected; the zero ones have no entry, nor do the
    // posterize, corrector and pixelator calls.
    EXPECT_EQ(written(port), (Words{{{13, 0, 298}, 2047}, {{13, 0, 266}, 2047}, {{13, 0, 282}, 2047}}));
    port.clearWindows();
    for (uint32_t me : {0u, 4u}) {
        CMeBkgdRegisterBlock none(me, 4);
        // On a valid index this reset stores 1024 in three words, so an empty result shows that
        // index 4 stopped it.
        none.resetColourMatrix();
        none.setPosterize(true, 3, 3);
    }
    EXPECT_TRUE(written(port).empty());
}

// Each operation writes what the keyer's video processing writes, 188 bytes
// higher in the same image: background 0 beside keyer 0, 3 beside keyer 3.
TEST(MeBkgdRegisterBlock, WritesTheKeyersLayoutHigher) {
    FakeMeBoardPort port;
    // The two-tone lambdas hold these by reference, so both must outlive the table. The differing
    // hue keeps the two colour arguments from being the same setting.
    CMatteConverterBT601 a, b;
    b.mHue = 200.0f;
    const struct {
        const char* op;
        std::function<void(CKeyerRegisterBlock&)> keyer;
        std::function<void(CMeBkgdRegisterBlock&)> background;
    } ops[] = {
        {"matrix", [](CKeyerRegisterBlock& k) { k.setColourMatrix(1.5f, 0.5f, 0.75f, 0.25f, 2.0f, -0.5f); },
         [](CMeBkgdRegisterBlock& g) { g.setColourMatrix(1.5f, 0.5f, 0.75f, 0.25f, 2.0f, -0.5f); }},
        {"reset and flag", [](CKeyerRegisterBlock& k) { k.resetColourMatrixAndFlag(); },
         [](CMeBkgdRegisterBlock& g) { g.resetColourMatrixAndFlag(); }},
        {"hue rotate", [](CKeyerRegisterBlock& k) { k.setHueRotate(123.0f); },
         [](CMeBkgdRegisterBlock& g) { g.setHueRotate(123.0f); }},
        {"two tone", [&](CKeyerRegisterBlock& k) { EXPECT_TRUE(k.setPseudoColourTwoTone(0.25f, 0.5f, &a, &b)); },
         [&](CMeBkgdRegisterBlock& g) { EXPECT_TRUE(g.setPseudoColourTwoTone(0.25f, 0.5f, &a, &b)); }},
        // The hue offset lands in a word of its own, the clip word intact.
        {"hue modulation", [](CKeyerRegisterBlock& k) { k.setPseudoColourHueMod(0.5f, 2.0f, 90.0f, 0.75f, true); },
         [](CMeBkgdRegisterBlock& g) { g.setPseudoColourHueMod(0.5f, 2.0f, 90.0f, 0.75f, true); }},
        {"posterize", [](CKeyerRegisterBlock& k) { k.setPosterize(true, 5, 6); },
         [](CMeBkgdRegisterBlock& g) { g.setPosterize(true, 5, 6); }},
        {"solarize off", [](CKeyerRegisterBlock& k) { k.setSolarize(false, 5, 6); },
         [](CMeBkgdRegisterBlock& g) { g.setSolarize(false, 5, 6); }},
        {"pixelator", [](CKeyerRegisterBlock& k) { k.setPixelatorOn(true), k.setPixelatorSizes(9.0f, 0.25f); },
         [](CMeBkgdRegisterBlock& g) { g.setPixelatorOn(true), g.setPixelatorSizes(9.0f, 0.25f); }},
        {"corrector",
         [](CKeyerRegisterBlock& k) {
             // Commas join the four calls into one operation, so their combined words are compared
             // in one go.
             k.setColourCorrectorRed(1.25f, 0.1f, 0.5f), k.setColourCorrectorGreen(2.0f, 0.2f, 0.0f);
             k.setColourCorrectorBlue(0.5f, -0.1f, -0.25f), k.setColourCorrectorBypass(true);
         },
         [](CMeBkgdRegisterBlock& g) {
             g.setCorrectorRed(1.25f, 0.1f, 0.5f), g.setCorrectorGreen(2.0f, 0.2f, 0.0f);
             g.setCorrectorBlue(0.5f, -0.1f, -0.25f), g.setCorrectorBypass(true);
         }},
    };
    // These two positions cover both services and both lanes: background 0 at service 26, lane
    // 312, and background 3 at service 27, lane 314.
    for (uint32_t position : {0u, 3u}) {
        CKeyerRegisterBlock keyer(1, position);
        CMeBkgdRegisterBlock background(1, position);
        for (const auto& op : ops) {
            port.clearWindows();
            op.keyer(keyer);
            const Words keyerWords = written(port);
            // Both blocks write into the same images, so the keyer's words are copied out and
            // cleared first; otherwise they would still be among the background's.
            port.clearWindows();
            op.background(background);
            // Without this, an operation that wrote nothing on either block would pass the
            // comparison below.
            EXPECT_FALSE(keyerWords.empty()) << op.op;
            EXPECT_EQ(written(port), imagewords::shifted(keyerWords, 188)) << position << ": " << op.op;
        }
    }
}

TEST(MeBkgdRegisterBlock, PseudoColourWords) {
    FakeMeBoardPort port;
    CMeBkgdRegisterBlock block(0, 1);  // service 26, key 1, lane 314
    auto at = [&](uint32_t offset) { return imagewords::word(port, 26, 1, 314 + offset); };
    const struct {
        float intensity;
        uint16_t word;
    } levels[] = {{2.5f, 2047}, {-1.0f, 0}, {0.5f, 512}};
    for (const auto& l : levels) {
        // Intensity is limited to 0 to 2047 after scaling by 1024: 2.5 ends at 2047, -1.0 at 0,
        // and 0.5 gives 512. The same value goes to both words at 88 and 92.
        block.setPseudoColourHueMod(0.5f, 1.0f, 180.0f, l.intensity, false);
        EXPECT_EQ(at(88), l.word) << l.intensity;
        EXPECT_EQ(at(92), l.word) << l.intensity;
        // This word and the next must read the same at all three intensities, even at the limited
        // ones.
        EXPECT_EQ(at(104), 7008) << "the clip word stays the clip";
        EXPECT_EQ(at(136), 512) << "the hue offset";
    }

    CMatteConverterBT601 colour;
    for (uint32_t offset : {56u, 60u, 64u, 68u, 72u, 76u}) imagewords::preset(port, 26, 1, 314 + offset, 0x77);
    // A false return does not mean nothing was written. With the second colour null, the first is
    // still stored and the second's three words are set to 0, replacing the filler.
    EXPECT_FALSE(block.setPseudoColourTwoTone(0.0f, 1.0f, &colour, nullptr));
    EXPECT_NE(at(56), 0x77);
    for (uint32_t offset : {68u, 72u, 76u}) EXPECT_EQ(at(offset), 0) << offset;
    EXPECT_FALSE(block.setPseudoColourTwoTone(0.0f, 1.0f, nullptr, &colour));
    // The OR is 0 only if all three words of the missing first colour are 0.
    EXPECT_EQ(at(56) | at(60) | at(64), 0);

    // Starting from all ones shows which bits the call clears: 0xFFFF to 0xFF2F drops 0xD0, that
    // is bits 4, 6 and 7, and the rest must read 1.
    imagewords::preset(port, 26, 1, 314 + 116, 0xFFFF);
    block.setFillMode();
    EXPECT_EQ(at(116), 0xFF2F);
}

}  // namespace
