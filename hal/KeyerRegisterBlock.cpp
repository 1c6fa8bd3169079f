/*
 * Turns the settings of one keyer into register words and writes them to the hardware that serves
 * its M/E and position. The constructor decides which windows open: the half M/E image when the
 * M/E has no board, a VP image for positions 0 to 3, two mixer images for higher ones. Setters
 * that apply to several kinds compute their words once and offer them to each. Word 240 of the VP
 * image is shared by the matte fill, hue, pseudo-colour and matrix setters, so the order of those
 * calls matters. Key-store saves run over several calls, with separate countdowns for fill and
 * cut.
 */
#include "hal/KeyerRegisterBlock.h"

#include <cfloat>
#include <cmath>

#include "hal/MeBoardIndex.h"
#include "hal/RegisterWord.h"
#include "hal/VideoStandardSource.h"

namespace {

constexpr int kVpServices[2] = {26, 27};
constexpr int kMixerService = 23;
constexpr int kMixer2Service = 24;
constexpr int kKeyStoreServices[2] = {21, 22};
constexpr int kHalfMeService = 13;

constexpr double kRadiansPerDegree = 0.017453;
constexpr double kGainNumerator = 1.1689497;  // 1024 / 876
// Limits the quotient in encodeGain() to about 467.6, a power of two of 8, so tiny, zero and
// negative gains still fit the four exponent bits.
constexpr float kLeastGain = 0.0025f;

// Written and read on the field task only.
bool gHalfMeShapedKey[CKeyerRegisterBlock::kNumPositions] = {};

// Fixed point with 1024 standing for 1.0: 0.5 becomes 512.
uint16_t times1024(double value) { return registerWord(value * 1024.0); }
// Keeps a signed value as 12-bit two's complement: -2047 becomes 0x801.
uint16_t low12(int32_t value) { return static_cast<uint16_t>(value & 0xFFF); }

// The matrix words of the three kinds of hardware, in the order a to f.
constexpr uint32_t kVpMatrix[6] = {204, 208, 212, 220, 216, 224};
// These offsets are in the second mixer window, service 24, not in the one that takes clip, gain
// and key select.
constexpr uint32_t kMixerMatrix[6] = {152, 148, 168, 164, 160, 156};
constexpr uint32_t kHalfMeMatrix[6] = {238, 250, 190, 202, 214, 226};

}  // namespace

CKeyerRegisterBlock::CKeyerRegisterBlock(uint32_t meId, uint32_t position) : mPosition(position), mMeId(meId)
{
    const uint16_t board = meIdToBoardIndex(meId);
    // An M/E without a board index gets the half M/E image alone, under key 0; no key-store window
    // is opened for it.
    if (board == kNoMEBoardIndex) {
        mHalfMeImage.open(kHalfMeService, 0);
        mHalfMe = true;
        return;
    }
    if (position < 4) {
        // Positions 0 and 1 share service 26, positions 2 and 3 share 27, and the odd one of a
        // pair gets mLane 2. Position 3 therefore opens service 27 with mLane 2.
        mVp.open(kVpServices[position / 2], board);
        mLane = 2 * (position % 2);
    } else if (position < kNumPositions) {
        mMixer.open(kMixerService, board);
        mMixer2.open(kMixer2Service, board);
    }
    mKeyStore21.open(kKeyStoreServices[0], board);
    mKeyStore22.open(kKeyStoreServices[1], board);
}

// ---- encodings ----

uint16_t CKeyerRegisterBlock::encodeGain(double numerator, float gain)
{
    double g = gain;
    // NaN compares false with everything and would slip past the lower limit below. An infinite
    // gain would make the quotient 0, for which frexp gives exponent 0, and the word would get
    // exponent 2 in place of 15.
    if (std::isnan(g)) g = 0.0;
    else if (std::isinf(g)) g = g > 0 ? FLT_MAX : -FLT_MAX;
    if (g < kLeastGain) g = kLeastGain;
    // The quotient as a mantissa in [1, 2) and a power of two: exact, and
    // with no loop to run away on an extreme quotient.
    int e = 0;
    // frexp returns f in [0.5, 1), so 2f with e lowered by one is the mantissa in [1, 2).
    const double f = std::frexp(numerator / g, &e);
    --e;
    // The mantissa is rounded: a gain of 1.0 gives 1197 (0x34AD, the
    // images' default gain word), where truncation would give 1196.
    int32_t m = registerInt(2.0 * f * 1024.0 + 0.5);
    // Rounding can reach 2048, which would set the bit above the largest mantissa, 2047.
    if (m >= 2048) m = 2047;
    if (m < 1024) m = 1024;
    // The exponent is stored with 3 added, and one that does not fit four bits becomes 15. Gain
    // 1.0 has e 0 and gives 1197 | 0x3000 = 0x34AD; gain 10 has a quotient of about 0.117, e -4,
    // and so gets 15.
    const int x = e + 3 >= 0 && e + 3 <= 15 ? e + 3 : 15;
    return static_cast<uint16_t>((m & 0xFFF) | (x << 12));
}

CKeyerRegisterBlock::SClipGain CKeyerRegisterBlock::encodeClipGain(float clip, float gain)
{
    return {registerWord(clip * 14016.0 + 0.5), encodeGain(kGainNumerator, gain)};
}

CKeyerRegisterBlock::SCurve CKeyerRegisterBlock::encodeCurve(int16_t a, int16_t b)
{
    // The second word follows the fourth power of b / 1024, so the sign of b makes no difference.
    const double x = b / 1024.0;
    double y = x * x * x * x;
    if (y >= 1.0) y = 1.0;
    if (y <= 0.0) y = 0.0;
    const int32_t yi = static_cast<int32_t>(y * 65536.0);
    int32_t m = (yi + 32) * 64 - yi / 32;
    // The floor gives the smallest second word: 24576 halves four times to 1536, which packs to
    // 0x4600.
    if (m < 24576) m = 24576;
    int32_t e = 0;
    // Halves until the mantissa is below 2048, counting in e. For b = 1024, yi is 65536 and m is
    // 4194304; twelve halvings leave 1024, and the word is 0xC400.
    while (m >= 2048) {
        m /= 2;
        ++e;
    }
    if (e > 15) {
        e = 15;
        m = 2047;
    }
    // Falls linearly with a: 0 gives 24096, 512 gives 8032, and 1024 gives -8032, stored as
    // 0xE0A0.
    const int32_t first = 8032 - ((251 * (a - 512)) >> 3);
    return {static_cast<uint16_t>(first), static_cast<uint16_t>((m & 0xFFF) | (e << 12))};
}

uint16_t CKeyerRegisterBlock::keyStoreCode(bool flag, uint32_t mode)
{
    // The codes are even, which leaves bit 0 free for the flag: mode 1 gives 16 or 17. Mode 7
    // ignores the flag, and other modes give the flag alone.
    static constexpr uint16_t kCodes[6] = {16, 18, 8, 20, 22, 12};
    if (mode >= 1 && mode <= 6) return static_cast<uint16_t>(kCodes[mode - 1] | (flag ? 1 : 0));
    if (mode == 7) return 65;
    return flag ? 1 : 0;
}

CKeyerRegisterBlock::SPixelator CKeyerRegisterBlock::pixelatorSizes(uint32_t standard, float size, float aspect)
{
    struct Geometry {
        int32_t height, width;
        double k;
    };
    static constexpr Geometry k525 = {242, 720, 1.0}, k625 = {289, 720, 1.0}, k1080 = {540, 1920, 1.0},
                              k720 = {720, 1280, 2.0};
    // Standards other than 0, 1 and 3 use the 720-line geometry, where k doubles the cell height.
    const Geometry& g = standard == 0 ? k525 : standard == 1 ? k625 : standard == 3 ? k1080 : k720;
    int32_t h, v;
    // The sign of aspect chooses the side that is stretched: from 0 up the cell gets wider, below
    // 0 it gets taller. At exactly 1 or -1 the divisor would be 0, so the full picture width or
    // height is taken instead.
    if (aspect >= 0.0f) {
        v = registerInt(g.k * size);
        h = aspect != 1.0f ? registerInt(size / (1.0 - aspect)) : g.width;
        if (h > g.width) h = g.width;
    } else {
        h = registerInt(size);
        v = aspect != -1.0f ? registerInt(g.k * size / (aspect + 1.0)) : g.height;
        if (v > g.height) v = g.height;
    }
    // A cell of 0 would be a division by zero in phase().
    if (h == 0) h = 1;
    if (v == 0) v = 1;
    // The phase that centres the cells on the picture.
    auto phase = [](int32_t extent, int32_t cell) {
        const int32_t r = extent % cell;
        // An even number of whole cells puts a cell boundary at the centre, an odd number half a
        // cell. Standard 3 with size 16 and aspect 0.5 gives cells of 32 by 16; phase(960, 32) is
        // 16, and phase(540, 16), with 33 whole cells and 12 left over, is 10.
        const double p = (extent / cell) % 2 == 0 ? (double(cell) - r) * 0.5 : double(cell) - r * 0.5;
        const int32_t out = registerInt(p);
        // A shift of one whole cell is the same as none: extent 240 with cell 16 has 15 cells and
        // no remainder, gives 16 and returns 0.
        return out == cell ? 0 : out;
    };
    const int32_t ph = phase(g.width / 2, h);
    const int32_t pv = phase(g.height, v);
    return {static_cast<uint16_t>(h), static_cast<uint16_t>(v), static_cast<uint16_t>(ph), static_cast<uint16_t>(pv)};
}

bool CKeyerRegisterBlock::halfMeShapedKey(uint32_t position)
{
    return position < kNumPositions && gHalfMeShapedKey[position];
}

// ---- key signal ----

void CKeyerRegisterBlock::setClipGainWords(float clip, float gain)
{
    if (mPosition >= kNumPositions) return;
    const SClipGain words = encodeClipGain(clip, gain);
    vp(96, words.clip);
    vp(100, words.gain);
    if (mMixer.isOpen()) {
        mMixer.write(180 + 2 * m(), words.clip);
        mMixer.write(184 + 2 * m(), words.gain);
    }
    if (const CImageWindow* w = half()) {
        w->write(h(142), words.clip);
        w->write(h(154), words.gain);
    }
}

void CKeyerRegisterBlock::setKeyClipGain(int shaping, float clip, float gain)
{
    setClipGainWords(clip, gain);
    const bool linear = shaping == 0;
    vpBit(0, 12, linear);
    // The same choice has its own place in each kind of hardware: bit 12 in the VP word, bit 3 in
    // the mixer's, bit 2 in the half M/E's.
    if (mMixer.isOpen()) mMixer.setBit(176 + 2 * m(), 3, linear);
    if (const CImageWindow* w = half()) w->setBit(h(178), 2, linear);
}

void CKeyerRegisterBlock::setKeySelect(uint32_t select, float level)
{
    const uint16_t l = times1024(level);
    vp(104, l);
    vpField(0, 9, 2, select);
    if (mMixer.isOpen()) {
        mMixer.write(188 + 2 * m(), l);
        // setField() keeps the low two bits of select, so 5 would be stored as 1.
        mMixer.setField(176 + 2 * m(), 0, 2, select);
    }
    if (const CImageWindow* w = half()) {
        w->write(h(166), l);
        w->setField(h(178), 0, 2, select);
    }
}

void CKeyerRegisterBlock::setShapedKey(bool shaped)
{
    // The VP bit has the opposite sense to the mixer's: 0 means shaped.
    vpBit(164, 0, !shaped);
    if (mMixer.isOpen()) mMixer.setBit(176 + 2 * m(), 4, shaped);
    // For the half M/E the state is kept in memory instead of a register. It is indexed by
    // position alone, and halfMeShapedKey() reads it without needing an object.
    if (half()) gHalfMeShapedKey[mPosition] = shaped;
}

void CKeyerRegisterBlock::setKeySize(float size)
{
    if (!mVp.isOpen()) return;
    // The added eighth rounds the size to the nearest quarter.
    const double s = size + 0.125;
    const int16_t i = static_cast<int16_t>(registerInt(s));
    const int16_t q = static_cast<int16_t>(static_cast<int16_t>(registerInt(s * 4.0)) % 4);
    const int16_t c = static_cast<int16_t>((4 - q) % 4);
    const int16_t j = static_cast<int16_t>(i + (c != 0 ? 1 : 0));
    // Holds the whole part i in the low bits, the size rounded up, j, from bit 4, and the quarters
    // to take off again, c, from bit 14. Size 2.125 gives s = 2.25, i = 2, j = 3 and c = 3, since
    // 3 - 3/4 is 2.25; the value is 0xC032.
    const uint32_t value = (((uint32_t(uint16_t(c)) << 10) | uint16_t(j)) << 4) | uint16_t(i);
    // Keeps bits 8 to 13, because setKeyHorzPosition() stores its whole part in the same word.
    vpMerge(168, 0x3F00, static_cast<uint16_t>(value));
}

void CKeyerRegisterBlock::setKeyHorzPosition(float position)
{
    if (!mVp.isOpen()) return;
    // Adds an offset of 8 and an eighth for rounding to quarters. Position 1.125 gives 9.25: 9
    // goes to bits 8 to 12 of word 168 as 0x0900, and one quarter to bits 5 and 6 of word 164 as
    // 0x0020.
    const double v = position + 8.125;
    const int32_t i = registerInt(v);
    const int16_t f = static_cast<int16_t>(static_cast<int16_t>(registerInt((v - i) * 4.0)) % 4);
    vpMerge(168, 0xE0FF, static_cast<uint16_t>((uint32_t(i) & 0xFFu) << 8));
    vpMerge(164, 0xFF9F, static_cast<uint16_t>(uint32_t(uint16_t(f)) << 5));
}

void CKeyerRegisterBlock::setShadowCurve(bool flag, float a, float b)
{
    const SCurve curve = encodeCurve(static_cast<int16_t>(times1024(a)), static_cast<int16_t>(times1024(b)));
    vp(72, curve.first);
    vp(76, curve.second);
    // Stored inverted: a true flag clears the bit.
    vpBit(0, 8, !flag);
}

void CKeyerRegisterBlock::setShadowSelect(uint32_t select, float level)
{
    vp(80, times1024(level));
    vpField(0, 5, 2, select);
}

void CKeyerRegisterBlock::setShadowOn(bool on) { vpBit(0, 13, on); }
// Stored inverted: the bit is 0 while the chroma key is active.
void CKeyerRegisterBlock::setChromaKeyActive(bool active) { vpBit(0, 3, !active); }
void CKeyerRegisterBlock::setShadowLevel(float value) { vp(116, times1024(value)); }
void CKeyerRegisterBlock::setCoringLevel(float value) { vp(84, times1024(value)); }
void CKeyerRegisterBlock::setVpWord32(uint16_t value) { vp(32, value & 0xFFF); }
void CKeyerRegisterBlock::setVpWord64(uint16_t value) { vp(64, value & 0xFFF); }
void CKeyerRegisterBlock::setFringeLevel(uint16_t value) { vp(68, value & 0xFFF); }

// ---- chroma-key suppression ----

namespace {

struct SSuppression {
    int32_t c, s, cp, sp;
};

SSuppression suppression(float angle, float exponent)
{
    const double r = angle * kRadiansPerDegree;
    // A scale of 2047 keeps cosine and sine within a signed 12-bit word at every angle.
    const int32_t c = registerInt(std::cos(r) * 2047.0);
    const int32_t s = registerInt(std::sin(r) * 2047.0);
    // The exponent shrinks the second pair by powers of 256: 0 leaves it equal to the first, 0.5
    // divides it by 16, 1 by 256.
    const double p = std::pow(256.0, -static_cast<double>(exponent));
    return {c, s, registerInt(c * p), registerInt(s * p)};
}

}  // namespace

void CKeyerRegisterBlock::suppressionWords(const uint32_t (&places)[7], float angle, float exponent, float level,
                                           float scale, float angle2)
{
    if (!mVp.isOpen()) return;
    const SSuppression v = suppression(angle, exponent);
    // Only c and s of this second vector are used, so its exponent does not matter.
    const SSuppression v2 = suppression(angle2, 0.0f);
    const int32_t words[7] = {v.c,
                              v.s,
                              v.cp,
                              v.sp,
                              times1024(level),
                              registerInt(v2.c * static_cast<double>(scale) * 0.25),
                              registerInt(v2.s * static_cast<double>(scale) * 0.25)};
    for (int i = 0; i < 7; ++i) vp(places[i], low12(words[i]));
}

void CKeyerRegisterBlock::setPrimarySuppression(float angle, float exponent, float level, float scale)
{
    // The places follow the order of words[]: cosine, sine, their reduced pair, level, then the
    // scaled vector. The primary set uses one angle for both vectors, while the secondary takes a
    // separate one.
    static constexpr uint32_t kPlaces[7] = {16, 20, 28, 24, 4, 8, 12};
    suppressionWords(kPlaces, angle, exponent, level, scale, angle);
}

void CKeyerRegisterBlock::setSecondarySuppression(float angle, float exponent, float level, float scale, float angle2)
{
    static constexpr uint32_t kPlaces[7] = {48, 52, 60, 56, 36, 40, 44};
    suppressionWords(kPlaces, angle, exponent, level, scale, angle2);
}

void CKeyerRegisterBlock::resetPrimarySuppression()
{
    // Clears six of the seven primary words; the seventh, the cosine at 16, gets 1024 below.
    for (uint32_t byte : {4u, 12u, 8u, 20u, 28u, 24u}) vp(byte, 0);
    vp(16, 1024);
}

void CKeyerRegisterBlock::resetSecondarySuppression()
{
    // Clears the level and the scaled vector only; words 48 to 60 keep the last angle and
    // exponent.
    for (uint32_t byte : {36u, 44u, 40u}) vp(byte, 0);
}

void CKeyerRegisterBlock::setFlareVector(float angle, float magnitude)
{
    const double r = angle * kRadiansPerDegree;
    vp(272, registerWord(std::cos(r) * magnitude * 1024.0));
    vp(276, registerWord(std::sin(r) * magnitude * 1024.0));
}

// ---- mattes and colours ----

void CKeyerRegisterBlock::setMatteFill(bool on)
{
    // Remembered even when no VP window is open; clearPseudoColour() needs it to rebuild bit 9 of
    // word 240.
    mMatteFill = on;
    if (mVp.isOpen()) {
        if (on) {
            // Filling sets bit 8 and clears bit 9, and switching it off does the reverse. Both
            // clear bits 4, 6 and 7, which drops a pseudo-colour mode set earlier.
            vpMerge(240, 0xFD2F, 0x128);
            // The same state of the bit as setShapedKey(true) leaves; switching the fill off does
            // not change it back.
            vpBit(164, 0, false);
        } else {
            vpMerge(240, 0xFE2F, 0x228);
        }
        resetColourMatrixAndFlag();
    }
    // Switching off ends here: the mixer and half M/E words written below keep their value until
    // something else sets them.
    if (!on) return;
    if (mMixer.isOpen()) mMixer.write(4 + 4 * m(), 3);
    if (const CImageWindow* w = half()) w->write(h(14), 3);
}

void CKeyerRegisterBlock::setMatteColour1(const CMatteConverter* colour)
{
    vpColour(180, 184, 188, colour);
    if (mMixer2.isOpen()) {
        if (m() == 0) mMixer2.writeColour(176, 178, 180, colour);
        else mMixer2.writeColour(188, 190, 192, colour);
    }
    if (const CImageWindow* w = half()) w->writeColour(h(70), h(46), h(58), colour);
}

void CKeyerRegisterBlock::setMatteColour2(const CMatteConverter* colour) { vpColour(192, 196, 200, colour); }
void CKeyerRegisterBlock::setMatteColour3(const CMatteConverter* colour) { vpColour(280, 284, 288, colour); }
void CKeyerRegisterBlock::setMatteColour4(const CMatteConverter* colour) { vpColour(292, 296, 300, colour); }
void CKeyerRegisterBlock::setVpMatteSelectA(uint16_t value) { vpField(164, 7, 3, value); }
void CKeyerRegisterBlock::setVpMatteSelectB(uint16_t value) { vpField(164, 10, 3, value); }
void CKeyerRegisterBlock::setVpMatteEnable(bool on) { vpBit(164, 1, on); }
void CKeyerRegisterBlock::setVpFlagBit3(bool on) { vpBit(164, 3, on); }
void CKeyerRegisterBlock::setMask2Transparency(uint16_t value) { vp(264, value); }

void CKeyerRegisterBlock::setMaskOpacity(float opacity, float reference)
{
    vp(108, times1024(reference));
    vp(112, times1024(opacity));
}

// ---- video processing ----

void CKeyerRegisterBlock::setHueRotate(float angle)
{
    vp(236, registerWord(angle * 1023.0 / 360.0));
    // Keeps bits 1 and 9 to 15 of the shared mode word, so a pseudo-colour mode chosen before is
    // replaced.
    vpMerge(240, 0xFE02, 2);
}

bool CKeyerRegisterBlock::setPseudoColourTwoTone(float clip, float gain, const CMatteConverter* a,
                                                 const CMatteConverter* b)
{
    if (!mVp.isOpen()) return false;
    vpMerge(240, 0xFC00, 0xA8);
    const SClipGain words = encodeClipGain(clip, gain);
    vp(228, words.clip);
    vp(232, words.gain);
    // Uses the words of matte colours 1 and 2, which are overwritten. Both calls are made before
    // the results are combined, so a missing first colour does not stop the second from being
    // written.
    const bool haveA = vpColour(180, 184, 188, a);
    const bool haveB = vpColour(192, 196, 200, b);
    return haveA && haveB;
}

void CKeyerRegisterBlock::setPseudoColourHueMod(float clip, float gain, float hueOffset, float intensity, bool invert)
{
    if (!mVp.isOpen()) return;
    // Bit 0 carries the inversion; the other mode bits are the same either way.
    vpMerge(240, 0xFE00, static_cast<uint16_t>(0x50 | (invert ? 1 : 0)));
    const SClipGain words = encodeClipGain(clip, gain);
    vp(228, words.clip);
    vp(232, words.gain);
    vp(260, registerWord(hueOffset / 360.0 * 1024.0));
    const uint16_t level = limitedWord(intensity);
    // Words 212 and 216 also hold the matrix coefficients c and e. The intensity replaces them
    // until the matrix is written again; clearPseudoColour() does not restore them.
    vp(212, level);
    vp(216, level);
}

void CKeyerRegisterBlock::clearPseudoColour()
{
    // Restores bit 9 to match the matte fill: 0x28 while it is on, 0x228 while it is off.
    vpMerge(240, 0xFD2F, static_cast<uint16_t>(0x28 | (mMatteFill ? 0 : 0x200)));
}

void CKeyerRegisterBlock::setPosterize(bool on, uint16_t count, uint16_t step)
{
    // Off is written as the fixed pair 1024 and 1, and the caller's count and step are ignored.
    vp(244, on ? count : 1024);
    vp(248, on ? step : 1);
}

void CKeyerRegisterBlock::setSolarize(bool on, uint16_t count, uint16_t step)
{
    vp(252, on ? count : 1024);
    vp(256, on ? step : 1);
}

void CKeyerRegisterBlock::setPixelatorOn(bool on) { vpBit(164, 2, on); }

void CKeyerRegisterBlock::setPixelatorSizes(float size, float aspect)
{
    if (!mVp.isOpen()) return;
    // The standard is read at this moment, so the sizes have to be set again after it changes.
    const SPixelator p = pixelatorSizes(IVideoStandardSource::currentStandard(), size, aspect);
    vp(172, p.h);
    vp(176, p.v);
    vp(304, p.ph);
    vp(308, p.pv);
}

// ---- the gain and offset matrix ----

void CKeyerRegisterBlock::matrixWords(float a, float b, float c, float d, float e, float f)
{
    if (mPosition >= kNumPositions) return;
    // a, c and e are coefficients and b, d and f are offsets, each with its own conversion. The
    // address tables use this order, not ascending addresses: on the VP, d is at 220 and e at 216.
    const uint16_t words[6] = {coefficientWord(a), times1024(b), coefficientWord(c),
                               times1024(d),       coefficientWord(e), times1024(f)};
    for (int i = 0; i < 6; ++i) {
        vp(kVpMatrix[i], words[i]);
        if (mMixer2.isOpen()) mMixer2.write(kMixerMatrix[i] + 2 * m(), words[i]);
        if (const CImageWindow* w = half()) w->write(h(kHalfMeMatrix[i]), words[i]);
    }
}

void CKeyerRegisterBlock::setColourMatrixWords(float a, float b, float c, float d, float e, float f)
{
    // Leaves word 240 alone, unlike setColourMatrix(), which also sets bits 3 and 5 and clears
    // bits 4 and 6 there.
    matrixWords(a, b, c, d, e, f);
}

void CKeyerRegisterBlock::setColourMatrix(float a, float b, float c, float d, float e, float f)
{
    matrixWords(a, b, c, d, e, f);
    vpMerge(240, 0xFFAF, 0x28);
}

// Coefficients of 1 and offsets of 0 pass the picture through unchanged.
void CKeyerRegisterBlock::resetColourMatrix() { matrixWords(1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f); }

void CKeyerRegisterBlock::resetColourMatrixAndFlag()
{
    resetColourMatrix();
    vpMerge(240, 0xFFAF, 0x28);
}

// ---- RGB colour corrector ----

void CKeyerRegisterBlock::corrector(unsigned signBit, uint32_t first, uint32_t second, uint32_t lift, float gain,
                                    float liftValue, float gamma)
{
    if (!mVp.isOpen()) return;
    const SCorrectorChannel words = correctorChannel(gain, liftValue, gamma);
    // The three channels share word 124: blue uses bit 0, green bit 1 and red bit 2, with the
    // bypass in bit 3.
    vpBit(124, signBit, words.positive);
    vp(first, words.first);
    vp(second, words.second);
    vp(lift, words.lift);
}

void CKeyerRegisterBlock::setColourCorrectorRed(float gain, float lift, float gamma)
{
    corrector(2, 128, 132, 152, gain, lift, gamma);
}

void CKeyerRegisterBlock::setColourCorrectorGreen(float gain, float lift, float gamma)
{
    corrector(1, 136, 140, 156, gain, lift, gamma);
}

void CKeyerRegisterBlock::setColourCorrectorBlue(float gain, float lift, float gamma)
{
    corrector(0, 144, 148, 160, gain, lift, gamma);
}

void CKeyerRegisterBlock::setColourCorrectorBypass(bool on) { vpBit(124, 3, on); }

// ---- key store ----

const CImageWindow* CKeyerRegisterBlock::keyStore() const
{
    // Only positions 0 to 3 on a full board have a key store; for others the code writers do
    // nothing.
    if (mHalfMe || mPosition >= 4) return nullptr;
    return mPosition < 2 ? &mKeyStore21 : &mKeyStore22;
}

void CKeyerRegisterBlock::writeKeyStoreFillCode(uint16_t code)
{
    // The two positions that share a window use separate words: 16 and 22 for fill, 28 and 34 for
    // cut.
    if (const CImageWindow* w = keyStore()) w->write(mPosition % 2 ? 22 : 16, code);
}

void CKeyerRegisterBlock::writeKeyStoreCutCode(uint16_t code)
{
    if (const CImageWindow* w = keyStore()) w->write(mPosition % 2 ? 34 : 28, code);
}

void CKeyerRegisterBlock::setKeyStoreFillMode(uint32_t mode) { writeKeyStoreFillCode(keyStoreCode(true, mode)); }
void CKeyerRegisterBlock::setKeyStoreCutMode(uint32_t mode) { writeKeyStoreCutCode(keyStoreCode(true, mode)); }

bool CKeyerRegisterBlock::stepSave(uint32_t& countdown, uint32_t mode, uint32_t request, bool fill)
{
    // Reports completion at once, so a caller waiting for the save does not hang on the half M/E.
    if (mHalfMe) return true;
    uint16_t code;
    if (countdown > 0) {
        // The flag goes out only on the last step. Mode 1 with a countdown of 2 writes 16 on the
        // starting call, then 16, then 17, and that third call returns true.
        code = keyStoreCode(countdown == 1, mode);
        --countdown;
    } else {
        code = keyStoreCode(false, mode);
        const bool fieldBit = (request == 1 || request == 2) && IVideoStandardSource::currentFieldBit();
        // With one call per field and an alternating field bit, the extra step makes request 1
        // finish on a field with the bit set and request 2 on one with it clear. Other requests
        // take 2 whatever the field.
        countdown = request == 1 ? (fieldBit ? 2 : 3) : request == 2 ? (fieldBit ? 3 : 2) : 2;
    }
    if (fill) writeKeyStoreFillCode(code);
    else writeKeyStoreCutCode(code);
    // The countdown is 0 again on completion, so a further call would start a new save; the caller
    // has to stop at true.
    return countdown == 0;
}

bool CKeyerRegisterBlock::stepKeyStoreFillSave(uint32_t mode, uint32_t request)
{
    return stepSave(mFillCountdown, mode, request, true);
}

bool CKeyerRegisterBlock::stepKeyStoreCutSave(uint32_t mode, uint32_t request)
{
    return stepSave(mCutCountdown, mode, request, false);
}
