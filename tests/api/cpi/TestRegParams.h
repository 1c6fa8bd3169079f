// Register parameter leaf classes as the features build them (the family
// plus a value type), shared by the register parameter and XML tests.
#pragma once

#include <cstdint>

#include "api/cpi/PIDDictionary.h"
#include "emem/RegParamTemplates.h"

namespace testreg {

class RegShort : public CRegParamTemplate<int16_t> {
public:
    RegShort() : CRegParamTemplate<int16_t>(kPIDBorderlineSize, false, 5, -10, 100) { mValueType = kParamTypeInt16; }
};

class RegU16 : public CRegParamTemplate<uint16_t> {
public:
    RegU16() : CRegParamTemplate<uint16_t>(kPIDBorderlineKeyBorderType, false, 3, 0, 500)
    {
        mValueType = kParamTypeUInt16;
    }
};

class RegBool : public CRegParamLinkedTemplate<bool> {
public:
    RegBool() : CRegParamLinkedTemplate<bool>(kPIDPathHoldOn, false, true) { mValueType = kParamTypeBool; }
};

class RegFloat : public CRegRangeParamTemplate<float> {
public:
    explicit RegFloat(uint16_t pid = kPIDBorderlineOpacity, float minimum = 0.0f, float maximum = 10.0f)
        : CRegRangeParamTemplate<float>(pid, false, 0.5f, minimum, maximum)
    {
        mValueType = kParamTypeFloat;
    }
};

} // namespace testreg
