// The level's field work: the sequence step of every field, the operation
// it posts for the sublevels, the keyframe stop, the end-of-field reset and
// the small operations they share.
#include <iostream>

#include "emem/EMemTimelineLevel.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/FieldInterrupt.h"
#include "hal/MainHal.h"

// Takes a level through a field: tick steps the sequence machine and turns its action into a
// pending operation, applyPendingToSublevels hands that to the sublevels, and resetEndOfEffect
// retires it. Until it is retired tick returns early, so the machine stands still meanwhile. The
// recall of the next sequence register takes another path: it sets a current operation, which
// dispatchCurrentOp passes on while it is set. SeqOwner is how the machine reaches the level: it
// reads registers, parameters and timeline, and writes its dissolve answers into the shared recall
// record mOps.mRecall.
bool CEMemLevel::isSwitchingField(bool invert) const
{
    ResourceMgr* rm = ResourceMgr::instance();
    // Without a resource manager each field counts as a switching field, whatever invert says, so
    // nothing waits for one in vain.
    return rm == nullptr || rm->isSwitchingField(mDID.getIDValue(), invert);
}

// True only when this field stopped the effect at a keyframe; the early exits and a normal step
// both answer false.
bool CEMemLevel::tick()
{
    CSyncGuard ops(mOpsMutex, INFINITE);
    if (mMaster != nullptr && mDiskLoad.get() == 1) {
        // Done ahead of the early returns, so a busy or waiting level is refreshed too. Once the
        // parameter reads something other than 1, the master is no longer asked.
        mDiskLoad.set(mMaster->getDiskLoad().get());
        mDiskLoad.countChange();
    }
    if (isBusy()) return false;
    CEMemRecallOp& recall = mOps.mRecall;
    if (getPendingOp() != nullptr) {
        // The machine is not stepped while an operation waits, so a rewind has to be marked here;
        // the assignment after the machine's tick is not reached.
        if (mSeqMachine.getState() == eSeqState::kRewind) recall.mRepositioned = true;
        return false;
    }
    const uint32_t startID = getStartID();
    // A nonzero start ID holds the level back until the master lists it; with no master the level
    // stays held for as long as the ID is set.
    if (startID != 0 && (mMaster == nullptr || !mMaster->isStartIDListed(startID))) return false;

    // Read only by a machine that runs after its tick; "Seq Idle" ticks
    // to itself and does not run (the ops lock keeps commands out of the
    // machine meanwhile), so an idle level skips the projection's lock.
    const bool idle = mSeqMachine.getState() == eSeqState::kIdle;
    const uint32_t before = idle ? 0u : mTimeline.getKeyframeAtCursor();
    // The dissolve answers of this tick write the record.
    recall.reinit();
    mDissolveFinished.store(false, std::memory_order_relaxed);
    bool jumped = false;
    bool runStarted = false;
    mSeqMachine.tick(jumped, runStarted);
    recall.mRepositioned = jumped;
    const eSeqState next = mSeqMachine.getState();

    const uint32_t action = mSeqMachine.getAction();
    // Taken once: left in place, the same action could post its operation again in the next field.
    mSeqMachine.setAction(0);
    // Fills in register and time without a reinit, which would wipe the dissolve answers and the
    // jump mark this tick has just put into the record.
    auto postRecallAtCursor = [&] {
        recall.mReg = CEMemReg(getCurrentRegister().mRegister, 0);
        recall.mTime = mTimeline.getTimeCursor();
        setPendingOp(&recall);
    };
    // The end of the effect posts its recall whatever the action is, so it takes precedence over
    // actions 2 to 4.
    if (action == 1 || next == eSeqState::kEndOfEffect) {
        postRecallAtCursor();
    } else if (action == 2) {
        mOps.mSeqRecall.reinit();
        mOps.mSeqRecall.mReg = CEMemReg(getCurrentRegister().mRegister, 0);
        setPendingOp(&mOps.mSeqRecall);
    } else if (action == 3) {
        setPendingOp(&mOps.mClearWB);
    } else if (action == 4) {
        postRecallAtCursor();
        setRestorePending(false);
    } else if (mCursorMoved.load(std::memory_order_relaxed)) {
        // Reached only when the machine asked for nothing; otherwise the flag stays up and a later
        // tick takes the move. The record starts afresh here, and mRunning is set further down,
        // after this reinit.
        recall.reinit();
        recall.mReg = CEMemReg(getCurrentRegister().mRegister, 0);
        recall.mTime = mTimeline.getTimeCursor();
        recall.mMovedByOperator = true;
        setPendingOp(&recall);
        mCursorMoved.store(false, std::memory_order_relaxed);
    }

    if (mSeqMachine.isRunning()) {
        recall.mRunning = true;
        const uint32_t now = mTimeline.getKeyframeAtCursor();
        // Going from keyframe 2 to 3 by running qualifies; a jump from 5 to 1 does not, unless a
        // run started in this tick, which also checks the keyframe it starts on.
        if ((now != before && !jumped) || runStarted) {
            const bool stop = mTimeline.isPausedAtCursor() || (mMaster != nullptr && mMaster->getStopNextKF().get());
            if (stop) {
                // The keyframe just crossed: the one at the cursor, or
                // running backwards the one after it.
                const float at = mSeqMachine.isReverse() ? mTimeline.getNextKeyframeTime() : mTimeline.getKeyframeTime(now);
                // With keyframes at 0, 1 and 2 seconds, a forward run that reaches 1.02 is put
                // back to 1.0. Backwards at 0.98 the keyframe at the cursor is the one at 0, so
                // the next one, 1.0, is taken.
                pause(at);
                return true;
            }
        }
    }
    return false;
}

void CEMemLevel::pause(float time)
{
    if (!mSeqMachine.isRunning()) return;
    mSeqMachine.pause();
    mTimeline.setTimeCursor(time);
    // A recall posted earlier in this tick carries the time before the stop; without this the
    // sublevels would be set to the overshot position.
    mOps.mRecall.mTime = mTimeline.getTimeCursor();
}

void CEMemLevel::resetEndOfEffect()
{
    // Kept from entry, because the test for a finished restore must still know which operation it
    // was after the pending one is set to null.
    CEMemLevelOp* const pending = getPendingOp();
    if (pending == &mOps.mClearWB && (mOps.mClearWB.mMode == 0 || mOps.mClearWB.mMode == 1)) {
        notifyRegisterChanged(CEMemReg(kRegWorkingBuffer, 0));
    }
    const uint32_t startID = getStartID();
    if (!isBusy() && pending != nullptr) {
        // With ID 0 the operation goes at once. Otherwise it must pass the same test as in
        // applyPendingOp, so one that was held back from the sublevels there is not dropped here.
        if (startID == 0) {
            setPendingOp(nullptr);
        } else if (mMaster != nullptr && mMaster->isStartIDListed(startID) && pending->waitsForSwitchingField() &&
                   isSwitchingField(false)) {
            setPendingOp(nullptr);
        }
    }
    // A restore of the working buffer is done once its recall at the
    // cursor has been applied and retired.
    if (pending == &mOps.mRecall && getPendingOp() == nullptr) setRestorePending(false);
    // A listed ID is used up; with 0 in its place, later ticks pass without asking the master.
    if (startID != 0 && mMaster != nullptr && mMaster->isStartIDListed(startID)) setStartID(0);
    if (mSeqMachine.getState() == eSeqState::kEndOfEffect) mSeqMachine.resetEndOfEffect();
}

void CEMemLevel::applyPendingOp(CEMemSublevel& sublevel)
{
    CEMemLevelOp* const pending = getPendingOp();
    if (pending == nullptr || isBusy()) return;
    const uint32_t startID = getStartID();
    if (startID != 0 && !(mMaster != nullptr && mMaster->isStartIDListed(startID) &&
                          pending->waitsForSwitchingField() && isSwitchingField(false))) {
        return;
    }
    // The 2 marks the pending path; dispatchCurrentOp passes 1 for the current operation.
    sublevel.applyLevelOp(*pending, 2);
}

void CEMemLevel::applyPendingToSublevels()
{
    // Nothing posted: no walk and no lock this field.
    if (getPendingOp() == nullptr) return;
    // The test above is a shortcut taken before this lock; applyPendingOp fetches the operation
    // again for each sublevel and checks it for null itself.
    CSyncGuard guard(mSublevelsMutex, INFINITE);
    for (CEMemSublevel* sublevel : mSublevels) {
        if (sublevel->isEnabled() && !sublevel->isBusy() && sublevel->getLevel() == this) applyPendingOp(*sublevel);
    }
}

void CEMemLevel::setTimeCursor(float time, bool moved)
{
    mTimeline.setTimeCursor(time);
    mTimeline.getCurrentKeyframeParam().set(uint16_t(mTimeline.getKeyframeAtCursor()));
    mTimeline.getCurrentKeyframeParam().countChange();
    // With moved set, the next tick free to do so posts a recall marked as the operator's. The
    // sequence machine passes false, since its own moves are posted through its actions.
    if (moved) mCursorMoved.store(true, std::memory_order_relaxed);
}

bool CEMemLevel::recallNextSequenceRegister(CSublevelEnables& enables)
{
    if (mSeqMachine.getState() != eSeqState::kRecallReg) return false;
    // Capped before the cast: 70000 becomes 65535, where a bare cast would wrap it to 4464.
    mCurRegNum.set(uint16_t(getSequenceNextRegister() > 65535 ? 65535 : getSequenceNextRegister()));
    mCurRegNum.countChange();
    const CEMemReg reg(mCurRegNum.get(), 0);
    CEMemSeqRecallOp& op = mOps.mSeqRecall;
    op.reinit();
    op.mReg = reg;
    op.mDissolveOn = mEfxDissolveOn.getRegisterValue(reg) || mForcedDissolve;
    // Set before the recall and held until the master has checked its sublevels, because
    // dispatchCurrentOp does nothing while there is no current operation.
    setCurrentOp(&op);
    recallRegister(reg);
    mTimeline.setTimeCursor(0.0f);
    rebuildTimeline();
    if (mMaster != nullptr) {
        mMaster->checkRegisteredSublevels(enables);
        mMaster->updateTimeline();
    }
    setCurrentOp(nullptr);
    // Reported last, so the machine does not take the recall as done while register, cursor or
    // timeline still belong to the previous one.
    mSeqMachine.setRecallDone(true);
    return true;
}

// The argument is not used: the states are read from the machine, which gets here through its
// owner's publishSequenceState.
void CEMemLevel::publishSequenceStatus(uint32_t)
{
    mSequenceStateParam.set(mSeqMachine.isSequenceActive());
    mSequenceStateParam.countChange();
    mEffDisState.set(mSeqMachine.getState() == eSeqState::kEffDis);
    mEffDisState.countChange();
    mEffectRunState.set(mSeqMachine.isRunning());
    mEffectRunState.countChange();
    if (isMEOrEdpmLevel()) {
        mTimeline.getCurrentKeyframeParam().set(uint16_t(mTimeline.getKeyframeAtCursor()));
        mTimeline.getCurrentKeyframeParam().countChange();
    }
}

void CEMemLevel::prepareSequenceRecall()
{
    const CEMemReg current = getCurrentRegister();
    const uint16_t next = mSeqNextRegister.getRegisterValue(current);
    if (!mSequenceMode || next == kRegNone) return;
    // Stored before the task is woken, since recallNextSequenceRegister reads its target from
    // here.
    setSequenceNextRegister(CEMemReg(next, 0).mRegister);
    if (mMaster != nullptr) mMaster->wakeRecallTask();
}

void CEMemLevel::notifyRegisterChanged(const CEMemReg& reg)
{
    if (mMaster == nullptr) return;
    if (getLevelKind() == 2) {
        // For kind 2 only the working buffer is passed on as given. A change reported for register
        // 40 while the level is on 12 marks 12.
        mMaster->getMasterTimelineLevel().setDpmRegisterUnsaved(
            reg.mRegister == kRegWorkingBuffer ? reg : getCurrentRegister(), 1);
    } else {
        mMaster->getMasterTimelineLevel().setRegisterUnsaved(reg, 1);
    }
}

uint32_t CEMemLevel::dispatchCurrentOp(const CSublevelEnables& enables, CEMemSublevel& sublevel)
{
    CEMemLevelOp* const op = getCurrentOp();
    if (op == nullptr || !isEnabledIn(enables)) return 0;
    sublevel.applyLevelOp(*op, 1);
    // Asked after the operation was applied, so the answer can reflect this sublevel; 0 also
    // stands for no operation or a level not enabled.
    return op->query() ? 1 : 0;
}

// ---- the sequence machine's owner ----

int32_t CEMemLevel::SeqOwner::dissolveFields(const CEMemReg& reg) { return mLevel.getDissolveFields(reg); }
float CEMemLevel::SeqOwner::dissolveSeconds(const CEMemReg& reg)
{
    // A register that holds values answers with its own stored rate; for any other the live
    // parameter is used. The sequence delay is chosen the same way.
    return reg.holdsValues() ? mLevel.mDissolveRate.getRegisterValue(reg) : mLevel.mDissolveRate.get();
}
CEMemReg CEMemLevel::SeqOwner::currentRegister() { return mLevel.getCurrentRegister(); }
float CEMemLevel::SeqOwner::timeCursor() { return mLevel.mTimeline.getTimeCursor(); }
void CEMemLevel::SeqOwner::setTimeCursor(float seconds) { mLevel.setTimeCursor(seconds, false); }
bool CEMemLevel::SeqOwner::isSwitchingField(bool invert) { return mLevel.isSwitchingField(invert); }
bool CEMemLevel::SeqOwner::isSequenceOn() { return mLevel.mSequenceMode; }
bool CEMemLevel::SeqOwner::hasEffectsDissolve(const CEMemReg& reg)
{
    return mLevel.mEfxDissolveOn.getRegisterValue(reg) || mLevel.mForcedDissolve;
}
void CEMemLevel::SeqOwner::recallCurrentRegister() { mLevel.recallRegister(mLevel.getCurrentRegister()); }
bool CEMemLevel::SeqOwner::autoRun() { return mLevel.mAutoRun.get(); }
bool CEMemLevel::SeqOwner::hasSequenceDelay()
{
    const CEMemReg current = mLevel.getCurrentRegister();
    const float delay = current.holdsValues() ? mLevel.mSeqDelay.getRegisterValue(current) : mLevel.mSeqDelay.get();
    // A delay of 2 seconds counts for nothing when the current register names no successor or
    // sequence mode is off.
    return hasNextSequenceRegister() && delay != 0.0f;
}
// A pause in the group's effect counts where the master's own level enables
// this level.
bool CEMemLevel::SeqOwner::hasPauseRecord()
{
    if (mLevel.mTimeline.hasPauseRecord()) return true;
    CEMemTimelineLevel* group = mLevel.mMaster != nullptr ? mLevel.mMaster->findMasterTimelineLevel() : nullptr;
    return group != nullptr && group->hasPauseRecordFor(mLevel.mLevelID);
}
bool CEMemLevel::SeqOwner::stopAtNextKeyframe() { return mLevel.isStopNextKf(); }
uint32_t CEMemLevel::SeqOwner::currentKeyframe() { return mLevel.mTimeline.getKeyframeAtCursor(); }
uint32_t CEMemLevel::SeqOwner::lastKeyframe() { return mLevel.mTimeline.getKeyframeCount(); }
int32_t CEMemLevel::SeqOwner::sequenceDelayFields() { return mLevel.getSequenceDelayFields(); }
bool CEMemLevel::SeqOwner::hasNextSequenceRegister()
{
    // The successor is stored per register, so the answer changes with the current one; kRegNone
    // ends the chain.
    return mLevel.mSequenceMode && mLevel.mSeqNextRegister.getRegisterValue(mLevel.getCurrentRegister()) != kRegNone;
}
void CEMemLevel::SeqOwner::requestNextSequenceRecall() { mLevel.prepareSequenceRecall(); }
float CEMemLevel::SeqOwner::effectDuration() { return mLevel.mTimeline.getEndTime(); }
float CEMemLevel::SeqOwner::keyframeTimeAtCursor()
{
    return mLevel.mTimeline.getKeyframeTime(mLevel.mTimeline.getKeyframeAtCursor());
}
float CEMemLevel::SeqOwner::nextKeyframeTime() { return mLevel.mTimeline.getNextKeyframeTime(); }
void CEMemLevel::SeqOwner::setDissolveChanged(bool changed)
{
    // False does not clear the mark: once set it lasts until the record's next reinit, so a later
    // answer in the same tick cannot undo it.
    if (changed) mLevel.mOps.mRecall.mDissolveOn = true;
}
void CEMemLevel::SeqOwner::setDissolveStarted(bool started)
{
    if (started) {
        mLevel.mOps.mRecall.mDissolveOn = true;
        // A start puts the position at 0; a position the machine reports afterwards replaces it.
        mLevel.mOps.mRecall.mDissolvePosition = 0.0f;
    }
}
void CEMemLevel::SeqOwner::setDissolveFinished(bool finished)
{
    // Unlike the two marks above this takes false as well, and it lives outside the recall record,
    // so a reinit leaves it alone; tick clears it before each step.
    mLevel.mDissolveFinished.store(finished, std::memory_order_relaxed);
}
void CEMemLevel::SeqOwner::setDissolvePosition(float position) { mLevel.mOps.mRecall.mDissolvePosition = position; }
void CEMemLevel::SeqOwner::publishSequenceState(int32_t unused) { mLevel.publishSequenceStatus(uint32_t(unused)); }
