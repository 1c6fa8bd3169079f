// The master's further level commands: put and get register, clear the
// working buffer, the sequence links, clearing a register sequence and the
// register lock. Each runs the level base's command over the levels the
// master's enables enable, framed as the master's other commands are.
#include <algorithm>

#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"

void CFrFeatureMasterEMem::putRegister(const CEMemReg& reg)
{
    if (!reg.holdsValues()) return;
    commandPrologue();
    mMasterLevel->copyCurrentToRegister(reg);
    commandEpilogue();
}

void CFrFeatureMasterEMem::getRegister(const CEMemReg& reg)
{
    if (!reg.holdsValues()) return;
    commandPrologue();
    // The master is level kind 6: its levels map the register as the master
    // does.
    bool master = false;
    mMasterLevel->copyRegisterToCurrent(reg, master);
    commandEpilogue();
}

void CFrFeatureMasterEMem::clearWorkingBuffer(int32_t mode)
{
    commandPrologue();
    mMasterLevel->clearWorkingBuffer(mode);
    mTimeline.releaseHold();
    mTimeline.refresh(true, true);
    setReady(true);
    // The levels' displays show the cleared buffer only once a field has
    // applied it.
    postAndWait(*mMasterLevel);
    refreshLevels();
}

void CFrFeatureMasterEMem::addLink(const CEMemReg& reg, const CEMemReg& next, float delay)
{
    if (!reg.holdsValues()) return;
    resetMasterSequence();
    mSeqNextRegister.setRegisterValue(reg, next.mRegister);
    mSeqDelay.setRegisterValue(reg, delay);
    mMasterLevel->addSequenceLink(reg, next, delay);
}

void CFrFeatureMasterEMem::removeLink(const CEMemReg& reg)
{
    if (!reg.holdsValues()) return;
    resetMasterSequence();
    mSeqNextRegister.setRegisterValue(reg, kRegNone);
    mMasterLevel->removeSequenceLink(reg);
}

void CFrFeatureMasterEMem::clearRegisterSequence(uint32_t first, uint32_t last)
{
    const CEMemReg from(first, 0);
    const CEMemReg to(last, 0);
    if (from.isNone() || to.isNone()) return;
    commandPrologue();
    // Past 999 the range goes on at 0.
    const uint32_t end = to.mRegister < from.mRegister ? std::max<uint32_t>(from.mRegister, 999) : to.mRegister;
    for (uint32_t r = from.mRegister; r <= end; ++r) mSeqNextRegister.setRegisterValue(CEMemReg(r, 0), kRegNone);
    if (to.mRegister < from.mRegister) {
        for (uint32_t r = 0; r <= to.mRegister; ++r) mSeqNextRegister.setRegisterValue(CEMemReg(r, 0), kRegNone);
    }
    mSeqNextRegister.recallRegister(getMasterRegister());
    mMasterLevel->removeSequenceLinks(from, to);
    commandEpilogue();
}

bool CFrFeatureMasterEMem::registerLock(const CEMemReg& first, const CEMemReg& last, int32_t state,
                                        uint32_t source)
{
    (void)source;
    if (!first.holdsValues() || !last.holdsValues()) return false;
    bool lock = mRegLocked.get();
    const bool currentInRange = mMasterLevel->lockRegister(lock, first, last, uint32_t(state), mRegLocked.get());
    // The levels lock the range; the master's own flag is its current
    // register's, and only while that register is in the range and holds
    // data.
    if (currentInRange && !isMasterRegisterEmpty(getMasterRegister())) mRegLocked.setAndStore(lock);
    refreshRegisterLocks();
    return true;
}
