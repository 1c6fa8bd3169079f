#include "emem/CurvePath.h"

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
