// The warp record: what a keyer's transform hands its engine each field
// beyond the 3-D transform (skew, crop, shadow, blur, strobe, the warp
// effects, splits, glow, defocus, lights and recursion). The keyer
// transform owns and fills it; the engine only reads it. Plain fields in
// their natural alignment, never packed: the engine copies the warp block
// into its channel record by assignment.
#pragma once

#include <cstddef>
#include <cstdint>

#include "emem/Vector3.h"

// One TE light as the engine reads it.
struct CWarpLight {
    uint16_t mType = 0;
    float mPosX = 0.0f, mPosY = 0.0f, mPosZ = 0.0f;
    float mRotX = 0.0f, mRotY = 0.0f, mRotZ = 0.0f;
    float mSpecIntensity = 0.0f, mSpecGloss = 0.0f;
    float mMatte1Hue = 0.0f, mMatte1Sat = 0.0f, mMatte1Bright = 0.0f;
    float mMatte2Hue = 0.0f, mMatte2Sat = 0.0f, mMatte2Bright = 0.0f;
    float mFlareIntensity = 0.0f, mFlareSoftness = 0.0f, mFlareGlare = 0.0f;
    uint8_t mSeparateSpotHalo = 0;
};

// Warp code to sphere position: the part of the record the channel record
// takes over word for word.
struct CWarpBlock {
    uint16_t mWarpCode = 0;
    float mPageRadius = 0.0f, mPageAngle = 0.0f, mPageOffset = 0.0f;
    uint16_t mPageDirection = 0;
    float mPageFactor[2] = {1.0f, 1.0f};
    float mPageBackHue = 0.0f, mPageBackSat = 0.0f, mPageBackBright = 0.0f;
    uint8_t mPageSplitAxisHor = 0, mPageSplitAxisVert = 0;
    float mPageSplitAxisPosH = 0.0f, mPageSplitAxisPosV = 0.0f;
    uint16_t mPageShowSides = 0;
    uint8_t mPageBackIsMatte = 0;

    uint16_t mModHorMode = 0;
    float mModSizeCenterX = 0.0f, mModSizeCenterY = 0.0f;
    float mModAngle = 0.0f;
    float mModHorAmplitude = 0.0f, mModHorFreq = 0.0f;
    uint16_t mModHorPhaseLocked = 0;
    float mModHorPhase = 0.0f, mModHorPhaseSpeed = 0.0f;
    uint16_t mModHorPattern = 0;
    uint8_t mModHorPlusOnly = 0, mModHorCycleLimitEnable = 0;
    uint16_t mModHorCycleCount = 0;
    uint16_t mModVertMode = 0;
    uint8_t mModVertFollowsHor = 0;
    float mModVertAmplitude = 0.0f, mModVertFreq = 0.0f;
    uint16_t mModVertPhaseLocked = 0;
    float mModVertPhase = 0.0f, mModVertPhaseSpeed = 0.0f;
    uint16_t mModVertPattern = 0;
    uint8_t mModVertPlusOnly = 0, mModVertCycleLimitEnable = 0;
    uint16_t mModVertCycleCount = 0;

    float mRippleAmp = 0.0f, mRippleFreq = 0.0f;
    uint16_t mRipplePhaseLocked = 0;
    float mRipplePhase = 0.0f, mRipplePhaseSpeed = 0.0f;
    float mRipplePosHor = 0.0f, mRipplePosVert = 0.0f, mRipplePosAngle = 0.0f, mRipplePosAspect = 0.0f;
    uint16_t mRipplePattern = 0;
    uint8_t mRipplePlusOnly = 0, mRippleCycleLimitEnable = 0;
    uint16_t mRippleCycleCount = 0;

    float mSlitsAmp = 0.0f, mSlitsFreq = 0.0f;
    uint16_t mSlitsPhaseLocked = 0;
    float mSlitsPhase = 0.0f, mSlitsPhaseSpeed = 0.0f;
    float mSlitsOffset = 0.0f, mSlitsAngle = 0.0f;
    float mSlitsHor = 0.0f;
    float mSlitsNumber = 0.0f, mSlitsWidthRandomness = 0.0f;
    uint16_t mSlitsPattern = 0;
    uint8_t mSlitsPlusOnly = 0, mSlitsCycleLimitEnable = 0;
    uint16_t mSlitsCycleCount = 0;

    float mSphereHorWrap = 0.0f, mSphereVertWrap = 0.0f, mSphereSize = 0.0f, mSphereAspect = 0.0f;
    float mSpherePosHor = 0.0f, mSpherePosVert = 0.0f;
};

// The hardware reads the block as 62 words: its layout is fixed.
static_assert(sizeof(CWarpBlock) == 62 * 4, "warp block is 62 words");
static_assert(alignof(CWarpBlock) == 4, "warp block is word aligned");
static_assert(offsetof(CWarpBlock, mPageRadius) == 4, "warp block layout");
static_assert(offsetof(CWarpBlock, mModHorMode) == 56, "warp block layout");
static_assert(offsetof(CWarpBlock, mModVertMode) == 98, "warp block layout");
static_assert(offsetof(CWarpBlock, mRippleAmp) == 132, "warp block layout");
static_assert(offsetof(CWarpBlock, mSlitsAmp) == 176, "warp block layout");
static_assert(offsetof(CWarpBlock, mSphereHorWrap) == 224, "warp block layout");
static_assert(offsetof(CWarpBlock, mSpherePosVert) == 244, "warp block layout");

struct CWarpRecord {
    static constexpr int kNumLights = 4;

    CVector3 mSkew;
    uint8_t mGlobalAssign = 0;
    uint8_t mLevelFlag = 0;
    uint8_t mEasyCube = 0;
    uint8_t mFrontHorizRev = 0, mFrontVertRev = 0;
    uint8_t mBackHorizRev = 0, mBackVertRev = 0;
    uint8_t mFullRaster = 0;
    int32_t mFieldDominance = 0;

    uint8_t mCropOn = 0;
    float mCropTop = 0.0f, mCropBottom = 0.0f, mCropLeft = 0.0f, mCropRight = 0.0f;
    float mCropSoftTop = 0.0f, mCropSoftBottom = 0.0f, mCropSoftLeft = 0.0f, mCropSoftRight = 0.0f;
    // 1 in 16:9, 0 in 4:3.
    uint16_t mAspectWord = 0;

    uint16_t mLumInterpolationMode = 0;
    float mLumMotionThreshold = 0.0f;
    uint16_t mKeyInterpolationMode = 0;
    float mKeyMotionThreshold = 0.0f;

    uint8_t mShadowOn = 0;
    // x, y offset and the scale.
    CVector3 mShadow;
    float mShadowOpacity = 0.0f;
    uint16_t mShadowCropState = 0;
    float mShadowCropTop = 0.0f, mShadowCropBottom = 0.0f, mShadowCropLeft = 0.0f, mShadowCropRight = 0.0f;
    float mShadowCropSoftTop = 0.0f, mShadowCropSoftBottom = 0.0f, mShadowCropSoftLeft = 0.0f,
          mShadowCropSoftRight = 0.0f;
    float mShadowHue = 0.0f, mShadowSat = 0.0f, mShadowBright = 0.0f;
    float mShadowSoftness = 0.0f;
    float mShadowBlur = 0.0f;

    float mVideoBlur = 0.0f;
    float mKeyBlur = 0.0f;

    uint16_t mFreezeState = 0;
    uint16_t mFreezeSelection = 0;
    uint16_t mFreezeDisplay = 0;
    uint8_t mStrobeOn = 0;
    float mStrobeFreezeOnPercent = 0.0f;
    uint16_t mStrobeCycleTime = 0;

    // 4:3 top, bottom, left, right; then 16:9.
    float mScreenLimits[8] = {3.0f, -3.0f, -4.0f, 4.0f, 9.0f, -9.0f, -16.0f, 16.0f};

    CWarpBlock mWarp;

    uint8_t mSplitsMode = 0;
    uint8_t mSplitsDoubleImage = 0;
    // All, horizontal, vertical, left, right, top, bottom.
    float mSplitsSeparation[7] = {};
    float mSplitsHorAxis = 0.0f, mSplitsVerAxis = 0.0f;
    uint8_t mSplitsMirrorLeft = 0, mSplitsMirrorRight = 0, mSplitsMirrorTop = 0, mSplitsMirrorBottom = 0;

    uint16_t mGlowMode = 0;
    float mGlowWidth = 0.0f, mGlowSoftness = 0.0f, mGlowOpacity = 0.0f, mGlowAspect = 0.0f;
    float mGlowHue = 0.0f, mGlowSat = 0.0f, mGlowBright = 0.0f;

    uint8_t mDefocusVideoOn = 0;
    float mDefocusVideoAmount = 0.0f, mDefocusVideoAspect = 0.0f;
    uint8_t mDefocusChromaOn = 0;
    float mDefocusChromaAmount = 0.0f, mDefocusChromaAspect = 0.0f;
    uint8_t mDefocusKeyOn = 0;
    float mDefocusKeyAmount = 0.0f, mDefocusKeyAspect = 0.0f;
    uint16_t mDefocusModeCode = 0;
    uint8_t mDefocusNAMMatteEnable = 0;
    float mDefocusNAMHue = 0.0f, mDefocusNAMSat = 0.0f, mDefocusNAMBright = 0.0f, mDefocusNAMRatio = 0.0f;
    uint8_t mDefocusMaskEnable = 0, mDefocusMaskInvert = 0;
    float mDefocusMaskOpacity = 0.0f;

    float mLightShadowIntensity = 0.0f;
    float mLightHue = 0.0f, mLightSat = 0.0f, mLightBright = 0.0f;
    CWarpLight mLights[kNumLights];

    uint16_t mRecursionMode = 0;
    float mRecursionPictureDecay = 0.0f;
    float mRecursionStarDecay = 0.0f;
    float mRecursionBlur = 0.0f;
    uint16_t mRecursionPeriod = 0;
    float mRecursionOnTime = 0.0f;
    uint8_t mRecursionLoopOn = 0;
    uint8_t mRecursionKeyframeReset = 0;
    uint8_t mRecursionForceStrobe = 0;
    uint16_t mRecursionStrobeType = 0;
    uint16_t mRecursionStrobeMode = 0;
    uint8_t mRecursionShowPicture = 0;
    uint16_t mRecursionMatteMode = 0;
    float mRecursionMatteHue = 0.0f, mRecursionMatteHueSpeed = 0.0f, mRecursionMatteSat = 0.0f,
          mRecursionMatteBright = 0.0f;
    float mRecursionWindDirection = 0.0f, mRecursionWindSpeed = 0.0f;
};

