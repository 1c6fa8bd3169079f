// The E-MEM's part of the interpolated float register parameter: how it
// follows recalls and keeps its keyframe tangents.
#include "emem/RegIntrpParam.h"

float CRegIntrpParamTemplate<float>::valueOrDelta(bool absolute) const
{
    const float current = mCurrent;
    return absolute ? current : current - mLatched;
}

void CRegIntrpParamTemplate<float>::applyToAllPages(const CEMemLearnRequest& op)
{
    if (mOwner != nullptr) {
        const bool absolute = op.mAbsolute != 0;
        mOwner->spreadValue(op.mRegister, mMemberIndex, valueOrDelta(absolute), absolute,
                            [this](float v) { return constrain(v); });
    }
}

void CRegIntrpParamTemplate<float>::recallFromRequest(const CEMemRecallRequest& request)
{
    if (!request.mLeave) {
        if (request.mTransition) {
            // Walks the blend towards the target: exactly the target at the
            // segment's end.
            const float target = record(request.mTarget).mValue;
            if (request.mCut2) {
                mCurrent = target;
            } else {
                mCurrent = constrain(request.mMix[0] * mCurrent - request.mMix[1] * target + request.mMix[2] * target);
            }
        } else {
            mCurrent = curveValue(request);
        }
    }
    clearSetState();
}

void CRegIntrpParamTemplate<float>::updateKeyframes(const CKeyframeRefList& keyframes)
{
    updateKeyframeList(*this, keyframes);
}

void CRegIntrpParamTemplate<float>::computeKeyframeTangents(const CEMemReg& previous, const CEMemReg& current,
                                                            const CEMemReg& next)
{
    setFloatKeyframeTangents(*this, *mPath, previous, current, next);
}
