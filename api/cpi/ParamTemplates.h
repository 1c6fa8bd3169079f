// The template layer of typed parameters: it binds a value holder and the
// parameter part into one object and adds the value rules (wrap, clamp,
// change counting, traces, stored-value checks, detent steps), the five set
// operations, getValue and the issue test. Every typed parameter gets these
// from here; leaf classes only choose the storage kind, the value type code,
// the range and the wrap flag.
//
// A panel set of a number allocates nothing, takes no lock and reads one
// switch for its trace; a text set holds gCParamStringMutex only while it
// compares and copies the text.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include "api/cpi/Param.h"
#include "api/cpi/ParamServiceRqst.h"
#include "api/cpi/ParamValue.h"
#include "frame/runtime/MsgControl.h"
#include "nv/PISetData.h"

// What the issue test compares with the value a request remembers.
enum class eIssueBy {
    kValue,        // the current value (floats compared as floats)
    kChangeCount,  // the parameter's change counter
    kSetCount,     // the low 16 bits of the holder's set counter
};

namespace paramtrace {

// The set operations, in the order of their read-only messages.
enum eSetOp { kOpAbs, kOpRel, kOpDetent, kOpFactoryDefault, kOpToggle };

// One console line, flushed.
void printLine(const char* text);
// "PID <pid>->'<text>'", flushed.
void printText(uint16_t pid, const std::string& text);
// While "CPI Errors" is on: the operation's read-only message.
void reportReadOnly(eSetOp op);
// While "CPI Errors" is on: a line of the refusals of the simple classes.
void reportError(const char* text);

// The trace line of a numeric panel set: "[wrap]", "[min] " or "[MAX] "
// (limit -1 or 1) and "[Same] " as they applied, then "PID <pid>-><value>".
// Out of line, so that the set path builds no line when tracing is off.
void printChecked(uint16_t pid, bool wrapped, int limit, bool same, double value);

// A line assembled in place and printed once; long enough for every trace
// of the numeric rules.
class CLine {
public:
    void add(const char* text);
    void addf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void print() const { printLine(mText); }

private:
    char mText[128] = {0};
    size_t mLength = 0;
};

}  // namespace paramtrace

namespace paramrules {

template <typename T>
constexpr bool kIsFloat = std::is_floating_point<T>::value;

// The value as the rules' traces write it: a floating-point number in the
// stream's default format.
template <typename T>
double traceValue(T value)
{
    return static_cast<double>(value);
}

// The wrap of an integer kind over [minimum, maximum] (range R = maximum -
// minimum + 1). At the minimum, a candidate above the maximum is a step down
// (an unsigned -1 arrives as a very large number) and gives the maximum.
// An empty or inverted range gives the minimum.
template <typename T>
T wrapInteger(T candidate, T minimum, T maximum, T current)
{
    const __int128 lo = minimum;
    const __int128 range = static_cast<__int128>(maximum) - lo + 1;
    if (range <= 0) {
        return minimum;
    }
    if (current == minimum && candidate > maximum) {
        return maximum;
    }
    __int128 r = (static_cast<__int128>(candidate) - lo) % range;
    if (r < 0) {
        r += range;
    }
    return static_cast<T>(lo + r);
}

// The wrap of a float kind (range R = maximum - minimum), computed in double
// so that the difference to the minimum cannot overflow. A zero or inverted
// range gives the minimum.
inline float wrapFloat(float candidate, float minimum, float maximum)
{
    const double range = static_cast<double>(maximum) - static_cast<double>(minimum);
    if (!(range > 0.0)) {
        return minimum;
    }
    double r = std::fmod(static_cast<double>(candidate) - static_cast<double>(minimum), range);
    if (r < 0.0) {
        r += range;
    }
    return static_cast<float>(static_cast<double>(minimum) + r);
}

// current + delta as a relative set adds them. Unsigned kinds add in their
// storage width, so that a delta of all ones steps one down. A signed sum
// that leaves the storage width wraps there when the range wraps and
// otherwise stops at the storage limit in the delta's direction (the range
// then clamps it), so a step up never lands at the bottom of the range.
template <typename T>
T addRelative(T current, T delta, bool wrap)
{
    if constexpr (kIsFloat<T>) {
        (void)wrap;
        return current + delta;
    } else if constexpr (std::is_unsigned<T>::value) {
        (void)wrap;
        return static_cast<T>(static_cast<uint64_t>(current) + static_cast<uint64_t>(delta));
    } else {
        T sum;
        if (!__builtin_add_overflow(current, delta, &sum)) {
            return sum;
        }
        if (wrap) {
            using U = std::make_unsigned_t<T>;
            return static_cast<T>(static_cast<U>(static_cast<U>(current) + static_cast<U>(delta)));
        }
        return delta > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    }
}

// The nearest multiple of step, halves away from zero, computed wide. False
// when it is not a number of the kind or lies outside [minimum, maximum].
template <typename T>
bool detentValue(T current, float step, T minimum, T maximum, T& result)
{
    const double v = static_cast<double>(current);
    const double s = static_cast<double>(step);
    const double q = std::trunc(v >= 0.0 ? (v + s * 0.5) / s : (v - s * 0.5) / s);
    const double r = q * s;
    if constexpr (kIsFloat<T>) {
        if (!(std::fabs(r) <= static_cast<double>(std::numeric_limits<float>::max()))) {
            return false;
        }
        result = static_cast<T>(r);
    } else {
        const double t = std::trunc(r);
        const double end = std::ldexp(1.0, std::numeric_limits<T>::digits);
        const double start = std::is_signed<T>::value ? -end : 0.0;
        if (!(t >= start && t < end)) {
            return false;
        }
        result = static_cast<T>(t);
    }
    return result >= minimum && result <= maximum;
}

// The set data's value read as the storage kind, whatever type it names.
template <typename T>
T readSetValue(CPISetData& data)
{
    if constexpr (std::is_same<T, bool>::value) {
        return data.getBool();
    } else if constexpr (kIsFloat<T>) {
        return data.getFloat();
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>(data.getUInt16());
    } else if constexpr (sizeof(T) == 4) {
        return static_cast<T>(data.getUInt32());
    } else {
        return static_cast<T>(data.getInt64());
    }
}

// Writes the value into the set data as its storage kind.
inline void writeSetValue(CPISetData& data, int16_t value) { data.setInt16(value); }
inline void writeSetValue(CPISetData& data, uint16_t value) { data.setUInt16(value); }
inline void writeSetValue(CPISetData& data, int32_t value) { data.setInt32(value); }
inline void writeSetValue(CPISetData& data, uint32_t value) { data.setUInt32(value); }
inline void writeSetValue(CPISetData& data, int64_t value) { data.setInt64(value); }
inline void writeSetValue(CPISetData& data, float value) { data.setFloat(value); }
inline void writeSetValue(CPISetData& data, bool value) { data.setBool(value); }
inline void writeSetValue(CPISetData& data, const std::string& value) { data.setString(value); }

// The encoder of the storage kind.
inline uint16_t encodeValue(CParamServiceRqst& rqst, int16_t value) { return rqst.encodeU16(static_cast<uint16_t>(value)); }
inline uint16_t encodeValue(CParamServiceRqst& rqst, uint16_t value) { return rqst.encodeU16(value); }
inline uint16_t encodeValue(CParamServiceRqst& rqst, int32_t value) { return rqst.encodeU32(static_cast<uint32_t>(value)); }
inline uint16_t encodeValue(CParamServiceRqst& rqst, uint32_t value) { return rqst.encodeU32(value); }
inline uint16_t encodeValue(CParamServiceRqst& rqst, int64_t value) { return rqst.encodeU64(static_cast<uint64_t>(value)); }
inline uint16_t encodeValue(CParamServiceRqst& rqst, float value) { return rqst.encodeFloat(value); }
inline uint16_t encodeValue(CParamServiceRqst& rqst, bool value) { return rqst.encodeBool(value); }
inline uint16_t encodeValue(CParamServiceRqst& rqst, const std::string& value) { return rqst.encodeString(value); }

// The value as a request remembers it: the storage bits, zero-extended.
template <typename T>
uint32_t issueItem(T value)
{
    if constexpr (kIsFloat<T>) {
        uint32_t bits;
        static_assert(sizeof bits == sizeof value, "float is 32 bits");
        std::memcpy(&bits, &value, sizeof bits);
        return bits;
    } else if constexpr (std::is_same<T, bool>::value) {
        return value ? 1 : 0;
    } else {
        return static_cast<uint32_t>(static_cast<std::make_unsigned_t<T>>(value));
    }
}

// Whether the remembered item is the value (floats compare as floats).
template <typename T>
bool sameIssueValue(uint32_t remembered, T value)
{
    if constexpr (kIsFloat<T>) {
        float previous;
        std::memcpy(&previous, &remembered, sizeof previous);
        return previous == value;
    } else {
        return remembered == issueItem(value);
    }
}

template <typename T>
constexpr uint16_t kDataSize = paramkind::kIsText<T> ? 16 : static_cast<uint16_t>(sizeof(T));

// The 64-bit and text families issue when their change counter moved.
template <typename T>
constexpr eIssueBy kDefaultIssueBy =
    paramkind::kIsText<T> || std::is_same<T, int64_t>::value ? eIssueBy::kChangeCount : eIssueBy::kValue;

}  // namespace paramrules

template <typename T>
class CParamBaseTemplate : public CParamValue<T>, public CParam {
public:
    using Arg = typename CParamValue<T>::Arg;
    using Result = typename CParamValue<T>::Result;

    // Minimum = maximum = factory default = 0 (false, empty); current =
    // latched = the default; value type Undefined.
    CParamBaseTemplate(uint16_t pid, bool readOnly, Arg def, const char* name = "")
        : CParamValue<T>(def), CParam(pid, readOnly, name), mConstructionDefault(def)
    {
    }
    // Built with an empty name, then assigned: a bool copy keeps the empty
    // name, the other kinds take the source's.
    CParamBaseTemplate(const CParamBaseTemplate& other)
        : CParamValue<T>(other.mConstructionDefault), CParam(other.mPID, false, nullptr),
          mConstructionDefault(other.mConstructionDefault)
    {
        mParamName.clear();
        *this = other;
    }
    // Copies the value holder (limits, default, current, latched, counters
    // and flags) and PID, read-only flag, value type and change counter; the
    // other kinds than bool copy the name as well. The CAppObj part and the
    // construction default stay.
    CParamBaseTemplate& operator=(const CParamBaseTemplate& other)
    {
        if (&other != this) {
            paramkind::CTextGuard<T> guard;
            mMin = other.mMin;
            mMax = other.mMax;
            mFactoryDefault = other.mFactoryDefault;
            mCurrent = other.mCurrent;
            mLatched = other.mLatched;
            mSetCount = other.mSetCount;
            mChanged = other.mChanged;
            mWrap = other.mWrap;
            copyIdentity(other, !paramkind::kIsBool<T>);
        }
        return *this;
    }
    ~CParamBaseTemplate() override = default;

    // The rule of the program's own writes (the holder's set and apply):
    // wrap when the wrap flag is set, clamp, count a change.
    Result constrain(Arg value) override;
    // Limits into [minimum, maximum] before storing (texts
    // lexicographically: byte by byte, then the shorter first).
    void setDefault(Arg value) override;

    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    uint16_t setDetent(CPISetData* setData) override;
    uint16_t setToFactoryDefault(CPISetData* setData) override;
    uint16_t setToggle(CPISetData* setData) override;
    void getValue(CPISetData* setData) override;

    uint16_t buildServiceRqst(CParamServiceRqst& rqst, bool force) override
    {
        return issue(rqst, force, paramrules::kDefaultIssueBy<T>);
    }
    uint16_t getPID() const override { return mPID; }
    uint16_t getDataSize() const override { return paramrules::kDataSize<T>; }

    // Copies every field of a parameter of the same family, name included
    // (bool parameters use the assignment operator instead).
    template <typename U = T, typename = std::enable_if_t<!paramkind::kIsBool<U>>>
    void assign(const CParamBaseTemplate& other)
    {
        *this = other;
    }
    // Current = the value through constrain; the set counter stays.
    virtual void apply(Arg value)
    {
        paramkind::CTextGuard<T> guard;
        mCurrent = constrain(value);
    }
    // A value read back from a stored file: itself when within [minimum,
    // maximum], otherwise the factory default (with a " Outranger " line,
    // printed whatever the switches say). Bools and texts are always valid.
    virtual T validate(Arg value);
    // The rule of panel sets: the candidate wrapped (unless noWrap) and
    // clamped; clamped is set to 1 when the candidate lay outside the range
    // (or was not a number). Texts and bools are never clamped. Texts run
    // under gCParamStringMutex (the caller holds it).
    virtual Result setChecked(Arg candidate, uint16_t& clamped, bool noWrap);
    // The detent step of the class; 0 unless the class carries one.
    virtual float getDetentStep() const { return 0.0f; }

    T getConstructionDefault() const
    {
        paramkind::CTextGuard<T> guard;
        return mConstructionDefault;
    }

protected:
    using CParamValue<T>::mMin;
    using CParamValue<T>::mMax;
    using CParamValue<T>::mFactoryDefault;
    using CParamValue<T>::mCurrent;
    using CParamValue<T>::mLatched;
    using CParamValue<T>::mSetCount;
    using CParamValue<T>::mChanged;
    using CParamValue<T>::mWrap;

    // The issue test comparing what `by` names.
    uint16_t issue(CParamServiceRqst& rqst, bool force, eIssueBy by);

    // Whether the wrap rule applies to a numeric candidate: wrap flag set
    // and candidate outside the range (a float must be finite: infinities
    // clamp).
    bool wraps(Arg candidate) const
    {
        if constexpr (paramkind::kIsNumeric<T>) {
            if constexpr (paramrules::kIsFloat<T>) {
                if (!std::isfinite(candidate)) {
                    return false;
                }
            }
            return mWrap != 0 && (candidate < mMin || candidate > mMax);
        } else {
            (void)candidate;
            return false;
        }
    }
    T wrapped(Arg candidate, T current) const
    {
        if constexpr (paramrules::kIsFloat<T>) {
            (void)current;
            return paramrules::wrapFloat(candidate, mMin, mMax);
        } else if constexpr (paramkind::kIsNumeric<T>) {
            return paramrules::wrapInteger(candidate, mMin, mMax, current);
        } else {
            return candidate;
        }
    }

    T mConstructionDefault;
};

// A ranged parameter: minimum and maximum given, and the default taken as
// factory default as it is (not clamped; a default outside the range stays
// until a set limits it).
template <typename T>
class CParamTemplate : public CParamBaseTemplate<T> {
public:
    using Arg = typename CParamBaseTemplate<T>::Arg;

    CParamTemplate(uint16_t pid, bool readOnly, Arg def, Arg minimum, Arg maximum, const char* name = "")
        : CParamBaseTemplate<T>(pid, readOnly, def, name)
    {
        this->mMin = minimum;
        this->mMax = maximum;
        setDefault(def);
    }

    // Stores the factory default unchanged.
    void setDefault(Arg value) override { CParamValue<T>::setDefault(value); }
};

// A bool whose factory default is the default given (the base bool template
// keeps false).
class CParamBool2 : public CParamBaseTemplate<bool> {
public:
    CParamBool2(uint16_t pid, bool readOnly, bool def, const char* name = "")
        : CParamBaseTemplate<bool>(pid, readOnly, def, name)
    {
        setDefault(def);
    }
    void setDefault(bool value) override { CParamValue<bool>::setDefault(value); }
};

// ---- rules ----

template <typename T>
typename CParamBaseTemplate<T>::Result CParamBaseTemplate<T>::constrain(Arg value)
{
    if constexpr (paramkind::kIsNumeric<T>) {
        const T current = mCurrent;
        T candidate = value;
        if constexpr (paramrules::kIsFloat<T>) {
            // Not a number: refused, the value stays.
            if (std::isnan(candidate)) {
                return current;
            }
        }
        const bool trace = isSwitchOn(gNonCplParamSets);
        if (wraps(candidate)) {
            candidate = wrapped(candidate, current);
            if (trace) {
                paramtrace::printLine(" =wrap=");
            }
        }
        if (candidate < mMin) {
            candidate = mMin;
        } else if (candidate > mMax) {
            candidate = mMax;
        }
        if (candidate != current) {
            ++mChangeCount;
            if (trace) {
                paramtrace::CLine line;
                line.addf("PID %u %g=>%g", static_cast<unsigned>(mPID), paramrules::traceValue(current),
                          paramrules::traceValue(candidate));
                line.print();
            }
        }
        return candidate;
    } else {
        // Bools and texts are taken as they are; a different value is a
        // change.
        if (value != mCurrent) {
            ++mChangeCount;
        }
        return value;
    }
}

template <typename T>
void CParamBaseTemplate<T>::setDefault(Arg value)
{
    if constexpr (paramkind::kIsText<T>) {
        paramkind::CTextGuard<T> guard;
        CParamValue<T>::setDefault(value < mMin ? mMin : (mMax < value ? mMax : value));
    } else {
        T v = value;
        if constexpr (paramrules::kIsFloat<T>) {
            if (std::isnan(v)) {
                v = mMin;
            }
        }
        CParamValue<T>::setDefault(v < mMin ? mMin : (v > mMax ? mMax : v));
    }
}

template <typename T>
T CParamBaseTemplate<T>::validate(Arg value)
{
    if constexpr (paramkind::kIsNumeric<T>) {
        if (value >= mMin && value <= mMax) {
            return value;
        }
        if (value != mFactoryDefault) {
            paramtrace::CLine line;
            line.addf("PID %u Outranger %g->%g", static_cast<unsigned>(mPID), paramrules::traceValue(value),
                      paramrules::traceValue(mFactoryDefault));
            line.print();
        }
        return mFactoryDefault;
    } else {
        return value;
    }
}

// Always inlined where the set operations' virtual call resolves to it: the
// panel set path stays one function.
template <typename T>
__attribute__((always_inline)) inline typename CParamBaseTemplate<T>::Result
CParamBaseTemplate<T>::setChecked(Arg candidate, uint16_t& clamped, bool noWrap)
{
    clamped = 0;
    const bool trace = isSwitchOn(gCplSetMessages);
    if constexpr (paramkind::kIsText<T>) {
        (void)noWrap;
        if (trace) {
            paramtrace::printText(mPID, candidate);
        }
        return constrain(candidate);
    } else if constexpr (paramkind::kIsBool<T>) {
        (void)noWrap;
        if (trace) {
            paramtrace::CLine line;
            line.addf("PID %u set", static_cast<unsigned>(mPID));
            line.print();
        }
        return constrain(candidate);
    } else {
        const T current = mCurrent;
        T c = candidate;
        if constexpr (paramrules::kIsFloat<T>) {
            // Not a number: refused, the value stays, reported as clamped.
            if (std::isnan(c)) {
                c = current;
                clamped = 1;
            }
        }
        bool wrappedIt = false;
        if (!noWrap && wraps(c)) {
            c = wrapped(c, current);
            wrappedIt = true;
        }
        int limit = 0;
        if (c < mMin) {
            limit = -1;
            clamped = 1;
            c = mMin;
        } else if (c > mMax) {
            limit = 1;
            clamped = 1;
            c = mMax;
        }
        const bool same = c == current;
        if (!same) {
            ++mChangeCount;
        }
        if (trace) {
            paramtrace::printChecked(mPID, wrappedIt, limit, same, paramrules::traceValue(c));
        }
        return c;
    }
}

// ---- set operations ----

template <typename T>
uint16_t CParamBaseTemplate<T>::setAbs(CPISetData* setData)
{
    if (mReadOnly != 0) {
        paramtrace::reportReadOnly(paramtrace::kOpAbs);
        return 2;
    }
    if (setData == nullptr) {
        return 0;
    }
    uint16_t clamped = 0;
    if constexpr (paramkind::kIsText<T>) {
        paramkind::CTextGuard<T> guard;
        mCurrent = setChecked(setData->getString(), clamped, true);
        ++mSetCount;
        return 0;
    } else {
        mCurrent = setChecked(paramrules::readSetValue<T>(*setData), clamped, true);
        ++mSetCount;
        return paramkind::kIsBool<T> ? 0 : clamped;
    }
}

template <typename T>
uint16_t CParamBaseTemplate<T>::setRel(CPISetData* setData)
{
    if constexpr (paramkind::kIsNumeric<T>) {
        if (mReadOnly != 0) {
            paramtrace::reportReadOnly(paramtrace::kOpRel);
            return 2;
        }
        if (setData == nullptr) {
            return 0;
        }
        uint16_t clamped = 0;
        const T candidate = paramrules::addRelative(mCurrent.load(), paramrules::readSetValue<T>(*setData), mWrap != 0);
        mCurrent = setChecked(candidate, clamped, false);
        ++mSetCount;
        return clamped;
    } else {
        (void)setData;
        if (mReadOnly != 0) {
            paramtrace::reportReadOnly(paramtrace::kOpRel);
        } else {
            paramtrace::reportError("setRel inappropriate for simple CParam classes (bool, string)");
        }
        return 0;
    }
}

template <typename T>
uint16_t CParamBaseTemplate<T>::setDetent(CPISetData* setData)
{
    if (mReadOnly != 0) {
        paramtrace::reportReadOnly(paramtrace::kOpDetent);
        return 0;
    }
    if constexpr (paramkind::kIsNumeric<T>) {
        const float step = getDetentStep();
        if (step == 0.0f) {
            setToFactoryDefault(setData);
            return 0;
        }
        T rounded;
        // A multiple that the kind cannot hold or the range does not take
        // leaves the value as it is.
        if (paramrules::detentValue(mCurrent.load(), step, mMin, mMax, rounded)) {
            mCurrent = rounded;
        }
        ++mSetCount;
    } else {
        setToFactoryDefault(setData);
    }
    return 0;
}

template <typename T>
uint16_t CParamBaseTemplate<T>::setToFactoryDefault(CPISetData*)
{
    if (mReadOnly != 0) {
        paramtrace::reportReadOnly(paramtrace::kOpFactoryDefault);
        return 2;
    }
    paramkind::CTextGuard<T> guard;
    uint16_t clamped = 0;
    mCurrent = setChecked(mFactoryDefault, clamped, false);
    ++mSetCount;
    return paramkind::kIsNumeric<T> ? clamped : 0;
}

template <typename T>
uint16_t CParamBaseTemplate<T>::setToggle(CPISetData*)
{
    if (mReadOnly != 0) {
        paramtrace::reportReadOnly(paramtrace::kOpToggle);
    } else {
        paramtrace::reportError("setToggle not implemented");
    }
    return 0;
}

template <typename T>
void CParamBaseTemplate<T>::getValue(CPISetData* setData)
{
    if (setData == nullptr) {
        return;
    }
    paramkind::CTextGuard<T> guard;
    paramrules::writeSetValue(*setData, paramkind::valueOf(mCurrent));
}

template <typename T>
uint16_t CParamBaseTemplate<T>::issue(CParamServiceRqst& rqst, bool force, eIssueBy by)
{
    // A text is compared and encoded (copied into the send buffer) under the
    // mutex; its change counter moves under it too.
    paramkind::CTextGuard<T> guard;
    // Read once: a panel may set it meanwhile.
    const auto& current = paramkind::valueOf(mCurrent);
    uint32_t item;
    bool same;
    switch (by) {
    case eIssueBy::kChangeCount:
        item = mChangeCount;
        same = rqst.mValue == item;
        break;
    case eIssueBy::kSetCount:
        item = mSetCount & 0xFFFFu;
        same = rqst.mValue == item;
        break;
    case eIssueBy::kValue:
    default:
        if constexpr (paramkind::kIsText<T>) {
            item = mChangeCount;
            same = rqst.mValue == item;
        } else {
            item = paramrules::issueItem(current);
            same = paramrules::sameIssueValue(rqst.mValue, current);
        }
        break;
    }
    if (!force && same) {
        return 0;
    }
    rqst.mValue = item;
    rqst.mDataType = mValueType;
    return paramrules::encodeValue(rqst, current);
}

extern template class CParamBaseTemplate<int16_t>;
extern template class CParamBaseTemplate<uint16_t>;
extern template class CParamBaseTemplate<int32_t>;
extern template class CParamBaseTemplate<uint32_t>;
extern template class CParamBaseTemplate<int64_t>;
extern template class CParamBaseTemplate<float>;
extern template class CParamBaseTemplate<bool>;
extern template class CParamBaseTemplate<std::string>;
extern template class CParamTemplate<int16_t>;
extern template class CParamTemplate<uint16_t>;
extern template class CParamTemplate<int32_t>;
extern template class CParamTemplate<uint32_t>;
extern template class CParamTemplate<int64_t>;
extern template class CParamTemplate<float>;
