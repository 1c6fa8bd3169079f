// Parameters of the E-MEM levels and the master E-MEM: the float register
// setting that keeps a shadow copy of its value, and the command status
// kept per requesting panel source.
#pragma once

#include <cfloat>
#include <cstdint>
#include <map>
#include <memory>

#include "api/cpi/PIDDictionary.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegParamLeaves.h"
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

// The level's command status (5017), one entry per control point that has
// one, the default entry for every other; each access under its own lock.
class CEMemCmdStatus {
    // An entry that can count a change without one.
    struct CEntry : CParamUInt16 {
        CEntry() : CParamUInt16(kPIDEMemCmdStatus, true, 0, 0, 65535) {}
        void touch() { mChangeCount = uint16_t(mChangeCount + 1); }
    };

public:
    CEMemCmdStatus() : mMutex(false, nullptr) {}

    static constexpr uint16_t kOK = 0;
    static constexpr uint16_t kInProgress = 19;
    // The shared entry, registered as the level's kPIDEMemCmdStatus.
    CParam& getDefaultEntry() { return mDefault; }

    void addControlPoint(uint16_t cp)
    {
        CSyncGuard guard(mMutex, INFINITE);
        std::unique_ptr<CEntry>& entry = mEntries[cp];
        if (!entry) entry = std::make_unique<CEntry>();
    }
    void set(uint16_t cp, uint16_t value)
    {
        CSyncGuard guard(mMutex, INFINITE);
        entryFor(cp).set(value);
    }
    uint16_t get(uint16_t cp) const
    {
        CSyncGuard guard(mMutex, INFINITE);
        return const_cast<CEMemCmdStatus*>(this)->entryFor(cp).get();
    }
    uint16_t getChangeCount(uint16_t cp) const
    {
        CSyncGuard guard(mMutex, INFINITE);
        return const_cast<CEMemCmdStatus*>(this)->entryFor(cp).getChangeCount();
    }
    // The value and one more change, under one lock.
    void setAndTouch(uint16_t cp, uint16_t value)
    {
        CSyncGuard guard(mMutex, INFINITE);
        CEntry& entry = entryFor(cp);
        entry.set(value);
        entry.touch();
    }
    // One more change, whether or not the value changed.
    void touch(uint16_t cp)
    {
        CSyncGuard guard(mMutex, INFINITE);
        entryFor(cp).touch();
    }

private:
    CEntry& entryFor(uint16_t cp)
    {
        const auto found = mEntries.find(cp);
        return found != mEntries.end() ? *found->second : mDefault;
    }

    mutable CMutex mMutex;
    CEntry mDefault;
    std::map<uint16_t, std::unique_ptr<CEntry>> mEntries;
};
