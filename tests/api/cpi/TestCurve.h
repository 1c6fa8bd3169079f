// A curve path for tests: Catmull-Rom tangents, hold on request, and the
// pages it was asked for.
#pragma once

#include <cstdint>
#include <vector>

#include "emem/CurvePath.h"

class TestCurve : public CCurvePath {
public:
    bool isHold() const override { return mHold; }
    void setTangents(CKeyframeRecord& record, const CEMemReg& ref, float previous, float, float next) const override
    {
        record.mInTangent = record.mOutTangent = (next - previous) / 2.0f;
        mCalls.push_back(ref.mPage);
    }
    bool mHold = false;
    mutable std::vector<uint16_t> mCalls;
};
