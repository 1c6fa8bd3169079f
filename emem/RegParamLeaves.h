// Further register parameter classes: a page-stored signed 16-bit family
// with its State leaf, a page-stored and a self-stored bool, the 32-bit and
// string page-stored families, the level templates and the typed leaves of
// the interpolated float.
#pragma once

#include <cstdint>
#include <string>

#include "api/cpi/PIDDictionary.h"
#include "emem/RegIntrpParam.h"
#include "emem/RegParamTemplates.h"
#include "emem/MemoryCheck.h"

// Signed 16-bit, one value per register and page at the index taken from
// the owner's 16-bit counter.
template <>
class CRegParamLinkedTemplate<int16_t> : public CRegParamPageStore<int16_t, uint16_t, kMemberU16> {
public:
    CRegParamLinkedTemplate(uint16_t pid, bool readOnly, int16_t def, int16_t minimum, int16_t maximum)
        : CRegParamPageStore(pid, readOnly, def, minimum, maximum)
    {
    }
};

// The State leaf: an enumeration whose range wraps.
template <>
class CRegRangeParamTemplate<int16_t> : public CRegParamLinkedTemplate<int16_t> {
public:
    CRegRangeParamTemplate(uint16_t pid, int16_t def, int16_t minimum, int16_t maximum)
        : CRegParamLinkedTemplate<int16_t>(pid, false, def, minimum, maximum)
    {
        mValueType = kParamTypeState;
        mWrap = 1;
        CMemoryCheck::countShort104B(sizeof *this);
    }
};

// A 16-bit leaf that clamps (an unwrapped State, or Int16); counted as
// the State leaf. The owner sets the wrap flag where its range wraps.
class CRegParamShort : public CRegParamLinkedTemplate<int16_t> {
public:
    CRegParamShort(uint16_t pid, int16_t def, int16_t minimum, int16_t maximum, uint32_t valueType = kParamTypeState)
        : CRegParamLinkedTemplate<int16_t>(pid, false, def, minimum, maximum)
    {
        mValueType = valueType;
        CMemoryCheck::countShort104B(sizeof *this);
    }
};

// The wrapping State with owner link of the transform engines' lights:
// the State leaf's behaviour, counted in a family of its own.
class CRegParamShortLinked : public CRegParamLinkedTemplate<int16_t> {
public:
    CRegParamShortLinked(uint16_t pid, int16_t def, int16_t minimum, int16_t maximum)
        : CRegParamLinkedTemplate<int16_t>(pid, false, def, minimum, maximum)
    {
        mValueType = kParamTypeState;
        mWrap = 1;
        CMemoryCheck::count(CMemoryCheck::kShortLinked, sizeof *this);
    }
};

// A page-stored bool whose factory default stays false (current = the
// default); setDefault clamps, as the base bool template does.
template <>
class CRegParamTemplate<bool> : public CRegParamPageStore<bool, uint8_t, kMemberBool> {
public:
    CRegParamTemplate(uint16_t pid, bool readOnly, bool def) : CRegParamPageStore(pid, readOnly, def, false, false)
    {
        mFactoryDefault = false;
    }
    void setDefault(bool value) override { CParamBaseTemplate<bool>::setDefault(value); }
};

// The UInt16 step leaf: one value per register, recalled unchanged; clamps.
class CRegParamUShort : public CRegParamTemplate<uint16_t> {
public:
    CRegParamUShort(uint16_t pid, uint16_t def, uint16_t minimum, uint16_t maximum)
        : CRegParamTemplate<uint16_t>(pid, false, def, minimum, maximum)
    {
        mValueType = kParamTypeUInt16;
        CMemoryCheck::count(CMemoryCheck::kUShortStep, sizeof *this);
    }
};

// The Bool leaf: a writable page-stored bool, counted.
class CRegParamBool : public CRegParamTemplate<bool> {
public:
    CRegParamBool(uint16_t pid, bool def) : CRegParamTemplate<bool>(pid, false, def)
    {
        mValueType = kParamTypeBool;
        CMemoryCheck::countBool96(sizeof *this);
    }
};

template <typename T>
class CRegParamTemplateB;

// A self-stored bool: 1004 bytes, all false when built, saved and loaded for
// every keyframe of the register target.
template <>
class CRegParamTemplateB<bool> : public CRegParamArrayStore<bool> {
public:
    CRegParamTemplateB(uint16_t pid, bool readOnly, bool def) : CRegParamArrayStore<bool>(pid, readOnly, def, false, false)
    {
        for (uint16_t r = 0; r < kRegCount; ++r) {
            CRegParamArrayStore<bool>::setRegisterValue(CEMemReg{r, 0}, false);
        }
    }

protected:
    bool takesPart(const CRegisterTarget&) const override { return true; }
};

template <typename T>
class CRegIntrpParamTemplateB;

// On the owner's keyframe path group's curve, and a member of the group.
template <>
class CRegIntrpParamTemplateB<float> : public CRegIntrpParamTemplate<float> {
public:
    CRegIntrpParamTemplateB(CKfPathGroup& group, uint16_t pid, bool readOnly, float def, float minimum, float maximum)
        : CRegIntrpParamTemplate<float>(pid, readOnly, def, minimum, maximum, group)
    {
    }
    // In no group: on the program's default curve.
    CRegIntrpParamTemplateB(uint16_t pid, bool readOnly, float def, float minimum, float maximum)
        : CRegIntrpParamTemplate<float>(pid, readOnly, def, minimum, maximum)
    {
    }
};

// An interpolated float leaf with a fixed value type, counted in the E-MEM
// memory statistics with the size of the leaf class Self.
template <class Self, uint32_t Code, CMemoryCheck::eCounter Counter, bool Wrap>
class CRegIntrpParamLeaf : public CRegIntrpParamTemplateB<float> {
public:
    CRegIntrpParamLeaf(CKfPathGroup& group, uint16_t pid, float def, float minimum, float maximum)
        : CRegIntrpParamTemplateB<float>(group, pid, false, def, minimum, maximum)
    {
        init();
    }
    // A parameter that joins no path group.
    CRegIntrpParamLeaf(uint16_t pid, float def, float minimum, float maximum)
        : CRegIntrpParamTemplateB<float>(pid, false, def, minimum, maximum)
    {
        init();
    }

private:
    void init()
    {
        mValueType = Code;
        mWrap = Wrap ? 1 : 0;
        CMemoryCheck::count(Counter, sizeof(Self));
    }
};

// A leaf with the step setDetent rounds to (0: back to the default).
template <class Self, uint32_t Code, CMemoryCheck::eCounter Counter>
class CRegIntrpParamStepped : public CRegIntrpParamLeaf<Self, Code, Counter, false> {
public:
    CRegIntrpParamStepped(CKfPathGroup& group, uint16_t pid, float def, float minimum, float maximum,
                          float detentStep = 0.0f)
        : CRegIntrpParamLeaf<Self, Code, Counter, false>(group, pid, def, minimum, maximum), mDetentStep(detentStep)
    {
    }
    CRegIntrpParamStepped(uint16_t pid, float def, float minimum, float maximum, float detentStep = 0.0f)
        : CRegIntrpParamLeaf<Self, Code, Counter, false>(pid, def, minimum, maximum), mDetentStep(detentStep)
    {
    }
    float getDetentStep() const override { return mDetentStep; }

private:
    float mDetentStep;
};

class CRegIntrpParamFloat
    : public CRegIntrpParamStepped<CRegIntrpParamFloat, kParamTypeFloat, CMemoryCheck::kFloat124A> {
public:
    using CRegIntrpParamStepped::CRegIntrpParamStepped;
};

class CRegIntrpParamScreenUnit
    : public CRegIntrpParamStepped<CRegIntrpParamScreenUnit, kParamTypeScreenUnit, CMemoryCheck::kFloat124B> {
public:
    using CRegIntrpParamStepped::CRegIntrpParamStepped;
};

// Turns; the owner sets the wrap flag where its range wraps.
class CRegIntrpParamRevolution
    : public CRegIntrpParamStepped<CRegIntrpParamRevolution, kParamTypeRevolution, CMemoryCheck::kFloat124C> {
public:
    using CRegIntrpParamStepped::CRegIntrpParamStepped;
};

class CRegIntrpParamPercent
    : public CRegIntrpParamLeaf<CRegIntrpParamPercent, kParamTypePercent, CMemoryCheck::kFloat120A, false> {
public:
    using CRegIntrpParamLeaf::CRegIntrpParamLeaf;
};

class CRegIntrpParamSPercent
    : public CRegIntrpParamLeaf<CRegIntrpParamSPercent, kParamTypeSPercent, CMemoryCheck::kFloat120B, false> {
public:
    using CRegIntrpParamLeaf::CRegIntrpParamLeaf;
};

// Angles: the range wraps.
class CRegIntrpParamDegree
    : public CRegIntrpParamLeaf<CRegIntrpParamDegree, kParamTypeDegree, CMemoryCheck::kFloat120D, true> {
public:
    using CRegIntrpParamLeaf::CRegIntrpParamLeaf;
};

// Unsigned 32-bit, one 4-byte value per register and page.
template <>
class CRegParamLinkedTemplate<uint32_t> : public CRegParamPageStore<uint32_t, uint32_t, kMemberU32> {
public:
    CRegParamLinkedTemplate(uint16_t pid, bool readOnly, uint32_t def, uint32_t minimum, uint32_t maximum,
                            const char* name = "")
        : CRegParamPageStore(pid, readOnly, def, minimum, maximum, name)
    {
        CMemoryCheck::count(CMemoryCheck::kULongLinked, sizeof *this);
    }
};

// A string per register and page (no limits); a recall counts as a change.
template <>
class CRegParamLinkedTemplate<std::string> : public CRegParamPageStore<std::string, std::string, kMemberString> {
public:
    CRegParamLinkedTemplate(uint16_t pid, bool readOnly, const std::string& def, const char* name = "")
        : CRegParamPageStore(pid, readOnly, def, std::string(), std::string(), name)
    {
        CMemoryCheck::count(CMemoryCheck::kStringLinked, sizeof *this);
    }
};

// The register settings of levels, groups and the master E-MEM: one value
// per register of their own. They store on a store (code 3) only when the
// target register was empty, copy into the second register themselves on
// a copy (code 5), and take a recall step even when the register has no
// keyframes.
template <typename T>
class CRegParamLevelTemplate : public CRegParamArrayStore<T> {
public:
    using Arg = typename CRegParamArrayStore<T>::Arg;
    using Ref = typename CRegParamArrayStore<T>::Ref;

    CRegParamLevelTemplate(uint16_t pid, bool readOnly, Arg def, Arg minimum, Arg maximum, const char* name = "")
        : CRegParamArrayStore<T>(pid, readOnly, def, minimum, maximum, name)
    {
        this->mHonoursLeave = false;
        CMemoryCheck::count(levelCounter(), sizeof *this);
    }
    // Bools and strings: no limits.
    CRegParamLevelTemplate(uint16_t pid, bool readOnly, Arg def, const char* name = "")
        : CRegParamLevelTemplate(pid, readOnly, def, T(), T(), name)
    {
        static_assert(!paramkind::kIsNumeric<T>, "numeric level templates take limits");
    }

    void learnRegister(const CEMemLearnRequest& request) override
    {
        learnRegisterBody(*this, request, eRegLearnModel::kLevel);
    }
    void storeCurrentInRegister(const CEMemReg& reg) { this->storeCurrent(reg); }
    // A copy for strings.
    T getRegisterValue(const CEMemReg& reg) const
    {
        paramkind::CTextGuard<T> guard;
        return this->registerValue(reg);
    }

private:
    static CMemoryCheck::eCounter levelCounter()
    {
        switch (kMemberKindOf<T>) {
        case kMemberBool:
            return CMemoryCheck::kBoolLevel;
        case kMemberFloat:
            return CMemoryCheck::kFloatLevel;
        case kMemberU32:
            return CMemoryCheck::kULongLevel;
        case kMemberString:
            return CMemoryCheck::kStringLevel;
        default:
            return std::is_signed<T>::value ? CMemoryCheck::kShortLevel : CMemoryCheck::kUShortLevel;
        }
    }
};

// A State setting kept per register by the master E-MEM.
class CRegParamLevelState : public CRegParamLevelTemplate<int16_t> {
public:
    CRegParamLevelState(uint16_t pid, int16_t def, int16_t minimum, int16_t maximum, const char* name)
        : CRegParamLevelTemplate<int16_t>(pid, false, def, minimum, maximum, name)
    {
        mValueType = kParamTypeState;
    }
};

// The signed 16-bit level setting that also names a device (a member of the
// M/E): learned, copied and saved as its kind, but never recalled: a recall,
// the swap with the current value and a clear of the working buffer leave
// it as it is.
class CRegParamLevelDeviceTemplate : public CRegParamLevelTemplate<int16_t> {
public:
    CRegParamLevelDeviceTemplate(uint16_t pid, bool readOnly, int16_t def, int16_t minimum, int16_t maximum,
                                 const CDeviceID& did)
        : CRegParamLevelTemplate<int16_t>(pid, readOnly, def, minimum, maximum), mDID(did)
    {
    }
    void recallFromRequest(const CEMemRecallRequest&) override {}
    void recallRegister(const CEMemReg&) override {}
    void swapCurrentWithUserDefault() override {}
    void workingBuffer(int) override {}
    const CDeviceID& getDeviceID() const { return mDID; }

private:
    CDeviceID mDID;
};
