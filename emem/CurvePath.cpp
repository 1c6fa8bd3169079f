/*
 * Computes keyframe tangents and in-between rotations for interpolated parameters, and keeps the
 * per-register settings that steer them. A group reads a register's path type and forwards the
 * work to one of three shared stateless paths or to its own tension/continuity/bias curve, unless
 * an override path stands in. Tangents are computed first and kept in the keyframe records; for
 * rotations only the curve reads them back when interpolating. Register operations, XML and text
 * pass through the group to its two settings and then to the curve. Learning also adapts tension
 * as keyframes become ends or inner ones.
 */
#include "emem/CurvePath.h"

#include <cmath>
#include <limits>

#include "emem/AdtParam.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamLeaves.h"
#include "emem/RegParamXml.h"
#include "emem/RotationParam.h"
#include "emem/EMemXml.h"
#include "emem/MemoryCheck.h"

const CHoldPath gHoldPath;
const CLinearPath gLinearPath;
const CEasePath gEasePath;

namespace {

// These numbers are the stored register values of the path type, so renumbering would change the
// meaning of saved states.
constexpr int16_t kPathTypeHold = 0;
constexpr int16_t kPathTypeLinear = 1;
constexpr int16_t kPathTypeEase = 2;
// The path type of a new group: the group's own curve.
constexpr int16_t kPathTypeCurve = 3;

constexpr float kOneThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;
constexpr float kCurveLimit = 9.99f;

// The path hold, a bool of value type Bool.
class CPathHoldParam : public CRegParamLinkedTemplate<bool> {
public:
    CPathHoldParam() : CRegParamLinkedTemplate<bool>(kPIDPathHoldOn, false, false)
    {
        mValueType = kParamTypeBool;
        CMemoryCheck::countBool96(sizeof *this);
    }
};

CVector4 valueOf(const float (&c)[4]) { return rotation::fromRecord(c); }
void store(const CVector4& v, float (&c)[4]) { rotation::toRecord(v, c); }

// The curve also passes weights outside 0 to 1, for instance 1.5 for continuity 0.5, and so
// depends on the slerp continuing past its end points.
CVector4 slerp(const CVector4& a, const CVector4& b, float t) { return CQuaternion::slerp(a, b, t, 0); }

// 2 (p . q) q - p: p reflected through q.
CVector4 reflect(const CVector4& p, const CVector4& q) { return CQuaternion::splineDouble(p, q); }

// The answers of a parameter container that works on its owner's
// registry: registration; sets, list changes and events handed to the
// registry; the parameter and event object lookups; a custom action
// refused silently; anything else refused with the line.
uint32_t answerOnRegistry(ObjMap* registry, const char* name, const CDeviceID& did, CFrameMsg& msg)
{
    const uint32_t target = msg.mTargetDID.getIDValue();
    const uint32_t cpid = uint32_t(msg.mCPID);
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        msg.mTargetDID = did;
        return kIOCSuccess;
    case kIOCOpTypeSetParam:
        return registry != nullptr && msg.mDataType == kMsgDataSetData && msg.mSetData != nullptr &&
                       registry->processSetMessage(msg.mSetData) == 0
                   ? kIOCSuccess
                   : kIOCFail;
    case kIOCOpTypeSetList:
        return registry != nullptr && msg.getListData() != nullptr &&
                       registry->processListMessage(msg.getListData()) == 0
                   ? kIOCSuccess
                   : kIOCFail;
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = registry != nullptr ? registry->getAppParamObject(msg.mPID, target, cpid) : nullptr;
        return msg.mResultParam != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        // Operation 6 dispatches an event here, as the containers of
        // parameters do.
        return registry != nullptr && msg.mDataType == kMsgDataEventData && msg.mEventData != nullptr &&
                       registry->processEventMessage(msg.mEventData) == 0
                   ? kIOCSuccess
                   : kIOCFail;
    case kIOCOpTypeGetEventObject:
        msg.mResultEvent = registry != nullptr ? registry->findEventObj(target) : nullptr;
        return msg.mResultEvent != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeOpActionCustom:
        return kIOCFail;
    default:
        return framemsg::reportUnsupportedOpType(name);
    }
}

}  // namespace

// ---- the three fixed paths ----

CVector4& CHoldPath::interpolateVector(CVector4& out, const CRotationRecord& a, const CRotationRecord&, float) const
{
    out = valueOf(a.mValue);
    return out;
}

void CLinearPath::makeVectorTangents(CRotationRecord& key, const CEMemReg&, const CVector4&, const CVector4& current,
                                     const CVector4&) const
{
    // Both control points coincide with the keyframe. The ease path inherits this, and neither
    // path reads them when interpolating, but a curve segment that meets this keyframe does.
    store(current, key.mInTangent);
    store(current, key.mOutTangent);
}

void CLinearPath::makeScalarTangents(float (&out)[2], const CEMemReg&, float x0, float x1, float x2) const
{
    // Each segment gets its own step as tangent from both of its ends, which keeps a Hermite blend
    // straight. Values 0, 2, 6 give 2 incoming and 4 outgoing.
    out[0] = x1 - x0;
    out[1] = x2 - x1;
}

CVector4& CLinearPath::interpolateVector(CVector4& out, const CRotationRecord& a, const CRotationRecord& b,
                                         float t) const
{
    out = slerp(valueOf(a.mValue), valueOf(b.mValue), t);
    return out;
}

void CEasePath::makeScalarTangents(float (&out)[2], const CEMemReg&, float, float, float) const
{
    out[0] = 0.0f;
    out[1] = 0.0f;
}

CVector4& CEasePath::interpolateVector(CVector4& out, const CRotationRecord& a, const CRotationRecord& b,
                                       float t) const
{
    // The weight starts and ends with slope 0: t 0.25 gives 0.15625, 0.5 gives 0.5 and 0.75 gives
    // 0.84375.
    out = slerp(valueOf(a.mValue), valueOf(b.mValue), (3.0f - 2.0f * t) * t * t);
    return out;
}

const CDefaultKfPath& CDefaultKfPath::forFamily(int family)
{
    static const CDefaultKfPath paths[3];
    // All three entries use the ease path, so the family selects an object and not a behaviour; an
    // index out of range falls back to entry 0.
    return paths[family >= 0 && family < 3 ? family : 0];
}

// ---- the curve ----

CCurveAdjustParam::CCurveAdjustParam(const char* name)
    : CRegRangeParamTemplate<float>(0, false, 0.0f, std::numeric_limits<float>::lowest(),
                                    std::numeric_limits<float>::max())
{
    mParamName = name;
}

CCurvePath::CCurvePath(const CDeviceID& did, ObjMap* registry)
    : CRegFeatureIface(did, "CurvePath"),
      mBias(kPIDPathBias, false, 0.0f, -kCurveLimit, kCurveLimit),
      mContinuity(kPIDPathContinuity, false, 0.0f, -kCurveLimit, kCurveLimit),
      mTension(kPIDPathTension, false, 0.0f, -kCurveLimit, kCurveLimit),
      mIncomingAdjust("IncomingAdjust"),
      mOutgoingAdjust("OutgoingAdjust"),
      mDID(did),
      mRegistry(registry)
{
    mSection = &mTextSection;
    forEachAll([](auto& p) { CMemoryCheck::count(CMemoryCheck::kFloatRanged, sizeof p); });
    if (mRegistry != nullptr) {
        // The adjust values have PID 0: the registry takes only the first three.
        for (CParam* p : {static_cast<CParam*>(&mTension), static_cast<CParam*>(&mContinuity),
                          static_cast<CParam*>(&mBias)}) {
            mRegistry->registerObj(mDID, p, nullptr);
        }
    }
}

CCurvePath::~CCurvePath()
{
    // The registry was given pointers to these members, so the entries go before the members do,
    // and the registry has to outlive the curve.
    if (mRegistry != nullptr) {
        mRegistry->unregisterObj(kPIDPathTension, mDID);
        mRegistry->unregisterObj(kPIDPathContinuity, mDID);
        mRegistry->unregisterObj(kPIDPathBias, mDID);
    }
}

template <class F>
void CCurvePath::forEachStored(F&& f)
{
    // Text is written and read in this order, so changing it would assign the values of saved text
    // to the wrong settings.
    f(mTension);
    f(mContinuity);
    f(mBias);
}

template <class F>
void CCurvePath::forEachAll(F&& f)
{
    // The adjust values join in for attaching, learning, copying and default swaps. Recalls, the
    // working buffer, XML and text go through forEachStored and so pass them by.
    forEachStored(f);
    f(mIncomingAdjust);
    f(mOutgoingAdjust);
}

uint32_t CCurvePath::processMsg(CFrameMsg& msg) { return answerOnRegistry(mRegistry, "CCurvePath", mDID, msg); }

void CCurvePath::attach(CEMemPageStore& pages)
{
    forEachAll([&](auto& p) { p.attach(pages); });
}

void CCurvePath::makeScalarTangents(float (&out)[2], const CEMemReg& reg, float x0, float x1, float x2) const
{
    const float t = mTension.registerValue(reg);
    const float c = mContinuity.registerValue(reg);
    const float b = mBias.registerValue(reg);
    // a0 is the weighted step from the previous keyframe, b0 the one to the next. With T, C and B
    // at 0, values 0, 2, 6 give a0 = 1 and b0 = 2, so both sides sum to 3, half the distance
    // between the neighbours. Tension 1 makes both 0; bias 1 drops b0 and doubles a0.
    const float a0 = (1.0f - t) * (1.0f + b) * 0.5f * (x1 - x0);
    const float b0 = (1.0f - t) * (1.0f - b) * 0.5f * (x2 - x1);
    // Continuity shifts weight between the two steps, in opposite directions per side: at -1 the
    // incoming side is 2 * a0 and the outgoing 2 * b0, which is 2 and 4 in the example, a corner
    // as on the linear path. An adjust value of 0 flattens its side whatever the settings.
    out[0] = (a0 * (1.0f - c) + b0 * (1.0f + c)) * mIncomingAdjust.registerValue(reg);
    out[1] = (a0 * (1.0f + c) + b0 * (1.0f - c)) * mOutgoingAdjust.registerValue(reg);
}

void CCurvePath::makeVectorTangents(CRotationRecord& key, const CEMemReg& reg, const CVector4& previous,
                                    const CVector4& current, const CVector4& next) const
{
    const float t = mTension.registerValue(reg);
    const float c = mContinuity.registerValue(reg);
    const float b = mBias.registerValue(reg);
    CVector4 prev = previous;
    CVector4 nxt = next;
    if (b < 0.0f) {
        prev = slerp(prev, slerp(current, nxt, -1.0f), b);
    } else if (b > 0.0f) {
        nxt = slerp(nxt, slerp(prev, current, 1.0f), b);
    }
    // The bisector of the reflected previous and the next rotation; for
    // opposite ones it has no direction, and the keyframe itself stands in
    // (normalising the near-zero sum would give NaN).
    const CVector4 d = reflect(prev, current);
    CVector4 sum(d.x + nxt.x, d.y + nxt.y, d.z + nxt.z, d.w + nxt.w);
    const double length = std::sqrt(sum.dot(sum));
    const CVector4 m = length > 1e-6 && std::isfinite(length) ? sum.normalise() : current;
    // A cubic Bezier control point lies a third of the tangent away from its keyframe. For
    // rotations of 0, 30 and 90 degrees about one axis with T, C and B at 0, the reflected
    // previous is 60, its bisector with 90 is 75, and the outgoing point becomes 45.
    CVector4 out = slerp(current, m, kOneThird);
    if (t != 0.0f) {
        // Tension 1 puts the control point on the keyframe itself; 0.5 halves its reach, to 37.5
        // degrees in the example.
        out = slerp(current, out, 1.0f - t);
    }
    // Taken after tension, so that the incoming point is shortened alike, and before continuity,
    // which bends the two sides apart. In the example it is 15 degrees, opposite to 45 around 30.
    CVector4 in = reflect(out, current);
    if (c != 0.0f) {
        // Continuity 0 would mean weight 1 and leave the points as they are. At -1 the weight is 0
        // and the points lie on the direct arcs to the neighbours, 50 and 20 degrees in the
        // example, which gives a corner.
        out = slerp(slerp(current, nxt, kOneThird), out, c + 1.0f);
        in = slerp(slerp(prev, current, kTwoThirds), in, c + 1.0f);
    }
    store(in, key.mInTangent);
    store(out, key.mOutTangent);
}

CVector4& CCurvePath::interpolateVector(CVector4& out, const CRotationRecord& a, const CRotationRecord& b,
                                        float t) const
{
    const CVector4 p0 = valueOf(a.mValue);
    const CVector4 p1 = valueOf(a.mOutTangent);
    const CVector4 p2 = valueOf(b.mInTangent);
    const CVector4 p3 = valueOf(b.mValue);
    // De Casteljau's scheme: three blends, then two, then one. At t 0 it yields a's value and at t
    // 1 b's value, whatever the tangents are.
    const CVector4 q0 = slerp(p0, p1, t);
    const CVector4 q1 = slerp(p1, p2, t);
    const CVector4 q2 = slerp(p2, p3, t);
    out = slerp(slerp(q0, q1, t), slerp(q1, q2, t), t);
    return out;
}

void CCurvePath::recallFromRequest(const CEMemRecallRequest& request)
{
    forEachStored([&](auto& p) { p.recallFromRequest(request); });
}

// An end keyframe is recognised by tension 1 with continuity and bias 0, an inner one by all three
// at 0; a neighbour with other settings is left alone when its role changes. The current values
// are adapted before the parameters learn, so that a store takes the adapted ones into the
// register.
void CCurvePath::learnRegister(const CEMemLearnRequest& op)
{
    // Exact comparisons: only untouched end or inner settings are changed.
    const auto holdsEnd = [this](const CEMemReg& r) {
        return mTension.registerValue(r) == 1.0f && mContinuity.registerValue(r) == 0.0f &&
               mBias.registerValue(r) == 0.0f;
    };
    const auto setCurrent = [this](float t, float c, float b) {
        mTension.set(t);
        mContinuity.set(c);
        mBias.set(b);
    };
    if (op.mCode == CEMemLearnRequest::kStore) {
        switch (op.mMode) {
        case 3:
            setCurrent(1.0f, 0.0f, 0.0f);
            break;
        case 1:
            setCurrent(1.0f, 0.0f, 0.0f);
            // The following keyframe was the first one until now. It becomes an inner one only if
            // another comes after it; with mNext2 none it is still the last and keeps tension 1.
            if (!op.mRegister2.isNone() && !op.mNext2.isNone() && holdsEnd(op.mRegister2)) {
                mTension.setRegisterValue(op.mRegister2, 0.0f);
            }
            break;
        case 2:
            setCurrent(1.0f, 0.0f, 0.0f);
            // The mirror case at the far end: after keyframes A and B, storing C gives C tension 1
            // and, as mPrev2 is A, takes B from 1 to 0. With B alone before it, B stays the first
            // keyframe and keeps 1.
            if (!op.mPrev.isNone() && !op.mPrev2.isNone() && holdsEnd(op.mPrev)) {
                mTension.setRegisterValue(op.mPrev, 0.0f);
            }
            break;
        default:
            // The current values may still be those set for an end stored before, and tension 1
            // would flatten the tangents of an inner keyframe; other settings pass unchanged.
            if (mTension.get() == 1.0f && mContinuity.get() == 0.0f && mBias.get() == 0.0f) {
                setCurrent(0.0f, 0.0f, 0.0f);
            }
            break;
        }
    } else if (op.mCode == CEMemLearnRequest::kClear && op.mMode >= 1 && op.mMode <= 3) {
        // The opposite direction: the register named by a clear in modes 1 to 3 goes from the
        // inner setting to tension 1.
        if (mTension.registerValue(op.mRegister) == 0.0f && mContinuity.registerValue(op.mRegister) == 0.0f &&
            mBias.registerValue(op.mRegister) == 0.0f) {
            mTension.setRegisterValue(op.mRegister, 1.0f);
        }
    }
    forEachAll([&](auto& p) { p.learnRegister(op); });
    // Written after the parameters have learned, so that the request's values are what stays in
    // the registers. The neighbours get theirs as well, since a changed keyframe alters the
    // spacing on their side too.
    if (op.mAdjustValid != 0) {
        const struct {
            const CEMemReg& reg;
            float in;
            float out;
        } adjusts[] = {{op.mPrev, op.mPrevIn, op.mPrevOut},
                       {op.mRegister, op.mRegIn, op.mRegOut},
                       {op.mRegister2, op.mReg2In, op.mReg2Out}};
        for (const auto& a : adjusts) {
            if (!a.reg.isNone()) {
                mIncomingAdjust.setRegisterValue(a.reg, a.in);
                mOutgoingAdjust.setRegisterValue(a.reg, a.out);
            }
        }
    }
}

void CCurvePath::recallRegister(const CEMemReg& reg)
{
    forEachStored([&](auto& p) { p.recallRegister(reg); });
}

void CCurvePath::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    forEachAll([&](auto& p) { p.copyRegister(from, to); });
}

void CCurvePath::swapWithUserDefault(const CEMemReg& reg)
{
    forEachAll([&](auto& p) { p.swapWithUserDefault(reg); });
}

void CCurvePath::swapCurrentWithUserDefault()
{
    forEachAll([&](auto& p) { p.swapCurrentWithUserDefault(); });
}

void CCurvePath::workingBuffer(int mode)
{
    forEachStored([&](auto& p) { p.workingBuffer(mode); });
}

void CCurvePath::writeRegisterXml(CNVXmlNodeRef element)
{
    forEachStored([&](auto& p) { saveRegParam<CRegParamTag>(element, p); });
}

void CCurvePath::readRegisterXml(CNVXmlNodeRef element)
{
    forEachStored([&](auto& p) { loadRegParam<CRegParamTag>(element, p); });
}

void CCurvePath::writeText(std::ostream& out)
{
    forEachStored([&](auto& p) { writeParamValue(out, p) << '\n'; });
}

bool CCurvePath::readText(std::istream& in)
{
    bool ok = true;
    // Once a value fails, the rest are not read and keep what they had; the ones read before it
    // stay changed.
    forEachStored([&](auto& p) { ok = ok && readStateValue(in, p); });
    return ok;
}

// ---- the group ----

CKfPathGroup::CKfPathGroup()
    : CRegFeatureIface(CDeviceID(), kPathGroupRegName), mCurve(std::make_unique<CCurvePath>(CDeviceID(), nullptr))
{
    mSection = &mTextSection;
}

// Keeps the address only: the given path has to outlive the group.
CKfPathGroup::CKfPathGroup(const CKfPathIface& path) : CKfPathGroup() { mOverride = &path; }

CKfPathGroup::CKfPathGroup(const CDeviceID& did, ResourceMgr*, ObjMap& registry, int16_t, int16_t, int16_t)
    : CRegFeatureIface(did, kPathGroupRegName),
      mDID(did),
      mRegistry(&registry),
      mPathHold(std::make_unique<CPathHoldParam>()),
      mPathType(std::make_unique<CRegRangeParamTemplate<int16_t>>(kPIDPathType, kPathTypeCurve, -32768, 32767))
{
    mSection = &mTextSection;
    registry.registerObj(mDID, mPathHold.get(), nullptr);
    registry.registerObj(mDID, mPathType.get(), nullptr);
    mCurve = std::make_unique<CCurvePath>(did, &registry);
}

CKfPathGroup::~CKfPathGroup()
{
    mCurve.reset();
    if (mRegistry != nullptr) {
        mRegistry->unregisterObj(kPIDPathHoldOn, mDID);
        mRegistry->unregisterObj(kPIDPathType, mDID);
    }
}

const CKfPath& CKfPathGroup::selectPath(const CEMemReg& reg) const
{
    const int16_t type = mPathType != nullptr ? mPathType->registerValue(reg) : kPathTypeCurve;
    switch (type) {
    case kPathTypeHold:
        return gHoldPath;
    case kPathTypeLinear:
        return gLinearPath;
    case kPathTypeEase:
        return gEasePath;
    case kPathTypeCurve:
        return *mCurve;
    default:
        return gEasePath;
    }
}

bool CKfPathGroup::isHoldOn() const
{
    if (mOverride != nullptr) {
        return mOverride->isHoldOn();
    }
    return mPathHold != nullptr && mPathHold->get();
}

void CKfPathGroup::makeVectorTangents(CRotationRecord& key, const CEMemReg& reg, const CVector4& previous,
                                      const CVector4& current, const CVector4& next) const
{
    if (mOverride != nullptr) {
        mOverride->makeVectorTangents(key, reg, previous, current, next);
        return;
    }
    selectPath(reg).makeVectorTangents(key, reg, previous, current, next);
}

void CKfPathGroup::makeScalarTangents(float (&out)[2], const CEMemReg& reg, float x0, float x1, float x2) const
{
    if (mOverride != nullptr) {
        mOverride->makeScalarTangents(out, reg, x0, x1, x2);
        return;
    }
    selectPath(reg).makeScalarTangents(out, reg, x0, x1, x2);
}

CVector4& CKfPathGroup::interpolateVector(CVector4& out, const CEMemReg& reg, const CRotationRecord& a,
                                          const CRotationRecord& b, float t) const
{
    if (mOverride != nullptr) {
        return mOverride->interpolateVector(out, reg, a, b, t);
    }
    return selectPath(reg).interpolateVector(out, a, b, t);
}

template <class F>
void CKfPathGroup::forEachSetting(F&& f)
{
    // One test covers both, because the constructor that builds the hold builds the type as well.
    if (mPathHold != nullptr) {
        f(*mPathHold);
        f(*mPathType);
    }
}

uint32_t CKfPathGroup::processMsg(CFrameMsg& msg)
{
    return answerOnRegistry(mRegistry, "CKfPathGroup", mDID, msg);
}

void CKfPathGroup::attach(CEMemPageStore& pages)
{
    forEachSetting([&](auto& p) { p.attach(pages); });
    mCurve->attach(pages);
}

void CKfPathGroup::recallFromRequest(const CEMemRecallRequest& request)
{
    forEachSetting([&](auto& p) { p.recallFromRequest(request); });
    mCurve->recallFromRequest(request);
}

// Parameters of the group read the curve's tension and adjust values when they compute tangents,
// so the group has to learn a request before they do.
void CKfPathGroup::learnRegister(const CEMemLearnRequest& request)
{
    forEachSetting([&](auto& p) { p.learnRegister(request); });
    mCurve->learnRegister(request);
}

void CKfPathGroup::recallRegister(const CEMemReg& reg)
{
    forEachSetting([&](auto& p) { p.recallRegister(reg); });
    mCurve->recallRegister(reg);
}

void CKfPathGroup::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    forEachSetting([&](auto& p) { p.copyRegister(from, to); });
    mCurve->copyRegister(from, to);
}

void CKfPathGroup::swapWithUserDefault(const CEMemReg& reg)
{
    forEachSetting([&](auto& p) { p.swapWithUserDefault(reg); });
    mCurve->swapWithUserDefault(reg);
}

void CKfPathGroup::swapCurrentWithUserDefault()
{
    forEachSetting([&](auto& p) { p.swapCurrentWithUserDefault(); });
    mCurve->swapCurrentWithUserDefault();
}

void CKfPathGroup::workingBuffer(int mode)
{
    forEachSetting([&](auto& p) { p.workingBuffer(mode); });
    mCurve->workingBuffer(mode);
}

void CKfPathGroup::writeRegisterXml(CNVXmlNodeRef element)
{
    forEachSetting([&](auto& p) { saveRegParam<CRegParamTag>(element, p); });
    saveObjNode(element, *mCurve);
}

void CKfPathGroup::readRegisterXml(CNVXmlNodeRef element)
{
    forEachSetting([&](auto& p) { loadRegParam<CRegParamTag>(element, p); });
    loadObjNode(element, *mCurve);
}

void CKfPathGroup::writeText(std::ostream& out)
{
    forEachSetting([&](auto& p) { writeParamValue(out, p) << '\n'; });
    copySwapSave(out, CopySwapItem{mCurve.get()});
}

bool CKfPathGroup::readText(std::istream& in)
{
    bool ok = true;
    forEachSetting([&](auto& p) { ok = ok && readStateValue(in, p); });
    if (ok) {
        // Skips the line feed left after the path type, so that the curve's section starts at the
        // next text. The curve stays untouched when either setting failed to read.
        copySwapLoad(in >> std::ws, CopySwapItem{mCurve.get()});
    }
    return ok && !in.fail();
}
