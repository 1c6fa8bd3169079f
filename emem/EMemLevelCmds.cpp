// The level commands: learn, recall, the copies, the working buffer, the
// sequence links, clearing and locking registers, run, rewind and the
// cancels, with the steps they share.
#include <iostream>

#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MemoryCheck.h"
#include "hal/FieldInterrupt.h"

namespace {

// from, then the register increment while at most to: past 999 (or from
// 1000 up) comes 1023, which ends the walk.
template <typename Visit>
void forRegisters(uint32_t from, uint32_t to, Visit&& visit)
{
    // Going from 998 to 1005 visits 998 and 999; then r becomes 1023, which is past 1005, and the
    // walk ends. Going from 1000 to 1005 visits 1000 alone.
    for (uint32_t r = from; r <= to && r < kRegCount; r = r >= 999 ? kRegNone : r + 1) visit(uint16_t(r));
}

}  // namespace

// ---- the shared steps ----

void CEMemLevel::resetSequenceStep()
{
    mSeqMachine.reset();
    publishGroupSequenceStatus();
}

// Without a master the identifier becomes 0, which registerStartID does not add and which
// isCommandDone requires before it answers yes.
uint32_t CEMemLevel::takeNewStartID()
{
    setStartID(mMaster != nullptr ? mMaster->newStartID() : 0);
    return getStartID();
}

// Reads the identifier back from the level, so it has to run after takeNewStartID. The recall and
// clear commands call it after the dispatch to the sublevels.
void CEMemLevel::registerStartID()
{
    const uint32_t id = getStartID();
    if (id != 0 && mMaster != nullptr) mMaster->addStartID(id);
}

void CEMemLevel::dispatchToSublevels()
{
    // The level's own map holds only the level: its enabled sublevels.
    if (mMaster != nullptr) mMaster->checkRegisteredSublevels(mLevelEnables);
}

void CEMemLevel::refreshMaster()
{
    if (mMaster != nullptr) mMaster->refreshRegisterStatus();
}

// Sets the level's live values first, then has learnRegister store them under the register. The
// current operation points into mOps and is still set on return: learn clears it after its
// dispatch, while groupLearn leaves it for groupClearCurrentOpAndBusy.
void CEMemLevel::learnSettings(const CEMemReg& reg, bool dissolveOn, float dissolveDuration)
{
    setCurrentRegister(CEMemReg(reg.mRegister, 0));
    mCurRegNum.countChange();
    mEfxDissolveOn.set(dissolveOn);
    mEfxDissolveOn.countChange();
    mDissolveRate.set(nonNegativeSeconds(dissolveDuration));
    mDissolveRate.countChange();
    const CEMemReg current = getCurrentRegister();
    mOps.mLearn.mReg = current;
    setCurrentOp(&mOps.mLearn);
    mOps.mLearn.mWithDissolve = false;
    mTimeline.setTimeCursor(0.0f);
    // A learned register comes out unlocked, with the forced duration off and its scaler back at
    // 1.
    mRegisterLock.setAndStore(false);
    mRegisterLock.countChange();
    mForcedDurScalerParam.set(1.0f);
    mForcedDurScalerParam.countChange();
    mForcedDurationOn.set(false);
    mForcedDurationOn.countChange();
    learnRegister(CEMemLearnRequest::learn(current, false), true, false);
}

// False means the register is empty. It has still become the current register and the timeline has
// been rebuilt, but no operation is posted, so recall skips the dispatch.
bool CEMemLevel::recallSettings(const CEMemReg& reg, bool sequenceMode, bool forcedDissolve, bool autoRun,
                                uint32_t cause)
{
    // Must come before setCurrentRegister overwrites the register being left: going from 5 to 12
    // keeps 5 as the last register.
    setLastRegister(getCurrentRegister().mRegister);
    setCurrentRegister(CEMemReg(reg.mRegister, 0));
    mCurRegNum.countChange();
    mSequenceMode = sequenceMode;
    mForcedDissolve = forcedDissolve;
    mAutoRun.set(autoRun);
    mAutoRun.countChange();
    mTimeline.setTimeCursor(0.0f);
    rebuildTimeline();
    const CEMemReg current = getCurrentRegister();
    if (isRegisterEmpty(current)) {
        // The empty register is not recalled, yet the assigned sublevels' timelines still have to
        // follow the level to it.
        forEachAssigned([&](CEMemSublevel& sublevel) { sublevel.selectTimelineRegister(current); });
        return false;
    }
    recallRegister(current);
    CEMemSeqRecallOp& op = mOps.mSeqRecall;
    // The level has one such operation and reuses it, so it is reinitialised before its fields are
    // filled.
    op.reinit();
    op.mReg = current;
    // forcedDissolve can add a dissolve but not suppress one: a register stored with its dissolve
    // on dissolves either way.
    op.mDissolveOn = mEfxDissolveOn.getRegisterValue(current) || forcedDissolve;
    setCurrentOp(&op);
    mSeqMachine.recall(cause != 0);
    publishGroupSequenceStatus();
    return true;
}

// The level's own values and those of its assigned sublevels are kept apart, so both have to be
// copied for the target to be complete.
void CEMemLevel::copyRegisters(const CEMemReg& from, const CEMemReg& to)
{
    copyRegister(from, to);
    forEachAssigned([&](CEMemSublevel& sublevel) { sublevel.copyRegister(from, to); });
}

// The recall at the cursor is posted in the switching field.
void CEMemLevel::setupRestore()
{
    setRestorePending(true);
    mSeqMachine.restoreWorkingBuffer();
    publishGroupSequenceStatus();
}

void CEMemLevel::setupRunRecall()
{
    CEMemRecallOp& op = mOps.mRecall;
    // Run, rewind and some keyframe edits share this one recall operation. Without the reinit, a
    // field such as mMovedByOperator could carry over from an earlier edit.
    op.reinit();
    op.mReg = CEMemReg(getCurrentRegister().mRegister, 0);
    op.mTime = mTimeline.getTimeCursor();
    setCurrentOp(&op);
}

// The run starts in the field opposite to the switching field; a run
// command while anything is in progress stops it instead.
void CEMemLevel::startRun(bool reverse)
{
    mSeqMachine.runEffect(reverse);
    publishGroupSequenceStatus();
}

// Answers the none register when there is no master, so callers get a value they can test with
// isNone.
CEMemReg CEMemLevel::mapEdpmRegister(const CEMemReg& reg) const
{
    return CEMemReg(mMaster != nullptr ? mMaster->getMappedRegisterAt(mLevelID, reg) : kRegNone, 0);
}

// True implies that mMaster is set. The group forms rely on this when they call
// mMaster->getMappedRegister without a null test of their own.
bool CEMemLevel::isMappedFor(bool mapping) const { return mMaster != nullptr && mMaster->isMappedLevel(mLevelID, mapping); }

// first <= last: first to last; first > last: first to 999 (when first is a
// user register), then 0 to last.
void CEMemLevel::clearLinks(uint32_t first, uint32_t last, bool report)
{
    auto clearOne = [&](uint16_t r) {
        const CEMemReg reg(r, 0);
        mSeqNextRegister.setRegisterValue(reg, kRegNone);
        if (report) notifyRegisterChanged(reg);
    };
    // A range of 995 to 3 wraps: it clears 995 to 999, then 0 to 3, nine registers in total.
    if (first <= last) {
        forRegisters(first, last, clearOne);
        return;
    }
    if (first <= 999) forRegisters(first, 999, clearOne);
    forRegisters(0, last, clearOne);
}

// ---- the commands ----

void CEMemLevel::learn(const CEMemReg& reg, bool dissolveOn, float& dissolveDuration)
{
    // Runs before the test for none, so a learn without a register still resets the sequence.
    resetSequenceStep();
    if (reg.isNone()) return;
    setBusy(true);
    learnSettings(reg, dissolveOn, dissolveDuration);
    dispatchToSublevels();
    // The sublevels now hold the register: the level's empty set follows
    // them before the master merges it.
    refreshRegisterStatus();
    CMemoryCheck::checkLimits();
    refreshMaster();
    setCurrentOp(nullptr);
    setBusy(false);
}

uint32_t CEMemLevel::recall(const CEMemReg& reg, bool sequenceMode, bool forcedDissolve, bool autoRun, uint32_t cause)
{
    // 5 is the answer for no register. An empty register still gives 0, so 0 does not tell that
    // something was dispatched.
    if (reg.isNone()) return 5;
    takeNewStartID();
    resetSequenceStep();
    if (recallSettings(reg, sequenceMode, forcedDissolve, autoRun, cause)) {
        dispatchToSublevels();
        registerStartID();
    }
    refreshMaster();
    setCurrentOp(nullptr);
    return 0;
}

void CEMemLevel::copyCurrentToRegister(const CEMemReg& to)
{
    resetSequenceStep();
    setBusy(true);
    // The current register does not change here, so the target is what gets noted as the last
    // register.
    setLastRegister(to.mRegister);
    copyRegisters(getCurrentRegister(), to);
    refreshMaster();
    setBusy(false);
}

void CEMemLevel::copyRegisterToCurrent(const CEMemReg& from, uint8_t& mapping)
{
    resetSequenceStep();
    // A level that is mapped for this request copies nothing; its sequence step has been reset all
    // the same.
    if (isMappedFor(mapping != 0)) return;
    setBusy(true);
    setLastRegister(getCurrentRegister().mRegister);
    copyRegisters(from, getCurrentRegister());
    refreshMaster();
    setBusy(false);
}

void CEMemLevel::clearWorkingBufferCommand(int32_t mode)
{
    takeNewStartID();
    resetSequenceStep();
    mOps.mClearWB.mMode = mode;
    setCurrentOp(&mOps.mClearWB);
    // Modes 2, 3 and 5 leave the sequence machine alone but are still dispatched to the sublevels,
    // which find the mode in the current operation. The change of the working buffer is reported
    // for modes 0 and 1.
    if (mode != 2 && mode != 3 && mode != 5) {
        mSeqMachine.clearWorkingBuffer();
        publishGroupSequenceStatus();
    }
    dispatchToSublevels();
    if (mode == 0 || mode == 1) notifyRegisterChanged(CEMemReg(kRegWorkingBuffer, 0));
    registerStartID();
    refreshMaster();
    setCurrentOp(nullptr);
}

void CEMemLevel::restoreWorkingBuffer()
{
    takeNewStartID();
    resetSequenceStep();
    setupRestore();
    registerStartID();
    setCurrentOp(nullptr);
}

// Returns the register actually written, which for a level of kind 2 may be the mapped one, so
// that addSequenceLink reports the right register.
CEMemReg CEMemLevel::writeSequenceLink(const CEMemReg& regIn, const CEMemReg& nextIn, float delay, bool mapEdpm)
{
    CEMemReg reg = regIn;
    CEMemReg next = nextIn;
    if (mapEdpm && getLevelKind() == 2) {
        reg = mapEdpmRegister(regIn);
        next = mapEdpmRegister(nextIn);
        // The none register is still written as the next one below, and that is what ends the
        // sequence.
        if (next.isNone()) {
            std::cout << "EDPM Level next sequnce register not exist, EDPM sequence ends here!" << std::endl;
        }
    }
    resetSequenceStep();
    mSeqNextRegister.setRegisterValue(reg, next.mRegister);
    mSeqDelay.setRegisterValue(reg, nonNegativeSeconds(delay));
    // setRegisterValue changes the stored value. When that register is the current one, the live
    // parameters have to be recalled from it or they would keep showing the old link.
    if (reg.holdsValues() && reg.mRegister == getCurrentRegister().mRegister) {
        mSeqNextRegister.recallRegister(reg);
        mSeqDelay.recallRegister(reg);
    }
    return reg;
}

CEMemReg CEMemLevel::writeNoSequenceLink(const CEMemReg& regIn, bool mapEdpm)
{
    const CEMemReg reg = mapEdpm && getLevelKind() == 2 ? mapEdpmRegister(regIn) : regIn;
    resetSequenceStep();
    mSeqNextRegister.setRegisterValue(reg, kRegNone);
    if (reg.holdsValues() && reg.mRegister == getCurrentRegister().mRegister) mSeqNextRegister.recallRegister(reg);
    return reg;
}

void CEMemLevel::releaseEmptyCurrent()
{
    // Goes by the level's set of empty registers, so that set has to be brought up to date before
    // this is called. A current register that still holds values keeps its cursor and lock.
    const CEMemReg current = getCurrentRegister();
    if (!current.isNone() && !isRegisterEmpty(current)) return;
    mTimeline.setTimeCursor(0.0f);
    mRegisterLock.setAndStore(false);
    mRegisterLock.countChange();
}

void CEMemLevel::addSequenceLink(const CEMemReg& reg, const CEMemReg& next, float delay)
{
    notifyRegisterChanged(writeSequenceLink(reg, next, delay, true));
}

// The eDPM levels' link is removed as it was given.
void CEMemLevel::removeSequenceLink(const CEMemReg& reg) { notifyRegisterChanged(writeNoSequenceLink(reg, false)); }

void CEMemLevel::clearRegisters(const CEMemReg& first, const CEMemReg& last, uint32_t)
{
    resetSequenceStep();
    setBusy(true);
    forEachAssigned([&](CEMemSublevel& sublevel) { sublevel.clearRange(first.mRegister, last.mRegister); });
    mMapped.clearRegisterRange(first, last);
    // "Now empty" is the sublevels' and the mapping's word after the clear.
    refreshRegisterStatus();
    releaseEmptyCurrent();
    refreshMaster();
    CMemoryCheck::checkLimits();
    setBusy(false);
}

void CEMemLevel::removeSequenceLinks(const CEMemReg& first, const CEMemReg& last)
{
    resetSequenceStep();
    setBusy(true);
    clearLinks(first.mRegister, last.mRegister, true);
    const CEMemReg current = getCurrentRegister();
    // The range may have covered the current register, so its live link is read again from the
    // stored one.
    if (current.holdsValues()) mSeqNextRegister.recallRegister(current);
    setBusy(false);
}

void CEMemLevel::lockRegisters(const CEMemReg& first, const CEMemReg& last, int32_t mode)
{
    resetSequenceStep();
    // Modes 1 and 3 lock the range; other modes unlock it.
    setLockRange(first.mRegister, last.mRegister, mode == 1 || mode == 3);
    if (mMaster != nullptr) mMaster->refreshRegisterLocks();
}

void CEMemLevel::runEffect(uint32_t reverse)
{
    // With no timeline there is nothing to run: the cursor goes back to 0 and no operation is
    // posted.
    if (mTimeline.isEmpty()) {
        mTimeline.setTimeCursor(0.0f);
        return;
    }
    startRun(reverse != 0);
    setupRunRecall();
    dispatchToSublevels();
    setCurrentOp(nullptr);
}

void CEMemLevel::rewindEffect(uint32_t reverse)
{
    mSeqMachine.rewindEffect(reverse != 0);
    publishGroupSequenceStatus();
}

void CEMemLevel::cancelRun()
{
    mSeqMachine.cancelRun();
    publishGroupSequenceStatus();
}

void CEMemLevel::cancelSequence()
{
    mSeqMachine.cancelSequence();
    publishGroupSequenceStatus();
    // The mode has to go off as well as the machine, since recallSettings had switched it on for
    // the level.
    mSequenceMode = false;
}

void CEMemLevel::cancelEffectsDissolve()
{
    mSeqMachine.cancelDissolve();
    publishGroupSequenceStatus();
}
