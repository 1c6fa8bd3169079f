/*
 * Drives a keyer's wipe settings through one row table, kMembers: recalls, register XML and
 * copy/swap text each walk it in a given row order. The constructor fills the register list from
 * the table, puts the positions into their 16:9 ranges and enters eleven parameters in the keyer's
 * registry; the destructor takes them out again. Two inherited words steer the text, mValueA as
 * the mode and mValueB as the action, so both must be set before writeText or readText runs. A
 * captured state carries the eleven values but neither the path group nor the picture format.
 */
#include "features/subfeatures/FrFeatureSimpleWipe.h"

#include <iostream>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/EMemReg.h"
#include "emem/EMemXml.h"
#include "features/me/KeyerState.h"

namespace {

using W = CFrFeatureSimpleWipe;
constexpr uint16_t kPathIndex = 0;
// 16:9 extents are four (horizontal) and three (vertical) times 4:3's.
constexpr float kHoriz43 = 16.0f, kVert43 = 12.0f, kHoriz169 = 64.0f, kVert169 = 36.0f;
// Each factor is the ratio of the two extents on its axis, 64 / 16 = 4 and 36 / 12 = 3, and the
// narrow ones are the inverses. An edge of one range therefore lands on the edge of the other: 36
// * 0.33333334 rounds to 12 in float. Change them together with the extents above.
constexpr float kToWideX = 4.0f, kToWideY = 3.0f, kToNarrowX = 0.25f, kToNarrowY = 0.33333334f;

// Row indexes of kMembers.
enum eRow : uint8_t {
    // The values must match the rows of kMembers one for one, since the orders below use them as
    // plain indexes; a row moved in one place alone would make a recall reach another member.
    kRowPath, kRowPattern, kRowPosMode, kRowVert, kRowHoriz, kRowRotOn, kRowRotMode, kRowSpeed, kRowMagnitude,
    kRowAngle, kRowAspectOn, kRowAspectRatio,
};

// The short form (and the rotation recall): path group, rotation on, angle.
constexpr CSubFeatureOrder<W::kNumRegMembers> kShortForm{3, {kRowPath, kRowRotOn, kRowAngle}};
// The long form (and recallAll): the eleven values, then the path group.
constexpr CSubFeatureOrder<W::kNumRegMembers> kLongForm{
    12, {kRowAspectOn, kRowAspectRatio, kRowRotOn, kRowRotMode, kRowAngle, kRowMagnitude, kRowSpeed, kRowPosMode,
         kRowHoriz, kRowVert, kRowPattern, kRowPath}};

void recallRows(W& wipe, const CSubFeatureOrder<W::kNumRegMembers>& order, const CEMemReg& reg)
{
    // Follows the order's sequence, not the table's, and stops at mCount, so a count has to agree
    // with its list: with kShortForm it is 3 and the unused tail of the array is not read.
    for (uint8_t i = 0; i < order.mCount; ++i) W::kMembers.mRows[order.mRow[i]].mRegOps(wipe).recallRegister(reg);
}

}  // namespace

const CSubFeatureTable<W, W::kNumRegMembers> W::kMembers = {
    {{
        subfeature::object<&W::mPathGroup>(),
        subfeature::value<CRegParamTag, &W::mPattern>(),
        subfeature::value<CRegParamTag, &W::mPositionerMode>(),
        subfeature::value<CDRegIntrpTag, &W::mPositionerVert>(),
        subfeature::value<CDRegIntrpTag, &W::mPositionerHoriz>(),
        subfeature::value<CRegParamTag, &W::mRotationOn>(),
        subfeature::value<CRegParamTag, &W::mRotationMode>(),
        subfeature::value<CRegIntrpTag, &W::mRotationSpeed>(),
        subfeature::value<CRegIntrpTag, &W::mRotationMagnitude>(),
        subfeature::value<CRegIntrpTag, &W::mRotationAngle>(),
        subfeature::value<CRegParamTag, &W::mAspectOn>(),
        subfeature::value<CRegIntrpTag, &W::mAspectRatio>(),
    }},
    {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    kLongForm,
    kShortForm,
};

// The path group is handed by reference to the interpolating parameters. Members are built in the
// order of their declaration, so mPathGroup has to stay declared ahead of them.
CFrFeatureSimpleWipe::CFrFeatureSimpleWipe(const CDeviceID& keyerDID, ResourceMgr* resourceMgr, ObjMap& registry)
    : CFrSubFeature("CFrFeatureSimpleWipe", "SimpleWipe", keyerDID, CFrameID()),
      mRegistry(registry),
      mAspectOn(kPIDWipeAspectOn, false),
      mPathGroup(CDeviceID::makeKeyerPathID(keyerDID, kPathIndex), resourceMgr, registry, 0, -32768, 32767),
      mAspectRatio(mPathGroup, kPIDWipeAspectRatio, 0.0f, -1.0f, 1.0f),
      mRotationOn(kPIDWipeRotationOn, false),
      mRotationAngle(mPathGroup, kPIDWipeRotationAngle, 0.0f, -5.0f, 5.0f),
      mRotationMagnitude(mPathGroup, kPIDWipeRotationMagnitude, 0.0f, -1000.0f, 1000.0f),
      mRotationSpeed(mPathGroup, kPIDWipeRotationSpeed, 0.0f, -1000.0f, 1000.0f),
      mRotationMode(kPIDWipeRotationMode, 0, 0, 3),
      mPositionerMode(kPIDWipePositionerMode, 1, 0, 2),
      mPositionerHoriz(mPathGroup, kPIDWipePositionerHoriz, 0.0f, -kHoriz43, kHoriz43, 0.0f, -kHoriz169, kHoriz169,
                       false),
      mPositionerVert(mPathGroup, kPIDWipePositionerVert, 0.0f, -kVert43, kVert43, 0.0f, -kVert169, kVert169, false),
      mPattern(kPIDWipePattern, 37, 0, 60)
{
    kMembers.fillRegMembers(*this, mRegMembers);
    setRegMembers(mRegMembers.data(), mRegMembers.size());
    // Format 1 with type 2 selects the 16:9 ranges and the factory defaults, so range and value
    // agree before the parameters are registered.
    changeAspectRatio(1, 2);
    for (CParam* p : std::initializer_list<CParam*>{&mAspectOn, &mAspectRatio, &mRotationOn, &mRotationMode,
                                                    &mRotationAngle, &mRotationMagnitude, &mRotationSpeed,
                                                    &mPositionerMode, &mPositionerHoriz, &mPositionerVert,
                                                    &mPattern}) {
        mRegistry.registerObj(keyerDID, p, this);
    }
    mPositionerHoriz.setWrap(true);
    mPositionerVert.setWrap(true);
}

CFrFeatureSimpleWipe::~CFrFeatureSimpleWipe()
{
    // Has to name the same eleven parameters the constructor registered, or the registry would
    // keep a pointer to a member that is gone.
    for (uint16_t pid : {kPIDWipeAspectOn, kPIDWipeAspectRatio, kPIDWipeRotationOn, kPIDWipeRotationMode,
                         kPIDWipeRotationAngle, kPIDWipeRotationMagnitude, kPIDWipeRotationSpeed,
                         kPIDWipePositionerMode, kPIDWipePositionerHoriz, kPIDWipePositionerVert, kPIDWipePattern}) {
        mRegistry.unregisterObj(pid, getDID());
    }
}

void CFrFeatureSimpleWipe::changeAspectRatio(int16_t format, int16_t changeType)
{
    const bool wide = format == 1;
    const uint16_t aspect = wide ? kAspectRatio16X9 : kAspectRatio4X3;
    // The ranges change before the values do, because a value for the new format can lie outside
    // the old range: 16 in 4:3 becomes 64 in 16:9, beyond the 4:3 limit of 16.
    mPositionerHoriz.selectAspect(aspect);
    mPositionerVert.selectAspect(aspect);
    switch (changeType) {
    case 0:
        break;
    case 1:
        // The factor depends on the new format alone, so type 1 is meant for a real change of
        // format: a second call with format 1 would multiply the position by 4 again.
        mPositionerHoriz.set(mPositionerHoriz.get() * (wide ? kToWideX : kToNarrowX));
        mPositionerVert.set(mPositionerVert.get() * (wide ? kToWideY : kToNarrowY));
        break;
    case 2:
        mPositionerHoriz.set(mPositionerHoriz.getFactoryDefault());
        mPositionerVert.set(mPositionerVert.getFactoryDefault());
        break;
    default:
        std::cout << "CFrFeatureSimpleWipe::changeAspectRatio(): illegal aspect ratio change type '" << changeType
                  << "'!" << std::endl;
        break;
    }
}

void CFrFeatureSimpleWipe::recallRotation(const CEMemReg& reg) { recallRows(*this, kShortForm, reg); }

void CFrFeatureSimpleWipe::recallAll(const CEMemReg& reg) { recallRows(*this, kLongForm, reg); }

void CFrFeatureSimpleWipe::writeRegisterXml(CNVXmlNodeRef element) { kMembers.saveXml(*this, element); }

void CFrFeatureSimpleWipe::readRegisterXml(CNVXmlNodeRef element) { kMembers.loadXml(*this, element); }

void CFrFeatureSimpleWipe::writeText(std::ostream& out)
{
    out << std::boolalpha;
    // The mode is tested ahead of the action, so mode 12 gives the short form even with action 16.
    if (mValueA == 0 || mValueA == kModeRotation) {
        kMembers.writeText(*this, out, kShortForm);
    } else if (mValueB == kActionWriteAll) {
        kMembers.writeText(*this, out, kLongForm);
    }
}

bool CFrFeatureSimpleWipe::readText(std::istream& in)
{
    bool good = true;
    // Makes the same choice as writeText, with the read action. If neither branch applies, nothing
    // is consumed and the stream's state alone decides the result.
    if (mValueA == 0 || mValueA == kModeRotation) {
        good = kMembers.readText(*this, in, kShortForm);
    } else if (mValueB == kActionReadAll) {
        good = kMembers.readText(*this, in, kLongForm);
    }
    return good && !in.fail();
}

void CFrFeatureSimpleWipe::captureState(SmpleWipeState& state) const
{
    state.mPattern = mPattern.get();
    state.mPosMode = uint16_t(mPositionerMode.get());
    state.mPosVert = mPositionerVert.get();
    state.mPosHoriz = mPositionerHoriz.get();
    state.mRotOn = mRotationOn.get();
    state.mRotMode = mRotationMode.get();
    state.mRotSpeed = mRotationSpeed.get();
    state.mRotMag = mRotationMagnitude.get();
    state.mRotAngle = mRotationAngle.get();
    state.mAspectOn = mAspectOn.get();
    state.mAspectRatio = mAspectRatio.get();
}

// The positions go in as stored, so the format should be set first: a horizontal 40 captured in
// 16:9 does not fit the range of -16 to 16 that is in force for 4:3.
void CFrFeatureSimpleWipe::applyState(const SmpleWipeState& state)
{
    mPattern.set(state.mPattern);
    mPositionerMode.set(int16_t(state.mPosMode));
    mPositionerVert.set(state.mPosVert);
    mPositionerHoriz.set(state.mPosHoriz);
    mRotationOn.set(state.mRotOn);
    mRotationMode.set(state.mRotMode);
    mRotationSpeed.set(state.mRotSpeed);
    mRotationMagnitude.set(state.mRotMag);
    mRotationAngle.set(state.mRotAngle);
    mAspectOn.set(state.mAspectOn);
    mAspectRatio.set(state.mAspectRatio);
}

void CFrFeatureSimpleWipe::attachRegisters(CEMemPageStore& pages) { kMembers.attach(*this, pages); }
