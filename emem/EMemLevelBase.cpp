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
    const auto mark = [this](uint32_t r) {
        if (r == kRegNone) return;
        if (getLevelKind() == 7) {
            mMaster->edpmRegisterChanged(CEMemReg(r, 0), true);
        } else {
            mMaster->registerChanged(CEMemReg(r, 0), true);
        }
    };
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
    mEmptyRegisters.set();
    if (mObjMap != nullptr) {
        for (CParam* param : registeredParams()) mObjMap->registerPrivateObj(mLevelDID, param, nullptr);
    }
    if (mMaster != nullptr) mMaster->registerGroupOfLevels(this);
}

bool CEMemLevelBase::isDiskLoadDone() const { return mMaster == nullptr || mMaster->isNoDiskLoad(); }

bool CEMemLevelBase::isRegisterUnavailable(const CEMemReg& reg) const
{
    return mMaster != nullptr && mMaster->isRegisterLoading(reg, getLevelKind() == 7 ? 2 : 1);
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

void CEMemLevelBase::checkEndOfEffect(uint32_t)
{
    ++mEndOfEffectChecks;
    CLevelStatusRecord record;
    onEachLevel([&](CEMemLevel& level) { level.collectStatus(record); });
    record.setRegister(getCurrentRegister().mRegister);
    mLevelStatus = record;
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
