/*
 * Turns generator settings into 16-bit register words and writes them through two image windows
 * opened by the constructor. The generator number picks both the window and a byte lane of 0 or 2,
 * so generators 0 and 1 interleave within one window. Geometry constants follow
 * IVideoStandardSource while test-pattern rows follow sStandardCode, so each depends on its own
 * source being current.
 */
#include "hal/BkgdGenRegisterBlock.h"

#include <cmath>

#include "hal/RegisterWord.h"
#include "hal/VideoStandardSource.h"

namespace {

constexpr int kService = 12;

// The four geometry constants c1 to c4 by standard 0, 1, 2 (and any
// other), 3.
constexpr uint16_t kConstants[4][4] = {
    {50416, 42, 8540, 65466}, {50416, 42, 8640, 65476}, {50176, 24, 8640, 65512}, {50176, 16, 8640, 65504}};

// Test-pattern rows 0 to 7, seven words each, by standard 0, 1, 2, 3.
constexpr uint16_t kTestPatterns[4][8][7] = {
    {{183, 203, 203, 0, 1, 2, 3}, {0, 0, 0, 4, 4, 4, 4}, {0, 0, 0, 5, 5, 5, 5}, {0, 0, 0, 6, 6, 6, 6},
     {0, 0, 0, 7, 7, 7, 7}, {0, 0, 0, 8, 8, 8, 8}, {0, 0, 0, 9, 9, 9, 9}, {142, 142, 142, 10, 11, 11, 11}},
    {{215, 239, 239, 0, 1, 2, 3}, {0, 0, 0, 4, 4, 4, 4}, {0, 0, 0, 5, 5, 5, 5}, {0, 0, 0, 6, 6, 6, 6},
     {0, 0, 0, 7, 7, 7, 7}, {0, 0, 0, 8, 8, 8, 8}, {0, 0, 0, 9, 9, 9, 9}, {167, 167, 167, 10, 11, 11, 11}},
    {{446, 506, 566, 0, 1, 2, 3}, {0, 0, 0, 4, 4, 4, 4}, {0, 0, 0, 5, 5, 5, 5}, {0, 0, 0, 6, 6, 6, 6},
     {0, 0, 0, 7, 7, 7, 7}, {0, 0, 0, 8, 8, 8, 8}, {0, 0, 0, 9, 9, 9, 9}, {386, 0, 0, 10, 11, 11, 11}},
    {{336, 381, 426, 0, 1, 2, 3}, {0, 0, 0, 4, 4, 4, 4}, {0, 0, 0, 5, 5, 5, 5}, {0, 0, 0, 6, 6, 6, 6},
     {0, 0, 0, 7, 7, 7, 7}, {0, 0, 0, 8, 8, 8, 8}, {0, 0, 0, 9, 9, 9, 9}, {291, 291, 291, 10, 11, 11, 11}},
};

// Keeps any code inside the four-row tables: 3 stays 3, 7 becomes 2.
uint32_t row(uint32_t standard) { return standard <= 3 ? standard : 2; }

// Widens through int16_t so the sign fills the high byte: -1 becomes 0xFFFF, 5 stays 5.
uint16_t signExtended(int8_t value) { return static_cast<uint16_t>(static_cast<int16_t>(value)); }

}  // namespace

std::atomic<uint32_t> CBkgdGenRegisterBlock::sStandardCode{2};

CBkgdGenRegisterBlock::CBkgdGenRegisterBlock()
{
    mImages[0].open(kService, 0);
    mImages[1].open(kService, 1);
}

// Generator 1 lands two bytes on: A at 26, 34, 42 and B at 30, 38, 46.
void CBkgdGenRegisterBlock::setGeneratorColours(uint32_t generator, const CMatteConverter* a,
                                                const CMatteConverter* b)
{
    const CImageWindow& w = image(generator);
    const uint32_t o = lane(generator);
    w.writeColour(24 + o, 32 + o, 40 + o, a);
    w.writeColour(28 + o, 36 + o, 44 + o, b);
}

void CBkgdGenRegisterBlock::setGeneratorPattern(uint32_t generator, const SPattern& pattern)
{
    const CImageWindow& w = image(generator);
    const uint32_t o = lane(generator);
    // Maps 0 to 1 onto -16384 to 16384, with 0.5 giving 0.
    w.write(72 + o, registerWord((2.0f * pattern.p[0] - 1.0f) * 16384.0f));
    const float soft = 1.0f - pattern.p[1];
    // Packs two fields: the low ten bits of soft * 10240 with bit 10 set, and soft * 10 from bit
    // 12 up. For p1 = 0.5 that is 1024 | 20480 = 21504.
    const uint32_t gain = ((uint32_t(registerInt(soft * 10240.0f)) & 0x3FFu) + 1024u) |
                          (uint32_t(registerInt(soft * 10.0f)) * 4096u);
    w.write(76 + o, static_cast<uint16_t>(gain));
    const uint16_t* c = kConstants[row(IVideoStandardSource::currentStandard())];
    uint16_t c3 = c[2];
    // c4 is a negative number held unsigned, so it is cast before halving: for standard 0, 65466
    // is -70 and c3 becomes 8540 - 35 = 8505.
    if (IVideoStandardSource::currentFieldBit()) c3 = static_cast<uint16_t>(c3 + static_cast<int16_t>(c[3]) / 2);
    w.write(48 + o, c[0]);
    w.write(52 + o, c[1]);
    w.write(56 + o, c3);
    w.write(60 + o, c[3]);
    // Degrees to radians; 16384 stands for 1.0, so 0 degrees writes 16384 and 0.
    const float theta = pattern.p[2] * 0.017453f;
    w.write(64 + o, registerWord(std::cos(theta) * 16384.0f));
    w.write(68 + o, registerWord(std::sin(theta) * -16384.0f));
    w.write(0 + o, signExtended(pattern.b[0]));
    w.write(4 + o, signExtended(pattern.b[1]));
    w.write(8 + o, signExtended(pattern.b[2]));
    w.write(12 + o, signExtended(pattern.b[3]));
    w.write(16 + o, signExtended(pattern.b5));
    w.write(20 + o, registerWord(pattern.p[3] * 128.0f));
}

void CBkgdGenRegisterBlock::setTestPatternSignal(uint16_t top, uint16_t)
{
    const uint16_t* values = kTestPatterns[row(getStandardCode())][top <= 7 ? top : 0];
    for (uint32_t i = 0; i < 7; ++i) mImages[1].write(96 + 2 * i, values[i]);
}
