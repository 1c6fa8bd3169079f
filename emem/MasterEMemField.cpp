// The master E-MEM's field work and the synchronisation of the commands
// with it: DoEMem, the wait for the next field, post-and-wait, and the
// master's effect commands over the levels it enables.
#include <chrono>
#include <cstdio>
#include <iostream>

#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/EMemTimingTrace.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterLevelEnables.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

namespace {

// M/E index 0 to 4 selects flag 0 to 4, the external DPM (10) flag 5.
int meFlagIndex(int meIndex)
{
    if (meIndex >= 0 && meIndex <= 4) return meIndex;
    // An index such as 7 gives -1. Both uses in DoEMem test for that before they index meFlags,
    // which has six entries.
    return meIndex == 10 ? 5 : -1;
}

}  // namespace

// The query, when one is set, decides alone. Without it and without a resource manager the
// switcher counts as operational, so a master on its own still gets its disk-load flag cleared.
bool CFrFeatureMasterEMem::isSwitcherOperational() const
{
    if (mOperationalQuery != nullptr) return mOperationalQuery();
    ResourceMgr* rm = ResourceMgr::instance();
    return rm == nullptr || rm->isSwitcherFullyOperational() != 0;
}

void CFrFeatureMasterEMem::notifySublevelsOfField() { notifyRegisteredSublevels(); }

// One field's work, in a fixed order: lever arms are applied, the levels tick, timelines snap
// where a tick asked for it, the sublevels are told, and the start IDs are served. The waiting
// commands are woken last, so that they look at levels this field has finished with.
void CFrFeatureMasterEMem::DoEMem()
{
    const bool traced = mSuite == 0;
    if (traced) timingTrace("DoEMem start", 0, false);
    // While the switcher is not operational the flag is written back as 1, and the change is
    // counted on each such field. The first field that finds it operational writes 0, and later
    // fields skip this block.
    if (mDiskLoad.get() == 1) {
        mDiskLoad.set(isSwitcherOperational() ? 0 : 1);
        mDiskLoad.countChange();
    }

    mMasterLevel->applyLeverArms(mSuite);
    forEachMEGroup([&](CEMemTimelineLevel& group) { group.applyLeverArms(mSuite); });
    resetMasterSequence();

    bool meFlags[6] = {};
    bool timelineChanged = false;
    // The master's effect-run state, asked once per field when a level
    // first needs it.
    int masterRunning = -1;
    for (CEMemLevel* const each : mLevelList) {
        CEMemLevel& level = *each;
        if (!level.tick()) continue;
        if (isEffectRun()) {
            // The first level that needs the answer settles it for the rest of this field, so
            // later levels are judged alike even if a run state changes meanwhile.
            if (masterRunning < 0) masterRunning = isMasterEffectRunning() ? 1 : 0;
            if (masterRunning == 1) {
                // During a master run a ticking level marks no M/E flag. If the master enables it,
                // the master's timeline snaps below; if not, its tick moves no timeline here.
                if (level.isEnabledIn(*mMasterStatus)) timelineChanged = true;
                continue;
            }
        }
        const int flag = meFlagIndex(level.getMEIndex());
        if (flag >= 0) meFlags[flag] = true;
    }
    if (timelineChanged) {
        mMasterLevel->snapToNeighbourKeyframe();
    } else {
        forEachMEGroup([&](CEMemTimelineLevel& group) {
            const int flag = meFlagIndex(group.groupMEIndex());
            // A group snaps only if a level of its own M/E index ticked and the group belongs to
            // this suite. A tick on index 10 sets flag 5 and so reaches only groups whose index is
            // 10.
            if (flag >= 0 && meFlags[flag] && group.getLevelSuite() == int(mSuite))
                group.snapToNeighbourKeyframe();
        });
    }

    notifySublevelsOfField();
    {
        // One step: an ID that a command adds between the levels' look-ups
        // and the emptying would be lost, and its command would wait for
        // ever.
        CSyncGuard served(mStartIDMutex, INFINITE);
        for (CEMemLevel* const level : mLevelList) level->resetEndOfEffect();
        // clearStartIDs' work, under the guard held here.
        mStartIDCount = 0;
    }
    checkEndOfEffect(0);
    mMasterLevel->resetLevelStatus(0);
    if (traced) timingTrace("DoEMem event", 0, false);
    // Counted before the event is set, so that a thread woken by the event already finds this
    // field in the count.
    mDoEMemCount.fetch_add(1, std::memory_order_acq_rel);
    mCmdWaitEvent.set();
    if (traced) timingTrace("DoEMem end  ", 0, false);
}

namespace {

// Each thread has its own copy, false at first, so the mark must be made on the field task's own
// thread.
thread_local bool tFieldTaskThread = false;

}  // namespace

void CFrFeatureMasterEMem::markFieldTaskThread(bool isFieldTask) { tFieldTaskThread = isFieldTask; }
bool CFrFeatureMasterEMem::isFieldTaskThread() { return tFieldTaskThread; }

// The reset drops a signal left by an earlier field, so true means a signal that came after this
// call began. The destructor gives that signal too, which is why postAndWait looks at mGoing
// again.
bool CFrFeatureMasterEMem::waitForSync(uint32_t timeoutMs)
{
    mCmdWaitEvent.reset();
    // Checked after the reset: the destructor marks the master going, then
    // sets the event, so one of the two ends this wait.
    if (mGoing.load(std::memory_order_acquire)) return false;
    if (!mCmdWaitEvent.wait(timeoutMs == kWaitForever ? INFINITE : DWORD(timeoutMs))) {
        std::cout << "MasterEMem::waitForSync() timeout!" << std::endl;
        return false;
    }
    return true;
}

// Waits for at least one field before it first asks the level whether it is done, then goes on
// field by field. The deadline covers the whole wait: with 100 ms given and 40 spent, the next
// wait gets 60.
bool CFrFeatureMasterEMem::postAndWait(CEMemLevelBase& level, uint32_t deadlineMs)
{
    // If DoEMem runs on this thread, waiting here would hold up the very call that sets the event.
    if (isFieldTaskThread()) {
        std::printf("MasterEMem::postAndWait(): a waiting command on the field task is not waited for\n");
        std::fflush(stdout);
        return false;
    }
    // A failed wait (no event) gives up at once rather than spinning.
    const auto start = std::chrono::steady_clock::now();
    do {
        uint32_t wait = kWaitForever;
        if (deadlineMs != kWaitForever) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
            // Tested before the subtraction below, which is unsigned and would otherwise wrap to a
            // huge wait.
            if (spent.count() >= int64_t(deadlineMs)) return false;
            wait = deadlineMs - uint32_t(spent.count());
        }
        if (!waitForSync(wait) || mGoing.load(std::memory_order_acquire)) return false;
    } while (!level.areEnabledLevelsDone());
    return true;
}

size_t CFrFeatureMasterEMem::getStartIDCount()
{
    CSyncGuard guard(mStartIDMutex, INFINITE);
    return mStartIDCount;
}

// Only levels enabled in the master's status count; a level running on its own does not make the
// master running.
bool CFrFeatureMasterEMem::isMasterEffectRunning() const
{
    for (CEMemLevel* const level : mLevelList) {
        if (level->isEnabledIn(*mMasterStatus) && level->getEffectRunState().get()) return true;
    }
    return false;
}

// Works as a toggle: called during a master run, it stops the run and returns without waiting for
// a field.
void CFrFeatureMasterEMem::runMasterEffect(uint32_t arg)
{
    CEMemEffectTimers& t = mMasterLevel->getEffectTimers();
    mSublevelStopwatch.reset();
    t.mRunTotal.start();
    if (isMasterEffectRunning()) {
        stopMasterEffect();
        t.mRunTotal.stop();
        return;
    }
    t.mRunPrep.start();
    // The levels get this ID in the prepare pass, but it joins the master's list only through
    // addStartID, once they have all been run. A field that falls in between empties a list that
    // does not hold it yet.
    const uint32_t startID = newStartID();
    setEffectRun(true);
    t.mRunPrep.stop();

    t.mIterLevelsRun.start();
    t.mSetCursor.start();
    const float masterTime = mMasterLevel->getMasterTime();
    mMasterLevel->forEachLevel([&](CEMemLevel& level) {
        level.groupPrepareRun(masterTime, false, startID);
        return true;
    });
    t.mSetCursor.stop();

    t.mRunStatus.start();
    // Collected after the prepare pass and before any level runs, so one direction holds for them
    // all: 1 when allAtEnd is true, otherwise 0.
    CEMemLevelStatus record(uint32_t(getMasterRegister().mRegister), CEMemLevelStatus::kNoTime);
    collectLevelStatus(record);
    mRunDirection = record.allAtEnd;
    t.mRunStatus.stop();

    t.mInitLevel.start();
    mMasterLevel->forEachLevel([&](CEMemLevel& level) {
        level.groupRunEffect(mRunDirection ? 1 : 0, false);
        return true;
    });
    t.mInitLevel.stop();
    t.mIterLevelsRun.stop();

    t.mIterSublevelRun.start();
    checkRegisteredSublevels(*mMasterStatus);
    t.mIterSublevelRun.stop();

    t.mLevelsPostRun.start();
    mMasterLevel->forEachLevel([](CEMemLevel& level) {
        level.groupClearCurrentOp();
        return true;
    });
    t.mLevelsPostRun.stop();

    t.mRunCleanup.start();
    addStartID(startID);
    t.mRunCleanup.stop();
    (void)arg;

    timingTrace("EffRun wait ", startID, false);
    // The result is not used. On the field task, or with the master going, this returns at once
    // and the command still ends with its timers stopped.
    postAndWait(*mMasterLevel);
    timingTrace("EffRun end  ", startID, false);
    t.mRunTotal.stop();
}

// The sublevels check the master's enables, then each enabled level's
// command completes.
void CFrFeatureMasterEMem::completeOnEnabledLevels()
{
    // The run and rewind commands do these same two steps in place, between their timer calls, so
    // a change here concerns them too.
    checkRegisteredSublevels(*mMasterStatus);
    mMasterLevel->forEachLevel([](CEMemLevel& level) {
        level.groupClearCurrentOp();
        return true;
    });
}

void CFrFeatureMasterEMem::rewindMasterEffect(uint32_t arg)
{
    (void)arg;
    CEMemEffectTimers& t = mMasterLevel->getEffectTimers();
    mSublevelStopwatch.reset();
    t.mRewindTotal.start();
    t.mRewindPrep.start();
    const uint32_t startID = newStartID();
    const bool reverse = mMasterLevel->getReverseParam().get();
    // With an end time of 8.0, a reversed rewind puts the master at 8.0 and a normal one at 0.
    // Each level's cursor goes to its own timeline's end or start, which may differ from the
    // master's.
    mMasterLevel->setMasterTime(reverse ? mMasterLevel->getMasterEndTime() : 0.0f);
    t.mRewindPrep.stop();
    t.mIterLevelsRewind.start();
    mMasterLevel->forEachLevel([&](CEMemLevel& level) {
        // The level's timeline back to its start (its end when reversed).
        level.getTimeline().setTimeCursor(reverse ? level.getTimeline().getEndTime() : 0.0f);
        level.groupRewindEffect(reverse ? 1 : 0, startID);
        return true;
    });
    t.mIterLevelsRewind.stop();
    t.mIterSublevelRewind.start();
    checkRegisteredSublevels(*mMasterStatus);
    t.mIterSublevelRewind.stop();
    t.mLevelsPostRewind.start();
    mMasterLevel->forEachLevel([](CEMemLevel& level) {
        level.groupClearCurrentOp();
        return true;
    });
    t.mLevelsPostRewind.stop();
    t.mRewindCleanup.start();
    addStartID(startID);
    t.mRewindCleanup.stop();
    postAndWait(*mMasterLevel);
    t.mRewindTotal.stop();
}

// Does not wait for a field; a caller that needs the levels done must wait itself.
void CFrFeatureMasterEMem::stopMasterEffect()
{
    setSequenceMode(false);
    const uint32_t startID = newStartID();
    mMasterLevel->forEachLevel([&](CEMemLevel& level) {
        // Set before the cancel, so that the level already carries the new ID when its run is
        // ended.
        level.setStartID(startID);
        level.groupCancelRun();
        return true;
    });
    completeOnEnabledLevels();
    addStartID(startID);
}

void CFrFeatureMasterEMem::cancelMasterSequence()
{
    setSequenceMode(false);
    mMasterLevel->cancelSequence();
}

void CFrFeatureMasterEMem::cancelMasterEffectsDissolve() { mMasterLevel->cancelEffectsDissolve(); }

// Written only where a level came or went: the field work reads the array
// beside the commands that refill it.
void CFrFeatureMasterEMem::fillLevelArray()
{
    for (uint32_t id = 0; id < kLevelCount; ++id) {
        // An ID without a level leaves a null entry, so readers of the array must expect null. The
        // look-up by find adds nothing to mLevels.
        const auto found = mLevels.find(id);
        CEMemLevel* const level = found != mLevels.end() ? found->second : nullptr;
        if (mLevelArray[id] != level) mLevelArray[id] = level;
    }
}

void CFrFeatureMasterEMem::reportSublevelsToDefinable()
{
    CSyncGuard guard(sublevelsMutex(), INFINITE);
    for (CEMemSublevel* sublevel : mAssignedSublevels) sublevel->publishDefinableStatus(mDefinable.get());
}

void CFrFeatureMasterEMem::placeSublevelsAgain()
{
    {
        // The command mutex comes before the sublevels' mutex, as in the other methods that take
        // both; the opposite order could deadlock with them.
        CSyncGuard guard(mCmdMutex, INFINITE);
        CSyncGuard sublevels(sublevelsMutex(), INFINITE);
        for (CEMemSublevel* sublevel : mAssignedSublevels) sublevel->relinkLevel();
    }
    // Called once every sublevel is relinked, so the states are worked out from the new links. It
    // takes both mutexes itself.
    refreshSublevelDefinitions();
}

// Refreshes the states only; refreshSublevelDefinitions also publishes them and rebuilds the
// lists.
void CFrFeatureMasterEMem::refreshAssociationStates()
{
    CSyncGuard guard(mCmdMutex, INFINITE);
    CSyncGuard sublevels(sublevelsMutex(), INFINITE);
    for (CEMemSublevel* sublevel : mAssignedSublevels) sublevel->refreshAssignState();
}

void CFrFeatureMasterEMem::refreshSublevelDefinitions()
{
    CSyncGuard guard(mCmdMutex, INFINITE);
    CSyncGuard sublevels(sublevelsMutex(), INFINITE);
    for (CEMemSublevel* sublevel : mAssignedSublevels) {
        sublevel->refreshAssignState();
        const CEMemLevel* level = sublevel->getLevel();
        // The state read here is the one just refreshed. State 4 on level 0 is not published,
        // while state 4 on level 3, or with no level, is.
        if (sublevel->getAssignState() == 4 && level != nullptr && level->getLevelID() == 0) continue;
        sublevel->publishDefinableStatus(mDefinable.get());
    }
    refreshLevels();
    // The reports were quiet: the panels' lists follow them here.
    mDefinable->rebuildLists();
}
