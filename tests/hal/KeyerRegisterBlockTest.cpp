// The keyer block's encodings and where each group of its operations lands
// on the three kinds of hardware that carry a keyer.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "frame/api/vorstBoards/MatteLimit.h"
#include "hal/KeyerRegisterBlock.h"
#include "hal/VideoStandardSource.h"
#include "tests/hal/ImageWords.h"

namespace {

using imagewords::Place;
using imagewords::Words;
using K = CKeyerRegisterBlock;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(KeyerRegisterBlock, Encodings) {
    const struct {
        float clip, gain;
        uint16_t clipWord, gainWord;
    } clipGains[] = {
        {0, 0, 0, 0xB74E},      {0, 1.0f, 0, 0x34AD},     {0, 0.5f, 0, 0x44AD},  {0, 2.0f, 0, 0x24AD},
        {1.0f, 1.0f, 14016, 0x34AD},
        // A gain that is no number counts as 0; an infinite one takes the
        // code of the largest gain instead of normalising for ever.
        {0, kNaN, 0, 0xB74E},   {0, -kInf, 0, 0xB74E},    {0, kInf, 0, 0xF4AD},  {0, FLT_MAX, 0, 0xF4AD},
        {kNaN, 1.0f, 0, 0x34AD}, {-1.0f, 1.0f, 0xC941, 0x34AD},
    };
    for (const auto& c : clipGains) {
        const K::SClipGain w = K::encodeClipGain(c.clip, c.gain);
        EXPECT_EQ(w.clip, c.clipWord) << c.clip << " " << c.gain;
        EXPECT_EQ(w.gain, c.gainWord) << c.clip << " " << c.gain;
    }
    // The ramp curve's form of the gain: 1 / gain.
    EXPECT_EQ(K::encodeGain(1.0, 1.0f), 0x3400);
    EXPECT_EQ(K::encodeGain(1.0, kInf), 0xF400);

    const struct {
        int16_t a, b;
        uint16_t first, second;
    } curves[] = {
        {512, 0, 8032, 0x4600},      // y 0: the floor 24576 is 1536 x 2^4
        {512, 1024, 8032, 0xC400},   // y 1: 4194304 is 1024 x 2^12
        {0, 2048, 0x5E20, 0xC400},   // past 1.0 counts as 1.0
        {520, -2048, 0x1E65, 0xC400},
        {511, 0, 0x1F80, 0x4600},    // the division rounds down
    };
    for (const auto& c : curves) {
        const K::SCurve w = K::encodeCurve(c.a, c.b);
        EXPECT_EQ(w.first, c.first) << c.a << " " << c.b;
        EXPECT_EQ(w.second, c.second) << c.a << " " << c.b;
    }

    const uint16_t codes[] = {0, 16, 18, 8, 20, 22, 12, 65, 0};
    for (uint32_t mode = 0; mode <= 8; ++mode) {
        EXPECT_EQ(K::keyStoreCode(false, mode), codes[mode]) << mode;
        EXPECT_EQ(K::keyStoreCode(true, mode), mode == 7 ? 65 : codes[mode] | 1) << mode;
    }

    const struct {
        uint32_t standard;
        float size, aspect;
        uint16_t h, v, ph, pv;
    } cells[] = {
        {2, 10, 0, 10, 20, 5, 10},      // 720 doubles the height
        {0, 7, 0.5f, 14, 7, 9, 1},      // 525, odd columns
        {0, 0, 1.0f, 720, 1, 180, 0},   // aspect 1: the full width; size 0 a cell of 1
        {1, 5, -1.0f, 5, 289, 2, 0},    // aspect -1: the full height, its phase wraps to 0
        {3, 4, -0.5f, 4, 8, 2, 6},      // 1080
        {7, 3000, 0.9f, 1280, 6000, 320, 2640},  // the width is limited, the height not
    };
    for (const auto& c : cells) {
        const K::SPixelator p = K::pixelatorSizes(c.standard, c.size, c.aspect);
        EXPECT_EQ(p.h, c.h) << c.standard << " " << c.size << " " << c.aspect;
        EXPECT_EQ(p.v, c.v) << c.standard << " " << c.size << " " << c.aspect;
        EXPECT_EQ(p.ph, c.ph) << c.standard << " " << c.size << " " << c.aspect;
        EXPECT_EQ(p.pv, c.pv) << c.standard << " " << c.size << " " << c.aspect;
    }
}

// The kinds of hardware: video-processor pairs, the mixer's keyers 4 and 5,
// and the half M/E.
enum class EKind { kVp, kM4, kM5, kHalf };
struct Kind {
    const char* name;
    EKind kind;
    uint32_t me, position;
    int vpService;
    uint16_t key;
    uint32_t lane;
};
const Kind kKinds[] = {
    {"VP first of pair", EKind::kVp, 0, 2, 27, 1, 0},
    {"VP second of pair", EKind::kVp, 1, 1, 26, 2, 2},
    {"mixer position 4", EKind::kM4, 2, 4, 0, 3, 0},
    {"mixer position 5", EKind::kM5, 3, 5, 0, 0, 0},
    {"half M/E", EKind::kHalf, 4, 3, 0, 0, 0},
};

using Entries = std::vector<std::pair<uint32_t, uint16_t>>;
struct MixerEntry {
    int service;
    uint32_t byte;
    uint16_t value;
};
struct Case {
    const char* op;
    std::function<void(K&)> run;
    Entries vp;                     // at the kind's VP lane
    std::vector<MixerEntry> m4, m5;  // in the mixer images
    Entries half;                   // at the base, + 2 per position
};

Words expected(const Case& c, const Kind& k)
{
    Words out;
    switch (k.kind) {
    case EKind::kVp:
        for (const auto& e : c.vp) out[Place{k.vpService, k.key, e.first + k.lane}] = e.second;
        break;
    case EKind::kM4:
    case EKind::kM5:
        for (const MixerEntry& e : k.kind == EKind::kM4 ? c.m4 : c.m5) out[Place{e.service, k.key, e.byte}] = e.value;
        break;
    case EKind::kHalf:
        for (const auto& e : c.half) out[Place{13, 0, e.first + 2 * k.position}] = e.second;
        break;
    }
    return out;
}

TEST(KeyerRegisterBlock, EachGroupOnEachKindOfHardware) {
    FakeMeBoardPort port;
    CMatteConverterBT601 colour;
    colour.mHue = 10.0f;
    uint16_t y = 0, u = 0, v = 0;
    ASSERT_TRUE(colour.convert(&y, &u, &v, 0.0f, 0.0f));

    const Case cases[] = {
        {"setClipGainWords", [](K& b) { b.setClipGainWords(1.0f, 1.0f); },
         {{96, 14016}, {100, 0x34AD}},
         {{23, 180, 14016}, {23, 184, 0x34AD}},
         {{23, 182, 14016}, {23, 186, 0x34AD}},
         {{142, 14016}, {154, 0x34AD}}},
        {"setKeyClipGain linear", [](K& b) { b.setKeyClipGain(0, 0.0f, 0.5f); },
         {{100, 0x44AD}, {0, 0x1000}},
         {{23, 184, 0x44AD}, {23, 176, 0x8}},
         {{23, 186, 0x44AD}, {23, 178, 0x8}},
         {{154, 0x44AD}, {178, 0x4}}},
        {"setKeySelect", [](K& b) { b.setKeySelect(2, 0.25f); },
         {{104, 256}, {0, 0x400}},
         {{23, 188, 256}, {23, 176, 2}},
         {{23, 190, 256}, {23, 178, 2}},
         {{166, 256}, {178, 2}}},
        {"setShapedKey", [](K& b) { b.setShapedKey(true); }, {}, {{23, 176, 0x10}}, {{23, 178, 0x10}}, {}},
        {"setColourMatrix", [](K& b) { b.setColourMatrix(1.5f, 0.25f, 2.0f, -0.5f, 1.0f, 0.125f); },
         {{204, 1536}, {208, 256}, {212, 2047}, {220, 0xFE00}, {216, 1024}, {224, 128}, {240, 0x28}},
         {{24, 152, 1536}, {24, 148, 256}, {24, 168, 2047}, {24, 164, 0xFE00}, {24, 160, 1024}, {24, 156, 128}},
         {{24, 154, 1536}, {24, 150, 256}, {24, 170, 2047}, {24, 166, 0xFE00}, {24, 162, 1024}, {24, 158, 128}},
         {{238, 1536}, {250, 256}, {190, 2047}, {202, 0xFE00}, {214, 1024}, {226, 128}}},
        {"setMatteFill", [](K& b) { b.setMatteFill(true); },
         {{240, 0x128}, {204, 1024}, {212, 1024}, {216, 1024}},
         {{23, 4, 3}},
         {{23, 8, 3}},
         {{14, 3}}},
        {"setMatteColour1", [&](K& b) { b.setMatteColour1(&colour); },
         {{180, y}, {184, u}, {188, v}},
         {{24, 176, y}, {24, 178, u}, {24, 180, v}},
         {{24, 188, y}, {24, 190, u}, {24, 192, v}},
         {{70, y}, {46, u}, {58, v}}},
        // The video processors' own operations.
        {"setKeySize", [](K& b) { b.setKeySize(0.5f); }, {{168, 0x8010}}, {}, {}, {}},
        {"setPrimarySuppression", [](K& b) { b.setPrimarySuppression(0.0f, 1.0f, 0.5f, 2.0f); },
         {{16, 2047}, {28, 7}, {4, 512}, {8, 1023}}, {}, {}, {}},
        {"setHueRotate", [](K& b) { b.setHueRotate(90.0f); }, {{236, 255}, {240, 2}}, {}, {}, {}},
        {"setColourCorrectorRed", [](K& b) { b.setColourCorrectorRed(1.5f, 0.5f, 0.5f); },
         {{124, 4}, {128, 768}, {132, 768}, {152, 438}}, {}, {}, {}},
        {"setPosterize off", [](K& b) { b.setPosterize(false, 9, 9); }, {{244, 1024}, {248, 1}}, {}, {}, {}},
        {"setMaskOpacity", [](K& b) { b.setMaskOpacity(0.5f, 1.0f); }, {{108, 1024}, {112, 512}}, {}, {}, {}},
        {"setVpMatteSelectB", [](K& b) { b.setVpMatteSelectB(5); }, {{164, 0x1400}}, {}, {}, {}},
        {"setFlareVector", [](K& b) { b.setFlareVector(0.0f, 0.5f); }, {{272, 512}}, {}, {}, {}},
        {"setPseudoColourHueMod", [](K& b) { b.setPseudoColourHueMod(0.5f, 1.0f, 90.0f, 2.5f, true); },
         {{240, 0x51}, {228, 7008}, {232, 0x34AD}, {260, 256}, {212, 2047}, {216, 2047}}, {}, {}, {}},
    };
    for (const Kind& k : kKinds) {
        K block(k.me, k.position);
        EXPECT_EQ(block.isHalfMe(), k.kind == EKind::kHalf);
        for (const Case& c : cases) {
            port.clearWindows();
            c.run(block);
            EXPECT_EQ(imagewords::written(port), expected(c, k)) << k.name << ": " << c.op;
        }
    }
    // A position above 5 has no words anywhere, on a board or the half M/E.
    for (uint32_t me : {0u, 4u}) {
        K block(me, 6);
        for (const Case& c : cases) {
            port.clearWindows();
            c.run(block);
            EXPECT_TRUE(imagewords::written(port).empty()) << me << ": " << c.op;
        }
    }
    // The half M/E keeps the shaped key in the program's table alone.
    EXPECT_TRUE(K::halfMeShapedKey(3));
    EXPECT_FALSE(K::halfMeShapedKey(2));
    K(4, 3).setShapedKey(false);
    EXPECT_FALSE(K::halfMeShapedKey(3));
}

// Operations that change named bits keep the rest of their words.
TEST(KeyerRegisterBlock, BitFieldsKeepTheirNeighbours) {
    FakeMeBoardPort port;
    K block(0, 0);  // service 26, key 1
    auto at = [&](uint32_t byte) { return imagewords::word(port, 26, 1, byte); };
    auto preset = [&](uint32_t byte, uint16_t value) { imagewords::preset(port, 26, 1, byte, value); };

    preset(168, 0xFFFF);
    block.setKeySize(0.5f);
    EXPECT_EQ(at(168), 0xBF10);  // bits 8-13 kept, 0x8010 below and above
    preset(168, 0);
    preset(164, 0x0060);
    block.setKeyHorzPosition(0.0f);
    EXPECT_EQ(at(168), 0x0800);  // 8 in bits 8-12
    EXPECT_EQ(at(164), 0);       // 0 in bits 5-6

    block.setPrimarySuppression(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(at(16), 2047);
    EXPECT_EQ(at(28), 2047);
    EXPECT_EQ(at(20), 0);
    EXPECT_EQ(at(24), 0);

    // A colour the converter refuses leaves the words; no colour zeroes them.
    CMatteConverterBT601 refused;
    refused.mHue = 400.0f;
    for (uint32_t byte : {192u, 196u, 200u}) preset(byte, 0x123);
    block.setMatteColour2(&refused);
    EXPECT_EQ(at(196), 0x123);
    block.setMatteColour2(nullptr);
    EXPECT_EQ(at(192) | at(196) | at(200), 0);

    // Clearing pseudo colour restores the fill bit only without matte fill.
    preset(240, 0xFFFF);
    block.clearPseudoColour();
    EXPECT_EQ(at(240), 0xFF2F);
    block.setMatteFill(true);
    preset(240, 0xFFFF);
    block.clearPseudoColour();
    EXPECT_EQ(at(240), 0xFD2F);
}

struct FixedStandard : IVideoStandardSource {
    uint32_t standard = 2;
    bool fieldBit = false;
    FixedStandard() { install(this); }
    ~FixedStandard() override { install(nullptr); }
    uint32_t getStandard() override { return standard; }
    bool isFieldBitSet() override { return fieldBit; }
};

TEST(KeyerRegisterBlock, KeyStoreCountdownAndCodes) {
    FakeMeBoardPort port;
    FixedStandard video;
    K second(0, 3);  // service 22: fill word 22, cut word 34
    // Request 3 loads 2: the code without the flag twice, then with it.
    const struct {
        uint16_t code;
        bool done;
    } steps[] = {{K::keyStoreCode(false, 2), false}, {K::keyStoreCode(false, 2), false}, {K::keyStoreCode(true, 2), true}};
    for (const auto& s : steps) {
        EXPECT_EQ(second.stepKeyStoreFillSave(2, 3), s.done);
        EXPECT_EQ(imagewords::word(port, 22, 1, 22), s.code);
    }
    // Requests 1 and 2 count by the field bit.
    const struct {
        uint32_t request;
        bool fieldBit;
        int fields;
    } loads[] = {{1, false, 4}, {1, true, 3}, {2, false, 3}, {2, true, 4}, {9, true, 3}};
    for (const auto& l : loads) {
        K block(1, 0);
        video.fieldBit = l.fieldBit;
        int fields = 1;
        while (!block.stepKeyStoreCutSave(4, l.request) && fields < 10) ++fields;
        EXPECT_EQ(fields, l.fields) << l.request << " " << l.fieldBit;
        EXPECT_EQ(imagewords::word(port, 21, 2, 28), K::keyStoreCode(true, 4));
    }
    second.setKeyStoreCutMode(7);
    EXPECT_EQ(imagewords::word(port, 22, 1, 34), 65);

    // Positions 4 and 5 and the half M/E have no key store; the half M/E's
    // save is done at once.
    port.clearWindows();
    K mixer(0, 4), half(4, 0);
    mixer.setKeyStoreFillMode(1);
    half.setKeyStoreFillMode(1);
    EXPECT_TRUE(half.stepKeyStoreFillSave(1, 3));
    EXPECT_FALSE(mixer.stepKeyStoreFillSave(1, 3));
    EXPECT_TRUE(imagewords::written(port).empty());

    // The pixelator follows the installed standard.
    K pixels(0, 1);
    video.standard = 0;
    pixels.setPixelatorSizes(7.0f, 0.5f);
    const uint16_t words[] = {imagewords::word(port, 26, 1, 174), imagewords::word(port, 26, 1, 178),
                              imagewords::word(port, 26, 1, 306), imagewords::word(port, 26, 1, 310)};
    EXPECT_EQ(std::vector<uint16_t>(words, words + 4), (std::vector<uint16_t>{14, 7, 9, 1}));
}

TEST(KeyerRegisterBlock, BorderBlockWritesNothing) {
    FakeMeBoardPort port;
    CKeyerBorderRegisterBlock border(0, 0);
    border.setBorderOpacity(1.0f);
    border.setBorderOffset(2.0f, 3.0f, 1);
    border.setBorderColours(nullptr, 1, nullptr, 2);
    EXPECT_EQ(port.openCount(), 0);
    EXPECT_TRUE(imagewords::written(port).empty());
}

}  // namespace
