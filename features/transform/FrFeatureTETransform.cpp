#include "features/transform/FrFeatureTETransform.h"

#include <iostream>
#include <limits>
#include <map>
#include <utility>

#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "features/me/FrFeatureME.h"
#include "frame/SyncObjects.h"

namespace {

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
    return {{P(kRows[First + I].mPID, false, kRows[First + I].mDefault, kRows[First + I].mMin,
               kRows[First + I].mMax)...}};
}

// Rows first .. first + N − 1 as interp parameters in their path groups.
template <std::size_t First, std::size_t... I>
std::array<CTEIntrpParam, sizeof...(I)> intrpParams(CKfPathGroup* groups, std::index_sequence<I...>)
{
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
    return pathGroup(CDeviceID::makeTEParamPathID(registrationDID, index), resourceMgr, registry);
}

// One mutex per own identifier for the program's life: features built with
// the same identifier (all partitions) share it. The table keeps them
// reachable; nothing deletes them.
CMutex* teMutex(const std::string& name)
{
    static CMutex tableMutex(false, nullptr);
    static std::map<std::string, CMutex*>* table = new std::map<std::string, CMutex*>();
    CSyncGuard guard(tableMutex, INFINITE);
    CMutex*& mutex = (*table)[name];
    if (mutex == nullptr) {
        mutex = new CMutex(false, name.c_str());
    }
    return mutex;
}

}  // namespace

CTEIntrpParam::CTEIntrpParam(CKfPathGroup& group, const CTEParamRow& row)
    : CRegIntrpParamFloat(group, row.mPID, row.mDefault, row.mMin, row.mMax, row.mDetent)
{
    mValueType = row.mValueType;
    if (row.mPID == 0) {
        mParamName = row.mName;
    }
}

CTEPerspectiveParam::CTEPerspectiveParam(CKfPathGroup& group)
    : CDRegIntrpParamTemplateB<float>(group, kPIDTEPerspective, false, kPerspective4x3, kPerspectiveMin,
                                      kPerspectiveMax, kPerspective16x9, kPerspectiveMin, kPerspectiveMax)
{
    mValueType = kParamTypeFloat;
}

CTERotateParam::CTERotateParam(CKfPathGroup& group)
    : CRegIntrpParamTemplate<CVector4>(0, true, CVector4(), group.getCurve())
{
    mParamName = "Rotate";
    group.addParam(this);
}

CFrFeatureTETransform::CEMemPart::CEMemPart(CFrFeatureTETransform& feature, const CDeviceID& ownDID)
    : CSublevelFeatureIface(ownDID, "TE_Transform"), mFeature(feature)
{
    mSecondText = frfeature::idTextOrHex("", ownDID);
}

std::string CFrFeatureTETransform::mutexName(const CDeviceID& ownDID)
{
    return "TEMutex_" + frfeature::idTextOrHex("", ownDID);
}

CFrFeatureTETransform::CFrFeatureTETransform(const CDeviceID& ownDID, const CDeviceID& registrationDID,
                                             const CFrameID& fid, ResourceMgr* resourceMgr, ObjMap& registry,
                                             CFrFeatureME* me, CEMemLevelLookup* provider)
    : CFrFeatureBase(ownDID, fid),
      mEMemPart(*this, ownDID),
      mSublevel(CDeviceID::makeChildID(ownDID, 1), fid, registry, &mEMemPart, provider),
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
    CEMemPageHolder& pages = mSublevel.getPages();
    for (CTEIntrpParam& p : mLocate) p.attach(pages);
    for (CTEIntrpParam& p : mVanishingPoint) p.attach(pages);
    mPerspective.attach(pages);
    mSize.attach(pages);
    for (CTEIntrpParam& p : mPost) p.attach(pages);
    for (CTEIntrpParam& p : mAspect) p.attach(pages);
    for (CTEIntrpParam& p : mSpin) p.attach(pages);
    mRotate.attach(pages);

    mTEMutex = teMutex(mutexName(ownDID));

    changeAspectRatio(1, 2);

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
        mPathGroupTable[i] = &mPathGroups[i + 1];
    }
}

CFrFeatureTETransform::~CFrFeatureTETransform() = default;

void CFrFeatureTETransform::unregisterParams()
{
    for (const CTEParamRow& row : kRows) {
        if (row.mPID != 0) {
            mRegistry->unregisterObj(row.mPID, mRegistrationDID);
        }
    }
    mRegistry->unregisterObj(kPIDTEPerspective, mRegistrationDID);
}

void CFrFeatureTETransform::fillTransformValues()
{
    applyPendingLocate();
    mValues.mAxis = CVector3(mLocate[0].get(), mLocate[1].get(), -mLocate[2].get());
    mValues.mLocate = CVector3(mLocate[3].get(), mLocate[4].get(), -mLocate[5].get());
    mValues.mPerspective = CVector3(mVanishingPoint[0].get(), mVanishingPoint[1].get(), mPerspective.get());
    const float size = mSize.get();
    mValues.mSize = CVector3(size, size, size);
    mValues.mPost = CVector3(mPost[0].get(), mPost[1].get(), mPost[2].get());
    mValues.mAspect = CVector3(mAspect[0].get(), mAspect[1].get(), mAspect[2].get());
    mValues.mSpinSource = CVector3(mSpin[0].get(), mSpin[1].get(), mSpin[2].get());
    mValues.mSpinTarget = CVector3(mSpin[3].get(), mSpin[4].get(), mSpin[5].get());

    CSyncGuard guard(*mTEMutex, INFINITE);
    if (mRotationPending) {
        applyPendingRotation();
    }
    const CVector4 rotation = mRotate.get();
    CVector4& recorded = mValues.mRotation;
    if (rotation.x != recorded.x || rotation.y != recorded.y || rotation.z != recorded.z ||
        rotation.w != recorded.w) {
        mValues.mRotationChanged = 1;
        recorded.assign(rotation);
    }
}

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
        mValues.mRotationChanged = 1;
        mValues.mRotation = CVector4(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

void CFrFeatureTETransform::updateSourceTargetParams() {}

bool CFrFeatureTETransform::isVisible() const
{
    return double(mSize.get()) > kVisibleSize && mState.mOnScreen != 0;
}

void CFrFeatureTETransform::changeAspectRatio(int32_t format, int32_t changeType)
{
    // Both selectors: the range of the value and the user default's table.
    mPerspective.selectAspect(format == 1 ? kAspectRatio16X9 : kAspectRatio4X3);
    if (changeType == 2) {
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
template <class Param, typename T, std::size_t N>
bool summarizeSetting(CKfPathGroup* const (&groups)[N], Param* (CKfPathGroup::*setting)(), CKfPathGroup& summary,
                      T mixed)
{
    T value = ((*groups[0]).*setting)()->get();
    for (CKfPathGroup* group : groups) {
        if ((group->*setting)()->get() != value) {
            value = mixed;
            break;
        }
    }
    Param& target = *(summary.*setting)();
    const T before = target.get();
    target.set(value);
    return target.get() != before;
}

}  // namespace

void CFrFeatureTETransform::summarizePaths(bool holds)
{
    if (holds) {
        if (summarizeSetting(mPathGroupTable, &CKfPathGroup::getPathHold, mPathGroups[0], false) && mME != nullptr) {
            mME->summarizePathHolds();
        }
    } else if (summarizeSetting(mPathGroupTable, &CKfPathGroup::getPathType, mPathGroups[0], kMixedPathTypes) &&
               mME != nullptr) {
        mME->summarizePathTypes();
    }
}
