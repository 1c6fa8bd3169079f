/*
 * Runs the timeline that a group of levels shares. The master timeline is merged from the enabled
 * levels, and cursor moves, lever arm travel, rewinds and recalls work on it. Inserting,
 * modifying, pasting and deleting keyframes run in one order: the member levels take the change,
 * the sublevels are notified, and the levels then end the operation. The sequence owner at the end
 * answers from the same timeline. There may be no timeline or no master, so the methods test for
 * them before use.
 */
#include "emem/EMemTimelineLevel.h"

#include <algorithm>

#include "api/cpi/ObjMap.h"
#include "emem/EMemLevelStatus.h"
#include "emem/EMemTimeKey.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

namespace {

// Called from the constructor's initializer list, where resourceMgr may be null; the lever
// parameters then get a null registry.
CConnectionListenerRegistry* controlPoints(ResourceMgr* resourceMgr)
{
    return resourceMgr != nullptr ? resourceMgr->getConnectionListenerRegistry() : nullptr;
}

// 5 and 30 are the primary and secondary IDs that a level of kind 7 gets below.
bool isEdpmLevel(const CEMemLevel& level) { return level.getLevelID() == 5 || level.getLevelID() == 30; }

}  // namespace

CEMemTimelineLevel::CEMemTimelineLevel(CFrFeatureMasterEMem* master, CSublevelEnables* enables, const CDeviceID& did,
                                       ResourceMgr* resourceMgr, ObjMap* objMap, CAppObj* owner)
    : CEMemLevelBase(master, enables, did, resourceMgr, objMap),
      mLeverArm(controlPoints(resourceMgr), kPIDLeverArm, false, 0.0f, 0.0f, 1.0f),
      mLeverArmEnable(controlPoints(resourceMgr), kPIDLeverArmEnable, false, true), mTimelineObjMap(objMap),
      mProjectedMaster(master)
{
    // Without an object map the parameters exist but are not registered; the destructor makes the
    // same test.
    if (mTimelineObjMap == nullptr) return;
    for (CParam* param : std::initializer_list<CParam*>{&mReverse, &mLeverArm, &mLeverArmEnable,
                                                        &mEffectsDissolveRate, &mOnlyAssignedSublevelsEnabled,
                                                        &mStopNextKeyframe})
        mTimelineObjMap->registerObj(did, param, owner);
}

CEMemTimelineLevel::~CEMemTimelineLevel()
{
    // The IDs have to match the constructor's parameter list, so a parameter added there needs its
    // ID here. The body runs before the members are destroyed, so each parameter leaves the map
    // while it still exists.
    if (mTimelineObjMap != nullptr) {
        for (uint16_t pid : {kPIDReverse, kPIDLeverArm, kPIDLeverArmEnable, kPIDCurrEffDisRate,
                             kPIDOnlyAssignedSublevelsEnbaled, kPIDStopNextKF})
            mTimelineObjMap->unregisterObj(pid, getLevelDID());
    }
    // The base class's pointer is cleared before mOwnTimeline is destroyed with the members, or it
    // would point at a deleted timeline for a while.
    if (mOwnTimeline) setMasterTimeline(nullptr);
}

// A second call keeps the existing timeline. mOwnTimeline owns it, and the base class gets a plain
// pointer to it.
void CEMemTimelineLevel::createMasterTimeline(ObjMap* registry)
{
    if (mOwnTimeline) return;
    mOwnTimeline = std::make_unique<CMasterTimeline>(mMaster, this, getLevelDID(), getResourceMgr(), registry);
    setMasterTimeline(mOwnTimeline.get());
}

// The master is held in three places, the base class, mProjectedMaster and the owned timeline, and
// clearMaster has to reset the same three.
void CEMemTimelineLevel::setMaster(CFrFeatureMasterEMem* master)
{
    CEMemLevelBase::setMaster(master);
    mProjectedMaster = master;
    if (mOwnTimeline) mOwnTimeline->setOwner(master);
}

void CEMemTimelineLevel::clearMaster()
{
    CEMemLevelBase::clearMaster();
    mProjectedMaster = nullptr;
    if (mOwnTimeline) mOwnTimeline->setOwner(nullptr);
}

// ---- the field work ----

bool CEMemTimelineLevel::followLeverArm(float low, float high, float& last, float v, float& a, float d, bool enable)
{
    // A disabled lever still has its position recorded, so enabling it later does not replay the
    // travel made in between.
    if (!enable) {
        last = v;
        return false;
    }
    // Leaving a stop starts the lever's travel afresh.
    if ((last >= high && v < high) || (last <= low && v > low)) {
        // Travel is counted from low even when the high stop is left. With a range of 0 to 1 and d
        // = 10, moving from 1 to 0.9 with a at 10 resets a to 0 and then gives 10 * 0.9 = 9, the
        // time matching the lever's place.
        last = low;
        // Only a time at or past the end starts over; a cursor that stands in the middle is kept
        // and the travel goes on from there.
        if (a >= d) a = 0.0f;
    }
    const float delta = v - last;
    // A lever at rest reports no movement, so it does not hold back a cursor that a run or an edit
    // is moving.
    if (delta == 0.0f) return false;
    // At the stops the time is set outright, so no rounding remainder is left at either end.
    if (v >= high) {
        a = d;
    } else if (v <= low) {
        a = 0.0f;
    } else if (delta > 0.0f) {
        // The rest of the time is spread over the rest of the travel, so the lever reaches the
        // stop and the end together: from 0.5 to 0.75 of a 0 to 1 range with a = 4 and d = 10
        // gives 4 + 6 * 0.25 / 0.5 = 7. The divisor is not 0, because last is below v and v below
        // high.
        a += (d - a) * delta / (high - last);
    } else {
        // The same towards the start, with delta negative: from 0.5 to 0.25 with a = 4 gives 4 -
        // 0.25 * 4 / 0.5 = 2. Here last is above v and v above low, so the divisor is again not 0.
        a += delta * a / (last - low);
    }
    last = v;
    return true;
}

// Follows the lever copies of the connected panels, but only for the level's own suite. The time a
// is carried from copy to copy, so levers moved together add up, and the cursor is set once at the
// end. The answer is true only when the cursor changed.
bool CEMemTimelineLevel::applyLeverArms(uint32_t suite)
{
    if (mSuite != int(suite)) return false;
    CMasterTimeline* timeline = getMasterTimeline();
    if (timeline == nullptr) return false;
    // No panel connected: no lever to follow, and the walk would only take
    // the copies' mutex.
    if (!mLeverArm.hasCopies()) return false;
    float a = timeline->getTimeCursor();
    const float d = timeline->getEndTime();
    bool moved = false;
    // A control point without an enable of its own takes the common one.
    mLeverArm.forEachCopyWith(mLeverArmEnable, [&](int16_t, CPIDPercentValue& lever, CParamBool& enable) {
        // The first look at a lever only notes where it stands; otherwise a newly seen panel would
        // make the cursor jump to its lever's position.
        if (lever.mFirstUse) {
            lever.mLastPosition = lever.get();
            lever.mFirstUse = false;
            return;
        }
        if (followLeverArm(lever.getMin(), lever.getMax(), lever.mLastPosition, lever.get(), a, d, enable.get()))
            moved = true;
    });
    if (!moved) return false;
    // After the walk: a stop walks the levels and takes the start-ID mutex.
    if (isEffectRunning()) cancelRun();
    // By now the run is cancelled, even if the lever left the time as it was; only a real change
    // moves the cursors.
    if (timeline->getTimeCursor() == a) return false;
    timeline->moveCursors(a, true);
    timeline->refreshDerived();
    return true;
}

// Steps to the next keyframe, or to the previous one in reverse. A cursor already at its starting
// end, 0 forward or the effect's end in reverse, stays there.
void CEMemTimelineLevel::snapToNeighbourKeyframe()
{
    CMasterTimeline* timeline = getMasterTimeline();
    if (timeline == nullptr) return;
    const float c = timeline->getTimeCursor();
    float t = 0.0f;
    if (!mReverse.get()) {
        // Compared in whole milliseconds, so rounding noise still counts as the start: 0.0004
        // gives 0.
        if (eMemWholeMs(c) != 0) timeline->getNextKeyframeTime(t);
    } else {
        float end = 0.0f;
        timeline->getEffectEndTime(end);
        if (eMemWholeMs(c) == eMemWholeMs(end)) {
            t = end;
        } else {
            timeline->getPreviousKeyframeTime(t);
        }
    }
    // The master timeline and the levels get the same time, so that they do not drift apart.
    timeline->setTimeCursor(t);
    forEachLevel([t](CEMemLevel& level) {
        level.setTimeCursor(t, false);
        return true;
    });
}

// ---- overrides of the level base ----

uint32_t CEMemTimelineLevel::getDissolveFields(const CEMemReg& reg) const
{
    uint32_t fields = 0;
    if (reg.isNone()) return 0;
    // The cast is needed because forEachLevel is not const; the callback only reads.
    const_cast<CEMemTimelineLevel*>(this)->forEachLevel([&](CEMemLevel& level) {
        CEMemSeqOwner& owner = level.getSeqOwner();
        // The largest answer among the levels that dissolve this register wins. A negative answer
        // counts as 0 before the cast, since as an unsigned value it would beat the others: 15, -1
        // and 30 give 30.
        if (owner.hasEffectsDissolve(reg)) fields = std::max(fields, uint32_t(std::max(owner.dissolveFields(reg), 0)));
        return true;
    });
    return fields;
}

float CEMemTimelineLevel::dissolveSeconds(const CEMemReg& reg) const
{
    if (mMaster == nullptr) return 0.0f;
    // The longest dissolve among the levels, but at least one second: 0.4 and 0.7 give 1.0, while
    // 0.4 and 2.5 give 2.5. Without a master the answer is 0 instead.
    float seconds = 1.0f;
    if (reg.isNone()) return seconds;
    const_cast<CEMemTimelineLevel*>(this)->forEachLevel([&](CEMemLevel& level) {
        CEMemSeqOwner& owner = level.getSeqOwner();
        if (owner.hasEffectsDissolve(reg)) seconds = std::max(seconds, owner.dissolveSeconds(reg));
        return true;
    });
    return seconds;
}

void CEMemTimelineLevel::setTimeCursor(float time)
{
    if (CMasterTimeline* timeline = getMasterTimeline()) timeline->setTimeCursor(time);
}

void CEMemTimelineLevel::refreshStatus()
{
    if (!isStatusRefreshEnabled()) return;
    // Comes first because it rebuilds the levels' own timelines, which rebuildMasterTimeline then
    // merges.
    updateOnlyAssignedSublevels();
    // All bits set counts the registers as empty until the levels' states are merged in.
    mEmptyRegisters.fill(~uint32_t(0));
    rebuildMasterTimeline();
}

void CEMemTimelineLevel::applyLevelStatus(CEMemLevelStatus& status, uint32_t flag)
{
    if (mMaster == nullptr) return;
    applyFoldedStatus(status, flag != 0);
    // The levels' time is the group's whenever they report one.
    if (status.earliestTime != CEMemLevelStatus::kNoTime) {
        // Relaxed order is enough for the value itself, but a reader must not take it as a sign
        // that other data is ready.
        mRunTime.store(status.earliestTime, std::memory_order_relaxed);
        setTimeCursor(status.earliestTime);
    }
}

void CEMemTimelineLevel::recallEmptyRegister(const CEMemReg& reg)
{
    if (mMaster == nullptr) return;
    const uint32_t kind = getLevelDID().getKind();
    if (kind == kDIDMasterEMemLevel) {
        mMaster->notifyFileChanged(2, reg.mRegister);
    } else if (kind == kDIDME && mSuite != kNoSuite) {
        // The low four bits of the ID decide: 0x1A gives 10 and sends 17, 0x13 gives 3 and sends
        // 2. A level of this kind without a suite reports nothing.
        const bool edpm = (getLevelDID().getIDValue() & 0xFu) == 10;
        mMaster->notifyFileChanged(edpm ? 17 : 2, reg.mRegister);
    }
}

// The caller's direction argument is unnamed and unused; the mReverse parameter decides instead,
// here and in postRun and postRewind.
void CEMemTimelineLevel::postRecall(const CEMemReg& reg, bool sequence, bool effectsDissolve, bool autoRun, uint32_t,
                                    bool isMaster)
{
    CEMemLevelBase::postRecall(reg, sequence, effectsDissolve, autoRun, mReverse.get() ? 1 : 0, isMaster);
}

void CEMemTimelineLevel::postRun(uint32_t) { CEMemLevelBase::postRun(mReverse.get() ? 1 : 0); }

void CEMemTimelineLevel::postRewind(uint32_t)
{
    // Read once, so that the cursor and the base class get the same direction even if the
    // parameter changes in between.
    const bool reverse = mReverse.get();
    // Rewinding in reverse goes to the end, where a reverse run begins.
    if (CMasterTimeline* timeline = getMasterTimeline()) timeline->setTimeCursor(reverse ? timeline->getEndTime() : 0.0f);
    CEMemLevelBase::postRewind(reverse ? 1 : 0);
}

void CEMemTimelineLevel::learn(const CEMemReg& reg, bool effectsDissolve, float& rate, bool fromPanel, bool holdDown,
                               uint32_t reserved)
{
    CEMemLevelBase::learn(reg, effectsDissolve, rate, fromPanel, holdDown, reserved);
    // Refreshed after the base class has learned, so that the timeline picks up the new state.
    if (CMasterTimeline* timeline = getMasterTimeline()) timeline->refresh(true, true);
}

// Posts the recall, refreshes the timeline and only then waits for the master. The reverse
// argument has no effect, because this class's postRecall ignores it. The answer is 0 in every
// case.
uint32_t CEMemTimelineLevel::recall(const CEMemReg& reg, bool sequence, bool effectsDissolve, bool autoRun,
                                    uint32_t reverse)
{
    if (mMaster == nullptr) return 0;
    postRecall(reg, sequence, effectsDissolve, autoRun, reverse, getLevelKind() == 6);
    if (CMasterTimeline* timeline = getMasterTimeline()) timeline->refresh(true, true);
    mMaster->postAndWait(*this);
    return 0;
}

// ---- identifiers ----

uint32_t CEMemTimelineLevel::getPrimaryLevelId() const
{
    const uint32_t kind = getLevelKind();
    // Kinds 1 to 5 give 0 to 4 and kind 7 gives 5. Any other kind gives 32, which lies outside
    // both sets of IDs.
    if (kind >= 1 && kind <= 5) return kind - 1;
    return kind == 7 ? 5 : 32;
}

uint32_t CEMemTimelineLevel::getSecondaryLevelId() const
{
    // The secondary ID is the primary plus 25: kind 3 has 2 and 27, kind 7 has 5 and 30.
    const uint32_t kind = getLevelKind();
    if (kind >= 1 && kind <= 5) return kind + 24;
    return kind == 7 ? 30 : 32;
}

// ---- changed registers ----

void CEMemTimelineLevel::setRegisterUnsaved(const CEMemReg& reg, uint8_t flag)
{
    (getLevelKind() == 7 ? mUnsavedDpmRegisters : mUnsavedRegisters).set(reg, flag);
}

// Writes the DPM set whatever this level's kind is; markEditedRegister needs that when a DPM level
// belongs to a group of another kind.
void CEMemTimelineLevel::setDpmRegisterUnsaved(const CEMemReg& reg, uint8_t flag) { mUnsavedDpmRegisters.set(reg, flag); }

uint8_t CEMemTimelineLevel::takeRegisterUnsaved(const CEMemReg& reg)
{
    // Chooses the set by the same test as setRegisterUnsaved, so a flag is looked for where it was
    // put.
    return (getLevelKind() == 7 ? mUnsavedDpmRegisters : mUnsavedRegisters).take(reg);
}

// Marks at most one register of each sort. The plain levels share reg, so the first of them is
// enough; the first DPM level marks its own current register instead.
void CEMemTimelineLevel::markEditedRegister(const CEMemReg& reg)
{
    if (mMaster == nullptr) return;
    bool plainMarked = false;
    bool dpmMarked = false;
    forEachLevel([&](CEMemLevel& level) {
        if (!level.getTimelineDelegateGroup().get()) return true;
        if (!isEdpmLevel(level)) {
            if (!plainMarked) setRegisterUnsaved(reg, 1);
            plainMarked = true;
        } else if (!dpmMarked) {
            const CEMemReg current = level.getSeqOwner().currentRegister();
            // The current register can lie outside the numbered ones, and then there is nothing to
            // mark.
            if (current.mRegister < kRegCount) setDpmRegisterUnsaved(current, 1);
            dpmMarked = true;
        }
        // Returning false ends the walk once both sorts are marked.
        return !(plainMarked && dpmMarked);
    });
}

// ---- status refresh and the master timeline ----

void CEMemTimelineLevel::setStatusRefreshEnabled(bool on)
{
    // The switch lives in the master's timeline level, so setting it on one level sets it for the
    // others with the same master. Without a master the refresh counts as off.
    if (mMaster != nullptr) mMaster->getMasterTimelineLevel().mStatusRefreshOn.store(on, std::memory_order_relaxed);
}

bool CEMemTimelineLevel::isStatusRefreshEnabled() const
{
    return mMaster != nullptr && mMaster->getMasterTimelineLevel().mStatusRefreshOn.load(std::memory_order_relaxed);
}

// Rebuilds the projection from nothing. Empty registers are merged from disabled levels too, but
// timelines only from enabled ones and only while a register is current.
void CEMemTimelineLevel::rebuildMasterTimeline()
{
    CMasterTimeline* timeline = getMasterTimeline();
    if (mMaster == nullptr || timeline == nullptr || !isStatusRefreshEnabled()) return;
    timeline->clearProjection();
    CEMemLevelBase::refreshStatus();
    const bool hasRegister = !getCurrentRegister().isNone();
    bool clipboardEmpty = true;
    for (const auto& entry : mEnables) {
        CEMemLevel* level = entryLevel(entry.first);
        if (level == nullptr) continue;
        mergeEmptyRegisters(*level);
        if (!entry.second->isEnabled() || !hasRegister) continue;
        timeline->mergeTimeline(&level->getTimeline());
        // The clipboard counts as empty only if it is empty in each level merged here. After the
        // first filled one no further level is asked, and with none merged it stays empty.
        if (clipboardEmpty) clipboardEmpty = level->isRegisterEmpty(CEMemReg(kRegKeyframeClipboard, 0));
    }
    timeline->setClipboardState(clipboardEmpty);
}

void CEMemTimelineLevel::updateOnlyAssignedSublevels()
{
    // Starts true, so a group without enabled levels reports true. Disabled levels have their
    // timelines rebuilt but do not count in the result.
    bool all = true;
    for (const auto& entry : mEnables) {
        CEMemLevel* level = entryLevel(entry.first);
        if (level == nullptr) continue;
        level->rebuildTimeline();
        if (entry.second->isEnabled()) all = all && level->getOnlyAssigned().get();
    }
    mOnlyAssignedSublevelsEnabled.set(all);
    mOnlyAssignedSublevelsEnabled.countChange();
}

// ---- keyframe edits ----

int32_t CEMemTimelineLevel::insertKeyframe(const CEMemReg& reg, const uint32_t (&values)[4])
{
    // Nothing to edit is answered with 0, not as a failure.
    if (mMaster == nullptr || reg.isNone()) return 0;
    CMasterTimeline* timeline = getMasterTimeline();
    // The step runs with or without a timeline; only the time measurement depends on it.
    const auto timed = [timeline](CMasterTimeline::eStopwatch which, auto&& step) {
        if (timeline != nullptr) timeline->getStopwatch(which).start();
        step();
        if (timeline != nullptr) timeline->getStopwatch(which).stop();
    };
    timed(CMasterTimeline::kInsertLearn, [&] {
        CEMemLearnRequest record(CEMemLearnRequest::kStore, reg, false, gEMemRegNone);
        applyRegisterOperation(record);
    });
    bool any = false;
    bool failed = false;
    timed(CMasterTimeline::kInsertLevels, [&] {
        forEachTimelineChild([&](CEMemLevel& level) {
            any = true;
            // A failure is remembered but does not stop the walk, so the remaining levels still
            // get their keyframe.
            if (level.insertKeyframe(0, values) != 0) failed = true;
        });
    });
    timed(CMasterTimeline::kInsertSublevels, [&] { notifySublevels(&mEnables); });
    timed(CMasterTimeline::kInsertLevelsPost,
          [&] { forEachTimelineChild([](CEMemLevel& level) { level.groupClearCurrentOpAndBusy(); }); });
    // An insert that reached no level at all is a failure too.
    return any && !failed ? 0 : -1;
}

int32_t CEMemTimelineLevel::modifyKeyframe(const CEMemReg& reg, const CEMemKfModifyValues& values)
{
    if (mMaster == nullptr || reg.isNone()) return 0;
    CEMemLearnRequest record(CEMemLearnRequest::kStoreIfSet, reg, false, gEMemRegNone);
    applyRegisterOperation(record);
    bool failed = false;
    // Uses forEachLevel with both tests written out because the walk has to stop at the first
    // failure, and forEachTimelineChild takes a callback without an answer. After a failure -1 is
    // returned and the sublevels are not notified.
    forEachLevel([&](CEMemLevel& level) {
        if (!level.getTimelineDelegateGroup().get() || !acceptsLevel(level)) return true;
        failed = level.modifyKeyframe(0, values) != 0;
        return !failed;
    });
    if (failed) return -1;
    const int32_t answer = notifySublevels(&mEnables);
    forEachTimelineChild([](CEMemLevel& level) { level.groupClearCurrentOpAndBusy(); });
    return answer;
}

int32_t CEMemTimelineLevel::clipboardKeyframes(const CEMemKeyframeEditRequest& request, const uint32_t (&values)[4],
                                               uint8_t flag)
{
    // A register that is none still passes when its page is nonzero.
    if (mMaster == nullptr || (request.mReg.isNone() && request.mReg.mPage == 0)) return 0;
    // One start ID is shared by all levels of the edit and goes to addStartID only after the
    // sublevels were notified and the levels have ended the operation. An ID of 0 is not added.
    const uint32_t id = mMaster->newStartID();
    bool any = false;
    bool failed = false;
    forEachTimelineChild([&](CEMemLevel& level) {
        any = true;
        if (level.beginKeyframeClipboard(request, values, flag, id) != 0) failed = true;
    });
    if (notifySublevels(&mEnables) != 0) failed = true;
    forEachTimelineChild([](CEMemLevel& level) { level.endKeyframeClipboard(); });
    if (id != 0) mMaster->addStartID(id);
    return any && !failed ? 0 : -1;
}

// The levels are handed the start ID together with the values, and the ID is added last, as in
// clipboardKeyframes.
void CEMemTimelineLevel::deleteKeyframe(const CEMemReg& reg, const uint32_t (&values)[2])
{
    if (mMaster == nullptr || reg.isNone()) return;
    const uint32_t id = mMaster->newStartID();
    CEMemLearnRequest record(CEMemLearnRequest::kClear, reg, false, gEMemRegNone);
    applyRegisterOperation(record);
    forEachTimelineChild([&](CEMemLevel& level) { level.deleteKeyframe(0, id, values); });
    notifySublevels(&mEnables);
    forEachTimelineChild([](CEMemLevel& level) { level.groupClearCurrentOp(); });
    if (id != 0) mMaster->addStartID(id);
}

void CEMemTimelineLevel::modifyKeyframeLearn(const CEMemReg& reg, bool fromPanel, bool effectsDissolve,
                                             bool ratePresent, float rate)
{
    if (mMaster == nullptr) return;
    CEMemLearnRequest record(CEMemLearnRequest::kStore, reg, false, gEMemRegNone);
    applyRegisterOperation(record);
    // Every level of the group's timeline, the external DPM's too.
    const auto delegated = [this](auto&& step) {
        forEachLevel([&](CEMemLevel& level) {
            if (level.getTimelineDelegateGroup().get()) step(level);
            return true;
        });
    };
    // Three passes, not one per level: each level has its change set up before the sublevels are
    // notified, and none is ended before that is done.
    delegated([&](CEMemLevel& level) { level.memberModifyKeyframeLearn(reg, fromPanel, effectsDissolve, ratePresent, rate); });
    notifySublevels(&mEnables);
    delegated([](CEMemLevel& level) { level.memberModifyKeyframeLearnEnd(); });
}

// The levels get the new duration d together with the present one, c, which is the delegated
// duration while edit delegation is on and the timeline's end otherwise. A duration of 0 leaves
// nothing to scale, so the levels are then skipped. The hold spans the level changes, and a single
// refresh follows its release.
void CEMemTimelineLevel::setForcedDuration(float d)
{
    CMasterTimeline* timeline = getMasterTimeline();
    if (timeline == nullptr) return;
    timeline->setHold(true);
    const float c = mEditDelegationIsOn.get() ? mDelegatedEffectDuration.get() : timeline->getEndTime();
    if (c > 0.0f) forEachTimelineChild([&](CEMemLevel& level) { level.scaleForcedDuration(d, c); });
    timeline->releaseHold();
    timeline->refresh(true, false);
}

void CEMemTimelineLevel::clearForcedDuration()
{
    CMasterTimeline* timeline = getMasterTimeline();
    if (timeline == nullptr) return;
    // The same bracket as in setForcedDuration: hold, change the levels, release, refresh once.
    timeline->setHold(true);
    forEachTimelineChild([](CEMemLevel& level) { level.clearForcedDuration(); });
    timeline->releaseHold();
    timeline->refresh(true, false);
}

void CEMemTimelineLevel::moveKeyframe(float oldTime, float delta)
{
    if (mMaster == nullptr) return;
    forEachTimelineChild([&](CEMemLevel& level) { level.memberMoveKeyframe(oldTime, delta); });
}

// Tests only the delegate group, not acceptsLevel, so it reaches the same levels as
// modifyKeyframeLearn.
void CEMemTimelineLevel::shiftLevelStarts(float value, bool relative)
{
    forEachLevel([&](CEMemLevel& level) {
        if (level.getTimelineDelegateGroup().get()) level.memberShiftStart(value, relative);
        return true;
    });
}

bool CEMemTimelineLevel::hasPauseRecordFor(uint32_t levelID)
{
    const CMasterTimeline* timeline = getMasterTimeline();
    // The level has to be enabled in this group; otherwise the timeline's pauses do not concern
    // it.
    return timeline != nullptr && mEnables.isEnabled(mEnables.keyOf(levelID)) && timeline->hasPauseRecord();
}

// Goes to the levels without testing the delegate group, as does recallRegisterInLevels.
void CEMemTimelineLevel::learnRegisterInLevels(const CEMemLearnRequest& record)
{
    forEachLevel([&](CEMemLevel& level) {
        level.learnAssignedEnables(record, record.mLevelSettings != 0);
        return true;
    });
}

void CEMemTimelineLevel::recallRegisterInLevels(const CEMemReg& reg)
{
    forEachLevel([&](CEMemLevel& level) {
        level.recallAssignedEnables(reg);
        return true;
    });
}

// Reads nothing from the record; an operation on a register only clears the timeline's edit marks
// here.
void CEMemTimelineLevel::applyRegisterOperation(const CEMemLearnRequest&)
{
    if (CMasterTimeline* timeline = getMasterTimeline()) timeline->clearEditMarks();
}

void CEMemTimelineLevel::afterRegisterRecall()
{
    if (CMasterTimeline* timeline = getMasterTimeline()) timeline->clearEditMarks();
}

// ---- the sequence owner ----

float CEMemTimelineSeqOwner::timeCursor()
{
    const CMasterTimeline* timeline = mLevel.getMasterTimeline();
    // Without a timeline the cursor reads as 0, and the other queries below likewise answer 0 or
    // false.
    return timeline != nullptr ? timeline->getTimeCursor() : 0.0f;
}

bool CEMemTimelineSeqOwner::isSwitchingField(bool invert)
{
    ResourceMgr* rm = mLevel.getResourceMgr();
    return rm != nullptr && rm->isSwitchingField(mLevel.getLevelDID().getIDValue(), invert);
}

void CEMemTimelineSeqOwner::recallCurrentRegister()
{
    // The timeline level's register recall reads no register.
    mLevel.afterRegisterRecall();
}

bool CEMemTimelineSeqOwner::hasPauseRecord()
{
    const CMasterTimeline* timeline = mLevel.getMasterTimeline();
    return timeline != nullptr && timeline->hasPauseRecord();
}

uint32_t CEMemTimelineSeqOwner::currentKeyframe()
{
    const CMasterTimeline* timeline = mLevel.getMasterTimeline();
    return timeline != nullptr ? timeline->getKeyframeAtCursor() : 0;
}

float CEMemTimelineSeqOwner::keyframeTimeAtCursor()
{
    // Passed by reference to be filled in; it stays 0 when there is no timeline.
    float t = 0.0f;
    if (const CMasterTimeline* timeline = mLevel.getMasterTimeline())
        timeline->getKeyframeTimeAtOrBefore(t, timeline->getTimeCursor());
    return t;
}

float CEMemTimelineSeqOwner::nextKeyframeTime()
{
    float t = 0.0f;
    // The next keyframe is the number at the cursor plus one, so a cursor at keyframe 2 asks for
    // the time of keyframe 3.
    if (const CMasterTimeline* timeline = mLevel.getMasterTimeline())
        timeline->getKeyframeTime(t, timeline->getKeyframeAtCursor() + 1);
    return t;
}
