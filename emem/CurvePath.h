// The curve of interpolated register parameters: whether in-between values
// hold the source keyframe's value, and how the tangents of a keyframe
// follow from its neighbours' values. Parameters of a keyframe path group
// share the group's curve; all others share the default curve, which never
// holds and keeps every tangent at 0.
#pragma once

#include <vector>

#include "emem/EMemReg.h"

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

// The interpolated parameters of a feature's path, moving on one curve.
class CKfPathGroup {
public:
    explicit CKfPathGroup(const CCurvePath& curve = CCurvePath::defaultCurve()) : mCurve(&curve) {}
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

private:
    const CCurvePath* mCurve;
    std::vector<CKfTangentIface*> mParams;
};
