// The E-MEM's part of the interpolated rotation parameter: how it follows
// recalls, learns and keeps its keyframe tangents, component by component
// as the interpolated floats do.
#include "api/cpi/RotationParam.h"

CVector4 interpolateRotation(const CRegIntrpParamTemplate<CVector4>& param, const CEMemRecallRequest& request)
{
    const CRotationRecord source = param.record(request.mSource);
    if (param.getCurve().isHold()) {
        return rotation::fromRecord(source.mValue);
    }
    const CRotationRecord target = param.record(request.mTarget);
    float c[4];
    for (int i = 0; i < 4; ++i) {
        c[i] = keyframeCubic(request.mWeights, source.mValue[i], source.mOutTangent[i], target.mValue[i],
                             target.mInTangent[i]);
    }
    return rotation::normalised(rotation::fromRecord(c));
}

void CRegIntrpParamTemplate<CVector4>::recallFromRequest(const CEMemRecallRequest& request)
{
    if (!request.mLeave) {
        if (!request.mTransition) {
            mCurrent = registerValue(request.mSource);
        } else if (request.mCut2) {
            mCurrent = registerValue(request.mTarget);
        } else {
            const CVector4 target = registerValue(request.mTarget);
            const float a = request.mMix[0];
            const float b = request.mMix[1];
            mCurrent = constrain(CVector4(mCurrent.x * a + target.x * b, mCurrent.y * a + target.y * b,
                                          mCurrent.z * a + target.z * b, mCurrent.w * a + target.w * b));
        }
    }
    clearSetState();
}

void CRegIntrpParamTemplate<CVector4>::learnRegister(const CEMemLearnRequest& request)
{
    setRegisterValue(request.mRegister, request.mFromWorkingBuffer ? registerValue(gEMemRegWorkingBuffer) : mCurrent);
    clearSetState();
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
    const CRotationRecord cur = record(current);
    const CRotationRecord prev = previous.isNone() ? cur : record(previous);
    const CRotationRecord nxt = next.isNone() ? cur : record(next);
    CRotationRecord* rec = writableRecord(current);
    if (rec == nullptr) {
        return;
    }
    // Each component on the curve as a float keyframe of its own.
    for (int i = 0; i < 4; ++i) {
        const float c = cur.mValue[i];
        float p = prev.mValue[i];
        float n = nxt.mValue[i];
        mirrorKeyframeNeighbours(!previous.isNone(), !next.isNone(), c, &p, &n);
        CKeyframeRecord component;
        component.mInTangent = rec->mInTangent[i];
        component.mOutTangent = rec->mOutTangent[i];
        component.mValue = c;
        mCurve->setTangents(component, current, p, c, n);
        rec->mInTangent[i] = component.mInTangent;
        rec->mOutTangent[i] = component.mOutTangent;
    }
}
