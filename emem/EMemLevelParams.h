// Parameters of the E-MEM levels and the master E-MEM: the float register
// setting that keeps a shadow copy of its value, and the command status
// kept per control point.
#pragma once

#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>

#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamLeaves.h"
#include "frame/mainframe/api/SysManage/services/CPIDParam.h"
#include "frame/runtime/SyncObjects.h"

// A level's float register setting ("Seq_Delay", "Disolve_Rate"): one value
// per register of its own, and a shadow that equals the current value after
// every operation, for readers that must not see a set half-way.
class CRegParamShadowFloat : public CRegParamLevelTemplate<float> {
public:
    CRegParamShadowFloat(uint16_t pid, bool readOnly, float def, const char* name = "",
                         float minimum = -FLT_MAX, float maximum = FLT_MAX)
        : CRegParamLevelTemplate<float>(pid, readOnly, def, minimum, maximum, name), mShadow(def)
    {
        mValueType = kParamTypeFloat;
    }

    float getShadow() const { return mShadow.load(); }
    // Current and shadow back to the stored default.
    void reset()
    {
        set(getFactoryDefault());
        sync();
    }

    uint16_t setAbs(CPISetData* data) override { return sync(CRegParamLevelTemplate<float>::setAbs(data)); }
    uint16_t setRel(CPISetData* data) override { return sync(CRegParamLevelTemplate<float>::setRel(data)); }
    uint16_t setDetent(CPISetData* data) override { return sync(CRegParamLevelTemplate<float>::setDetent(data)); }
    uint16_t setToFactoryDefault(CPISetData* data) override
    {
        return sync(CRegParamLevelTemplate<float>::setToFactoryDefault(data));
    }
    uint16_t setToggle(CPISetData* data) override { return sync(CRegParamLevelTemplate<float>::setToggle(data)); }
    void set(float value) override
    {
        CRegParamLevelTemplate<float>::set(value);
        sync();
    }
    void recallFromRequest(const CEMemRecallRequest& request) override
    {
        CRegParamLevelTemplate<float>::recallFromRequest(request);
        sync();
    }
    void recallRegister(const CEMemReg& reg) override
    {
        CRegParamLevelTemplate<float>::recallRegister(reg);
        sync();
    }
    void swapWithUserDefault(const CEMemReg& reg) override
    {
        CRegParamLevelTemplate<float>::swapWithUserDefault(reg);
        sync();
    }
    void swapCurrentWithUserDefault() override
    {
        CRegParamLevelTemplate<float>::swapCurrentWithUserDefault();
        sync();
    }
    void workingBuffer(int mode) override
    {
        CRegParamLevelTemplate<float>::workingBuffer(mode);
        sync();
    }

private:
    uint16_t sync(uint16_t result = 0)
    {
        mShadow = get();
        return result;
    }
    paramkind::CRelaxed<float> mShadow;
};

// The float register setting of the master E-MEM and the levels: every
// register starts with the current value.
class CRegFloatArrayParam : public CRegParamShadowFloat {
public:
    CRegFloatArrayParam(uint16_t pid, float def, float minimum, float maximum, const char* name = "")
        : CRegParamShadowFloat(pid, false, def, name, minimum, maximum)
    {
        for (uint16_t r = 0; r < kRegCount; ++r) setRegisterValue(CEMemReg{r, 0}, get());
        mValueType = kParamTypeFloat;
    }
};

// The unsigned 16-bit register setting (register numbers: the next register
// of a sequence, the register maps): every register starts with the
// current value.
class CRegUShortArrayParam : public CRegParamLevelTemplate<uint16_t> {
public:
    CRegUShortArrayParam(uint16_t pid, uint16_t def, uint16_t minimum, uint16_t maximum, const char* name = "")
        : CRegParamLevelTemplate<uint16_t>(pid, false, def, minimum, maximum, name)
    {
        for (uint16_t r = 0; r < kRegCount; ++r) setRegisterValue(CEMemReg{r, 0}, get());
        mValueType = kParamTypeUInt16;
    }
    // The current value as a register number: 1004 and above become 999,
    // except 1023 (none).
    uint16_t getAsRegister() const { return asRegister(get()); }
    static uint16_t asRegister(uint16_t r) { return r >= 1004 && r != kRegNone ? 999 : r; }
};

// A bool state issued after every change, even one undone before the next
// issue pass (the sequence, effects-dissolve and effect-run states).
class CParamBoolEveryChange : public CParamIssuedByChangeCount<CParamBool> {
public:
    CParamBoolEveryChange(uint16_t pid, bool readOnly, bool initial)
        : CParamIssuedByChangeCount<CParamBool>(pid, readOnly, initial)
    {
        setDefault(initial);
    }
    CParamBoolEveryChange(uint16_t pid, bool initial) : CParamBoolEveryChange(pid, false, initial) {}
    void setDefault(bool value) override { CParamValue<bool>::setDefault(value); }

    // Current = current OR the other's current; counted as a set.
    void orValue(const CParamValue<bool>& other) { set(get() || other.get()); }
};

class CEMemLevel;
class CEMemLevelBase;

// The next free register of a level (kPIDNextAvailEMemReg), which knows the
// level it shows.
class CParamLevelUShort : public CParamUInt16 {
public:
    CParamLevelUShort(CEMemLevelBase* level, uint16_t pid, uint16_t def, uint16_t minimum, uint16_t maximum)
        : CParamUInt16(pid, false, def, minimum, maximum), mLevel(level)
    {
    }
    CEMemLevelBase* getLevel() const { return mLevel; }

private:
    CEMemLevelBase* mLevel;
};

// Stores a register parameter's current value at the owner's current
// register (its kPIDCurRegNum): nothing while that is 1023 (none); 1004 and
// above store at 999.
template <class Param>
void storeAtCurrentRegister(Param& param, const CParamUInt16* currentRegister)
{
    if (currentRegister == nullptr) return;
    const uint16_t number = currentRegister->get();
    if (number == kRegNone) return;
    param.setRegisterValue(CEMemReg(number >= kRegCount ? 999 : number, 0), param.get());
}

// A per-register lock flag: every set is also kept as the current
// register's flag. The level keeps the flags itself (one per register, all
// the default when built), not in a sublevel's pages.
class CRegParamCurRegBool : public CRegParamLevelTemplate<bool> {
public:
    using Base = CRegParamLevelTemplate<bool>;
    CRegParamCurRegBool(const CParamUInt16* currentRegister, uint16_t pid, bool readOnly, bool def,
                        const char* name = "")
        : Base(pid, readOnly, def, name), mCurrentRegister(currentRegister)
    {
        mValueType = kParamTypeBool;
    }
    CRegParamCurRegBool(const CParamUInt16* currentRegister, uint16_t pid, bool def)
        : CRegParamCurRegBool(currentRegister, pid, false, def)
    {
    }
    // For an owner whose current register is made after the flags.
    void setCurrentRegister(const CParamUInt16* currentRegister) { mCurrentRegister = currentRegister; }

    uint16_t setAbs(CPISetData* data) override { return store(Base::setAbs(data)); }
    uint16_t setRel(CPISetData* data) override { return store(Base::setRel(data)); }
    uint16_t setDetent(CPISetData* data) override { return store(Base::setDetent(data)); }
    uint16_t setToFactoryDefault(CPISetData* data) override { return store(Base::setToFactoryDefault(data)); }
    uint16_t setToggle(CPISetData* data) override { return store(Base::setToggle(data)); }
    // Counted as a set.
    void setAndStore(bool value)
    {
        set(value);
        store(0);
    }

private:
    uint16_t store(uint16_t result)
    {
        storeAtCurrentRegister(*this, mCurrentRegister);
        return result;
    }
    const CParamUInt16* mCurrentRegister;
};

// A text kept per register. In the register files a stored register's
// text is written, read, compared and reset only when the access names the
// register (mode 1); the current text always.
class CRegParamString : public CRegParamLevelTemplate<std::string> {
public:
    CRegParamString(uint16_t pid, const std::string& def, const char* name = "")
        : CRegParamLevelTemplate<std::string>(pid, false, def, name)
    {
        mValueType = kParamTypeString;
    }
    void setValue(const std::string& text) { set(text); }
    // At every keyframe of the access, as the other hooks.
    void setTargetRegisterToDefault() override { CRegParamBaseTemplate<std::string>::setTargetRegisterToDefault(); }
};

// A register's name or comment as the panels edit it: refused (2) while
// the level's current register is locked, and every set is also kept as
// the current register's text.
class CRegParamCurRegString : public CRegParamString {
public:
    CRegParamCurRegString(CEMemLevelBase* level, const CParamUInt16* currentRegister, uint16_t pid,
                          const std::string& def)
        : CRegParamString(pid, def), mLevel(level), mCurrentRegister(currentRegister)
    {
    }
    // A single level's: refused while its current register is locked.
    CRegParamCurRegString(CEMemLevel* level, const CParamUInt16* currentRegister, uint16_t pid,
                          const std::string& def)
        : CRegParamString(pid, def), mLevel(nullptr), mOwnLevel(level), mCurrentRegister(currentRegister)
    {
    }

    uint16_t setAbs(CPISetData* data) override;
    uint16_t setRel(CPISetData* data) override;
    uint16_t setDetent(CPISetData* data) override;
    uint16_t setToFactoryDefault(CPISetData* data) override;
    uint16_t setToggle(CPISetData* data) override;
    // Nothing while the register is locked.
    void setAndStore(const std::string& text);

private:
    bool locked() const;
    template <class Op>
    uint16_t unlessLocked(Op&& op)
    {
        if (locked()) return 2;
        const uint16_t result = op();
        storeAtCurrentRegister(*this, mCurrentRegister);
        return result;
    }
    CEMemLevelBase* mLevel;
    CEMemLevel* mOwnLevel = nullptr;
    const CParamUInt16* mCurrentRegister;
};

// The level's command status (5017), one per connected control point, so
// that every panel reads the outcome of its own events. The copies follow
// the connections through the resource manager's registry; a control point
// without a copy (an internal sender, a panel connected before the level
// was built, any sender while there is no registry) reads and writes the
// common entry.
class CEMemCmdStatus : public CPIDShortParam {
public:
    // On the application's registry (none before the resource manager).
    CEMemCmdStatus();
    explicit CEMemCmdStatus(CConnectionListenerRegistry* registry)
        : CPIDShortParam(registry, kPIDEMemCmdStatus, true, 0)
    {
    }

    static constexpr uint16_t kOK = 0;
    static constexpr uint16_t kInProgress = 19;
    // Registered as the level's kPIDEMemCmdStatus: panels reach their own
    // copy through getParam.
    CParam& getDefaultEntry() { return *this; }

    // A copy for the control point as a new connection gets it.
    void addControlPoint(uint16_t cp) { connectionOpened(cp); }
    void set(uint16_t cp, uint16_t value)
    {
        withElementForCPID(int16_t(cp), [value](CParamStateCounted& e) { e.set(int16_t(value)); });
    }
    uint16_t get(uint16_t cp)
    {
        return withElementForCPID(int16_t(cp), [](CParamStateCounted& e) { return uint16_t(e.get()); });
    }
    uint16_t getChangeCount(uint16_t cp)
    {
        return withElementForCPID(int16_t(cp), [](CParamStateCounted& e) { return e.getChangeCount(); });
    }
    // The value and one more change, under one lock.
    void setAndTouch(uint16_t cp, uint16_t value)
    {
        withElementForCPID(int16_t(cp), [value](CParamStateCounted& e) {
            e.set(int16_t(value));
            e.countChange();
        });
    }
    // One more change, whether or not the value changed.
    void touch(uint16_t cp)
    {
        withElementForCPID(int16_t(cp), [](CParamStateCounted& e) { e.countChange(); });
    }
    // Every control point's copy back to OK, each counting a change.
    void resetAll()
    {
        forEachCopy([](CParamStateCounted& e) {
            e.set(int16_t(kOK));
            e.countChange();
        });
    }
};
