// The level's field work: the sequence step of every field, the operation
// it posts for the sublevels, the keyframe stop, the end-of-field reset and
// the small operations they share.
#include <iostream>

#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/FieldInterrupt.h"
#include "hal/MainHal.h"

namespace {

uint32_t fieldCount() { return CFieldInterrupt::currentFieldCount(); }

}  // namespace

bool CEMemLevel::isSwitchingField(bool invert) const
{
    ResourceMgr* rm = ResourceMgr::instance();
    return rm == nullptr || rm->isSwitchingField(mDID.getIDValue(), invert);
}

bool CEMemLevel::tick()
{
    CSyncGuard ops(mOpsMutex, INFINITE);
    if (mMaster != nullptr && mDiskLoad.get() == 1) {
        mDiskLoad.set(mMaster->getDiskLoad().get());
        mDiskLoad.countChange();
    }
    if (isBusy()) return false;
    CEMemRecallOp& recall = mOps.mRecall;
    if (getPendingOp() != nullptr) {
        if (mSeqMachine.getState() == eSeqState::kRewind) recall.mRepositioned = true;
        return false;
    }
    const uint32_t startID = getStartID();
    if (startID != 0 && (mMaster == nullptr || !mMaster->isStartIDListed(startID))) return false;

    const uint32_t before = mTimeline.keyframeAtCursor();
    recall.reinit();
    bool repositioned = false;
    bool checkKeyframe = false;
    const eSeqState next = mSeqMachine.step(mTimeline, fieldCount(), fieldsPerSecond(), repositioned, checkKeyframe);
    mSeqMachine.moveTo(next, "Tick", fieldCount());
    publishSequenceStatus();
    recall.mRepositioned = repositioned;

    const uint32_t request = mSeqMachine.getRequest();
    if (request == 1 || request == 4 || next == eSeqState::kEndOfEffect) {
        recall.mReg = CEMemReg(getCurrentRegister().mRegister, 0);
        recall.mTime = mTimeline.getTimeCursor();
        setPendingOp(&recall);
    } else if (request == 2) {
        mOps.mSeqRecall.reinit();
        mOps.mSeqRecall.mReg = CEMemReg(getCurrentRegister().mRegister, 0);
        setPendingOp(&mOps.mSeqRecall);
    } else if (mCursorMoved.load(std::memory_order_relaxed)) {
        recall.reinit();
        recall.mReg = CEMemReg(getCurrentRegister().mRegister, 0);
        recall.mTime = mTimeline.getTimeCursor();
        recall.mMovedByOperator = true;
        setPendingOp(&recall);
        mCursorMoved.store(false, std::memory_order_relaxed);
    }
    mSeqMachine.setRequest(0);

    if (mSeqMachine.isRunning()) {
        recall.mRunning = true;
        const uint32_t now = mTimeline.keyframeAtCursor();
        if ((now != before && !repositioned) || checkKeyframe) {
            const bool stop = mTimeline.isPauseAtCursor() || (mMaster != nullptr && mMaster->getStopNextKF().get());
            if (stop) {
                // The keyframe just crossed: the one at the cursor, or
                // running backwards the one after it.
                const float at = mSeqMachine.isReverse() ? mTimeline.timeAfterCursor() : mTimeline.keyframeTime(now);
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
    mSeqMachine.moveTo(mSeqMachine.pauseTransition(), "Pause", fieldCount());
    publishSequenceStatus();
    mTimeline.setTimeCursor(time);
    mOps.mRecall.mTime = mTimeline.getTimeCursor();
}

void CEMemLevel::resetEndOfEffect()
{
    CEMemLevelOp* const pending = getPendingOp();
    if (pending == &mOps.mClearWB && (mOps.mClearWB.mMode == 0 || mOps.mClearWB.mMode == 1)) {
        notifyRegisterChanged(CEMemReg(kRegWorkingBuffer, 0));
    }
    const uint32_t startID = getStartID();
    if (!isBusy() && pending != nullptr) {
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
    if (startID != 0 && mMaster != nullptr && mMaster->isStartIDListed(startID)) setStartID(0);
    if (mSeqMachine.getState() == eSeqState::kEndOfEffect) {
        mSeqMachine.moveTo(mSeqMachine.endOfEffectTransition(), "resetEndOfEffect", fieldCount());
        publishSequenceStatus();
    }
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
    sublevel.applyLevelOp(*pending, 2);
}

void CEMemLevel::applyPendingToSublevels()
{
    // Nothing posted: no walk and no lock this field.
    if (getPendingOp() == nullptr) return;
    CSyncGuard guard(mSublevelsMutex, INFINITE);
    for (CEMemSublevel* sublevel : mSublevels) {
        if (sublevel->isEnabled() && !sublevel->isBusy() && sublevel->getLevel() == this) applyPendingOp(*sublevel);
    }
}

void CEMemLevel::setTimeCursor(float time, bool moved)
{
    mTimeline.setTimeCursor(time);
    mTimeline.getCurrentKeyframeParam().set(uint16_t(mTimeline.keyframeAtCursor()));
    mTimeline.getCurrentKeyframeParam().countChange();
    if (moved) mCursorMoved.store(true, std::memory_order_relaxed);
}

bool CEMemLevel::recallNextSequenceRegister(CSublevelEnables& enables)
{
    if (mSeqMachine.getState() != eSeqState::kRecallReg) return false;
    mCurRegNum.set(uint16_t(getSequenceNextRegister() > 65535 ? 65535 : getSequenceNextRegister()));
    mCurRegNum.countChange();
    const CEMemReg reg(mCurRegNum.get(), 0);
    CEMemSeqRecallOp& op = mOps.mSeqRecall;
    op.reinit();
    op.mReg = reg;
    op.mDissolveOn = mEfxDissolveOn.getRegisterValue(reg) || mForcedDissolve;
    setCurrentOp(&op);
    recallRegister(reg);
    mTimeline.setTimeCursor(0.0f);
    if (mMaster != nullptr) {
        mMaster->checkRegisteredSublevels(enables);
        mMaster->updateTimeline();
    }
    setCurrentOp(nullptr);
    mSeqMachine.setRecallDone(true);
    return true;
}

void CEMemLevel::publishSequenceStatus(uint32_t)
{
    const eSeqState state = mSeqMachine.getState();
    mSequenceStateParam.set(mSeqMachine.isActive());
    mSequenceStateParam.countChange();
    mEffDisState.set(state == eSeqState::kEffDis);
    mEffDisState.countChange();
    mEffectRunState.set(CEMemSeqStateMachine::isRunning(state));
    mEffectRunState.countChange();
    if (isMEOrEdpmLevel()) {
        mTimeline.getCurrentKeyframeParam().set(uint16_t(mTimeline.keyframeAtCursor()));
        mTimeline.getCurrentKeyframeParam().countChange();
    }
}

void CEMemLevel::prepareSequenceRecall()
{
    const CEMemReg current = getCurrentRegister();
    const uint16_t next = mSeqNextRegister.getRegisterValue(current);
    if (!mSequenceMode || next == kRegNone) return;
    setSequenceNextRegister(CEMemReg(next, 0).mRegister);
    if (mMaster != nullptr) mMaster->wakeRecallTask();
}

void CEMemLevel::notifyRegisterChanged(const CEMemReg& reg)
{
    if (mMaster == nullptr) return;
    if (getLevelKind() == 2) {
        mMaster->edpmRegisterChanged(reg.mRegister == kRegWorkingBuffer ? reg : getCurrentRegister(), true);
    } else {
        mMaster->registerChanged(reg, true);
    }
}

uint32_t CEMemLevel::dispatchCurrentOp(const CSublevelEnables& enables, CEMemSublevel& sublevel)
{
    CEMemLevelOp* const op = getCurrentOp();
    if (op == nullptr || !isEnabledIn(enables)) return 0;
    sublevel.applyLevelOp(*op, 1);
    return op->query() ? 1 : 0;
}
