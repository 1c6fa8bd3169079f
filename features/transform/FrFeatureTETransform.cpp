/*
 * Keeps the locate, axis, size, perspective, aspect, spin and rotation of a picture as parameters
 * in path groups and fills one set of transform values from them. Set operations arrive by PID:
 * locate and axis views and absolute angles are changed and marked pending under a shared mutex,
 * while spin, size and post sets go straight to their parameter. fillTransformValues folds what is
 * pending into the stored parameters and copies them to mValues; updateSourceTargetParams
 * recomputes the displayed source and target views from the matrices in mState, and the next fold
 * relies on those views. Register operations and the XML and text forms walk fixed lists of the
 * stored members set up in the constructor.
 */
#include "features/transform/FrFeatureTETransform.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <locale>
#include <map>
#include <sstream>
#include <utility>

#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/AdtParam.h"
#include "emem/EMemXml.h"
#include "features/me/FrFeatureME.h"
#include "emem/Quaternion.h"
#include "frame/runtime/SyncObjects.h"

namespace {

// The range −kMax to kMax covers every finite float, so among the rows below only those limited to
// 0 to 100 (size, post scale and the three aspect rows) have a limit that matters in practice.
constexpr float kMax = std::numeric_limits<float>::max();
constexpr float kPerspectiveMin = 1e-20f;
constexpr float kPerspectiveMax = 100.0f;
constexpr float kPerspective4x3 = 0.06f;
constexpr float kPerspective16x9 = 0.0164f;
// Values the path groups of the feature are built with (not used by them).
constexpr int16_t kGroupArg0 = 0, kGroupArg1 = -32768, kGroupArg2 = 32767;
// The summary of path types that differ.
constexpr int16_t kMixedPathTypes = 4;
// Sizes up to this make the picture invisible.
constexpr double kVisibleSize = 0.0001;

constexpr uint32_t kSU = kParamTypeScreenUnit;
constexpr uint32_t kFl = kParamTypeFloat;

// The parameters in the order they are built (and entered in the registry).
enum eRow {
    // These numbers are positions in kRows and nothing checks them against the table. A row
    // inserted there shifts each later start here and kRowCount with it. For example, rows 18 to
    // 23 become mLocate, the axis point in elements 0 to 2 and the locate in 3 to 5.
    kRowAxisDisplay = 0,
    kRowLocateSourceDisplay = 6,
    kRowLocateTargetDisplay = 9,
    kRowRotateDisplay = 12,
    kRowLocate = 18,
    kRowVanishingPoint = 24,
    kRowSize = 26,
    kRowPost = 27,
    kRowAspect = 30,
    kRowSpin = 33,
    kRowCount = 39,
};

// The columns are PID, name, value type, default, minimum, maximum, detent step and path group.
// The group counts from 1, and 0 marks a display row that belongs to no group. A PID of 0 marks a
// stored parameter that has a name instead; such a row is skipped when the parameters are
// unregistered.
const CTEParamRow kRows[kRowCount] = {
    {kPIDTELocateAxisXSource, "", kSU, 0, -kMax, kMax, 1, 0},
    {kPIDTELocateAxisYSource, "", kSU, 0, -kMax, kMax, 1, 0},
    {kPIDTELocateAxisZSource, "", kSU, 0, -kMax, kMax, 1, 0},
    {kPIDTELocateAxisXTarget, "", kSU, 0, -kMax, kMax, 1, 0},
    {kPIDTELocateAxisYTarget, "", kSU, 0, -kMax, kMax, 1, 0},
    {kPIDTELocateAxisZTarget, "", kSU, 0, -kMax, kMax, 1, 0},
    {kPIDTELocateXSource, "", kSU, 0, -kMax, kMax, 1, 0},
    {kPIDTELocateYSource, "", kSU, 0, -kMax, kMax, 1, 0},
    {kPIDTELocateZSource, "", kSU, 0, -kMax, kMax, 25, 0},
    {kPIDTELocateXTarget, "", kSU, 0, -kMax, kMax, 1, 0},
    {kPIDTELocateYTarget, "", kSU, 0, -kMax, kMax, 1, 0},
    {kPIDTELocateZTarget, "", kSU, 0, -kMax, kMax, 25, 0},
    {kPIDTERotateXSource, "", kFl, 0, -kMax, kMax, 0.125f, 0},
    {kPIDTERotateYSource, "", kFl, 0, -kMax, kMax, 0.125f, 0},
    {kPIDTERotateZSource, "", kFl, 0, -kMax, kMax, 0.125f, 0},
    {kPIDTERotateXTarget, "", kFl, 0, -kMax, kMax, 0.125f, 0},
    {kPIDTERotateYTarget, "", kFl, 0, -kMax, kMax, 0.125f, 0},
    {kPIDTERotateZTarget, "", kFl, 0, -kMax, kMax, 0.125f, 0},
    {0, "Locate_X_Axis", kSU, 0, -kMax, kMax, 0, 2},
    {0, "Locate_Y_Axis", kSU, 0, -kMax, kMax, 0, 2},
    {0, "Locate_Z_Axis", kSU, 0, -kMax, kMax, 0, 2},
    {0, "Locate_X", kSU, 0, -kMax, kMax, 0, 2},
    {0, "Locate_Y", kSU, 0, -kMax, kMax, 0, 2},
    {0, "Locate_Z", kSU, 0, -kMax, kMax, 0, 2},
    {kPIDTEVanishingPointX, "", kSU, 0, -kMax, kMax, 1, 11},
    {kPIDTEVanishingPointY, "", kSU, 0, -kMax, kMax, 1, 11},
    {kPIDTESize, "", kFl, 1, 0, 100, 0.25f, 2},
    {kPIDTEPostLocateX, "", kSU, 0, -kMax, kMax, 1, 12},
    {kPIDTEPostLocateY, "", kSU, 0, -kMax, kMax, 1, 12},
    {kPIDTEPostScale, "", kFl, 1, 0, 100, 1, 12},
    {kPIDTEAspectX, "", kFl, 1, 0, 100, 0.25f, 10},
    {kPIDTEAspectY, "", kFl, 1, 0, 100, 0.25f, 10},
    {kPIDTEAspectRatio, "", kFl, 1, 0, 100, 1, 10},
    {kPIDTESpinXSource, "", kFl, 0, -kMax, kMax, 0.125f, 4},
    {kPIDTESpinYSource, "", kFl, 0, -kMax, kMax, 0.125f, 5},
    {kPIDTESpinZSource, "", kFl, 0, -kMax, kMax, 0.125f, 6},
    {kPIDTESpinXTarget, "", kFl, 0, -kMax, kMax, 0.125f, 7},
    {kPIDTESpinYTarget, "", kFl, 0, -kMax, kMax, 0.125f, 8},
    {kPIDTESpinZTarget, "", kFl, 0, -kMax, kMax, 0.125f, 9},
};

// Rows first .. first + N − 1 as display parameters of class P.
template <class P, std::size_t First, std::size_t... I>
std::array<P, sizeof...(I)> displayParams(std::index_sequence<I...>)
{
    // The detent step is not passed here, so display parameters need the setDetents call in the
    // constructor body. The stored parameters get theirs from the row when they are built.
    return {{P(kRows[First + I].mPID, false, kRows[First + I].mDefault, kRows[First + I].mMin,
               kRows[First + I].mMax)...}};
}

// Rows first .. first + N − 1 as interp parameters in their path groups.
template <std::size_t First, std::size_t... I>
std::array<CTEIntrpParam, sizeof...(I)> intrpParams(CKfPathGroup* groups, std::index_sequence<I...>)
{
    // The group number in the row is one higher than the array index: size has 2 and lands in
    // mPathGroups[1], the vanishing point has 11 and lands in mPathGroups[10] beside the
    // perspective. Display rows, with group 0, would index before the array and must not be passed
    // to this function.
    return {{CTEIntrpParam(groups[kRows[First + I].mPathGroup - 1], kRows[First + I])...}};
}

template <std::size_t First, std::size_t N>
std::array<CTEIntrpParam, N> intrpParams(CKfPathGroup* groups)
{
    return intrpParams<First>(groups, std::make_index_sequence<N>());
}

template <class P, std::size_t N>
void setDetents(std::array<P, N>& params, int first)
{
    for (std::size_t i = 0; i < N; ++i) {
        params[i].setDetentStep(kRows[first + i].mDetent);
    }
}

CKfPathGroup pathGroup(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry)
{
    return CKfPathGroup(did, resourceMgr, registry, kGroupArg0, kGroupArg1, kGroupArg2);
}

CKfPathGroup paramPathGroup(const CDeviceID& registrationDID, uint32_t index, ResourceMgr* resourceMgr,
                            ObjMap& registry)
{
    // Index 0 is used for mPathGroups[1], index 10 for mPathGroups[11]. The first group gets its
    // identifier from makeTEPathID instead, because it is the summary of the others.
    return pathGroup(CDeviceID::makeTEParamPathID(registrationDID, index), resourceMgr, registry);
}

// One mutex per own identifier for the program's life: features built with
// the same identifier (all partitions) share it. The table keeps them
// reachable; nothing deletes them.
CMutex* teMutex(const std::string& name)
{
    static CMutex tableMutex(false, nullptr);
    // The map is allocated and left alive on purpose of lifetime: no destructor runs for it at
    // exit, so a mutex pointer held by a feature stays valid until the program ends.
    static std::map<std::string, CMutex*>* table = new std::map<std::string, CMutex*>();
    // Lookup and creation have to be one step. Without the guard two features built at the same
    // time with one name could each create a mutex and then not exclude each other.
    CSyncGuard guard(tableMutex, INFINITE);
    // The index operator inserts a null pointer for a name not seen before, so null means first
    // use, and assigning through the reference fills the table entry itself.
    CMutex*& mutex = (*table)[name];
    if (mutex == nullptr) {
        mutex = new CMutex(false, name.c_str());
    }
    return mutex;
}

}  // namespace

// Only a row without a PID supplies the parameter name. In this table these are the six mLocate
// rows, which are not entered in the registry and are reached through the locate and axis views.
CTEIntrpParam::CTEIntrpParam(CKfPathGroup& group, const CTEParamRow& row)
    : CRegIntrpParamFloat(group, row.mPID, row.mDefault, row.mMin, row.mMax, row.mDetent)
{
    mValueType = row.mValueType;
    if (row.mPID == 0) {
        mParamName = row.mName;
    }
}

// Takes two sets of default, minimum and maximum, first for 4:3 and then for 16:9. The limits are
// the same in both and only the default differs, 0.06 against 0.0164; changeAspectRatio selects
// which set applies. The tiny positive minimum keeps zero out of the range.
CTEPerspectiveParam::CTEPerspectiveParam(CKfPathGroup& group)
    : CDRegIntrpParamTemplateB<float>(group, kPIDTEPerspective, false, kPerspective4x3, kPerspectiveMin,
                                      kPerspectiveMax, kPerspective16x9, kPerspectiveMin, kPerspectiveMax)
{
    mValueType = kParamTypeFloat;
}

CTERotateParam::CTERotateParam(CKfPathGroup& group)
    : CRegIntrpParamTemplate<CVector4>(0, true, CVector4(), group)
{
    // The name is also the key under which the XML record is written and looked up. With another
    // name here, rotations stored earlier would not be found and would load as identity.
    mParamName = "Rotate";
    group.addParam(this);
}

// During a dissolve the rotation is interpolated along the sphere from where it stood at the start
// to the register's value, not component by component, so that the result stays a rotation. A
// request that leaves, has no transition or is a cut goes to the base class and ends the dissolve,
// so a later one to the same register starts afresh.
void CTERotateParam::recallFromRequest(const CEMemRecallRequest& request)
{
    const bool dissolve = !request.mLeave && request.mTransition && !request.mCut2;
    if (!dissolve) {
        mDissolving = false;
        CRegIntrpParamTemplate<CVector4>::recallFromRequest(request);
        return;
    }
    // A new target register or page restarts the dissolve from the value reached so far, which
    // avoids a jump when the target changes half way.
    if (!mDissolving || mDissolveTarget.mRegister != request.mTarget.mRegister ||
        mDissolveTarget.mPage != request.mTarget.mPage) {
        mDissolving = true;
        mDissolveTarget = request.mTarget;
        mDissolveStart = mCurrent;
        mDissolveProgress = 0.0f;
    }
    // Progress builds up over successive requests. With mMix of 1, 0 and 0.25, for example, it
    // runs 0.25, 0.5, 0.75 and 1. As it depends on the previous value, it has to be reset to 0
    // whenever mDissolveStart is taken anew.
    mDissolveProgress = request.mMix[0] * mDissolveProgress - request.mMix[1] + request.mMix[2];
    // The interpolation runs from the fixed mDissolveStart and not from mCurrent. Starting from
    // the moving value would apply the accumulated progress again with each request.
    mCurrent = constrain(CQuaternion::slerp(mDissolveStart, registerValue(request.mTarget), mDissolveProgress, 0));
    clearSetState();
}

void CTERotateParam::writeRegisterXml(CNVXmlNodeRef parent)
{
    std::ostringstream out;
    // The classic locale fixes the decimal point. Under a global locale with a decimal comma the
    // text would otherwise not read back; readRegisterXml sets the same locale.
    out.imbue(std::locale::classic());
    writeRegisterValue(out, gRegisterTarget);
    ParamBasicXML record(kTag, mParamName, out.str(), gParamTypeNames[getDataType()], CNVXmlNodeRef());
    xmlWriteParamNode(parent, record);
}

// The target always ends up with a usable rotation: a null node, a record that is not found and a
// value that does not parse all set identity, and a parsed quaternion of no direction is replaced
// as well.
void CTERotateParam::readRegisterXml(CNVXmlNodeRef node)
{
    ParamBasicXML record;
    record.tag = kTag;
    record.name = mParamName;
    if (!node.isNull()) {
        xmlReadParamNode(node, record);
    }
    if (record.node.isNull()) {
        setTargetToIdentity(gRegisterTarget);
        return;
    }
    std::istringstream in(record.value);
    in.imbue(std::locale::classic());
    if (!readRegisterValue(in, gRegisterTarget)) {
        setTargetToIdentity(gRegisterTarget);
        return;
    }
    replaceDirectionless(gRegisterTarget);
}

// Takes the place of a plain readStateValue for the rotation, adding the check for a quaternion
// without direction. The value read belongs to gRegStreamContext here, while the XML form uses
// gRegisterTarget. On false the check is not reached.
bool CTERotateParam::readStateText(std::istream& in)
{
    if (!readStateValue(in, *this)) {
        return false;
    }
    replaceDirectionless(gRegStreamContext);
    return true;
}

// A quaternion whose length is zero, infinite or NaN describes no rotation. One of any other
// length is left as it is and not normalized.
void CTERotateParam::replaceDirectionless(const CRegisterTarget& target)
{
    const CVector4 v = target.isLive() ? mCurrent : registerValue(target.getRegRef());
    // Squared in double because a float would lose small values: a component of 1e-30 squares to
    // 1e-60, which is zero in float but still a length in double.
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z + double(v.w) * v.w);
    // Written as a negated comparison so that a NaN length, for which every ordered comparison is
    // false, is caught together with zero.
    if (!(length > 0.0) || !std::isfinite(length)) {
        setTargetToIdentity(target);
    }
}

void CTERotateParam::setTargetToIdentity(const CRegisterTarget& target)
{
    if (target.isLive()) {
        mCurrent = CVector4();
    } else {
        setRegisterValue(target.getRegRef(), CVector4());
    }
}

CFrFeatureTETransform::CEMemPart::CEMemPart(CFrFeatureTETransform& feature, const CDeviceID& ownDID)
    : CSublevelFeatureIface(ownDID, "TE_Transform"), mFeature(feature)
{
    mSecondText = frfeature::idTextOrHex("", ownDID);
}

std::string CFrFeatureTETransform::mutexName(const CDeviceID& ownDID)
{
    // The name depends on the own identifier alone and not on the registration identifier, which
    // is what makes features with the same own identifier share a mutex.
    return "TEMutex_" + frfeature::idTextOrHex("", ownDID);
}

// Members are initialized in the order the class declares them. The path groups have to exist
// before the parameters, which are built from references to them, and mEMemPart before the
// sublevel that takes its address.
CFrFeatureTETransform::CFrFeatureTETransform(const CDeviceID& ownDID, const CDeviceID& registrationDID,
                                             const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap& registry,
                                             CFrFeatureME* me, CEMemLevelLookup* provider)
    : CFrFeatureBase(ownDID, fid),
      mEMemPart(*this, ownDID),
      // The sublevel sits at the feature's tier 6, where the keyer transform
      // routes it.
      mSublevel(CDeviceID::makeChildID(ownDID, 1), CFrameID(fid, kSublevelTier), registry, &mEMemPart, provider),
      mME(me),
      mRegistry(&registry),
      mRegistrationDID(registrationDID),
      mPathGroups{pathGroup(CDeviceID::makeTEPathID(registrationDID, 0), resourceMgr, registry),
                  paramPathGroup(registrationDID, 0, resourceMgr, registry),
                  paramPathGroup(registrationDID, 1, resourceMgr, registry),
                  paramPathGroup(registrationDID, 2, resourceMgr, registry),
                  paramPathGroup(registrationDID, 3, resourceMgr, registry),
                  paramPathGroup(registrationDID, 4, resourceMgr, registry),
                  paramPathGroup(registrationDID, 5, resourceMgr, registry),
                  paramPathGroup(registrationDID, 6, resourceMgr, registry),
                  paramPathGroup(registrationDID, 7, resourceMgr, registry),
                  paramPathGroup(registrationDID, 8, resourceMgr, registry),
                  paramPathGroup(registrationDID, 9, resourceMgr, registry),
                  paramPathGroup(registrationDID, 10, resourceMgr, registry)},
      mAxisDisplay(displayParams<CParamScreenUnit, kRowAxisDisplay>(std::make_index_sequence<6>())),
      mLocateSourceDisplay(displayParams<CParamScreenUnit, kRowLocateSourceDisplay>(std::make_index_sequence<3>())),
      mLocateTargetDisplay(displayParams<CParamScreenUnit, kRowLocateTargetDisplay>(std::make_index_sequence<3>())),
      mRotateDisplay(displayParams<CParamFloat, kRowRotateDisplay>(std::make_index_sequence<6>())),
      mLocate(intrpParams<kRowLocate, 6>(mPathGroups)),
      mVanishingPoint(intrpParams<kRowVanishingPoint, 2>(mPathGroups)),
      mPerspective(mPathGroups[10]),
      mSize(mPathGroups[kRows[kRowSize].mPathGroup - 1], kRows[kRowSize]),
      mPost(intrpParams<kRowPost, 3>(mPathGroups)),
      mAspect(intrpParams<kRowAspect, 3>(mPathGroups)),
      mSpin(intrpParams<kRowSpin, 6>(mPathGroups)),
      mRotate(mPathGroups[2])
{
    mName = "CFrFeatureTETransform";
    setDetents(mAxisDisplay, kRowAxisDisplay);
    setDetents(mLocateSourceDisplay, kRowLocateSourceDisplay);
    setDetents(mLocateTargetDisplay, kRowLocateTargetDisplay);
    setDetents(mRotateDisplay, kRowRotateDisplay);

    // The register members keep their values in the sublevel's store.
    CEMemPageStore& pages = mSublevel.getPages();
    // The stores are attached before changeAspectRatio below sets a value in mPerspective.
    for (CTEIntrpParam& p : mLocate) p.attach(pages);
    for (CTEIntrpParam& p : mVanishingPoint) p.attach(pages);
    mPerspective.attach(pages);
    mSize.attach(pages);
    for (CTEIntrpParam& p : mPost) p.attach(pages);
    for (CTEIntrpParam& p : mAspect) p.attach(pages);
    for (CTEIntrpParam& p : mSpin) p.attach(pages);
    mRotate.attach(pages);

    mTEMutex = teMutex(mutexName(ownDID));

    // Starts in 16:9 with the perspective at that format's factory default.
    changeAspectRatio(1, 2);

    // mLocate and mRotate are missing from the registrations because they have no PID. Outside
    // sets reach them through the locate, axis and rotate views registered here.
    for (CParamScreenUnit& p : mAxisDisplay) registry.registerFeatureObj(registrationDID, &p, this);
    for (CParamScreenUnit& p : mLocateSourceDisplay) registry.registerFeatureObj(registrationDID, &p, this);
    for (CParamScreenUnit& p : mLocateTargetDisplay) registry.registerFeatureObj(registrationDID, &p, this);
    for (CParamFloat& p : mRotateDisplay) registry.registerFeatureObj(registrationDID, &p, this);
    for (CTEIntrpParam& p : mVanishingPoint) registry.registerObj(registrationDID, &p, this);
    registry.registerObj(registrationDID, &mPerspective, this);
    registry.registerObj(registrationDID, &mSize, this);
    for (CTEIntrpParam& p : mPost) registry.registerObj(registrationDID, &p, this);
    for (CTEIntrpParam& p : mAspect) registry.registerObj(registrationDID, &p, this);
    for (CTEIntrpParam& p : mSpin) registry.registerFeatureObj(registrationDID, &p, this);

    for (int i = 0; i < kNumPathGroups - 1; ++i) {
        // Holds the groups that have parameters, mPathGroups[1] and up. Group 0 is left out
        // because summarizePaths writes the summary of these into it.
        mPathGroupTable[i] = &mPathGroups[i + 1];
    }

    // The path groups come first, so mRegMembers[0] is the summary group, which workingBuffer
    // depends on. The 12 groups, 22 scalar parameters and the rotation fill 35 entries, and
    // kNumRegMembers has to agree.
    int m = 0;
    for (CKfPathGroup& g : mPathGroups) {
        g.attach(pages);
        mRegMembers[m++] = &g;
        // Rotates the order by one place so that the summary group is stored last. With 12 groups,
        // group 0 goes to (0 + 11) % 12 = 11, group 1 to 0 and group 11 to 10.
        mStoredGroups[(m - 1 + kNumPathGroups - 1) % kNumPathGroups] = &g;
    }
    for (CTEIntrpParam& p : mLocate) mRegMembers[m++] = &p;
    for (CTEIntrpParam& p : mVanishingPoint) mRegMembers[m++] = &p;
    mRegMembers[m++] = &mPerspective;
    mRegMembers[m++] = &mSize;
    for (CTEIntrpParam& p : mPost) mRegMembers[m++] = &p;
    for (CTEIntrpParam& p : mAspect) mRegMembers[m++] = &p;
    for (CTEIntrpParam& p : mSpin) mRegMembers[m++] = &p;
    mRegMembers[m++] = &mRotate;
}

// Fixes the order of the scalar parameters for both the text and the XML form. The text has no
// names, only positions, so a change of order or a new member makes existing text read into the
// wrong parameters. The tag passed along tells the XML functions which kind of parameter they
// have; the text functions ignore it. The rotation is handled separately by the callers.
template <class F>
void CFrFeatureTETransform::forEachStoredParam(F&& f)
{
    for (CTEIntrpParam& p : mLocate) f(p, CRegIntrpTag());
    for (CTEIntrpParam& p : mVanishingPoint) f(p, CRegIntrpTag());
    f(mPerspective, CDRegIntrpTag());
    f(mSize, CRegIntrpTag());
    for (CTEIntrpParam& p : mPost) f(p, CRegIntrpTag());
    for (CTEIntrpParam& p : mAspect) f(p, CRegIntrpTag());
    for (CTEIntrpParam& p : mSpin) f(p, CRegIntrpTag());
}

void CFrFeatureTETransform::recallFromRequest(const CEMemRecallRequest& request)
{
    // Path groups are served before the parameters, and mRotate, last in the list, brings its own
    // dissolve handling. The register operations below use the same list, so a member left out of
    // it would miss all of them.
    for (CRegOpsIface* m : mRegMembers) m->recallFromRequest(request);
}

void CFrFeatureTETransform::learnRegister(const CEMemLearnRequest& request)
{
    for (CRegOpsIface* m : mRegMembers) m->learnRegister(request);
}

void CFrFeatureTETransform::recallRegister(const CEMemReg& reg)
{
    for (CRegOpsIface* m : mRegMembers) m->recallRegister(reg);
}

void CFrFeatureTETransform::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    for (CRegOpsIface* m : mRegMembers) m->copyRegister(from, to);
}

void CFrFeatureTETransform::swapWithUserDefault(const CEMemReg& reg)
{
    for (CRegOpsIface* m : mRegMembers) m->swapWithUserDefault(reg);
}

void CFrFeatureTETransform::swapCurrentWithUserDefault()
{
    for (CRegOpsIface* m : mRegMembers) m->swapCurrentWithUserDefault();
}

// The summary group sees every mode, the other members just modes 0, 1, 2, 5, 8 and 9. Mode 3, for
// example, stops after the first call.
void CFrFeatureTETransform::workingBuffer(int mode)
{
    mRegMembers[0]->workingBuffer(mode);
    const bool engines = mode == 0 || mode == 1 || mode == 2 || mode == 5 || mode == 8 || mode == 9;
    if (!engines) {
        return;
    }
    for (int i = 1; i < kNumRegMembers; ++i) {
        mRegMembers[i]->workingBuffer(mode);
    }
    // Modes 2, 5, 8 and 9 also zero the angles, both shown and pending. The pending ones matter
    // because a later set of a single angle rebuilds the rotation from all three, and would
    // otherwise bring back old values of the other two.
    if (mode != 0 && mode != 1) {
        for (CParamFloat& p : mRotateDisplay) p.set(0.0f);
        for (float& a : mPendingAngles) a = 0.0f;
    }
}

void CFrFeatureTETransform::writeRegisterXml(CNVXmlNodeRef element)
{
    forEachStoredParam([&](auto& p, auto tag) { saveRegParam<decltype(tag)>(element, p); });
    mRotate.writeRegisterXml(element);
    for (CKfPathGroup* g : mStoredGroups) saveObjNode(element, *g);
}

void CFrFeatureTETransform::readRegisterXml(CNVXmlNodeRef element)
{
    forEachStoredParam([&](auto& p, auto tag) { loadRegParam<decltype(tag)>(element, p); });
    mRotate.readRegisterXml(element);
    for (CKfPathGroup* g : mStoredGroups) loadObjNode(element, *g);
}

// One register is a line of tab-separated values ended by the rotation and a newline, followed by
// the path groups. readText has to take them in the same order.
void CFrFeatureTETransform::writeText(std::ostream& out)
{
    forEachStoredParam([&](auto& p, auto) { writeParamValue(out, p) << '\t'; });
    writeParamValue(out, mRotate) << '\n';
    for (CKfPathGroup* g : mStoredGroups) copySwapSave(out, CopySwapItem{g});
}

bool CFrFeatureTETransform::readText(std::istream& in)
{
    bool ok = true;
    // After the first failure the remaining parameters are not read, since their positions in the
    // stream are no longer known. Values read up to then are not rolled back here.
    forEachStoredParam([&](auto& p, auto) { ok = ok && readStateValue(in, p); });
    if (!ok || !mRotate.readStateText(in)) {
        return false;
    }
    for (CKfPathGroup* g : mStoredGroups) {
        if (copySwapLoad(in, CopySwapItem{g}).fail()) {
            return false;
        }
    }
    return true;
}

CFrFeatureTETransform::~CFrFeatureTETransform() = default;

void CFrFeatureTETransform::unregisterParams()
{
    for (const CTEParamRow& row : kRows) {
        // Rows of PID 0 were never registered. The perspective has no row in the table, hence its
        // own call after the loop.
        if (row.mPID != 0) {
            mRegistry->unregisterObj(row.mPID, mRegistrationDID);
        }
    }
    mRegistry->unregisterObj(kPIDTEPerspective, mRegistrationDID);
}

void CFrFeatureTETransform::fillTransformValues()
{
    // One hold for the pending locate and the rotation: the copies between
    // them read relaxed parameters only.
    CSyncGuard guard(*mTEMutex, INFINITE);
    // Must come before the reads, as it changes mLocate. The mutex is already held, so the folding
    // function is called directly and not through applyPendingLocate, which takes the mutex
    // itself.
    foldPendingLocate();
    // Z changes sign between the parameters and the internal frame: a parameter value of 25 goes
    // in as −25. The vanishing point, post and spin values are passed without this change.
    mValues.mAxis = CVector3(mLocate[0].get(), mLocate[1].get(), -mLocate[2].get());
    mValues.mLocate = CVector3(mLocate[3].get(), mLocate[4].get(), -mLocate[5].get());
    mValues.mPerspective = CVector3(mVanishingPoint[0].get(), mVanishingPoint[1].get(), mPerspective.get());
    const float size = mSize.get();
    mValues.mSize = CVector3(size, size, size);
    mValues.mPost = CVector3(mPost[0].get(), mPost[1].get(), mPost[2].get());
    mValues.mAspect = CVector3(mAspect[0].get(), mAspect[1].get(), mAspect[2].get());
    mValues.mSpinSource = CVector3(mSpin[0].get(), mSpin[1].get(), mSpin[2].get());
    mValues.mSpinTarget = CVector3(mSpin[3].get(), mSpin[4].get(), mSpin[5].get());

    // Applied before mRotate is read, so that an angle set since the last call is already part of
    // the values filled now.
    if (mRotationPending) {
        applyPendingRotation();
    }
    const CVector4 rotation = mRotate.get();
    CVector4& recorded = mValues.mRotation;
    // The flag is raised only on a real difference and is not lowered here; whoever consumes
    // mValues has to clear it.
    if (rotation.x != recorded.x || rotation.y != recorded.y || rotation.z != recorded.z ||
        rotation.w != recorded.w) {
        mValues.mRotationChanged = 1;
        recorded.assign(rotation);
    }
}

// Fills values that leave the picture untransformed. Pending locate sets are still folded, so the
// stored parameters stay up to date, but a pending rotation remains pending until
// fillTransformValues runs.
void CFrFeatureTETransform::fillNeutralTransformValues()
{
    applyPendingLocate();
    mValues.mAxis = CVector3();
    mValues.mLocate = CVector3();
    mValues.mPerspective = CVector3(0.0f, 0.0f, 1.0f);
    mValues.mSize = CVector3(1.0f, 1.0f, 1.0f);
    mValues.mPost = CVector3(0.0f, 0.0f, 1.0f);
    mValues.mAspect = CVector3(1.0f, 1.0f, 1.0f);
    mValues.mSpinSource = CVector3();
    mValues.mSpinTarget = CVector3();
    const CVector4& r = mValues.mRotation;
    if (r.x != 0.0f || r.y != 0.0f || r.z != 0.0f || r.w != 1.0f) {
        // Identity is recorded as the last rotation handed out. When fillTransformValues takes
        // over again, a stored rotation other than identity therefore differs from it and is
        // flagged as changed.
        mValues.mRotationChanged = 1;
        mValues.mRotation = CVector4(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// ---- conversions ----

namespace {

constexpr double kPi = 3.14159265358979323846;
// Below this cosine of the x angle the engine's matrix (single precision,
// from a quaternion of single-precision components) no longer tells the y
// turn from the z turn: an error of 3e-8 in an element over the cosine
// exceeds the cosine itself as an error of the upright reading.
constexpr double kUprightCosine = 2e-4;

// Three parameters as one vector of the internal frame (z negated).
template <class P>
CVector3 internalVector(const P* params)
{
    // The sign change here and the one in writeInternal have to match, or each fold would flip the
    // depth of the picture.
    return CVector3(params[0].get(), params[1].get(), -params[2].get());
}

template <class P>
void writeInternal(P* params, const CVector3& v)
{
    params[0].set(v.x);
    params[1].set(v.y);
    params[2].set(-v.z);
}

// (M − I)·v.
CVector3 offsetBy(const CMatrix3& m, const CVector3& v)
{
    return (m * v).subtract(v);
}

}  // namespace

void CFrFeatureTETransform::applyPendingLocate()
{
    // Nothing marked: there is nothing to fold, and the mutex (taken by
    // every feature of the field) is not needed. A mark set after this
    // look is folded at the next field, as if its set had come later.
    if (!mLocateChangeMarked.load(std::memory_order_acquire)) return;
    CSyncGuard guard(*mTEMutex, INFINITE);
    foldPendingLocate();
}

// Call with the mutex held, as setDetent and setLocateView do. The flag is set before the mark is
// published, so a field that sees the mark and then takes the mutex finds the flag as well.
void CFrFeatureTETransform::markLocatePending(bool* flag)
{
    *flag = true;
    mLocateChangeMarked.store(true, std::memory_order_release);
}

// Solves the stored locate L and axis A so that the views changed by a set come out as requested.
// The shown target position is T = L + A − M4·A, the same formula updateSourceTargetParams uses.
// The mutex must be held. Locate is folded before the axis, so an axis change of the same field
// keeps the new position and not the old one.
void CFrFeatureTETransform::foldPendingLocate()
{
    const CMatrix3& m2 = mState.mSourceToTarget;
    const CMatrix3& m3 = mState.mTargetToSource;
    const CMatrix3& m4 = mState.mAxisMatrix;
    CTEIntrpParam* axis = &mLocate[0];
    CTEIntrpParam* locate = &mLocate[3];
    if (mLocateTargetPending) {
        mInverseAxis.inverse(m4);
        const CVector3 l = internalVector(locate), a = internalVector(axis);
        const CVector3 t = internalVector(mLocateTargetDisplay.data());
        // The increment is the requested T minus the present one. With A at 0, L at 10 and a
        // request of 15 it is 5 and L becomes 15; A itself does not change.
        const CVector3 increment = t.subtract(l.subtract(m4 * a).add(a));
        writeInternal(locate, l.add(increment));
        // A source change of the same field gives way to the target.
        mLocateTargetPending = false;
        mLocateSourcePending = false;
    }
    if (mLocateSourcePending) {
        mInverseAxis.inverse(m4);
        // Solves L + A − M4·A = M2·s for L. If the target-to-source matrix is singular the locate
        // stays as it is, and the request is still cleared so that it does not come back later.
        if (!m3.isSingular()) {
            const CVector3 a = internalVector(axis);
            const CVector3 s = internalVector(mLocateSourceDisplay.data());
            writeInternal(locate, (m2 * s).add(m4 * a).subtract(a));
        }
        mLocateSourcePending = false;
    }
    // Moving the axis point keeps the picture where it is on the screen:
    // L + A − M4·A does not change.
    if (mAxisTargetPending) {
        mInverseAxis.inverse(m4);
        const CVector3 l = internalVector(locate), a = internalVector(axis);
        const CVector3 at = internalVector(&mAxisDisplay[3]);
        // Solves for both L + A = at and an unchanged T. Example with M4 a half turn about z, L
        // and A at 0 and at = 10 in x: the difference is −10, its offset 10 + 10 = 20, so L = 20
        // and A = 10 − 20 = −10. T is then 20 − 10 − 10 = 0 as before.
        const CVector3 moved = l.add(offsetBy(mInverseAxis, l.add(a).subtract(at)));
        writeInternal(locate, moved);
        writeInternal(axis, at.subtract(internalVector(locate)));
        mAxisTargetPending = false;
        mAxisSourcePending = false;
    }
    if (mAxisSourcePending) {
        const CVector3 t = internalVector(mLocateTargetDisplay.data());
        const CVector3 as = internalVector(&mAxisDisplay[0]);
        const CVector3 at = internalVector(&mAxisDisplay[3]);
        // Carries the axis point from the source view to the target view and then solves as for
        // the axis target. If the source view is unchanged, M2·as equals M4·A and n equals the
        // present axis target, so nothing moves. mInverseAxis is the one left by the last update
        // or by a branch above.
        const CVector3 n = t.add(m2 * as);
        const CVector3 l = internalVector(locate);
        writeInternal(locate, l.add(offsetBy(mInverseAxis, at.subtract(n))));
        writeInternal(axis, n.subtract(internalVector(locate)));
        mAxisSourcePending = false;
    }
    // Relaxed order is enough because marks are set and cleared under the same mutex. A thread
    // that still sees the old mark merely takes the mutex and finds nothing to fold.
    mLocateChangeMarked.store(false, std::memory_order_relaxed);
}

void CFrFeatureTETransform::applyPendingRotation()
{
    // Half angles: X turns about the vertical axis, Y about the horizontal
    // one, Z in the screen plane; q = qy(b) × qx(a) × qz(c).
    const double b = kPi * mPendingAngles[0], a = -kPi * mPendingAngles[1], c = -kPi * mPendingAngles[2];
    const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
    const double sc = std::sin(c), cc = std::cos(c);
    mRotate.set(CVector4(float(cc * cb * sa + sc * sb * ca), float(cc * sb * ca - sc * cb * sa),
                         float(sc * cb * ca - cc * sb * sa), float(cc * cb * ca + sc * sb * sa)));
    mRotationPending = false;
}

// Derives the displayed views from the stored parameters and the matrices in mState, the reverse
// of foldPendingLocate. With L = 10, A = 5 in x and M4 a half turn about z, the locate target
// shows 10 + 5 + 5 = 20 and the axis target 15.
void CFrFeatureTETransform::updateSourceTargetParams()
{
    CSyncGuard guard(*mTEMutex, INFINITE);
    const CMatrix3& m3 = mState.mTargetToSource;
    const CMatrix3& m4 = mState.mAxisMatrix;
    mInverseAxis.inverse(m4);
    const CVector3 l = internalVector(&mLocate[3]), a = internalVector(&mLocate[0]);
    writeInternal(mLocateTargetDisplay.data(), l.add(a).subtract(m4 * a));
    // With no inverse the source views keep what they show, a panel's
    // value included.
    if (!m3.isSingular()) {
        writeInternal(mLocateSourceDisplay.data(), m3 * internalVector(mLocateTargetDisplay.data()));
    }
    for (int i = 0; i < 3; ++i) {
        // Both terms are parameters with the same sign of z, so they add without a trip through
        // the internal frame.
        mAxisDisplay[3 + i].set(mLocate[3 + i].get() + mLocate[i].get());
    }
    if (!m3.isSingular()) {
        writeInternal(&mAxisDisplay[0], m3 * (m4 * a));
    }
    updateRotateAngles();
}

// Call with the mutex held, since the pending angles are written too. Works only on request:
// without one, shown and pending angles stay as they were set and are not replaced by an
// equivalent triple.
void CFrFeatureTETransform::updateRotateAngles()
{
    if (mState.mAngleUpdateRequest == 0) {
        return;
    }
    const CMatrix3& m = mState.mRotationDisplay;
    auto e = [&m](int i, int j) { return double(m.get(i, j)); };
    // m = Ry(2πX)·Rx(−2πY)·Rz(−2πZ); a, b, c the x, y, z angles.
    const double s = -e(1, 2);
    double x, y, z;
    // The row below the x axis's sine holds its cosine twice over; when
    // that is lost in the single-precision rounding of the matrix the y
    // and z angles taken from it are noise, and the axis counts as upright.
    if (s > -1.0 && s < 1.0 && std::hypot(e(1, 0), e(1, 1)) >= kUprightCosine) {
        double a = std::asin(s), b = std::atan2(e(0, 2), e(2, 2)), c = std::atan2(e(1, 0), e(1, 1));
        // The other triple of the same rotation; the smaller one is shown.
        const double a2 = a >= 0.0 ? kPi - a : -kPi - a;
        const double b2 = b >= 0.0 ? b - kPi : b + kPi;
        const double c2 = c >= 0.0 ? c - kPi : c + kPi;
        if (std::fabs(a) + std::fabs(b) + std::fabs(c) > std::fabs(a2) + std::fabs(b2) + std::fabs(c2)) {
            a = a2;
            b = b2;
            c = c2;
        }
        x = b / kTurnsToRadians;
        y = -a / kTurnsToRadians;
        z = -c / kTurnsToRadians;
    } else {
        // The x axis straight up or down: only the sum of the y and z turns
        // is known, all of it given to z. Signs as the composition has them
        // (x angle −2πY = asin(s), the z angle from the first row).
        x = 0.0;
        y = s > 0.0 ? -0.25 : 0.25;
        z = -std::atan2(-e(0, 1), e(0, 0)) / kTurnsToRadians;
    }
    // The pending angles follow the display so that an absolute set of one angle combines with the
    // two others as shown, even after a relative turn or a recall changed the rotation.
    mPendingAngles[0] = float(x);
    mPendingAngles[1] = float(y);
    mPendingAngles[2] = float(z);
    for (int i = 0; i < 6; ++i) {
        // Source and target show the same three angles; the two sets of PIDs differ only in how a
        // relative set turns the picture.
        mRotateDisplay[i].set(mPendingAngles[i % 3]);
    }
    mState.mAngleUpdateRequest = 0;
}

// ---- set operations ----

namespace {

// Both ends belong to the range. A range is useful only if its PIDs are consecutive and in the
// order of the parameter array behind it, because the distance from the first PID becomes the
// array index.
struct CSetRange {
    uint16_t mFirst;
    uint16_t mLast;
};

// The PID groups of the set operations, in the order of their kinds.
constexpr CSetRange kSetRanges[] = {
    {kPIDTELocateXSource, kPIDTELocateZSource},         {kPIDTELocateXTarget, kPIDTELocateZTarget},
    {kPIDTELocateAxisXSource, kPIDTELocateAxisZSource}, {kPIDTELocateAxisXTarget, kPIDTELocateAxisZTarget},
    {kPIDTERotateXSource, kPIDTERotateZSource},         {kPIDTERotateXTarget, kPIDTERotateZTarget},
    {kPIDTESpinXSource, kPIDTESpinZTarget},             {kPIDTESize, kPIDTESize},
    {kPIDTEPostLocateX, kPIDTEPostScale},
};

}  // namespace

CFrFeatureTETransform::CSetTarget CFrFeatureTETransform::setTarget(uint16_t pid)
{
    for (std::size_t k = 0; k < sizeof kSetRanges / sizeof kSetRanges[0]; ++k) {
        if (pid >= kSetRanges[k].mFirst && pid <= kSetRanges[k].mLast) {
            // The position in kSetRanges is converted straight to the kind, so the table and
            // eSetKind must keep the same order. The vanishing point, aspect and perspective have
            // no range of their own here.
            return {eSetKind(k), pid - kSetRanges[k].mFirst};
        }
    }
    return {eSetKind::kNone, 0};
}

// For locate, axis and rotate kinds this is the displayed view, not the stored parameter, so
// writing to it has no effect on the picture until the set is marked pending. Spin, size and post
// return the stored parameter itself. Null is returned for a PID without a kind.
CParamBaseTemplate<float>* CFrFeatureTETransform::paramOf(const CSetTarget& target)
{
    switch (target.mKind) {
    case eSetKind::kLocateSource: return &mLocateSourceDisplay[target.mIndex];
    case eSetKind::kLocateTarget: return &mLocateTargetDisplay[target.mIndex];
    case eSetKind::kAxisSource: return &mAxisDisplay[target.mIndex];
    case eSetKind::kAxisTarget: return &mAxisDisplay[3 + target.mIndex];
    case eSetKind::kRotateSource: return &mRotateDisplay[target.mIndex];
    case eSetKind::kRotateTarget: return &mRotateDisplay[3 + target.mIndex];
    case eSetKind::kSpin: return &mSpin[target.mIndex];
    case eSetKind::kSize: return &mSize;
    case eSetKind::kPost: return &mPost[target.mIndex];
    case eSetKind::kNone: break;
    }
    return nullptr;
}

// Non-null also serves as the test for the four locate and axis kinds in setValue and
// setLocateView.
bool* CFrFeatureTETransform::pendingFlagOf(eSetKind kind)
{
    switch (kind) {
    case eSetKind::kLocateSource: return &mLocateSourcePending;
    case eSetKind::kLocateTarget: return &mLocateTargetPending;
    case eSetKind::kAxisSource: return &mAxisSourcePending;
    case eSetKind::kAxisTarget: return &mAxisTargetPending;
    default: return nullptr;
    }
}

void CFrFeatureTETransform::reportUnhandled(const char* operation, const CPISetData* setData, bool hex)
{
    // Printed whatever the console switches say.
    std::cout << "ERROR:CFrFeatureTETransform." << operation << " call with device ";
    if (hex) {
        std::cout << std::hex << setData->getDeviceID().getIDValue() << std::dec;
    } else {
        std::cout << setData->getDeviceID().getIDValue();
    }
    // The PID is printed as a signed number, so 40000 appears as −25536. The stream is back in
    // decimal by then, whichever way the device was printed.
    std::cout << " PID=" << int16_t(setData->getPID()) << std::endl;
}

// The value sets of the two operations that set a value.
const CFrFeatureTETransform::CValueSet CFrFeatureTETransform::kValueSets[2] = {
    {&CFrFeatureTETransform::setAbsLocateSource, &CFrFeatureTETransform::setAbsQ, &CFrFeatureTETransform::setAbsQ,
     &CAppObj::setAbs, "setAbs", true},
    {&CFrFeatureTETransform::setRelLocateSource, &CFrFeatureTETransform::setRelQSource,
     &CFrFeatureTETransform::setRelQTarget, &CAppObj::setRel, "setRel", false},
};

// Chooses the handler by the kind of PID, with kValueSets supplying the absolute or the relative
// versions. An absolute angle is handled alike for source and target, a relative one is not, hence
// the two rotate entries. No mutex is taken here; the locate and rotate handlers take it
// themselves.
void CFrFeatureTETransform::setValue(CPISetData* setData, const CValueSet& op)
{
    if (setData == nullptr) {
        return;
    }
    const CSetTarget target = setTarget(setData->getPID());
    if (pendingFlagOf(target.mKind) != nullptr) {
        (this->*op.mLocate)(setData);
    } else if (target.mKind == eSetKind::kRotateSource) {
        (this->*op.mRotateSource)(setData);
    } else if (target.mKind == eSetKind::kRotateTarget) {
        (this->*op.mRotateTarget)(setData);
    } else if (CParamBaseTemplate<float>* param = paramOf(target)) {
        (param->*op.mParam)(setData);
    } else {
        reportUnhandled(op.mName, setData, op.mHex);
    }
}

uint16_t CFrFeatureTETransform::setAbs(CPISetData* setData)
{
    setValue(setData, kValueSets[0]);
    return 0;
}

uint16_t CFrFeatureTETransform::setRel(CPISetData* setData)
{
    setValue(setData, kValueSets[1]);
    return 0;
}

uint16_t CFrFeatureTETransform::setDetent(CPISetData* setData)
{
    if (setData == nullptr) {
        return 0;
    }
    // Held over the rounding and the marking, so that no fold or update of the views comes between
    // them.
    CSyncGuard guard(*mTEMutex, INFINITE);
    const CSetTarget target = setTarget(setData->getPID());
    CParamBaseTemplate<float>* param = paramOf(target);
    if (param == nullptr) {
        reportUnhandled("setDetent", setData, false);
        return 0;
    }
    param->setDetent(setData);
    if (bool* flag = pendingFlagOf(target.mKind)) {
        markLocatePending(flag);
    } else if (target.mKind == eSetKind::kRotateSource || target.mKind == eSetKind::kRotateTarget) {
        // The rotation is rebuilt from the pending angles: the rounded
        // angle has to be among them, or the display snaps back.
        mPendingAngles[target.mIndex] = wrapRevolution(param->get());
        mRotationPending = true;
    }
    return 0;
}

uint16_t CFrFeatureTETransform::setToFactoryDefault(CPISetData* setData)
{
    if (setData == nullptr) {
        return 0;
    }
    const CSetTarget target = setTarget(setData->getPID());
    switch (target.mKind) {
    case eSetKind::kLocateSource:
    case eSetKind::kLocateTarget: {
        // The views follow at the next update; nothing is pending.
        CSyncGuard guard(*mTEMutex, INFINITE);
        // The stored locate is cleared, whichever of the two views was addressed: indices 0 to 2
        // map to mLocate[3] to [5]. The axis below uses mLocate[0] to [2].
        mLocate[3 + target.mIndex].set(0.0f);
        break;
    }
    case eSetKind::kAxisSource:
    case eSetKind::kAxisTarget: {
        CSyncGuard guard(*mTEMutex, INFINITE);
        mLocate[target.mIndex].set(0.0f);
        break;
    }
    case eSetKind::kRotateSource:
    case eSetKind::kRotateTarget:
        setToFactoryDefaultQ(setData);
        break;
    case eSetKind::kSpin:
    case eSetKind::kSize:
    case eSetKind::kPost:
        paramOf(target)->setToFactoryDefault(setData);
        break;
    case eSetKind::kNone:
        reportUnhandled("setFactoryDefault", setData, false);
        break;
    }
    return 0;
}

// None of the parameters here can be toggled, so any non-null request is just reported.
uint16_t CFrFeatureTETransform::setToggle(CPISetData* setData)
{
    if (setData != nullptr) {
        reportUnhandled("setToggle", setData, false);
    }
    return 0;
}

// Changes the view and leaves the stored locate to the next fold. Relative sets build on the view,
// so several within one field add up: a view of 10 with two sets of 5 becomes 20.
void CFrFeatureTETransform::setLocateView(CPISetData* setData, bool relative)
{
    CSyncGuard guard(*mTEMutex, INFINITE);
    const CSetTarget target = setTarget(setData->getPID());
    bool* flag = pendingFlagOf(target.mKind);
    if (flag == nullptr) {
        reportUnhandled(relative ? "setRelLocateSource" : "setAbsLocateSource", setData, !relative);
        return;
    }
    CParamBaseTemplate<float>* param = paramOf(target);
    const float value = setData->getFloat();
    param->set(relative ? param->get() + value : value);
    markLocatePending(flag);
}

void CFrFeatureTETransform::setAbsLocateSource(CPISetData* setData)
{
    setLocateView(setData, false);
}

void CFrFeatureTETransform::setRelLocateSource(CPISetData* setData)
{
    setLocateView(setData, true);
}

// Stores the angle, in turns, for the next applyPendingRotation. Only the addressed axis changes
// and the other two keep their pending values. Source and target PIDs write the same three angles.
void CFrFeatureTETransform::setAbsQ(CPISetData* setData)
{
    CSyncGuard guard(*mTEMutex, INFINITE);
    const float value = setData->getFloat();
    const CSetTarget target = setTarget(setData->getPID());
    const bool rotate = target.mKind == eSetKind::kRotateSource || target.mKind == eSetKind::kRotateTarget;
    if (!rotate) {
        reportUnhandled("setAbsQ", setData, true);
    }
    // A NaN angle would make every matrix of the engine NaN.
    if (!std::isfinite(value)) {
        return;
    }
    if (rotate) {
        mPendingAngles[target.mIndex] = wrapRevolution(value);
    }
    mRotationPending = true;
}

// Turns the present rotation by a relative amount and writes mRotate at once, without the pending
// angles, which follow at the next requested updateRotateAngles. A PID of the other kind or a
// value that is not finite leaves the rotation alone.
void CFrFeatureTETransform::turnRotation(CPISetData* setData, bool source)
{
    CSyncGuard guard(*mTEMutex, INFINITE);
    const float value = setData->getFloat();
    const CSetTarget target = setTarget(setData->getPID());
    if (target.mKind != (source ? eSetKind::kRotateSource : eSetKind::kRotateTarget) || !std::isfinite(value)) {
        return;
    }
    const double d = double(value) * kTurnsToRadians;
    // X about the y axis by d, Y about the x axis by −d, Z about the z axis
    // by −d.
    const double h = target.mIndex == 0 ? d / 2.0 : -d / 2.0;
    const float sh = float(std::sin(h)), ch = float(std::cos(h));
    const CVector4 r(target.mIndex == 1 ? sh : 0.0f, target.mIndex == 0 ? sh : 0.0f,
                     target.mIndex == 2 ? sh : 0.0f, ch);
    const CVector4 q = mRotate.get();
    // The order of the product is what separates the two: on the right the turn acts in the
    // source's frame, on the left in the target's.
    CVector4 turned = source ? q * r : r * q;
    // q and −q are the same rotation, and the one with w not negative is kept. Three quarter turns
    // from identity reach w = cos 135° = −0.7071, which is stored negated.
    if (turned.w < 0.0f) {
        turned = turned.negate();
    }
    mRotate.set(turned);
}

void CFrFeatureTETransform::setRelQSource(CPISetData* setData)
{
    turnRotation(setData, true);
}

void CFrFeatureTETransform::setRelQTarget(CPISetData* setData)
{
    turnRotation(setData, false);
}

// Overwrites the value in the caller's set data with 0 and then acts as an absolute set, so just
// the addressed axis returns to zero.
void CFrFeatureTETransform::setToFactoryDefaultQ(CPISetData* setData)
{
    setData->setFloat(0.0f);
    setAbsQ(setData);
}

// Brings an angle in turns into −0.49998 to 0.49998. 0.75 gives w = 1.25 and so −0.25; −0.75 gives
// 0.25; 1.5 gives exactly −0.5 and is then pulled to −0.49998. Infinity would come out as NaN,
// which setAbsQ rules out beforehand.
float CFrFeatureTETransform::wrapRevolution(float turns)
{
    // In double, trunc of the double: an integer conversion is undefined
    // from 2^31 on, and the display range reaches 3.4e38.
    double v = turns;
    if (v > 0.5) {
        const double w = v + 0.5;
        v = (w - std::trunc(w)) - 0.5;
    } else if (v < -0.5) {
        const double w = v - 0.5;
        v = (w - std::trunc(w)) + 0.5;
    }
    float result = float(v);
    // Exactly half a turn is the same attitude with either sign. Both ends are pulled in slightly
    // so that the result never lies on that boundary.
    if (result > 0.49998f && result <= 0.5f) {
        result = 0.49998f;
    } else if (result >= -0.5f && result < -0.49998f) {
        result = -0.49998f;
    }
    return result;
}

bool CFrFeatureTETransform::isVisible() const
{
    return double(mSize.get()) > kVisibleSize && mState.mOnScreen != 0;
}

// Format 1 selects 16:9 and any other value 4:3. Types 0 and 1 change the selection alone, type 2
// also resets the perspective. For another type the message is printed, but the selection has been
// made by then.
void CFrFeatureTETransform::changeAspectRatio(int32_t format, int32_t changeType)
{
    // Both selectors: the range of the value and the user default's table.
    mPerspective.selectAspect(format == 1 ? kAspectRatio16X9 : kAspectRatio4X3);
    if (changeType == 2) {
        // Has to follow selectAspect, as the factory default differs between the two formats.
        mPerspective.set(mPerspective.getFactoryDefault());
    } else if (changeType < 0 || changeType > 2) {
        std::cout << "CFrFeatureTETransform::changeAspectRatio(): illegal aspect ratio change type '" << changeType
                  << "'!" << std::endl;
    }
}

namespace {

// The common value of a path setting over the groups (mixed when they
// differ) into the summary group's setting, the set counted; true when the
// summary changed.
template <class Param, typename T>
bool summarizeSetting(CKfPathGroup* const* groups, size_t count, Param* (CKfPathGroup::*setting)(),
                      CKfPathGroup& summary, T mixed)
{
    // The first group is the reference, so at least one group is required. Path types 1, 1 and 2
    // give the mixed value 4; for holds the mixed value is false, so the summary is true only when
    // every group holds.
    T value = ((*groups[0]).*setting)()->get();
    for (size_t i = 0; i < count; ++i) {
        if ((groups[i]->*setting)()->get() != value) {
            value = mixed;
            break;
        }
    }
    Param& target = *(summary.*setting)();
    const T before = target.get();
    // Set even when the value is the same, so the return value and not the set tells whether
    // something changed.
    target.set(value);
    return before != value;
}

}  // namespace

void CFrFeatureTETransform::summarizePaths(bool holds)
{
    summarizeGroups(mPathGroupTable, kNumPathGroups - 1, holds);
}

void CFrFeatureTETransform::summarizeGroups(CKfPathGroup* const* groups, size_t count, bool holds)
{
    if (holds) {
        // The summary is the left operand because it must be updated even without an ME. The ME
        // then renews its own summary, but only if this one changed.
        if (summarizeSetting(groups, count, &CKfPathGroup::getPathHold, mPathGroups[0], false) && mME != nullptr) {
            mME->summarizePathHolds();
        }
    } else if (summarizeSetting(groups, count, &CKfPathGroup::getPathType, mPathGroups[0], kMixedPathTypes) &&
               mME != nullptr) {
        mME->summarizePathTypes();
    }
}
