// A State parameter issued by its change counter: every change of value is
// issued, even one that is undone before the next issue pass.
//
// Its values wrap over the range as minimum + (value - minimum) mod (maximum
// - minimum + 1), for a panel's absolute set as for the program's own
// writes, so an out-of-range value never lands on a meaningful end of the
// range (the suite states' disk statuses use their maximum, 5, as "abort").
#pragma once

#include <cstdint>

#include "api/cpi/ParamTypes.h"

// A State parameter whose absolute sets wrap over its range as above; the
// leaf chooses how it is issued.
template <class Leaf>
class CParamStateWrapping : public Leaf {
public:
    using Leaf::Leaf;

    // Read-only: refused as every read-only parameter refuses (2).
    // Otherwise the value wrapped into the range; 0.
    uint16_t setAbs(CPISetData* setData) override
    {
        if (this->mReadOnly != 0 || setData == nullptr) {
            return Leaf::setAbs(setData);
        }
        setWrapped(static_cast<int16_t>(setData->getUInt16()));
        return 0;
    }

    // The value wrapped into the range; a change is counted when it differs
    // and the set counter rises by one.
    void setWrapped(int32_t value) { this->set(wrapInto(value, this->mMin, this->mMax)); }

    static int16_t wrapInto(int32_t value, int16_t minimum, int16_t maximum)
    {
        const int32_t range = int32_t(maximum) - int32_t(minimum) + 1;
        if (range <= 0) {
            return minimum;
        }
        int32_t r = (value - int32_t(minimum)) % range;
        if (r < 0) {
            r += range;
        }
        return static_cast<int16_t>(minimum + r);
    }
};

class CParamStateCounted : public CParamStateWrapping<CParamIssuedByChangeCount<CParamState>> {
public:
    using CParamStateWrapping<CParamIssuedByChangeCount<CParamState>>::CParamStateWrapping;
};

// Issued as a plain State parameter.
using CParamStateWrapped = CParamStateWrapping<CParamState>;
