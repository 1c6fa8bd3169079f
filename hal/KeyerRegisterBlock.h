// The register words of one keyer of one M/E, written into the boards'
// register images with their hardware encodings. Three kinds of hardware
// carry a keyer: positions 0 to 3 of an M/E with its own board live in the
// board's two video-processor images (positions 0 and 1 in one, 2 and 3 in
// the other, the second keyer of a pair two bytes above the first),
// positions 4 and 5 in the board's mixer images, and every position of the
// half M/E (no board of its own) in the controller's half-M/E image. An
// operation whose image the keyer lacks writes nothing; so does every
// operation of a position above 5. Field task only.
#pragma once

#include <cstdint>

#include "hal/ImageWindow.h"

class CMatteConverter;

class CKeyerRegisterBlock {
public:
    static constexpr uint32_t kNumPositions = 6;

    CKeyerRegisterBlock(uint32_t meId, uint32_t position);

    uint32_t getMeId() const { return mMeId; }
    uint32_t getPosition() const { return mPosition; }
    bool isHalfMe() const { return mHalfMe; }

    // ---- encodings ----
    struct SClipGain {
        uint16_t clip;
        uint16_t gain;
    };
    // The clip in sixteenths of the 876-step luma range, and the gain as
    // (1024 / 876) / gain in a mantissa of 1024 to 2047 and an exponent
    // field (a gain below 0.0025 counts as 0.0025).
    static SClipGain encodeClipGain(float clip, float gain);
    // numerator / gain in the same mantissa and exponent form. A gain that
    // is not a number counts as 0 and an infinite one as the largest float,
    // so every gain gets the code of its limit.
    static uint16_t encodeGain(double numerator, float gain);
    struct SCurve {
        uint16_t first;
        uint16_t second;
    };
    // The shadow curve of two values in 1024ths.
    static SCurve encodeCurve(int16_t a, int16_t b);
    // The key-store code of a mode 1 to 7; any other mode gives the flag.
    static uint16_t keyStoreCode(bool flag, uint32_t mode);
    struct SPixelator {
        uint16_t h, v, ph, pv;
    };
    // Cell sizes and phases by the geometry of a standard (0 525, 1 625,
    // 3 1080, any other 720).
    static SPixelator pixelatorSizes(uint32_t standard, float size, float aspect);
    // The program's half-M/E shaped-key table, one entry per position
    // (false for any other), read by the half M/E's mixer block.
    static bool halfMeShapedKey(uint32_t position);

    // ---- key signal ----
    void setClipGainWords(float clip, float gain);
    void setKeyClipGain(int shaping, float clip, float gain);
    void setKeySelect(uint32_t select, float level);
    void setShapedKey(bool shaped);
    void setKeySize(float size);
    void setKeyHorzPosition(float position);
    void setShadowCurve(bool flag, float a, float b);
    void setShadowSelect(uint32_t select, float level);
    void setShadowOn(bool on);
    void setChromaKeyActive(bool active);
    void setShadowLevel(float value);
    void setCoringLevel(float value);
    void setVpWord32(uint16_t value);
    void setVpWord64(uint16_t value);
    void setFringeLevel(uint16_t value);

    // ---- chroma-key suppression (angles in degrees) ----
    void setPrimarySuppression(float angle, float exponent, float level, float scale);
    void setSecondarySuppression(float angle, float exponent, float level, float scale, float angle2);
    void resetPrimarySuppression();
    void resetSecondarySuppression();
    void setFlareVector(float angle, float magnitude);

    // ---- mattes and colours (a null colour writes zeros) ----
    void setMatteFill(bool on);
    void setMatteColour1(const CMatteConverter* colour);
    void setMatteColour2(const CMatteConverter* colour);
    void setMatteColour3(const CMatteConverter* colour);
    void setMatteColour4(const CMatteConverter* colour);
    void setVpMatteSelectA(uint16_t value);
    void setVpMatteSelectB(uint16_t value);
    void setVpMatteEnable(bool on);
    void setVpFlagBit3(bool on);
    void setMask2Transparency(uint16_t value);
    void setMaskOpacity(float opacity, float reference);

    // ---- video processing ----
    void setHueRotate(float angle);
    // True only when both colours are given and the words were written.
    bool setPseudoColourTwoTone(float clip, float gain, const CMatteConverter* a, const CMatteConverter* b);
    void setPseudoColourHueMod(float clip, float gain, float hueOffset, float intensity, bool invert);
    void clearPseudoColour();
    void setPosterize(bool on, uint16_t count, uint16_t step);
    void setSolarize(bool on, uint16_t count, uint16_t step);
    void setPixelatorOn(bool on);
    void setPixelatorSizes(float size, float aspect);

    // ---- the gain and offset matrix: luma, Cb and Cr gain and offset ----
    void setColourMatrix(float a, float b, float c, float d, float e, float f);
    void setColourMatrixWords(float a, float b, float c, float d, float e, float f);
    void resetColourMatrix();
    void resetColourMatrixAndFlag();

    // ---- RGB colour corrector ----
    void setColourCorrectorRed(float gain, float lift, float gamma);
    void setColourCorrectorGreen(float gain, float lift, float gamma);
    void setColourCorrectorBlue(float gain, float lift, float gamma);
    void setColourCorrectorBypass(bool on);

    // ---- key store (board M/Es, positions 0 to 3) ----
    void writeKeyStoreFillCode(uint16_t code);
    void writeKeyStoreCutCode(uint16_t code);
    void setKeyStoreFillMode(uint32_t mode);
    void setKeyStoreCutMode(uint32_t mode);
    // One field of a save: true once the countdown reached 0 (always true
    // on the half M/E, which has no key store).
    bool stepKeyStoreFillSave(uint32_t mode, uint32_t request);
    bool stepKeyStoreCutSave(uint32_t mode, uint32_t request);

private:
    // The VP words of this keyer: the first keyer of a pair at the offset,
    // the second two bytes above.
    void vp(uint32_t byte, uint16_t value) const { mVp.write(byte + mLane, value); }
    void vpMerge(uint32_t byte, uint16_t keep, uint16_t set) const { mVp.merge(byte + mLane, keep, set); }
    void vpBit(uint32_t byte, unsigned bit, bool on) const { mVp.setBit(byte + mLane, bit, on); }
    void vpField(uint32_t byte, unsigned shift, unsigned width, uint32_t value) const
    {
        mVp.setField(byte + mLane, shift, width, value);
    }
    bool vpColour(uint32_t luma, uint32_t first, uint32_t second, const CMatteConverter* colour) const
    {
        return mVp.writeColour(luma + mLane, first + mLane, second + mLane, colour);
    }
    // The half-M/E word of this position at a base.
    const CImageWindow* half() const { return mHalfMe && mPosition < kNumPositions ? &mHalfMeImage : nullptr; }
    uint32_t h(uint32_t base) const { return base + 2 * mPosition; }
    // Positions 4 and 5: 0 and 1; the mixer windows are open only for them.
    uint32_t m() const { return mPosition - 4; }
    void corrector(unsigned signBit, uint32_t first, uint32_t second, uint32_t lift, float gain, float liftValue,
                   float gamma);
    void matrixWords(float a, float b, float c, float d, float e, float f);
    // Cosine, sine, both times 256^-exponent, the level, and the second
    // angle's cosine and sine scaled, in 12 bits each.
    void suppressionWords(const uint32_t (&places)[7], float angle, float exponent, float level, float scale,
                          float angle2);
    bool stepSave(uint32_t& countdown, uint32_t mode, uint32_t request, bool fill);
    // The key-store window of this position (positions 0 to 3 of a board).
    const CImageWindow* keyStore() const;

    CImageWindow mVp;
    CImageWindow mMixer;
    CImageWindow mMixer2;
    CImageWindow mKeyStore21;
    CImageWindow mKeyStore22;
    CImageWindow mHalfMeImage;
    uint32_t mPosition;
    uint32_t mMeId;
    uint32_t mLane = 0;
    bool mHalfMe = false;
    uint32_t mFillCountdown = 0;
    uint32_t mCutCountdown = 0;
    bool mMatteFill = false;
};

// The keyer border's registers have no image in this frame: the block
// holds a window it never opens and takes the border calculation's values
// without writing them.
class CKeyerBorderRegisterBlock {
public:
    CKeyerBorderRegisterBlock(uint32_t meId, uint32_t position) : mMeId(meId), mPosition(position) {}
    uint32_t getMeId() const { return mMeId; }
    uint32_t getPosition() const { return mPosition; }
    void setBorderOpacity(float) {}
    // Kept for inspection only.
    void setBorderOffset(float dx, float dy, int code)
    {
        mOffset[0] = dx;
        mOffset[1] = dy;
        mCode = code;
    }
    float getOffset(int axis) const { return mOffset[axis & 1]; }
    int getCode() const { return mCode; }
    void setBorderColours(const CMatteConverter*, uint16_t, const CMatteConverter*, uint16_t) {}

private:
    float mOffset[2] = {};
    int mCode = 0;
    CImageWindow mWindow;
    uint32_t mMeId;
    uint32_t mPosition;
};
