// The key mix, key activity and preset-black machines. Each is a shared
// object (owning the state parameter panels read and the fixed state
// objects) and a holder in the owner that keeps the current state. Every
// event is a virtual operation of the state that answers the next state;
// the state bases ignore every event (answer themselves) and answer false
// to every query. A set of a state parameter from outside changes the value
// but not the state; the next transition overwrites it.
#pragma once

#include <cstdint>
#include <memory>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "api/cpi/ParamValue.h"

class CRateRegParam;
class ObjMap;
class ResourceMgr;

// ---- key mix ----

class CKeyMixShared;

class CKeyMixState {
public:
    CKeyMixState(CKeyMixShared& shared, int32_t number) : mShared(shared), mNumber(number) {}
    virtual ~CKeyMixState() = default;
    virtual CKeyMixState* keyMix(CRateRegParam&, bool) { return this; }
    virtual CKeyMixState* keyCut(bool) { return this; }
    virtual CKeyMixState* done() { return this; }
    virtual CKeyMixState* doIncrement(CParamValue<float>&) { return this; }
    virtual CKeyMixState* doDecrement(CParamValue<float>&) { return this; }
    virtual bool isEOT() const { return false; }
    virtual bool isInProcess() const { return false; }
    int32_t getNumber() const { return mNumber; }

protected:
    CKeyMixShared& mShared;
    const int32_t mNumber;
};

class CKeyMixShared : public CFrFeatureBase {
public:
    enum : int32_t { kIdle, kDelayInProcess, kInProcess, kEOT, kNumStates };

    CKeyMixShared(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry);
    ~CKeyMixShared() override;
    CKeyMixShared(const CKeyMixShared&) = delete;
    CKeyMixShared& operator=(const CKeyMixShared&) = delete;

    // "KeyMixIdleState" and the others; "??" outside 0-3.
    static const char* stateName(int32_t number);
    CKeyMixState* getState(int32_t number) const;

    // Switching may happen in this field for the owner (every field when
    // there is no resource manager to ask).
    bool isSwitchingField() const;
    // The frame's fields per second: the locked reference's rate.
    static uint32_t fieldsPerSecond();
    // The latched rate in fields, rounded half away from zero.
    static uint16_t durationOf(float seconds);

    CParamBool& getTransInProcess() { return mTransInProcess; }
    int32_t mCount = 0;
    uint16_t mDuration = 0;

private:
    ResourceMgr* mResourceMgr;
    ObjMap& mRegistry;
    CParamBool mTransInProcess;
    std::unique_ptr<CKeyMixState> mStates[kNumStates];
};

// The key ramp's key mix machine: the current state and the trace.
class CKeyMixSM {
public:
    CKeyMixSM(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, int32_t meIndex, int32_t keyIndex);

    // The events, each traced with the label the key ramp uses.
    void keyMix(CRateRegParam& rate, bool turningOn) { apply(mCurrent->keyMix(rate, turningOn), "keyMixPressed"); }
    void keyCut(bool turningOn) { apply(mCurrent->keyCut(turningOn), "keyCutPressed"); }
    void done() { apply(mCurrent->done(), "Done"); }
    void doIncrement(CParamValue<float>& position) { apply(mCurrent->doIncrement(position), "doIncrement"); }
    void doDecrement(CParamValue<float>& position) { apply(mCurrent->doDecrement(position), "doDecrement"); }
    bool isEOT() const { return mCurrent->isEOT(); }
    bool isInProcess() const { return mCurrent->isInProcess(); }

    // With the monitor on and a new state number: "FieldCnt: <field> <M/E>
    // :<keyer> <label> : <old> -> <new>". The number is recorded always.
    void changeState(const char* label, const CKeyMixState* next);
    CKeyMixState* getCurrent() const { return mCurrent; }
    int32_t getStateNumber() const { return mStateNumber; }
    // Puts the machine in a state without an event (owners' recalls and the
    // tests' steppable ramps); other numbers change nothing.
    void forceState(int32_t number);
    void setMonitor(bool on) { mMonitor = on; }
    bool isMonitor() const { return mMonitor; }
    CKeyMixShared& getShared() { return *mShared; }

private:
    void apply(CKeyMixState* next, const char* label)
    {
        changeState(label, next);
        mCurrent = next;
    }

    int32_t mMEIndex;
    int32_t mKeyIndex;
    int32_t mStateNumber = CKeyMixShared::kIdle;
    bool mMonitor = false;
    std::unique_ptr<CKeyMixShared> mShared;
    CKeyMixState* mCurrent;
};

// ---- key activity ----

class CKeyActivityShared;

class CKeyActivityState {
public:
    CKeyActivityState(CKeyActivityShared& shared, uint16_t value) : mShared(shared), mValue(value) {}
    virtual ~CKeyActivityState() = default;
    virtual CKeyActivityState* keySelected() { return this; }
    virtual CKeyActivityState* keySelectedInMix() { return this; }
    virtual CKeyActivityState* keyNotSelected() { return this; }
    virtual CKeyActivityState* keyMixPressed() { return this; }
    virtual CKeyActivityState* keyCutPressed() { return this; }
    virtual CKeyActivityState* bkgdTransEndedInBlack() { return this; }
    virtual CKeyActivityState* keyMixFinished() { return this; }
    uint16_t getValue() const { return mValue; }

protected:
    // Sets the parameter to the state's value and answers the state.
    CKeyActivityState* enter(uint16_t value);

    CKeyActivityShared& mShared;
    const uint16_t mValue;
};

class CKeyActivityShared : public CFrFeatureBase {
public:
    // kMEKeyActTypeOff; active: carried by the next background transition;
    // busy: selected, but the key's own mix or cut has taken it over.
    enum : uint16_t { kOff = 0, kActive = 1, kBusy = 2, kNumStates };

    CKeyActivityShared(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry);
    ~CKeyActivityShared() override;
    CKeyActivityShared(const CKeyActivityShared&) = delete;
    CKeyActivityShared& operator=(const CKeyActivityShared&) = delete;

    CKeyActivityState* getState(uint16_t value) const { return mStates[value].get(); }
    CParamUInt16& getStateParam() { return mActiveState; }

private:
    ObjMap& mRegistry;
    CParamUInt16 mActiveState;
    std::unique_ptr<CKeyActivityState> mStates[kNumStates];
};

class CKeyActivitySM {
public:
    CKeyActivitySM(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry);

    void keySelected() { mCurrent = mCurrent->keySelected(); }
    void keySelectedInMix() { mCurrent = mCurrent->keySelectedInMix(); }
    void keyNotSelected() { mCurrent = mCurrent->keyNotSelected(); }
    void keyMixPressed() { mCurrent = mCurrent->keyMixPressed(); }
    void keyCutPressed() { mCurrent = mCurrent->keyCutPressed(); }
    void bkgdTransEndedInBlack() { mCurrent = mCurrent->bkgdTransEndedInBlack(); }
    void keyMixFinished() { mCurrent = mCurrent->keyMixFinished(); }

    // The key activity value: the parameter, not the state.
    uint16_t get() const { return mShared->getStateParam().get(); }
    const CKeyActivityState* getCurrent() const { return mCurrent; }
    // The state of the value, and the parameter set to it (values above 2
    // change nothing).
    void forceState(uint16_t value);
    CParamUInt16& getParam() { return mShared->getStateParam(); }

private:
    std::unique_ptr<CKeyActivityShared> mShared;
    CKeyActivityState* mCurrent;
};

// ---- preset black ----

class CPstblkShared;

class CPstblkState {
public:
    CPstblkState(CPstblkShared& shared, uint16_t value) : mShared(shared), mValue(value) {}
    virtual ~CPstblkState() = default;
    virtual CPstblkState* toggle(bool) { return this; }
    virtual CPstblkState* bkgdTransComplete() { return this; }
    virtual bool isArmed() const { return false; }
    virtual bool isInBlack() const { return false; }
    uint16_t getValue() const { return mValue; }

protected:
    CPstblkState* enter(uint16_t value);

    CPstblkShared& mShared;
    const uint16_t mValue;
};

class CPstblkShared : public CFrFeatureBase {
public:
    // kPstBlkOff; 2 is not used.
    enum : uint16_t { kPstBlkOff = 0, kPstBlkArmed = 1, kPstBlkInBlack = 3 };

    CPstblkShared(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry);
    ~CPstblkShared() override;
    CPstblkShared(const CPstblkShared&) = delete;
    CPstblkShared& operator=(const CPstblkShared&) = delete;

    // The state of the value; null for 2 and above 3.
    CPstblkState* getState(uint16_t value) const;
    CParamUInt16& getStateParam() { return mPstBlkState; }

private:
    ObjMap& mRegistry;
    CParamUInt16 mPstBlkState;
    std::unique_ptr<CPstblkState> mOff, mArmed, mInBlack;
};

class CPstblkSM {
public:
    CPstblkSM(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry);

    // atRest: the main ramp stands at 0 or 1, so arming needs a resting
    // ramp while releasing works at any time.
    void toggle(bool atRest) { mCurrent = mCurrent->toggle(atRest); }
    void bkgdTransComplete() { mCurrent = mCurrent->bkgdTransComplete(); }
    bool isArmed() const { return mCurrent->isArmed(); }
    bool isInBlack() const { return mCurrent->isInBlack(); }

    // kPIDPstBlkState's value (not the state).
    uint16_t getState() const { return mShared->getStateParam().get(); }
    CParamUInt16& getStateParam() { return mShared->getStateParam(); }
    // The state of the value, and the parameter set to it (others: nothing).
    void forceState(uint16_t value);

private:
    std::unique_ptr<CPstblkShared> mShared;
    CPstblkState* mCurrent;
};
