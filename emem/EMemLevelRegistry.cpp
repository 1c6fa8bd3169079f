// The level's register settings and operations, the services it gives its sublevels, the
// register-lock walks and the delivery of messages addressed to it.
#include <cmath>

#include "api/cpi/FrameMsg.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"

// Recalls the level settings stored under one register and leaves a running sequence alone, where
// learn, copy and swap reset it.
void CEMemLevel::recallRegister(const CEMemReg& reg)
{
    mLastRecall = reg;
    ++mRecallCount;
    mSeqNextRegister.recallRegister(reg);
    mSeqDelay.recallRegister(reg);
    mCurRegName.recallRegister(reg);
    mRegComment.recallRegister(reg);
    recallLock(reg);
    mEfxDissolveOn.recallRegister(reg);
    mDissolveRate.recallRegister(reg);
    mForcedDurScalerParam.recallRegister(reg);
    // The on flag has no recall of its own but is worked out from the recalled scaler: 1.0 gives
    // off, 0.5 gives on. The exact comparison works because clearForcedDuration() stores exactly
    // 1.0.
    mForcedDurationOn.set(mForcedDurScalerParam.get() != 1.0f);
    mForcedDurationOn.countChange();
    mMapped.recallRegister(reg);
}

// The argument is ignored, since clearing comes down to resetting the sequence here.
void CEMemLevel::clearWorkingBuffer(uint32_t) { resetSequence(); }

void CEMemLevel::learnRegister(const CEMemLearnRequest& request, bool withDissolve, bool onlyIfCurrent)
{
    // A request for another register, or one with a nonzero mFlag, counts as other. The sequence
    // survives only when onlyIfCurrent is set as well.
    const bool other = request.mRegister.mRegister != getCurrentRegister().mRegister || request.mFlag != 0;
    if (!(onlyIfCurrent && other)) resetSequence();
    mCurRegName.learnRegister(request);
    mRegComment.learnRegister(request);
    // A learned register is never locked.
    mRegisterLock.set(false);
    mRegisterLock.countChange();
    setRegisterLocked(uint16_t(request.mRegister.mRegister), false);
    mForcedDurScalerParam.learnRegister(request);
    if (withDissolve) {
        // The flag goes on a copy, so that the caller's request stays as it was and only these
        // three learns see mLevelSettings.
        CEMemLearnRequest withSettings = request;
        withSettings.mLevelSettings = 1;
        mEfxDissolveOn.learnRegister(withSettings);
        mDissolveRate.learnRegister(withSettings);
        mMapped.learnRegister(withSettings);
    }
    notifyRegisterChanged(request.mRegister);
}

void CEMemLevel::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    resetSequence();
    mMapped.copyRegister(from, to);
    mCurRegName.copyRegister(from, to);
    mRegComment.copyRegister(from, to);
    // Both ends must be below kRegCount for the lock to be copied; otherwise the target's lock
    // flag stays as it was while the other settings are still copied.
    if (from.mRegister < kRegCount && to.mRegister < kRegCount) {
        setRegisterLocked(uint16_t(to.mRegister), mRegisterLock.getRegisterValue(from));
    }
    mEfxDissolveOn.copyRegister(from, to);
    mDissolveRate.copyRegister(from, to);
    mForcedDurScalerParam.copyRegister(from, to);
    notifyRegisterChanged(to);
}

void CEMemLevel::swapWithUndo(const CEMemReg& reg)
{
    resetSequence();
    mMapped.swapWithUserDefault(reg);
    mSeqNextRegister.swapWithUserDefault(reg);
    mSeqDelay.swapWithUserDefault(reg);
    mCurRegName.swapWithUserDefault(reg);
    mRegComment.swapWithUserDefault(reg);
    if (reg.holdsValues()) {
        // The lock flags are exchanged by hand. The register's own flag must be read first,
        // because the next line overwrites it with the undo flag.
        const bool locked = mRegisterLock.getRegisterValue(reg);
        setRegisterLocked(uint16_t(reg.mRegister), mRegisterLock.getRegisterValue(CEMemReg(kRegUserDefault, 0)));
        setRegisterLocked(kRegUserDefault, locked);
    }
    mEfxDissolveOn.swapWithUserDefault(reg);
    mDissolveRate.swapWithUserDefault(reg);
    mForcedDurScalerParam.swapWithUserDefault(reg);
    notifyRegisterChanged(reg);
}

void CEMemLevel::recallLock(const CEMemReg& reg)
{
    mRegisterLock.set(isRegisterLocked(reg));
    mRegisterLock.countChange();
}

// Unlike recallRegister(), this leaves mLastRecall, the recall count, the mapped sublevels and the
// forced duration scaler untouched.
void CEMemLevel::recallFromRequest(const CEMemRecallRequest& request)
{
    mSeqNextRegister.recallFromRequest(request);
    mSeqDelay.recallFromRequest(request);
    mCurRegName.recallFromRequest(request);
    mRegComment.recallFromRequest(request);
    // The lock follows the register the request shows: its source, or in
    // a transition its target once it cuts.
    if (!request.mTransition) {
        recallLock(request.mSource);
    } else if (request.mCut1 || request.mCut2) {
        // A transition with neither cut flag set gets to no recallLock() call, so the shown lock
        // stays as it was.
        recallLock(request.mTarget);
    }
    mEfxDissolveOn.recallFromRequest(request);
    mDissolveRate.recallFromRequest(request);
}

void CEMemLevel::swapCurrentWithUndo()
{
    resetSequence();
    // The last register is read before it is overwritten. With current 12 and last 7, the level
    // ends on current 7 and last 12, and a second call swaps them back.
    const uint16_t last = getLastRegister();
    setLastRegister(uint16_t(getCurrentRegister().mRegister));
    mCurRegNum.set(last);
    mCurRegNum.countChange();
    mMapped.swapCurrentWithUserDefault();
    mSeqNextRegister.swapCurrentWithUserDefault();
    mSeqDelay.swapCurrentWithUserDefault();
    mCurRegName.swapCurrentWithUserDefault();
    mRegComment.swapCurrentWithUserDefault();
    // As in swapWithUndo(), but the exchange is between the current flag and the undo flag; the
    // flag stored for a numbered register does not change.
    const bool locked = mRegisterLock.get();
    mRegisterLock.set(mRegisterLock.getRegisterValue(CEMemReg(kRegUserDefault, 0)));
    mRegisterLock.countChange();
    setRegisterLocked(kRegUserDefault, locked);
    mEfxDissolveOn.swapCurrentWithUserDefault();
    mDissolveRate.swapCurrentWithUserDefault();
    mForcedDurScalerParam.swapCurrentWithUserDefault();
}

const char* CEMemLevel::levelName(uint32_t index)
{
    // The bound keeps getLevelRow() from being asked for a row past kEMemLevelNone.
    return index <= kEMemLevelNone ? getLevelRow(index).mName : "None";
}

bool CEMemLevel::isStopNextKf() const { return mMaster != nullptr && mMaster->getStopNextKF().get(); }

void CEMemLevel::scaleForcedDuration(float a, float b)
{
    // The factor builds on the present scaler, so repeated calls multiply: 1.0 with a = 30 and b =
    // 60 gives 0.5, and the same call again gives 0.25.
    const float scaled = mForcedDurScalerParam.get() * a / b;
    // A zero divisor or a result that is no number leaves the scaler alone.
    if (b == 0.0f || !std::isfinite(scaled)) return;
    mForcedDurScalerParam.set(scaled);
    mForcedDurScalerParam.countChange();
    mForcedDurationOn.set(true);
    mForcedDurationOn.countChange();
    // Stored in the current register too, so that recalling it later brings the scaled duration
    // back.
    mForcedDurScalerParam.storeCurrentInRegister(getCurrentRegister());
}

void CEMemLevel::clearForcedDuration()
{
    // 1.0 is the neutral scaler, which recallRegister() reads as off. Storing it below keeps a
    // later recall of this register from turning the forced duration on again.
    mForcedDurScalerParam.set(1.0f);
    mForcedDurScalerParam.countChange();
    mForcedDurationOn.set(false);
    mForcedDurationOn.countChange();
    mForcedDurScalerParam.storeCurrentInRegister(getCurrentRegister());
}

// Visits from, then each next register while it is at most to; after 999
// comes 1023, which ends the walk.
template <typename Visit>
void CEMemLevel::walkRegisters(uint32_t from, uint32_t to, Visit&& visit)
{
    // From 998 to 1023 this visits 998 and 999, then jumps to 1023 and stops without a visit.
    // Registers between 999 and kRegCount are therefore reached only when the walk starts among
    // them.
    for (uint32_t r = from; r <= to; r = r == 999 ? kRegNone : r + 1) {
        if (r < kRegCount) visit(uint16_t(r));
        if (r >= kRegNone) break;
    }
}

// Locks or unlocks an inclusive range that may wrap: 990 to 10 covers 990 to 999 and then 0 to 10.
void CEMemLevel::lockRange(uint32_t first, uint32_t last, bool lock, bool usedOnly)
{
    auto visit = [&](uint16_t r) {
        if (usedOnly) {
            if (!isRegisterEmpty(CEMemReg(r, 0))) setRegisterLocked(r, lock);
            return;
        }
        setRegisterLocked(r, lock);
        notifyRegisterChanged(CEMemReg(r, 0));
    };
    auto follow = [&](uint32_t from, uint32_t to) {
        // The shown lock is a value apart from the flags per register, so it is read again when
        // the current register lies in the range. This has to come after the walk, or it would
        // pick up the old flag.
        const uint32_t current = mCurRegNum.get();
        if (current >= from && current <= to) {
            mRegisterLock.set(isRegisterLocked(CEMemReg(current, 0)));
            mRegisterLock.countChange();
        }
    };
    if (first <= last) {
        walkRegisters(first, last, visit);
        follow(first, last);
        return;
    }
    // A wrapped range that starts above 999 has no upper part, so only 0 to last is walked.
    if (first <= 999) {
        walkRegisters(first, 999, visit);
        follow(first, 999);
    }
    walkRegisters(0, last, visit);
    follow(0, last);
}

void CEMemLevel::setLockRange(uint32_t first, uint32_t last, bool lock) { lockRange(first, last, lock, false); }

void CEMemLevel::setLockRangeOfUsed(uint32_t first, uint32_t last, bool lock) { lockRange(first, last, lock, true); }

uint32_t CEMemLevel::deliver(CFrameMsg& msg)
{
    // [1] is the mapped sublevels' mailbox.
    CIOCMailBox* const children[2] = {nullptr, &mMapped};
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), children, 2,
                                      [this](CFrameMsg& m) {
                                          // A level answers its registration; it has no other
                                          // operations of its own yet.
                                          return m.mOpType == kIOCOpTypeRegister ? processRegister(m) : processMsg(m);
                                      });
}
