// The E-MEM's part of the interpolated float register parameter: how it
// follows recalls and keeps its keyframe tangents.
#include "api/cpi/RegIntrpParam.h"

float CRegIntrpParamTemplate<float>::valueOrDelta(bool absolute) const
{
    return absolute ? mCurrent : mCurrent - mLatched;
}

void CRegIntrpParamTemplate<float>::recallFromRequest(const CEMemRecallRequest& request)
{
    if (!request.mLeave) {
        if (!request.mTransition) {
            mCurrent = record(request.mSource).mValue;
        } else if (request.mCut2) {
            mCurrent = record(request.mTarget).mValue;
        } else {
            const float target = record(request.mTarget).mValue;
            mCurrent = constrain(mCurrent * request.mMix[0] + target * request.mMix[1]);
        }
    }
    clearSetState();
}

void CRegIntrpParamTemplate<float>::updateKeyframes(const CKeyframeRefList& keyframes)
{
    const size_t count = keyframes.size();
    for (size_t i = 0; i < count; ++i) {
        const CEMemReg& previous = i > 0 ? keyframes[i - 1] : gEMemRegNone;
        const CEMemReg& next = i + 1 < count ? keyframes[i + 1] : gEMemRegNone;
        computeKeyframeTangents(previous, keyframes[i], next);
    }
}

void CRegIntrpParamTemplate<float>::computeKeyframeTangents(const CEMemReg& previous, const CEMemReg& current,
                                                            const CEMemReg& next)
{
    if (current.isNone()) {
        return;
    }
    const float c = record(current).mValue;
    const bool hasPrevious = !previous.isNone();
    const bool hasNext = !next.isNone();
    float p = hasPrevious ? record(previous).mValue : c;
    float n = hasNext ? record(next).mValue : c;
    mirrorKeyframeNeighbours(hasPrevious, hasNext, c, &p, &n);
    if (CKeyframeRecord* rec = writableRecord(current)) {
        mCurve->setTangents(*rec, current, p, c, n);
    }
}
