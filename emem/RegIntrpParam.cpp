/*
 * Evaluates an interpolated float parameter on its keyframe curve and links it to the path that
 * shapes that curve. Recalls and register copies share curveValue, so both get the same number for
 * the same request.
 */
#include "emem/RegIntrpParam.h"

CRegIntrpParamTemplate<float>::CRegIntrpParamTemplate(uint16_t pid, bool readOnly, float def, float minimum,
                                                      float maximum)
    : CRegRecordFloatTemplate(pid, readOnly, def, minimum, maximum), mPath(&CDefaultKfPath::forFamily(0))
{
}

CRegIntrpParamTemplate<float>::CRegIntrpParamTemplate(uint16_t pid, bool readOnly, float def, float minimum,
                                                      float maximum, CKfPathGroup& group)
    : CRegRecordFloatTemplate(pid, readOnly, def, minimum, maximum), mPath(&group)
{
    // Leaf constructors have not run yet, so a virtual call made from addParam would reach this
    // class's version.
    group.addParam(this);
}

float CRegIntrpParamTemplate<float>::curveValue(const CEMemRecallRequest& request)
{
    const CKeyframeRecord source = record(request.mSource);
    // While the path holds, the target and the tangents play no part, and the source value is
    // returned without constrain.
    if (mPath->isHoldOn()) {
        return source.mValue;
    }
    const CKeyframeRecord target = record(request.mTarget);
    // Steep tangents can carry the cubic beyond both keyframe values, hence the constrain.
    return constrain(
        keyframeCubic(request.mWeights, source.mValue, source.mOutTangent, target.mValue, target.mInTangent));
}

void CRegIntrpParamTemplate<float>::copyFromRequestSource(const CEMemReg& reg, const CEMemRecallRequest& request)
{
    setRegisterValue(reg, curveValue(request));
}

void CRegIntrpParamTemplate<float>::computeTangents(const CEMemReg& k0, const CEMemReg& k1, const CEMemReg& k2,
                                                    const CEMemReg& k3, const CEMemReg& k4)
{
    // k0 and k4 serve only as the outer neighbours of k1 and k3.
    computeChangedKeyframeTangents(*this, k0, k1, k2, k3, k4);
}
