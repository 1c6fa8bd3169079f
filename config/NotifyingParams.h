// Parameters that tell their owner after a set, whichever path the set took
// (a plain registry entry, a delegate, the owner's own code), so that the
// owner can act at once: assign a port, tell the serial channel.
//
// A report is the listener's paramNotify with the parameter's PID. Whether a
// set reports does not depend on whether the parameter took the value (a
// read-only refusal still reports a different requested value). Values the
// NV readers store go past the set operations and report nothing.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>

#include "api/cpi/ParamTypes.h"

class CNotifyListener {
public:
    virtual ~CNotifyListener() = default;
    virtual void hook() {}
    // Each implementation returns at once while suppressed.
    virtual void paramNotify(uint16_t pid) = 0;

    // The owner sets it around its own resets and loads.
    bool isSuppressed() const { return mSuppress.load(std::memory_order_relaxed); }
    void setSuppressed(bool suppress) { mSuppress.store(suppress, std::memory_order_relaxed); }

private:
    std::atomic<bool> mSuppress{false};
};

namespace notifyparam {

// The reporting rules of the numeric and bool classes over a typed base.
template <class Base, typename T>
class CNotifying : public Base {
public:
    template <class... Args>
    explicit CNotifying(CNotifyListener* listener, Args&&... args)
        : Base(std::forward<Args>(args)...), mListener(listener)
    {
    }

    uint16_t setAbs(CPISetData* setData) override
    {
        const bool differs = setData != nullptr && paramrules::readSetValue<T>(*setData) != this->get();
        const uint16_t result = Base::setAbs(setData);
        if (differs) report();
        return result;
    }
    uint16_t setRel(CPISetData* setData) override
    {
        const uint16_t result = Base::setRel(setData);
        report();
        return result;
    }
    uint16_t setDetent(CPISetData* setData) override
    {
        // Without a detent step the base resets through the virtual
        // setToFactoryDefault; its own reset is called here instead, so the
        // set reports once.
        if (this->isReadOnly() == 0 && this->getDetentStep() == 0.0f) {
            Base::setToFactoryDefault(setData);
        } else {
            Base::setDetent(setData);
        }
        report();
        return 0;
    }
    uint16_t setToFactoryDefault(CPISetData* setData) override
    {
        const bool differed = this->get() != this->getFactoryDefault();
        const uint16_t result = Base::setToFactoryDefault(setData);
        if (differed) report();
        return result;
    }
    uint16_t setToggle(CPISetData*) override { return 0; }

    // The owner's set: through the range rule, counted; reports when the
    // requested value differed from the one held.
    void setValueNotify(T value)
    {
        const bool differs = value != this->get();
        this->set(value);
        if (differs) report();
    }

    CNotifyListener* getListener() const { return mListener; }

protected:
    void report()
    {
        if (mListener != nullptr) mListener->paramNotify(this->mPID);
    }

private:
    CNotifyListener* const mListener;
};

// The 16-bit classes' return to the default.
template <class Base, typename T>
class CNotifying16 : public CNotifying<Base, T> {
public:
    using CNotifying<Base, T>::CNotifying;

    void resetToDefaultNotify()
    {
        const bool differed = this->get() != this->getFactoryDefault();
        this->apply(this->getFactoryDefault());
        if (differed) this->report();
    }
};

}  // namespace notifyparam

// A wrapping 16-bit enumeration.
class CNotifyingStateParam : public notifyparam::CNotifying16<CParamState, int16_t> {
public:
    CNotifyingStateParam(CNotifyListener* listener, uint16_t pid, int16_t initial, int16_t minimum, int16_t maximum)
        : CNotifying16(listener, pid, false, initial, minimum, maximum)
    {
    }
    CNotifyingStateParam(CNotifyListener* listener, uint16_t pid, bool readOnly, int16_t initial, int16_t minimum,
                         int16_t maximum)
        : CNotifying16(listener, pid, readOnly, initial, minimum, maximum)
    {
    }
};

// A clamping signed 16-bit number.
class CNotifyingInt16Param : public notifyparam::CNotifying16<CParamInt16, int16_t> {
public:
    CNotifyingInt16Param(CNotifyListener* listener, uint16_t pid, int16_t initial, int16_t minimum, int16_t maximum)
        : CNotifying16(listener, pid, false, initial, minimum, maximum)
    {
    }
};

// A bool whose toggle works and always reports.
class CNotifyingBoolParam : public notifyparam::CNotifying<CParamBool2, bool> {
public:
    CNotifyingBoolParam(CNotifyListener* listener, uint16_t pid, bool initial)
        : CNotifying(listener, pid, false, initial)
    {
        mValueType = kParamTypeBool;
    }

    uint16_t setToggle(CPISetData* setData) override
    {
        if (isReadOnly() != 0) {
            CParamBool2::setToggle(setData);
        } else {
            mCurrent = constrain(!get());
            ++mSetCount;
        }
        report();
        return 0;
    }
};

// A text; setRel and setDetent report whatever the base does with them.
class CNotifyingStringParam : public CParamString {
public:
    CNotifyingStringParam(CNotifyListener* listener, uint16_t pid, const std::string& initial)
        : CParamString(pid, false, initial), mListener(listener)
    {
    }

    uint16_t setAbs(CPISetData* setData) override
    {
        const bool differs = setData != nullptr && setData->getString() != get();
        const uint16_t result = CParamString::setAbs(setData);
        if (differs) report();
        return result;
    }
    uint16_t setRel(CPISetData* setData) override
    {
        const uint16_t result = CParamString::setRel(setData);
        report();
        return result;
    }
    uint16_t setDetent(CPISetData* setData) override
    {
        if (isReadOnly() == 0) {
            CParamString::setToFactoryDefault(setData);
        } else {
            CParamString::setDetent(setData);
        }
        report();
        return 0;
    }
    uint16_t setToFactoryDefault(CPISetData* setData) override
    {
        const bool differed = get() != getConstructionDefault();
        const uint16_t result = CParamString::setToFactoryDefault(setData);
        if (differed) report();
        return result;
    }
    uint16_t setToggle(CPISetData*) override { return 0; }

private:
    void report()
    {
        if (mListener != nullptr) mListener->paramNotify(mPID);
    }

    CNotifyListener* const mListener;
};
