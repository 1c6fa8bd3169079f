// The keyer's state records: the key settings of one key mode, and a
// keyer's memory of one source (251 per keyer, indexed by source number)
// with the records of its parts. Records hold values only (names and type
// texts come with their XML and text forms); they are plain, inline and
// copyable, and reset to the defaults they are built with.
#pragma once

#include <cstdint>

#include "features/subfeatures/RgbColorCorrectState.h"

struct KeyModeState {
    // The default of the video key (the keyer passes 0; the luminance-key
    // record of a memory is built with 1).
    explicit KeyModeState(int videoKeyDefault = 0) : mVideoKey(videoKeyDefault != 0) {}

    float mOffset = 0.5f;
    float mGain = 1.0f;
    bool mInvert = false;
    bool mMatteFill = false;
    // The force and inhibit mask sources.
    uint16_t mMaskSource1 = 0;
    uint16_t mMaskSource2 = 0;
    uint16_t mKeyBorderType = 0;
    float mKeySize = 0.0f;
    float mHorzPosition = 0.0f;
    bool mVideoKey = false;
};

struct MaskState {
    float mClip = 0.5f;
    float mGain = 0.0f;
    bool mInvertOn = false;
    float mOpacity = 1.0f;
    bool mOn = false;
};

// The preset pattern.
struct PstPttnState {
    int16_t mDir = 0;
    bool mSoftOn = false;
    float mSoft = 0.0f;
    int16_t mSource = 3;
    float mSize = 0.5f;
    float mBorderSoftSym = 0.0f;
    float mBorderOpacity = 1.0f;
    float mBorderWidth = 0.1f;
    float mBorderOffset = 0.0f;
    bool mBorderOn = false;
};

// Primary or secondary suppression of the chroma key.
struct PriSecState {
    float mSupHue = 230.0f;
    float mSupChroma = 0.6f;
    float mSupLuma = 0.5f;
    float mSupSelect = 0.2f;
    float mSupAuxHue = 230.0f;
};

struct ChromaKeyState {
    PriSecState mPrimary;
    PriSecState mSecondary;
    bool mCoringOn = false;
    float mCoringLevel = 0.0f;
    float mCrCoringLevel = 0.0f;
    bool mShadowOn = false;
    float mShadowOpacity = 0.5f;
    float mShadowClip = 0.0f;
    float mShadowGain = 1.0f;
    bool mFringeOn = false;
    float mFringeLevel = 0.0f;
    bool mReshapeOn = false;
    bool mSecSupprOn = false;
    float mFlareSuppr = 0.0f;
    bool mFlareSupprOn = false;
};

// The simple wipe.
struct SmpleWipeState {
    int16_t mPattern = 37;
    uint16_t mPosMode = 1;
    float mPosVert = 0.0f;
    float mPosHoriz = 0.0f;
    bool mRotOn = false;
    int16_t mRotMode = 0;
    float mRotSpeed = 0.0f;
    float mRotMag = 0.0f;
    float mRotAngle = 0.0f;
    bool mAspectOn = false;
    float mAspectRatio = 0.0f;
};

struct WashState {
    int16_t mSource = 3;
    float mClip = 0.5f;
    float mGain = 0.6f;
};

// The box generator.
struct BOX_GEN_STATE {
    float mLeft = -3.0f;
    float mRight = 3.0f;
    float mBottom = -3.0f;
    float mTop = 3.0f;
};

// A matte colour; each instance keeps its own four defaults, which the
// matte colour feature sets (the values stay) and a reset returns to.
struct MatteColorState {
    struct Values {
        int16_t mFillSource = 0;
        float mBrightness = 0.5f;
        float mSaturation = 0.5f;
        float mHue = 120.0f;
    };

    void setDefaults(int16_t source, float brightness, float saturation, float hue)
    {
        mDefaults = Values{source, brightness, saturation, hue};
    }
    const Values& getDefaults() const { return mDefaults; }
    void reset() { mValues = mDefaults; }

    Values mValues;

private:
    Values mDefaults;
};

struct MatteState {
    void reset()
    {
        mGenWashOn = false;
        mBase.reset();
        mWash.reset();
    }

    bool mGenWashOn = false;
    MatteColorState mBase;
    MatteColorState mWash;
};

// The border line.
struct BdrLineState {
    float mSize = 0.25f;
    float mOpacity = 1.0f;
    float mAngle = 0.0f;
};

// The video processing's memory of a fill source; its settings come with
// the video-processing feature.
struct VidProcState {
    void reset() { *this = VidProcState(); }
};

struct KeyerState {
    // The matte slots: the second matte generator's state goes into the
    // first, the first generator's into the second, the third's into the
    // third.
    static constexpr int kNumMattes = 3;

    KeyerState() = default;

    // The record of a key mode: modes 0 and 1 share the first, 2, 3 and 4
    // have one each; any other mode gives the first.
    KeyModeState& modeState(int mode) { return mModeStates[modeIndex(mode)]; }
    const KeyModeState& modeState(int mode) const { return mModeStates[modeIndex(mode)]; }
    static int modeIndex(int mode) { return mode >= 2 && mode <= 4 ? mode - 1 : 0; }
    // The defaults; the mattes return to their own defaults.
    void reset()
    {
        MatteState mattes[kNumMattes] = {mMattes[0], mMattes[1], mMattes[2]};
        *this = KeyerState();
        for (int i = 0; i < kNumMattes; ++i) {
            mMattes[i] = mattes[i];
            mMattes[i].reset();
        }
    }

    // ---- the key part ----
    uint16_t mMode = 0;
    float mOpacity = 1.0f;
    uint16_t mShapingMode = 2;
    uint16_t mForceShaping = 0;
    bool mSLinearShaping = false;
    bool mEfxSendOn = false;
    // Modes 0 and 1, 2 (video key on by default), 3, 4.
    KeyModeState mModeStates[4] = {KeyModeState(0), KeyModeState(1), KeyModeState(0), KeyModeState(0)};
    BdrLineState mBorderline;
    // Force and inhibit.
    MaskState mMasks[2];
    // Fill and preset-pattern borderline washes.
    WashState mWashes[2];
    MatteState mMattes[kNumMattes];
    SmpleWipeState mSimpleWipe;
    BOX_GEN_STATE mBox;
    PstPttnState mPresetPattern;
    ChromaKeyState mChromaKey;

    // ---- the fill part ----
    VidProcState mVideoProc;
    RgbColorCorrectState mColorCorrect;
};
