/*
 * Turns hue, saturation and luminance into three register words by scaling one row of limit tables
 * that are computed once, on first use. CMatteConverter::convert gets its row from the virtual
 * limitRow, which each subclass binds to its own colorimetry through lookup; the limit mode picks
 * both the table and the formula. CBsh2yuvBatch and bsh2yuv share two static converters, so their
 * fields are set and read only while gBsh2yuvMutex is held.
 */
#include "frame/api/vorstBoards/MatteLimit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frame/runtime/SyncObjects.h"
#include "hal/RegisterWord.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// The composite limit that table C keeps a colour under.
constexpr double kCompositeLimit = 112.5 / 92.5;
constexpr const char* kSourceName = "frame/api/vorstBoards/matteLimit";

struct Table {
    double rows[kMatteLimitRows][3];
};

struct LimitSet {
    Table a;
    Table c;
};

struct Tables {
    LimitSet sets[2];
    Table circle;

    Tables()
    {
        build(sets[0], 0.299, 0.114);
        build(sets[1], 0.2126, 0.0722);
        for (int r = 0; r < kMatteLimitRows; ++r) {
            const double h = r * 0.5 * kPi / 180.0;
            // The circle has the same colour-difference radius, 448, at every hue and for both
            // colorimetries: row 60, at 30 degrees, holds 224 and about 388.
            circle.rows[r][0] = 438.0;
            circle.rows[r][1] = 448.0 * std::sin(h);
            circle.rows[r][2] = 448.0 * std::cos(h);
        }
    }

    // Table A: the fully saturated colour of each hue, its largest component
    // 1 and its smallest 0; table C: that row scaled down as a whole where
    // the colour would pass the composite limit.
    static void build(LimitSet& set, double kr, double kb)
    {
        const double kg = 1.0 - kr - kb;
        for (int r = 0; r < kMatteLimitRows; ++r) {
            const double h = r * 0.5 * kPi / 180.0;
            const double dR = std::sin(h);
            const double dB = std::cos(h);
            // Chosen so that the weighted sum of the three differences is 0: moving along a hue
            // leaves the luma unchanged.
            const double dG = -(kr * dR + kb * dB) / kg;
            const double hi = std::max({dR, dG, dB});
            const double lo = std::min({dR, dG, dB});
            // The step that spreads the components over exactly 0 to 1, y then lifting the
            // smallest to 0. At 90 degrees in BT.601 dG is about -0.509, so t is about 0.663, y
            // about 0.337 and column 0 about 295.6.
            const double t = 1.0 / (hi - lo);
            const double y = -t * lo;
            double* a = set.a.rows[r];
            a[0] = 876.0 * y;
            a[1] = 896.0 * t * dR / (2.0 * (1.0 - kr));
            a[2] = 896.0 * t * dB / (2.0 * (1.0 - kb));

            const double red = y + t * dR;
            const double green = y + t * dG;
            const double blue = y + t * dB;
            const double y6 = 0.299 * red + 0.587 * green + 0.114 * blue;
            const double u = 0.492111 * (blue - y6);
            const double v = 0.877283 * (red - y6);
            const double peak = y6 + std::sqrt(u * u + v * v);
            // Luma and both colour components shrink by one factor, which keeps the hue. Full
            // yellow (1, 1, 0) has y6 0.886 and a peak of about 1.333 against a limit of about
            // 1.216, so its row is scaled by about 0.912.
            const double scale = peak > kCompositeLimit ? kCompositeLimit / peak : 1.0;
            for (int col = 0; col < 3; ++col) set.c.rows[r][col] = a[col] * scale;
        }
    }
};

const Tables& tables()
{
    // A function-local static: the first caller builds the tables, and the language makes
    // concurrent callers wait until they are complete.
    static const Tables built;
    return built;
}

}  // namespace

const double* matteLimitRow(EMatteLimitSet set, EMatteLimitTable table, int row)
{
    if (row < 0 || row >= kMatteLimitRows) return nullptr;
    const Tables& t = tables();
    const LimitSet& s = t.sets[set == EMatteLimitSet::BT601 ? 0 : 1];
    switch (table) {
    case EMatteLimitTable::A: return s.a.rows[row];
    case EMatteLimitTable::C: return s.c.rows[row];
    case EMatteLimitTable::Circle: return t.circle.rows[row];
    }
    return nullptr;
}

const double* CMatteConverter::lookup(EMatteLimitSet set, int messageLine) const
{
    // Rounds to the nearest half degree: 135.3 gives row 271. From 359.75 up the result is 720,
    // one past the last row, which is the same angle as row 0.
    int index = static_cast<int>(2.0f * mHue + 0.5f);
    if (index == kMatteLimitRows) index = 0;
    EMatteLimitTable table;
    switch (mLimitMode) {
    case 0: table = EMatteLimitTable::A; break;
    case 1:
    case 4: table = EMatteLimitTable::Circle; break;
    case 2: table = EMatteLimitTable::C; break;
    default:
        std::printf("Incorrect matte limit mode %d, %s line %d\n", static_cast<int>(mLimitMode), kSourceName,
                    messageLine);
        return nullptr;
    }
    return matteLimitRow(set, table, index);
}

const double* CMatteConverterBT601::limitRow() const { return lookup(EMatteLimitSet::BT601, 401); }

const double* CMatteConverterBT709::limitRow() const { return lookup(EMatteLimitSet::BT709, 443); }

// The outputs are written only on success. The first component comes from column 2 and the second
// from column 1, the reverse of the table's order.
bool CMatteConverter::convert(uint16_t* luma, uint16_t* first, uint16_t* second, float lumaOffset,
                              float colourOffset) const
{
    // Written so that NaN fails the test and never reaches the row index.
    if (!(mHue >= 0.0f && mHue < 360.0f)) return false;
    const double* row = limitRow();
    if (!row) return false;
    const double s = mSaturation;
    const double l = mLuminance;
    double k;
    double y;
    switch (mLimitMode) {
    case 1:
        // Mode 1 reduces the colour gain near white and black. The bends at luminance 0.7 and 0.17
        // meet the middle branch without a step, since both formulas give s there; at 0.9 the gain
        // is 0.6 s, at white 0.4 s and at black 0.66 s.
        if (l > 1.0 - (1.0 - 0.4) * 0.5) k = (2.0 * (1.0 - l) + 0.4) * s;
        else if (l < (1.0 - 0.66) * 0.5) k = (2.0 * l + 0.66) * s;
        else k = s;
        y = 876.0 * l + lumaOffset;
        break;
    case 4:
        k = s;
        y = 876.0 * l + lumaOffset;
        break;
    default:
        k = s * l;
        // Mixes the saturated colour with grey, both at luminance l. Saturation 0 leaves 876 l and
        // no colour; with s and l both 0.5, k is 0.25 and y is a quarter of the row's luma plus
        // 219 plus the offset.
        y = row[0] * k + (1.0 - s) * l * 876.0 + lumaOffset;
        break;
    }
    *luma = registerWord(y);
    *first = registerWord(k * row[2] + colourOffset);
    *second = registerWord(k * row[1] + colourOffset);
    return true;
}

namespace {

float clampUnit(float value)
{
    // The negated test also turns NaN into 0.
    if (!(value > 0.0f)) return 0.0f;
    return value > 1.0f ? 1.0f : value;
}

}  // namespace

CBsh2yuvBatch::~CBsh2yuvBatch() { release(); }

bool CBsh2yuvBatch::release()
{
    if (!mHeld) return true;
    // Cleared before the unlock, so the destructor does not unlock a second time after an explicit
    // release.
    mHeld = false;
    return gBsh2yuvMutex.unlock();
}

bool CBsh2yuvBatch::convert(uint16_t out[3], int colorimetry, float brightness, float saturation, float hue)
{
    static CMatteConverterBT601 first;
    static CMatteConverterBT709 second;
    // Must come before the shared converters are touched; later conversions of the batch find the
    // mutex already held.
    if (!mHeld) {
        if (!gBsh2yuvMutex.wait(INFINITE)) return false;
        mHeld = true;
    }
    if (!(hue >= 0.0f)) hue = 0.0f;
    CMatteConverter& converter = colorimetry == 0 || colorimetry == 1 ? static_cast<CMatteConverter&>(first)
                                                                        : static_cast<CMatteConverter&>(second);
    converter.mLimitMode = 0;
    // 360 is the same angle as 0, and the converter accepts only hues below 360.
    converter.mHue = hue == 360.0f ? 0.0f : hue;
    converter.mSaturation = clampUnit(saturation);
    converter.mLuminance = clampUnit(brightness);
    converter.convert(&out[0], &out[1], &out[2], 0.0f, 0.0f);
    return true;
}

bool bsh2yuv(uint16_t out[3], int colorimetry, float brightness, float saturation, float hue)
{
    CBsh2yuvBatch one;
    if (!one.convert(out, colorimetry, brightness, saturation, hue)) return false;
    // Released explicitly so that the unlock's answer reaches the caller; the destructor then
    // finds nothing held.
    return one.release();
}
