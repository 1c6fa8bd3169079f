// A level's part of a command that a group of levels runs over its enabled
// levels: a command step to every level, then an end step (run has two
// command steps). What each step does is the level's business; the group
// decides the order, the walks and the waiting. A level that has levels of
// its own does its part, then passes the same step on to them.
#pragma once

#include <cstdint>

#include "emem/EMemReg.h"

class CEMemGroupMemberIface {
public:
    virtual ~CEMemGroupMemberIface() = default;

    virtual void memberLearn(const CEMemReg& reg, bool effectsDissolve, float& rate, uint32_t reserved) = 0;
    virtual void memberLearnEnd() = 0;
    // A mapped level takes the master's mapped register when isMaster.
    virtual void memberRecall(const CEMemReg& reg, bool sequence, bool effectsDissolve, bool autoRun,
                              uint32_t reverse, uint32_t commandId, bool isMaster) = 0;
    virtual void memberRecallEnd() = 0;
    virtual void memberPutRegister(const CEMemReg& source, const CEMemReg& target, bool master) = 0;
    virtual void memberPutEnd() = 0;
    virtual void memberGetRegister(const CEMemReg& source, const CEMemReg& target, bool master) = 0;
    virtual void memberGetEnd() = 0;
    virtual void memberClearWorkingBuffer(uint32_t mode, uint32_t commandId) = 0;
    virtual void memberClearWorkingBufferEnd(uint32_t mode) = 0;
    virtual void memberRestoreWorkingBuffer(uint32_t commandId) = 0;
    virtual void memberRestoreWorkingBufferEnd() = 0;
    virtual void memberAddLink(const CEMemReg& reg, const CEMemReg& link, float delay, bool master) = 0;
    virtual void memberAddLinkEnd() = 0;
    virtual void memberRemoveLink(const CEMemReg& reg, bool master) = 0;
    virtual void memberRemoveLinkEnd() = 0;
    virtual void memberClearRegisters(const CEMemReg& first, const CEMemReg& last, bool master) = 0;
    virtual void memberClearRegistersEnd() = 0;
    virtual void memberClearRegisterSequence(const CEMemReg& first, const CEMemReg& last) = 0;
    virtual void memberClearRegisterSequenceEnd() = 0;
    virtual void memberLockRegisters(const CEMemReg& first, const CEMemReg& last, bool lock) = 0;
    virtual void memberLockEnd() = 0;
    // flag: move the time cursor to runTime (or keep it, whichever comes
    // first in whole milliseconds).
    virtual void memberRunPrepare(float runTime, bool flag, uint32_t commandId) = 0;
    virtual void memberRunEffect(uint32_t reverse, bool allAtEnd) = 0;
    virtual void memberRunEnd() = 0;
    virtual void memberRewindEffect(uint32_t reverse, uint32_t commandId) = 0;
    virtual void memberRewindEnd() = 0;
    virtual void memberStop(uint32_t commandId) = 0;
    virtual void memberStopEnd() = 0;
    virtual void memberCancelSequence() = 0;
    virtual void memberCancelSequenceEnd() = 0;
    virtual void memberCancelEffectsDissolve(uint32_t commandId) = 0;
    virtual void memberCancelEffectsDissolveEnd() = 0;
    virtual void memberAllStop() = 0;
    virtual void memberAllStopEnd() = 0;
};
