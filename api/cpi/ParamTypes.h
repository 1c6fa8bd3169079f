// The typed parameter classes, one per value type. They differ only in
// storage kind, value type code, detent step and issue test; everything else
// comes from the templates.
//
// The ranged classes take (PID, read-only flag, default, minimum, maximum,
// name); an empty name gives the PID's name. Owners set the wrap flag where
// the range wraps (CParamState always wraps).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "api/cpi/PIDDictionary.h"
#include "api/cpi/ParamTemplates.h"

// A ranged parameter of storage kind T with value type code Code.
template <typename T, uint32_t Code>
class CParamRanged : public CParamTemplate<T> {
public:
    using Arg = typename CParamTemplate<T>::Arg;

    CParamRanged(uint16_t pid, bool readOnly, Arg def, Arg minimum, Arg maximum, const char* name = "")
        : CParamTemplate<T>(pid, readOnly, def, minimum, maximum, name)
    {
        this->mValueType = Code;
    }
};

// A ranged float parameter whose setDetent rounds to multiples of its
// detent step (0 when built: setDetent then resets to the factory default).
template <uint32_t Code>
class CParamStepped : public CParamRanged<float, Code> {
public:
    using CParamRanged<float, Code>::CParamRanged;

    float getDetentStep() const override { return mDetentStep; }
    void setDetentStep(float step) { mDetentStep = step; }

private:
    float mDetentStep = 0.0f;
};

class CParamInt16 : public CParamRanged<int16_t, kParamTypeInt16> {
public:
    using CParamRanged::CParamRanged;
};

class CParamInt32 : public CParamRanged<int32_t, kParamTypeInt32> {
public:
    using CParamRanged::CParamRanged;
};

class CParamUInt16 : public CParamRanged<uint16_t, kParamTypeUInt16> {
public:
    using CParamRanged::CParamRanged;
};

class CParamUInt32 : public CParamRanged<uint32_t, kParamTypeUInt32> {
public:
    using CParamRanged::CParamRanged;
};

class CParamInt64 : public CParamRanged<int64_t, kParamTypeInt64> {
public:
    using CParamRanged::CParamRanged;
};

class CParamBitMask : public CParamRanged<uint32_t, kParamTypeBitMask> {
public:
    using CParamRanged::CParamRanged;
};

class CParamFloat : public CParamStepped<kParamTypeFloat> {
public:
    using CParamStepped::CParamStepped;
};

class CParamScreenUnit : public CParamStepped<kParamTypeScreenUnit> {
public:
    using CParamStepped::CParamStepped;
};

class CParamClock : public CParamRanged<float, kParamTypeClock> {
public:
    using CParamRanged::CParamRanged;
};

class CParamDegree : public CParamRanged<float, kParamTypeDegree> {
public:
    using CParamRanged::CParamRanged;
};

class CParamIRE : public CParamRanged<float, kParamTypeIRE> {
public:
    using CParamRanged::CParamRanged;
};

class CParamPercent : public CParamRanged<float, kParamTypePercent> {
public:
    using CParamRanged::CParamRanged;
};

class CParamRevolution : public CParamRanged<float, kParamTypeRevolution> {
public:
    using CParamRanged::CParamRanged;
};

class CParamSPercent : public CParamRanged<float, kParamTypeSPercent> {
public:
    using CParamRanged::CParamRanged;
};

// A signed 16-bit enumeration whose range wraps.
class CParamState : public CParamRanged<int16_t, kParamTypeState> {
public:
    CParamState(uint16_t pid, bool readOnly, int16_t def, int16_t minimum, int16_t maximum, const char* name = "")
        : CParamRanged(pid, readOnly, def, minimum, maximum, name)
    {
        mWrap = 1;
    }
};

// A bool parameter. Its panel sets are traced but never move the change
// counter (the issue test compares the value).
class CParamBool : public CParamBaseTemplate<bool> {
public:
    CParamBool(uint16_t pid, bool readOnly, bool def, const char* name = "")
        : CParamBaseTemplate<bool>(pid, readOnly, def, name)
    {
        mValueType = kParamTypeBool;
    }

    bool setChecked(bool candidate, uint16_t& clamped, bool noWrap) override;
};

// A text parameter; the factory default is the default text. Its texts are
// read and written only under gCParamStringMutex.
class CParamString : public CParamBaseTemplate<std::string> {
public:
    CParamString(uint16_t pid, bool readOnly, const std::string& def, const char* name = "")
        : CParamBaseTemplate<std::string>(pid, readOnly, def, name)
    {
        // Not shared yet: no lock (the mutex may not exist yet either when a
        // parameter is built during static initialisation).
        mFactoryDefault = def;
        mValueType = kParamTypeString;
    }
    // A settable text (not read-only), as configuration objects make them.
    static std::unique_ptr<CParamString> CParamStringFromText(uint16_t pid, const std::string& value,
                                                              const char* name = "")
    {
        return std::make_unique<CParamString>(pid, false, value, name);
    }
    // The program's own sets (register names, XML loads, configuration):
    // under gCParamStringMutex, through constrain, counting the set; a
    // read-only parameter takes it too (only panel sets are refused).
    void setValueLocked(std::string value) { set(value); }
    // Whether the current text is exactly the text, compared in place (no
    // copy): for scans over many parameters, whose caller holds
    // gCParamStringMutex once for the whole scan. Texts of one kind (network
    // addresses, names with a number) share their front, so the back is
    // compared first, as one word.
    bool equalsHeld(const std::string& text) const
    {
        const std::string& own = mCurrent;
        const size_t size = own.size();
        if (size != text.size()) return false;
        const char* const a = own.data();
        const char* const b = text.data();
        if (size < sizeof(uint64_t)) return std::memcmp(a, b, size) == 0;
        uint64_t backA;
        uint64_t backB;
        std::memcpy(&backA, a + size - sizeof backA, sizeof backA);
        std::memcpy(&backB, b + size - sizeof backB, sizeof backB);
        return backA == backB && std::memcmp(a, b, size - sizeof backA) == 0;
    }
    // Stores the default as given: a string parameter has no limits.
    void setDefault(const std::string& value) override { CParamValue<std::string>::setDefault(value); }
    // As the holder's set; while the non-panel set trace is on, the new
    // text in quotes.
    void set(const std::string& value) override;
};

// Variants of a 16-bit class that issue when a counter moved rather than
// when the value differs: the change counter (state objects of the M/E, the
// E-MEM levels and the suites) or the low 16 bits of the set counter (panel
// preferences).
template <class Leaf>
class CParamIssuedByChangeCount : public Leaf {
public:
    using Leaf::Leaf;
    uint16_t buildServiceRqst(CParamServiceRqst& rqst, bool force) override
    {
        return this->issue(rqst, force, eIssueBy::kChangeCount);
    }
};

template <class Leaf>
class CParamIssuedBySetCount : public Leaf {
public:
    using Leaf::Leaf;
    uint16_t buildServiceRqst(CParamServiceRqst& rqst, bool force) override
    {
        return this->issue(rqst, force, eIssueBy::kSetCount);
    }
};
