// The curve of interpolated register parameters: whether in-between values
// hold the source keyframe's value, and how the tangents of a keyframe
// follow from its neighbours' values. Parameters of a keyframe path group
// share the group's curve; all others share the default curve, which never
// holds and keeps every tangent at 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/cpi/DeviceID.h"
#include "api/cpi/RegIfaces.h"
#include "emem/EMemReg.h"
#include "nv/NVTextFile.h"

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

class CCurvePath {
public:
    virtual ~CCurvePath() = default;
    virtual bool isHold() const { return false; }
    // Sets the incoming and outgoing tangents of the keyframe's record from
    // the values of the previous, this and the next keyframe.
    virtual void setTangents(CKeyframeRecord& record, const CEMemReg& ref, float previous, float current,
                             float next) const;

    // The curve of parameters outside any path group.
    static const CCurvePath& defaultCurve();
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

// A float keyframe's tangents on the curve from its neighbours' values;
// Param provides record(ref) and writableRecord(ref) of CKeyframeRecord.
template <typename Param>
void setFloatKeyframeTangents(Param& param, const CCurvePath& curve, const CEMemReg& previous,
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
        curve.setTangents(*rec, current, p, c, n);
    }
}

// The interpolated parameters of a feature's path, moving on one curve.
// A feature's group also carries its path settings, the path hold
// (kPIDPathHoldOn) and the path type (kPIDPathType), entered in the
// owner's registry under the group's identifier. The group is
// register-capable for its path settings: its owner passes each register
// operation, its register element ("KF_PathGrp") and its state text on to
// it. (Its curve keeps no values yet, so it adds nothing to either.)
class CKfPathGroup : public CRegFeatureIface, public CTextStateIface {
public:
    explicit CKfPathGroup(const CCurvePath& curve = CCurvePath::defaultCurve());
    // A feature's group: its identifier, the resource manager facade, the
    // owner's registry and three values the group does not use (the owners
    // pass 0, -32768 and 32767).
    CKfPathGroup(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, int16_t unused0,
                 int16_t unused1, int16_t unused2);
    // Takes its own registry entries out.
    ~CKfPathGroup() override;
    CKfPathGroup(const CKfPathGroup&) = delete;
    CKfPathGroup& operator=(const CKfPathGroup&) = delete;

    const CCurvePath& getCurve() const { return *mCurve; }
    void setCurve(const CCurvePath& curve) { mCurve = &curve; }

    // Appends a member (built at start-up, never removed).
    void addParam(CKfTangentIface* param)
    {
        if (param != nullptr) {
            mParams.push_back(param);
        }
    }
    const std::vector<CKfTangentIface*>& getParams() const { return mParams; }

    const CDeviceID& getDID() const { return mDID; }
    // The path settings; null in a group built without an identifier.
    CRegParamLinkedTemplate<bool>* getPathHold() { return mPathHold.get(); }
    CRegRangeParamTemplate<int16_t>* getPathType() { return mPathType.get(); }
    // The path settings take their values from the store (once).
    void attach(CEMemPageStore& pages);

    // The path hold, then the path type; nothing in a group without them.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    // "RegParam" of the path hold and the path type.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // The path hold and the path type, each followed by a line feed.
    void writeText(std::ostream& out) override;
    bool readText(std::istream& in) override;

private:
    template <class F>
    void forEachSetting(F&& f);

    // The copy/swap section of the group's state.
    TextSection mTextSection{"KF_PathGrp", "", 0};
    const CCurvePath* mCurve;
    std::vector<CKfTangentIface*> mParams;
    CDeviceID mDID;
    ObjMap* mRegistry = nullptr;
    std::unique_ptr<CRegParamLinkedTemplate<bool>> mPathHold;
    std::unique_ptr<CRegRangeParamTemplate<int16_t>> mPathType;
};
