/*
 * Moves the main ramp's position field by field through nine state objects, each answering an
 * event or a tick with the state to become current. MainAutoSM sends events through apply(), which
 * stores the new state, traces it and refreshes the lever arm's status; tick() feeds the levers in
 * first and stores its result without a trace. The states keep no data of their own: the elapsed
 * and total counts, the position and the in-process flag sit in CMainAutoShared. An end state
 * ignores ticks and waits for an event such as done().
 */
#include "transitions/MainAutoSM.h"

#include <iostream>

#include "emem/AdtParam.h"
#include "api/cpi/DeviceIDNames.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/RegParamXml.h"
#include "emem/EMemXml.h"
#include "frame/mainframe/api/SysManage/services/FieldCount.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "transitions/KeyMachines.h"

namespace {

// The constructor registers these three and the destructor removes them by this list, so the two
// have to be changed together.
const uint16_t kRegisteredPIDs[] = {kPIDTransInProcess, kPIDMainRamp, kPIDEffectiveAutoTransRate};

using State = CMainRampStateBase;

// 0: at rest, the position follows the lever.
class MainRampInSyncState : public State {
public:
    using State::State;
    State* autoTrans(CRateRegParam& rate) override { return mShared.startAuto(rate); }
    State* cut() override { return mShared.startCut(false); }
    State* cancel() override
    {
        // The position goes to 0.0 while the lever may stand elsewhere, say at 0.4. State 1 keeps
        // the next tick from copying 0.4 straight back, as state 0 would.
        resetRamp();
        return mShared.getState(CMainAutoShared::kOutOfSync);
    }
    State* tick() override
    {
        mShared.setPosition(mShared.getLever());
        return mShared.getPosition() >= 1.0f ? mShared.getState(CMainAutoShared::kInSyncEOT) : this;
    }
    bool isInSync() const override { return true; }
};

// 1: the position waits for the lever.
class MainRampOutOfSyncState : public State {
public:
    using State::State;
    State* autoTrans(CRateRegParam& rate) override { return mShared.startAuto(rate); }
    State* cut() override { return mShared.startCut(true); }
    State* stop() override { return mShared.getState(CMainAutoShared::kInSync); }
    State* tick() override
    {
        // Following resumes when the lever starts, or when lever and position both stand at an
        // end. Lever 0.4 and position 0.0 without a start stay here; lever 0.0 and position 0.0
        // leave at once.
        const bool bothAtEnds = CMainAutoShared::isAtEnd(mShared.getLever()) &&
                                CMainAutoShared::isAtEnd(mShared.getPosition());
        if (!bothAtEnds && !mShared.isLeverStarted()) return this;
        mShared.getTransInProcess().set(false);
        return mShared.getState(CMainAutoShared::kInSync);
    }
};

// What states 2, 3 and 4 share: a cut jumps to the end, stop and finish,
// cancel back to rest.
class MainRampRunningState : public State {
public:
    using State::State;
    State* cut() override
    {
        // In a field that doesn't allow switching the cut parks in state 6, which moves on to
        // state 5 at the next field that does.
        return mShared.getState(mShared.isSwitchingField() ? CMainAutoShared::kEOT : CMainAutoShared::kDelayEOT);
    }
    State* stop() override
    {
        mShared.getTransInProcess().set(false);
        return mShared.getState(CMainAutoShared::kInSync);
    }
    State* finish() override { return mShared.getState(CMainAutoShared::kEOT); }
    State* done() override
    {
        mShared.getTransInProcess().set(false);
        return mShared.getState(CMainAutoShared::kInSync);
    }
    State* cancel() override
    {
        resetRamp();
        return mShared.restByLever();
    }
    // The rate is frozen while a transition runs. CMainRamp::fieldStep() calls this ahead of the
    // tick, and taking the value would change the effective rate midway.
    void setRate(CRateRegParam&) override {}
};

// 2: an auto transition or a cut runs.
class MainRampInProcessState : public MainRampRunningState {
public:
    using MainRampRunningState::MainRampRunningState;
    State* autoTrans(CRateRegParam&) override { return mShared.getState(CMainAutoShared::kPaused); }
    State* tick() override
    {
        // The count goes up before the division, so a cut with mTotal 1 and mElapsed 0 reaches 1/1
        // = 1.0 and ends in this very tick. With mTotal 30 and mElapsed 15 the position becomes
        // 16/30, about 0.53.
        ++mShared.mElapsed;
        State* next = this;
        // A lever that starts takes the position over from the count, and the run goes on as a
        // lever transition in state 0.
        if (mShared.isLeverStarted()) {
            mShared.setPosition(mShared.getLever());
            mShared.getTransInProcess().set(false);
            next = mShared.getState(CMainAutoShared::kInSync);
        } else {
            mShared.setPosition(mShared.mTotal == 0 ? 1.0f : float(mShared.mElapsed) / float(mShared.mTotal));
        }
        // This check follows both branches, so a lever already at 1.0 ends in state 5 instead of
        // the state 0 chosen above.
        if (mShared.getPosition() >= 1.0f) {
            mShared.getTransInProcess().set(false);
            next = mShared.getState(CMainAutoShared::kEOT);
        }
        return next;
    }
};

// 3: a start waits for the next switching field.
class MainRampDelayInProcessState : public MainRampRunningState {
public:
    using MainRampRunningState::MainRampRunningState;
    State* autoTrans(CRateRegParam&) override { return mShared.getState(CMainAutoShared::kPaused); }
    State* tick() override
    {
        // Only the state changes in the switching field. The count isn't advanced here, so the
        // position's first step comes with the following tick.
        return mShared.isSwitchingField() ? mShared.getState(CMainAutoShared::kInProcess) : this;
    }
};

// 4: a paused auto transition; a lever that starts takes over.
class MainRampPausedState : public MainRampRunningState {
public:
    using MainRampRunningState::MainRampRunningState;
    // Resuming bypasses startAuto(), so mElapsed and mTotal go on from where the pause left them:
    // paused at 12 of 30, the next running tick gives 13/30.
    State* autoTrans(CRateRegParam&) override
    {
        return mShared.getState(mShared.isSwitchingField() ? CMainAutoShared::kInProcess
                                                           : CMainAutoShared::kDelayInProcess);
    }
    // The inherited answer would be state 0. Here a lever left inside its travel leads to state 1,
    // so the position doesn't jump to it.
    State* done() override { return mShared.restByLever(); }
    State* tick() override
    {
        if (!mShared.isLeverStarted()) return this;
        mShared.getTransInProcess().set(false);
        mShared.setPosition(mShared.getLever());
        return mShared.getState(mShared.getPosition() >= 1.0f ? CMainAutoShared::kEOT : CMainAutoShared::kInSync);
    }
    // Goes past the empty override in between, so a rate set during the pause reaches the
    // effective rate. mTotal keeps the duration taken at the start.
    void setRate(CRateRegParam& rate) override { State::setRate(rate); }
};

// 5 and 6: the end reached, or waiting for a switching field to be reached.
class MainRampEOTState : public State {
public:
    using State::State;
    State* done() override { return mShared.restByLever(); }
    State* cancel() override
    {
        resetRamp();
        return mShared.restByLever();
    }
    void setRate(CRateRegParam&) override {}
    bool isEOT() const override { return true; }
};

// Leaves by the same events as state 5 but isn't an end yet: the end-of-transition work waits
// until a switching field has turned this state into state 5.
class MainRampDelayEOTState : public MainRampEOTState {
public:
    using MainRampEOTState::MainRampEOTState;
    State* tick() override
    {
        return mShared.isSwitchingField() ? mShared.getState(CMainAutoShared::kEOT) : this;
    }
    bool isEOT() const override { return false; }
};

// 7: the lever brought the position to its end.
class MainRampInSyncEOTState : public State {
public:
    using State::State;
    State* done() override { return mShared.getState(CMainAutoShared::kInSync); }
    State* cancel() override
    {
        resetRamp();
        return mShared.getState(CMainAutoShared::kInSync);
    }
    void setRate(CRateRegParam&) override {}
    bool isEOT() const override { return true; }
    bool isInSync() const override { return true; }
    // The lever stands at 1.0 here. Setting only the position to 0.0 would let the next tick in
    // state 0 copy 1.0 back and end another transition, so the levers at the top are reset too.
    void resetRamp() override
    {
        State::resetRamp();
        mShared.getLeverArm().resetTopLevers();
    }
};

// 8: an E-MEM recall or effect holds the position.
class MainRampInterpolateState : public State {
public:
    using State::State;
    State* done() override
    {
        mShared.mInterpolatePending = false;
        return mShared.getState(CMainAutoShared::kOutOfSync);
    }
    State* cancel() override { return done(); }
    State* tick() override
    {
        mShared.getLeverArm().resetTopLevers();
        // One tick uses the flag up and stays; the next one, with no new recall in between,
        // leaves.
        if (mShared.mInterpolatePending) {
            mShared.mInterpolatePending = false;
            return this;
        }
        const bool bothAtEnds = CMainAutoShared::isAtEnd(mShared.getPosition()) &&
                                CMainAutoShared::isAtEnd(mShared.getLever());
        return mShared.getState(bothAtEnds ? CMainAutoShared::kInSync : CMainAutoShared::kOutOfSync);
    }
    bool isInSync() const override { return mShared.getPosition() == mShared.getLever(); }
    // The position is left alone, because the recall drives it.
    void resetRamp() override { mShared.getLeverArm().resetTopLevers(); }
};

}  // namespace

// ---- the state base ----

CMainRampStateBase* CMainRampStateBase::interpolate(uint8_t direct)
{
    // mInterpolatePending isn't set here. The caller has to set it, or the first tick in state 8
    // leaves again.
    mShared.getTransInProcess().set(false);
    mShared.mInterpolateDirect = direct;
    return mShared.getState(CMainAutoShared::kInterpolate);
}

// Latching follows the set, so that it is the new value that gets latched.
void CMainRampStateBase::setRate(CRateRegParam& rate)
{
    CRateRegParam& effective = mShared.getEffectiveRate();
    effective.set(rate.get());
    effective.latchRate();
}

void CMainRampStateBase::resetRamp() { mShared.setPosition(0.0f); }

// ---- the shared object ----

CMainAutoShared::CMainAutoShared(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry)
    : CFrFeatureBase(did),
      mResourceMgr(resourceMgr),
      mRegistry(registry),
      mTransInProcess(kPIDTransInProcess, false, false),
      mEffectiveRate(kPIDEffectiveAutoTransRate, 1.0f, 0.0f, 999.0f),
      mPathGroup(CDeviceID::makePartitionPathID(did, 0), resourceMgr, registry, 0, -32768, 32767),
      mPosition(mPathGroup, kPIDMainRamp, 0.0f, 0.0f, 1.0f),
      mLeverArm(did, registry, resourceMgr != nullptr ? resourceMgr->getConnectionListenerRegistry() : nullptr)
{
    // The path group is built before the position, which is constructed on it. The state objects
    // keep a reference to this object and live as long as it does.
    mName = "CMainAutoShared";
    mStates[kInSync].reset(new MainRampInSyncState(*this, kInSync));
    mStates[kOutOfSync].reset(new MainRampOutOfSyncState(*this, kOutOfSync));
    mStates[kInProcess].reset(new MainRampInProcessState(*this, kInProcess));
    mStates[kDelayInProcess].reset(new MainRampDelayInProcessState(*this, kDelayInProcess));
    mStates[kPaused].reset(new MainRampPausedState(*this, kPaused));
    mStates[kEOT].reset(new MainRampEOTState(*this, kEOT));
    mStates[kDelayEOT].reset(new MainRampDelayEOTState(*this, kDelayEOT));
    mStates[kInSyncEOT].reset(new MainRampInSyncEOTState(*this, kInSyncEOT));
    mStates[kInterpolate].reset(new MainRampInterpolateState(*this, kInterpolate));
    mRegistry.registerObj(did, &mTransInProcess, this);
    mRegistry.registerObj(did, &mPosition, this);
    mRegistry.registerObj(did, &mEffectiveRate, this);
}

// The registry was given pointers to members, so they are taken out here, before the members are
// destroyed.
CMainAutoShared::~CMainAutoShared()
{
    for (uint16_t pid : kRegisteredPIDs) mRegistry.unregisterObj(pid, mDID);
}

const char* CMainAutoShared::stateName(int32_t number)
{
    // The names stand in the order of the enum; a state inserted in only one of the two would
    // shift the names in the trace.
    static const char* const kNames[kNumStates] = {
        "MainRampInSyncState",         "MainRampOutOfSyncState", "MainRampInProcessState",
        "MainRampDelayInProcessState", "MainRampPausedState",    "MainRampEOTState",
        "MainRampDelayEOTState",       "MainRampInSyncEOTState", "MainRampInterpolateState"};
    return number >= 0 && number < kNumStates ? kNames[number] : "??";
}

// A number outside 0-8 gives state 0 rather than null, so apply() can use the answer without a
// check.
CMainRampStateBase* CMainAutoShared::getState(int32_t number) const
{
    return number >= 0 && number < kNumStates ? mStates[number].get() : mStates[kInSync].get();
}

// The replacement query is asked first, then the manager given at construction, then the
// process-wide instance. With none of them a start never waits.
bool CMainAutoShared::isSwitchingField() const
{
    if (mSwitchingQuery != nullptr) return mSwitchingQuery(mSwitchingContext, mDID.getIDValue());
    ResourceMgr* rm = mResourceMgr != nullptr ? mResourceMgr : ResourceMgr::instance();
    return rm == nullptr || rm->isSwitchingField(mDID.getIDValue());
}

CMainRampStateBase* CMainAutoShared::startAuto(const CRateRegParam& rate)
{
    // The count begins where the position already stands: at 0.5 with a duration of 30 fields
    // mElapsed becomes 15, and the run covers the remaining half without jumping back to 0.0.
    // Fractions are dropped.
    mTotal = CKeyMixShared::durationOf(rate.getLatchedRate());
    mElapsed = uint32_t(getPosition() * float(mTotal));
    mTransInProcess.set(true);
    return getState(isSwitchingField() ? kInProcess : kDelayInProcess);
}

CMainRampStateBase* CMainAutoShared::startCut(bool inProcess)
{
    // A cut is a run of one field. A position below 1.0 truncates to an elapsed count of 0, and
    // the first running tick makes it 1/1.
    mTotal = 1;
    mElapsed = uint32_t(getPosition());
    mTransInProcess.set(inProcess);
    return getState(isSwitchingField() ? kInProcess : kDelayInProcess);
}

CMainRampStateBase* CMainAutoShared::restByLever()
{
    mTransInProcess.set(false);
    return getState(isLeverInside() ? kOutOfSync : kInSync);
}

// ---- the holder ----

MainAutoSM::MainAutoSM(const CDeviceID& did, ResourceMgr* resourceMgr, ObjMap& registry, uint32_t meNumber)
    : CRegFeatureIface(did, "MainAutoSM"),
      mMENumber(meNumber),
      mShared(new CMainAutoShared(did, resourceMgr, registry)),
      mCurrent(mShared->getState(kInSync))
{
    mSection = &mTextSection;
}

void MainAutoSM::attach(CEMemPageStore& pages)
{
    mShared->getPathGroup().attach(pages);
    mShared->getPositionParam().attach(pages);
}

void MainAutoSM::learnRegister(const CEMemLearnRequest& request)
{
    mShared->getPathGroup().learnRegister(request);
    mShared->getPositionParam().learnRegister(request);
}

void MainAutoSM::recallRegister(const CEMemReg& reg)
{
    // Cancel comes first because it can set the position to 0.0; done afterwards it would wipe out
    // the recalled value.
    cancel();
    mShared->getPathGroup().recallRegister(reg);
    mShared->getPositionParam().recallRegister(reg);
    CTransLeverArm& lever = mShared->getLeverArm();
    lever.setTracking(mShared->getPosition());
    lever.updateRampStatus(mShared->getPosition());
}

void MainAutoSM::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    mShared->getPathGroup().copyRegister(from, to);
    mShared->getPositionParam().copyRegister(from, to);
}

void MainAutoSM::swapWithUserDefault(const CEMemReg& reg)
{
    mShared->getPathGroup().swapWithUserDefault(reg);
    mShared->getPositionParam().swapWithUserDefault(reg);
}

void MainAutoSM::swapCurrentWithUserDefault()
{
    mShared->getPathGroup().swapCurrentWithUserDefault();
    mShared->getPositionParam().swapCurrentWithUserDefault();
}

void MainAutoSM::workingBuffer(int mode)
{
    mShared->getPathGroup().workingBuffer(mode);
    // cancel() alone isn't enough, since in states 1 and 8 it leaves the position as it is.
    mShared->setPosition(0.0f);
    cancel();
}

void MainAutoSM::writeRegisterXml(CNVXmlNodeRef element)
{
    saveRegParam<CRegIntrpTag>(element, mShared->getPositionParam());
    saveObjNode(element, mShared->getPathGroup());
}

void MainAutoSM::readRegisterXml(CNVXmlNodeRef element)
{
    loadRegParam<CRegIntrpTag>(element, mShared->getPositionParam());
    loadObjNode(element, mShared->getPathGroup());
}

void MainAutoSM::writeText(std::ostream& out)
{
    // The position goes before the path group here, the reverse of the register operations, and
    // readText() depends on that order.
    writeParamValue(out, mShared->getPositionParam()) << '\n';
    copySwapSave(out, CopySwapItem{&mShared->getPathGroup()});
}

bool MainAutoSM::readText(std::istream& in)
{
    if (!readStateValue(in, mShared->getPositionParam())) {
        return false;
    }
    // std::ws skips the line feed that writeText() puts after the position, so the loader starts
    // at the section itself.
    copySwapLoad(in >> std::ws, CopySwapItem{&mShared->getPathGroup()});
    return !in.fail();
}

void MainAutoSM::apply(CMainRampStateBase* next, const char* label)
{
    mCurrent.store(next, std::memory_order_relaxed);
    changeState(label, next);
    mShared->getLeverArm().updateRampStatus(mShared->getPosition());
}

void MainAutoSM::tick()
{
    CTransLeverArm& lever = mShared->getLeverArm();
    // The levers are updated first so that the state works with this field's value. The ones at
    // the top are reset only after the state has had the chance to see 1.0.
    lever.updateLevers(mShared->getPosition());
    // Stored without changeState(), so the recorded state can lag behind. If autoTransPressed
    // recorded state 2 and ticks then reached state 5, a done() that leads to state 0 is traced as
    // going from state 2 to state 0.
    mCurrent.store(current()->tick(), std::memory_order_relaxed);
    lever.resetTopLeversAndUpdateStatus(mShared->getPosition());
}

void MainAutoSM::changeState(const char* label, const CMainRampStateBase* next)
{
    const int32_t n = next->getNumber();
    if (mMonitor && n != mRecordedState) {
        std::cout << "FieldCnt: " << gFieldCount.load(std::memory_order_relaxed) << " " << meIdName(int32_t(mMENumber))
                  << " " << label << " : " << CMainAutoShared::stateName(mRecordedState) << " -> "
                  << CMainAutoShared::stateName(n) << '\n';
    }
    mRecordedState = n;
}

void MainAutoSM::changeState(State next, const char* label)
{
    // getState() would turn a bad number into state 0 and so drop a running transition; it is
    // refused here instead.
    if (next < 0 || next >= kNumStates) return;
    apply(mShared->getState(next), label);
}
