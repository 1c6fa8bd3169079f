#include "features/transform/FrFeatureTEKeyerTransform.h"

#include <atomic>
#include <iostream>
#include <limits>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/RegParamLeaves.h"

namespace {

std::atomic<uint32_t> gLastSuite{0};

using Row = CTEKeyerParamRow;
constexpr float kMax = std::numeric_limits<float>::max();

constexpr Row boolean(uint16_t pid, bool def = false)
{
    return Row{pid, kParamTypeBool, Row::kStep, def ? 1.0f : 0.0f, 0, 0, false, 0, 0, Row::kParamEntry, 0, 0, 0};
}
// Every State parameter wraps.
constexpr Row state(uint16_t pid, float def, float minimum, float maximum, Row::eEntry entry = Row::kParamEntry)
{
    return Row{pid, kParamTypeState, Row::kStep, def, minimum, maximum, true, 0, 0, entry, 0, 0, 0};
}
constexpr Row step(uint16_t pid, uint8_t type, float def, float minimum, float maximum, bool wrap)
{
    return Row{pid, type, Row::kStep, def, minimum, maximum, wrap, 0, 0, Row::kParamEntry, 0, 0, 0};
}
// Every Degree parameter wraps.
constexpr Row interp(uint16_t pid, uint8_t type, float def, float minimum, float maximum, uint8_t path,
                     Row::eEntry entry = Row::kParamEntry, float detent = 0, bool wrap = false)
{
    return Row{pid, type, Row::kInterp, def, minimum, maximum, wrap || type == kParamTypeDegree, detent, path, entry,
               0, 0, 0};
}
constexpr Row pct(uint16_t pid, float def, float minimum, float maximum, uint8_t path,
                  Row::eEntry entry = Row::kParamEntry)
{
    return interp(pid, kParamTypePercent, def, minimum, maximum, path, entry);
}
constexpr Row su(uint16_t pid, float def, float minimum, float maximum, uint8_t path, float detent = 0)
{
    return interp(pid, kParamTypeScreenUnit, def, minimum, maximum, path, Row::kParamEntry, detent);
}
constexpr Row flt(uint16_t pid, float def, float minimum, float maximum, uint8_t path)
{
    return interp(pid, kParamTypeFloat, def, minimum, maximum, path);
}
constexpr Row deg(uint16_t pid, float def, float minimum, float maximum, uint8_t path)
{
    return interp(pid, kParamTypeDegree, def, minimum, maximum, path);
}
constexpr Row dual(uint16_t pid, float def, float minimum, float maximum, float def169, float min169, float max169,
                   uint8_t path)
{
    return Row{pid, kParamTypeScreenUnit, Row::kDual, def, minimum, maximum, false, 0, path, Row::kParamEntry,
               def169, min169, max169};
}
constexpr Row unentered(Row row)
{
    row.mEntry = Row::kNoEntry;
    return row;
}

// In build order: the effect families (general switches with skew between
// the second option and global assign, crop, interpolation, easy cube,
// shadow, blur, freeze and strobe, then the warp families, depth enhance,
// combine, glow, defocus), the light shadow intensity, the output
// recursion family.
constexpr Row kRows[CFrFeatureTEKeyerTransform::kNumParams] = {
    boolean(kPIDTEOption1),
    boolean(kPIDTEOption2),
    su(kPIDTESkewX, 0, -100, 100, 3, 0.25f),
    su(kPIDTESkewY, 0, -100, 100, 3, 0.25f),
    boolean(kPIDTEGlobalAssignOn),
    boolean(kPIDTEFrontHorizRevOn),
    boolean(kPIDTEFrontVertRevOn),
    boolean(kPIDTEBackHorizRevOn),
    boolean(kPIDTEBackVertRevOn),
    boolean(kPIDTEFullRasterOn),
    // Crop.
    boolean(kPIDTECropOn),
    dual(kPIDTECropLeftPos, -4, -8, 8, -16, -32, 32, 4),
    dual(kPIDTECropRightPos, 4, -8, 8, 16, -32, 32, 4),
    dual(kPIDTECropTopPos, 3, -6, 6, 9, -18, 18, 4),
    dual(kPIDTECropBottomPos, -3, -6, 6, -9, -18, 18, 4),
    pct(kPIDTECropLeftSoftness, 0, 0, 1, 4),
    pct(kPIDTECropRightSoftness, 0, 0, 1, 4),
    pct(kPIDTECropTopSoftness, 0, 0, 1, 4),
    pct(kPIDTECropBottomSoftness, 0, 0, 1, 4),
    // Motion-adaptive interpolation.
    state(kPIDTELumInterpolationMode, 0, -32768, 32767),
    pct(kPIDTELumMotionThreshold, 0.05f, 0, 1, 5),
    state(kPIDTEKeyInterpolationMode, 0, -32768, 32767),
    pct(kPIDTEKeyMotionThreshold, 0.05f, 0, 1, 5),
    boolean(kPIDTEEasyCubeOn),
    // Shadow.
    boolean(kPIDTEShadowOn),
    pct(kPIDTEShadowOpacity, 0.5f, 0, 1, 6),
    su(kPIDTEShadowOffsetX, 0.5f, -kMax, kMax, 6),
    su(kPIDTEShadowOffsetY, -0.5f, -kMax, kMax, 6),
    su(kPIDTEShadowScale, 1, 0, 100, 6),
    state(kPIDTEShadowCropState, 1, 1, 2),
    dual(kPIDTEShadowCropLeftPos, -4, -8, 8, -16, -32, 32, 6),
    dual(kPIDTEShadowCropRightPos, 4, -8, 8, 16, -32, 32, 6),
    dual(kPIDTEShadowCropTopPos, 3, -6, 6, 9, -18, 18, 6),
    dual(kPIDTEShadowCropBottomPos, -3, -6, 6, -9, -18, 18, 6),
    pct(kPIDTEShadowCropLeftSoftness, 0, -0.005f, 1, 6),
    pct(kPIDTEShadowCropRightSoftness, 0, -0.005f, 1, 6),
    pct(kPIDTEShadowCropTopSoftness, 0, -0.005f, 1, 6),
    pct(kPIDTEShadowCropBottomSoftness, 0, -0.005f, 1, 6),
    deg(kPIDTEShadowHue, 0, 0, 360, 6),
    pct(kPIDTEShadowSat, 0, 0, 1, 6),
    pct(kPIDTEShadowBright, 0, 0, 1, 6),
    pct(kPIDTEShadowSoftness, 0.5f, 0, 1, 6, Row::kFeatureEntry),
    pct(kPIDTEShadowBlur, 0, 0, 1, 6),
    // Blur.
    boolean(kPIDTEBlurOn),
    pct(kPIDTEVideoBlur, 0, 0, 1, 7),
    unentered(pct(kPIDTEKeyBlur, 0, 0, 1, 7)),
    // Freeze and strobe.
    state(kPIDTEFreezeState, 0, 0, 1),
    state(kPIDTEFreezeSelection, 0, 0, 2),
    state(kPIDTEFreezeDisplay, 0, 0, 2),
    boolean(kPIDTEStrobeOn),
    pct(kPIDTEStrobeFreezeOnPercent, 1, 0, 1, 0),
    step(kPIDTEStrobeCycleTime, kParamTypeInt16, 0, 0, 16000, true),
    // Warp mode, page turn and roll.
    state(kPIDTEWarpMode, 0, 0, 7),
    state(kPIDTEPageRollMode, 0, 0, 1),
    su(kPIDTEPageRadius, 1, 0.125f, 8, 8),
    flt(kPIDTEPageAngle, 0.1f, -kMax, kMax, 8),
    flt(kPIDTEPageOffset, 0, -kMax, kMax, 8),
    state(kPIDTEPageDirection, 0, 0, 1),
    deg(kPIDTEPageBackHue, 0, 0, 360, 8),
    pct(kPIDTEPageBackSat, 0.5f, 0, 1, 8),
    pct(kPIDTEPageBackBright, 1, 0, 1, 8),
    boolean(kPIDTEPageSplitAxisHor),
    boolean(kPIDTEPageSplitAxisVert),
    su(kPIDTEPageSplitAxisPosH, 0, -16, 16, 8),
    su(kPIDTEPageSplitAxisPosV, 0, -9, 9, 8),
    state(kPIDTEPageTurnShowSlides, 0, 0, 2),
    state(kPIDTEPageTurnRollLayer, 0, 0, 2, Row::kNoEntry),
    boolean(kPIDTEPageBackisMatte),
    // Modulation.
    state(kPIDTEModHorMode, 1, 0, 2),
    su(kPIDTEModSizeCenterX, 0, -kMax, kMax, 8),
    su(kPIDTEModSizeCenterY, 0, -kMax, kMax, 8),
    flt(kPIDTEModAngle, 0, -kMax, kMax, 8),
    su(kPIDTEModHorAmp, 1, -999.9f, 999.9f, 8),
    flt(kPIDTEModHorFreq, 1, -kMax, kMax, 8),
    state(kPIDTEModHorPhaseLocked, 0, 0, 1),
    flt(kPIDTEModHorPhase, 0, -255, 255, 8),
    flt(kPIDTEModHorPhaseSpeed, 0, -20, 20, 8),
    state(kPIDTEModHorPattern, 0, 0, 7),
    boolean(kPIDTEModHorPatternPlusOnly),
    boolean(kPIDTEModHorCycleLimitEnable),
    flt(kPIDTEModHorCycleCount, 1, 1, 128, 8),
    state(kPIDTEModVertMode, 0, 0, 2),
    boolean(kPIDTEModVertModeFollowHor, true),
    su(kPIDTEModVertAmp, 1, -999.9f, 999.9f, 8),
    flt(kPIDTEModVertFreq, 1, 0, kMax, 8),
    state(kPIDTEModVertPhaseLocked, 0, 0, 1),
    flt(kPIDTEModVertPhase, 0, -255, 255, 8),
    flt(kPIDTEModVertPhaseSpeed, 0, -20, 20, 8),
    state(kPIDTEModVertPattern, 0, 0, 7),
    boolean(kPIDTEModVertPatternPlusOnly),
    boolean(kPIDTEModVertCycleLimitEnable),
    flt(kPIDTEModVertCycleCount, 1, 1, 128, 8),
    // Ripple.
    flt(kPIDTERippleModAmp, 0.5f, -999.9f, 999.9f, 8),
    flt(kPIDTERippleModFreq, 1, 0, 14.76f, 8),
    state(kPIDTERippleModPhaseLocked, 0, 0, 1),
    flt(kPIDTERippleModPhase, 0, -255, 255, 8),
    flt(kPIDTERippleModPhaseSpeed, 0, -20, 20, 8),
    su(kPIDTERipplePosHor, 0, -23, 23, 8),
    su(kPIDTERipplePosVert, 0, -23, 23, 8),
    flt(kPIDTERipplePosAngle, 0, -kMax, kMax, 8),
    flt(kPIDTERipplePosAspect, 0, -1, 1, 8),
    state(kPIDTERipplePattern, 0, 0, 7),
    boolean(kPIDTERipplePatternPlusOnly),
    boolean(kPIDTERippleCycleLimitEnable),
    flt(kPIDTERippleCycleCount, 1, 1, 128, 8),
    // Slits.
    su(kPIDTESlitsModAmp, 0, -999.9f, 999.9f, 8),
    flt(kPIDTESlitsModFreq, 1, 0, 14.76f, 8),
    flt(kPIDTESlitsModHor, 0, -16, 16, 8),
    state(kPIDTESlitsModPhaseLocked, 0, 0, 1),
    flt(kPIDTESlitsModPhase, 0, -255, 255, 8),
    flt(kPIDTESlitsModPhaseSpeed, 0, -kMax, kMax, 8),
    su(kPIDTESlitsPosOffset, 0, -kMax, kMax, 8),
    flt(kPIDTESlitsPosSlitAngle, 0, -kMax, kMax, 8),
    flt(kPIDTESlitsNumOfSlits, 50, 1, 500, 8),
    pct(kPIDTESlitsWidthRandomness, 0, 0, 1, 8),
    state(kPIDTESlitsPattern, 0, 0, 7),
    boolean(kPIDTESlitsPatternPlusOnly),
    boolean(kPIDTESlitsCycleLimitEnable),
    flt(kPIDTESlitsCycleCount, 1, 1, 128, 8),
    // Sphere.
    flt(kPIDTESphereHorWrap, 1, -kMax, kMax, 8),
    flt(kPIDTESphereVertWrap, 1, -kMax, kMax, 8),
    flt(kPIDTESphereSize, 1, 0, kMax, 8),
    flt(kPIDTESphereAspect, 0, -1, 1, 8),
    flt(kPIDTESpherePositionHor, 0, -kMax, kMax, 8),
    flt(kPIDTESpherePositionVert, 0, -kMax, kMax, 8),
    // Splits.
    boolean(kPIDTESplitsMode),
    boolean(kPIDTESplitsDoubleImage),
    su(kPIDTESplitsAllSeparation, 0, -kMax, kMax, 9),
    su(kPIDTESplitsHorSeparation, 0, -kMax, kMax, 9),
    su(kPIDTESplitsVertSeparation, 0, -kMax, kMax, 9),
    su(kPIDTESplitsLeftSeparation, 0, -kMax, kMax, 9),
    su(kPIDTESplitsRightSeparation, 0, -kMax, kMax, 9),
    su(kPIDTESplitsTopSeparation, 0, -kMax, kMax, 9),
    su(kPIDTESplitsBottomSeparation, 0, -kMax, kMax, 9),
    su(kPIDTESplitsHorAxis, 0, -17, 17, 9),
    su(kPIDTESplitsVerAxis, 0, -10, 10, 9),
    boolean(kPIDTESplitsMirrorLeft),
    boolean(kPIDTESplitsMirrorRight),
    boolean(kPIDTESplitsMirrorTop),
    boolean(kPIDTESplitsMirrorBottom),
    // Depth enhance.
    state(kPIDTEDepthEnhanceMode, 0, 0, 2),
    pct(kPIDTEDepthEnhancePercent, 1, 0, 1, 7),
    pct(kPIDTEDepthEnhanceSoftness, 1, 0, 1, 7),
    pct(kPIDTEDepthEnhanceStartDepth, 1, 0, 1, 7),
    // Combine.
    pct(kPIDTECombMixPriority, 0, 0, 1, 7),
    state(kPIDTECombMode, 0, 0, 2),
    state(kPIDTECombVarFromMode, 0, 0, 11),
    state(kPIDTECombVarToMode, 1, 0, 11),
    pct(kPIDTECombDepthSoftness, 0.05f, 0, 1, 7),
    boolean(kPIDTECombDepthSShaping, true),
    // Glow.
    state(kPIDTEGlowMode, 0, 0, 3),
    pct(kPIDTEGlowWidth, 0.25f, 0, 1, 15),
    pct(kPIDTEGlowSoftness, 0.5f, 0, 1, 15, Row::kFeatureEntry),
    pct(kPIDTEGlowOpacity, 1, 0, 1, 15),
    flt(kPIDTEGlowAspect, 0, -1, 1, 15),
    deg(kPIDTEGlowHue, 0, 0, 360, 15),
    pct(kPIDTEGlowSat, 0, 0, 1, 15),
    pct(kPIDTEGlowBright, 1, 0, 1, 15),
    // Defocus.
    state(kPIDTEDefocusVideoMode, 0, 0, 3),
    pct(kPIDTEDefocusVideoAmount, 0.25f, 0, 1, 16),
    flt(kPIDTEDefocusVideoAspect, 0, -1, 1, 16),
    state(kPIDTEDefocusKeyMode, 0, 0, 3),
    pct(kPIDTEDefocusKeyAmount, 0.25f, 0, 1, 16),
    flt(kPIDTEDefocusKeyAspect, 0, -1, 1, 16),
    state(kPIDTEDefocusNAMSelect, 0, 0, 2),
    boolean(kPIDTEDefocusNAMMatteEnable),
    deg(kPIDTEDefocusNAMHue, 0, 0, 360, 16),
    pct(kPIDTEDefocusNAMSat, 0, 0, 1, 16),
    pct(kPIDTEDefocusNAMBright, 1, 0, 1, 16),
    flt(kPIDTEDefocusNAMRatio, 0, -1, 1, 16),
    boolean(kPIDTEDefocusMaskEnable),
    boolean(kPIDTEDefocusMaskInvert),
    // After the matte colour, before the lights.
    pct(kPIDTELightShadIntensity, 1, 0, 1, 0),
    // Output recursion, after the lights.
    state(kPIDTEOutputRecursiveMode, 0, 0, 4),
    pct(kPIDTEOutputRecursivePictureDecay, 0.2f, 0, 1, 17),
    pct(kPIDTEOutputRecursiveStarDecay, 0, 0, 1, 17),
    pct(kPIDTEOutputRecursiveBlur, 0, 0, 1, 17),
    step(kPIDTEOutputRecursivePeriod, kParamTypeUInt16, 25, 1, 600, false),
    pct(kPIDTEOutputRecursiveOnTime, 0.75f, 0, 1, 17),
    boolean(kPIDTEOutputRecursiveLoopOn, true),
    boolean(kPIDTEOutputRecursiveKeyframeResetOn),
    boolean(kPIDTEOutputRecursiveForceStrobeOn, true),
    state(kPIDTEOutputRecursiveStrobeType, 1, 0, 2),
    state(kPIDTEOutputRecursiveStrobeMode, 0, 0, 2),
    boolean(kPIDTEOutputRecursiveShowPictureOn, true),
    state(kPIDTEOutputRecursiveMatteMode, 0, 0, 2),
    deg(kPIDTEOutputRecursiveMatteHue, 0, 0, 360, 17),
    deg(kPIDTEOutputRecursiveMatteHueSpeed, 3, -180, 180, 17),
    pct(kPIDTEOutputRecursiveMatteSaturation, 1, 0, 1, 17),
    pct(kPIDTEOutputRecursiveMatteBrightness, 1, 0, 1, 17),
    interp(kPIDTEOutputRecursiveWindDirection, kParamTypeRevolution, 0.0125f, -1, 1, 17, Row::kParamEntry, 0, true),
    flt(kPIDTEOutputRecursiveWindSpeed, 10, 0, 200, 17),
};

constexpr size_t kLightShadRow = CFrFeatureTEKeyerTransform::kNumEffectParams;
constexpr size_t kFirstOutputRow = kLightShadRow + 1;
constexpr uint8_t kPathIndexes[CFrFeatureTEKeyerTransform::kNumKeyerPathGroups] = {3, 4, 5, 6, 7, 8, 9, 15, 16, 17};

int pathSlot(uint8_t pathIndex)
{
    for (int i = 0; i < CFrFeatureTEKeyerTransform::kNumKeyerPathGroups; ++i) {
        if (kPathIndexes[i] == pathIndex) return i;
    }
    return -1;
}

// The crop duals are screen units.
class CTEKeyerDual : public CDRegIntrpParamTemplateB<float> {
public:
    CTEKeyerDual(CKfPathGroup& group, const Row& r)
        : CDRegIntrpParamTemplateB<float>(group, r.mPID, false, r.mDefault, r.mMin, r.mMax, r.mDefault169, r.mMin169,
                                          r.mMax169)
    {
        mValueType = kParamTypeScreenUnit;
    }
};

template <class Leaf>
std::unique_ptr<CParam> interpLeaf(const Row& r, CKfPathGroup* group)
{
    if (group != nullptr) return std::make_unique<Leaf>(*group, r.mPID, r.mDefault, r.mMin, r.mMax);
    return std::make_unique<Leaf>(r.mPID, r.mDefault, r.mMin, r.mMax);
}

template <class Leaf>
std::unique_ptr<CParam> steppedLeaf(const Row& r, CKfPathGroup* group)
{
    if (group != nullptr) return std::make_unique<Leaf>(*group, r.mPID, r.mDefault, r.mMin, r.mMax, r.mDetent);
    return std::make_unique<Leaf>(r.mPID, r.mDefault, r.mMin, r.mMax, r.mDetent);
}

std::unique_ptr<CParam> makeParam(const Row& r, CKfPathGroup* group)
{
    if (r.mKind == Row::kDual) {
        return std::make_unique<CTEKeyerDual>(*group, r);
    }
    switch (r.mType) {
    case kParamTypeBool:
        return std::make_unique<CRegParamBool>(r.mPID, r.mDefault != 0.0f);
    case kParamTypeState:
        return std::make_unique<CRegRangeParamTemplate<int16_t>>(r.mPID, int16_t(r.mDefault), int16_t(r.mMin),
                                                                 int16_t(r.mMax));
    case kParamTypeInt16:
        return std::make_unique<CRegParamShort>(r.mPID, int16_t(r.mDefault), int16_t(r.mMin), int16_t(r.mMax),
                                                kParamTypeInt16);
    case kParamTypeUInt16:
        return std::make_unique<CRegParamUShort>(r.mPID, uint16_t(r.mDefault), uint16_t(r.mMin), uint16_t(r.mMax));
    case kParamTypePercent:
        return interpLeaf<CRegIntrpParamPercent>(r, group);
    case kParamTypeDegree:
        return interpLeaf<CRegIntrpParamDegree>(r, group);
    case kParamTypeScreenUnit:
        return steppedLeaf<CRegIntrpParamScreenUnit>(r, group);
    case kParamTypeRevolution:
        return steppedLeaf<CRegIntrpParamRevolution>(r, group);
    default:
        return steppedLeaf<CRegIntrpParamFloat>(r, group);
    }
}

}  // namespace

const CTEKeyerParamRow* CFrFeatureTEKeyerTransform::paramRows()
{
    return kRows;
}

CDeviceID CFrFeatureTEKeyerTransform::partID(const CDeviceID& keyerDID, uint32_t kind, uint32_t index)
{
    if (keyerDID.getKind() != kDIDMEKeyer) return CDeviceID(0u);
    const uint32_t me = keyerDID.getIDValue() & 0xFu, keyer = (keyerDID.getIDValue() >> 4) & 0xFu;
    // Path indexes 16 and 17 reach bit 12, as the stored identifiers have it.
    return CDeviceID(kind << 24 | index << 8 | keyer << 4 | me);
}

int CFrFeatureTEKeyerTransform::productionCropIndex(uint16_t pid)
{
    if (pid >= kPIDTEProductionCropLeftPos && pid <= kPIDTEProductionCropBottomPos) {
        return pid - kPIDTEProductionCropLeftPos;
    }
    if (pid >= kPIDTEProductionCropLeftPos16by9 && pid <= kPIDTEProductionCropBottomPos16by9) {
        return 4 + (pid - kPIDTEProductionCropLeftPos16by9);
    }
    return -1;
}

CFrFeatureTEKeyerTransform::CFrFeatureTEKeyerTransform(const CDeviceID& ownDID, const CDeviceID& keyerDID,
                                                       const CFrameID& fid, ResourceMgr* resourceMgr,
                                                       ObjMap& registry, CFrFeatureME* me, CFrFeatureMaskGen* maskGen,
                                                       CKeyerPartitionIface* keyer, CEMemLevelLookup* provider)
    : CFrFeatureTETransform(ownDID, keyerDID, fid, resourceMgr, registry, me, provider),
      mOwnerME(me),
      mRegistry(&registry),
      mKeyerDID(keyerDID),
      mMaskGen(maskGen),
      mKeyer(keyer),
      mMatte(partID(keyerDID, kDIDTEMatte, 0), CFrameID(fid, 1), registry, 0.0f, 0.0f, 0.0f)
{
    for (int i = 0; i < kNumKeyerPathGroups; ++i) {
        mPathGroups[i] = std::make_unique<CKfPathGroup>(partID(keyerDID, kDIDMEKeyerPath, kPathIndexes[i]),
                                                        resourceMgr, registry, 0, -32768, 32767);
    }
    mParams.reserve(kNumParams);
    // The effect families and (after the matte colour) the light shadow
    // intensity, then the lights and the output recursion family.
    buildParams(0, kFirstOutputRow);
    for (int k = 0; k < kNumLights; ++k) {
        mLights[k] = std::make_unique<CFrFeatureTELight>(partID(keyerDID, kDIDTELight, uint32_t(k)),
                                                         CFrameID(fid, uint16_t(2 + k)), resourceMgr, registry);
    }
    buildParams(kFirstOutputRow, kNumParams);
    mName = "CFrFeatureTEKeyerTransform";
    const uint32_t keyerIndex = (keyerDID.getIDValue() >> 4) & 0xFu;
    mKeyerIndex = keyerIndex <= 5 ? int32_t(keyerIndex) : 6;

    enterParams(0, kFirstOutputRow);
    changeAspectRatio(1, 2);
    enterParams(kFirstOutputRow, kNumParams);
    mLastStartKeyframeFlag = 255;
    // The screen limits: 4:3 top, bottom, left, right, then 16:9.
    const float limits[8] = {3.0f, -3.0f, -4.0f, 4.0f, 9.0f, -9.0f, -16.0f, 16.0f};
    std::copy(std::begin(limits), std::end(limits), std::begin(mWarp.mScreenLimits));
    static_cast<CRegParamShort*>(findParam(kPIDTEStrobeCycleTime))->setWrap(true);
    static_cast<CRegIntrpParamRevolution*>(findParam(kPIDTEOutputRecursiveWindDirection))->setWrap(true);

    int t = 0;
    for (int i = 2; i <= 12; ++i) mPathTable[t++] = &CFrFeatureTETransform::getPathGroup(i);
    for (int i = 0; i < kNumKeyerPathGroups - 1; ++i) mPathTable[t++] = mPathGroups[i].get();
    for (auto& light : mLights) mPathTable[t++] = &light->getPathGroup();
    mPathTable[t++] = mPathGroups[kNumKeyerPathGroups - 1].get();

    mChildren[1] = &mMatte;
    for (int k = 0; k < kNumLights; ++k) mChildren[2 + k] = mLights[k].get();
    mChildren[6] = getSublevel();
}

void CFrFeatureTEKeyerTransform::buildParams(size_t first, size_t last)
{
    int dual = 0;
    for (size_t i = first; i < last; ++i) {
        const Row& r = kRows[i];
        const int slot = pathSlot(r.mPathIndex);
        mParams.push_back(makeParam(r, slot >= 0 ? mPathGroups[slot].get() : nullptr));
        if (r.mKind == Row::kDual) mDuals[dual++] = static_cast<CDRegIntrpParamTemplateB<float>*>(mParams.back().get());
    }
}

void CFrFeatureTEKeyerTransform::enterParams(size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i) {
        if (kRows[i].mEntry == Row::kFeatureEntry) {
            mRegistry->registerFeatureObj(mKeyerDID, mParams[i].get(), this);
        } else if (kRows[i].mEntry == Row::kParamEntry) {
            mRegistry->registerObj(mKeyerDID, mParams[i].get(), this);
        }
    }
}

CParam* CFrFeatureTEKeyerTransform::findParam(uint16_t pid) const
{
    for (size_t i = 0; i < mParams.size(); ++i) {
        if (kRows[i].mPID == pid) return mParams[i].get();
    }
    return nullptr;
}

CFrFeatureTEKeyerTransform::~CFrFeatureTEKeyerTransform()
{
    for (size_t i = 0; i < mParams.size(); ++i) {
        if (kRows[i].mEntry != Row::kNoEntry) mRegistry->unregisterObj(kRows[i].mPID, mKeyerDID);
    }
    unregisterParams();
}

void CFrFeatureTEKeyerTransform::changeAspectRatio(int32_t format, int32_t changeType)
{
    const bool wide = format == 1;
    for (CDRegIntrpParamTemplateB<float>* d : mDuals) {
        if (d != nullptr) d->selectAspect(wide ? kAspectRatio16X9 : kAspectRatio4X3);
    }
    mWarp.mAspectWord = wide ? 1 : 0;
    if (changeType == 1) {
        // Left and right span 4 : 16, top and bottom 3 : 9.
        const float horizontal = wide ? 4.0f : 0.25f, vertical = wide ? 3.0f : 1.0f / 3.0f;
        for (int i = 0; i < kNumDuals; ++i) {
            CDRegIntrpParamTemplateB<float>* d = mDuals[i];
            const bool leftRight = i % 4 < 2;
            d->set(d->get() * (leftRight ? horizontal : vertical));
        }
    } else if (changeType == 2) {
        for (CDRegIntrpParamTemplateB<float>* d : mDuals) d->set(d->getFactoryDefault());
    } else if (changeType != 0) {
        std::cout << "CFrFeatureTEKeyerTransform::changeAspectRatio(): illegal aspect ratio change type '"
                  << changeType << "'!" << std::endl;
    }
    CFrFeatureTETransform::changeAspectRatio(format, changeType);
}

uint32_t CFrFeatureTEKeyerTransform::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureTEKeyerTransform::processMsg(CFrameMsg& msg)
{
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

void CFrFeatureTEKeyerTransform::setSuite(uint32_t suite)
{
    mSuite = suite;
    gLastSuite.store(suite, std::memory_order_relaxed);
}

uint32_t CFrFeatureTEKeyerTransform::getLastSuite()
{
    return gLastSuite.load(std::memory_order_relaxed);
}

void CFrFeatureTEKeyerTransform::doOp(const CConnectCodeRecord& op)
{
    if (op.mOpType != kSetKeyerFloatPID) {
        std::cout << "CFrFeatureTEKeyerTransform::doOp called with unknown operation type" << std::endl;
        return;
    }
    const int index = productionCropIndex(op.mPID);
    if (index >= 0) {
        mProductionCrop[index] = op.mValue;
    }
}
