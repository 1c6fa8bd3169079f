/*
 * Builds and runs the parameters of a complex wipe from a table of rows, and lets a generator
 * object expose them as one E-MEM sublevel. Each row becomes an owned parameter plus a slot of
 * typed pointers, and the later steps (registration, registers, XML, text, wipe memories) walk
 * those slots, mostly in kRegisterOrder. Value path groups must exist before the parameters that
 * interpolate on them, and the positioners before the first aspect change. Changes of path hold or
 * type are condensed into a summary group and passed to the M/E. The generator forwards register
 * calls and events to its wipe and derives its sublevel number and label from the M/E's work
 * buffer.
 */
#include "features/subfeatures/FrFeatureComplexWipe.h"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "emem/AdtParam.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/NumberText.h"
#include "api/cpi/ObjMap.h"
#include "emem/RegParamXml.h"
#include "emem/MemoryCheck.h"
#include "features/me/FrFeatureME.h"
#include "features/me/PathSummary.h"
#include "nv/NVXmlDoc.h"
#include "nv/PIEventData.h"

namespace {

using W = CFrFeatureComplexWipe;

// Selects the parameter class that buildParams creates and which of the typed pointers b, s and f
// in the slot is set.
enum eKind : uint8_t { kBool, kShort, kFloat, kPosition };
// Selects the XML element form. It also tells apart the two classes that share the slot's f
// pointer, so the casts of f depend on it.
enum eXml : uint8_t { kXmlRegParam, kXmlRegIntrp, kXmlDRegIntrp };

// One parameter's description. Defaults and limits are floats for every kind and are cast to
// int16_t for kShort, so those rows need whole numbers. For kBool rows only the number is used:
// the parameter starts false and has no limits.
struct CWipeRow {
    uint16_t mPID;
    eKind mKind;
    uint32_t mValueType;
    float mDefault;
    float mMin;
    float mMax;
    bool mWrap;
    // A value path group (eGroup), or -1.
    int8_t mGroup;
};

// In the order of the object.
constexpr CWipeRow kRows[W::kNumParams] = {
    {kPIDWipeModulationVertLockOn, kBool, kParamTypeBool, 0, 0, 0, false, -1},
    {kPIDWipeModulationVertAmplitude, kFloat, kParamTypeScreenUnit, 0.0f, -1.0f, 1.0f, false, W::kGroupModulation},
    {kPIDWipeModulationVertWaveform, kShort, kParamTypeState, 0, 0, 3, true, -1},
    {kPIDWipeModulationVertFrequency, kFloat, kParamTypeFloat, 1.0f, 1.0f, 50.0f, false, W::kGroupModulation},
    {kPIDWipeAspectOn, kBool, kParamTypeBool, 0, 0, 0, false, -1},
    {kPIDWipeAspectRatio, kFloat, kParamTypePercent, 0.0f, -1.0f, 1.0f, false, W::kGroupAspectRotation},
    {kPIDWipeRotationOn, kBool, kParamTypeBool, 0, 0, 0, false, -1},
    {kPIDWipeRotationAngle, kFloat, kParamTypeRevolution, 0.0f, -5.0f, 5.0f, false, W::kGroupAspectRotation},
    {kPIDWipeRotationMagnitude, kFloat, kParamTypeRevolution, 0.0f, -1000.0f, 1000.0f, false,
     W::kGroupAspectRotation},
    {kPIDWipeRotationSpeed, kFloat, kParamTypeRevolution, 0.0f, -1000.0f, 1000.0f, false, W::kGroupAspectRotation},
    {kPIDWipeRotationMode, kShort, kParamTypeState, 0, 0, 3, true, -1},
    {kPIDWipePositionerMode, kShort, kParamTypeState, 2, 0, 2, true, -1},
    // 16:9 range; 4:3 is +-16 (see the constructor).
    {kPIDWipePositionerHoriz, kPosition, kParamTypeScreenUnit, 0.0f, -64.0f, 64.0f, true, W::kGroupPositioner},
    {kPIDWipePositionerVert, kPosition, kParamTypeScreenUnit, 0.0f, -36.0f, 36.0f, true, W::kGroupPositioner},
    {kPIDWipePattern, kShort, kParamTypeState, 0, 0, 60, true, -1},
    {kPIDWipeTextureOn, kBool, kParamTypeBool, 0, 0, 0, false, -1},
    {kPIDWipeTextureHStretch, kShort, kParamTypeState, 6, 1, 16, false, -1},
    {kPIDWipeTextureVMode, kShort, kParamTypeState, 3, 1, 16, false, -1},
    {kPIDWipeTextureFilterMode, kShort, kParamTypeState, 0, 0, 2, true, -1},
    {kPIDWipeTextureLengthA, kShort, kParamTypeState, 5, 1, 32, false, -1},
    {kPIDWipeTextureLengthB, kShort, kParamTypeState, 0, 0, 3, true, -1},
    {kPIDWipeTextureMixRatio, kFloat, kParamTypePercent, 0.2f, 0.0f, 1.0f, false, W::kGroupMix},
    {kPIDWipeTextureSource, kShort, kParamTypeState, 179, 1, 255, false, -1},
    {kPIDWipePatternMixOn, kBool, kParamTypeBool, 0, 0, 0, false, -1},
    {kPIDWipePatternMixRatio, kFloat, kParamTypeFloat, 0.5f, 0.0f, 1.0f, false, W::kGroupMix},
    {kPIDWipePatternMixMethod, kShort, kParamTypeState, 0, 0, 2, true, -1},
    {kPIDWipeRepeatsHorzOn, kBool, kParamTypeBool, 0, 0, 0, false, -1},
    {kPIDWipeRepeatsHorizontal, kShort, kParamTypeInt16, 1, 1, 50, false, -1},
    {kPIDWipeRepeatsVertOn, kBool, kParamTypeBool, 0, 0, 0, false, -1},
    {kPIDWipeRepeatsVertical, kShort, kParamTypeInt16, 1, 1, 50, false, -1},
    {kPIDWipeModulationOn, kBool, kParamTypeBool, 0, 0, 0, false, -1},
    {kPIDWipeModulationHorzLockOn, kBool, kParamTypeBool, 0, 0, 0, false, -1},
    {kPIDWipeModulationHorzAmplitude, kFloat, kParamTypeScreenUnit, 0.0f, -1.0f, 1.0f, false, W::kGroupModulation},
    {kPIDWipeModulationHorzFrequency, kFloat, kParamTypeFloat, 1.0f, 1.0f, 50.0f, false, W::kGroupModulation},
    {kPIDWipeModulationHorzWaveform, kShort, kParamTypeState, 0, 0, 3, true, -1},
    {kPIDWipeModulationType, kShort, kParamTypeState, 0, 0, 3, true, -1},
    {kPIDWipeSplitOffsetOn, kBool, kParamTypeBool, 0, 0, 0, false, -1},
    {kPIDWipeSplitOffsetValue, kFloat, kParamTypeSPercent, 0.0f, -1.0f, 1.0f, false, W::kGroupSplitOffset},
};

// Register order: registration, register operations, register XML, the
// wipe memories' recall.
constexpr W::eParam kRegisterOrder[W::kNumParams] = {
    W::kAspectOn, W::kAspectRatio, W::kRotationOn, W::kRotationMode, W::kRotationAngle, W::kRotationMagnitude,
    W::kRotationSpeed, W::kPositionerMode, W::kPositionerHoriz, W::kPositionerVert, W::kPattern,
    W::kTextureOn, W::kTextureHStretch, W::kTextureVMode, W::kTextureFilterMode, W::kTextureLengthA,
    W::kTextureLengthB, W::kTextureMixRatio, W::kTextureSource,
    W::kPatternMixOn, W::kPatternMixRatio, W::kPatternMixMethod, W::kRepeatsHorzOn, W::kRepeatsHorizontal,
    W::kRepeatsVertOn, W::kRepeatsVertical,
    W::kModulationOn, W::kModulationHorzLockOn, W::kModulationHorzAmplitude, W::kModulationHorzFrequency,
    W::kModulationHorzWaveform, W::kModulationVertLockOn, W::kModulationVertAmplitude,
    W::kModulationVertFrequency, W::kModulationVertWaveform, W::kModulationType,
    W::kSplitOffsetOn, W::kSplitOffsetValue,
};
// Register order positions of the wipe group's two parts.
constexpr int kWipeFirstPartEnd = 11;
// Positions 11 to 18 of kRegisterOrder, kTextureOn to kTextureSource, lie between the two parts
// and belong to the texture group alone. Inserting a parameter into kRegisterOrder before
// kPatternMixOn means adjusting these bounds.
constexpr int kWipeSecondPartBegin = 19;

// Rotation on and rotation angle also stand in the first part of the wipe group, so text that
// carries both groups contains them twice.
constexpr W::eParam kTextureGroup[] = {
    W::kRotationOn, W::kRotationAngle, W::kTextureOn, W::kTextureHStretch, W::kTextureVMode,
    W::kTextureFilterMode, W::kTextureLengthA, W::kTextureLengthB, W::kTextureMixRatio, W::kTextureSource,
};

// Values the copy/swap text always takes from the current value.
bool isCurrentValueInText(W::eParam p)
{
    // Each parameter listed here must be of kind kFloat or kPosition, because writeValue and
    // readValue then use the slot's f pointer without testing it.
    switch (p) {
    case W::kAspectRatio:
    case W::kRotationAngle:
    case W::kRotationMagnitude:
    case W::kRotationSpeed:
    case W::kPositionerHoriz:
    case W::kPositionerVert:
    case W::kTextureMixRatio:
    case W::kPatternMixRatio:
        return true;
    default:
        return false;
    }
}

// Identifier index of each value path group, then the summary's.
constexpr uint32_t kGroupIndex[W::kNumValueGroups] = {0, 1, 2, 4, 3};
// The value groups take identifier indices 0 to 4 and the summary takes the next. The list above
// is not ascending: group 3 gets index 4 and group 4 gets index 3.
constexpr uint32_t kSummaryIndex = 5;

// An on/off parameter that starts false.
class CWipeBoolParam : public CRegParamLinkedTemplate<bool> {
public:
    explicit CWipeBoolParam(uint16_t pid) : CRegParamLinkedTemplate<bool>(pid, false, false)
    {
        mValueType = kParamTypeBool;
        CMemoryCheck::countBool96(sizeof *this);
    }
};

// A whole-number parameter; the row's float default and limits are cast, so the texture source's
// 179.0, 1.0 and 255.0 become 179, 1 and 255.
class CWipeShortParam : public CRegParamLinkedTemplate<int16_t> {
public:
    explicit CWipeShortParam(const CWipeRow& row)
        : CRegParamLinkedTemplate<int16_t>(row.mPID, false, int16_t(row.mDefault), int16_t(row.mMin),
                                           int16_t(row.mMax))
    {
        mValueType = row.mValueType;
        mWrap = row.mWrap ? 1 : 0;
        CMemoryCheck::countShort104B(sizeof *this);
    }
};

// A float interpolated on the value path group passed in; that group has to outlive the
// parameter's construction and is held by the wipe.
class CWipeFloatParam : public CRegIntrpParamTemplateB<float> {
public:
    CWipeFloatParam(CKfPathGroup& group, const CWipeRow& row)
        : CRegIntrpParamTemplateB<float>(group, row.mPID, false, row.mDefault, row.mMin, row.mMax)
    {
        mValueType = row.mValueType;
        mWrap = row.mWrap ? 1 : 0;
        CMemoryCheck::countFloat120A(sizeof *this);
    }
};

// First range 4:3, second 16:9, both with default 0.
class CWipePositionParam : public CDRegIntrpParamTemplateB<float> {
public:
    CWipePositionParam(CKfPathGroup& group, const CWipeRow& row, float limit43)
        : CDRegIntrpParamTemplateB<float>(group, row.mPID, false, 0.0f, -limit43, limit43, row.mDefault, row.mMin,
                                          row.mMax)
    {
        // Both ranges share one value type and one wrap flag; only the limits and the default are
        // given per aspect ratio.
        mValueType = row.mValueType;
        mWrap = row.mWrap ? 1 : 0;
        CMemoryCheck::countFloat124A(sizeof *this);
    }
};

template <class F>
void forEachParamOf(const W::eParam* first, const W::eParam* last, F&& f)
{
    for (const W::eParam* p = first; p != last; ++p) f(*p);
}

}  // namespace

// ---- partition assignments ----

CWipeSplitAssignParam::CWipeSplitAssignParam(uint16_t pid) : CRegParamTemplateC<int16_t>(pid, false, 0, 0, 1)
{
    // A two-state value, 0 or 1 with default 0, and the wrap flag set.
    mValueType = kParamTypeState;
    mWrap = 1;
    CMemoryCheck::countShort104B(sizeof *this);
}

CFrFeatureComplexWipe::CSplitAssignOps::CSplitAssignOps(const CDeviceID& did, CWipeSplitAssignParam& assign,
                                                        CWipeSplitAssignParam& layered)
    : CRegMemberList(did, "ComplexWipe"), mMembers{&assign, &layered}
{
    // Done in the body because mMembers is initialised only after the base. The list points at the
    // wipe's two assignment parameters and does not own them.
    setRegMembers(mMembers, 2);
}

// ---- construction ----

const std::array<uint16_t, CFrFeatureComplexWipe::kNumParams + 2>& CFrFeatureComplexWipe::registrationOrder()
{
    // Built once, on the first call, from the same tables that the constructor registers from. The
    // two split assignments take the last two places. The destructor walks this list, so what was
    // registered and what is removed stay in step.
    static const std::array<uint16_t, kNumParams + 2> order = [] {
        std::array<uint16_t, kNumParams + 2> pids{};
        for (int i = 0; i < kNumParams; ++i) pids[size_t(i)] = kRows[kRegisterOrder[i]].mPID;
        pids[kNumParams] = kPIDMESplitAssign;
        pids[kNumParams + 1] = kPIDMESplitLayeredAssign;
        return pids;
    }();
    return order;
}

CFrFeatureComplexWipe::CFrFeatureComplexWipe(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                                             ObjMap& registry, CFrFeatureME* me, uint32_t)
    : CFrSubFeature("CFrFeatureComplexWipe", "ComplexWipe", did, fid),
      mSplitAssign(kPIDMESplitAssign),
      mSplitLayeredAssign(kPIDMESplitLayeredAssign),
      mSplitAssignOps(did, mSplitAssign, mSplitLayeredAssign),
      mInstance((did.getIDValue() >> 4) & 0xFu),
      mSummaryPathGroup(CDeviceID::makeWipeGenPathID(did, kSummaryIndex), resourceMgr, registry, 0, -32768, 32767),
      mOwnerObjMap(registry),
      mOwnerME(me)
{
    // The groups are created before buildParams, since each float and position parameter takes a
    // reference to its group when it is built.
    for (int g = 0; g < kNumValueGroups; ++g) {
        mPathGroups[size_t(g)].reset(new CKfPathGroup(CDeviceID::makeWipeGenPathID(did, kGroupIndex[g]),
                                                      resourceMgr, registry, 0, -32768, 32767));
    }
    buildParams();
    setIdText(frfeature::idTextOrHex("", did));

    // Starts in 16:9 with both positioners at their default. It must follow buildParams, which
    // sets the two positioner pointers that changeAspectRatio uses unchecked.
    changeAspectRatio(1, 2);

    // Registers under the wipe's own identifier, with this object as the owner of each entry.
    for (eParam p : kRegisterOrder) registry.registerObj(did, mParams[p].param, this);
    registry.registerObj(did, &mSplitAssign, this);
    registry.registerObj(did, &mSplitLayeredAssign, this);
    registry.registerEvent(did.getIDValue(), this);

    // Fault mended: the memories start at the defaults instead of unfilled.
    for (CMemory& memory : mWipeMemories) {
        // Each memory has a bool, a short and a float place for every parameter, but store and
        // recall use only the place that matches its kind. The texture mix ratio, for example,
        // gets 0 in s and 0.2 in f, and only f counts.
        for (int p = 0; p < kNumParams; ++p) {
            memory.b[p] = false;
            memory.s[p] = int16_t(kRows[p].mDefault);
            memory.f[p] = kRows[p].mDefault;
        }
    }
    // Mode 0 matches none of the modes tested in textureGroupAsked and wipeGroupAsked, so at first
    // only the mask in mValueA selects text groups.
    mValueB = 0;

    int m = 0;
    // The register list is the summary group, the value groups, then the parameters in register
    // order. The split assignments are not in it; mSplitAssignOps lists them separately.
    mRegMembers[size_t(m++)] = &mSummaryPathGroup;
    for (auto& group : mPathGroups) mRegMembers[size_t(m++)] = group.get();
    for (eParam p : kRegisterOrder) mRegMembers[size_t(m++)] = mParams[p].ops;
    setRegMembers(mRegMembers.data(), mRegMembers.size());
}

void CFrFeatureComplexWipe::buildParams()
{
    // Slot i is built from row i, and eParam values index both arrays, so the rows must stand in
    // the order of eParam.
    for (int i = 0; i < kNumParams; ++i) {
        const CWipeRow& row = kRows[i];
        CParamSlot& slot = mParams[size_t(i)];
        switch (row.mKind) {
        case kBool: {
            auto* param = new CWipeBoolParam(row.mPID);
            mOwned[size_t(i)].reset(param);
            // The slot holds the same object under several types: as a parameter, as register
            // operations, and as exactly one of b, s and f. mOwned keeps the ownership, so the
            // slot's pointers are plain references.
            slot = CParamSlot{param, param, param, nullptr, nullptr, kXmlRegParam};
            break;
        }
        case kShort: {
            auto* param = new CWipeShortParam(row);
            mOwned[size_t(i)].reset(param);
            slot = CParamSlot{param, param, nullptr, param, nullptr, kXmlRegParam};
            break;
        }
        case kFloat: {
            // The row must name a value path group: with -1 the index would fall outside
            // mPathGroups.
            auto* param = new CWipeFloatParam(*mPathGroups[size_t(row.mGroup)], row);
            mOwned[size_t(i)].reset(param);
            slot = CParamSlot{param, param, nullptr, nullptr, param, kXmlRegIntrp};
            break;
        }
        case kPosition: {
            // The 4:3 limits are 16 across and 12 down. Against the rows' 64 and 36 that gives the
            // factors 4 and 3 that changeAspectRatio scales by.
            auto* param =
                new CWipePositionParam(*mPathGroups[size_t(row.mGroup)], row, i == kPositionerHoriz ? 16.0f : 12.0f);
            mOwned[size_t(i)].reset(param);
            // The concrete pointer is also kept in mPositionerHoriz or mPositionerVert, because
            // selecting the aspect ratio needs the two-range class and not the slot's base type.
            slot = CParamSlot{param, param, nullptr, nullptr, param, kXmlDRegIntrp};
            (i == kPositionerHoriz ? mPositionerHoriz : mPositionerVert) = param;
            break;
        }
        }
    }
}

CFrFeatureComplexWipe::~CFrFeatureComplexWipe()
{
    // The event entry and the parameter entries go first, while the parameters are still alive;
    // the members are destroyed after this body.
    const uint32_t did = getDID().getIDValue();
    mOwnerObjMap.unregisterEvent(did);
    for (uint16_t pid : registrationOrder()) mOwnerObjMap.unregisterObj(pid, getDID());
}

void CFrFeatureComplexWipe::attachRegisters(CEMemPageStore& pages)
{
    // Path groups are attached before the parameters, the summary first.
    mSummaryPathGroup.attach(pages);
    for (auto& group : mPathGroups) group->attach(pages);
    for (eParam p : kRegisterOrder) {
        // The slot holds base pointers, so each is cast back to the class buildParams created. For
        // f the XML kind decides which of the two float classes it is.
        if (CRegParamBaseTemplate<bool>* b = mParams[p].b) static_cast<CWipeBoolParam*>(b)->attach(pages);
        if (CRegParamBaseTemplate<int16_t>* s = mParams[p].s) static_cast<CWipeShortParam*>(s)->attach(pages);
        if (mParams[p].xmlKind == kXmlRegIntrp) static_cast<CWipeFloatParam*>(mParams[p].f)->attach(pages);
        if (mParams[p].xmlKind == kXmlDRegIntrp) static_cast<CWipePositionParam*>(mParams[p].f)->attach(pages);
    }
}

// ---- messages and events ----

uint32_t CFrFeatureComplexWipe::processMsg(CFrameMsg& msg)
{
    // Handled here because the base does not know the positioners. A first argument of 0 means
    // 16:9 and becomes format 1. The second is narrowed to a signed 16-bit number, so 0xFFFF
    // arrives as -1 and changeAspectRatio rejects it.
    if (msg.mOpType == kIOCOpTypeAspectRatioChange) {
        // The flag is true for a 4:3 system.
        changeAspectRatio(msg.mArg[0] == 0 ? 1 : 0, int16_t(msg.mArg[1]));
        // Fault mended: the change was made, so it is a success.
        return kIOCSuccess;
    }
    return CFrSubFeature::processMsg(msg);
}

CopySwapItem CFrFeatureComplexWipe::copySwapItem(const CFrameMsg& msg)
{
    // By message: the copy mask only, mode 0.
    return CopySwapItem{this, uint16_t(msg.mArg[3]), 0, 0, 0};
}

void CFrFeatureComplexWipe::enjoyEvent(CpiEventData* eventData)
{
    // Events for other devices are dropped before they are counted.
    if (eventData == nullptr || eventData->mDeviceID.getIDValue() != getDID().getIDValue()) return;
    // Counts each event for this device, including those that are neither a store nor a recall.
    ++mEvents;
    if (eventData->mEventID != kEIDWipeMemoryStore && eventData->mEventID != kEIDWipeMemoryRecall) return;
    // The slot: the first data word (big-endian); without a whole word
    // nothing is read.
    const uint8_t* data = eventData->getData();
    if (data == nullptr || eventData->getDataSize() < 2) return;
    // Bytes 0x00 0x03 give slot 3. The bytes are combined by hand, so the result does not depend
    // on the host's byte order.
    const uint16_t slot = uint16_t(data[0] << 8 | data[1]);
    if (slot >= kNumMemories) return;
    CMemory& memory = mWipeMemories[slot];
    if (eventData->mEventID == kEIDWipeMemoryStore) {
        // Takes the current values of the parameters only; path groups and split assignments are
        // not part of a wipe memory.
        for (int p = 0; p < kNumParams; ++p) {
            if (mParams[size_t(p)].b) memory.b[p] = mParams[size_t(p)].b->get();
            if (mParams[size_t(p)].s) memory.s[p] = mParams[size_t(p)].s->get();
            if (mParams[size_t(p)].f) memory.f[p] = mParams[size_t(p)].f->get();
        }
        return;
    }
    // Recall sets the values in register order rather than in the object's order used for storing.
    // A slot never stored holds the defaults from the constructor, so recalling it resets the wipe
    // parameters.
    for (eParam p : kRegisterOrder) {
        if (mParams[p].b) mParams[p].b->set(memory.b[p]);
        if (mParams[p].s) mParams[p].s->set(memory.s[p]);
        if (mParams[p].f) mParams[p].f->set(memory.f[p]);
    }
}

// Only the texture group comes back from the scratch register; the other parameters and the path
// groups keep their values.
void CFrFeatureComplexWipe::recallFromScratch() { recallTextureGroup(CEMemReg{kRegScratch, 0}); }

// ---- aspect ratio and path summary ----

void CFrFeatureComplexWipe::changeAspectRatio(int32_t format, int32_t changeType)
{
    // Change type 0 only selects the range, 1 also scales the positions, and 2 also resets them to
    // their default. Another type is reported and changes nothing, the range included.
    if (changeType < 0 || changeType > 2) {
        std::cout << "CFrFeatureComplexWipe::changeAspectRatio(): illegal aspect ratio change type '" << changeType
                  << "'!" << std::endl;
        return;
    }
    const bool wide = format == 1;
    const uint16_t aspect = wide ? kAspectRatio16X9 : kAspectRatio4X3;
    // The range is selected before a position is set, since a scaled value may fit only the new
    // one: 16 in 4:3 becomes 64, far outside +-16.
    mPositionerHoriz->selectAspect(aspect);
    mPositionerVert->selectAspect(aspect);
    if (changeType == 1) {
        // Keeps the same relative place on the screen: 8 of 16 across becomes 32 of 64, and 6 of
        // 12 down becomes 18 of 36. The factor is applied on every call without comparing with the
        // previous format, so type 1 is meant for a real change of format.
        mPositionerHoriz->set(mPositionerHoriz->get() * (wide ? 4.0f : 0.25f));
        mPositionerVert->set(mPositionerVert->get() * (wide ? 3.0f : float(1.0 / 3.0)));
    } else if (changeType == 2) {
        // The default is read after selectAspect, so it is that of the selected range; it is 0 for
        // both.
        mPositionerHoriz->set(mPositionerHoriz->getFactoryDefault());
        mPositionerVert->set(mPositionerVert->getFactoryDefault());
    }
}

void CFrFeatureComplexWipe::syncPathGroup(const bool* holds)
{
    // The pointer carries three cases: null does nothing, true summarises the path holds, false
    // the path types.
    if (holds == nullptr) return;
    CKfPathGroup* groups[kNumValueGroups];
    for (int g = 0; g < kNumValueGroups; ++g) groups[g] = mPathGroups[size_t(g)].get();
    if (*holds) {
        auto* hold = mSummaryPathGroup.getPathHold();
        if (hold == nullptr) return;
        // The summary holds only if every value group holds. Starting from the first group is
        // enough: if it holds and another does not, the result turns false, and if it does not
        // hold, the result is false already.
        bool value = groups[0]->getPathHold()->get();
        for (CKfPathGroup* g : groups)
            if (g->getPathHold()->get() != value) value = false;
        const bool before = hold->get();
        hold->set(value);
        // The M/E is told only when the summary really changed, which spares it a new summary for
        // each change within the groups.
        if (before != value && mOwnerME != nullptr) mOwnerME->summarizePathHolds();
    } else {
        auto* type = mSummaryPathGroup.getPathType();
        if (type == nullptr) return;
        // One type is derived from the five groups together; as with the holds, the M/E hears of
        // it only on a difference.
        const int16_t value = pathsummary::pathType(groups);
        const int16_t before = type->get();
        type->set(value);
        if (before != value && mOwnerME != nullptr) mOwnerME->summarizePathTypes();
    }
}

void CFrFeatureComplexWipe::pathChange(uint8_t hold)
{
    // Counts the notifications, whether or not the summary changes. A nonzero argument means that
    // a hold changed, zero that a path type did.
    ++mPathChanges;
    const bool holds = hold != 0;
    syncPathGroup(&holds);
}

// ---- register groups and the header ----

void CFrFeatureComplexWipe::recallTextureGroup(CEMemReg reg)
{
    // Recalls the ten parameters alone; no path group is recalled with them.
    for (eParam p : kTextureGroup) recallParam(p, reg);
}

void CFrFeatureComplexWipe::recallWipeGroup(CEMemReg reg, const uint16_t* mask)
{
    // Register positions 0 to 10, aspect to pattern. The texture parameters that follow are left
    // to recallTextureGroup.
    for (int i = 0; i < kWipeFirstPartEnd; ++i) recallParam(kRegisterOrder[i], reg);
    mSummaryPathGroup.recallRegister(reg);
    // With bit 0x10 in the mask the recall ends after the first part and the summary group: a mask
    // of 0x10 leaves pattern mix, repeats, modulation, split offset, the split assignments and the
    // value path groups untouched. A null mask recalls them.
    if (mask != nullptr && (*mask & 0x10u) != 0) return;
    for (int i = kWipeSecondPartBegin; i < kNumParams; ++i) recallParam(kRegisterOrder[i], reg);
    mSplitAssign.recallRegister(reg);
    mSplitLayeredAssign.recallRegister(reg);
    for (auto& group : mPathGroups) group->recallRegister(reg);
}

void CFrFeatureComplexWipe::saveRegisterHeader(CNVXmlNodeRef node)
{
    // The header is handled in register mode 1 only; in other modes nothing is written.
    if (gRegisterTarget.mMode != 1) return;
    SectionXML section{"ComplexWipe", mSecondText, "obj", {}};
    xmlWriteSection(node, section);
    // Without a section node there is nowhere to put the two assignments.
    if (section.node.isNull()) return;
    saveRegParam<CRegHdrTag>(section.node, mSplitAssign);
    saveRegParam<CRegHdrTag>(section.node, mSplitLayeredAssign);
}

void CFrFeatureComplexWipe::loadRegisterHeader(CNVXmlNodeRef node)
{
    if (gRegisterTarget.mMode != 1) return;
    SectionXML section{"ComplexWipe", mSecondText, "obj", {}};
    // A null parent is tested first, so readSection is called only with a real node. In either
    // failing case the section is set to null and the loads below still run.
    if (node.isNull() || !CNVXmlDoc::instance().readSection(node, section)) section.node = CNVXmlNodeRef();
    // A missing section or element resets the value to the default.
    loadRegParam<CRegHdrTag>(section.node, mSplitAssign);
    loadRegParam<CRegHdrTag>(section.node, mSplitLayeredAssign);
}

// ---- register XML ----

template <class Group, class Param>
void CFrFeatureComplexWipe::forEachXmlMember(Group&& group, Param&& param)
{
    // Saving and loading both go through this walk, so their order cannot drift apart. The
    // aspect/rotation and positioner groups come before the parameters, the other three value
    // groups and the summary after them. The tag passed with a parameter is an empty selector
    // whose type chooses the element form.
    group(*mPathGroups[kGroupAspectRotation]);
    group(*mPathGroups[kGroupPositioner]);
    for (eParam p : kRegisterOrder) {
        const CParamSlot& slot = mParams[p];
        if (slot.b) param(*slot.b, CRegParamTag());
        if (slot.s) param(*slot.s, CRegParamTag());
        if (slot.xmlKind == kXmlRegIntrp) param(*static_cast<CWipeFloatParam*>(slot.f), CRegIntrpTag());
        if (slot.xmlKind == kXmlDRegIntrp) param(*static_cast<CWipePositionParam*>(slot.f), CDRegIntrpTag());
    }
    group(*mPathGroups[kGroupModulation]);
    group(*mPathGroups[kGroupMix]);
    group(*mPathGroups[kGroupSplitOffset]);
    group(mSummaryPathGroup);
}

void CFrFeatureComplexWipe::writeRegisterXml(CNVXmlNodeRef element)
{
    // The generic lambda turns the tag's type into the template argument of saveRegParam, so one
    // callback serves the four parameter classes.
    forEachXmlMember([&](CKfPathGroup& g) { saveObjNode(element, g); },
                     [&](auto& p, auto tag) { saveRegParam<decltype(tag)>(element, p); });
}

void CFrFeatureComplexWipe::readRegisterXml(CNVXmlNodeRef element)
{
    forEachXmlMember([&](CKfPathGroup& g) { loadObjNode(element, g); },
                     [&](auto& p, auto tag) { loadRegParam<decltype(tag)>(element, p); });
}

// ---- copy/swap text ----

bool CFrFeatureComplexWipe::textureGroupAsked(bool reading) const
{
    // Asked for by bit 1 of the mask or by mode. Writing uses the even mode and reading the odd
    // one after it: 10 and 11 for this group alone, 22 and 23 for both groups.
    const uint32_t mode = mValueB;
    return (mValueA & 2u) != 0 || mode == (reading ? 11u : 10u) || mode == (reading ? 23u : 22u);
}

bool CFrFeatureComplexWipe::wipeGroupAsked(bool reading) const
{
    // Same scheme as the texture group, with bit 0 of the mask and modes 16 and 17. A mask of 3
    // asks for both groups.
    const uint32_t mode = mValueB;
    return (mValueA & 1u) != 0 || mode == (reading ? 17u : 16u) || mode == (reading ? 23u : 22u);
}

void CFrFeatureComplexWipe::writeValue(std::ostream& out, eParam p, char separator)
{
    const CParamSlot& slot = mParams[p];
    // The flag stays set on the stream after the call, so a bool streamed later is also written as
    // true or false.
    out << std::boolalpha;
    // Tested first because these parameters also have an f pointer and would otherwise reach the
    // last branch.
    if (isCurrentValueInText(p)) {
        numbertext::putFloat(out, slot.f->get());
    } else if (slot.b) {
        writeParamValue(out, *slot.b);
    } else if (slot.s) {
        writeParamValue(out, *slot.s);
    } else {
        writeParamValue(out, *slot.f);
    }
    out << separator;
}

bool CFrFeatureComplexWipe::readValue(std::istream& in, eParam p)
{
    const CParamSlot& slot = mParams[p];
    if (isCurrentValueInText(p)) {
        float value = 0.0f;
        // On unreadable text the parameter keeps its value, since set() is reached only after a
        // number was read.
        if (!(in >> value)) return false;
        slot.f->set(value);
        in >> std::ws;
        // If the number was the last thing in the text, skipping the white space behind it can set
        // failbit. That is no error, so the bit is cleared; eofbit and badbit stay, and a further
        // read at the end still fails.
        in.clear(in.rdstate() & ~std::ios::failbit);
        return !in.bad();
    }
    if (slot.b) return readStateValue(in, *slot.b);
    if (slot.s) return readStateValue(in, *slot.s);
    return readStateValue(in, *slot.f);
}

void CFrFeatureComplexWipe::writeText(std::ostream& out)
{
    // Both groups can be asked for at once; the texture group then comes first, and readText
    // expects the same sequence.
    if (textureGroupAsked(false)) {
        // The path group of the rotation angle goes ahead of the texture values. If the wipe group
        // is written too, it appears again among the value groups at the end.
        copySwapSave(out, CopySwapItem{mPathGroups[kGroupAspectRotation].get()});
        for (size_t i = 0; i < std::size(kTextureGroup); ++i)
            writeValue(out, kTextureGroup[i], i + 1 < std::size(kTextureGroup) ? '\t' : '\n');
    }
    if (wipeGroupAsked(false)) {
        for (int i = 0; i < kWipeFirstPartEnd; ++i)
            writeValue(out, kRegisterOrder[i], i + 1 < kWipeFirstPartEnd ? '\t' : '\n');
        copySwapSave(out, CopySwapItem{&mSummaryPathGroup});
        for (int i = kWipeSecondPartBegin; i < kNumParams; ++i)
            writeValue(out, kRegisterOrder[i], i + 1 < kNumParams ? '\t' : '\n');
        // The split assignments have a line of their own after the second part; they are no
        // eParam, so the loops above do not cover them.
        writeParamValue(out, mSplitAssign) << '\t';
        writeParamValue(out, mSplitLayeredAssign) << '\n';
        for (auto& group : mPathGroups) copySwapSave(out, CopySwapItem{group.get()});
    }
}

bool CFrFeatureComplexWipe::readText(std::istream& in)
{
    // Reads in the order of writeText. A value that cannot be read ends the call at once, and the
    // values set before it stay changed.
    if (textureGroupAsked(true)) {
        copySwapLoad(in, CopySwapItem{mPathGroups[kGroupAspectRotation].get()});
        for (eParam p : kTextureGroup)
            if (!readValue(in, p)) return false;
    }
    if (wipeGroupAsked(true)) {
        for (int i = 0; i < kWipeFirstPartEnd; ++i)
            if (!readValue(in, kRegisterOrder[i])) return false;
        copySwapLoad(in, CopySwapItem{&mSummaryPathGroup});
        for (int i = kWipeSecondPartBegin; i < kNumParams; ++i)
            if (!readValue(in, kRegisterOrder[i])) return false;
        if (!readStateValue(in, mSplitAssign) || !readStateValue(in, mSplitLayeredAssign)) return false;
        for (auto& group : mPathGroups) copySwapLoad(in, CopySwapItem{group.get()});
    }
    // The results of copySwapLoad are not looked at one by one; a failure in the last sections
    // shows here in the stream's state.
    return !in.fail();
}

// ---- the generator ----

CFrFeatureComplexWipeGen::CEMemPart::CEMemPart(CFrFeatureComplexWipeGen& gen, const CDeviceID& did)
    : CSublevelFeatureIface(did, "ComplexWipeGen"), mGen(gen)
{
    // The register operations below work only if the generator has a wipe; without one each call
    // does nothing.
    mSecondText = frfeature::idTextOrHex("", did);
}

void CFrFeatureComplexWipeGen::CEMemPart::recallFromRequest(const CEMemRecallRequest& request)
{
    if (mGen.mWipe) mGen.mWipe->recallFromRequest(request);
}

void CFrFeatureComplexWipeGen::CEMemPart::learnRegister(const CEMemLearnRequest& request)
{
    if (mGen.mWipe) mGen.mWipe->learnRegister(request);
}

void CFrFeatureComplexWipeGen::CEMemPart::recallRegister(const CEMemReg& reg)
{
    if (mGen.mWipe) mGen.mWipe->recallRegister(reg);
}

void CFrFeatureComplexWipeGen::CEMemPart::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    if (mGen.mWipe) mGen.mWipe->copyRegister(from, to);
}

void CFrFeatureComplexWipeGen::CEMemPart::swapWithUserDefault(const CEMemReg& reg)
{
    if (mGen.mWipe) mGen.mWipe->swapWithUserDefault(reg);
}

void CFrFeatureComplexWipeGen::CEMemPart::swapCurrentWithUserDefault()
{
    if (mGen.mWipe) mGen.mWipe->swapCurrentWithUserDefault();
}

void CFrFeatureComplexWipeGen::CEMemPart::workingBuffer(int mode)
{
    // Passes on modes 0, 1, 2 and 5 only; another mode is ignored.
    if (mGen.mWipe && (mode == 0 || mode == 1 || mode == 2 || mode == 5)) mGen.mWipe->workingBuffer(mode);
}

void CFrFeatureComplexWipeGen::CEMemPart::writeRegisterXml(CNVXmlNodeRef element)
{
    // The wipe is written as an object node of its own inside the generator's element, and
    // readRegisterXml looks for it there.
    if (mGen.mWipe) saveObjNode(element, *mGen.mWipe);
}

void CFrFeatureComplexWipeGen::CEMemPart::readRegisterXml(CNVXmlNodeRef element)
{
    if (mGen.mWipe) loadObjNode(element, *mGen.mWipe);
}

CFrFeatureComplexWipeGen::CFrFeatureComplexWipeGen(const CDeviceID& did, const CFrameID& fid, ResourceMgr*,
                                                   ObjMap& registry, CFrFeatureComplexWipe* wipe)
    : CMEPartShell("CFrFeatureComplexWipeGen", did, fid),
      mEMemPart(*this, did),
      mWipe(wipe),
      mSublevel(CDeviceID::makeChildID(did, 1), fid, registry, &mEMemPart)
{
    // The wipe's values live in the page store of this generator's sublevel, so the attachment has
    // to wait until mSublevel is built.
    if (mWipe) mWipe->attachRegisters(mSublevel.getPages());
}

// Null if there is no wipe or the wipe has no M/E; callers have to test the result.
CFrFeatureME* CFrFeatureComplexWipeGen::ownerME() const { return mWipe ? mWipe->getME() : nullptr; }

uint32_t CFrFeatureComplexWipeGen::processMsg(CFrameMsg& msg)
{
    // The ready message is the one operation accepted here, and the sublevel's answer is returned.
    // Other operations are reported as unsupported.
    if (msg.mOpType == kIOCOpTypeIOCReadySet) {
        trace(kTraceReady);
        return mSublevel.deliver(msg);
    }
    return framemsg::reportUnsupportedOpType(getName());
}

void CFrFeatureComplexWipeGen::enjoyEvent(CpiEventData* eventData)
{
    // The wipe itself checks whether the event carries its identifier.
    if (mWipe) mWipe->enjoyEvent(eventData);
}

uint32_t CFrFeatureComplexWipeGen::suiteAssign(uint32_t suite)
{
    // Without a valid sublevel number the suite is not passed on, and the "no sublevel" number is
    // returned in place of a status.
    if (getSublevelId() == CSublevelFeatureIface::kNoSublevelType) return CSublevelFeatureIface::kNoSublevelType;
    mSublevel.suiteAssign(suite);
    return kIOCSuccess;
}

uint32_t CFrFeatureComplexWipeGen::suiteRelease(uint32_t suite)
{
    if (getSublevelId() == CSublevelFeatureIface::kNoSublevelType) return CSublevelFeatureIface::kNoSublevelType;
    mSublevel.suiteRelease(suite);
    return kIOCSuccess;
}

void CFrFeatureComplexWipeGen::assignSuite(uint32_t suite)
{
    // The shell's own assignment comes first, then the sublevel's. The result is dropped, so a
    // generator without a sublevel is silently left out.
    CMEPartShell::assignSuite(suite);
    suiteAssign(suite);
}

void CFrFeatureComplexWipeGen::releaseSuite(uint32_t suite)
{
    CMEPartShell::releaseSuite(suite);
    suiteRelease(suite);
}

uint16_t CFrFeatureComplexWipeGen::getSublevelId() const
{
    CFrFeatureME* me = ownerME();
    if (me == nullptr) return CSublevelFeatureIface::kNoSublevelType;
    // Work buffers 0 to 4 are spaced 16 apart from 132, so buffer 0 gives 132, buffer 2 gives 164
    // and buffer 4 gives 196. Buffer 10 has the fixed number 216, and the others have no sublevel.
    const uint32_t wb = me->complexWipeWorkBuffer();
    if (wb <= 4) return uint16_t(132 + 16 * wb);
    if (wb == 10) return 216;
    return CSublevelFeatureIface::kNoSublevelType;
}

void CFrFeatureComplexWipeGen::getLevelLabel(std::string& label) const
{
    // Indices are counted from 0 and shown from 1. Pair 0 on M/E number 1 with work buffer 2 gives
    // "MEwb:2 log:3 Wipe1", and with work buffer 10 it gives "EDPM1 Wipe1". Without an M/E both
    // numbers are shown as 1.
    const std::string n = std::to_string(getPairIndex() + 1);
    CFrFeatureME* me = ownerME();
    std::string text;
    if (getSublevelId() == 216) {
        text = "EDPM" + n;
    } else {
        const uint32_t meNumber = me ? me->getMENumber() : 0;
        const uint32_t wb = me ? me->complexWipeWorkBuffer() : 0;
        text = "MEwb:" + std::to_string(meNumber + 1) + " log:" + std::to_string(wb + 1);
    }
    label = text + " Wipe" + n;
}

CEMemLevel* CFrFeatureComplexWipeGen::getLevel() const
{
    CFrFeatureME* me = ownerME();
    // The level belongs to the M/E and is looked up by pair index; the result is null without an
    // M/E.
    return me ? me->complexWipeLevel(int(getPairIndex())) : nullptr;
}

bool CFrFeatureComplexWipeGen::isMEBankFeature() const
{
    CFrFeatureME* me = ownerME();
    // False only for M/E number 4, counted from 0; a generator without an M/E counts as a bank
    // feature.
    return me == nullptr || me->getMENumber() != 4;
}
