// The keyer's state records: the key settings of one key mode, and a
// keyer's memory of one source (251 per keyer, indexed by source number)
// with the records of its parts. Records hold values only; their names,
// defaults, XML and text forms are bound through CStateRecordOf (declared
// at the end, built in KeyerState.cpp). They are plain, inline and copyable.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "emem/StateRecord.h"

#include "features/subfeatures/PriSecState.h"
#include "features/subfeatures/RgbColorCorrectState.h"
#include "features/subfeatures/VidProcState.h"

struct KeyModeState {
    // The default of the video key (the keyer passes 0; the luminance-key
    // record of a memory is built with 1).
    explicit KeyModeState(int videoKeyDefault = 0)
        : mVideoKey(videoKeyDefault != 0), mVideoKeyDefault(videoKeyDefault != 0)
    {
    }
    KeyModeState(const KeyModeState&) = default;
    // Takes the values; the record keeps its own video-key default.
    KeyModeState& operator=(const KeyModeState& other)
    {
        mOffset = other.mOffset;
        mGain = other.mGain;
        mInvert = other.mInvert;
        mMatteFill = other.mMatteFill;
        mMaskSource1 = other.mMaskSource1;
        mMaskSource2 = other.mMaskSource2;
        mKeyBorderType = other.mKeyBorderType;
        mKeySize = other.mKeySize;
        mHorzPosition = other.mHorzPosition;
        mVideoKey = other.mVideoKey;
        return *this;
    }
    bool videoKeyDefault() const { return mVideoKeyDefault; }

    float mOffset = 0.5f;
    float mGain = 1.0f;
    bool mInvert = false;
    bool mMatteFill = false;
    // The force and inhibit mask sources.
    int16_t mMaskSource1 = 0;
    int16_t mMaskSource2 = 0;
    int16_t mKeyBorderType = 0;
    float mKeySize = 0.0f;
    float mHorzPosition = 0.0f;
    bool mVideoKey = false;

private:
    bool mVideoKeyDefault = false;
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
    KeyModeState& getKeyModeState(int mode) { return modeState(mode); }
    static int modeIndex(int mode) { return mode >= 2 && mode <= 4 ? mode - 1 : 0; }
    // What the keyer's copy/swap read gives when asked for defaults. Not
    // every field returns to its default: the masks' clip becomes 0, the
    // washes' gain 0.5 and the video key is off in all four modes; the
    // chroma key's suppression channels stay; the mattes take their own
    // current defaults.
    void reset();

    // ---- the key part ----
    int16_t mMode = 0;
    float mOpacity = 1.0f;
    int16_t mShapingMode = 2;
    int16_t mForceShaping = 0;
    bool mSLinearShaping = false;
    bool mEfxSendOn = false;
    // Modes 0 and 1 ("LinKey"), 2 ("LumKey", video key on by default), 3
    // ("ChromaKey"), 4 ("PstPttn").
    KeyModeState mModeStates[4] = {KeyModeState(0), KeyModeState(1), KeyModeState(0), KeyModeState(0)};
    BdrLineState mBorderline;
    // Force and inhibit.
    MaskState mMasks[2];
    // Fill and preset-pattern borderline washes.
    WashState mWashes[2];
    // "PresetPttn", "Fill", "BLine".
    MatteState mMattes[kNumMattes];
    SmpleWipeState mSimpleWipe;
    BOX_GEN_STATE mBox;
    PstPttnState mPresetPattern;
    ChromaKeyState mChromaKey;

    // ---- the fill part ----
    VidProcState mVideoProc;
    RgbColorCorrectState mColorCorrect;
};

// The records' names and forms (see api/cpi/StateRecord.h).
#define KEYER_STATE_RECORD(R)                                                  \
    const char* stateTypeName(const R*);                                       \
    void stateWriteXml(CNVXmlNodeRef node, const R& values);                   \
    void stateReadXml(CNVXmlNodeRef node, R& values);                          \
    void stateWriteText(std::ostream& out, const R& values, const CTextStateIface& how); \
    bool stateReadText(std::istream& in, R& values, const CTextStateIface& how);
KEYER_STATE_RECORD(KeyModeState)
KEYER_STATE_RECORD(MaskState)
KEYER_STATE_RECORD(PstPttnState)
KEYER_STATE_RECORD(ChromaKeyState)
KEYER_STATE_RECORD(PriSecState)
KEYER_STATE_RECORD(SmpleWipeState)
KEYER_STATE_RECORD(WashState)
KEYER_STATE_RECORD(BOX_GEN_STATE)
KEYER_STATE_RECORD(MatteState)
KEYER_STATE_RECORD(MatteColorState)
KEYER_STATE_RECORD(BdrLineState)
KEYER_STATE_RECORD(KeyerState)
#undef KEYER_STATE_RECORD
