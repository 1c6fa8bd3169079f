// The level's side of its sublevels beyond registering them: leaving,
// releasing, the reconciliation with the mapped sublevels and the status
// list, the empty-register set, the services forwarded to the master, the
// timeline delegation and the status the level adds to a record.
//
// Lock order: the master's command mutex, then the sublevels mutex; the
// status list's mutex is never taken under the sublevels mutex (sublevels
// that join under it take the sublevels mutex).
#include <algorithm>

#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"

// Moves sublevels in and out of a level and carries the result to the places that record it: the
// level's vector, the assigned list, the mapped set and the suite's definable status.
// followMapping does the attaching and detaching for both callers that start from the mapping,
// while reconcileMappedSublevels unmaps and detaches the definable sublevels outright. The other
// methods forward to the master when there is one, or combine what the sublevels hold into the
// level's empty registers and timeline, and fold the level's state into a group record.
void CSublevelEnables::setDelegated(uint32_t levelIndex, bool delegated)
{
    CSyncGuard guard(mMutex, INFINITE);
    if (delegated) {
        mDelegated.insert(levelIndex);
    } else {
        // Delegations do not nest: one erase ends them, however often the level was inserted.
        mDelegated.erase(levelIndex);
    }
}

bool CSublevelEnables::isDelegated(uint32_t levelIndex) const
{
    CSyncGuard guard(mMutex, INFINITE);
    return mDelegated.count(levelIndex) != 0;
}

void CEMemLevel::unregisterSublevel(CEMemSublevel* sublevel)
{
    CSyncGuard guard(mSublevelsMutex, INFINITE);
    const auto found = std::find(mSublevels.begin(), mSublevels.end(), sublevel);
    if (found == mSublevels.end()) return;
    const int type = sublevel->getSublevelType();
    const uint16_t instance = sublevel->getSublevelInstance();
    mSublevels.erase(found);
    // Dropped under the same lock as the pointer, so the two change together for whoever holds the
    // mutex; a sublevel of kind 2 leaves the list as it is.
    if (!sublevel->isKind(2)) mAssignedList->remove(type, instance);
}

void CEMemLevel::releaseAllSublevels()
{
    {
        CSyncGuard guard(mSublevelsMutex, INFINITE);
        mSublevels.clear();
        mAssignedList->clear();
    }
    // Called once the guard's scope has ended, because the rebuild inside must not run under the
    // sublevels mutex.
    reportSublevelStatus();
}

void CEMemLevel::reportSublevelStatus()
{
    {
        CSyncGuard guard(mSublevelsMutex, INFINITE);
        for (CEMemSublevel* sublevel : mSublevels) sublevel->publishDefinableStatus(mDefinable);
    }
    // After the sublevels mutex: the rebuild takes the status list's.
    mStatusTable->rebuildList();
}

void CEMemLevel::reconcileMappedSublevels()
{
    CSyncGuard guard(mSublevelsMutex, INFINITE);
    // A release takes the sublevel out of the vector: start again.
    for (size_t i = 0; i < mSublevels.size();) {
        CEMemSublevel* const sublevel = mSublevels[i];
        if (!sublevel->isDefinable()) {
            ++i;
            continue;
        }
        const int type = sublevel->getSublevelType();
        const uint16_t instance = sublevel->getSublevelInstance();
        // Cleared before the detach is tried, so the pair stays unmapped even when the detach is
        // refused.
        mMapped.setMapped(type, instance, false);
        if (sublevel->detachFromLevel(mLevelID)) {
            // The level gives its definition up: free for any level.
            if (mDefinable != nullptr) mDefinable->makeDefinable(type, instance);
            // With A fixed and B and C definable, B goes at index 1, the walk restarts, passes A
            // and finds C at index 1. This relies on a successful detach having shortened the
            // vector; a refused one must step on, or the loop would not end.
            i = 0;
        } else {
            ++i;
        }
    }
    for (CEMemSublevel* sublevel : mSublevels) {
        if (!sublevel->isDefinable()) sublevel->refreshEnableEntry();
    }
}

// True means an attach or detach took effect; a refused one leaves the suite's status alone. With
// report false an attached sublevel still publishes its own status, but the define and
// make-definable broadcasts are left out.
bool CEMemLevel::followMapping(CEMemSublevel& sublevel, bool mapped, bool report)
{
    const int type = sublevel.getSublevelType();
    const uint16_t instance = sublevel.getSublevelInstance();
    if (mapped) {
        if (!sublevel.attachToLevel(this)) return false;
        sublevel.publishDefinableStatus(mDefinable);
        if (report && mDefinable != nullptr) {
            if (sublevel.isEnabled()) {
                mDefinable->defineIfDefinable(mLevelID, type, instance);
            } else {
                // A disabled sublevel is attached all the same, but this level does not claim its
                // definition.
                mDefinable->makeDefinableForLevel(mLevelID, type, instance);
            }
        }
        return true;
    }
    if (!sublevel.detachFromLevel(mLevelID)) return false;
    if (report && mDefinable != nullptr) mDefinable->makeDefinable(type, instance);
    return true;
}

bool CEMemLevel::reconcileWithStatusList()
{
    bool changed = false;
    // A copy taken under the list's mutex, walked without it: a sublevel
    // that joins or leaves updates this list and the other levels' lists.
    const std::vector<CSublevelPair> entries = mStatusTable->getDefinableList().pairs();
    for (const CSublevelPair& entry : entries) {
        // The copy supplies just the pairs; mapping and sublevel are looked up at each turn, so
        // effects of earlier turns are seen.
        const bool mapped = mMapped.isMapped(entry.first, entry.second);
        CEMemSublevel* const sublevel = mMaster != nullptr ? mMaster->findSublevel(entry.first, entry.second) : nullptr;
        if (sublevel != nullptr && followMapping(*sublevel, mapped, true)) changed = true;
    }
    return changed;
}

bool CEMemLevel::applyMappingToSublevel(CEMemSublevel* sublevel)
{
    if (sublevel == nullptr) return false;
    return followMapping(*sublevel, mMapped.isMapped(sublevel->getSublevelType(), sublevel->getSublevelInstance()),
                         false);
}

bool CEMemLevel::clearMappedIfCurrent(int type, uint16_t instance, uint32_t reg)
{
    if (CEMemReg(reg, 0).mRegister != getCurrentRegister().mRegister) return false;
    return mMapped.setMapped(type, instance, false);
}

void CEMemLevel::rebuildEmptyRegisterSet()
{
    CBitset<kRegCount> empty;
    {
        CSyncGuard guard(mSublevelsMutex, INFINITE);
        for (CEMemSublevel* sublevel : mSublevels) empty.andWith(sublevel->getEmptyRegisters());
    }
    // One holder with data is enough to take a register out: if 12 is empty in the sublevels but
    // not in the mapped set, it drops out here.
    empty.andWith(mMapped.getEmptyRegisters());
    mEmptyRegs = empty;
}

CSublevelEnableEntry* CEMemLevel::findEnableParam(int type, uint16_t instance) const
{
    return mMaster != nullptr ? mMaster->getEnableParam(type, instance) : nullptr;
}

void CEMemLevel::setSublevelEnable(int type, uint16_t instance, bool enabled)
{
    if (mMaster != nullptr) mMaster->setSublevelEnable(type, instance, enabled);
}

CMutex* CEMemLevel::getMasterCmdMutex() const { return mMaster != nullptr ? &mMaster->getCmdMutex() : nullptr; }

void CEMemLevel::setTimelineDelegateGroup(bool delegated)
{
    mTimelineDelegateGroup.set(delegated);
    mTimelineDelegateGroup.countChange();
}

void CEMemLevel::setTimelineDelegateGroupOfGroup(bool delegated)
{
    setTimelineDelegateGroup(delegated);
    timelineDelegateGroupChanged(mTimelineDelegateGroup.get());
}

void CEMemLevel::rebuildTimeline()
{
    const CEMemReg current = getCurrentRegister();
    const bool counts = current.mRegister <= 999 || current.mRegister == kRegWorkingBuffer;
    mTimeline.clearProjection();
    if (counts) {
        // Read once, so that one projection merges its sublevels under a single setting.
        const bool delegated = mTimelineDelegateGroup.get();
        CSyncGuard guard(mSublevelsMutex, INFINITE);
        for (CEMemSublevel* sublevel : mSublevels) {
            if (sublevel->isEnabled() && sublevel->getLevel() == this) mTimeline.mergeSublevel(delegated, *sublevel);
        }
    }
    mergeFurtherTimelines();
    mTimeline.finishProjection();
}

void CEMemLevel::foldLevelStatus(CEMemLevelStatus& status)
{
    const float cursor = mTimeline.getTimeCursor();
    // Compared in whole milliseconds so that tiny float differences do not count; an effect of
    // length 0 with its cursor at 0 is at its end.
    const bool atEnd = eMemWholeMs(cursor) >= eMemWholeMs(mTimeline.getEndTime());
    status.mergeStates(mSequenceStateParam.get(), mEffDisState.get(), mEffectRunState.get(), cursor, atEnd);
    const CEMemReg current = getCurrentRegister();
    const uint32_t reported = current.mRegister;
    // With 10 expected, user registers 20 and 20 select 20; 20 and 30, or a single 10, keep 10.
    status.noteRegister(reported);
    const bool delegated = mTimelineDelegateGroup.get();
    ++(delegated ? status.delegatedCount : status.undelegatedCount);
    // Delegated levels of 4.0 and 6.5 seconds beside an undelegated one of 9.0 give 6.5. Testing
    // kRegNone first keeps isRegisterEmpty from being asked about no register.
    if (delegated && (current.mRegister == kRegNone || !isRegisterEmpty(current))) {
        status.longestDuration = std::max(status.longestDuration, mTimeline.getEndTime());
    }
}
