// The level-group forms of the level commands, which a level base runs on
// each of its enabled levels and dispatches once for all of them, the
// keyframe edits, and the merged answers of a master level. Each form does
// its work on the level, then hands the same call on to the level's enabled
// levels (none for a plain level).
#include <iostream>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"

namespace {

// mArgType: value slot 2 (mArg[1], high word mArg[2]) holds a 64-bit number.
constexpr uint32_t kMsgArgPair64 = 4;

// The work on the level (which may stop early) under the level's ops lock,
// then the same call on every enabled level, each under its own.
template <typename Own, typename Forward>
void groupPattern(CEMemLevel& level, Own&& own, Forward&& forward)
{
    {
        // The inner scope lets this lock go before the enabled levels are walked, so the pattern
        // does not hold one level's lock while taking the next one's. A return inside own ends the
        // work on this level alone: the call is still handed on to the enabled levels.
        CSyncGuard ops(level.getOpsMutex(), INFINITE);
        own();
    }
    level.forEachEnabledLevel([&](CEMemLevel& enabled) {
        forward(enabled);
        return true;
    });
}

}  // namespace

// Prepares the learn on the level without dispatching it. The busy flag and the current operation
// stay set on return, because the sublevels still need them during the common dispatch;
// groupLearnEnd takes both back afterwards.
void CEMemLevel::groupLearn(const CEMemReg& reg, bool dissolveOn, float& dissolveDuration, bool mapping)
{
    groupPattern(
        *this,
        [&] {
            // Unlike in learn, the test comes before the reset, so a none register leaves the
            // running sequence alone.
            if (reg.isNone()) return;
            resetSequenceStep();
            // A mapped level does not learn the group's register: it stops here with its sequence
            // step reset and its values unchanged.
            if (isMappedFor(mapping)) return;
            setBusy(true);
            learnSettings(reg, dissolveOn, dissolveDuration);
            // The learn is carried by the current operation, so an operation still pending from an
            // earlier command is dropped.
            setPendingOp(nullptr);
        },
        [&](CEMemLevel& l) { l.groupLearn(reg, dissolveOn, dissolveDuration, mapping); });
}

// Tells the master first, then sends the panels a text, for register 12 "EDPM Reg 12 is empty".
void CEMemLevel::reportEmptyEdpmRegister(const CEMemReg& reg)
{
    if (mMaster != nullptr) mMaster->notifyFileChanged(17, reg.mRegister);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 1;
    msg.mSenderDID = mDID;
    // The suite-state message for all panels, shown for 4 seconds.
    msg.mTargetDID = CDeviceID(kDIDSystem, 2, 0, 0);
    msg.mLogicalSenderDID = CDeviceID();
    msg.mText = "EDPM Reg " + std::to_string(reg.mRegister) + " is empty";
    msg.mTextType = kMsgTextPayload;
    // The 4 seconds are one 64-bit number spread over two words, the low word here and a zero high
    // word in mArg[2]; mArgType says that the pair is to be read that way.
    msg.mArg[1] = 4;
    msg.mArg[2] = 0;
    msg.mArgType = kMsgArgPair64;
    deliverEMemMessage(msg);
}

void CEMemLevel::groupRecall(const CEMemReg& regIn, bool sequenceMode, bool forcedDissolve, bool autoRun,
                             uint32_t cause, uint32_t startID, bool mapping)
{
    groupPattern(
        *this,
        [&] {
            CEMemReg reg = regIn;
            // A mapped level recalls the register its mapping names instead of the one asked for.
            // The change stays in the local copy: the enabled levels are handed regIn as it came,
            // so that each can apply its own mapping.
            if (isMappedFor(mapping)) reg = CEMemReg(mMaster->getMappedRegister(mLevelID), 0);
            // Leaves before the start identifier is set, so a level with nothing to recall does
            // not take on the command.
            if (reg.isNone()) return;
            setStartID(startID);
            resetSequenceStep();
            // recallSettings has to stand first in this condition, because it performs the recall.
            // With the test of the kind in front, levels of other kinds would not be recalled at
            // all. The message goes out for an empty register on a level of kind 2.
            if (!recallSettings(reg, sequenceMode, forcedDissolve, autoRun, cause) && getLevelKind() == 2) {
                reportEmptyEdpmRegister(reg);
            }
        },
        [&](CEMemLevel& l) { l.groupRecall(regIn, sequenceMode, forcedDissolve, autoRun, cause, startID, mapping); });
}

void CEMemLevel::groupCopyMapped(const CEMemReg& fromIn, const CEMemReg& to, bool mapping)
{
    groupPattern(
        *this,
        [&] {
            resetSequenceStep();
            CEMemReg from = fromIn;
            // The mapping replaces the source register; the target is used as given. With a
            // mapping to 40, a copy from 12 to 7 becomes a copy from 40 to 7.
            if (isMappedFor(mapping)) from = CEMemReg(mMaster->getMappedRegister(mLevelID), 0);
            if (from.isNone()) return;
            // Stays set on return; groupClearBusy ends it once the copy is finished for the whole
            // group.
            setBusy(true);
            setLastRegister(getCurrentRegister().mRegister);
            copyRegisters(from, to);
        },
        [&](CEMemLevel& l) { l.groupCopyMapped(fromIn, to, mapping); });
}

void CEMemLevel::groupCopy(const CEMemReg& from, const CEMemReg& to)
{
    // The form without mapping: source and target are used as given on the level and on the levels
    // it hands on to.
    groupPattern(
        *this,
        [&] {
            resetSequenceStep();
            setBusy(true);
            setLastRegister(getCurrentRegister().mRegister);
            copyRegisters(from, to);
        },
        [&](CEMemLevel& l) { l.groupCopy(from, to); });
}

void CEMemLevel::groupClearWorkingBuffer(int32_t mode, uint32_t startID)
{
    groupPattern(
        *this,
        [&] {
            setStartID(startID);
            resetSequenceStep();
            mOps.mClearWB.mMode = mode;
            // The same object is made the current and the pending operation: the current one
            // serves the dispatch, the pending one stays posted for the fields. The mode is
            // therefore written before either pointer is set. The sequence machine is not cleared
            // here, as it is in clearWorkingBufferCommand.
            setCurrentOp(&mOps.mClearWB);
            setPendingOp(&mOps.mClearWB);
        },
        [&](CEMemLevel& l) { l.groupClearWorkingBuffer(mode, startID); });
}

void CEMemLevel::groupRestoreWorkingBuffer(uint32_t startID)
{
    groupPattern(
        *this,
        [&] {
            // The identifier comes from the caller, so the whole group carries the same one and
            // isCommandDone can wait for it on each level.
            setStartID(startID);
            resetSequenceStep();
            setupRestore();
            // The restore waits in the sequence machine, so no operation of an earlier command may
            // stay current.
            setCurrentOp(nullptr);
        },
        [&](CEMemLevel& l) { l.groupRestoreWorkingBuffer(startID); });
}

void CEMemLevel::groupAddSequenceLink(const CEMemReg& reg, const CEMemReg& next, float delay, bool mapping)
{
    // The register that writeSequenceLink returns is dropped: the group form does not report the
    // change, as addSequenceLink does. The mapping flag decides whether levels of kind 2 translate
    // both registers.
    groupPattern(
        *this, [&] { writeSequenceLink(reg, next, delay, mapping); },
        [&](CEMemLevel& l) { l.groupAddSequenceLink(reg, next, delay, mapping); });
}

void CEMemLevel::groupRemoveSequenceLink(const CEMemReg& reg)
{
    // Levels of kind 2 translate the register here, whereas removeSequenceLink takes it as given.
    groupPattern(*this, [&] { writeNoSequenceLink(reg, true); }, [&](CEMemLevel& l) { l.groupRemoveSequenceLink(reg); });
}

void CEMemLevel::groupClearRegisters(const CEMemReg& firstIn, const CEMemReg& lastIn, bool mapping)
{
    groupPattern(
        *this,
        [&] {
            CEMemReg first = firstIn;
            CEMemReg last = lastIn;
            const CEMemReg current = getCurrentRegister();
            // The mapping applies when a single register is cleared and it is the current one.
            // With 12 current and mapped to 40, clearing 12 to 12 clears 40 on this level;
            // clearing 10 to 20 is done as given.
            if (isMappedFor(mapping) && first.mRegister == last.mRegister && first.mRegister == current.mRegister) {
                first = last = CEMemReg(mMaster->getMappedRegister(mLevelID), 0);
            }
            setBusy(true);
            mEmptyRegs.fill(~uint32_t(0));
            if (!first.isNone() && !last.isNone()) {
                mMapped.clearRegisterRange(first, last);
                forEachAssigned([&](CEMemSublevel& sublevel) {
                    sublevel.clearRange(first.mRegister, last.mRegister);
                    // The set started with all its bits on, so each AND can only take registers
                    // out: one stays empty if every assigned sublevel, and the mapping below, has
                    // it empty. A single sublevel still holding register 12 is enough to keep it
                    // from counting as empty.
                    mEmptyRegs.andWith(sublevel.getEmptyRegisters());
                });
                mEmptyRegs.andWith(mMapped.getEmptyRegisters());
            }
            // Has to follow the ANDs, as it decides by whether the current register is now empty.
            releaseEmptyCurrent();
        },
        [&](CEMemLevel& l) { l.groupClearRegisters(firstIn, lastIn, mapping); });
}

void CEMemLevel::groupRemoveSequenceLinks(const CEMemReg& first, const CEMemReg& last)
{
    groupPattern(
        *this,
        [&] {
            resetSequenceStep();
            setBusy(true);
            // Without the reports: a wide range would otherwise send one notice per register from
            // each level of the group.
            clearLinks(first.mRegister, last.mRegister, false);
        },
        [&](CEMemLevel& l) { l.groupRemoveSequenceLinks(first, last); });
}

void CEMemLevel::groupLockRegisters(const CEMemReg& first, const CEMemReg& last, int32_t mode)
{
    groupPattern(
        *this,
        [&] {
            resetSequenceStep();
            // Same modes as in lockRegisters, but the master is not asked here to refresh its
            // register locks.
            setLockRange(first.mRegister, last.mRegister, mode == 1 || mode == 3);
        },
        [&](CEMemLevel& l) { l.groupLockRegisters(first, last, mode); });
}

// The run's limit is the end of the effect.
void CEMemLevel::groupPrepareRun(float time, bool limit, uint32_t startID)
{
    groupPattern(
        *this,
        [&] {
            // An empty timeline takes no start identifier, so the group's command does not wait
            // for this level.
            if (mTimeline.isEmpty()) {
                mTimeline.setTimeCursor(0.0f);
                return;
            }
            setStartID(startID);
            const float end = mTimeline.getEndTime();
            const float given = nonNegativeSeconds(time);
            // Times are compared in whole milliseconds, so that tiny float differences do not
            // count. With the effect ending at 5 s, a given time of 3 s puts the cursor at 3 and
            // one of 8 s puts it at 5. A cursor already past the end stays where it is, and so
            // does the cursor when limit is false.
            if (limit && eMemWholeMs(mTimeline.getTimeCursor()) <= eMemWholeMs(end)) {
                mTimeline.setTimeCursor(eMemWholeMs(given) < eMemWholeMs(end) ? given
                                                                                                             : end);
            }
        },
        [&](CEMemLevel& l) { l.groupPrepareRun(time, limit, startID); });
}

void CEMemLevel::groupRunEffect(uint32_t arg, bool force)
{
    groupPattern(
        *this,
        [&] {
            if (mTimeline.isEmpty()) return;
            const bool before =
                eMemWholeMs(mTimeline.getTimeCursor()) < eMemWholeMs(mTimeline.getEndTime());
            // A level whose cursor is already at the end does not start unless forced. The recall
            // is set up in either case, so that it still shows its state at the cursor.
            if (before || force) startRun(arg != 0);
            setupRunRecall();
        },
        [&](CEMemLevel& l) { l.groupRunEffect(arg, force); });
}

void CEMemLevel::groupRewindEffect(uint32_t arg, uint32_t startID)
{
    groupPattern(
        *this,
        [&] {
            if (mTimeline.isEmpty()) return;
            setStartID(startID);
            mSeqMachine.rewindEffect(arg != 0);
            publishGroupSequenceStatus();
            setupRunRecall();
            // The recall is also left pending, whereas groupRunEffect sets it as the current
            // operation alone.
            setPendingOp(&mOps.mRecall);
        },
        [&](CEMemLevel& l) { l.groupRewindEffect(arg, startID); });
}

void CEMemLevel::groupCancelRun()
{
    // Passes on the group form, not cancelRun itself, so that levels enabled further down are
    // reached too.
    groupPattern(*this, [&] { cancelRun(); }, [](CEMemLevel& l) { l.groupCancelRun(); });
}

void CEMemLevel::groupCancelSequence()
{
    groupPattern(*this, [&] { cancelSequence(); }, [](CEMemLevel& l) { l.groupCancelSequence(); });
}

void CEMemLevel::groupCancelEffectsDissolve()
{
    groupPattern(*this, [&] { cancelEffectsDissolve(); }, [](CEMemLevel& l) { l.groupCancelEffectsDissolve(); });
}

void CEMemLevel::groupAllStop()
{
    // Only the sequence step is reset; the operations, the busy flag and the start identifier are
    // not touched here.
    groupPattern(*this, [&] { resetSequenceStep(); }, [](CEMemLevel& l) { l.groupAllStop(); });
}

void CEMemLevel::groupStoreDissolve(const CEMemReg& reg, bool dissolveOn, bool set, float dissolveDuration)
{
    groupPattern(
        *this,
        [&] {
            const CEMemReg current = getCurrentRegister();
            // Takes part only if the given register is this level's current one; other levels keep
            // their values and just hand the call on.
            if (current.isNone() || current.mRegister != reg.mRegister) return;
            resetSequenceStep();
            setBusy(true);
            // Without set, the live dissolve values are stored as they are and the given ones are
            // ignored.
            if (set) {
                mEfxDissolveOn.set(dissolveOn);
                mEfxDissolveOn.countChange();
                mDissolveRate.set(nonNegativeSeconds(dissolveDuration));
                mDissolveRate.countChange();
            }
            mOps.mLearn.mReg = current;
            // learnSettings uses the same operation object with this flag off, so both have to
            // write it each time.
            mOps.mLearn.mWithDissolve = true;
            setCurrentOp(&mOps.mLearn);
            learnRegister(CEMemLearnRequest(CEMemLearnRequest::kStore, current, false, gEMemRegNone), true, false);
            setPendingOp(nullptr);
        },
        [&](CEMemLevel& l) { l.groupStoreDissolve(reg, dissolveOn, set, dissolveDuration); });
}

void CEMemLevel::groupClearCurrentOp()
{
    // Takes back the current operation that group forms such as groupRunEffect leave set for the
    // dispatch. A pending operation is left alone.
    groupPattern(*this, [&] { setCurrentOp(nullptr); }, [](CEMemLevel& l) { l.groupClearCurrentOp(); });
}

void CEMemLevel::groupClearBusy()
{
    // Ends the busy state that the copying and clearing group forms leave set on return.
    groupPattern(*this, [&] { setBusy(false); }, [](CEMemLevel& l) { l.groupClearBusy(); });
}

void CEMemLevel::groupClearCurrentOpAndBusy()
{
    groupPattern(
        *this,
        [&] {
            // The operation goes first, so that a level is not seen as free while it still has
            // one.
            setCurrentOp(nullptr);
            setBusy(false);
        },
        [](CEMemLevel& l) { l.groupClearCurrentOpAndBusy(); });
}

void CEMemLevel::prepareForLearn()
{
    // The states come from the suite's level groups, whose lock is not
    // taken under this level's (the command mutex keeps the list).
    std::vector<CEMemSublevel*> sublevels;
    // The walk just collects the pointers; the states are refreshed after forEachAssigned has
    // returned.
    forEachAssigned([&](CEMemSublevel& sublevel) { sublevels.push_back(&sublevel); });
    for (CEMemSublevel* sublevel : sublevels) sublevel->refreshAssignState();
}

void CEMemLevel::groupLearnEnd()
{
    // Closes what groupLearn opened, and so belongs after the dispatch. By then the sublevels hold
    // the register, and the empty sets refreshed below can take it in.
    groupClearCurrentOpAndBusy();
    refreshRegisterStatus();
    forEachEnabledLevel([](CEMemLevel& enabled) {
        enabled.refreshRegisterStatus();
        return true;
    });
}

void CEMemLevel::learnAssignedEnables(const CEMemLearnRequest& request, bool withDissolve)
{
    // The enable entries are learned together with the dissolve; a learn without it leaves them as
    // they are. Sublevels that have no entry are passed over.
    if (!withDissolve) return;
    forEachAssigned([&](CEMemSublevel& sublevel) {
        if (CSublevelEnableEntry* entry = sublevel.getEnableEntry()) entry->learnRegister(request);
    });
}

void CEMemLevel::recallAssignedEnables(const CEMemReg& reg)
{
    // A recalled entry reports to the master, which looks the sublevel up
    // under the suite's sublevel lock: that lock comes before this level's,
    // so the entries recall after the level's lock is let go (the command
    // mutex, held by every recall, keeps the list as it is).
    std::vector<CEMemSublevel*> sublevels;
    forEachAssigned([&](CEMemSublevel& sublevel) { sublevels.push_back(&sublevel); });
    for (CEMemSublevel* sublevel : sublevels) {
        if (CSublevelEnableEntry* entry = sublevel->getEnableEntry()) entry->recallRegister(reg);
        // Sent also for a sublevel without an entry, so that its enable state is reported after
        // each recall.
        sublevel->notifyEnable(sublevel->isEnabled());
    }
}

// ---- the merged answers ----

bool CEMemLevel::isRegisterLockedInGroup(const CEMemReg& reg)
{
    bool locked = isRegisterLocked(reg);
    forEachEnabledLevel([&](CEMemLevel& l) {
        locked = locked || l.isRegisterLockedInGroup(reg);
        // One locked register decides the answer, so returning false ends the walk at the first
        // level that has it locked.
        return !locked;
    });
    return locked;
}

bool CEMemLevel::isSequenceReadyInGroup()
{
    bool ready = isOutsideStartPhase();
    forEachEnabledLevel([&](CEMemLevel& l) {
        // The call stands before && so that each enabled level is asked, even after an earlier one
        // has answered no.
        ready = l.isSequenceReadyInGroup() && ready;
        return true;
    });
    return ready;
}

// A register is empty here only when it is empty in the level's own
// sublevels and in every enabled level.
void CEMemLevel::refreshGroupRegisterStatus()
{
    refreshRegisterStatus();
    bool merged = false;
    forEachEnabledLevel([&](CEMemLevel& l) {
        // The enabled level merges its own levels first; only then is its set complete enough to
        // be combined with this one.
        l.refreshGroupRegisterStatus();
        mEmptyRegs.andWith(l.getEmptyRegisters());
        merged = true;
        return true;
    });
    // Without enabled levels the result of refreshRegisterStatus stands and needs no second
    // publishing.
    if (!merged) return;
    mEmptyRegs.andWith(mMapped.getEmptyRegisters());
    // The parameters below have to be set after the last AND, since they describe the merged set.
    // If register 12 is empty in this level's own sublevels but held by an enabled level, its bit
    // is off and, as the current register, it counts as valid.
    mNextAvail.set(getNextAvailable());
    mNextAvail.countChange();
    const uint32_t current = mCurRegNum.get();
    const bool userOrDefault = current < kRegUserDefault || current == kRegWorkingBuffer;
    mCurRegValid.set(userOrDefault && !mEmptyRegs.test(current));
    mCurRegValid.countChange();
}

// The state parameters show the last enabled level in key order.
void CEMemLevel::publishGroupSequenceStatus()
{
    // The level's own state is published first and stands if there are no enabled levels;
    // otherwise the walk below overwrites it.
    publishSequenceStatus();
    forEachEnabledLevel([&](CEMemLevel& l) {
        mSequenceStateParam.set(l.getSeqMachine().isSequenceActive());
        mSequenceStateParam.countChange();
        mEffDisState.set(l.getSeqMachine().getState() == eSeqState::kEffDis);
        mEffDisState.countChange();
        mEffectRunState.set(l.getSeqMachine().isRunning());
        mEffectRunState.countChange();
        return true;
    });
}

bool CEMemLevel::recallNextSequenceInGroup()
{
    // The answer is this level's own; the results of the enabled levels are not used. They are all
    // given this level's enables, not theirs.
    const bool result = recallNextSequenceRegister(mLevelEnables);
    forEachEnabledLevel([&](CEMemLevel& l) {
        l.recallNextSequenceRegister(mLevelEnables);
        return true;
    });
    return result;
}

void CEMemLevel::groupPause(float time)
{
    groupPattern(*this, [&] { pause(time); }, [&](CEMemLevel& l) { l.groupPause(time); });
}

void CEMemLevel::groupSetTimeCursor(float time, bool moved)
{
    groupPattern(*this, [&] { setTimeCursor(time, moved); }, [&](CEMemLevel& l) { l.groupSetTimeCursor(time, moved); });
}

void CEMemLevel::groupFoldLevelStatus(CEMemLevelStatus& status)
{
    // One status object travels through the whole walk, so each level adds its part to what the
    // earlier ones left in it.
    groupPattern(*this, [&] { foldLevelStatus(status); }, [&](CEMemLevel& l) { l.groupFoldLevelStatus(status); });
}

void CEMemLevel::groupScaleForcedDuration(float a, float b)
{
    groupPattern(*this, [&] { scaleForcedDuration(a, b); }, [&](CEMemLevel& l) { l.groupScaleForcedDuration(a, b); });
}

void CEMemLevel::groupClearForcedDuration()
{
    groupPattern(*this, [&] { clearForcedDuration(); }, [](CEMemLevel& l) { l.groupClearForcedDuration(); });
}

// ---- keyframe edits ----

void CEMemLevel::keyframeListOpA(uint32_t a, uint32_t b)
{
    groupPattern(
        *this,
        [&] {
            forEachAssigned([&](CEMemSublevel& sublevel) {
                // Sublevels whose keyframe list is not active are left out. The first argument
                // tells the two operations apart: 0 here, 1 in keyframeListOpB.
                if (sublevel.isKeyframeListActive()) sublevel.keyframeListOp(0, a, b);
            });
        },
        [&](CEMemLevel& l) { l.keyframeListOpA(a, b); });
}

void CEMemLevel::keyframeListOpB(uint32_t a, uint32_t b)
{
    groupPattern(
        *this,
        [&] {
            forEachAssigned([&](CEMemSublevel& sublevel) {
                if (sublevel.isKeyframeListActive()) sublevel.keyframeListOp(1, a, b);
            });
        },
        [&](CEMemLevel& l) { l.keyframeListOpB(a, b); });
}

void CEMemLevel::memberMoveKeyframe(float oldTime, float delta)
{
    // The sublevels are shifted by the same old time and delta on each level, which keeps their
    // keyframes in step with one another.
    groupPattern(
        *this, [&] { forEachAssigned([&](CEMemSublevel& sublevel) { sublevel.shiftKeyframes(oldTime, delta); }); },
        [&](CEMemLevel& l) { l.memberMoveKeyframe(oldTime, delta); });
}

void CEMemLevel::memberShiftStart(float value, bool relative)
{
    groupPattern(
        *this,
        [&] { forEachAssigned([&](CEMemSublevel& sublevel) { sublevel.moveEffectStart(value, relative); }); },
        [&](CEMemLevel& l) { l.memberShiftStart(value, relative); });
}

int32_t CEMemLevel::insertKeyframe(uint32_t ignored, const uint32_t (&values)[4])
{
    int32_t result = 0;
    groupPattern(
        *this,
        [&] {
            const CEMemReg r(getCurrentRegister().mRegister, 0);
            // A level without a current register has nothing to insert into; the call is still
            // handed on and this level reports no failure.
            if (r.isNone()) return;
            setBusy(true);
            CEMemKfInsertOp& op = mOps.mKfInsert;
            op.mReg = r;
            // The values are copied because the operation stays current after the call, when the
            // caller's array may be gone.
            for (int i = 0; i < 4; ++i) op.mValues[i] = values[i];
            CEMemLearnRequest request(CEMemLearnRequest::kStore, r, false, gEMemRegNone);
            // Asked before learnRegister runs, while the register's emptiness is still that from
            // before the insert.
            if (isRegisterEmpty(r)) request.mLevelSettings = 1;
            setCurrentOp(&op);
            learnRegister(request, false, false);
            setPendingOp(nullptr);
        },
        [&](CEMemLevel& l) {
            if (l.insertKeyframe(ignored, values) != 0) result = -1;
        });
    return result;
}

int32_t CEMemLevel::modifyKeyframe(uint32_t ignored, const CEMemKfModifyValues& values)
{
    const CEMemReg r(getCurrentRegister().mRegister, 0);
    if (!r.isNone()) {
        setBusy(true);
        mOps.mKfModify.mReg = r;
        mOps.mKfModify.mValues = values;
        // A different request kind from the kStore used for inserting. Three of the values go into
        // the request as well, while the operation keeps the full set for the sublevels.
        CEMemLearnRequest request(CEMemLearnRequest::kStoreIfSet, r, false, gEMemRegNone);
        request.mAltUpdate = values.mF;
        request.mAbsolute = values.mG;
        request.mCommandWord = values.mH;
        setCurrentOp(&mOps.mKfModify);
        learnRegister(request, false, false);
        setPendingOp(nullptr);
    }
    // The first enabled level that fails stops the walk.
    int32_t result = 0;
    forEachEnabledLevel([&](CEMemLevel& l) {
        if (l.modifyKeyframe(ignored, values) != 0) result = -1;
        return result == 0;
    });
    return result;
}

int32_t CEMemLevel::beginKeyframeClipboard(const CEMemKeyframeEditRequest& request, const uint32_t (&values)[4],
                                           uint8_t flag, uint32_t startID)
{
    int32_t result = 0;
    groupPattern(
        *this,
        [&] {
            const CEMemReg r(getCurrentRegister().mRegister, 0);
            if (r.isNone()) return;
            setBusy(true);
            // Each level keeps a clone of its own, because the register written into it below is
            // that level's current one. The operation holds just a plain pointer to it, which
            // stays valid until endKeyframeClipboard releases the clone.
            mClipboardRequest = request.clone();
            CEMemKfClipboardOp& op = mOps.mKfClipboard;
            op.mRequest = mClipboardRequest.get();
            if (op.mRequest != nullptr) op.mRequest->mReg = r;
            op.mReg = r;
            for (int i = 0; i < 4; ++i) op.mValues[i] = values[i];
            op.mFlag = flag;
            setCurrentOp(&op);
            // Two cases: a request that posts a recall takes the start identifier and leaves a
            // recall at the cursor pending; another request takes no identifier and drops what was
            // pending.
            if (request.postsRecall()) {
                setStartID(startID);
                CEMemRecallOp& recall = mOps.mRecall;
                recall.reinit();
                recall.mReg = r;
                recall.mTime = mTimeline.getTimeCursor();
                recall.mMovedByOperator = true;
                setPendingOp(&recall);
            } else {
                setPendingOp(nullptr);
            }
        },
        [&](CEMemLevel& l) {
            if (l.beginKeyframeClipboard(request, values, flag, startID) != 0) result = -1;
        });
    return result;
}

void CEMemLevel::endKeyframeClipboard()
{
    groupPattern(
        *this,
        [&] {
            // The current operation and its pointer are cleared before the clone is destroyed, so
            // that nothing reached through the level still points to it.
            setCurrentOp(nullptr);
            mOps.mKfClipboard.mRequest = nullptr;
            mClipboardRequest.reset();
            setBusy(false);
        },
        [](CEMemLevel& l) { l.endKeyframeClipboard(); });
}

int32_t CEMemLevel::deleteKeyframe(uint32_t ignored, uint32_t startID, const uint32_t (&values)[2])
{
    groupPattern(
        *this,
        [&] {
            const CEMemReg r(getCurrentRegister().mRegister, 0);
            if (r.isNone()) return;
            setStartID(startID);
            CEMemKfDeleteOp& op = mOps.mKfDelete;
            op.mReg = r;
            op.mValues[0] = values[0];
            op.mValues[1] = values[1];
            setCurrentOp(&op);
            // The delete is current while the register is cleared by the request; the recall set
            // up below is what stays pending, so the level is shown again at the unchanged cursor
            // without the deleted keyframe.
            learnRegister(CEMemLearnRequest(CEMemLearnRequest::kClear, r, false, gEMemRegNone), false, false);
            CEMemRecallOp& recall = mOps.mRecall;
            recall.reinit();
            recall.mReg = r;
            recall.mTime = mTimeline.getTimeCursor();
            recall.mMovedByOperator = true;
            setPendingOp(&recall);
        },
        [&](CEMemLevel& l) { l.deleteKeyframe(ignored, startID, values); });
    return 0;
}

// ---- the group-member steps ----

void CEMemLevel::memberLearn(const CEMemReg& reg, bool effectsDissolve, float& rate, uint32_t)
{
    // Mapping is passed as true, so a member level that is mapped does not learn.
    groupLearn(reg, effectsDissolve, rate, true);
}

void CEMemLevel::memberRecall(const CEMemReg& reg, bool sequence, bool effectsDissolve, bool autoRun,
                              uint32_t reverse, uint32_t commandId, bool isMaster)
{
    // The arguments are matched by position: reverse arrives as cause, commandId as startID and
    // isMaster as mapping.
    groupRecall(reg, sequence, effectsDissolve, autoRun, reverse, commandId, isMaster);
}

void CEMemLevel::memberPutRegister(const CEMemReg& source, const CEMemReg& target, bool master)
{
    // Put and get end in the same call. The direction lies in which registers the caller gives as
    // source and target, and the mapping applies to the source.
    groupCopyMapped(source, target, master);
}

void CEMemLevel::memberGetRegister(const CEMemReg& source, const CEMemReg& target, bool master)
{
    groupCopyMapped(source, target, master);
}

void CEMemLevel::memberClearWorkingBuffer(uint32_t mode, uint32_t commandId)
{
    groupClearWorkingBuffer(int32_t(mode), commandId);
}

void CEMemLevel::memberAddLink(const CEMemReg& reg, const CEMemReg& link, float delay, bool master)
{
    groupAddSequenceLink(reg, link, delay, master);
}

// The flag is not used, since the group form applies the mapping of kind 2 levels in any case.
void CEMemLevel::memberRemoveLink(const CEMemReg& reg, bool) { groupRemoveSequenceLink(reg); }

void CEMemLevel::memberClearRegisters(const CEMemReg& first, const CEMemReg& last, bool master)
{
    groupClearRegisters(first, last, master);
}

void CEMemLevel::memberClearRegisterSequence(const CEMemReg& first, const CEMemReg& last)
{
    groupRemoveSequenceLinks(first, last);
}

void CEMemLevel::memberLockRegisters(const CEMemReg& first, const CEMemReg& last, bool lock)
{
    // 2 stands for unlocking, being neither of the two locking modes, 1 and 3.
    groupLockRegisters(first, last, lock ? 1 : 2);
}

void CEMemLevel::memberRunPrepare(float runTime, bool flag, uint32_t commandId)
{
    groupPrepareRun(runTime, flag, commandId);
}

// allAtEnd becomes the force argument: with it set, levels already at their end start as well.
void CEMemLevel::memberRunEffect(uint32_t reverse, bool allAtEnd) { groupRunEffect(reverse, allAtEnd); }

void CEMemLevel::memberRewindEffect(uint32_t reverse, uint32_t commandId) { groupRewindEffect(reverse, commandId); }

namespace {

// The identifier on the level and on the levels it hands its steps to.
void setStartIDInGroup(CEMemLevel& level, uint32_t commandId)
{
    // Goes down recursively, so that the levels reached are those the group forms hand their steps
    // to.
    level.setStartID(commandId);
    level.forEachEnabledLevel([&](CEMemLevel& enabled) {
        setStartIDInGroup(enabled, commandId);
        return true;
    });
}

}  // namespace

void CEMemLevel::memberStop(uint32_t commandId)
{
    // groupCancelRun takes no identifier, so it is set on the whole group in a walk of its own,
    // before the cancel.
    setStartIDInGroup(*this, commandId);
    groupCancelRun();
}

void CEMemLevel::memberCancelEffectsDissolve(uint32_t commandId)
{
    setStartIDInGroup(*this, commandId);
    groupCancelEffectsDissolve();
}

// Besides the start delays: a field has served the level's command (its
// identifier retired) and no recall waits for its switching field, so that a
// wait woken by a field that began before the command was posted waits on.
bool CEMemLevel::isCommandDone()
{
    const CEMemLevelOp* pending = getPendingOp();
    // A level with identifier 7 still set is not done, even with nothing pending. Once the
    // identifier is back at 0, a pending operation that waits for the switching field still holds
    // the answer at no; no pending operation at all counts as finished.
    bool done = isOutsideStartPhase() && getStartID() == 0 &&
                (pending == nullptr || !pending->waitsForSwitchingField());
    // Every level is asked, also after one has answered no.
    forEachEnabledLevel([&](CEMemLevel& level) {
        done = level.isCommandDone() && done;
        return true;
    });
    return done;
}
