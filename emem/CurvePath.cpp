#include "emem/CurvePath.h"

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/RegParamLeaves.h"
#include "api/cpi/RegParamXml.h"
#include "api/cpi/AdtParam.h"
#include "emem/EMemXml.h"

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

CKfPathGroup::CKfPathGroup(const CCurvePath& curve) : CRegFeatureIface(CDeviceID(), kPathGroupRegName), mCurve(&curve)
{
    mSection = &mTextSection;
}

CKfPathGroup::CKfPathGroup(const CDeviceID& did, ResourceMgr*, ObjMap& registry, int16_t, int16_t, int16_t)
    : CRegFeatureIface(did, kPathGroupRegName),
      mCurve(&CCurvePath::defaultCurve()),
      mDID(did),
      mRegistry(&registry),
      mPathHold(std::make_unique<CPathHoldParam>()),
      mPathType(std::make_unique<CRegRangeParamTemplate<int16_t>>(kPIDPathType, kPathTypeCurve, -32768, 32767))
{
    mSection = &mTextSection;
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

template <class F>
void CKfPathGroup::forEachSetting(F&& f)
{
    if (mPathHold != nullptr) {
        f(*mPathHold);
        f(*mPathType);
    }
}

void CKfPathGroup::attach(CEMemPageStore& pages)
{
    forEachSetting([&](auto& p) { p.attach(pages); });
}

void CKfPathGroup::recallFromRequest(const CEMemRecallRequest& request)
{
    forEachSetting([&](auto& p) { p.recallFromRequest(request); });
}

void CKfPathGroup::learnRegister(const CEMemLearnRequest& request)
{
    forEachSetting([&](auto& p) { p.learnRegister(request); });
}

void CKfPathGroup::recallRegister(const CEMemReg& reg)
{
    forEachSetting([&](auto& p) { p.recallRegister(reg); });
}

void CKfPathGroup::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    forEachSetting([&](auto& p) { p.copyRegister(from, to); });
}

void CKfPathGroup::swapWithUserDefault(const CEMemReg& reg)
{
    forEachSetting([&](auto& p) { p.swapWithUserDefault(reg); });
}

void CKfPathGroup::swapCurrentWithUserDefault()
{
    forEachSetting([&](auto& p) { p.swapCurrentWithUserDefault(); });
}

void CKfPathGroup::workingBuffer(int mode)
{
    forEachSetting([&](auto& p) { p.workingBuffer(mode); });
}

void CKfPathGroup::writeRegisterXml(CNVXmlNodeRef element)
{
    forEachSetting([&](auto& p) { saveRegParam<CRegParamTag>(element, p); });
}

void CKfPathGroup::readRegisterXml(CNVXmlNodeRef element)
{
    forEachSetting([&](auto& p) { loadRegParam<CRegParamTag>(element, p); });
}

void CKfPathGroup::writeText(std::ostream& out)
{
    forEachSetting([&](auto& p) { writeParamValue(out, p) << '\n'; });
}

bool CKfPathGroup::readText(std::istream& in)
{
    bool ok = true;
    forEachSetting([&](auto& p) { ok = ok && readStateValue(in, p); });
    return ok;
}
