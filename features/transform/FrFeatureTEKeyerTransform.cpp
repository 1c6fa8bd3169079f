/*
 * Keeps one keyer's 3-D effect settings and fills the per-field warp record from them. A constant
 * row table fixes each parameter's class and its place in one memory block at compile time, and
 * also drives the registry entries and the typed reads of the field's calculation. Sets change the
 * parameters, E-MEM recalls interpolate them, and fillWarpRecord copies them into the record,
 * gating many effects by two option switches. PID lists and token lists give each register
 * operation its visiting order. Recalls leave one-shot flags that the next fill consumes, so
 * interpolation belongs before the fill.
 */
#include "features/transform/FrFeatureTEKeyerTransform.h"

#include <array>
#include <atomic>
#include <cmath>
#include <iostream>
#include <limits>
#include <new>
#include <string>
#include <type_traits>
#include <utility>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamLeaves.h"
#include "emem/RegParamXml.h"
#include "emem/EMemXml.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureME.h"
#include "features/subfeatures/FrFeatureMaskGen.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PISetData.h"

namespace {

// Shared by all instances: the suite most recently set on any of them. It is a single number that
// publishes no other data, so relaxed ordering is enough.
std::atomic<uint32_t> gLastSuite{0};

using Row = CTEKeyerParamRow;
constexpr float kMax = std::numeric_limits<float>::max();

// The range stays 0 to 0 because buildLeaf hands a bool parameter only its PID and default. The
// default travels as 1.0 or 0.0 and is compared with zero there.
constexpr Row boolean(uint16_t pid, bool def = false)
{
    return Row{pid, kParamTypeBool, Row::kStep, def ? 1.0f : 0.0f, 0, 0, false, 0, 0, Row::kParamEntry, 0, 0, 0};
}
// Every State parameter wraps.
constexpr Row state(uint16_t pid, float def, float minimum, float maximum, Row::eEntry entry = Row::kParamEntry)
{
    return Row{pid, kParamTypeState, Row::kStep, def, minimum, maximum, true, 0, 0, entry, 0, 0, 0};
}
// Whole-number parameters without a path. The limits pass through float, which holds every 16-bit
// value exactly.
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
// Among the rows below only the two skews give a detent, 0.25; the other screen units leave it at
// 0.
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
// Holds two complete sets of default and limits, 4:3 first and 16:9 second. The left crop, for
// example, starts at -4 within -8 to 8 in 4:3 and at -16 within -32 to 32 in 16:9. buildLeaf
// dereferences the path group of such a row, so its path index must be one of kPathIndexes.
constexpr Row dual(uint16_t pid, float def, float minimum, float maximum, float def169, float min169, float max169,
                   uint8_t path)
{
    return Row{pid, kParamTypeScreenUnit, Row::kDual, def, minimum, maximum, false, 0, path, Row::kParamEntry,
               def169, min169, max169};
}
// The parameter is still built and findParam still finds it; only the registry is left out, both
// in enterParams and in the destructor.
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

// The light shadow intensity sits between the effect rows and the output recursion rows. The
// constructor builds and enters the rows in two runs split after it, so the table's order and
// these two indexes must move together.
constexpr size_t kLightShadRow = CFrFeatureTEKeyerTransform::kNumEffectParams;
constexpr size_t kFirstOutputRow = kLightShadRow + 1;
// Slot i of mPathGroups serves the path index at place i here. The last one, 17, belongs to the
// output recursion rows and goes into the path table after the lights.
constexpr uint8_t kPathIndexes[CFrFeatureTEKeyerTransform::kNumKeyerPathGroups] = {3, 4, 5, 6, 7, 8, 9, 15, 16, 17};

// Maps a row's path index to its slot, so 15 gives 7. Index 0 marks a row without a path: it is
// not in the list, yields -1, and the parameter is then built without a group.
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

// The leaf class of a row: the crop duals, then one class per value type.
template <bool Dual, uint8_t Type>
using LeafOf = std::conditional_t<
    Dual, CTEKeyerDual,
    std::conditional_t<
        Type == kParamTypeBool, CRegParamBool,
        std::conditional_t<
            Type == kParamTypeState, CRegRangeParamTemplate<int16_t>,
            std::conditional_t<
                Type == kParamTypeInt16, CRegParamShort,
                std::conditional_t<
                    Type == kParamTypeUInt16, CRegParamUShort,
                    std::conditional_t<
                        Type == kParamTypePercent, CRegIntrpParamPercent,
                        std::conditional_t<
                            Type == kParamTypeDegree, CRegIntrpParamDegree,
                            std::conditional_t<Type == kParamTypeScreenUnit, CRegIntrpParamScreenUnit,
                                               std::conditional_t<Type == kParamTypeRevolution,
                                                                  CRegIntrpParamRevolution, CRegIntrpParamFloat>>>>>>>>>;

// The leaf class of row I: the one choice that the block's layout, the
// build and the field's typed reads (ParamOf) all take.
template <size_t I>
using RowLeaf = LeafOf<kRows[I].mKind == Row::kDual, kRows[I].mType>;

// Each parameter starts a line of its own, so that a read of its value
// (the value sits beside the object's start) touches one line.
constexpr size_t kParamAlign = 64;

// Byte offset of each row's parameter and the size of the whole block, both known at compile time,
// so ParamOf can reach a parameter at a constant offset.
struct CParamLayout {
    size_t mOffset[CFrFeatureTEKeyerTransform::kNumParams];
    size_t mSize;
};

using RowIndexes = std::make_index_sequence<CFrFeatureTEKeyerTransform::kNumParams>;

template <size_t... I>
constexpr std::array<size_t, sizeof...(I)> leafSizes(std::index_sequence<I...>)
{
    return {sizeof(RowLeaf<I>)...};
}

constexpr CParamLayout paramLayout()
{
    constexpr std::array<size_t, CFrFeatureTEKeyerTransform::kNumParams> sizes = leafSizes(RowIndexes{});
    CParamLayout layout{};
    size_t at = 0;
    for (size_t i = 0; i < CFrFeatureTEKeyerTransform::kNumParams; ++i) {
        layout.mOffset[i] = at;
        // Rounds each size up to the next multiple of 64, so a 200-byte parameter takes 256 bytes
        // and the next one starts on a line boundary. A size that is already a multiple adds
        // nothing.
        at += (sizes[i] + kParamAlign - 1) / kParamAlign * kParamAlign;
    }
    layout.mSize = at;
    return layout;
}

constexpr CParamLayout kLayout = paramLayout();

// The offsets are multiples of 64 and the block starts on a 64-byte boundary, so a leaf is placed
// correctly only while its own alignment needs no more than that.
template <size_t... I>
constexpr bool leavesFitLayout(std::index_sequence<I...>)
{
    return ((alignof(RowLeaf<I>) <= kParamAlign) && ...);
}
static_assert(leavesFitLayout(RowIndexes{}), "a parameter needs a stricter alignment than the block gives");

// The row's parameter built at `at`.
template <class L>
CParam* buildLeaf(const Row& r, CKfPathGroup* group, void* at)
{
    // The branches exist because the leaf constructors take different arguments; if constexpr
    // compiles only the one for L. All of them build in place, so the memory belongs to the block
    // and the object has to be destroyed by an explicit destructor call.
    if constexpr (std::is_same_v<L, CTEKeyerDual>) {
        return new (at) L(*group, r);
    } else if constexpr (std::is_same_v<L, CRegParamBool>) {
        return new (at) L(r.mPID, r.mDefault != 0.0f);
    } else if constexpr (std::is_same_v<L, CRegRangeParamTemplate<int16_t>>) {
        return new (at) L(r.mPID, int16_t(r.mDefault), int16_t(r.mMin), int16_t(r.mMax));
    } else if constexpr (std::is_same_v<L, CRegParamShort>) {
        return new (at) L(r.mPID, int16_t(r.mDefault), int16_t(r.mMin), int16_t(r.mMax), kParamTypeInt16);
    } else if constexpr (std::is_same_v<L, CRegParamUShort>) {
        return new (at) L(r.mPID, uint16_t(r.mDefault), uint16_t(r.mMin), uint16_t(r.mMax));
    } else if constexpr (std::is_same_v<L, CRegIntrpParamPercent> || std::is_same_v<L, CRegIntrpParamDegree>) {
        // These two classes are built without a detent. A null group selects the constructor
        // without a path, as for the strobe percentage with its path index 0.
        if (group != nullptr) return new (at) L(*group, r.mPID, r.mDefault, r.mMin, r.mMax);
        return new (at) L(r.mPID, r.mDefault, r.mMin, r.mMax);
    } else {
        // The stepped kinds carry the detent.
        if (group != nullptr) return new (at) L(*group, r.mPID, r.mDefault, r.mMin, r.mMax, r.mDetent);
        return new (at) L(r.mPID, r.mDefault, r.mMin, r.mMax, r.mDetent);
    }
}

using LeafBuilder = CParam* (*)(const Row& r, CKfPathGroup* group, void* at);

template <size_t... I>
constexpr std::array<LeafBuilder, sizeof...(I)> leafBuilders(std::index_sequence<I...>)
{
    return {&buildLeaf<RowLeaf<I>>...};
}

constexpr std::array<LeafBuilder, CFrFeatureTEKeyerTransform::kNumParams> kLeafBuilders = leafBuilders(RowIndexes{});

// Row i's parameter built at `at`.
CParam* makeParam(size_t i, CKfPathGroup* group, void* at) { return kLeafBuilders[i](kRows[i], group, at); }

}  // namespace

const CTEKeyerParamRow* CFrFeatureTEKeyerTransform::paramRows()
{
    return kRows;
}

// Composes a part's identifier from the keyer's two low nibbles: the M/E in bits 0 to 3, the keyer
// in bits 4 to 7, then the index from bit 8 and the kind in the top byte. A keyer ending in hex 21
// with path index 17 gives a low half of hex 1121. An identifier that is no keyer yields 0.
CDeviceID CFrFeatureTEKeyerTransform::partID(const CDeviceID& keyerDID, uint32_t kind, uint32_t index)
{
    if (keyerDID.getKind() != kDIDMEKeyer) return CDeviceID(0u);
    const uint32_t me = keyerDID.getIDValue() & 0xFu, keyer = (keyerDID.getIDValue() >> 4) & 0xFu;
    // Path indexes 16 and 17 reach bit 12, as the stored identifiers have it.
    return CDeviceID(kind << 24 | index << 8 | keyer << 4 | me);
}

// Tells whether a PID names one of the eight production crops. It relies on each aspect's four
// PIDs being consecutive: the first 4:3 PID gives 0, the first 16:9 PID gives 4, and anything
// outside both runs gives -1.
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

// Path groups come first because the parameters are constructed on them. Parameters, lights and
// registry entries follow, then the path, child and register tables that point to those objects.
// The register attach has to wait for buildRegMembers, since learnRegister walks the tables filled
// there.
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
      mMatte(partID(keyerDID, kDIDTEMatte, 0), CFrameID(fid, 1), registry, 0.0f, 0.0f, 0.0f),
      mProvider(provider)
{
    for (int i = 0; i < kNumKeyerPathGroups; ++i) {
        mPathGroups[i] = std::make_unique<CKfPathGroup>(partID(keyerDID, kDIDMEKeyerPath, kPathIndexes[i]),
                                                        resourceMgr, registry, 0, -32768, 32767);
    }
    // The effect families and (after the matte colour) the light shadow
    // intensity, then the lights and the output recursion family.
    buildParams(0, kFirstOutputRow);
    for (int k = 0; k < kNumLights; ++k) {
        mLights[k] = std::make_unique<CFrFeatureTELight>(partID(keyerDID, kDIDTELight, uint32_t(k)),
                                                         CFrameID(fid, uint16_t(2 + k)), resourceMgr, registry);
    }
    buildParams(kFirstOutputRow, kNumParams);
    keepFieldReadParams();
    mName = "CFrFeatureTEKeyerTransform";
    const uint32_t keyerIndex = (keyerDID.getIDValue() >> 4) & 0xFu;
    mKeyerIndex = normalizeKeyerIndex(int32_t(keyerIndex));

    enterParams(0, kFirstOutputRow);
    // Format 1 with change type 2 selects 16:9 and puts the eight crop positions on that format's
    // defaults. mDuals is filled by the first buildParams run, so this has to follow it.
    changeAspectRatio(1, 2);
    enterParams(kFirstOutputRow, kNumParams);
    // Makes the first interpolation count as a new segment, whatever keyframe it starts from.
    mLastStartKeyframeFlag = 255;
    // The screen limits: 4:3 top, bottom, left, right, then 16:9.
    const float limits[8] = {3.0f, -3.0f, -4.0f, 4.0f, 9.0f, -9.0f, -16.0f, 16.0f};
    std::copy(std::begin(limits), std::end(limits), std::begin(mWarp.mScreenLimits));
    // buildLeaf does not hand the table's wrap flag to a constructor, so these two are switched on
    // here. The casts hold because RowLeaf maps the row types Int16 and Revolution to exactly
    // these classes.
    static_cast<CRegParamShort*>(findParam(kPIDTEStrobeCycleTime))->setWrap(true);
    static_cast<CRegIntrpParamRevolution*>(findParam(kPIDTEOutputRecursiveWindDirection))->setWrap(true);

    int t = 0;
    // The order is the base class's groups 2 to 12, the keyer's groups 3 to 9, 15 and 16, one
    // group per light, and finally the keyer's group 17. summarizePaths hands the whole array on
    // in this order.
    for (int i = 2; i <= 12; ++i) mPathTable[t++] = &CFrFeatureTETransform::getPathGroup(i);
    for (int i = 0; i < kNumKeyerPathGroups - 1; ++i) mPathTable[t++] = mPathGroups[i].get();
    for (auto& light : mLights) mPathTable[t++] = &light->getPathGroup();
    mPathTable[t++] = mPathGroups[kNumKeyerPathGroups - 1].get();

    // The slot numbers equal the numbers given with the frame identifiers above: 1 for the matte,
    // 2 + k for light k. deliver passes this table to the router.
    mChildren[1] = &mMatte;
    for (int k = 0; k < kNumLights; ++k) mChildren[2 + k] = mLights[k].get();
    mChildren[kSublevelTier] = getSublevel();

    buildRegMembers();
    // The members keep their register values in the sublevel's pages.
    CEMemLearnRequest attach(CEMemLearnRequest::kAttach, gEMemRegNone, false, gEMemRegNone);
    attach.mStoreArg.mStore = &getSublevel()->getPages();
    attach.mSublevel = getSublevel();
    // An attach runs as a learn request with its own code, so the learn walk carries it to the
    // base class, the path groups, the parameters and the sub-features.
    learnRegister(attach);
    // The duals attach only directly.
    for (CDRegIntrpParamTemplateB<float>* d : mDuals) d->attach(getSublevel()->getPages());
}

// Allocates the raw bytes for all parameters at once and reserves the pointer list to its final
// size, so push_back in buildParams never reallocates. Nothing is constructed yet: the list grows
// as parameters are built and records exactly what has to be destroyed.
CFrFeatureTEKeyerTransform::CParamBlock::CParamBlock()
    : mBytes(static_cast<unsigned char*>(::operator new(kLayout.mSize, std::align_val_t(kParamAlign))))
{
    mParams.reserve(kNumParams);
}

// The parameters were built by placement new, so each destructor is called explicitly and the
// bytes go back once, with the alignment they were allocated with. Only parameters that were built
// are in the list.
CFrFeatureTEKeyerTransform::CParamBlock::~CParamBlock()
{
    // In row order, as the owning pointers they replace went.
    for (CParam* param : mParams) param->~CParam();
    ::operator delete(mBytes, std::align_val_t(kParamAlign));
}

// Builds the rows from first up to, but not including, last. Pointers are appended, so the runs
// must follow each other from row 0 without gaps; otherwise a parameter's index and its row index
// would part. The count of duals starts at 0 in each run, which works because all eight dual rows
// lie in the first one.
void CFrFeatureTEKeyerTransform::buildParams(size_t first, size_t last)
{
    int dual = 0;
    for (size_t i = first; i < last; ++i) {
        const Row& r = kRows[i];
        const int slot = pathSlot(r.mPathIndex);
        CParam* param = makeParam(i, slot >= 0 ? mPathGroups[slot].get() : nullptr, mParams.mBytes + kLayout.mOffset[i]);
        mParams.mParams.push_back(param);
        if (r.mKind == Row::kDual) mDuals[dual++] = static_cast<CDRegIntrpParamTemplateB<float>*>(param);
    }
}

// The two softness rows go in through registerFeatureObj, the ordinary ones through registerObj,
// and rows marked kNoEntry not at all. The softness pair is the one that this feature's own set
// methods handle together in setSoftness.
void CFrFeatureTEKeyerTransform::enterParams(size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i) {
        if (kRows[i].mEntry == Row::kFeatureEntry) {
            mRegistry->registerFeatureObj(mKeyerDID, mParams.mParams[i], this);
        } else if (kRows[i].mEntry == Row::kParamEntry) {
            mRegistry->registerObj(mKeyerDID, mParams.mParams[i], this);
        }
    }
}

// Searches the built rows one by one, so it also answers during construction; an unknown PID, or
// one whose row is not yet built, gives null. fillWarpRecord does not use it but takes the fixed
// offsets of ParamOf.
CParam* CFrFeatureTEKeyerTransform::findParam(uint16_t pid) const
{
    for (size_t i = 0; i < mParams.mParams.size(); ++i) {
        if (kRows[i].mPID == pid) return mParams.mParams[i];
    }
    return nullptr;
}

// Takes out exactly the rows that enterParams put in, under the keyer's identifier, while the
// parameters still exist; the block destroys them afterwards with the other members.
CFrFeatureTEKeyerTransform::~CFrFeatureTEKeyerTransform()
{
    for (size_t i = 0; i < mParams.mParams.size(); ++i) {
        if (kRows[i].mEntry != Row::kNoEntry) mRegistry->unregisterObj(kRows[i].mPID, mKeyerDID);
    }
    unregisterParams();
}

// Switches the eight crop positions to the 16:9 or the 4:3 set. Change type 0 only selects the
// format, 1 converts the current values and 2 loads the new format's defaults. Any other type is
// reported, but the format has switched by then and the base class is still called.
void CFrFeatureTEKeyerTransform::changeAspectRatio(int32_t format, int32_t changeType)
{
    const bool wide = format == 1;
    // Selection comes before any set: a left crop of -4 converts to -16, which lies outside the
    // 4:3 range of -8 to 8.
    for (CDRegIntrpParamTemplateB<float>* d : mDuals) {
        if (d != nullptr) d->selectAspect(wide ? kAspectRatio16X9 : kAspectRatio4X3);
    }
    // Whole: the field's calculation reads it while a panel's aspect change
    // comes on the panel's thread.
    __atomic_store_n(&mWarp.mAspectWord, uint16_t(wide ? 1 : 0), __ATOMIC_RELAXED);
    if (changeType == 1) {
        // Left and right span 4 : 16, top and bottom 3 : 9.
        const float horizontal = wide ? 4.0f : 0.25f, vertical = wide ? 3.0f : 1.0f / 3.0f;
        // The duals stand in row order, crop then shadow crop, each as left, right, top, bottom,
        // so i % 4 below 2 means a left or right edge. Going wide, left -4 becomes -16 and top 3
        // becomes 9; going back, the factors 1/4 and 1/3 undo this. The previous format is not
        // consulted, so type 1 fits only a real change of format.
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
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren.data(), kNumChildTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureTEKeyerTransform::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeIOCReadySet: {
        // mArg[1]: assigned to a suite; mArg[2]: the suite.
        CEMemSublevel* sublevel = getSublevel();
        const uint32_t result = sublevel != nullptr ? sublevel->deliver(msg) : uint32_t(kIOCTargetPointerNULL);
        // Without a suite assignment the sublevel's answer is all there is. With one, a failed
        // delivery is only reported: the suite is assigned all the same, and the sender still
        // receives the sublevel's answer.
        if (msg.mArg[1] == 0) return result;
        if (result != kIOCSuccess) {
            std::cout << " CFrFeatureTEKeyerTransform::kIOCOpTypeIOCReadySet of EMemLevel failed" << std::endl;
        }
        assignSuite(int16_t(msg.mArg[2]));
        return result;
    }
    default:
        std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported '" << msg.mOpType
                  << "' optype." << std::endl;
        return kIOCOpTypeNotSupported;
    }
}

namespace {

bool isLinkedSoftness(uint16_t pid)
{
    return pid == kPIDTEShadowSoftness || pid == kPIDTEGlowSoftness;
}

}  // namespace

// Applies one request to both softness parameters, so shadow and glow softness move together. The
// operation comes as a member pointer and is called on each parameter in turn. A null request or
// another PID returns false with nothing touched, and the calling method then goes to the base
// class.
bool CFrFeatureTEKeyerTransform::setSoftness(CPISetData* setData, uint16_t (CAppObj::*op)(CPISetData*))
{
    if (setData == nullptr || !isLinkedSoftness(setData->getPID())) return false;
    // The one named first, then the other.
    const bool shadowFirst = setData->getPID() == kPIDTEShadowSoftness;
    (findParam(shadowFirst ? kPIDTEShadowSoftness : kPIDTEGlowSoftness)->*op)(setData);
    (findParam(shadowFirst ? kPIDTEGlowSoftness : kPIDTEShadowSoftness)->*op)(setData);
    return true;
}

// Like the three methods after it, answers 0 for the softness pair whatever the parameters
// returned, and leaves other PIDs to the base class.
uint16_t CFrFeatureTEKeyerTransform::setAbs(CPISetData* setData)
{
    return setSoftness(setData, &CAppObj::setAbs) ? 0 : CFrFeatureTETransform::setAbs(setData);
}

uint16_t CFrFeatureTEKeyerTransform::setRel(CPISetData* setData)
{
    return setSoftness(setData, &CAppObj::setRel) ? 0 : CFrFeatureTETransform::setRel(setData);
}

uint16_t CFrFeatureTEKeyerTransform::setDetent(CPISetData* setData)
{
    return setSoftness(setData, &CAppObj::setDetent) ? 0 : CFrFeatureTETransform::setDetent(setData);
}

uint16_t CFrFeatureTEKeyerTransform::setToFactoryDefault(CPISetData* setData)
{
    return setSoftness(setData, &CAppObj::setToFactoryDefault) ? 0
                                                                : CFrFeatureTETransform::setToFactoryDefault(setData);
}

// Keeps the suite for this keyer and overwrites the shared value, so getLastSuite tells the latest
// suite without telling which instance set it.
void CFrFeatureTEKeyerTransform::setSuite(uint32_t suite)
{
    mSuite = suite;
    gLastSuite.store(suite, std::memory_order_relaxed);
}

uint32_t CFrFeatureTEKeyerTransform::getLastSuite()
{
    return gLastSuite.load(std::memory_order_relaxed);
}

// The keyframe sublevel has no sublevel type of its own, so it never
// registers with a master E-MEM (the keyer's level holds the feature): a
// suite assignment posted for it would only be refused there.
void CFrFeatureTEKeyerTransform::assignSuite(int32_t suite)
{
    // The number is recorded first, so getLastSuite follows the assignment even where the sublevel
    // is not told.
    setSuite(uint32_t(suite));
    CEMemSublevel* sublevel = getSublevel();
    if (sublevel->getSublevelType() != CSublevelFeatureIface::kNoSublevelType) sublevel->suiteAssign(uint32_t(suite));
}

// Tells only the sublevel; mSuite and the shared last suite keep their values after a release.
void CFrFeatureTEKeyerTransform::releaseSuite(int32_t suite)
{
    CEMemSublevel* sublevel = getSublevel();
    if (sublevel->getSublevelType() != CSublevelFeatureIface::kNoSublevelType) sublevel->suiteRelease(uint32_t(suite));
}

// Computes the identifier from the M/E's working buffer: buffers 0 to 4 give 135, 151, 167, 183
// and 199, and buffer 10 continues the series with 215. The answer 255 means none: a keyer index
// above 3, no owner, or any other buffer. getEMemLevel turns it into a null level.
int32_t CFrFeatureTEKeyerTransform::getSublevelId() const
{
    if (mKeyerIndex > 3 || mOwnerME == nullptr) return 255;
    const uint32_t wb = mOwnerME->getMEWorkBuffer();
    if (wb <= 4) return int32_t(135 + 16 * wb);
    if (wb == 10) return 215;
    return 255;
}

CEMemLevel* CFrFeatureTEKeyerTransform::getEMemLevel() const
{
    if (getSublevelId() == 255 || mProvider == nullptr) return nullptr;
    return mProvider->findLevel();
}

// A query with a side effect: for M/E number 4 it switches the sublevel off before answering
// false. The other answer leaves the sublevel's state as it is, and a missing owner counts as
// enabled.
bool CFrFeatureTEKeyerTransform::isEMemEnabled()
{
    if (mOwnerME == nullptr || mOwnerME->getMENumber() != 4) return true;
    getSublevel()->setEnable(false);
    return false;
}

// Numbers are shown from 1: M/E number 1 on working buffer 0 with keyer index 2 reads "MEwb:2
// log:1 iDPM3". Without an owner both M/E numbers count as 0 and show as 1. M/E number 10 shows a
// fixed word in place of the pair.
void CFrFeatureTEKeyerTransform::getDebugText(std::string& text) const
{
    const uint32_t me = mOwnerME != nullptr ? mOwnerME->getMENumber() : 0;
    if (me == 10) {
        text = "Channel";
    } else {
        const uint32_t wb = mOwnerME != nullptr ? mOwnerME->getMEWorkBuffer() : 0;
        text = "MEwb:" + std::to_string(me + 1) + " log:" + std::to_string(wb + 1);
    }
    text += " iDPM" + std::to_string(mKeyerIndex + 1);
}

void CFrFeatureTEKeyerTransform::summarizePaths(bool holds)
{
    summarizeGroups(mPathTable.data(), mPathTable.size(), holds);
}

namespace {

// Production-crop index (left, right, top, bottom; 4:3 then 16:9) to its
// screen limit (top, bottom, left, right; 4:3 then 16:9).
constexpr int kLimitOfCrop[CFrFeatureTEKeyerTransform::kNumProductionCrops] = {2, 3, 0, 1, 6, 7, 4, 5};

}  // namespace

// The index must be 0 to 7, so the -1 of productionCropIndex has to be sorted out before the call.
// Index 0 (4:3 left) reads limit 2, initially -4; index 6 (16:9 top) reads limit 4, initially 9.
// The atomic load pairs with the store in doOp, so a value is never seen half written.
float CFrFeatureTEKeyerTransform::getProductionCrop(int index) const
{
    float limit;
    __atomic_load(&mWarp.mScreenLimits[kLimitOfCrop[index]], &limit, __ATOMIC_RELAXED);
    return limit;
}

// Accepts a single operation, the float set; others are reported and dropped. A PID that names no
// production crop is passed over without a message.
void CFrFeatureTEKeyerTransform::doOp(const CConnectCodeRecord& op)
{
    if (op.mOpType != kSetKeyerFloatPID) {
        std::cout << "CFrFeatureTEKeyerTransform::doOp called with unknown operation type" << std::endl;
        return;
    }
    const int index = productionCropIndex(op.mPID);
    // A limit that is not finite would reach the engine: the limit stays.
    if (index >= 0 && std::isfinite(op.mValue)) {
        // Whole: the field's calculation reads the limits meanwhile.
        float value = op.mValue;
        __atomic_store(&mWarp.mScreenLimits[kLimitOfCrop[index]], &value, __ATOMIC_RELAXED);
    }
}

namespace {

// Runs at compile time for ParamOf, where the not-found answer, the row count, trips the static
// assertion. buildRegMembers also calls it at run time, with PIDs that all have a row.
constexpr size_t rowOf(uint16_t pid)
{
    for (size_t i = 0; i < CFrFeatureTEKeyerTransform::kNumParams; ++i) {
        if (kRows[i].mPID == pid) return i;
    }
    return CFrFeatureTEKeyerTransform::kNumParams;
}

// The typed parameter of a PID, found at compile time: the fill reads
// about 200 of them each field.
template <uint16_t P>
struct ParamOf {
    // Everything here is worked out from the PID while compiling: the row, the type of its value
    // and the leaf class that lies at the row's offset. A PID without a row does not compile.
    static constexpr size_t kRow = rowOf(P);
    static_assert(kRow < CFrFeatureTEKeyerTransform::kNumParams, "not a keyer transform parameter");
    static constexpr uint8_t kType = kRows[kRow].mType;
    using T = std::conditional_t<
        kType == kParamTypeBool, bool,
        std::conditional_t<kType == kParamTypeState || kType == kParamTypeInt16, int16_t,
                           std::conditional_t<kType == kParamTypeUInt16, uint16_t, float>>>;
    using Leaf = RowLeaf<kRow>;
    // At its fixed place in the block: no pointer table is read.
    static CParamBaseTemplate<T>& of(const CFrFeatureTEKeyerTransform& te)
    {
        // The object was built in raw storage by placement new; launder makes the pointer formed
        // from the byte address valid for it. The result is a mutable reference although the
        // feature is const, which lets fillWarpRecord set the warp mode through its const alias.
        return *std::launder(reinterpret_cast<Leaf*>(te.getParamBlock() + kLayout.mOffset[kRow]));
    }
};

template <uint16_t P>
auto V(const CFrFeatureTEKeyerTransform& te)
{
    return ParamOf<P>::of(te).get();
}

// Cuts towards zero, so 2.9 cycles count as 2. The cycle count rows are limited to 1 to 128, which
// fits the 16-bit result.
uint16_t cycleCount(float count)
{
    return uint16_t(std::trunc(count));
}

constexpr char kWarpModeProblem[] = "There is a problem with the warp mode im FrFeatureKeyerTransform!";

}  // namespace

// Keeps the addresses of three parameters as members. They stay good for the feature's life
// because a parameter never moves within the block.
void CFrFeatureTEKeyerTransform::keepFieldReadParams()
{
    mGlowModeParam = &ParamOf<kPIDTEGlowMode>::of(*this);
    mShadowOnParam = &ParamOf<kPIDTEShadowOn>::of(*this);
    mFullRasterOnParam = &ParamOf<kPIDTEFullRasterOn>::of(*this);
}

// Lets both option switches follow whether the keyer uses its internal transform; no keyer counts
// as no. The second is copied from the first after the set, so the two end equal, and
// fillWarpRecord then opens or closes the effects and the lighting together.
void CFrFeatureTEKeyerTransform::syncInternalTransformOptions()
{
    const bool inUse = mKeyer != nullptr && mKeyer->usesInternalTransform();
    ParamOf<kPIDTEOption1>::of(*this).set(inUse);
    ParamOf<kPIDTEOption2>::of(*this).set(V<kPIDTEOption1>(*this));
}

// Copies one light into its slot of the warp record. The pointers have to stand in the order in
// which getFloatValues fills its eleven floats; reordering one side alone would exchange values
// without any error.
void CFrFeatureTEKeyerTransform::fillLightRecord(CWarpLight& entry, CFrFeatureTELight& light)
{
    entry.mType = uint16_t(light.getLightType().get());
    float* const floats[] = {&entry.mPosX, &entry.mPosY, &entry.mPosZ, &entry.mRotX, &entry.mRotY,
                             &entry.mRotZ, &entry.mSpecIntensity, &entry.mSpecGloss, &entry.mFlareIntensity,
                             &entry.mFlareSoftness, &entry.mFlareGlare};
    light.getFloatValues(floats);
    CFrFeatureMatteColor& first = light.getMatte(0);
    CFrFeatureMatteColor& second = light.getMatte(1);
    entry.mMatte1Hue = first.getHue().get();
    entry.mMatte1Sat = first.getSaturation().get();
    entry.mMatte1Bright = first.getBrightness().get();
    entry.mMatte2Hue = second.getHue().get();
    entry.mMatte2Sat = second.getSaturation().get();
    entry.mMatte2Bright = second.getBrightness().get();
    entry.mSeparateSpotHalo = light.getSeparateSpotHalo().get();
}

// Fills the warp record for a field from the current parameter values. Option 1 gates the general
// switches, blur, warp, splits, defocus, the 3-D transform and output recursion; option 2 gates
// the lighting. Shadow and glow are copied whatever the options say, just as recallFromRequest
// interpolates them outside its guard. Some steps write back to parameters or consume one-shot
// flags, so two calls in a row can give different records.
void CFrFeatureTEKeyerTransform::fillWarpRecord()
{
    const CFrFeatureTEKeyerTransform& t = *this;
    CWarpRecord& w = mWarp;
    // Both options are read once, so that one fill uses the same values throughout even if a set
    // arrives meanwhile.
    const bool option1 = V<kPIDTEOption1>(t);
    const bool option2 = V<kPIDTEOption2>(t);

    // 1. The gated general fields.
    if (option1) {
        w.mGlobalAssign = V<kPIDTEGlobalAssignOn>(t);
        w.mEasyCube = V<kPIDTEEasyCubeOn>(t);
        w.mFrontHorizRev = V<kPIDTEFrontHorizRevOn>(t);
        w.mFrontVertRev = V<kPIDTEFrontVertRevOn>(t);
        w.mBackHorizRev = V<kPIDTEBackHorizRevOn>(t);
        w.mBackVertRev = V<kPIDTEBackVertRevOn>(t);
        w.mFullRaster = V<kPIDTEFullRasterOn>(t);
        w.mCropOn = V<kPIDTECropOn>(t);
        w.mSkew = CVector3(V<kPIDTESkewX>(t), V<kPIDTESkewY>(t), 1.0f);
        w.mFreezeState = uint16_t(V<kPIDTEFreezeState>(t));
        w.mStrobeOn = V<kPIDTEStrobeOn>(t);
    } else {
        // A closed option writes neutral values instead of skipping the fields; otherwise the
        // record would keep the switches of the last open field. The skew's third component is 1
        // in both cases.
        w.mGlobalAssign = w.mEasyCube = 0;
        w.mFrontHorizRev = w.mFrontVertRev = w.mBackHorizRev = w.mBackVertRev = 0;
        w.mFullRaster = w.mCropOn = 0;
        w.mSkew = CVector3(0.0f, 0.0f, 1.0f);
        w.mFreezeState = 0;
        w.mStrobeOn = 0;
    }
    // Without a keyer the flag is false. The field dominance after it stays as it was when there
    // is no resource manager or no system configuration.
    w.mLevelFlag = mKeyer != nullptr && mKeyer->getLevelAssign() == 0;
    ResourceMgr* router = ResourceMgr::instance();
    CSystemConfig* config = router != nullptr ? router->getSystemConfig() : nullptr;
    if (config != nullptr) w.mFieldDominance = int32_t(config->getSystemOptions().getFieldDominance());

    // 2. Crop, interpolation, shadow, blur, freeze and strobe.
    w.mCropTop = V<kPIDTECropTopPos>(t);
    w.mCropBottom = V<kPIDTECropBottomPos>(t);
    w.mCropLeft = V<kPIDTECropLeftPos>(t);
    w.mCropRight = V<kPIDTECropRightPos>(t);
    w.mCropSoftTop = V<kPIDTECropTopSoftness>(t);
    w.mCropSoftBottom = V<kPIDTECropBottomSoftness>(t);
    w.mCropSoftLeft = V<kPIDTECropLeftSoftness>(t);
    w.mCropSoftRight = V<kPIDTECropRightSoftness>(t);
    w.mLumInterpolationMode = uint16_t(V<kPIDTELumInterpolationMode>(t));
    w.mLumMotionThreshold = V<kPIDTELumMotionThreshold>(t);
    w.mKeyInterpolationMode = uint16_t(V<kPIDTEKeyInterpolationMode>(t));
    w.mKeyMotionThreshold = V<kPIDTEKeyMotionThreshold>(t);
    w.mShadowOn = V<kPIDTEShadowOn>(t);
    w.mShadow = CVector3(V<kPIDTEShadowOffsetX>(t), V<kPIDTEShadowOffsetY>(t), V<kPIDTEShadowScale>(t));
    w.mShadowOpacity = V<kPIDTEShadowOpacity>(t);
    w.mShadowCropState = uint16_t(V<kPIDTEShadowCropState>(t));
    w.mShadowCropTop = V<kPIDTEShadowCropTopPos>(t);
    w.mShadowCropBottom = V<kPIDTEShadowCropBottomPos>(t);
    w.mShadowCropLeft = V<kPIDTEShadowCropLeftPos>(t);
    w.mShadowCropRight = V<kPIDTEShadowCropRightPos>(t);
    w.mShadowCropSoftTop = V<kPIDTEShadowCropTopSoftness>(t);
    w.mShadowCropSoftBottom = V<kPIDTEShadowCropBottomSoftness>(t);
    w.mShadowCropSoftLeft = V<kPIDTEShadowCropLeftSoftness>(t);
    w.mShadowCropSoftRight = V<kPIDTEShadowCropRightSoftness>(t);
    w.mShadowHue = V<kPIDTEShadowHue>(t);
    w.mShadowSat = V<kPIDTEShadowSat>(t);
    w.mShadowBright = V<kPIDTEShadowBright>(t);
    w.mShadowSoftness = V<kPIDTEShadowSoftness>(t);
    w.mShadowBlur = V<kPIDTEShadowBlur>(t);
    w.mVideoBlur = option1 && V<kPIDTEBlurOn>(t) ? V<kPIDTEVideoBlur>(t) : 0.0f;
    // The key takes the same amount as the video, already zero when option 1 or the blur switch is
    // off.
    w.mKeyBlur = w.mVideoBlur;
    w.mFreezeSelection = uint16_t(V<kPIDTEFreezeSelection>(t));
    w.mFreezeDisplay = uint16_t(V<kPIDTEFreezeDisplay>(t));
    w.mStrobeFreezeOnPercent = V<kPIDTEStrobeFreezeOnPercent>(t);
    w.mStrobeCycleTime = uint16_t(V<kPIDTEStrobeCycleTime>(t));

    // 3. The warp code and its fields.
    const int16_t mode = V<kPIDTEWarpMode>(t);
    const int16_t hor = V<kPIDTEModHorMode>(t), vert = V<kPIDTEModVertMode>(t);
    const bool follow = V<kPIDTEModVertModeFollowHor>(t);
    // Starts from the code of the last fill, so modes 6 and 7, which no case handles, leave that
    // code in force while option 1 is open.
    uint16_t code = mLastWarpCode;
    const bool problem = mode == 6 || mode == 7;
    switch (mode) {
    case 0:
        code = 0;
        break;
    case 1:
        code = V<kPIDTEPageRollMode>(t) == 1 ? 2 : 1;
        break;
    case 2:
        // The horizontal mode decides unless it is off. Then the vertical mode decides, provided
        // it does not follow the horizontal one: vertical 2 gives 4, vertical 1 gives 3. Both off,
        // or a vertical following a horizontal that is off, gives 0, the same as warp mode 0.
        if (hor == 2) {
            code = 4;
        } else if (hor == 0) {
            code = follow || vert == 0 ? 0 : (vert == 2 ? 4 : 3);
        } else {
            code = 3;
        }
        break;
    case 3:
        code = 5;
        break;
    case 4:
        code = 6;
        break;
    case 5:
        code = 7;
        break;
    default:
        break;
    }
    // Told when the mode becomes 6 or 7, not every field of it.
    if (problem && !mWarpModeReported) std::cout << kWarpModeProblem << std::flush;
    mWarpModeReported = problem;
    if (!option1) {
        // With option 1 closed the parameter itself is reset, so the chosen mode is gone when the
        // option opens again. The test for non-zero spares a set in every field.
        if (mode != 0) ParamOf<kPIDTEWarpMode>::of(t).set(0);
        code = 0;
    }
    // Stored after the option check, so a closed option also clears the code that modes 6 and 7
    // fall back on.
    mLastWarpCode = code;
    CWarpBlock& b = w.mWarp;
    b.mWarpCode = code;
    // Only the fields of the selected code are written. The others keep what an earlier fill left,
    // so their content counts only under their own code.
    switch (code) {
    case 0:
        b.mPageFactor[0] = b.mPageFactor[1] = 1.0f;
        break;
    case 1:
    case 2:
        b.mPageRadius = V<kPIDTEPageRadius>(t);
        b.mPageAngle = V<kPIDTEPageAngle>(t);
        b.mPageOffset = V<kPIDTEPageOffset>(t);
        b.mPageDirection = uint16_t(V<kPIDTEPageDirection>(t));
        b.mPageFactor[0] = b.mPageFactor[1] = 1.0f;
        b.mPageBackHue = V<kPIDTEPageBackHue>(t);
        b.mPageBackSat = V<kPIDTEPageBackSat>(t);
        b.mPageBackBright = V<kPIDTEPageBackBright>(t);
        b.mPageSplitAxisHor = V<kPIDTEPageSplitAxisHor>(t);
        b.mPageSplitAxisVert = V<kPIDTEPageSplitAxisVert>(t);
        b.mPageSplitAxisPosH = V<kPIDTEPageSplitAxisPosH>(t);
        b.mPageSplitAxisPosV = V<kPIDTEPageSplitAxisPosV>(t);
        b.mPageShowSides = uint16_t(V<kPIDTEPageTurnShowSlides>(t));
        b.mPageBackIsMatte = V<kPIDTEPageBackisMatte>(t);
        break;
    case 3:
    case 4: {
        const float horAmp = V<kPIDTEModHorAmp>(t), vertAmp = V<kPIDTEModVertAmp>(t);
        // A direction that is off takes the other's mode with no amplitude.
        if (follow || (hor != 0 && vert != 0)) {
            b.mModHorMode = uint16_t(hor);
            b.mModHorAmplitude = horAmp;
            b.mModVertMode = uint16_t(vert);
            b.mModVertAmplitude = vertAmp;
        } else if (hor == 0) {
            // Horizontal 0 with a non-following vertical 2 of amplitude 5, for example, arrives
            // here under code 4: both modes are sent as 2, the amplitudes as 0 and 5. Both modes
            // being 0 cannot reach this point, because that gave code 0.
            b.mModHorMode = uint16_t(vert);
            b.mModHorAmplitude = 0.0f;
            b.mModVertMode = uint16_t(vert);
            b.mModVertAmplitude = vertAmp;
        } else {
            b.mModHorMode = uint16_t(hor);
            b.mModHorAmplitude = horAmp;
            b.mModVertMode = uint16_t(hor);
            b.mModVertAmplitude = 0.0f;
        }
        b.mModSizeCenterX = V<kPIDTEModSizeCenterX>(t);
        b.mModSizeCenterY = V<kPIDTEModSizeCenterY>(t);
        b.mModAngle = V<kPIDTEModAngle>(t);
        b.mModHorFreq = V<kPIDTEModHorFreq>(t);
        b.mModHorPhaseLocked = uint16_t(V<kPIDTEModHorPhaseLocked>(t));
        b.mModHorPhase = V<kPIDTEModHorPhase>(t);
        b.mModHorPhaseSpeed = V<kPIDTEModHorPhaseSpeed>(t);
        b.mModHorPattern = uint16_t(V<kPIDTEModHorPattern>(t));
        b.mModHorPlusOnly = V<kPIDTEModHorPatternPlusOnly>(t);
        b.mModHorCycleLimitEnable = V<kPIDTEModHorCycleLimitEnable>(t);
        b.mModHorCycleCount = cycleCount(V<kPIDTEModHorCycleCount>(t));
        b.mModVertFollowsHor = follow;
        b.mModVertFreq = V<kPIDTEModVertFreq>(t);
        b.mModVertPhaseLocked = uint16_t(V<kPIDTEModVertPhaseLocked>(t));
        b.mModVertPhase = V<kPIDTEModVertPhase>(t);
        b.mModVertPhaseSpeed = V<kPIDTEModVertPhaseSpeed>(t);
        b.mModVertPattern = uint16_t(V<kPIDTEModVertPattern>(t));
        b.mModVertPlusOnly = V<kPIDTEModVertPatternPlusOnly>(t);
        b.mModVertCycleLimitEnable = V<kPIDTEModVertCycleLimitEnable>(t);
        b.mModVertCycleCount = cycleCount(V<kPIDTEModVertCycleCount>(t));
        break;
    }
    case 5:
        b.mRippleAmp = V<kPIDTERippleModAmp>(t);
        b.mRippleFreq = V<kPIDTERippleModFreq>(t);
        b.mRipplePhaseLocked = uint16_t(V<kPIDTERippleModPhaseLocked>(t));
        b.mRipplePhase = V<kPIDTERippleModPhase>(t);
        b.mRipplePhaseSpeed = V<kPIDTERippleModPhaseSpeed>(t);
        b.mRipplePosHor = V<kPIDTERipplePosHor>(t);
        b.mRipplePosVert = V<kPIDTERipplePosVert>(t);
        b.mRipplePosAngle = V<kPIDTERipplePosAngle>(t);
        b.mRipplePosAspect = V<kPIDTERipplePosAspect>(t);
        b.mRipplePattern = uint16_t(V<kPIDTERipplePattern>(t));
        b.mRipplePlusOnly = V<kPIDTERipplePatternPlusOnly>(t);
        b.mRippleCycleLimitEnable = V<kPIDTERippleCycleLimitEnable>(t);
        b.mRippleCycleCount = cycleCount(V<kPIDTERippleCycleCount>(t));
        break;
    case 6:
        b.mSlitsAmp = V<kPIDTESlitsModAmp>(t);
        b.mSlitsFreq = V<kPIDTESlitsModFreq>(t);
        b.mSlitsPhaseLocked = uint16_t(V<kPIDTESlitsModPhaseLocked>(t));
        b.mSlitsPhase = V<kPIDTESlitsModPhase>(t);
        b.mSlitsPhaseSpeed = V<kPIDTESlitsModPhaseSpeed>(t);
        b.mSlitsOffset = V<kPIDTESlitsPosOffset>(t);
        b.mSlitsAngle = V<kPIDTESlitsPosSlitAngle>(t);
        b.mSlitsHor = V<kPIDTESlitsModHor>(t);
        b.mSlitsNumber = V<kPIDTESlitsNumOfSlits>(t);
        b.mSlitsWidthRandomness = V<kPIDTESlitsWidthRandomness>(t);
        b.mSlitsPattern = uint16_t(V<kPIDTESlitsPattern>(t));
        b.mSlitsPlusOnly = V<kPIDTESlitsPatternPlusOnly>(t);
        b.mSlitsCycleLimitEnable = V<kPIDTESlitsCycleLimitEnable>(t);
        b.mSlitsCycleCount = cycleCount(V<kPIDTESlitsCycleCount>(t));
        break;
    default:
        b.mSphereHorWrap = V<kPIDTESphereHorWrap>(t);
        b.mSphereVertWrap = V<kPIDTESphereVertWrap>(t);
        b.mSphereSize = V<kPIDTESphereSize>(t);
        b.mSphereAspect = V<kPIDTESphereAspect>(t);
        b.mSpherePosHor = V<kPIDTESpherePositionHor>(t);
        b.mSpherePosVert = V<kPIDTESpherePositionVert>(t);
        break;
    }

    // 4. Splits.
    w.mSplitsMode = option1 && V<kPIDTESplitsMode>(t);
    if (w.mSplitsMode) {
        w.mSplitsDoubleImage = V<kPIDTESplitsDoubleImage>(t);
        w.mSplitsSeparation[0] = V<kPIDTESplitsAllSeparation>(t);
        w.mSplitsSeparation[1] = V<kPIDTESplitsHorSeparation>(t);
        w.mSplitsSeparation[2] = V<kPIDTESplitsVertSeparation>(t);
        w.mSplitsSeparation[3] = V<kPIDTESplitsLeftSeparation>(t);
        w.mSplitsSeparation[4] = V<kPIDTESplitsRightSeparation>(t);
        w.mSplitsSeparation[5] = V<kPIDTESplitsTopSeparation>(t);
        w.mSplitsSeparation[6] = V<kPIDTESplitsBottomSeparation>(t);
        w.mSplitsHorAxis = V<kPIDTESplitsHorAxis>(t);
        w.mSplitsVerAxis = V<kPIDTESplitsVerAxis>(t);
        w.mSplitsMirrorLeft = V<kPIDTESplitsMirrorLeft>(t);
        w.mSplitsMirrorRight = V<kPIDTESplitsMirrorRight>(t);
        w.mSplitsMirrorTop = V<kPIDTESplitsMirrorTop>(t);
        w.mSplitsMirrorBottom = V<kPIDTESplitsMirrorBottom>(t);
    }

    // 5. Glow.
    w.mGlowMode = uint16_t(V<kPIDTEGlowMode>(t));
    w.mGlowWidth = V<kPIDTEGlowWidth>(t);
    w.mGlowSoftness = V<kPIDTEGlowSoftness>(t);
    w.mGlowOpacity = V<kPIDTEGlowOpacity>(t);
    w.mGlowAspect = V<kPIDTEGlowAspect>(t);
    w.mGlowHue = V<kPIDTEGlowHue>(t);
    w.mGlowSat = V<kPIDTEGlowSat>(t);
    w.mGlowBright = V<kPIDTEGlowBright>(t);

    // 6. Defocus and the mask opacity.
    const int16_t defocus = option1 ? V<kPIDTEDefocusVideoMode>(t) : int16_t(0);
    const float amount = V<kPIDTEDefocusVideoAmount>(t), aspect = V<kPIDTEDefocusVideoAspect>(t);
    // One mode, amount and aspect, those of the video, serve video, chroma and key alike. The mode
    // code maps 2 to 1, 3 to 2 and the rest to 0, so modes 0 and 1 share a code and differ only in
    // the on flags.
    w.mDefocusVideoOn = w.mDefocusChromaOn = w.mDefocusKeyOn = defocus != 0;
    w.mDefocusVideoAmount = w.mDefocusChromaAmount = w.mDefocusKeyAmount = amount;
    w.mDefocusVideoAspect = w.mDefocusChromaAspect = w.mDefocusKeyAspect = aspect;
    w.mDefocusModeCode = defocus == 2 ? 1 : (defocus == 3 ? 2 : 0);
    w.mDefocusNAMMatteEnable = V<kPIDTEDefocusNAMMatteEnable>(t);
    w.mDefocusNAMHue = V<kPIDTEDefocusNAMHue>(t);
    w.mDefocusNAMSat = V<kPIDTEDefocusNAMSat>(t);
    w.mDefocusNAMBright = V<kPIDTEDefocusNAMBright>(t);
    w.mDefocusNAMRatio = V<kPIDTEDefocusNAMRatio>(t);
    w.mDefocusMaskEnable = V<kPIDTEDefocusMaskEnable>(t);
    w.mDefocusMaskInvert = V<kPIDTEDefocusMaskInvert>(t);
    if (mMaskGen != nullptr) w.mDefocusMaskOpacity = mMaskGen->getOpacity().get();

    // 7. The 3-D transform, or none.
    if (option1) {
        fillTransformValues();
    } else {
        fillNeutralTransformValues();
    }

    // 8, 9. Lighting.
    if (option2) {
        w.mLightShadowIntensity = V<kPIDTELightShadIntensity>(t);
        w.mLightHue = mMatte.getHue().get();
        w.mLightSat = mMatte.getSaturation().get();
        w.mLightBright = mMatte.getBrightness().get();
    } else {
        // The light types are set to 0 in the parameters themselves, before the loop after this
        // copies them, so the record carries type 0 for each light in this same field. The chosen
        // types do not come back when the option opens again.
        for (auto& light : mLights) light->getLightType().set(0);
    }
    for (int k = 0; k < kNumLights; ++k) fillLightRecord(w.mLights[k], *mLights[k]);

    // 10. Output recursion and its one-shot requests.
    w.mRecursionMode = option1 ? uint16_t(V<kPIDTEOutputRecursiveMode>(t)) : uint16_t(0);
    // learnRegister reads this to know whether a recursion is running when a register is stored.
    mRecursionModeInEffect = w.mRecursionMode;
    const double picture = V<kPIDTEOutputRecursivePictureDecay>(t), star = V<kPIDTEOutputRecursiveStarDecay>(t);
    // The powers spread out the low end of the settings: a picture decay of 0.2 is sent as 0.04, a
    // star decay of 0.5 as 0.0625. Both inputs are limited to 0 to 1, so the results stay in that
    // range.
    w.mRecursionPictureDecay = float(std::pow(picture, 2.0));
    w.mRecursionStarDecay = float(std::pow(star, 4.0));
    w.mRecursionBlur = V<kPIDTEOutputRecursiveBlur>(t);
    w.mRecursionPeriod = V<kPIDTEOutputRecursivePeriod>(t);
    w.mRecursionOnTime = V<kPIDTEOutputRecursiveOnTime>(t);
    w.mRecursionLoopOn = V<kPIDTEOutputRecursiveLoopOn>(t);
    // After an interpolation the request worked out by keepRecursionBookkeeping counts. Without
    // one, but still standing on a keyframe, the live switch counts. Anywhere between keyframes
    // there is no reset.
    if (mInterpolated) {
        w.mRecursionKeyframeReset = mKeyframeReset;
    } else if (mAtKeyframe) {
        w.mRecursionKeyframeReset = V<kPIDTEOutputRecursiveKeyframeResetOn>(t);
    } else {
        w.mRecursionKeyframeReset = 0;
    }
    w.mRecursionForceStrobe = V<kPIDTEOutputRecursiveForceStrobeOn>(t);
    // Type 2 goes out for one fill only, when a restart was requested. Otherwise parameter value 1
    // gives 1, and both 0 and 2 give 0, so a strobe type of 2 shows itself only at restarts.
    if (mStrobeRestart) {
        w.mRecursionStrobeType = 2;
    } else {
        w.mRecursionStrobeType = V<kPIDTEOutputRecursiveStrobeType>(t) == 1 ? 1 : 0;
    }
    // Cleared once used, which makes the restart a one-shot and lets the next fill tell whether
    // another interpolation has run. mAtKeyframe stays, since a fill without an interpolation
    // still asks for it.
    mStrobeRestart = 0;
    mInterpolated = 0;
    w.mRecursionStrobeMode = uint16_t(V<kPIDTEOutputRecursiveStrobeMode>(t));
    w.mRecursionShowPicture = V<kPIDTEOutputRecursiveShowPictureOn>(t);
    // Recursion modes 1 and 2 force matte mode 0 in the record; the parameter keeps its own value.
    w.mRecursionMatteMode = w.mRecursionMode == 1 || w.mRecursionMode == 2
                                ? uint16_t(0)
                                : uint16_t(V<kPIDTEOutputRecursiveMatteMode>(t));
    w.mRecursionMatteHue = V<kPIDTEOutputRecursiveMatteHue>(t);
    w.mRecursionMatteHueSpeed = V<kPIDTEOutputRecursiveMatteHueSpeed>(t);
    w.mRecursionMatteSat = V<kPIDTEOutputRecursiveMatteSaturation>(t);
    w.mRecursionMatteBright = V<kPIDTEOutputRecursiveMatteBrightness>(t);
    w.mRecursionWindDirection = V<kPIDTEOutputRecursiveWindDirection>(t);
    w.mRecursionWindSpeed = V<kPIDTEOutputRecursiveWindSpeed>(t);
}

// ---- E-MEM: register operations, register XML, state text ----

namespace {

// Stand-ins in the member lists for the sub-features.
constexpr uint16_t kMatteMember = 0xFFF0, kLightMember = 0xFFF1;  // lights 0-3: +0 to +3

// Register group 0. Its 22 members appear again, split between kGeometryTransformPIDs and
// kGeometryRestPIDs, which the working buffer walks instead, so a change here has to be made there
// too.
constexpr uint16_t kGeometryPIDs[] = {
    kPIDTESkewX, kPIDTESkewY, kPIDTEGlobalAssignOn, kPIDTEFrontHorizRevOn, kPIDTEFrontVertRevOn,
    kPIDTEBackHorizRevOn, kPIDTEBackVertRevOn, kPIDTEFullRasterOn, kPIDTECropOn, kPIDTECropLeftPos,
    kPIDTECropRightPos, kPIDTECropTopPos, kPIDTECropBottomPos, kPIDTECropLeftSoftness, kPIDTECropRightSoftness,
    kPIDTECropTopSoftness, kPIDTECropBottomSoftness, kPIDTELumInterpolationMode, kPIDTELumMotionThreshold,
    kPIDTEKeyInterpolationMode, kPIDTEKeyMotionThreshold, kPIDTEEasyCubeOn};
// Holds the warp mode, which recallFromRequest interpolates with this group before it picks the
// one warp group to follow.
constexpr uint16_t kBlurFreezeStrobeWarpPIDs[] = {
    kPIDTEBlurOn, kPIDTEVideoBlur, kPIDTEFreezeState, kPIDTEFreezeSelection, kPIDTEFreezeDisplay,
    kPIDTEStrobeOn, kPIDTEStrobeFreezeOnPercent, kPIDTEStrobeCycleTime, kPIDTEWarpMode};
constexpr uint16_t kPagePIDs[] = {
    kPIDTEPageRollMode, kPIDTEPageRadius, kPIDTEPageAngle, kPIDTEPageOffset, kPIDTEPageDirection,
    kPIDTEPageBackHue, kPIDTEPageBackSat, kPIDTEPageBackBright, kPIDTEPageSplitAxisHor, kPIDTEPageSplitAxisVert,
    kPIDTEPageSplitAxisPosH, kPIDTEPageSplitAxisPosV, kPIDTEPageTurnShowSlides, kPIDTEPageBackisMatte};
constexpr uint16_t kModulationPIDs[] = {
    kPIDTEModHorMode, kPIDTEModSizeCenterX, kPIDTEModSizeCenterY, kPIDTEModAngle, kPIDTEModHorAmp,
    kPIDTEModHorFreq, kPIDTEModHorPhaseLocked, kPIDTEModHorPhase, kPIDTEModHorPhaseSpeed, kPIDTEModHorPattern,
    kPIDTEModHorPatternPlusOnly, kPIDTEModHorCycleLimitEnable, kPIDTEModHorCycleCount, kPIDTEModVertMode,
    kPIDTEModVertModeFollowHor, kPIDTEModVertAmp, kPIDTEModVertFreq, kPIDTEModVertPhaseLocked,
    kPIDTEModVertPhase, kPIDTEModVertPhaseSpeed, kPIDTEModVertPattern, kPIDTEModVertPatternPlusOnly,
    kPIDTEModVertCycleLimitEnable, kPIDTEModVertCycleCount};
constexpr uint16_t kRipplePIDs[] = {
    kPIDTERippleModAmp, kPIDTERippleModFreq, kPIDTERippleModPhaseLocked, kPIDTERippleModPhase,
    kPIDTERippleModPhaseSpeed, kPIDTERipplePosHor, kPIDTERipplePosVert, kPIDTERipplePosAngle,
    kPIDTERipplePosAspect, kPIDTERipplePattern, kPIDTERipplePatternPlusOnly, kPIDTERippleCycleLimitEnable,
    kPIDTERippleCycleCount};
constexpr uint16_t kSlitsPIDs[] = {
    kPIDTESlitsModAmp, kPIDTESlitsModFreq, kPIDTESlitsModHor, kPIDTESlitsModPhaseLocked, kPIDTESlitsModPhase,
    kPIDTESlitsModPhaseSpeed, kPIDTESlitsPosOffset, kPIDTESlitsPosSlitAngle, kPIDTESlitsNumOfSlits,
    kPIDTESlitsWidthRandomness, kPIDTESlitsPattern, kPIDTESlitsPatternPlusOnly, kPIDTESlitsCycleLimitEnable,
    kPIDTESlitsCycleCount};
constexpr uint16_t kSpherePIDs[] = {kPIDTESphereHorWrap,   kPIDTESphereVertWrap,    kPIDTESphereSize,
                                    kPIDTESphereAspect,    kPIDTESpherePositionHor, kPIDTESpherePositionVert};
// The splits switch must stay first: recallFromRequest recalls member 0 alone and goes on from
// member 1 only when the switch is on.
constexpr uint16_t kSplitsPIDs[] = {
    kPIDTESplitsMode, kPIDTESplitsDoubleImage, kPIDTESplitsAllSeparation, kPIDTESplitsHorSeparation,
    kPIDTESplitsVertSeparation, kPIDTESplitsLeftSeparation, kPIDTESplitsRightSeparation,
    kPIDTESplitsTopSeparation, kPIDTESplitsBottomSeparation, kPIDTESplitsHorAxis, kPIDTESplitsVerAxis,
    kPIDTESplitsMirrorLeft, kPIDTESplitsMirrorRight, kPIDTESplitsMirrorTop, kPIDTESplitsMirrorBottom};
constexpr uint16_t kGlowPIDs[] = {kPIDTEGlowMode,   kPIDTEGlowWidth, kPIDTEGlowSoftness, kPIDTEGlowOpacity,
                                  kPIDTEGlowAspect, kPIDTEGlowHue,   kPIDTEGlowSat,      kPIDTEGlowBright};
// The shadow switch must stay first, as recallFromRequest takes member 0 by itself and visits path
// 6 and the remaining members only while it is on.
constexpr uint16_t kShadowPIDs[] = {
    kPIDTEShadowOn, kPIDTEShadowOpacity, kPIDTEShadowOffsetX, kPIDTEShadowOffsetY, kPIDTEShadowScale,
    kPIDTEShadowCropState, kPIDTEShadowCropLeftPos, kPIDTEShadowCropRightPos, kPIDTEShadowCropTopPos,
    kPIDTEShadowCropBottomPos, kPIDTEShadowCropLeftSoftness, kPIDTEShadowCropRightSoftness,
    kPIDTEShadowCropTopSoftness, kPIDTEShadowCropBottomSoftness, kPIDTEShadowHue, kPIDTEShadowSat,
    kPIDTEShadowBright, kPIDTEShadowSoftness, kPIDTEShadowBlur};
constexpr uint16_t kDefocusPIDs[] = {
    kPIDTEDefocusVideoMode, kPIDTEDefocusVideoAmount, kPIDTEDefocusVideoAspect, kPIDTEDefocusKeyMode,
    kPIDTEDefocusKeyAmount, kPIDTEDefocusKeyAspect, kPIDTEDefocusNAMSelect, kPIDTEDefocusNAMMatteEnable,
    kPIDTEDefocusNAMHue, kPIDTEDefocusNAMSat, kPIDTEDefocusNAMBright, kPIDTEDefocusNAMRatio,
    kPIDTEDefocusMaskEnable, kPIDTEDefocusMaskInvert};
constexpr uint16_t kLightingPIDs[] = {kPIDTELightShadIntensity, kMatteMember,     kLightMember,
                                      kLightMember + 1,         kLightMember + 2, kLightMember + 3};
constexpr uint16_t kRecursivePIDs[] = {
    kPIDTEOutputRecursiveMode, kPIDTEOutputRecursivePictureDecay, kPIDTEOutputRecursiveStarDecay,
    kPIDTEOutputRecursiveBlur, kPIDTEOutputRecursivePeriod, kPIDTEOutputRecursiveOnTime,
    kPIDTEOutputRecursiveLoopOn, kPIDTEOutputRecursiveKeyframeResetOn, kPIDTEOutputRecursiveForceStrobeOn,
    kPIDTEOutputRecursiveStrobeType, kPIDTEOutputRecursiveStrobeMode, kPIDTEOutputRecursiveShowPictureOn,
    kPIDTEOutputRecursiveMatteMode, kPIDTEOutputRecursiveMatteHue, kPIDTEOutputRecursiveMatteHueSpeed,
    kPIDTEOutputRecursiveMatteSaturation, kPIDTEOutputRecursiveMatteBrightness,
    kPIDTEOutputRecursiveWindDirection, kPIDTEOutputRecursiveWindSpeed};
// The working buffer's mode 8 takes only what moves the picture.
constexpr uint16_t kGeometryTransformPIDs[] = {kPIDTESkewX,          kPIDTESkewY,         kPIDTEFrontHorizRevOn,
                                               kPIDTEFrontVertRevOn, kPIDTEBackHorizRevOn, kPIDTEBackVertRevOn,
                                               kPIDTEEasyCubeOn};
// What group 0 holds beyond the transform part: 15 members to the other list's 7. workingBuffer
// leaves these out in mode 8.
constexpr uint16_t kGeometryRestPIDs[] = {
    kPIDTEGlobalAssignOn, kPIDTEFullRasterOn, kPIDTECropOn, kPIDTECropLeftPos, kPIDTECropRightPos,
    kPIDTECropTopPos, kPIDTECropBottomPos, kPIDTECropLeftSoftness, kPIDTECropRightSoftness,
    kPIDTECropTopSoftness, kPIDTECropBottomSoftness, kPIDTELumInterpolationMode, kPIDTELumMotionThreshold,
    kPIDTEKeyInterpolationMode, kPIDTEKeyMotionThreshold};

// A pointer with a count, because the groups differ in length and have to sit in one array. listOf
// takes the count from the array type, so it cannot drift from the list.
struct PIDList {
    const uint16_t* mPIDs;
    size_t mCount;
};
template <size_t N>
constexpr PIDList listOf(const uint16_t (&pids)[N])
{
    return PIDList{pids, N};
}
// By group, in the group enumeration's order.
constexpr PIDList kRegGroupLists[] = {
    listOf(kGeometryPIDs), listOf(kBlurFreezeStrobeWarpPIDs), listOf(kPagePIDs),  listOf(kModulationPIDs),
    listOf(kRipplePIDs),   listOf(kSlitsPIDs),                listOf(kSpherePIDs), listOf(kSplitsPIDs),
    listOf(kGlowPIDs),     listOf(kShadowPIDs),               listOf(kDefocusPIDs), listOf(kLightingPIDs),
    listOf(kRecursivePIDs), listOf(kGeometryTransformPIDs),   listOf(kGeometryRestPIDs)};

// The stored parameters of the register XML and the state text, by row;
// 0 ends a row (rows 1 to 16, then, after the sub-features, row 17).
constexpr uint16_t kStoredRows[] = {
    // 1
    kPIDTESkewX, kPIDTESkewY, kPIDTEGlobalAssignOn, kPIDTEFrontHorizRevOn, kPIDTEFrontVertRevOn,
    kPIDTEBackHorizRevOn, kPIDTEBackVertRevOn, kPIDTEFullRasterOn, kPIDTECropOn, kPIDTECropLeftPos,
    kPIDTECropRightPos, kPIDTECropTopPos, kPIDTECropBottomPos, kPIDTECropLeftSoftness, kPIDTECropRightSoftness,
    kPIDTECropTopSoftness, kPIDTECropBottomSoftness, kPIDTELumInterpolationMode, kPIDTELumMotionThreshold,
    kPIDTEKeyInterpolationMode, kPIDTEKeyMotionThreshold, kPIDTEEasyCubeOn, 0,
    // 2
    kPIDTEShadowOn, kPIDTEShadowOpacity, kPIDTEShadowOffsetX, kPIDTEShadowOffsetY, kPIDTEShadowScale,
    kPIDTEShadowCropState, kPIDTEShadowCropLeftPos, kPIDTEShadowCropRightPos, kPIDTEShadowCropTopPos,
    kPIDTEShadowCropBottomPos, kPIDTEShadowCropLeftSoftness, kPIDTEShadowCropRightSoftness,
    kPIDTEShadowCropTopSoftness, kPIDTEShadowCropBottomSoftness, kPIDTEShadowHue, kPIDTEShadowSat,
    kPIDTEShadowBright, kPIDTEShadowBlur, 0,
    // 3 to 6
    kPIDTEBlurOn, kPIDTEVideoBlur, 0, kPIDTEFreezeState, kPIDTEFreezeSelection, kPIDTEFreezeDisplay, 0,
    kPIDTEStrobeOn, kPIDTEStrobeFreezeOnPercent, kPIDTEStrobeCycleTime, 0, kPIDTEWarpMode, 0,
    // 7
    kPIDTEPageRadius, kPIDTEPageAngle, kPIDTEPageOffset, kPIDTEPageDirection, kPIDTEPageBackHue,
    kPIDTEPageBackSat, kPIDTEPageBackBright, kPIDTEPageSplitAxisHor, kPIDTEPageSplitAxisVert,
    kPIDTEPageSplitAxisPosH, kPIDTEPageSplitAxisPosV, kPIDTEPageTurnShowSlides, 0,
    // 8
    kPIDTEModAngle, kPIDTEModHorAmp, kPIDTEModHorFreq, kPIDTEModHorPhaseLocked, kPIDTEModHorPhase,
    kPIDTEModHorPhaseSpeed, kPIDTEModHorPattern, kPIDTEModHorPatternPlusOnly, kPIDTEModVertAmp,
    kPIDTEModVertFreq, kPIDTEModVertPhaseLocked, kPIDTEModVertPhase, kPIDTEModVertPhaseSpeed,
    kPIDTEModVertPattern, kPIDTEModVertPatternPlusOnly, 0,
    // 9
    kPIDTERippleModAmp, kPIDTERippleModFreq, kPIDTERippleModPhaseLocked, kPIDTERippleModPhase,
    kPIDTERippleModPhaseSpeed, kPIDTERipplePosHor, kPIDTERipplePosVert, kPIDTERipplePosAngle,
    kPIDTERipplePosAspect, kPIDTERipplePattern, kPIDTERipplePatternPlusOnly, 0,
    // 10
    kPIDTESlitsModAmp, kPIDTESlitsModFreq, kPIDTESlitsModHor, kPIDTESlitsModPhaseLocked, kPIDTESlitsModPhase,
    kPIDTESlitsModPhaseSpeed, kPIDTESlitsPosOffset, kPIDTESlitsPosSlitAngle, kPIDTESlitsNumOfSlits,
    kPIDTESlitsWidthRandomness, kPIDTESlitsPattern, kPIDTESlitsPatternPlusOnly, 0,
    // 11
    kPIDTESphereHorWrap, kPIDTESphereVertWrap, kPIDTESphereSize, kPIDTESphereAspect, kPIDTESpherePositionHor,
    kPIDTESpherePositionVert, 0,
    // 12
    kPIDTESplitsMode, kPIDTESplitsDoubleImage, kPIDTESplitsAllSeparation, kPIDTESplitsHorSeparation,
    kPIDTESplitsVertSeparation, kPIDTESplitsLeftSeparation, kPIDTESplitsRightSeparation,
    kPIDTESplitsTopSeparation, kPIDTESplitsBottomSeparation, kPIDTESplitsHorAxis, kPIDTESplitsVerAxis,
    kPIDTESplitsMirrorLeft, kPIDTESplitsMirrorRight, kPIDTESplitsMirrorTop, kPIDTESplitsMirrorBottom, 0,
    // 13
    kPIDTEPageRollMode, kPIDTEPageBackisMatte, kPIDTEModHorMode, kPIDTEModSizeCenterX, kPIDTEModSizeCenterY,
    kPIDTEModHorCycleLimitEnable, kPIDTEModHorCycleCount, kPIDTEModVertMode, kPIDTEModVertModeFollowHor,
    kPIDTEModVertCycleLimitEnable, kPIDTEModVertCycleCount, kPIDTERippleCycleLimitEnable,
    kPIDTERippleCycleCount, kPIDTESlitsCycleLimitEnable, kPIDTESlitsCycleCount, 0,
    // 14
    kPIDTEShadowSoftness, kPIDTEGlowMode, kPIDTEGlowWidth, kPIDTEGlowSoftness, kPIDTEGlowOpacity,
    kPIDTEGlowAspect, kPIDTEGlowHue, kPIDTEGlowSat, kPIDTEGlowBright, 0,
    // 15
    kPIDTEDefocusVideoMode, kPIDTEDefocusVideoAmount, kPIDTEDefocusVideoAspect, kPIDTEDefocusKeyMode,
    kPIDTEDefocusKeyAmount, kPIDTEDefocusKeyAspect, kPIDTEDefocusNAMSelect, kPIDTEDefocusNAMMatteEnable,
    kPIDTEDefocusNAMHue, kPIDTEDefocusNAMSat, kPIDTEDefocusNAMBright, kPIDTEDefocusNAMRatio,
    kPIDTEDefocusMaskEnable, kPIDTEDefocusMaskInvert, 0,
    // 16
    kPIDTELightShadIntensity, 0,
    // 17
    kPIDTEOutputRecursiveMode, kPIDTEOutputRecursivePictureDecay, kPIDTEOutputRecursiveStarDecay,
    kPIDTEOutputRecursiveBlur, kPIDTEOutputRecursivePeriod, kPIDTEOutputRecursiveOnTime,
    kPIDTEOutputRecursiveLoopOn, kPIDTEOutputRecursiveKeyframeResetOn, kPIDTEOutputRecursiveForceStrobeOn,
    kPIDTEOutputRecursiveStrobeType, kPIDTEOutputRecursiveStrobeMode, kPIDTEOutputRecursiveShowPictureOn,
    kPIDTEOutputRecursiveMatteMode, kPIDTEOutputRecursiveMatteHue, kPIDTEOutputRecursiveMatteHueSpeed,
    kPIDTEOutputRecursiveMatteSaturation, kPIDTEOutputRecursiveMatteBrightness,
    kPIDTEOutputRecursiveWindDirection, kPIDTEOutputRecursiveWindSpeed, 0};
// Rows 1 to 16 hold the first 159 stored parameters.
constexpr size_t kStoredBeforeSubFeatures = 159;

// Puts path indexes and register groups into one byte list: P(17) is 117, a path, while G(12) is
// 12, a group. Group numbers must therefore stay below 100.
constexpr uint8_t P(uint8_t pathIndex)
{
    return uint8_t(100 + pathIndex);
}
using G = uint8_t;

}  // namespace

// Resolves the PID lists once into pointers, so that the register walks do not search the table on
// each call. It needs the parameters, path groups, matte and lights to exist already, and keeps
// the order of the lists.
void CFrFeatureTEKeyerTransform::buildRegMembers()
{
    // Indexed by path index, not by slot, so a token leads straight to its group; the places
    // between 9 and 15 are not filled here.
    for (int i = 0; i < kNumKeyerPathGroups; ++i) mPathOps[kPathIndexes[i]] = mPathGroups[i].get();
    for (size_t g = 0; g < kNumRegGroups; ++g) {
        const PIDList& list = kRegGroupLists[g];
        mRegGroups[g].reserve(list.mCount);
        for (size_t i = 0; i < list.mCount; ++i) {
            const uint16_t pid = list.mPIDs[i];
            CRegOpsIface* ops = nullptr;
            if (pid == kMatteMember) {
                ops = &mMatte;
            } else if (pid >= kLightMember && pid < kLightMember + kNumLights) {
                ops = mLights[pid - kLightMember].get();
            } else {
                // A listed parameter must have the register interface: the walks call each stored
                // pointer without a check.
                ops = dynamic_cast<CRegOpsIface*>(findParam(pid));
            }
            mRegGroups[g].push_back(ops);
        }
    }
    mStored.reserve(kNumStoredParams);
    for (size_t i = 0; i < sizeof kStoredRows / sizeof kStoredRows[0]; ++i) {
        const uint16_t pid = kStoredRows[i];
        if (pid == 0) {
            // A zero marks the value before it as the end of its row, so a row must hold at least
            // one PID.
            mStored.back().mRowEnd = true;
            continue;
        }
        const Row& row = kRows[rowOf(pid)];
        CParam* param = findParam(pid);
        CStoredParam stored{};
        // One typed pointer is set, matching the class that RowLeaf picked for the row; the
        // default takes the float types, the duals among them. withTyped relies on this.
        switch (row.mType) {
        case kParamTypeBool:
            stored.mBool = dynamic_cast<CRegParamBaseTemplate<bool>*>(param);
            break;
        case kParamTypeState:
        case kParamTypeInt16:
            stored.mShort = dynamic_cast<CRegParamBaseTemplate<int16_t>*>(param);
            break;
        case kParamTypeUInt16:
            stored.mUShort = dynamic_cast<CRegParamBaseTemplate<uint16_t>*>(param);
            break;
        default:
            stored.mFloat = dynamic_cast<CRegParamBaseTemplate<float>*>(param);
        }
        // Duals have an XML tag of their own; the other floats take the interpolated tag, and
        // bools and whole numbers the plain one.
        if (row.mKind == Row::kDual) {
            stored.mTag = CDRegIntrpTag::kTag;
        } else {
            stored.mTag = stored.mFloat != nullptr ? CRegIntrpTag::kTag : CRegParamTag::kTag;
        }
        mStored.push_back(stored);
    }
}

// The start index lets recallFromRequest skip a switch it has already handled as member 0.
template <class F>
void CFrFeatureTEKeyerTransform::visitGroup(eRegGroup group, size_t from, F&& f) const
{
    const std::vector<CRegOpsIface*>& members = mRegGroups[group];
    for (size_t i = from; i < members.size(); ++i) f(members[i]);
}

// Each token stands for one path group or for a whole register group; values from kPathToken up
// are paths.
template <class F>
void CFrFeatureTEKeyerTransform::visit(const uint8_t* tokens, size_t count, F&& f) const
{
    for (size_t i = 0; i < count; ++i) {
        if (tokens[i] >= kPathToken) {
            f(mPathOps[tokens[i] - kPathToken]);
        } else {
            visitGroup(eRegGroup(tokens[i]), 0, f);
        }
    }
}

namespace {

// The visiting orders (the TE transform's own part comes first in each).
constexpr uint8_t kLearnTokens[] = {P(3), P(4), P(5), P(6), P(7), P(8), P(9), P(15), P(16), G(0), G(1), G(2),
                                    G(3), G(4), G(5), G(6), G(7), G(8), G(9), G(10), G(11), G(12), P(17)};
// Holds the same members as the learn order but takes the glow and shadow paths, 15 and 6,
// directly before their own groups, 8 and 9, near the end.
constexpr uint8_t kRecallTokens[] = {P(3), P(4), P(5), P(7), P(8), P(9), P(16), G(0), G(1), G(2), G(3), G(4),
                                     G(5), G(6), G(7), G(10), P(15), G(8), P(6), G(9), G(11), G(12), P(17)};
constexpr uint8_t kCopyTokens[] = {P(3), P(4), P(5), P(6), P(7), P(8), P(9), P(15), P(16), G(0), G(9), G(1),
                                   G(2), G(3), G(4), G(5), G(6), G(7), G(8), G(10), G(11), G(12), P(17)};
// Up to the transform geometry; the rest follows for modes other than 8.
constexpr uint8_t kSyncTransformTokens[] = {P(3), P(4), P(5), P(6), P(7), P(8), P(9), P(15), P(16), G(13)};
// Together with the list above this visits the same members as the copy order, with group 0 taken
// in its two halves.
constexpr uint8_t kSyncRestTokens[] = {G(14), G(9), G(1), G(2), G(3), G(4), G(5),
                                       G(6),  G(7), G(8), G(10), G(11), G(12), P(17)};
// Interpolation: the guarded head, and the tail after the warp and splits.
constexpr uint8_t kInterpHeadTokens[] = {P(3), P(4), P(5), P(7), P(8), P(9), P(16), G(0)};
// Paths 6 and 15 and groups 8 and 9 are in neither interpolation list, because shadow and glow are
// handled outside the guard.
constexpr uint8_t kInterpTailTokens[] = {G(10), G(11), G(12), P(17)};

template <size_t N>
constexpr size_t countOf(const uint8_t (&)[N])
{
    return N;
}

}  // namespace

// Lists the keyer's own members of one order without calling them. The working-buffer list has
// both halves, although workingBuffer stops after the first in mode 8.
std::vector<CRegOpsIface*> CFrFeatureTEKeyerTransform::regOrder(eRegOrder order) const
{
    std::vector<CRegOpsIface*> members;
    const auto add = [&members](CRegOpsIface* m) { members.push_back(m); };
    switch (order) {
    case kLearnOrder:
        visit(kLearnTokens, countOf(kLearnTokens), add);
        break;
    case kRecallOrder:
        visit(kRecallTokens, countOf(kRecallTokens), add);
        break;
    case kCopyOrder:
        visit(kCopyTokens, countOf(kCopyTokens), add);
        break;
    case kWorkingBufferOrder:
        visit(kSyncTransformTokens, countOf(kSyncTransformTokens), add);
        visit(kSyncRestTokens, countOf(kSyncRestTokens), add);
        break;
    }
    return members;
}

// Recalls only the members in use: with the internal transform the geometry, the selected warp and
// the tail, and in any case the glow and the shadow switch. Each switch is recalled before the
// values it governs, so the decision rests on the value just recalled and not on that of the
// previous field.
void CFrFeatureTEKeyerTransform::recallFromRequest(const CEMemRecallRequest& request)
{
    const auto interpolate = [&request](CRegOpsIface* m) { m->recallFromRequest(request); };
    if (mKeyer != nullptr && mKeyer->usesInternalTransform()) {
        CFrFeatureTETransform::recallFromRequest(request);
        visit(kInterpHeadTokens, countOf(kInterpHeadTokens), interpolate);
    }
    // The drop shadow whatever the guard says, while it is on.
    mRegGroups[kShadow][0]->recallFromRequest(request);
    // Reads the switch recalled just before. While it is off, path 6 and the other shadow members
    // keep their values.
    if (V<kPIDTEShadowOn>(*this)) {
        mPathOps[6]->recallFromRequest(request);
        visitGroup(kShadow, 1, interpolate);
    }
    if (mKeyer != nullptr && mKeyer->usesInternalTransform()) {
        visitGroup(kBlurFreezeStrobeWarp, 0, interpolate);
        // The warp group of the mode just interpolated, at most one.
        static constexpr eRegGroup kWarpGroups[] = {kPage, kModulation, kRipple, kSlits, kSphere};
        const int16_t warpMode = V<kPIDTEWarpMode>(*this);
        // Modes 1 to 5 pick page, modulation, ripple, slits or sphere; 0, 6 and 7 pick none. Mode
        // 3, for example, reads entry 2, the ripple group.
        if (warpMode >= 1 && warpMode <= 5) visitGroup(kWarpGroups[warpMode - 1], 0, interpolate);
        mRegGroups[kSplits][0]->recallFromRequest(request);
        if (V<kPIDTESplitsMode>(*this)) visitGroup(kSplits, 1, interpolate);
        visit(kInterpTailTokens, countOf(kInterpTailTokens), interpolate);
        // Runs after the tail, because it reads the keyframe reset and strobe type that group 12
        // has just recalled.
        keepRecursionBookkeeping(request);
    }
    mPathOps[15]->recallFromRequest(request);
    visitGroup(kGlow, 0, interpolate);
}

// Works out the one-shot requests for the next fill. A changed start register or page means a new
// segment: it restarts the strobe if its type is 2 and asks for a reset if that switch is on.
// Within a segment only a fraction of exactly 0 asks for a reset again. A new segment running
// through fractions 0, 0.5 and 0.9 thus makes its requests on the first field only.
void CFrFeatureTEKeyerTransform::keepRecursionBookkeeping(const CEMemRecallRequest& request)
{
    // A cut or dissolve to a register has no keyframe pair: it stands at
    // the register's keyframe.
    const float fraction = request.mValid ? request.mFraction : 0.0f;
    mInterpolated = 1;
    mAtKeyframe = fraction == 0.0f ? 1 : 0;
    // Both start from zero each time, so a request left by an earlier interpolation that no fill
    // consumed is dropped.
    mStrobeRestart = 0;
    mKeyframeReset = 0;
    const bool resetOn = V<kPIDTEOutputRecursiveKeyframeResetOn>(*this);
    const CEMemReg& start = request.mSource;
    // Flag byte 0xff: no start keyframe seen yet.
    const bool newSegment = mLastStartKeyframeFlag == 0xff || start.mRegister != mLastStartKeyframe.mRegister ||
                            start.mPage != mLastStartKeyframe.mPage;
    if (newSegment) {
        if (V<kPIDTEOutputRecursiveStrobeType>(*this) == 2) mStrobeRestart = 1;
        if (resetOn) mKeyframeReset = 1;
        mLastStartKeyframe = start;
        mLastStartKeyframeFlag = 0;
    } else if (mAtKeyframe && resetOn) {
        mKeyframeReset = 1;
    }
}

// Not guarded by the internal transform, unlike the recalls, and also the way the constructor
// attaches the members. Storing a register while a recursion is in effect and the strobe type is 2
// asks the next fill for a strobe restart, unless an interpolation comes first and clears the
// request.
void CFrFeatureTEKeyerTransform::learnRegister(const CEMemLearnRequest& request)
{
    CFrFeatureTETransform::learnRegister(request);
    visit(kLearnTokens, countOf(kLearnTokens), [&request](CRegOpsIface* m) { m->learnRegister(request); });
    if (request.mCode == CEMemLearnRequest::kStore && mRecursionModeInEffect != 0 &&
        V<kPIDTEOutputRecursiveStrobeType>(*this) == 2) {
        mStrobeRestart = 1;
    }
}

// Does nothing while the keyer leaves the internal transform unused, the base class's part
// included. Shadow and glow are held back here too, whereas recallFromRequest lets them through.
void CFrFeatureTEKeyerTransform::recallRegister(const CEMemReg& reg)
{
    if (mKeyer == nullptr || !mKeyer->usesInternalTransform()) return;
    CFrFeatureTETransform::recallRegister(reg);
    visit(kRecallTokens, countOf(kRecallTokens), [&reg](CRegOpsIface* m) { m->recallRegister(reg); });
}

void CFrFeatureTEKeyerTransform::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    CFrFeatureTETransform::copyRegister(from, to);
    visit(kCopyTokens, countOf(kCopyTokens), [&from, &to](CRegOpsIface* m) { m->copyRegister(from, to); });
}

void CFrFeatureTEKeyerTransform::swapWithUserDefault(const CEMemReg& reg)
{
    CFrFeatureTETransform::swapWithUserDefault(reg);
    visit(kCopyTokens, countOf(kCopyTokens), [&reg](CRegOpsIface* m) { m->swapWithUserDefault(reg); });
}

void CFrFeatureTEKeyerTransform::swapCurrentWithUserDefault()
{
    CFrFeatureTETransform::swapCurrentWithUserDefault();
    visit(kCopyTokens, countOf(kCopyTokens), [](CRegOpsIface* m) { m->swapCurrentWithUserDefault(); });
}

// Accepts six modes and ignores the rest without a message. Mode 8 stops after the base class's
// part, the path groups except 17 and the seven transform members, so crops, effects and lighting
// keep their values.
void CFrFeatureTEKeyerTransform::workingBuffer(int mode)
{
    if (mode != 0 && mode != 1 && mode != 2 && mode != 5 && mode != 8 && mode != 9) return;
    CFrFeatureTETransform::workingBuffer(mode);
    const auto sync = [mode](CRegOpsIface* m) { m->workingBuffer(mode); };
    visit(kSyncTransformTokens, countOf(kSyncTransformTokens), sync);
    if (mode == 8) return;
    visit(kSyncRestTokens, countOf(kSyncRestTokens), sync);
}

namespace {

// The parameter's typed form handed to f.
template <class Stored, class F>
auto withTyped(const Stored& p, F&& f)
{
    // Calls f with the one pointer that is set; the float is taken when the other three are null.
    // Since the return type is deduced, f must return the same type for every kind of parameter.
    if (p.mBool != nullptr) return f(*p.mBool);
    if (p.mShort != nullptr) return f(*p.mShort);
    if (p.mUShort != nullptr) return f(*p.mUShort);
    return f(*p.mFloat);
}

}  // namespace

// One walk serves both directions, so saving and loading cannot differ in range or order. The
// lambda is generic because each value type has its own typed save and load.
void CFrFeatureTEKeyerTransform::storeParamsXml(CNVXmlNodeRef element, size_t first, size_t last, bool save)
{
    for (size_t i = first; i < last; ++i) {
        const char* tag = mStored[i].mTag;
        withTyped(mStored[i], [&](auto& param) {
            save ? regxml::save(tag, element, param) : regxml::load(tag, element, param);
        });
    }
}

// The matte and the lights stand between row 16 and the output recursion row, which is why the
// stored list is written in two runs split at 159.
void CFrFeatureTEKeyerTransform::writeRegisterXml(CNVXmlNodeRef element)
{
    CFrFeatureTETransform::writeRegisterXml(element);
    for (auto& group : mPathGroups) saveObjNode(element, *group);
    storeParamsXml(element, 0, kStoredBeforeSubFeatures, true);
    saveObjNode(element, mMatte);
    for (auto& light : mLights) saveObjNode(element, *light);
    storeParamsXml(element, kStoredBeforeSubFeatures, mStored.size(), true);
}

// Takes the same steps as writeRegisterXml in the same order; the two have to be changed together.
void CFrFeatureTEKeyerTransform::readRegisterXml(CNVXmlNodeRef element)
{
    CFrFeatureTETransform::readRegisterXml(element);
    for (auto& group : mPathGroups) loadObjNode(element, *group);
    storeParamsXml(element, 0, kStoredBeforeSubFeatures, false);
    loadObjNode(element, mMatte);
    for (auto& light : mLights) loadObjNode(element, *light);
    storeParamsXml(element, kStoredBeforeSubFeatures, mStored.size(), false);
}

// Ends each value with a tab, or with a line feed at the end of a row, so the first run gives
// sixteen lines, the first of them with 22 values.
void CFrFeatureTEKeyerTransform::writeParamsText(std::ostream& out, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i) {
        withTyped(mStored[i], [&out](auto& param) { writeParamValue(out, param); });
        out << (mStored[i].mRowEnd ? '\n' : '\t');
    }
}

// Reads values by position, so it has to follow the order of writeParamsText. The first value that
// does not read ends the loop, and the values before it stay changed.
bool CFrFeatureTEKeyerTransform::readParamsText(std::istream& in, size_t first, size_t last)
{
    for (size_t i = first; i < last; ++i) {
        if (!withTyped(mStored[i], [&in](auto& param) { return readStateValue(in, param); })) return false;
    }
    return true;
}

// The nested parts get an item that names only the part itself, so no mask or mode of an outer
// request reaches them.
void CFrFeatureTEKeyerTransform::writeText(std::ostream& out)
{
    CFrFeatureTETransform::writeText(out);
    for (auto& group : mPathGroups) copySwapSave(out, CopySwapItem{group.get()});
    writeParamsText(out, 0, kStoredBeforeSubFeatures);
    copySwapSave(out, CopySwapItem{&mMatte});
    for (auto& light : mLights) copySwapSave(out, CopySwapItem{light.get()});
    writeParamsText(out, kStoredBeforeSubFeatures, mStored.size());
}

// The sequence is that of writeText, as the text is read front to back; a step moved in one has to
// move in the other.
bool CFrFeatureTEKeyerTransform::readText(std::istream& in)
{
    // A value that does not read stops the read: later members keep theirs.
    if (!CFrFeatureTETransform::readText(in)) return false;
    for (auto& group : mPathGroups) {
        if (copySwapLoad(in, CopySwapItem{group.get()}).fail()) return false;
    }
    if (!readParamsText(in, 0, kStoredBeforeSubFeatures)) return false;
    if (copySwapLoad(in, CopySwapItem{&mMatte}).fail()) return false;
    for (auto& light : mLights) {
        if (copySwapLoad(in, CopySwapItem{light.get()}).fail()) return false;
    }
    return readParamsText(in, kStoredBeforeSubFeatures, mStored.size());
}
