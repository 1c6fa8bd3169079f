// A level base's commands: the level-group forms on each enabled level,
// one dispatch for all of them with the base's map, the closing forms and
// the refresh; and the guard that keeps forwards from going round.
#include "emem/EMemTimelineLevel.h"
#include "emem/EMemLevelBase.h"

#include <cstdio>
#include <sstream>
#include <string>

#include "emem/EMemLevelForward.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MemoryCheck.h"
#include "api/cpi/ObjMap.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/runtime/MenuTree.h"

namespace {

// Deeper than any chain of the 31 levels of two suites.
constexpr size_t kMaxWay = 64;
// The way is kept per thread, so a level being forwarded through on one thread does not look taken
// to a walk on another. The pointers are compared and not followed, which is why a plain const
// void* is enough.
thread_local const void* tWay[kMaxWay];
thread_local size_t tWayLength = 0;

}  // namespace

// Puts the level on this thread's way for the life of the guard. A second guard for a level
// already on the way does not enter it again, so the mark stays with the outer guard and lasts
// until that one ends. With 64 entries held, nothing more is recorded.
CEMemLevelForwardGuard::CEMemLevelForwardGuard(const void* level)
{
    if (isOnTheWay(level) || tWayLength == kMaxWay) return;
    tWay[tWayLength++] = level;
    mEntered = true;
}

CEMemLevelForwardGuard::~CEMemLevelForwardGuard()
{
    // Takes off the last entry without looking at which level it is, so guards have to end in the
    // reverse order of their construction, as scoped locals do. A guard that did not enter must
    // leave the count alone, or it would remove an outer guard's level.
    if (mEntered) --tWayLength;
}

bool CEMemLevelForwardGuard::isOnTheWay(const void* level)
{
    for (size_t i = 0; i < tWayLength; ++i) {
        if (tWay[i] == level) return true;
    }
    return false;
}

// Decides whether a walk over the enables may visit the level behind a key, and hands that level
// out. The base's own level is passed over, and so is a level already on this thread's way:
// entering either would send the same command round in a circle. The value left in level counts
// only when the answer is true.
bool CEMemLevelBase::walkLevel(uint32_t key, CEMemLevel*& level)
{
    // The master answers level 0 for an identifier it lacks: skip anything
    // that is not the level asked for.
    if (key >= kEMemLevelCount) return false;
    if (mOwnerLevel != nullptr && key == mOwnerLevel->getLevelID()) return false;
    level = mMaster->lookup(key);
    // Example: for a missing level 5 the master answers level 0, whose identifier is not 5, so the
    // key is refused. Key 0 itself passes, since there the identifiers agree.
    if (level == nullptr || level->getLevelID() != key) return false;
    return !CEMemLevelForwardGuard::isOnTheWay(level);
}

// Turns the master's answer into a status: any nonzero result becomes -1, zero stays 0. A missing
// master or missing enables also gives 0, so 0 does not prove that sublevels were reached.
int8_t CEMemLevelBase::notifySublevels(CSublevelEnables* enables)
{
    if (mMaster == nullptr || enables == nullptr) return 0;
    return mMaster->checkRegisteredSublevels(*enables) != 0 ? -1 : 0;
}

bool CEMemLevelBase::hasEnabledLevel()
{
    bool any = false;
    forEachLevel([&](CEMemLevel&) {
        any = true;
        // Returning false ends the walk: one level is enough for the answer.
        return false;
    });
    return any;
}

void CEMemLevelBase::dispatch() { notifySublevels(&mEnables); }

// Files the identifier taken with newStartID when the command began. The commands here call it
// after their dispatch and closing walk. There is no null check, so the caller must have made sure
// of a master first; an identifier of 0 is dropped.
void CEMemLevelBase::enterCommandID(uint32_t id)
{
    if (id != 0) mMaster->addStartID(id);
}

// Stores into a register: first the base's own part, then the member form on each enabled level,
// one dispatch for them together, and the closing form on each. The register number and dissolve
// rate are set before beforeLearn() is asked, so they stay changed even when it refuses the learn.
void CEMemLevelBase::learn(const CEMemReg& reg, bool effectsDissolve, float& rate, bool, bool holdDown,
                           uint32_t reserved)
{
    if (mMaster == nullptr) return;
    mCurReg.set(uint16_t(reg.mRegister));
    mCurReg.countChange();
    setEffectsDissolveRate(rate);
    // With holdDown set, beforeLearn() is not called at all and so cannot stop the store.
    if (!holdDown && !beforeLearn()) return;
    const CEMemReg current = getCurrentRegister();
    CEMemLearnRequest record(CEMemLearnRequest::kStore, current, true, gEMemRegNone);
    record.mStoreIfSet = 1;
    record.mGroupState = 1;
    prepareLearn(record, reg);
    applyRegisterOperation(record);
    onEachLevel([&](CEMemLevel& l) { l.memberLearn(reg, effectsDissolve, rate, reserved); });
    dispatch();
    // The closing walk comes after the dispatch, so that no level closes the learn before the
    // sublevels have been handled for the whole group.
    onEachLevel([](CEMemLevel& l) { l.memberLearnEnd(); });
    markRegisterChanged(current);
    mMaster->refreshRegisterStatus();
}

// The waiting form of the recall: postRecall does the work and postAndWait follows. The result is
// 0 in every case, with or without a master, so it says nothing about success.
uint32_t CEMemLevelBase::recall(const CEMemReg& reg, bool sequence, bool effectsDissolve, bool autoRun,
                                uint32_t reverse)
{
    if (mMaster == nullptr) return 0;
    postRecall(reg, sequence, effectsDissolve, autoRun, reverse, isMasterFlag());
    mMaster->postAndWait(*this);
    return 0;
}

// Runs the recall in fixed steps, each under its own stopwatch. The identifier, the current
// register and the mode flags come first because the later steps use them; the enables are
// recalled before the walks that go by them; the identifier is entered with the master last, after
// dispatch and closing walk.
void CEMemLevelBase::postRecall(const CEMemReg& reg, bool sequence, bool effectsDissolve, bool autoRun,
                                uint32_t reverse, bool isMaster)
{
    if (mMaster == nullptr) return;
    mDefsRecalls.reset();
    mDefsApplys.reset();
    // Starts and stops one stopwatch around a step. The steps run at once on this thread, so they
    // can capture the locals by reference. A step that throws would leave its stopwatch running,
    // as nothing here stops it on the way out.
    const auto timed = [this](eRecallTime which, auto&& step) {
        mRecallTimes[which].start();
        step();
        mRecallTimes[which].stop();
    };
    uint32_t id = 0;
    CEMemReg current = gEMemRegNone;
    timed(kRecallInit, [&] {
        id = mMaster->newStartID();
        mCurReg.set(uint16_t(reg.mRegister));
        mCurReg.countChange();
        mSequenceMode.store(sequence, std::memory_order_relaxed);
        mEffectsDissolve = effectsDissolve;
        setAutoRun(autoRun);
        // Set when autoRun is asked for, but not cleared otherwise: a recall without it leaves a
        // run in progress active. Clearing is left to applyLevelStatus.
        if (autoRun) mRunActive.store(true, std::memory_order_relaxed);
        current = getCurrentRegister();
    });
    timed(kRecallEnables, [&] { recallEnables(current); });
    timed(kSublevelDefsRecall, [&] { recallSublevelDefinitions(current); });
    // The enabled levels first take the assigned sublevels mapped to them,
    // so that the recall reaches those too.
    timed(kApplySublevelDefs, [&] { mMaster->applyLevelEnables(mEnables); });
    timed(kRecallReg, [&] {
        recallOwnRegister(current);
        afterRegisterRecall();
    });
    timed(kIterLevelsRecall, [&] {
        onEachLevel([&](CEMemLevel& l) {
            l.memberRecall(current, sequence, effectsDissolve, autoRun, reverse, id, isMaster);
        });
    });
    timed(kIterSublevelRecall, [&] {
        dispatch();
        // This stopwatch runs inside the one for the sublevels, so the time of the closing walk is
        // also contained in kIterSublevelRecall. Adding the two would count it twice.
        timed(kRecallLevelsEnd, [&] { onEachLevel([](CEMemLevel& l) { l.memberRecallEnd(); }); });
        mMaster->refreshLevels();
    });
    timed(kMasterStatusUpdate, [&] {
        enterCommandID(id);
        mMaster->refreshRegisterStatus();
    });
}

// Gives the label for one recall stopwatch, or an empty string for a value past the end. The names
// are found by position, so their order must follow the values of eRecallTime. The slot at index 9
// is deliberately empty and keeps the later names in place.
const char* CEMemLevelBase::recallTimeName(eRecallTime which)
{
    static const char* const kNames[kRecallTimeCount] = {
        "Recall Total Time",    "Recall Prep",         "Recall Init", "Recall Enables",
        "Sublevel Defs Recall", "Apply Sublevel Defs", "recallReg",   "Iter Levels Recall",
        "Iter Sublevel Recall", "",                    "Master Status Update", "Recall Post"};
    return which < kRecallTimeCount ? kNames[which] : "";
}

// Copies the current register to the target on each enabled level. Unlike learn and recall it
// takes no start identifier and makes no dispatch; the two walks do the whole work. It is the
// target that is marked changed, as the current register is the source.
void CEMemLevelBase::copyCurrentToRegister(const CEMemReg& target)
{
    if (mMaster == nullptr) return;
    const CEMemReg current = getCurrentRegister();
    const bool master = isMasterFlag();
    onEachLevel([&](CEMemLevel& l) { l.memberPutRegister(current, target, master); });
    onEachLevel([](CEMemLevel& l) { l.memberPutEnd(); });
    markRegisterChanged(target);
    mMaster->refreshRegisterStatus();
}

void CEMemLevelBase::copyRegisterToCurrent(const CEMemReg& source, bool& masterOut)
{
    // Set before the test for a master, so the caller gets a defined value even when nothing is
    // copied.
    masterOut = isMasterFlag();
    if (mMaster == nullptr) return;
    const CEMemReg current = getCurrentRegister();
    const bool master = masterOut;
    onEachLevel([&](CEMemLevel& l) { l.memberGetRegister(source, current, master); });
    onEachLevel([](CEMemLevel& l) { l.memberGetEnd(); });
    markRegisterChanged(current);
    mMaster->refreshRegisterStatus();
}

void CEMemLevelBase::clearWorkingBuffer(uint32_t mode)
{
    if (mMaster == nullptr) return;
    postClearWorkingBuffer(mode);
    mMaster->postAndWait(*this);
}

void CEMemLevelBase::postClearWorkingBuffer(uint32_t mode)
{
    if (mMaster == nullptr) return;
    const uint32_t id = mMaster->newStartID();
    // The user-default modes reach every level of the group.
    if (mode == 0 || mode == 1) {
        // Here disabled levels are reached as well; other modes keep to the enabled ones. Mode 0
        // or 1 is therefore the wider clear.
        onEveryEntryLevel([&](CEMemLevel& l) { l.memberClearWorkingBuffer(mode, id); });
    } else {
        onEachLevel([&](CEMemLevel& l) { l.memberClearWorkingBuffer(mode, id); });
    }
    dispatch();
    onEachLevel([&](CEMemLevel& l) { l.memberClearWorkingBufferEnd(mode); });
    enterCommandID(id);
    mMaster->refreshRegisterStatus();
}

void CEMemLevelBase::restoreWorkingBuffer()
{
    if (mMaster == nullptr) return;
    postRestoreWorkingBuffer();
    mMaster->postAndWait(*this);
}

// Follows the usual command order of identifier, walk, dispatch, closing walk and entry of the
// identifier, but asks for no refresh of the register status at the end.
void CEMemLevelBase::postRestoreWorkingBuffer()
{
    if (mMaster == nullptr) return;
    const uint32_t id = mMaster->newStartID();
    onEachLevel([&](CEMemLevel& l) { l.memberRestoreWorkingBuffer(id); });
    dispatch();
    onEachLevel([](CEMemLevel& l) { l.memberRestoreWorkingBufferEnd(); });
    enterCommandID(id);
}

void CEMemLevelBase::addSequenceLink(const CEMemReg& reg, const CEMemReg& next, float delay)
{
    if (mMaster == nullptr) return;
    const bool master = isMasterFlag();
    onEachLevel([&](CEMemLevel& l) { l.memberAddLink(reg, next, delay, master); });
    onEachLevel([](CEMemLevel& l) { l.memberAddLinkEnd(); });
    markRegisterChanged(reg);
    mMaster->refreshRegisterStatus();
}

void CEMemLevelBase::removeSequenceLink(const CEMemReg& reg)
{
    if (mMaster == nullptr) return;
    const bool master = isMasterFlag();
    onEachLevel([&](CEMemLevel& l) { l.memberRemoveLink(reg, master); });
    onEachLevel([](CEMemLevel& l) { l.memberRemoveLinkEnd(); });
    markRegisterChanged(reg);
    mMaster->refreshRegisterStatus();
}

// Clears a range of registers, on disabled levels too when includeDisabled is set. The range is
// marked changed before the master refreshes its status, so that the refresh comes after the new
// marks; the memory limits are checked last, once the levels have done their clearing.
void CEMemLevelBase::clearRegisters(const CEMemReg& first, const CEMemReg& last, bool includeDisabled)
{
    if (mMaster == nullptr) return;
    const bool master = isMasterFlag();
    if (includeDisabled) {
        onEveryEntryLevel([&](CEMemLevel& l) { l.memberClearRegisters(first, last, master); });
    } else {
        onEachLevel([&](CEMemLevel& l) { l.memberClearRegisters(first, last, master); });
    }
    onEachLevel([](CEMemLevel& l) { l.memberClearRegistersEnd(); });
    markRegisterRangeChanged(first.mRegister, last.mRegister);
    mMaster->refreshRegisterStatus();
    CMemoryCheck::checkLimits();
}

// first to last, stopping after 999; a special register first is marked
// alone; last below first wraps past 999 to 0.
void CEMemLevelBase::markRegisterRangeChanged(uint32_t first, uint32_t last)
{
    if (mMaster == nullptr) return;
    const auto mark = [this](uint32_t r) { markRegisterChanged(CEMemReg(r, 0)); };
    // Examples: 5 to 7 marks 5, 6 and 7. 998 to 1002 marks 998 and 999 and stops there. 998 to 2
    // takes the two loops below and marks 998, 999, 0, 1 and 2.
    if (first <= last) {
        if (first >= kRegUserDefault) {
            mark(first);
            return;
        }
        for (uint32_t r = first; r <= last && r < kRegUserDefault; ++r) mark(r);
        return;
    }
    for (uint32_t r = first; r < kRegUserDefault; ++r) mark(r);
    for (uint32_t r = 0; r <= last && r < kRegUserDefault; ++r) mark(r);
}

void CEMemLevelBase::removeSequenceLinks(const CEMemReg& first, const CEMemReg& last)
{
    if (mMaster == nullptr) return;
    onEachLevel([&](CEMemLevel& l) { l.memberClearRegisterSequence(first, last); });
    onEachLevel([](CEMemLevel& l) { l.memberClearRegisterSequenceEnd(); });
    markRegisterRangeChanged(first.mRegister, last.mRegister);
}

// Passes currentLocked as true, so state 0 on a single register is settled by asking the levels.
// The lock decision and lockRegister's answer are not needed here; the master is told to refresh
// its locks afterwards, which lockRegister leaves to its caller.
void CEMemLevelBase::lockRegisters(const CEMemReg& first, const CEMemReg& last, uint32_t state)
{
    if (mMaster == nullptr) return;
    bool lock = false;
    lockRegister(lock, first, last, state, true);
    mMaster->refreshRegisterLocks();
}

namespace {

// A range with first above last goes on past 999 at 0.
bool inRange(uint32_t reg, uint32_t first, uint32_t last)
{
    if (first <= last) return first <= reg && reg <= last;
    // Example: for 998 to 2, register 999 passes the first half and register 1 the second, while
    // 500 fails both. The bound in the first half keeps the special registers out of a wrapped
    // range.
    return (reg >= first && reg < kRegUserDefault) || reg <= last;
}

}  // namespace

// Settles whether to lock or unlock, applies that to the range on each enabled level and reports
// the choice through lock. The result is not success: it tells whether the current register lies
// in the range. Without a master lock is left untouched, and a state above 3 gives false with no
// level changed.
bool CEMemLevelBase::lockRegister(bool& lock, const CEMemReg& first, const CEMemReg& last, uint32_t state,
                                  bool currentLocked)
{
    if (mMaster == nullptr) return false;
    const CEMemReg current = getCurrentRegister();
    const bool currentInRange = inRange(current.mRegister, first.mRegister, last.mRegister);
    lock = false;
    if (state > 3) {
        std::printf("E-MEM: lockRegister() received bogus lock request: '%d'.\n", int(state));
        std::fflush(stdout);
        return false;
    }
    if (state == 0) {
        // State 0 leaves the choice to this code. A range of more than one register is unlocked; a
        // single register is locked when currentLocked is false, and otherwise the levels decide.
        if (first.mRegister != last.mRegister) {
            lock = false;
        } else if (!currentLocked) {
            lock = true;
        } else {
            // Locks unless every enabled level has it empty or locked.
            forEachLevel([&](CEMemLevel& l) {
                lock = !l.isRegisterEmpty(current) && !l.isRegisterLocked(current);
                // Stops at the first level that holds the register filled and unlocked, since that
                // settles for locking. Going on would let a later level overwrite the answer. With
                // no level to visit, lock keeps its false.
                return !lock;
            });
        }
    } else {
        // States 1 and 3 lock, state 2 unlocks.
        lock = state != 2;
    }
    onEachLevel([&](CEMemLevel& l) { l.memberLockRegisters(first, last, lock); });
    onEachLevel([](CEMemLevel& l) { l.memberLockEnd(); });
    markRegisterRangeChanged(first.mRegister, last.mRegister);
    return currentInRange;
}

void CEMemLevelBase::runEffect(uint32_t reverse)
{
    if (mMaster == nullptr) return;
    postRun(reverse);
    mMaster->postAndWait(*this);
}

// Starts or goes on with the effect in three walks: prepare each level at the last known run time,
// gather their status, then run them. The gathering lies between the other two because allAtEnd
// has to be known for the group as a whole before the first level runs.
void CEMemLevelBase::postRun(uint32_t reverse)
{
    if (mMaster == nullptr) return;
    mRunActive.store(true, std::memory_order_relaxed);
    const uint32_t id = mMaster->newStartID();
    // The time comes from the last status that reported one while a run was active;
    // applyLevelStatus stores it there.
    const float runTime = mRunTime.load(std::memory_order_relaxed);
    onEachLevel([&](CEMemLevel& l) { l.memberRunPrepare(runTime, false, id); });
    const uint32_t current = mCurReg.get();
    CEMemLevelStatus record(current, CEMemLevelStatus::kNoTime, 0, 0, 0);
    // Folds the enabled levels into a local record, which is then read for allAtEnd. Going through
    // applyLevelStatus instead would also write the status parameters and could end mRunActive,
    // which was set just above.
    forwardLevelStatus(record, false);
    const bool allAtEnd = record.allAtEnd;
    mRunOption.store(allAtEnd, std::memory_order_relaxed);
    onEachLevel([&](CEMemLevel& l) { l.memberRunEffect(reverse, allAtEnd); });
    dispatch();
    onEachLevel([](CEMemLevel& l) { l.memberRunEnd(); });
    enterCommandID(id);
}

void CEMemLevelBase::rewindEffect(uint32_t reverse)
{
    if (mMaster == nullptr) return;
    postRewind(reverse);
    mMaster->postAndWait(*this);
}

void CEMemLevelBase::postRewind(uint32_t reverse)
{
    if (mMaster == nullptr) return;
    const uint32_t id = mMaster->newStartID();
    onEachLevel([&](CEMemLevel& l) { l.memberRewindEffect(reverse, id); });
    dispatch();
    onEachLevel([](CEMemLevel& l) { l.memberRewindEnd(); });
    enterCommandID(id);
}

void CEMemLevelBase::cancelRun()
{
    if (mMaster == nullptr) return;
    const uint32_t id = mMaster->newStartID();
    onEachLevel([&](CEMemLevel& l) { l.memberStop(id); });
    dispatch();
    onEachLevel([](CEMemLevel& l) { l.memberStopEnd(); });
    enterCommandID(id);
}

// Has no start identifier of its own, unlike cancelRun and cancelEffectsDissolve, so nothing is
// entered with the master at the end.
void CEMemLevelBase::cancelSequence()
{
    if (mMaster == nullptr) return;
    onEachLevel([](CEMemLevel& l) { l.memberCancelSequence(); });
    dispatch();
    onEachLevel([](CEMemLevel& l) { l.memberCancelSequenceEnd(); });
}

void CEMemLevelBase::cancelEffectsDissolve()
{
    if (mMaster == nullptr) return;
    const uint32_t id = mMaster->newStartID();
    onEachLevel([&](CEMemLevel& l) { l.memberCancelEffectsDissolve(id); });
    dispatch();
    onEachLevel([](CEMemLevel& l) { l.memberCancelEffectsDissolveEnd(); });
    enterCommandID(id);
}

// Walks the enabled levels twice, for the stop and its closing form, with neither a dispatch nor a
// start identifier.
void CEMemLevelBase::allStop()
{
    if (mMaster == nullptr) return;
    onEachLevel([](CEMemLevel& l) { l.memberAllStop(); });
    onEachLevel([](CEMemLevel& l) { l.memberAllStopEnd(); });
}

float CEMemLevelBase::getMasterTime() const
{
    return mMasterTimeline != nullptr ? mMasterTimeline->getTimeCursor() : 0.0f;
}

void CEMemLevelBase::setMasterTime(float time)
{
    if (mMasterTimeline != nullptr) mMasterTimeline->setTimeCursor(time);
}

bool CEMemLevelBase::areEnabledLevelsDone()
{
    bool done = true;
    forEachLevel([&](CEMemLevel& l) {
        // The level is asked before done is tested, so isCommandDone() is called on each visited
        // level even after one has said no. Swapping the operands would skip that call for the
        // rest. With no enabled level the answer is true.
        done = l.isCommandDone() && done;
        return true;
    });
    return done;
}

// ---- registration with the master and the status it forwards ----

CEMemLevelBase::CEMemLevelBase(CFrFeatureMasterEMem* master, CSublevelEnables* enables, const CDeviceID& did,
                               ResourceMgr* resourceMgr, ObjMap* objMap)
    : mMaster(master), mSuite(master != nullptr ? int(master->getSuite()) : kNoSuite), mEnables(*enables),
      mLevelDID(did), mResourceMgr(resourceMgr), mCurReg(kPIDCurRegNum, true, kRegNone, 0, 65535),
      mCmdStatus(resourceMgr != nullptr ? resourceMgr->getConnectionListenerRegistry() : nullptr), mObjMap(objMap)
{
    // All bits set means every register is empty. This is the neutral start for
    // mergeEmptyRegisters, which can clear bits but not set them.
    mEmptyRegisters.fill(~uint32_t(0));
    if (mObjMap != nullptr) {
        for (CParam* param : registeredParams()) mObjMap->registerPrivateObj(mLevelDID, param, nullptr);
    }
    // Comes last, when the members are set and the parameters registered, because from here on the
    // master holds a pointer to this base.
    if (mMaster != nullptr) mMaster->registerGroupOfLevels(this);
}

// Without a master there is no load to wait for, so the answer is true.
bool CEMemLevelBase::isDiskLoadDone() const { return mMaster == nullptr || mMaster->isNoDiskLoad(); }

bool CEMemLevelBase::isRegisterUnavailable(const CEMemReg& reg) const
{
    return mMaster != nullptr && mMaster->isRegisterLoading(reg, getLevelKind() == 7 ? 2 : 0);
}

// Marks a register unsaved on the master timeline level. A base of level kind 7 has separate marks
// there, set through setDpmRegisterUnsaved, so the two kinds do not disturb each other. The none
// register is passed over.
void CEMemLevelBase::markRegisterChanged(const CEMemReg& reg)
{
    if (mMaster == nullptr || reg.isNone()) return;
    if (getLevelKind() == 7) {
        mMaster->getMasterTimelineLevel().setDpmRegisterUnsaved(reg, 1);
    } else {
        mMaster->getMasterTimelineLevel().setRegisterUnsaved(reg, 1);
    }
}

// A master that goes first clears the masters of its groups, so mMaster is
// either live or null here.
CEMemLevelBase::~CEMemLevelBase()
{
    if (mMaster != nullptr) mMaster->unregisterGroupOfLevels(this);
    if (mObjMap != nullptr) {
        // Each parameter is taken out by its own identifier together with the level's device
        // identifier, the same identity under which the constructor registered it. mLevelDID
        // therefore must not change in between.
        for (CParam* param : registeredParams()) mObjMap->unregisterObj(param->getPID(), mLevelDID);
    }
}

// The one list that both constructor and destructor go through, so what is registered is also
// removed. The size has to match the entries: a larger array would end in null pointers, and the
// destructor calls getPID() on each element.
std::array<CParam*, 11> CEMemLevelBase::registeredParams()
{
    return {&mCurReg,      &mSequenceState, &mEffDisState,      &mEffectRunState,      &mRegisterLock,
            &mCmdStatus,   &mCurRegValid,   &mNextAvail,        &mForcedDurationOn,    &mEditDelegationIsOn,
            &mDelegatedEffectDuration};
}

// True as soon as one enabled level has the register locked; the walk stops there, which also
// keeps a later unlocked level from overwriting the result.
bool CEMemLevelBase::isRegisterLocked(const CEMemReg& reg)
{
    bool locked = false;
    forEachLevel([&](CEMemLevel& level) {
        locked = level.isRegisterLocked(reg);
        return !locked;
    });
    return locked;
}

void CEMemLevelBase::checkEndOfEffect(uint32_t flag)
{
    mEndOfEffectChecks.fetch_add(1, std::memory_order_relaxed);
    resetLevelStatus(flag);
}

// ---- register bookkeeping and the summary of the levels ----

namespace {

// The register a bit of the empty set stands for: a number of 1004 or more
// (but 1023) reads as 999, so no number from a panel or a sequence indexes
// past the set.
uint32_t asRegister(uint32_t number) { return CEMemReg(number, 0).mRegister; }

// The first set bit in [from, end); 1023 when none.
uint32_t firstSetBit(const CBitset<kRegCount>& set, uint32_t from, uint32_t end)
{
    for (uint32_t r = from; r < end;) {
        // The count of trailing zeros is undefined for 0, so the word is tested before it is used.
        const uint32_t bits = set.getWord(r / 32) >> (r % 32);
        if (bits != 0) {
            const uint32_t hit = r + uint32_t(__builtin_ctz(bits));
            // The last word can reach past end: with an end of 1000, it covers 992 to 1023. A hit
            // at 1000 or above is therefore no hit, and lower bits would have been found first.
            return hit < end ? hit : kRegNone;
        }
        r = (r / 32 + 1) * 32;
    }
    return kRegNone;
}

bool holdsUserValues(uint32_t reg) { return reg < kRegUserDefault || reg == kRegWorkingBuffer; }

}  // namespace

// The none register counts as empty here. isCurrentRegisterEmpty treats it the other way and
// answers false, so the two cannot be exchanged when no register is selected.
bool CEMemLevelBase::isRegisterEmpty(const CEMemReg& reg) const
{
    const uint32_t r = asRegister(reg.mRegister);
    return r == kRegNone || mEmptyRegisters.test(r);
}

bool CEMemLevelBase::isCurrentRegisterEmpty() const
{
    const uint32_t r = asRegister(mCurReg.get());
    return r != kRegNone && mEmptyRegisters.test(r);
}

// As the walk's look-up, without the master's message for a level it does
// not hold yet (the status reset runs every field, also while the levels
// are being built).
CEMemLevel* CEMemLevelBase::entryLevel(uint32_t key)
{
    if (key >= kEMemLevelCount) return nullptr;
    if (mOwnerLevel != nullptr && key == mOwnerLevel->getLevelID()) return nullptr;
    CEMemLevel* level = mMaster->levelAt(key);
    if (level == nullptr || CEMemLevelForwardGuard::isOnTheWay(level)) return nullptr;
    return level;
}

// A register stays empty for the group only while each merged level has it empty. Example: if one
// level uses register 4 and another does not, bit 4 ends up cleared.
void CEMemLevelBase::mergeEmptyRegisters(const CEMemLevel& level) { mEmptyRegisters.andWith(level.getEmptyRegisters()); }

// Works out the empty set from the enabled levels and then the next free register from it.
// rebuildEmptyRegisters and refreshStatus count disabled levels too, so the set depends on which
// of them ran last.
void CEMemLevelBase::updateEmptyRegisters()
{
    if (mMaster == nullptr) return;
    mEmptyRegisters.fill(~uint32_t(0));
    for (const auto& entry : mEnables) {
        if (!entry.second->isEnabled()) continue;
        // The master itself is no level of its own map: the master answers
        // for the key.
        CEMemLevel* level = entry.first == kMasterLevelKey ? mMaster->lookup(entry.first) : entryLevel(entry.first);
        if (level != nullptr) mergeEmptyRegisters(*level);
    }
    CEMemReg next;
    mNextAvail.set(getNextEmptyRegister(next).mRegister);
}

void CEMemLevelBase::rebuildEmptyRegisters()
{
    mEmptyRegisters.fill(~uint32_t(0));
    if (mMaster == nullptr) return;
    for (const auto& entry : mEnables) {
        if (entry.first == kMasterLevelKey) {
            mMaster->lookup(entry.first);
            continue;
        }
        if (CEMemLevel* level = entryLevel(entry.first)) mergeEmptyRegisters(*level);
    }
}

// Begins the search just after the current register, or at 0 when none is selected. The result is
// also returned by reference to out, so a caller can read the number from the call directly.
CEMemReg& CEMemLevelBase::getNextEmptyRegister(CEMemReg& out) const
{
    const uint32_t current = asRegister(mCurReg.get());
    return findNextEmptyRegister(out, CEMemReg(current == kRegNone ? 0 : current + 1, 0));
}

CEMemReg& CEMemLevelBase::findNextEmptyRegister(CEMemReg& out, const CEMemReg& start) const
{
    const uint32_t from = asRegister(start.mRegister);
    if (from == kRegNone) {
        out = gEMemRegNone;
        return out;
    }
    // The search goes from the start up to 999 and then from 0 up to just before it. Example: with
    // current register 5 it tries 6 to 999, then 0 to 5, so the current one comes last. A start of
    // 1000, from current register 999, begins at 0. When nothing is empty, out holds the none
    // register.
    const uint32_t first = from < kRegUserDefault ? from : 0;
    uint32_t found = firstSetBit(mEmptyRegisters, first, kRegUserDefault);
    if (found == kRegNone) found = firstSetBit(mEmptyRegisters, 0, first);
    out = CEMemReg(found, 0);
    return out;
}

void CEMemLevelBase::refreshRegisterLock()
{
    if (mMaster == nullptr) return;
    mRegisterLock.set(isRegisterLocked(getCurrentRegister()));
    mRegisterLock.countChange();
}

bool CEMemLevelBase::isEffectEmpty()
{
    bool empty = true;
    forEachLevel([&](CEMemLevel& level) {
        empty = level.hasNoEffect();
        return empty;
    });
    return empty;
}

// Brings the base's parameters in line with its levels. The status reset must come first, because
// it can move the current register, and the lock, validity and dissolve rate below are worked out
// for the register read after it.
void CEMemLevelBase::refreshStatus()
{
    if (mMaster == nullptr) return;
    resetLevelStatus(0);
    const CEMemReg current = getCurrentRegister();
    const bool valid = holdsUserValues(current.mRegister);
    mEmptyRegisters.fill(~uint32_t(0));
    bool locked = false;
    bool forced = false;
    for (const auto& entry : mEnables) {
        if (entry.first == kMasterLevelKey) continue;
        CEMemLevel* level = entryLevel(entry.first);
        if (level == nullptr) continue;
        mergeEmptyRegisters(*level);
        // A disabled level counts in the empty set only.
        if (!valid || !entry.second->isEnabled()) continue;
        // One locked level is enough for the group, and likewise one level with forced duration.
        // For a register that holds no user values neither is gathered, so both stay false.
        locked = locked || level->isRegisterLocked(current);
        forced = forced || level->getForcedDurationOn().get();
    }
    CEMemReg next;
    mNextAvail.set(getNextEmptyRegister(next).mRegister);
    mForcedDurationOn.set(forced);
    mForcedDurationOn.countChange();
    if (valid) {
        mCurRegValid.set(!isRegisterEmpty(current));
        mRegisterLock.set(locked);
        updateEffectsDissolveRate(current);
    } else {
        mCurRegValid.set(false);
        mRegisterLock.set(false);
    }
    mCurRegValid.countChange();
    mRegisterLock.countChange();
}

// Lets each level fold its own state into the one record, which so collects the whole group. Only
// the record is changed here; writing the parameters is left to applyFoldedStatus.
void CEMemLevelBase::forwardLevelStatus(CEMemLevelStatus& status, bool includeDisabled)
{
    if (mMaster == nullptr) return;
    for (const auto& entry : mEnables) {
        if (!includeDisabled && !entry.second->isEnabled()) continue;
        if (CEMemLevel* level = entryLevel(entry.first)) level->foldLevelStatus(status);
    }
}

void CEMemLevelBase::applyLevelStatus(CEMemLevelStatus& status, uint32_t)
{
    if (mMaster == nullptr) return;
    applyFoldedStatus(status, false);
    // The time and run state below matter only during a run. Outside one, the cursor stays where
    // it is and mRunTime keeps its last value for the next run.
    if (!mRunActive.load(std::memory_order_relaxed)) return;
    if (status.earliestTime != CEMemLevelStatus::kNoTime) {
        mRunTime.store(status.earliestTime, std::memory_order_relaxed);
        setTimeCursor(status.earliestTime);
    }
    // Outside sequence mode the run ends once the fold reports no running effect. In sequence mode
    // the flag stays up, so that a pause between two steps of the sequence does not end it.
    if (!mSequenceMode.load(std::memory_order_relaxed)) {
        mRunActive.store(mEffectRunState.get(), std::memory_order_relaxed);
    }
}

void CEMemLevelBase::applyFoldedStatus(CEMemLevelStatus& status, bool includeDisabled)
{
    // The dissolve state before the levels fold in, then after.
    mEffDisState.set(status.effectsDissolveActive != 0);
    mEffDisState.countChange();
    forwardLevelStatus(status, includeDisabled);
    mSequenceState.set(status.sequenceActive != 0);
    mSequenceState.countChange();
    mEffDisState.set(status.effectsDissolveActive != 0);
    mEffDisState.countChange();
    mEffectRunState.set(status.effectRunning != 0);
    mEffectRunState.countChange();
    mRunOption.store(status.allAtEnd, std::memory_order_relaxed);
    // Partly delegated: some levels follow the group's timeline, some not.
    mEditDelegationIsOn.set(status.delegatedCount != 0 && status.undelegatedCount != 0);
    mEditDelegationIsOn.countChange();
    mDelegatedEffectDuration.set(status.longestDuration);
    mDelegatedEffectDuration.countChange();
    clearAutoRun();
}

// Gathers a fresh status from the levels, starting with the current register and no time, and
// applies it. The change count of mCurReg is raised even when the number stays the same.
void CEMemLevelBase::resetLevelStatus(uint32_t flag)
{
    const uint32_t current = mCurReg.get();
    CEMemLevelStatus status(current, CEMemLevelStatus::kNoTime, 0, 0, 0);
    applyLevelStatus(status, flag);
    // Written only when the levels moved it: a command that sets the
    // register meanwhile on its own thread keeps what it set.
    const uint32_t selected = status.selectedRegister();
    if (selected != current) mCurReg.set(uint16_t(selected));
    mCurReg.countChange();
}

int8_t CEMemLevelBase::querySublevels(uint32_t)
{
    if (mMaster == nullptr) return 0;
    return mMaster->queryRegisteredSublevels(mEnables) != 0 ? -1 : 0;
}

// ---- the register-name parameters ----

bool CRegParamCurRegString::locked() const
{
    if (mOwnLevel != nullptr) return mOwnLevel->getRegisterLockParam().get();
    return mLevel != nullptr && mLevel->isCurrentRegisterLocked();
}

uint16_t CRegParamCurRegString::setAbs(CPISetData* data)
{
    return unlessLocked([&] { return CRegParamString::setAbs(data); });
}

uint16_t CRegParamCurRegString::setRel(CPISetData* data)
{
    return unlessLocked([&] { return CRegParamString::setRel(data); });
}

uint16_t CRegParamCurRegString::setDetent(CPISetData* data)
{
    return unlessLocked([&] { return CRegParamString::setDetent(data); });
}

uint16_t CRegParamCurRegString::setToFactoryDefault(CPISetData* data)
{
    return unlessLocked([&] { return CRegParamString::setToFactoryDefault(data); });
}

uint16_t CRegParamCurRegString::setToggle(CPISetData* data)
{
    return unlessLocked([&] { return CRegParamString::setToggle(data); });
}

void CRegParamCurRegString::setAndStore(const std::string& text)
{
    unlessLocked([&] {
        setValue(text);
        // The helper is shared with the setters that return a status, so the lambda returns one as
        // well; the value is not used.
        return uint16_t(0);
    });
}

void CEMemLevelBase::printLevelRecallTiming(CConsoleIO& console)
{
    onEachLevel([&](CEMemLevel& level) { level.printRecallTiming(console); });
}

namespace {

std::string stopwatchText(const CStopwatch& watch)
{
    char text[64];
    watch.format(text, sizeof text);
    return text;
}

// A base without a master has no statistic: an empty one prints.
std::string statisticText(const CStopwatchStats* stats)
{
    // Stands in for a missing statistic. It is a local of this function, so it lives until the
    // formatting is finished.
    const CStopwatchStats none;
    char text[128];
    (stats != nullptr ? *stats : none).format(text, sizeof text);
    return text;
}

}  // namespace

void CEMemLevelBase::printRecallTiming(CConsoleIO& console)
{
    // The two statistics sit between the stopwatches they belong to; the
    // stopwatch of the levels' end walk is not printed.
    constexpr int kDefsRecalls = -1;
    // Negative values mark the statistics because the other entries index mRecallTimes. They must
    // be tested before the stopwatch branch: converted to size_t, -1 would index far past the
    // array.
    constexpr int kDefsApplys = -2;
    static const struct {
        const char* label;
        int which;
    } kLines[] = {
        {"Recall Total Time: ", kRecallTotalTime},
        {"   Recall Prep:         ", kRecallPrep},
        {"   Recall Init:         ", kRecallInit},
        {"   Recall Enables:      ", kRecallEnables},
        {"   Sublevel Defs Recall:", kSublevelDefsRecall},
        {"       Defs Recalls        :", kDefsRecalls},
        {"   Apply Sublevel Defs :", kApplySublevelDefs},
        {"       Defs Applys         :", kDefsApplys},
        {"   recallReg           :", kRecallReg},
        {"   Iter Levels Recall:  ", kIterLevelsRecall},
        {"   Iter Sublevel Recall:", kIterSublevelRecall},
        {"   Master Status Update:", kMasterStatusUpdate},
        {"   Recall Post:         ", kRecallPost},
    };
    std::ostringstream out;
    for (const auto& line : kLines) {
        out << line.label;
        if (line.which == kDefsRecalls) {
            out << statisticText(&mDefsRecalls);
        } else if (line.which == kDefsApplys) {
            out << statisticText(&mDefsApplys);
        } else {
            out << stopwatchText(mRecallTimes[size_t(line.which)]);
        }
        out << std::endl;
    }
    // The report is put together first and handed over in one call. The pointer comes from a
    // temporary string and is valid only until print() returns.
    console.print(out.str().c_str());
}

void CEMemLevelBase::printRunTiming(CConsoleIO& console)
{
    const CEMemEffectTimers& t = mEffectTimers;
    // The sublevel statistic belongs to the master, while the stopwatches are this base's own.
    // printRewindTiming reads the same statistic, so the sublevel line of both reports shows one
    // shared set of figures. Without a master an empty statistic is printed.
    const CStopwatchStats* sublevels = mMaster != nullptr ? &mMaster->getSublevelStopwatch() : nullptr;
    std::ostringstream out;
    out << "Run Total Time: " << stopwatchText(t.mRunTotal) << std::endl;
    out << "   Run Prep:         " << stopwatchText(t.mRunPrep) << std::endl;
    out << "   Iter Levels Run:  " << stopwatchText(t.mIterLevelsRun) << std::endl;
    out << "       Set Cursor:       " << stopwatchText(t.mSetCursor) << std::endl;
    out << "       Run Status:       " << stopwatchText(t.mRunStatus) << std::endl;
    out << "       Init Level:       " << stopwatchText(t.mInitLevel) << std::endl;
    out << "   Iter Sublevel Run:" << stopwatchText(t.mIterSublevelRun) << std::endl;
    out << "       Sublevel Run :    " << statisticText(sublevels) << std::endl;
    out << "   Levels Post Run:  " << stopwatchText(t.mLevelsPostRun) << std::endl;
    out << "   Run cleanup:      " << stopwatchText(t.mRunCleanup) << std::endl;
    console.print(out.str().c_str());
}

void CEMemLevelBase::printRewindTiming(CConsoleIO& console)
{
    const CEMemEffectTimers& t = mEffectTimers;
    const CStopwatchStats* sublevels = mMaster != nullptr ? &mMaster->getSublevelStopwatch() : nullptr;
    std::ostringstream out;
    out << "Rewind Total Time: " << stopwatchText(t.mRewindTotal) << std::endl;
    out << "   Rewind Prep:         " << stopwatchText(t.mRewindPrep) << std::endl;
    out << "   Iter Levels Rewind:  " << stopwatchText(t.mIterLevelsRewind) << std::endl;
    out << "   Iter Sublevel Rewind:" << stopwatchText(t.mIterSublevelRewind) << std::endl;
    out << "       Sublevel Rewind:     " << statisticText(sublevels) << std::endl;
    out << "   Levels Post Rewind:  " << stopwatchText(t.mLevelsPostRewind) << std::endl;
    out << "   Rewind cleanup:      " << stopwatchText(t.mRewindCleanup) << std::endl;
    console.print(out.str().c_str());
}
