// What one transform engine hands the hardware of its channel each field,
// in one fixed layout: the hardware side reads it field by field.
#pragma once

#include <cstdint>

#include "features/transform/Matrix.h"
#include "features/transform/WarpRecord.h"

// Filled by copyLight from one light of the warp record. The direction is a vector already turned
// by the light's angles, not the angles themselves.
struct CTEChannelLight {
    uint16_t mType = 0;
    float mPosX = 0.0f, mPosY = 0.0f, mPosZ = 0.0f;
    float mDirX = 0.0f, mDirY = 0.0f, mDirZ = 0.0f;
    // Brightness, hue, saturation.
    float mColour1[3] = {};
    float mColour2[3] = {};
    float mSpecIntensity = 0.0f, mSpecGloss = 0.0f;
    float mFlareIntensity = 0.0f, mFlareSoftness = 0.0f, mFlareGlare = 0.0f;
    uint8_t mSeparateSpotHalo = 0;
};

// Member order and types are the layout itself, so moving or resizing one shifts what the reader
// finds. The record lives on between fields: without a warp record only the video matrix is
// refreshed.
struct CTEChannelRecord {
    CMatrix4 mVideoMatrix;
    // Until the first fill the limits span a 4 by 3 half-size screen, not an empty one.
    float mCropTop = 3.0f, mCropBottom = -3.0f, mCropLeft = -4.0f, mCropRight = 4.0f;
    float mCropSoftTop = 0.0f, mCropSoftBottom = 0.0f, mCropSoftLeft = 0.0f, mCropSoftRight = 0.0f;
    uint16_t mAspectWord = 0;
    // Both elements receive the same threshold.
    float mKeyMotionThreshold[2] = {};
    uint16_t mKeyInterpolationMode = 0;
    float mLumMotionThreshold[2] = {};
    uint16_t mLumInterpolationMode = 0;
    // Becomes 1 at the first fill that has a warp record; the fill does not set it back to 0.
    uint8_t mWarpPresent = 0;
    uint8_t mFullRaster = 0;
    int32_t mFieldDominance = 0;
    uint8_t mCubeFlipped = 0;
    uint8_t mShadowOn = 0;
    float mShadowOpacity = 0.0f;
    // Follows the picture's crop unless the shadow is on and has a crop state of its own.
    float mShadowCropTop = 0.0f, mShadowCropBottom = 0.0f, mShadowCropLeft = 0.0f, mShadowCropRight = 0.0f;
    float mShadowCropSoftTop = 0.0f, mShadowCropSoftBottom = 0.0f, mShadowCropSoftLeft = 0.0f,
          mShadowCropSoftRight = 0.0f;
    float mShadowHue = 0.0f;
    float mShadowSat = 0.0f, mShadowBright = 0.0f, mShadowSoftness = 0.0f, mShadowBlur = 0.0f;
    // Equals the video matrix while the shadow is off.
    CMatrix4 mShadowMatrix;
    float mVideoBlur = 0.0f, mKeyBlur = 0.0f;
    uint8_t mFreezeFlag1 = 0, mFreezeFlag2 = 0;
    uint16_t mFreezeDisplay = 0;
    CWarpBlock mWarp;
    uint8_t mSplitsMode = 0;
    uint8_t mSplitsDoubleImage = 0;
    float mSplitsLeft = 0.0f, mSplitsRight = 0.0f, mSplitsTop = 0.0f, mSplitsBottom = 0.0f;
    float mSplitsHorAxis = 0.0f, mSplitsVerAxis = 0.0f;
    uint8_t mSplitsMirrorLeft = 0, mSplitsMirrorRight = 0, mSplitsMirrorTop = 0, mSplitsMirrorBottom = 0;
    uint16_t mReserved1 = 0;
    // The values after the global partition has been combined with the keyer's own.
    double mVanishX = 0.0, mVanishY = 0.0, mPerspective = 0.0;
    uint16_t mGlowMode = 0;
    float mGlowWidth = 0.0f, mGlowSoftness = 0.0f, mGlowOpacity = 0.0f, mGlowAspect = 0.0f;
    float mGlowHue = 0.0f, mGlowSat = 0.0f, mGlowBright = 0.0f;
    uint8_t mDefocusVideoOn = 0;
    float mDefocusVideoAmount = 0.0f, mDefocusVideoAspect = 0.0f;
    uint8_t mReserved2 = 0;
    uint8_t mDefocusChromaOn = 0;
    float mDefocusChromaAmount = 0.0f, mDefocusChromaAspect = 0.0f;
    uint8_t mReserved3 = 0;
    uint8_t mDefocusKeyOn = 0;
    float mDefocusKeyAmount = 0.0f, mDefocusKeyAspect = 0.0f;
    uint8_t mReserved4 = 0;
    uint8_t mDefocusMaskEnable = 0, mDefocusMaskInvert = 0;
    float mDefocusMaskOpacity = 0.0f;
    // Set for any mode code but 0, while the next flag is set for code 2 alone.
    uint8_t mDefocusModeActive = 0;
    uint8_t mDefocusMode2 = 0;
    uint8_t mDefocusNAMMatteEnable = 0;
    float mDefocusNAMHue = 0.0f, mDefocusNAMSat = 0.0f, mDefocusNAMBright = 0.0f, mDefocusNAMRatio = 0.0f;
    CTEChannelLight mLights[CWarpRecord::kNumLights];
    float mLightShadowIntensity = 0.0f;
    float mLightBright = 0.0f, mLightHue = 0.0f, mLightSat = 0.0f;
    uint16_t mRecursionMode = 0;
    float mRecursionPictureDecay = 0.0f, mRecursionStarDecay = 0.0f, mRecursionBlur = 0.0f;
    uint16_t mRecursionPeriod = 0;
    float mRecursionOnTime = 0.0f;
    uint8_t mRecursionLoopOn = 0, mRecursionKeyframeReset = 0, mRecursionForceStrobe = 0;
    uint16_t mRecursionStrobeType = 0, mRecursionStrobeMode = 0;
    uint8_t mRecursionShowPicture = 0;
    uint16_t mRecursionMatteMode = 0;
    // In matte mode 2 this is also the running state: each fill adds the speed to the value left
    // here and wraps at 360. From 359 with speed 2 it goes to 1. Clearing the record would restart
    // the cycle.
    float mRecursionMatteHue = 0.0f;
    float mRecursionMatteSat = 0.0f, mRecursionMatteBright = 0.0f;
    float mRecursionWindDirection = 0.0f, mRecursionWindSpeed = 0.0f;
};
