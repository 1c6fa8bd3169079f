#include "emem/CurvePath.h"

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/RegParamLeaves.h"

namespace {

// The path type of a new group: the group's own curve.
constexpr int16_t kPathTypeCurve = 3;

// The path hold, a bool of value type Bool.
class CPathHoldParam : public CRegParamLinkedTemplate<bool> {
public:
    CPathHoldParam() : CRegParamLinkedTemplate<bool>(kPIDPathHoldOn, false, false) { mValueType = kParamTypeBool; }
};

}  // namespace

void CCurvePath::setTangents(CKeyframeRecord& record, const CEMemReg&, float, float, float) const
{
    record.mInTangent = 0.0f;
    record.mOutTangent = 0.0f;
}

const CCurvePath& CCurvePath::defaultCurve()
{
    static const CCurvePath curve;
    return curve;
}

CKfPathGroup::CKfPathGroup(const CCurvePath& curve) : mCurve(&curve) {}

CKfPathGroup::CKfPathGroup(const CDeviceID& did, ResourceMgr*, ObjMap& registry, int16_t, int16_t, int16_t)
    : mCurve(&CCurvePath::defaultCurve()),
      mDID(did),
      mRegistry(&registry),
      mPathHold(std::make_unique<CPathHoldParam>()),
      mPathType(std::make_unique<CRegRangeParamTemplate<int16_t>>(kPIDPathType, kPathTypeCurve, -32768, 32767))
{
    registry.registerObj(mDID, mPathHold.get(), nullptr);
    registry.registerObj(mDID, mPathType.get(), nullptr);
}

CKfPathGroup::~CKfPathGroup()
{
    if (mRegistry != nullptr) {
        mRegistry->unregisterObj(kPIDPathHoldOn, mDID);
        mRegistry->unregisterObj(kPIDPathType, mDID);
    }
}
