/*
 * Turns wipe, mix, edge and border settings into 16-bit words at fixed bytes of the image windows.
 * Lane numbers resolve to an SPlace through primary, secondary or edge, which is empty where the
 * lane has no words. Pattern settings run through calcPatternGenerator, edge settings through
 * edgePosition or edgeCentre and then softnessCode. Timing is taken from the current video
 * standard just before it is written, while the modulation phases are shared by all blocks. The
 * mode words of E5 and E6 are written by setMix, setDipMix and setBorderWipe alike, so the last
 * call decides.
 */
#include "hal/VpWipesRegisterBlock.h"

#include <algorithm>
#include <cmath>

#include "hal/MeBoardIndex.h"
#include "hal/RegisterWord.h"
#include "hal/VideoStandardSource.h"
#include "nv/WipePatterns.h"

namespace {

constexpr int kWipeServices[2] = {28, 29};
constexpr int kHalfMeService = 13;

// The half M/E's mix words A and B of lanes 0 to 3.
constexpr uint32_t kHalfMeMixA[4] = {454, 456, 478, 480};
constexpr uint32_t kHalfMeMixB[4] = {458, 460, 482, 484};

// Edge groups E0 to E7; rows 4 bytes apart.
constexpr uint32_t kEdgeBase[8] = {380, 396, 412, 428, 444, 460, 476, 492};
// Rows within an edge group, each holding two lanes' words side by side. Lane 3's mode word in E5
// is at byte 460 + 2 + 12 = 474 of the second image.
constexpr uint32_t kSource = 0, kPosition = 4, kSoftness = 8, kMode = 12;

// Selector groups 0 to 3: a source number's code.
constexpr uint32_t kGroup0[7] = {0, 0, 1, 4, 5, 2, 3};
// Indexed by source number; sources 0 and 3 share code 6. The codes, not the source numbers, are
// what edgePosition tests.
constexpr uint32_t kGroup123[9] = {6, 0, 1, 6, 7, 4, 5, 2, 3};

// Phase counters of the modulation, shared by every M/E's block.
uint32_t gPhase[2] = {0, 0};

bool isStorePattern(int32_t pattern)
{
    return pattern == 9 || pattern == 19 || pattern == 29 || pattern == 38 || pattern == 39 ||
           (pattern >= 47 && pattern <= 58);
}

// The 4:3 forms of 1, 11, 21, 31 and 37.
int32_t narrowForm(int32_t pattern)
{
    switch (pattern) {
    case 1: return 61;
    case 11: return 62;
    case 21: return 63;
    case 31: return 64;
    case 37: return 60;
    default: return pattern;
    }
}

// Caps the top only: at softness 1 a range of 16384 ends at 32768 or beyond, which would turn
// negative as a signed 16-bit word.
int32_t limitPosition(int32_t position) { return std::min(position, int32_t{32767}); }

// Keeps the low 16 bits, so a negative value becomes its two's complement: -256 is written as
// 0xFF00.
uint16_t word32(int32_t value) { return static_cast<uint16_t>(static_cast<uint32_t>(value)); }

constexpr float kTwoPi = 6.28318530717958647692f;

}  // namespace

CVpWipesRegisterBlock::CVpWipesRegisterBlock(uint32_t meId) : mMeId(meId)
{
    const uint16_t board = meIdToBoardIndex(meId);
    // On the half M/E the two wipe images stay unopened and the timing stays zero; lane() keeps
    // the lane setters away from them.
    if (board == kNoMEBoardIndex) {
        mHalfMe = true;
        mHalfMeImage.open(kHalfMeService, 0);
        return;
    }
    mWipe[0].open(kWipeServices[0], board);
    mWipe[1].open(kWipeServices[1], board);
    // 720's timing until the first field sets the real standard.
    setRasterTiming(2);
    // setRasterTiming puts the old matrix scale back, so the scale for 720 has to be set by this
    // separate call.
    setMatrixTiming(2);
}

// Even and odd lanes of an image sit 2 bytes apart. Primary records start at byte 28 and secondary
// ones at 32 with rows 8 bytes apart, so the two kinds interleave without overlapping.
CVpWipesRegisterBlock::SPlace CVpWipesRegisterBlock::lane(uint32_t n, uint32_t base) const
{
    SPlace p;
    if (mHalfMe || n >= kNumLanes) return p;
    p.image = &mWipe[n / 2];
    p.byte = base + 2 * (n % 2);
    return p;
}

CVpWipesRegisterBlock::SPlace CVpWipesRegisterBlock::edge(uint32_t n, int group) const
{
    return lane(n, kEdgeBase[group]);
}

// Only group 0 has a table of its own; groups 1, 2 and 3 share the other. On false, out is left as
// it was.
bool CVpWipesRegisterBlock::code(int group, uint32_t source, uint32_t& out)
{
    if (group == 0) {
        if (source >= 7) return false;
        out = kGroup0[source];
        return true;
    }
    if (source >= 9) return false;
    out = kGroup123[source];
    return true;
}

// ---- raster timing ----

void CVpWipesRegisterBlock::setMatrixTiming(uint32_t standard)
{
    // One row per standard: T0 and T1 go with the horizontal repeats, T2 and T3 with the vertical
    // ones. A standard above 3 takes the 720 row.
    static const uint16_t kT[4][4] = {
        {0x8008, 91, 0x8040, 266}, {0x8008, 91, 0x80C0, 225}, {0x8080, 51, 0x8008, 91}, {0x8080, 34, 0x816F, 120}};
    const uint32_t s = standard <= 3 ? standard : 2;
    std::copy(kT[s], kT[s] + 4, mTiming);
    // Outside 720, T2 moves on by half of T3 while the field bit is clear. For standard 0 that is
    // 0x8040 + 133 = 0x80C5. The result depends on the field, so the timing has to be set again
    // for each one.
    if (s != 2 && !IVideoStandardSource::currentFieldBit())
        mTiming[2] = static_cast<uint16_t>(mTiming[2] + (mTiming[3] >> 1));
    mMatrixScale = s == 0 ? 8092.0f : s == 1 ? 7990.0f : 8160.0f;
}

void CVpWipesRegisterBlock::setRasterTiming(uint32_t standard)
{
    // setMatrixTiming overwrites the scale too; saving it keeps a raster update from changing what
    // matrixScale() reports.
    const float scale = mMatrixScale;
    setMatrixTiming(standard);
    mMatrixScale = scale;
    static const uint16_t kSdHeader[5] = {64, 0, 249, 1, 0};
    static const uint16_t kHdHeader[5] = {46, 12, 9, 13, 24};
    const uint16_t* header = standard == 0 || standard == 1 ? kSdHeader : kHdHeader;
    for (const CImageWindow& image : mWipe)
        for (uint32_t i = 0; i < 5; ++i) image.write(2 * i, header[i]);
}

// ---- mix stages ----

void CVpWipesRegisterBlock::setMix(uint32_t n, float ratio)
{
    // The half M/E path indexes its tables directly instead of going through lane(), so the lane
    // is checked here.
    if (n >= kNumLanes) return;
    const int32_t r = registerInt(ratio * 1024.0f);
    if (mHalfMe) {
        mHalfMeImage.write(kHalfMeMixA[n], word32(1024 - r));
        mHalfMeImage.write(kHalfMeMixB[n], word32(r));
        return;
    }
    // The two modes move in opposite directions and their sum stays 0x4400: ratio 0.25 gives r =
    // 256, so E5 gets 0x2300 and E6 0x2100. The ratio is not clamped.
    edge(n, 5).write(kMode, word32(0x2400 - r));
    edge(n, 6).write(kMode, word32(0x2000 + r));
}

// A mix through a gap: E5 falls from 0x2400 to 0x2000 as p goes from 0 to a, both rest at 0x2000
// between a and b, then E6 rises to 0x2400 at p = 1. With a = 0.25 and b = 0.75, p = 0.125 gives
// E5 0x2200 and p = 0.875 gives E6 0x2200.
void CVpWipesRegisterBlock::setDipMix(uint32_t n, float p, float a, float b)
{
    const SPlace e5 = edge(n, 5), e6 = edge(n, 6);
    if (!e5) return;
    uint16_t mode5 = 0x2000, mode6 = 0x2000;
    if (p <= a) {
        // A lower limit of 0 would divide by zero; the fade then counts as finished, r = 1024.
        const int32_t r = a > 0.0f ? registerInt(p * 1024.0f / a) : 1024;
        mode5 = word32(0x2400 - r);
    } else if (p >= b) {
        // An upper limit of 1 leaves no room to rise, so E6 goes straight to its full value.
        const int32_t r = b < 1.0f ? registerInt((p - b) * 1024.0f / (1.0f - b)) : 1024;
        mode6 = word32(0x2000 + r);
    }
    e5.write(kMode, mode5);
    e6.write(kMode, mode6);
}

void CVpWipesRegisterBlock::setMixSource(uint32_t n, uint32_t source)
{
    const SPlace e5 = edge(n, 5), e6 = edge(n, 6);
    uint32_t c = 0;
    if (!e5 || !code(0, source, c)) return;
    // Source 0 reaches E6 alone and E5 keeps its source. Source 1 has the same code 0 but is
    // written to both.
    if (source != 0) e5.write(kSource, word32(int32_t(c)));
    e6.write(kSource, word32(int32_t(c)));
}

void CVpWipesRegisterBlock::setBorderSource(uint32_t n, uint32_t source)
{
    const SPlace e7 = edge(n, 7);
    uint32_t c = 0;
    // Source 0 leaves the source of E7 unchanged.
    if (e7 && source != 0 && code(0, source, c)) e7.write(kSource, word32(int32_t(c)));
}

void CVpWipesRegisterBlock::setKeyEdgeSource(uint32_t n, uint32_t source)
{
    const SPlace e3 = edge(n, 3);
    uint32_t c = 0;
    if (e3 && code(1, source, c)) e3.write(kSource, word32(int32_t(c)));
}

void CVpWipesRegisterBlock::setSplitOffset(uint32_t n, bool on, float value)
{
    const SPlace r = primary(n);
    if (!r) return;
    r.write(272, on ? 1 : 0);
    // Maps value 0 to -4096 and -1 to 0; switched off, the offset word is cleared as well.
    r.write(280, on ? registerWord(value * -4096.0f - 4096.0f) : 0);
}

void CVpWipesRegisterBlock::setPatternMix(uint32_t n, float ratio, uint16_t method)
{
    const SPlace r = primary(n);
    if (!r) return;
    r.write(288, method);
    r.write(296, registerWord(ratio * 1024.0f));
}

void CVpWipesRegisterBlock::setSecondaryMatrix(uint32_t n, float a, float b, float c, float d)
{
    // The place is used only as a test for a valid lane on a full M/E; the words below are
    // addressed directly.
    if (!secondary(n)) return;
    // Must come before the scale is read below, since it sets both the timing and the scale for
    // the current standard.
    setMatrixTiming(IVideoStandardSource::currentStandard());
    const CImageWindow& image = mWipe[n / 2];
    // These four words serve both lanes of the image; only the coefficients from byte 364 on are
    // per lane.
    for (uint32_t i = 0; i < 4; ++i) image.write(348 + 2 * i, mTiming[i]);
    const float k = mMatrixScale;
    const uint32_t o = 2 * (n % 2);
    image.write(364 + o, registerWord(a * k));
    image.write(368 + o, registerWord(-b * k));
    image.write(372 + o, registerWord(-c * k));
    image.write(376 + o, registerWord(d * k));
}

// ---- conversions ----

uint16_t CVpWipesRegisterBlock::softnessCode(float softness)
{
    // An infinite softness would leave x at 0, which no doubling brings
    // into range.
    if (!std::isfinite(softness)) return kLargestSoftnessCode;
    // The code is a floating-point form of 1 / softness, x = m / 1024 × 2^e. The floor of 0.0025
    // covers zero and negative softness and keeps x near 400 at most. Softness 0.25 gives x = 4,
    // so e = 2 and m = 1024, and the code is 5 × 4096 + 1024 = 21504.
    float x = 1.0f / std::max(softness, 0.0025f);
    int e = 0;
    // Bounded: a finite float is in range after fewer than 160 steps.
    for (int i = 0; x >= 2.0f && i < 160; ++i) {
        x /= 2.0f;
        ++e;
    }
    for (int i = 0; x < 1.0f && i < 160; ++i) {
        x *= 2.0f;
        --e;
    }
    // The mantissa keeps its leading bit, hence 1024 at least; the cap at 2047 keeps it within
    // eleven bits.
    const int32_t m = std::min(std::max(registerInt(x * 1024.0f), int32_t{1024}), int32_t{2047});
    // The exponent is stored with 3 added. Softness 8 gives field 0; anything above it would go
    // negative and takes 15.
    const int field = e + 3 >= 0 && e + 3 <= 15 ? e + 3 : 15;
    return static_cast<uint16_t>(field * 4096 + m);
}

int32_t CVpWipesRegisterBlock::edgePosition(uint32_t code, int32_t pattern, float p, float s, int32_t o, int32_t lo,
                                            int32_t range)
{
    // l and w are the two ends of the travel, not a start and a length. The code is tested before
    // the pattern, so codes 4, 5 and 7 override even pattern 46.
    int32_t l = lo, w = range;
    if (code == 4 || code == 5) {
        l = -512;
        w = 16384;
    } else if (code == 7) {
        l = 0;
        w = 16384;
    } else if (pattern == 6 || pattern == 16) {
        l = -32;
        w = 32;
    } else if (isStorePattern(pattern)) {
        l = -16384;
        w = 16384;
    } else if (pattern == 46) {
        return 4096;
    }
    // Softness and offset push both ends outward by g, so the edge runs from l - g at p = 0 to w +
    // g at p = 1. With lo -256, range 8192, softness 0.5 and no offset, g = 2048 and the travel is
    // -2304 to 10240.
    const int32_t g = registerInt(s * s * float(w) + float(o));
    const int32_t start = l - g;
    return registerInt(float(g - start + w) * p) + start;
}

int32_t CVpWipesRegisterBlock::edgeCentre(float p, uint32_t selector, int32_t pattern, bool reverse, int32_t& o,
                                          float& s, float& f)
{
    int32_t l = -3072, w = 11264, gain = 8192;
    bool softnessUsed = true;
    // This takes the source number, where edgePosition takes the code: group 0 turns sources 3 and
    // 4 into codes 4 and 5.
    if (selector == 3 || selector == 4) {
        l = -512;
        w = 16384;
        gain = 14016;
    } else if (pattern == 6 || pattern == 16) {
        l = -32;
        w = 32;
        softnessUsed = false;
    } else if (isStorePattern(pattern)) {
        l = -16384;
        w = 16384;
    } else if (pattern == 13 || pattern == 28) {
        w = 13312;
    } else if (pattern == 46) {
        // The caller goes on to use these, so clearing them puts both border edges at 4096 without
        // width or softness.
        o = 0;
        s = 0.0f;
        f = 0.0f;
        return 4096;
    }
    // Patterns 6 and 16 ignore the offset as well as the softness here.
    const int32_t g = softnessUsed ? registerInt(s * s * float(gain) + float(o)) : 0;
    const float a = float(l - g);
    const float b = float(g + w);
    const float d = (b - a) * p;
    // Reverse runs the same travel from the other end. Without softness and offset, p = 0.25 gives
    // -3072 + 3584 = 512 forward and 11264 - 3584 = 7680 in reverse.
    return reverse ? registerInt(b - d) : registerInt(d + a);
}

// ---- pattern generators ----

void CVpWipesRegisterBlock::calcPatternGenerator(const SPlace& r, const SPattern& in)
{
    const int32_t number = in.aspectMode == 0 ? narrowForm(in.pattern) : in.pattern;
    const CWipePatternDescriptor d = getWipePatternDescriptor(number);
    const float p = std::min(in.position, 1.0f);
    const float base = in.aspectMode == 1 ? 0.5625f : 0.75f;
    const uint16_t x = in.repeatsX;
    // No vertical repeat is one.
    const uint16_t y = in.repeatsY == 0 ? 1 : in.repeatsY;
    // Unequal repeats shrink one axis. At 16:9, 2 by 1 repeats give sx = 0.5 and sy = 0.5625; 1 by
    // 2 give sx = 1 and sy = 0.28125.
    const float q = float(x) / float(y);
    const float sx = q >= 1.0f ? 1.0f / q : 1.0f;
    const float sy = q >= 1.0f ? base : base * q;
    // The sign of aspect picks which matrix row shrinks: -0.5 halves a1, 0.5 halves a2, and the
    // other stays 1.
    const float a1 = in.aspect >= 0.0f ? 1.0f : in.aspect + 1.0f;
    const float a2 = in.aspect > 0.0f ? 1.0f - in.aspect : 1.0f;
    // Limiting to ±2 keeps the offsets within ±32766, inside a signed 16-bit word.
    const float hh = std::min(std::max(in.h, -2.0f), 2.0f) * 16383.0f;
    const float vv = std::min(std::max(in.v, -2.0f), 2.0f) * 16383.0f;
    // Rotation is in turns: 0.25 is a quarter turn.
    const float theta = kTwoPi * in.rotation;
    const float c = std::cos(theta), s1 = std::sin(theta);
    r.write(96, registerWord(c * a1 * 16384.0f * sx));
    r.write(104, registerWord(s1 * a1 * 16384.0f * sy));
    r.write(112, registerWord(s1 * a2 * -16384.0f * sx));
    r.write(120, registerWord(c * a2 * 16384.0f * sy));
    // Held back until the pattern cases are done, because pattern 46 still shifts it.
    float t0 = (s1 * vv - c * hh) * a1;
    r.write(136, registerWord((c * vv + s1 * hh) * a2));

    float mc = 1.0f, ms = 1.0f;
    int32_t z = 0;
    uint32_t ex = 0, ey = 0;
    uint16_t mode = d.modeWord();
    int32_t source248 = d.word(5);
    const int32_t special = d.number();
    // For these the position turns the generator's directions through mc and ms. z vanishes
    // between 0.25 and 0.75 and grows towards the ends: width 0.5 without softness gives k = 2048,
    // so z is 4096 at p = 0 and -4096 at p = 1.
    if (special == 6 || special == 16) {
        mc = std::cos(kTwoPi * p);
        ms = std::sin(kTwoPi * p);
        const float k = float(registerInt(in.borderWidth * 4096.0f)) + in.softness * 2048.0f;
        if (p <= 0.25f)
            z = registerInt(k * (0.25f - p) * 8.0f);
        else if (p >= 0.75f)
            z = registerInt(k * (0.75f - p) * 8.0f);
        mode = p <= 0.5f ? 512 : 768;
        source248 = 0;
        if (special == 16) ey = 1;
    } else if (special == 25 || special == 36) {
        // ex and ey are added to the repeats in the timing steps below: in 720 with one repeat, ex
        // = 7 makes the horizontal step 8 × 51 = 408.
        ex = 7;
    } else if (special == 26 || special == 35) {
        ey = 7;
    } else if (special == 38 || special == 53 || special == 55) {
        ex = ey = 1;
    } else if (special == 46) {
        // Pattern 46 wipes by moving the offset, from -32767 at p = 0 through 0 at p = 0.5.
        t0 = (p - 0.5f) * 65534.0f + t0;
    }

    // Has to precede the timing words below; it also rewrites the header of both images.
    setRasterTiming(IVideoStandardSource::currentStandard());
    r.write(0, mTiming[0]);
    r.write(8, word32(int32_t((ex + x) * mTiming[1])));
    r.write(16, mTiming[2]);
    r.write(24, word32(int32_t((ey + y) * mTiming[3])));
    r.write(32, d.shapeB());
    r.write(40, d.shapeC());
    r.write(264, d.shapeA());
    r.write(304, d.flags() & 1u);
    r.write(312, d.storeIndex());
    r.write(128, registerWord(t0));
    r.write(240, mode);
    r.write(256, d.shapeWord());
    r.write(144, registerWord(float(d.cosine1()) * mc));
    r.write(152, registerWord(float(d.sine1()) * ms));
    r.write(160, word32(d.word(1)));
    r.write(168, word32(d.word(2)));
    r.write(176, word32(d.word(3) + z));
    r.write(184, word32(d.word(4)));
    r.write(248, word32(source248));
    r.write(192, registerWord(float(d.cosine2()) * mc));
    r.write(200, registerWord(float(d.sine2()) * ms));
    r.write(208, word32(d.word(6)));
    r.write(216, word32(d.word(7)));
    r.write(224, word32(d.word(8) + z));
    r.write(232, word32(d.word(9)));
}

void CVpWipesRegisterBlock::setWipePattern(uint32_t n, const SPattern& pattern)
{
    if (const SPlace r = primary(n)) calcPatternGenerator(r, pattern);
}

void CVpWipesRegisterBlock::setPresetPattern(uint32_t n, const SPattern& pattern)
{
    if (const SPlace r = secondary(n)) calcPatternGenerator(r, pattern);
}

uint32_t CVpWipesRegisterBlock::phaseCounter(int which) { return gPhase[which != 0 ? 1 : 0]; }

void CVpWipesRegisterBlock::setModulation(uint32_t n, bool hLock, float hAmplitude, float hFrequency,
                                          uint16_t hWaveform, bool vLock, float vAmplitude, float vFrequency,
                                          uint16_t vWaveform)
{
    const SPlace r = primary(n);
    if (!r) return;
    // A phase steps by 218 per call and returns to 0 when locked or once it has reached 65536:
    // 65400, 65618, 0. Every valid call on any lane or block advances both, so the speed depends
    // on the number of calls. They are plain variables without a lock.
    auto advance = [](uint32_t& phase, bool lock) { phase = lock || phase >= 65536 ? 0 : phase + 218; };
    advance(gPhase[0], vLock);
    advance(gPhase[1], hLock);
    setRasterTiming(IVideoStandardSource::currentStandard());
    // Vertical modulation uses T0 and T1 with the first phase, horizontal T2 and T3 with the
    // second.
    r.write(48, word32(int32_t(mTiming[0] + gPhase[0])));
    r.write(56, registerWord(float(mTiming[1]) * vFrequency));
    r.write(64, word32(int32_t(mTiming[2] + gPhase[1])));
    r.write(72, registerWord(float(mTiming[3]) * hFrequency));
    // calcPatternGenerator writes shapeC to this same word, so modulation has to be set after the
    // lane's wipe pattern to last.
    r.write(40, static_cast<uint16_t>(hWaveform * 16 + vWaveform));
    r.write(80, registerWord(vAmplitude * 32767.0f));
    r.write(88, registerWord(hAmplitude * 32767.0f));
}

// ---- edges ----

void CVpWipesRegisterBlock::writeEdge(const SPlace& e, int32_t position, float softness, uint32_t c)
{
    // The mode word is left to the callers, which each choose it differently.
    e.write(kPosition, word32(position));
    e.write(kSoftness, softnessCode(softness));
    e.write(kSource, word32(int32_t(c)));
}

void CVpWipesRegisterBlock::setKeyEdge(uint32_t n, float p, float s, bool on, bool invert, uint32_t q,
                                       int32_t pattern)
{
    const SPlace e = edge(n, 2);
    uint32_t c = 0;
    if (!e || !code(1, q, c)) return;
    // Switched off, the mode word keeps its last value, unlike the other edges, which take 0x2000.
    if (on) e.write(kMode, invert ? 0x1000 : 0);
    writeEdge(e, edgePosition(c, pattern, p, s, 0, -256, 8192), s, c);
}

void CVpWipesRegisterBlock::setKeyEdgeWithWidth(uint32_t n, float p, float s, bool on, bool invert, float width,
                                                float factor, uint32_t q, int32_t pattern)
{
    const SPlace e = edge(n, 3);
    uint32_t c = 0;
    if (!e || !code(1, q, c)) return;
    e.write(kMode, on ? (invert ? 0x1000 : 0) : 0x2000);
    const int32_t k = registerInt(width * 4096.0f);
    const int32_t position = edgePosition(c, pattern, p, s, k, -256, 8192);
    // k first widens the travel, then shifts the edge by k × factor. With width 0.25, k = 1024,
    // and softness 0 the position at p = 0 is -1280, and factor 1 brings it back to -256. A
    // position of exactly 0 is not shifted.
    writeEdge(e, registerInt(float(position == 0 ? 0 : k) * factor + float(position)), s, c);
}

void CVpWipesRegisterBlock::setEdge(uint32_t n, float p, float s, float, float width, uint32_t side, bool on,
                                    bool invert, uint32_t c, int32_t pattern, bool fullMix)
{
    const SPlace e = edge(n, 0);
    if (!e) return;
    // 0x2000 and 0x2400 are the values setMix gives E6 at ratios 0 and 1; the full one needs a
    // width of exactly 0.
    e.write(kMode, on ? (fullMix && width == 0.0f ? 0x2400 : (invert ? 0 : 0x1000)) : 0x2000);
    int32_t k = registerInt(width * 4096.0f);
    const int32_t position = edgePosition(c, pattern, p, s, k, -256, 8192);
    if (position == 0) k = 0;
    // True when invert and a non-zero side agree. With width 0.25, softness 0 and p = 1 the
    // position is 9216, so the edge lands at 10240 outward or 8192 otherwise.
    const bool outward = (!invert && side == 0) || (invert && side != 0);
    writeEdge(e, limitPosition(outward ? position + k : position - k), s, c);
}

void CVpWipesRegisterBlock::setOppositeEdge(uint32_t n, float p, float s, float, float width, uint32_t side, bool on,
                                            bool invert, uint32_t c, int32_t pattern)
{
    const SPlace e = edge(n, 1);
    if (!e) return;
    // Mode and shift are the reverse of setEdge's, so given the same arguments the two edges lie
    // 2k apart, unless the position is 0 or the cap applies.
    e.write(kMode, on ? (invert ? 0x1000 : 0) : 0x2000);
    int32_t k = registerInt(width * 4096.0f);
    const int32_t position = edgePosition(c, pattern, p, s, k, -256, 8192);
    if (position == 0) k = 0;
    const bool outward = (!invert && side == 0) || (invert && side != 0);
    writeEdge(e, limitPosition(outward ? position - k : position + k), s, c);
}

void CVpWipesRegisterBlock::setEdgeBySource(uint32_t n, float p, float s, float unused, float width, uint32_t side,
                                            bool on, bool invert, uint32_t q, int32_t pattern, bool fullMix)
{
    uint32_t c = 0;
    if (code(3, q, c)) setEdge(n, p, s, unused, width, side, on, invert, c, pattern, fullMix);
}

void CVpWipesRegisterBlock::setOppositeEdgeBySource(uint32_t n, float p, float s, float unused, float width,
                                                    uint32_t side, bool on, bool invert, uint32_t q, int32_t pattern)
{
    uint32_t c = 0;
    if (code(3, q, c)) setOppositeEdge(n, p, s, unused, width, side, on, invert, c, pattern);
}

void CVpWipesRegisterBlock::defaultSecondary(uint32_t n, uint32_t aspectMode)
{
    // Aspect 1 makes a2 zero, which clears the second matrix row of pattern 23.
    if (const SPlace r = secondary(n))
        calcPatternGenerator(r, SPattern{aspectMode, 23, 0.0f, 0.0f, 1.0f, 0.0f, 1, 1, 0.0f, 0.0f, 0.0f});
}

void CVpWipesRegisterBlock::setEdgeAndDefaultPattern(uint32_t n, uint32_t aspectMode, float p, float s, float unused,
                                                     float width, uint32_t side, bool on, bool invert, uint32_t q,
                                                     int32_t pattern, bool fullMix)
{
    uint32_t c = 0;
    // A source outside the group leaves the secondary generator alone too.
    if (!code(2, q, c)) return;
    setEdge(n, p, s, unused, width, side, on, invert, c, pattern, fullMix);
    // Replaces whatever setPresetPattern last wrote for this lane.
    defaultSecondary(n, aspectMode);
}

void CVpWipesRegisterBlock::setOppositeEdgeAndDefaultPattern(uint32_t n, uint32_t aspectMode, float p, float s,
                                                             float unused, float width, uint32_t side, bool on,
                                                             bool invert, uint32_t q, int32_t pattern)
{
    uint32_t c = 0;
    if (!code(2, q, c)) return;
    setOppositeEdge(n, p, s, unused, width, side, on, invert, c, pattern);
    defaultSecondary(n, aspectMode);
}

void CVpWipesRegisterBlock::setBorderWipe(uint32_t n, float p, uint32_t q, int32_t pattern, uint32_t direction,
                                          float width, float s, float y, float f, uint32_t b, int32_t borderPattern,
                                          float bs, float bp)
{
    const SPlace e5 = edge(n, 5), e6 = edge(n, 6), e7 = edge(n, 7);
    if (!e5) return;
    int32_t k = registerInt(width * 4096.0f);
    // Must run before k, s and f are used, as it may clear them. The sources of the three edges
    // are not written here; setMixSource and setBorderSource do that.
    const int32_t c = edgeCentre(p, q, pattern, direction != 0, k, s, f);
    // The two edges straddle the centre: width 0.25, softness 0 and p = 0.5 on the default travel
    // give c = 4096, so E5 is at 5120 and E6 at 3072. A direction above 1 leaves their modes and
    // positions unchanged.
    if (direction == 0) {
        e5.write(kMode, 0);
        e6.write(kMode, 0x1000);
        e5.write(kPosition, word32(c + k));
        e6.write(kPosition, word32(c - k));
    } else if (direction == 1) {
        e5.write(kMode, 0x1000);
        e6.write(kMode, 0);
        e5.write(kPosition, word32(c - k));
        e6.write(kPosition, word32(c + k));
    }
    // The sign of y picks the edge that gets harder: -0.5 halves the softness of E6, 0.5 that of
    // E5.
    if (y < 0.0f) {
        e5.write(kSoftness, softnessCode(s));
        e6.write(kSoftness, softnessCode(s * (1.0f + y)));
    } else {
        e5.write(kSoftness, softnessCode(s * (1.0f - y)));
        e6.write(kSoftness, softnessCode(s));
    }
    int32_t position;
    uint32_t borderCode = 0;
    // A border with the wipe's own source follows its centre, shifted by k × f; another source
    // gets a travel of its own. A source outside the group leaves E7 untouched, though E5 and E6
    // are already written.
    if (b == q && q != 0)
        position = direction != 0 ? registerInt(float(c) - float(k) * f) : registerInt(float(k) * f + float(c));
    else if (code(0, b, borderCode))
        position = edgePosition(borderCode, borderPattern, bp, bs, k, -4096, 12288);
    else
        return;
    e7.write(kMode, 0);
    e7.write(kPosition, word32(position));
    e7.write(kSoftness, softnessCode(bs));
}
