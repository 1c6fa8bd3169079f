// The E-MEM's part of the interpolated rotation parameter: how it follows
// recalls and effect steps, learns, and keeps its keyframes' path data.
#include "emem/RotationParam.h"
#include "emem/RegLearn.h"

CVector4 interpolateRotation(const CRegIntrpParamTemplate<CVector4>& param, const CEMemRecallRequest& request)
{
    const CRotationRecord source = param.record(request.mSource);
    if (param.getPath().isHoldOn()) {
        return rotation::fromRecord(source.mValue);
    }
    const CRotationRecord target = param.record(request.mTarget);
    CVector4 out;
    return param.getPath().interpolateVector(out, request.mSource, source, target, request.mFraction);
}

void CRegIntrpParamTemplate<CVector4>::recallFromRequest(const CEMemRecallRequest& request)
{
    if (!request.mLeave) {
        if (!request.mTransition) {
            mCurrent = interpolateRotation(*this, request);
        } else {
            if (request.mCut1) {
                mStepFraction = 0.0f;
                mSegmentFrom = mCurrent;
            }
            const CVector4 target = registerValue(request.mTarget);
            if (request.mCut2) {
                mCurrent = target;
            } else {
                // The eased progress from the segment's start: any distance
                // to h01(t) shrinks with h00, so the segment ends on target.
                mStepFraction = (request.mMix[0] * mStepFraction - request.mMix[1]) + request.mMix[2];
                mCurrent = CQuaternion::slerp(mSegmentFrom, target, mStepFraction, 0);
            }
        }
    }
    clearSetState();
}

void CRegIntrpParamTemplate<CVector4>::learnRegister(const CEMemLearnRequest& request)
{
    learnRegisterBody(*this, request);
}

void CRegIntrpParamTemplate<CVector4>::applyToAllPages(const CEMemLearnRequest& op)
{
    if (mOwner != nullptr) {
        const bool absolute = op.mAbsolute != 0;
        mOwner->spreadRotation(op.mRegister, mMemberIndex, valueOrDelta(absolute), absolute,
                               [this](const CVector4& v) { return constrain(v); });
    }
}

void CRegIntrpParamTemplate<CVector4>::attachFromRequest(const CEMemLearnRequest& request)
{
    if (request.mStoreArg.mStore != nullptr) {
        attach(*request.mStoreArg.mStore);
    }
}

void CRegIntrpParamTemplate<CVector4>::copyFromRequestSource(const CEMemReg& reg, const CEMemRecallRequest& request)
{
    setRegisterValue(reg, interpolateRotation(*this, request));
}

void CRegIntrpParamTemplate<CVector4>::updateKeyframes(const CKeyframeRefList& keyframes)
{
    updateKeyframeList(*this, keyframes);
}

void CRegIntrpParamTemplate<CVector4>::computeTangents(const CEMemReg& k0, const CEMemReg& k1, const CEMemReg& k2,
                                                       const CEMemReg& k3, const CEMemReg& k4)
{
    computeChangedKeyframeTangents(*this, k0, k1, k2, k3, k4);
}

void CRegIntrpParamTemplate<CVector4>::computeKeyframeTangents(const CEMemReg& previous, const CEMemReg& current,
                                                               const CEMemReg& next)
{
    if (current.isNone()) {
        return;
    }
    const CVector4 k = registerValue(current);
    CVector4 p = k;
    CVector4 n = k;
    if (!previous.isNone()) {
        p = registerValue(previous);
        n = next.isNone() ? CVector4(CQuaternion::slerp(k, p, -1.0f, 0)) : registerValue(next);
    } else if (!next.isNone()) {
        n = registerValue(next);
        p = CQuaternion::slerp(k, n, -1.0f, 0);
    }
    if (CRotationRecord* rec = writableRecord(current)) {
        mPath->makeVectorTangents(*rec, current, p, k, n);
    }
}
