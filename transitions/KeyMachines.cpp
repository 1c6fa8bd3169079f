/*
 * Runs three state machines for a key: its own mix or cut, its activity in background transitions,
 * and preset black. Each shared object builds its state objects once; an event goes to the current
 * state, which answers the next one. A key mix goes from idle, through a delay when the field does
 * not allow switching, to counting and then to an end state, where it waits for done to return it
 * to idle. Key activity and preset-black events change state through enter, which sets the
 * parameter along with the state.
 */
#include "transitions/KeyMachines.h"

#include <iostream>

#include "api/cpi/DeviceIDNames.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "hal/ReferenceStatus.h"
#include "frame/mainframe/api/SysManage/services/FieldCount.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "transitions/TransitionElements.h"

// ---- key mix ----

namespace {

// Mix or cut from idle: count from 0 turning on, from the duration turning
// off; the run begins in a switching field.
CKeyMixState* startRun(CKeyMixShared& s, uint16_t duration, bool turningOn, bool inProcess)
{
    // The duration is fixed here for the whole run, so a later rate change reaches only the next
    // run.
    s.mDuration = duration;
    s.mCount = turningOn ? 0 : int32_t(duration);
    s.getTransInProcess().set(inProcess);
    return s.getState(s.isSwitchingField() ? CKeyMixShared::kInProcess : CKeyMixShared::kDelayInProcess);
}

// The running states do not override keyMix, so a second mix press is ignored until done brings
// the machine back to this state.
class KeyMixIdleState : public CKeyMixState {
public:
    using CKeyMixState::CKeyMixState;
    CKeyMixState* keyMix(CRateRegParam& rate, bool turningOn) override
    {
        return startRun(mShared, CKeyMixShared::durationOf(rate.getLatchedRate()), turningOn, true);
    }
    // A cut is a run of one field: the first counted step gives 1/1 or 0/1 and ends it. It leaves
    // the in-process parameter false, unlike a mix.
    CKeyMixState* keyCut(bool turningOn) override { return startRun(mShared, 1, turningOn, false); }
    CKeyMixState* done() override
    {
        mShared.getTransInProcess().set(false);
        return this;
    }
};

// The states of a running mix or cut: a cut ends it, done abandons it.
class KeyMixRunningState : public CKeyMixState {
public:
    using CKeyMixState::CKeyMixState;
    // Jumps to the end state without touching the position or the in-process parameter; the done
    // that follows clears the parameter.
    CKeyMixState* keyCut(bool) override { return mShared.getState(CKeyMixShared::kEOT); }
    CKeyMixState* done() override
    {
        mShared.getTransInProcess().set(false);
        return mShared.getState(CKeyMixShared::kIdle);
    }
    bool isInProcess() const override { return true; }
};

// Holds a run that began outside a switching field. The step that finds a switching field only
// moves on to counting and counts nothing itself, so the first counted step comes with the next
// call.
class KeyMixDelayInProcessState : public KeyMixRunningState {
public:
    using KeyMixRunningState::KeyMixRunningState;
    CKeyMixState* doIncrement(CParamValue<float>& position) override
    {
        if (!mShared.isSwitchingField()) return this;
        position.set(0.0f);
        return mShared.getState(CKeyMixShared::kInProcess);
    }
    CKeyMixState* doDecrement(CParamValue<float>&) override
    {
        return mShared.isSwitchingField() ? mShared.getState(CKeyMixShared::kInProcess) : this;
    }
};

// Counts one field per step and derives the position from the count rather than adding up
// fractions, so the last step lands exactly on 1 or 0. With a duration of 4, turning on gives
// 0.25, 0.5, 0.75, 1 and turning off gives 0.75, 0.5, 0.25, 0.
class KeyMixInProcessState : public KeyMixRunningState {
public:
    using KeyMixRunningState::KeyMixRunningState;
    CKeyMixState* doIncrement(CParamValue<float>& position) override
    {
        ++mShared.mCount;
        // A duration of 0 cannot be divided by, so the position goes straight to its end value;
        // the count of 1 is already past the duration and the run ends in this step.
        position.set(mShared.mDuration == 0 ? 1.0f : float(mShared.mCount) / float(mShared.mDuration));
        return mShared.mCount >= int32_t(mShared.mDuration) ? end() : this;
    }
    CKeyMixState* doDecrement(CParamValue<float>& position) override
    {
        --mShared.mCount;
        position.set(mShared.mDuration == 0 ? 0.0f : float(mShared.mCount) / float(mShared.mDuration));
        return mShared.mCount <= 0 ? end() : this;
    }

private:
    CKeyMixState* end()
    {
        mShared.getTransInProcess().set(false);
        return mShared.getState(CKeyMixShared::kEOT);
    }
};

// Still answers true to isInProcess, so the owner keeps stepping and can see isEOT. Steps change
// nothing here; of the events, only done leaves this state.
class KeyMixEOTState : public KeyMixRunningState {
public:
    using KeyMixRunningState::KeyMixRunningState;
    CKeyMixState* keyCut(bool) override { return this; }
    bool isEOT() const override { return true; }
};

}  // namespace

CKeyMixShared::CKeyMixShared(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry)
    : CFrFeatureBase(did),
      mResourceMgr(resourceMgr),
      mRegistry(registry),
      mTransInProcess(kPIDTransInProcess, false, false)
{
    mName = "CKeyMixShared";
    mStates[kIdle].reset(new KeyMixIdleState(*this, kIdle));
    mStates[kDelayInProcess].reset(new KeyMixDelayInProcessState(*this, kDelayInProcess));
    mStates[kInProcess].reset(new KeyMixInProcessState(*this, kInProcess));
    mStates[kEOT].reset(new KeyMixEOTState(*this, kEOT));
    mRegistry.registerObj(did, &mTransInProcess, this);
}

CKeyMixShared::~CKeyMixShared() { mRegistry.unregisterObj(kPIDTransInProcess, mDID); }

const char* CKeyMixShared::stateName(int32_t number)
{
    static const char* const kNames[kNumStates] = {"KeyMixIdleState", "KeyMixDelayInProcessState",
                                                   "KeyMixInProcessState", "KeyMixEOTState"};
    return number >= 0 && number < kNumStates ? kNames[number] : "??";
}

CKeyMixState* CKeyMixShared::getState(int32_t number) const
{
    return number >= 0 && number < kNumStates ? mStates[number].get() : nullptr;
}

bool CKeyMixShared::isSwitchingField() const
{
    ResourceMgr* rm = mResourceMgr != nullptr ? mResourceMgr : ResourceMgr::instance();
    return rm == nullptr || rm->isSwitchingField(mDID.getIDValue());
}

uint32_t CKeyMixShared::fieldsPerSecond() { return gReferenceRate.load(std::memory_order_relaxed); }

uint16_t CKeyMixShared::durationOf(float seconds)
{
    // 0.25 seconds at 50 fields a second is 12.5, plus 0.5 is 13 fields. The cast truncates toward
    // zero, which is why negative values subtract the half.
    const double fields = double(seconds) * double(fieldsPerSecond());
    return uint16_t(int64_t(fields < 0.0 ? fields - 0.5 : fields + 0.5));
}

// mShared is declared before mCurrent, so the shared object and its states exist when the first
// state is fetched.
CKeyMixSM::CKeyMixSM(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, int32_t meIndex,
                     int32_t keyIndex)
    : mMEIndex(meIndex),
      mKeyIndex(keyIndex),
      mShared(new CKeyMixShared(did, resourceMgr, registry)),
      mCurrent(mShared->getState(CKeyMixShared::kIdle))
{
}

void CKeyMixSM::changeState(const char* label, const CKeyMixState* next)
{
    const int32_t number = next != nullptr ? next->getNumber() : -1;
    if (mMonitor && number != mStateNumber) {
        std::cout << "FieldCnt: " << gFieldCount.load(std::memory_order_relaxed) << " " << meIdName(mMEIndex)
                  << " :" << keyerName(mKeyIndex) << " " << label << " : " << CKeyMixShared::stateName(mStateNumber)
                  << " -> " << CKeyMixShared::stateName(number) << "\n";
    }
    mStateNumber = number;
}

// Count, duration and the in-process parameter keep their values, so a forced in-process state
// goes on from whatever count was left.
void CKeyMixSM::forceState(int32_t number)
{
    if (CKeyMixState* state = mShared->getState(number)) {
        mCurrent = state;
        mStateNumber = number;
    }
}

// ---- key activity ----

namespace {

// An unselected key ignores its mix and cut presses, so its own mix leaves the value at off.
class KeyActivityOffState : public CKeyActivityState {
public:
    using CKeyActivityState::CKeyActivityState;
    CKeyActivityState* keySelected() override { return enter(CKeyActivityShared::kActive); }
    CKeyActivityState* keySelectedInMix() override { return enter(CKeyActivityShared::kBusy); }
};

class KeyActivityActiveState : public CKeyActivityState {
public:
    using CKeyActivityState::CKeyActivityState;
    CKeyActivityState* keyNotSelected() override { return enter(CKeyActivityShared::kOff); }
    CKeyActivityState* keyMixPressed() override { return enter(CKeyActivityShared::kBusy); }
    CKeyActivityState* keyCutPressed() override { return enter(CKeyActivityShared::kBusy); }
};

// A second mix or cut press changes nothing here; the key goes back to active through
// keyMixFinished or a background transition that ended in black.
class KeyActivityBusyState : public CKeyActivityState {
public:
    using CKeyActivityState::CKeyActivityState;
    CKeyActivityState* keyNotSelected() override { return enter(CKeyActivityShared::kOff); }
    CKeyActivityState* bkgdTransEndedInBlack() override { return enter(CKeyActivityShared::kActive); }
    CKeyActivityState* keyMixFinished() override { return enter(CKeyActivityShared::kActive); }
};

}  // namespace

CKeyActivityState* CKeyActivityState::enter(uint16_t value)
{
    mShared.getStateParam().set(value);
    return mShared.getState(value);
}

CKeyActivityShared::CKeyActivityShared(const CDeviceID& did, ResourceMgr*, ObjMap& registry)
    : CFrFeatureBase(did), mRegistry(registry), mActiveState(kPIDKeyActiveState, false, kOff, kOff, kBusy)
{
    mName = "CKeyActivityShared";
    mStates[kOff].reset(new KeyActivityOffState(*this, kOff));
    mStates[kActive].reset(new KeyActivityActiveState(*this, kActive));
    mStates[kBusy].reset(new KeyActivityBusyState(*this, kBusy));
    mRegistry.registerObj(did, &mActiveState, this);
    mActiveState.set(kOff);
}

CKeyActivityShared::~CKeyActivityShared() { mRegistry.unregisterObj(kPIDKeyActiveState, mDID); }

CKeyActivitySM::CKeyActivitySM(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry)
    : mShared(new CKeyActivityShared(did, resourceMgr, registry)),
      mCurrent(mShared->getState(CKeyActivityShared::kOff))
{
}

void CKeyActivitySM::forceState(uint16_t value)
{
    // getState indexes its array without a check, so the range test has to come first.
    if (value >= CKeyActivityShared::kNumStates) return;
    mCurrent = mShared->getState(value);
    mShared->getStateParam().set(value);
}

// ---- preset black ----

namespace {

// A full cycle reads 0, 1, 3, 0: toggle arms at rest, the first completed background transition
// goes to black and the second releases it. A toggle from 1 or 3 goes back to 0 even while the
// ramp moves.
class PstblkOffState : public CPstblkState {
public:
    using CPstblkState::CPstblkState;
    CPstblkState* toggle(bool atRest) override { return atRest ? enter(CPstblkShared::kPstBlkArmed) : this; }
};

class PstblkArmedState : public CPstblkState {
public:
    using CPstblkState::CPstblkState;
    CPstblkState* toggle(bool) override { return enter(CPstblkShared::kPstBlkOff); }
    CPstblkState* bkgdTransComplete() override { return enter(CPstblkShared::kPstBlkInBlack); }
    bool isArmed() const override { return true; }
};

class PstblkInBlackState : public CPstblkState {
public:
    using CPstblkState::CPstblkState;
    CPstblkState* toggle(bool) override { return enter(CPstblkShared::kPstBlkOff); }
    CPstblkState* bkgdTransComplete() override { return enter(CPstblkShared::kPstBlkOff); }
    bool isInBlack() const override { return true; }
};

}  // namespace

CPstblkState* CPstblkState::enter(uint16_t value)
{
    mShared.getStateParam().set(value);
    return mShared.getState(value);
}

CPstblkShared::CPstblkShared(const CDeviceID& did, ResourceMgr*, ObjMap& registry)
    : CFrFeatureBase(did),
      mRegistry(registry),
      mPstBlkState(kPIDPstBlkState, false, kPstBlkOff, kPstBlkOff, kPstBlkInBlack),
      mOff(new PstblkOffState(*this, kPstBlkOff)),
      mArmed(new PstblkArmedState(*this, kPstBlkArmed)),
      mInBlack(new PstblkInBlackState(*this, kPstBlkInBlack))
{
    mName = "CPstblkShared";
    mRegistry.registerObj(did, &mPstBlkState, this);
}

CPstblkShared::~CPstblkShared() { mRegistry.unregisterObj(kPIDPstBlkState, mDID); }

// The values are 0, 1 and 3, so they cannot index a three-entry array as the key activity values
// do.
CPstblkState* CPstblkShared::getState(uint16_t value) const
{
    switch (value) {
    case kPstBlkOff:
        return mOff.get();
    case kPstBlkArmed:
        return mArmed.get();
    case kPstBlkInBlack:
        return mInBlack.get();
    default:
        return nullptr;
    }
}

CPstblkSM::CPstblkSM(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry)
    : mShared(new CPstblkShared(did, resourceMgr, registry)), mCurrent(mShared->getState(CPstblkShared::kPstBlkOff))
{
}

void CPstblkSM::forceState(uint16_t value)
{
    if (CPstblkState* state = mShared->getState(value)) {
        mCurrent = state;
        mShared->getStateParam().set(value);
    }
}
