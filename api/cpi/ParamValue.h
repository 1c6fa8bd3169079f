// The value holder of a typed parameter: limits, factory default, current
// and latched values and the change bookkeeping of one storage kind.
//
// Storage kinds: int16_t, uint16_t, int32_t, uint32_t, int64_t, float,
// bool and std::string (text). Every read or write of a text holder's texts
// takes gCParamStringMutex; the other kinds take no lock: panel threads set
// values that the field task and the hardware layer read each field, so the
// current and latched values and the change counters of those kinds are
// relaxed atomics (owners that need consistency across several parameters
// hold their own mutex).
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#include "api/cpi/Param.h"
#include "api/cpi/RelaxedValue.h"

namespace paramkind {

template <typename T>
constexpr bool kIsText = std::is_same<T, std::string>::value;
template <typename T>
constexpr bool kIsBool = std::is_same<T, bool>::value;
template <typename T>
constexpr bool kIsNumeric = !kIsText<T> && !kIsBool<T>;

// Holds gCParamStringMutex for a scope when T is text; nothing otherwise.
// The mutex is recursive, so a text operation may call another.
template <typename T, bool = kIsText<T>>
class CTextGuard {
public:
    // User-provided, so that an unused guard is not warned about.
    CTextGuard() {}
    ~CTextGuard() {}
};

template <typename T>
class CTextGuard<T, true> {
public:
    CTextGuard() : mGuard(gCParamStringMutex, INFINITE) {}

private:
    CSyncGuard mGuard;
};

// The storage of a current or latched value: texts as they are (under
// gCParamStringMutex), the other kinds relaxed atomics.
template <typename T>
using Cell = std::conditional_t<kIsText<T>, T, CRelaxed<T>>;

// A cell's value read once: a number by value, a text by reference (under
// gCParamStringMutex).
template <typename T>
T valueOf(const CRelaxed<T>& cell)
{
    return cell.load();
}
inline const std::string& valueOf(const std::string& text) { return text; }

// How the rules take and return values: numbers by value; texts by
// reference (a text rule answers its candidate itself), so that a text set
// copies the text once, into storage whose capacity it reuses.
template <typename T>
using Arg = std::conditional_t<kIsText<T>, const T&, T>;

}  // namespace paramkind

template <typename T>
class CParamValue {
public:
    using Arg = paramkind::Arg<T>;
    using Result = paramkind::Arg<T>;

    // Minimum, maximum and factory default zero (false, empty), current and
    // latched the default, counters and flags clear.
    explicit CParamValue(Arg def = T()) : mMin(), mMax(), mFactoryDefault(), mCurrent(def), mLatched(def) {}

    // The limiting rule of the kind for the program's own writes. A bare
    // holder clamps numbers into [minimum, maximum] and takes bools and
    // texts unchanged; the parameter templates replace it with the rules of
    // their kind.
    virtual Result constrain(Arg value)
    {
        if constexpr (paramkind::kIsNumeric<T>) {
            if constexpr (std::is_floating_point<T>::value) {
                if (std::isnan(value)) {
                    return mCurrent;
                }
            }
            return value < mMin ? mMin : (value > mMax ? mMax : value);
        } else {
            return value;
        }
    }
    virtual ~CParamValue() = default;

    // Current values equal (floats compared as floats).
    virtual bool operator==(const CParamValue& other) const
    {
        paramkind::CTextGuard<T> guard;
        return mCurrent == other.mCurrent;
    }
    virtual bool operator!=(const CParamValue& other) const { return !(*this == other); }

    virtual T get() const
    {
        paramkind::CTextGuard<T> guard;
        return mCurrent;
    }
    // Current = the value through constrain; counts the set.
    virtual void set(Arg value)
    {
        paramkind::CTextGuard<T> guard;
        mCurrent = constrain(value);
        ++mSetCount;
    }
    // Current = the value, not limited; counts the set.
    virtual void setRaw(Arg value)
    {
        paramkind::CTextGuard<T> guard;
        mCurrent = value;
        ++mSetCount;
    }
    // Stores the factory default as given; the base parameter templates
    // clamp it into [minimum, maximum] first.
    virtual void setDefault(Arg value)
    {
        paramkind::CTextGuard<T> guard;
        mFactoryDefault = value;
    }
    // Changed flag = whether anything was set since the last latch; the set
    // counter restarts; the latched value becomes the value.
    virtual void latch(Arg value)
    {
        paramkind::CTextGuard<T> guard;
        mChanged = mSetCount != 0 ? 1 : 0;
        mSetCount = 0;
        mLatched = value;
    }
    // The current value; the interpolated kinds answer a delta instead when
    // absolute is false.
    virtual T valueOrDelta(bool absolute) const
    {
        (void)absolute;
        return get();
    }
    virtual bool isChanged() const { return mChanged != 0; }
    // The current value of a float kind; 0.0 for every other kind.
    float valueAsFloat() const
    {
        if constexpr (std::is_floating_point<T>::value) {
            return float(paramkind::valueOf(mCurrent));
        } else {
            return 0.0f;
        }
    }

    // Assignment of a value: as set, answering the holder.
    CParamValue& operator=(Arg value)
    {
        set(value);
        return *this;
    }

    T getMin() const
    {
        paramkind::CTextGuard<T> guard;
        return mMin;
    }
    T getMax() const
    {
        paramkind::CTextGuard<T> guard;
        return mMax;
    }
    T getFactoryDefault() const
    {
        paramkind::CTextGuard<T> guard;
        return mFactoryDefault;
    }
    T getLatched() const
    {
        paramkind::CTextGuard<T> guard;
        return mLatched;
    }
    uint32_t getSetCount() const { return mSetCount; }
    bool isWrap() const { return mWrap != 0; }

    // The owner's range; the current value and factory default are left as
    // they are.
    void setRange(Arg minimum, Arg maximum)
    {
        paramkind::CTextGuard<T> guard;
        mMin = minimum;
        mMax = maximum;
    }
    // Out-of-range candidates wrap over the range instead of clamping
    // (numeric kinds; a bool or text holder ignores it).
    void setWrap(bool wrap) { mWrap = wrap ? 1 : 0; }

protected:
    CParamValue(const CParamValue&) = default;
    CParamValue& operator=(const CParamValue&) = default;

    T mMin;
    T mMax;
    T mFactoryDefault;
    paramkind::Cell<T> mCurrent;
    // The value last latched for issue or learn.
    paramkind::Cell<T> mLatched;
    // Sets since the last latch.
    paramkind::CRelaxed<uint32_t> mSetCount = 0;
    // Whether the set counter was not zero at the last latch.
    paramkind::CRelaxed<uint8_t> mChanged = 0;
    uint8_t mWrap = 0;
};
