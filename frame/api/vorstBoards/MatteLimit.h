// Legal matte colours: a hue, saturation and luminance turned into the luma
// and colour-difference register values, held inside the legal signal range
// by hue-indexed limit tables (one set per colorimetry).
#pragma once

#include <cstdint>

// The limit tables: 720 rows per table, one per half degree of hue measured
// from the B'-Y' axis towards R'-Y'. Column 0 is the luma of the fully
// saturated colour in 876ths, columns 1 and 2 its R'-Y' and B'-Y' components
// in 896ths of the full colour-difference range.
constexpr int kMatteLimitRows = 720;
enum class EMatteLimitSet { BT601 = 0, BT709 = 1 };
enum class EMatteLimitTable { A, C, Circle };
const double* matteLimitRow(EMatteLimitSet set, EMatteLimitTable table, int row);

class CMatteConverter {
public:
    virtual ~CMatteConverter() = default;
    // The row of the current hue in the table of the limit mode: table A for
    // mode 0, the circle for 1 and 4, table C for 2; null (after a message)
    // for any other mode.
    virtual const double* limitRow() const = 0;
    // Fills the three values; false for a hue outside 0 to below 360 (NaN
    // too) or a mode without a table.
    bool convert(uint16_t* luma, uint16_t* first, uint16_t* second, float lumaOffset, float colourOffset) const;

    float mHue = 135.0f;
    float mSaturation = 0.5f;
    float mLuminance = 0.5f;
    uint32_t mLimitMode = 0;

protected:
    const double* lookup(EMatteLimitSet set, int messageLine) const;
};

class CMatteConverterBT601 : public CMatteConverter {
public:
    const double* limitRow() const override;
};

class CMatteConverterBT709 : public CMatteConverter {
public:
    const double* limitRow() const override;
};

// The conversion for code outside the hardware model, through two
// program-wide converters under "bsh2yuvMutex": colorimetry 0 and 1 take
// BT.601, any other BT.709. out receives luma, first and second component.
bool bsh2yuv(uint16_t out[3], int colorimetry, float brightness, float saturation, float hue);

// Many conversions under one hold of "bsh2yuvMutex": a builder that turns
// a dozen colours at a time takes the mutex at its first conversion and
// gives it back when the batch ends, instead of once per colour.
class CBsh2yuvBatch {
public:
    CBsh2yuvBatch() = default;
    ~CBsh2yuvBatch();
    CBsh2yuvBatch(const CBsh2yuvBatch&) = delete;
    CBsh2yuvBatch& operator=(const CBsh2yuvBatch&) = delete;

    // As bsh2yuv; false, out untouched, when the mutex could not be taken.
    bool convert(uint16_t out[3], int colorimetry, float brightness, float saturation, float hue);
    // Gives the mutex back now: the unlock's answer, true when not held.
    bool release();

private:
    bool mHeld = false;
};
