// A keyframe path for tests: Catmull-Rom scalar tangents, hold on request,
// and the pages it was asked for.
#pragma once

#include <cstdint>
#include <vector>

#include "emem/CurvePath.h"

class TestCurve : public CKfPathIface {
public:
    bool isHoldOn() const override { return mHold; }
    void makeScalarTangents(float (&out)[2], const CEMemReg& ref, float previous, float, float next) const override
    {
        out[0] = out[1] = (next - previous) / 2.0f;
        mCalls.push_back(ref.mPage);
    }
    void makeVectorTangents(CRotationRecord&, const CEMemReg&, const CVector4&, const CVector4&,
                            const CVector4&) const override
    {
    }
    CVector4& interpolateVector(CVector4& out, const CEMemReg&, const CRotationRecord& a, const CRotationRecord&,
                                float) const override
    {
        out = CVector4(a.mValue[0], a.mValue[1], a.mValue[2], a.mValue[3]);
        return out;
    }
    bool mHold = false;
    mutable std::vector<uint16_t> mCalls;
};
