// A level base's commands: the level-group forms on each enabled level,
// one dispatch for all of them with the base's map, the closing forms and
// the refresh; and the guard that keeps forwards from going round.
#include "emem/EMemLevelBase.h"
#include "emem/EMemLevelForward.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MemoryCheck.h"
#include "api/cpi/ObjMap.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

namespace {

// Deeper than any chain of the 31 levels of two suites.
constexpr size_t kMaxWay = 64;
thread_local const void* tWay[kMaxWay];
thread_local size_t tWayLength = 0;

}  // namespace

CEMemLevelForwardGuard::CEMemLevelForwardGuard(const void* level)
{
    if (isOnTheWay(level) || tWayLength == kMaxWay) return;
    tWay[tWayLength++] = level;
    mEntered = true;
}

CEMemLevelForwardGuard::~CEMemLevelForwardGuard()
{
    if (mEntered) --tWayLength;
}

bool CEMemLevelForwardGuard::isOnTheWay(const void* level)
{
    for (size_t i = 0; i < tWayLength; ++i) {
        if (tWay[i] == level) return true;
    }
    return false;
}

bool CEMemLevelBase::walkLevel(uint32_t key, CEMemLevel*& level)
{
    // The master answers level 0 for an identifier it lacks: skip anything
    // that is not the level asked for.
    if (key >= kEMemLevelCount) return false;
    if (mOwnerLevel != nullptr && key == mOwnerLevel->getLevelID()) return false;
    level = mMaster->lookup(key);
    if (level == nullptr || level->getLevelID() != key) return false;
    return !CEMemLevelForwardGuard::isOnTheWay(level);
}

bool CEMemLevelBase::hasLevels()
{
    bool any = false;
    forEachLevel([&](CEMemLevel&) {
        any = true;
        return false;
    });
    return any;
}

int8_t CEMemLevelBase::notifySublevels(CSublevelEnables* enables)
{
    if (mMaster == nullptr || enables == nullptr) return 0;
    return mMaster->checkRegisteredSublevels(*enables) != 0 ? -1 : 0;
}

void CEMemLevelBase::dispatch() { notifySublevels(&mEnables); }

void CEMemLevelBase::learn(const CEMemReg& reg, bool dissolveOn, float& dissolveDuration)
{
    if (!hasLevels()) return;
    onEachLevel([&](CEMemLevel& l) { l.groupLearn(reg, dissolveOn, dissolveDuration, true); });
    dispatch();
    onEachLevel([](CEMemLevel& l) { l.groupClearCurrentOpAndBusy(); });
    if (mMaster != nullptr) mMaster->refreshRegisterStatus();
}

uint32_t CEMemLevelBase::recall(const CEMemReg& reg, bool sequenceMode, bool forcedDissolve, bool autoRun,
                                uint32_t cause)
{
    if (!hasLevels()) return 0;
    if (reg.isNone()) return 5;
    const uint32_t startID = mMaster->newStartID();
    // The enabled levels first take the assigned sublevels mapped to them,
    // so that the recall reaches those too.
    mMaster->applyLevelEnables(mEnables);
    onEachLevel([&](CEMemLevel& l) { l.groupRecall(reg, sequenceMode, forcedDissolve, autoRun, cause, startID, true); });
    dispatch();
    mMaster->addStartID(startID);
    onEachLevel([](CEMemLevel& l) { l.groupClearCurrentOp(); });
    mMaster->postAndWait(*this);
    mMaster->refreshRegisterStatus();
    return 0;
}

void CEMemLevelBase::copyCurrentToRegister(const CEMemReg& to)
{
    if (!hasLevels()) return;
    onEachLevel([&](CEMemLevel& l) { l.groupCopy(l.getCurrentRegister(), to); });
    onEachLevel([](CEMemLevel& l) { l.groupClearBusy(); });
    if (mMaster != nullptr) mMaster->refreshRegisterStatus();
}

void CEMemLevelBase::copyRegisterToCurrent(const CEMemReg& from, uint8_t mapping)
{
    if (!hasLevels()) return;
    onEachLevel([&](CEMemLevel& l) { l.groupCopyMapped(from, l.getCurrentRegister(), mapping != 0); });
    onEachLevel([](CEMemLevel& l) { l.groupClearBusy(); });
    if (mMaster != nullptr) mMaster->refreshRegisterStatus();
}

void CEMemLevelBase::clearWorkingBuffer(int32_t mode)
{
    if (!hasLevels()) return;
    if (mMaster == nullptr) return;
    const uint32_t startID = mMaster->newStartID();
    onEachLevel([&](CEMemLevel& l) { l.groupClearWorkingBuffer(mode, startID); });
    dispatch();
    mMaster->addStartID(startID);
    onEachLevel([](CEMemLevel& l) { l.groupClearCurrentOp(); });
    mMaster->postAndWait(*this);
    mMaster->refreshRegisterStatus();
}

void CEMemLevelBase::restoreWorkingBuffer()
{
    if (!hasLevels()) return;
    if (mMaster == nullptr) return;
    const uint32_t startID = mMaster->newStartID();
    onEachLevel([&](CEMemLevel& l) { l.groupRestoreWorkingBuffer(startID); });
    mMaster->addStartID(startID);
    onEachLevel([](CEMemLevel& l) { l.groupClearCurrentOp(); });
    mMaster->postAndWait(*this);
}

void CEMemLevelBase::addSequenceLink(const CEMemReg& reg, const CEMemReg& next, float delay)
{
    if (!hasLevels()) return;
    onEachLevel([&](CEMemLevel& l) { l.groupAddSequenceLink(reg, next, delay, true); });
}

void CEMemLevelBase::removeSequenceLink(const CEMemReg& reg)
{
    if (!hasLevels()) return;
    onEachLevel([&](CEMemLevel& l) { l.groupRemoveSequenceLink(reg); });
}

void CEMemLevelBase::clearRegisters(const CEMemReg& first, const CEMemReg& last)
{
    if (!hasLevels()) return;
    onEachLevel([&](CEMemLevel& l) { l.groupClearRegisters(first, last, true); });
    onEachLevel([](CEMemLevel& l) { l.groupClearBusy(); });
    if (mMaster != nullptr) mMaster->refreshRegisterStatus();
    markRegisterRangeChanged(first.mRegister, last.mRegister);
    CMemoryCheck::checkLimits();
}

// first to last, stopping after 999; a special register first is marked
// alone; last below first wraps past 999 to 0.
void CEMemLevelBase::markRegisterRangeChanged(uint32_t first, uint32_t last)
{
    if (mMaster == nullptr) return;
    const auto mark = [this](uint32_t r) { markRegisterChanged(CEMemReg(r, 0)); };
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
    if (!hasLevels()) return;
    onEachLevel([&](CEMemLevel& l) { l.groupRemoveSequenceLinks(first, last); });
    onEachLevel([](CEMemLevel& l) { l.groupClearBusy(); });
}

void CEMemLevelBase::lockRegisters(const CEMemReg& first, const CEMemReg& last, int32_t mode)
{
    if (!hasLevels()) return;
    onEachLevel([&](CEMemLevel& l) { l.groupLockRegisters(first, last, mode); });
    if (mMaster != nullptr) mMaster->refreshRegisterLocks();
}

void CEMemLevelBase::runEffect(uint32_t arg)
{
    if (!hasLevels()) return;
    onEachLevel([&](CEMemLevel& l) { l.groupRunEffect(arg, false); });
    dispatch();
    onEachLevel([](CEMemLevel& l) { l.groupClearCurrentOp(); });
    if (mMaster != nullptr) mMaster->postAndWait(*this);
}

void CEMemLevelBase::rewindEffect(uint32_t arg)
{
    if (!hasLevels()) return;
    if (mMaster == nullptr) return;
    const uint32_t startID = mMaster->newStartID();
    onEachLevel([&](CEMemLevel& l) { l.groupRewindEffect(arg, startID); });
    mMaster->addStartID(startID);
    onEachLevel([](CEMemLevel& l) { l.groupClearCurrentOp(); });
    mMaster->postAndWait(*this);
}

void CEMemLevelBase::cancelRun()
{
    if (!hasLevels()) return;
    onEachLevel([](CEMemLevel& l) { l.groupCancelRun(); });
}

void CEMemLevelBase::cancelSequence()
{
    if (!hasLevels()) return;
    onEachLevel([](CEMemLevel& l) { l.groupCancelSequence(); });
}

void CEMemLevelBase::cancelEffectsDissolve()
{
    if (!hasLevels()) return;
    onEachLevel([](CEMemLevel& l) { l.groupCancelEffectsDissolve(); });
}

void CEMemLevelBase::allStop()
{
    if (!hasLevels()) return;
    onEachLevel([](CEMemLevel& l) { l.groupAllStop(); });
}

float CEMemLevelBase::getMasterTime() const
{
    return mMasterTimeline != nullptr ? mMasterTimeline->getTimeCursor() : 0.0f;
}

void CEMemLevelBase::setMasterTime(float time)
{
    if (mMasterTimeline != nullptr) mMasterTimeline->setTimeCursor(time);
}

bool CEMemLevelBase::areEnabledSublevelsDone()
{
    bool done = true;
    forEachLevel([&](CEMemLevel& l) {
        // A deferred start (a recall waiting for its switching field)
        // has not happened yet.
        done = l.getPendingOp() == nullptr && l.isOutsideStartPhase();
        return done;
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
    mEmptyRegisters.fill(~uint32_t(0));
    if (mObjMap != nullptr) {
        for (CParam* param : registeredParams()) mObjMap->registerPrivateObj(mLevelDID, param, nullptr);
    }
    if (mMaster != nullptr) mMaster->registerGroupOfLevels(this);
}

bool CEMemLevelBase::isDiskLoadDone() const { return mMaster == nullptr || mMaster->isNoDiskLoad(); }

bool CEMemLevelBase::isRegisterUnavailable(const CEMemReg& reg) const
{
    return mMaster != nullptr && mMaster->isRegisterLoading(reg, getLevelKind() == 7 ? 2 : 0);
}

void CEMemLevelBase::markRegisterChanged(const CEMemReg& reg)
{
    if (mMaster == nullptr || reg.isNone()) return;
    if (getLevelKind() == 7) {
        mMaster->edpmRegisterChanged(reg, true);
    } else {
        mMaster->registerChanged(reg, true);
    }
}

// A master that goes first clears the masters of its groups, so mMaster is
// either live or null here.
CEMemLevelBase::~CEMemLevelBase()
{
    if (mMaster != nullptr) mMaster->unregisterGroupOfLevels(this);
    if (mObjMap != nullptr) {
        for (CParam* param : registeredParams()) mObjMap->unregisterObj(param->getPID(), mLevelDID);
    }
}

std::array<CParam*, 11> CEMemLevelBase::registeredParams()
{
    return {&mCurReg,      &mSequenceState, &mEffDisState,      &mEffectRunState,      &mRegisterLock,
            &mCmdStatus,   &mCurRegValid,   &mNextAvail,        &mForcedDurationOn,    &mEditDelegationIsOn,
            &mDelegatedEffectDuration};
}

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
        const uint32_t bits = set.getWord(r / 32) >> (r % 32);
        if (bits != 0) {
            const uint32_t hit = r + uint32_t(__builtin_ctz(bits));
            return hit < end ? hit : kRegNone;
        }
        r = (r / 32 + 1) * 32;
    }
    return kRegNone;
}

bool holdsUserValues(uint32_t reg) { return reg < kRegUserDefault || reg == kRegWorkingBuffer; }

}  // namespace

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

void CEMemLevelBase::mergeEmptyRegisters(const CEMemLevel& level) { mEmptyRegisters.andWith(level.getEmptyRegisters()); }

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
    // The dissolve state before the levels fold in, then after.
    mEffDisState.set(status.effectsDissolveActive != 0);
    mEffDisState.countChange();
    forwardLevelStatus(status, false);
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
    if (!mRunActive.load(std::memory_order_relaxed)) return;
    if (status.earliestTime != CEMemLevelStatus::kNoTime) {
        mRunTime.store(status.earliestTime, std::memory_order_relaxed);
        setTimeCursor(status.earliestTime);
    }
    if (!mSequenceMode.load(std::memory_order_relaxed)) {
        mRunActive.store(mEffectRunState.get(), std::memory_order_relaxed);
    }
}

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
        return uint16_t(0);
    });
}
