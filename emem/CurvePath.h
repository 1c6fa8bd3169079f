// Keyframe paths of interpolated register parameters: whether in-between
// values hold the source keyframe's value, how the tangents of a keyframe
// follow from its neighbours' values and how rotations move between
// keyframes. Parameters of a keyframe path group follow the path type of
// each register (hold, linear, ease or the group's tension/continuity/bias
// curve); all others take the default path (ease, never holding).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamTemplates.h"
#include "emem/Vector4.h"
#include "emem/EMemReg.h"
#include "nv/NVTextFile.h"

class CFrameMsg;
class ObjMap;
class ResourceMgr;
template <typename T>
class CRegParamLinkedTemplate;
template <typename T>
class CRegRangeParamTemplate;

// The neighbour values a keyframe's tangents are computed from: a missing
// neighbour is mirrored through the keyframe (current -/+ the other
// neighbour's step); with both missing, both are the keyframe's own value.
inline void mirrorKeyframeNeighbours(bool hasPrevious, bool hasNext, float current, float* previous, float* next) {
    if (!hasPrevious) *previous = current;
    if (!hasNext) *next = current;
    if (hasPrevious && !hasNext)
        *next = current + (current - *previous);
    else if (!hasPrevious && hasNext)
        *previous = current - (*next - current);
}

// How an interpolated register parameter reaches its keyframe path: the
// hold, the tangents of a keyframe from its neighbours, and rotations in
// between two keyframes. A scalar keyframe's tangents go into out[0]
// (incoming) and out[1] (outgoing).
class CKfPathIface {
public:
    virtual ~CKfPathIface() = default;
    virtual void visitParams() const {}
    virtual bool isHoldOn() const = 0;
    virtual void makeVectorTangents(CRotationRecord& key, const CEMemReg& reg, const CVector4& previous,
                                    const CVector4& current, const CVector4& next) const = 0;
    virtual void makeScalarTangents(float (&out)[2], const CEMemReg& reg, float x0, float x1, float x2) const = 0;
    virtual CVector4& interpolateVector(CVector4& out, const CEMemReg& reg, const CRotationRecord& a,
                                        const CRotationRecord& b, float t) const = 0;
};

// One kind of path (hold, linear, ease, curve); a group picks one per
// register.
class CKfPath {
public:
    virtual ~CKfPath() = default;
    virtual void makeVectorTangents(CRotationRecord& key, const CEMemReg& reg, const CVector4& previous,
                                    const CVector4& current, const CVector4& next) const = 0;
    virtual void makeScalarTangents(float (&out)[2], const CEMemReg& reg, float x0, float x1, float x2) const = 0;
    virtual CVector4& interpolateVector(CVector4& out, const CRotationRecord& a, const CRotationRecord& b,
                                        float t) const = 0;
};

// The earlier keyframe's value over the whole segment; tangents stay.
class CHoldPath : public CKfPath {
public:
    void makeVectorTangents(CRotationRecord&, const CEMemReg&, const CVector4&, const CVector4&,
                            const CVector4&) const override
    {
    }
    void makeScalarTangents(float (&)[2], const CEMemReg&, float, float, float) const override {}
    CVector4& interpolateVector(CVector4& out, const CRotationRecord& a, const CRotationRecord& b,
                                float t) const override;
};

// A straight blend: scalar tangents the steps to the neighbours.
class CLinearPath : public CKfPath {
public:
    void makeVectorTangents(CRotationRecord& key, const CEMemReg& reg, const CVector4& previous,
                            const CVector4& current, const CVector4& next) const override;
    void makeScalarTangents(float (&out)[2], const CEMemReg& reg, float x0, float x1, float x2) const override;
    CVector4& interpolateVector(CVector4& out, const CRotationRecord& a, const CRotationRecord& b,
                                float t) const override;
};

// An eased blend: flat scalar tangents, rotations at (3 - 2t) t^2.
class CEasePath : public CLinearPath {
public:
    void makeScalarTangents(float (&out)[2], const CEMemReg& reg, float x0, float x1, float x2) const override;
    CVector4& interpolateVector(CVector4& out, const CRotationRecord& a, const CRotationRecord& b,
                                float t) const override;
};

extern const CHoldPath gHoldPath;
extern const CLinearPath gLinearPath;
extern const CEasePath gEasePath;

// The path of parameters outside any group: the ease path, never holding.
class CDefaultKfPath : public CKfPathIface {
public:
    bool isHoldOn() const override { return false; }
    void makeVectorTangents(CRotationRecord& key, const CEMemReg& reg, const CVector4& previous,
                            const CVector4& current, const CVector4& next) const override
    {
        mPath->makeVectorTangents(key, reg, previous, current, next);
    }
    void makeScalarTangents(float (&out)[2], const CEMemReg& reg, float x0, float x1, float x2) const override
    {
        mPath->makeScalarTangents(out, reg, x0, x1, x2);
    }
    CVector4& interpolateVector(CVector4& out, const CEMemReg&, const CRotationRecord& a, const CRotationRecord& b,
                                float t) const override
    {
        return mPath->interpolateVector(out, a, b, t);
    }

    // One per family of interpolated parameters: 0 floats, 1 dual floats,
    // 2 rotations.
    static const CDefaultKfPath& forFamily(int family);

private:
    const CKfPath* mPath = &gEasePath;
};

// What a keyframe path group asks of its members.
class CKfTangentIface {
public:
    virtual ~CKfTangentIface() = default;
    // Recomputes tangents after keyframe k2 changed; k0, k1, k3, k4 are its
    // neighbours (register 1023 where there is none).
    virtual void computeTangents(const CEMemReg& k0, const CEMemReg& k1, const CEMemReg& k2, const CEMemReg& k3,
                                 const CEMemReg& k4) = 0;
};

// The tangents a learn request asks of an interpolated parameter: over the
// request's keyframe list for code 7 (and code 4 with the list flag), else,
// for codes 3 to 6, around its keyframe when the timeline filled in the
// neighbours.
template <typename Param>
void learnRequestTangents(Param& param, const CEMemLearnRequest& op)
{
    if (op.mCode == CEMemLearnRequest::kLoaded ||
        (op.mCode == CEMemLearnRequest::kStoreIfSet && op.mListTangents != 0)) {
        param.updateKeyframes(op.mParams);
    } else if (op.mCode >= CEMemLearnRequest::kStore && op.mCode <= CEMemLearnRequest::kClear &&
               op.mAdjustValid != 0) {
        param.computeTangents(op.mPrev2, op.mPrev, op.mRegister, op.mRegister2, op.mNext2);
    }
}

// The curve between a source and a target keyframe at a recall's weights
// (source value, source out tangent, target value, target in tangent).
inline float keyframeCubic(const float* w, float sourceValue, float sourceOut, float targetValue, float targetIn)
{
    return sourceValue * w[0] + sourceOut * w[1] + targetValue * w[2] + targetIn * w[3];
}

// The keyframe steps every interpolated parameter shares; Param provides
// computeKeyframeTangents(previous, current, next).

// Each keyframe of the list from its neighbours in the list (none before
// the first and after the last).
template <typename Param>
void updateKeyframeList(Param& param, const CKeyframeRefList& keyframes)
{
    const std::size_t count = keyframes.size();
    for (std::size_t i = 0; i < count; ++i) {
        param.computeKeyframeTangents(i > 0 ? keyframes[i - 1] : gEMemRegNone, keyframes[i],
                                      i + 1 < count ? keyframes[i + 1] : gEMemRegNone);
    }
}

// After keyframe k2 changed: its own tangents and those of k1 and k3.
template <typename Param>
void computeChangedKeyframeTangents(Param& param, const CEMemReg& k0, const CEMemReg& k1, const CEMemReg& k2,
                                    const CEMemReg& k3, const CEMemReg& k4)
{
    param.computeKeyframeTangents(k1, k2, k3);
    param.computeKeyframeTangents(k0, k1, k2);
    param.computeKeyframeTangents(k2, k3, k4);
}

// A float keyframe's tangents on the path from its neighbours' values;
// Param provides record(ref) and writableRecord(ref) of CKeyframeRecord.
template <typename Param>
void setFloatKeyframeTangents(Param& param, const CKfPathIface& path, const CEMemReg& previous,
                              const CEMemReg& current, const CEMemReg& next)
{
    if (current.isNone()) {
        return;
    }
    const float c = param.record(current).mValue;
    const bool hasPrevious = !previous.isNone();
    const bool hasNext = !next.isNone();
    float p = hasPrevious ? param.record(previous).mValue : c;
    float n = hasNext ? param.record(next).mValue : c;
    mirrorKeyframeNeighbours(hasPrevious, hasNext, c, &p, &n);
    if (CKeyframeRecord* rec = param.writableRecord(current)) {
        float out[2] = {rec->mInTangent, rec->mOutTangent};
        path.makeScalarTangents(out, current, p, c, n);
        rec->mInTangent = out[0];
        rec->mOutTangent = out[1];
    }
}

// An adjust value of the curve: any finite float, PID 0 (never registered).
class CCurveAdjustParam : public CRegRangeParamTemplate<float> {
public:
    explicit CCurveAdjustParam(const char* name);
};

// The tension/continuity/bias path of a group. Tension, continuity and
// bias are register parameters entered in the owner's registry under the
// group's identifier; the incoming and outgoing adjust values are kept per
// register but set only by learns (from the keyframe spacing).
class CCurvePath : public CKfPath, public CRegFeatureIface, public CTextStateIface {
public:
    // registry null: nothing is entered (a group without identifier).
    CCurvePath(const CDeviceID& did, ObjMap* registry);
    ~CCurvePath() override;
    CCurvePath(const CCurvePath&) = delete;
    CCurvePath& operator=(const CCurvePath&) = delete;

    // Kochanek-Bartels tangents of the register's T, C, B, scaled by its
    // adjust values.
    void makeScalarTangents(float (&out)[2], const CEMemReg& reg, float x0, float x1, float x2) const override;
    void makeVectorTangents(CRotationRecord& key, const CEMemReg& reg, const CVector4& previous,
                            const CVector4& current, const CVector4& next) const override;
    // The Bezier through a's value, a's outgoing, b's incoming tangent and
    // b's value, by repeated slerp.
    CVector4& interpolateVector(CVector4& out, const CRotationRecord& a, const CRotationRecord& b,
                                float t) const override;

    void recallFromRequest(const CEMemRecallRequest& request) override;
    // End keyframes get tension 1, inner ones pass through (see the .cpp).
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    // Tension, continuity and bias as "RegParam"; the adjust values are
    // not stored.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

    void attach(CEMemPageStore& pages);
    // As every parameter container, on the owner's registry (none: only
    // the registration and the refusals answer).
    uint32_t processMsg(CFrameMsg& msg);
    CRegRangeParamTemplate<float>& tension() { return mTension; }
    CRegRangeParamTemplate<float>& continuity() { return mContinuity; }
    CRegRangeParamTemplate<float>& bias() { return mBias; }
    CRegRangeParamTemplate<float>& incomingAdjust() { return mIncomingAdjust; }
    CRegRangeParamTemplate<float>& outgoingAdjust() { return mOutgoingAdjust; }

private:
    template <class F>
    void forEachStored(F&& f);
    template <class F>
    void forEachAll(F&& f);

    TextSection mTextSection{"CurvePath", "", 0};
    CRegRangeParamTemplate<float> mBias;
    CRegRangeParamTemplate<float> mContinuity;
    CRegRangeParamTemplate<float> mTension;
    CCurveAdjustParam mIncomingAdjust;
    CCurveAdjustParam mOutgoingAdjust;
    CDeviceID mDID;
    ObjMap* mRegistry;
};

// The keyframe path of one feature: the path hold (kPIDPathHoldOn) and the
// path type per register (kPIDPathType: 0 hold, 1 linear, 2 ease, 3 the
// group's curve, anything else ease), entered in the owner's registry under
// the group's identifier, and its curve. The group is register-capable for
// its path settings: its owner passes each register operation, its
// register element ("KF_PathGrp") and its state text on to it.
class CKfPathGroup : public CKfPathIface, public CRegFeatureIface, public CTextStateIface {
public:
    // A group without identifier or registry entries (its curve never
    // holds values); tests may put another path in its place.
    CKfPathGroup();
    explicit CKfPathGroup(const CKfPathIface& path);
    // A feature's group: its identifier, the resource manager facade, the
    // owner's registry and three values the group does not use (the owners
    // pass 0, -32768 and 32767).
    CKfPathGroup(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, int16_t unused0,
                 int16_t unused1, int16_t unused2);
    // Takes its own registry entries out.
    ~CKfPathGroup() override;
    CKfPathGroup(const CKfPathGroup&) = delete;
    CKfPathGroup& operator=(const CKfPathGroup&) = delete;

    // Appends a member (built at start-up, never removed).
    void addParam(CKfTangentIface* param)
    {
        if (param != nullptr) {
            mParams.push_back(param);
        }
    }
    const std::vector<CKfTangentIface*>& getParams() const { return mParams; }

    // The path the register's path type names.
    const CKfPath& selectPath(const CEMemReg& reg) const;
    CCurvePath& getCurve() { return *mCurve; }

    // The hold's current value, whatever the register.
    bool isHoldOn() const override;
    void makeVectorTangents(CRotationRecord& key, const CEMemReg& reg, const CVector4& previous,
                            const CVector4& current, const CVector4& next) const override;
    void makeScalarTangents(float (&out)[2], const CEMemReg& reg, float x0, float x1, float x2) const override;
    CVector4& interpolateVector(CVector4& out, const CEMemReg& reg, const CRotationRecord& a,
                                const CRotationRecord& b, float t) const override;

    const CDeviceID& getDID() const { return mDID; }
    // As every parameter container, on the owner's registry.
    uint32_t processMsg(CFrameMsg& msg);
    // The path settings; null in a group built without an identifier.
    CRegParamLinkedTemplate<bool>* getPathHold() { return mPathHold.get(); }
    CRegRangeParamTemplate<int16_t>* getPathType() { return mPathType.get(); }
    // The path settings and the curve take their values from the store (once).
    void attach(CEMemPageStore& pages);

    // The path hold, the path type, then the curve.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    // "RegParam" of the path hold and the path type, then the curve's "obj".
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // The path hold and the path type, each followed by a line feed, then
    // the curve's section.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

private:
    template <class F>
    void forEachSetting(F&& f);

    // The copy/swap section of the group's state.
    TextSection mTextSection{"KF_PathGrp", "", 0};
    // Another path in the group's place (tests); null: the group's own.
    const CKfPathIface* mOverride = nullptr;
    std::vector<CKfTangentIface*> mParams;
    CDeviceID mDID;
    ObjMap* mRegistry = nullptr;
    std::unique_ptr<CRegParamLinkedTemplate<bool>> mPathHold;
    std::unique_ptr<CRegRangeParamTemplate<int16_t>> mPathType;
    std::unique_ptr<CCurvePath> mCurve;
};
