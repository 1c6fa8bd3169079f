/*
 * Passes what one level is told to do on to the levels enabled under it. Commands take one path:
 * the inherited CEMemLevel version runs first, then mBase gets the same arguments, but only while
 * it has an enabled level. Recall, run, rewind and clearing the working buffer are posted to
 * mBase, the other commands are direct calls, and recall alone waits afterwards. Timeline work
 * takes the other path, through visitEnabledLevels, and calls the enabled levels one by one.
 */
#include "emem/MasterEMemLevel.h"

#include "emem/EMemLevelForward.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

// mBase keeps to raw pointers into mEnabledLevels and mBaseRegistry, so those members must stay
// declared before it: they are then built first and destroyed after it. The shift binds tighter
// than the mask, so the second argument of the enables is bit 23 of the identifier: 0x00800000
// gives 1, 0x007FFFFF gives 0.
CMasterEMemLevel::CMasterEMemLevel(CFrFeatureMasterEMem* master, uint32_t levelIndex, const CDeviceID& did,
                                   const CFrameID& fid, CDefEMemSublevelsStateMachine* definable, ObjMap* registry)
    : CEMemLevel(master, levelIndex, did, fid, definable, registry), mBaseRegistry(std::make_unique<ObjMap>()),
      mEnabledLevelsName(std::string("EnabledLevel") + getLevelName(levelIndex)),
      mEnabledLevels(std::make_unique<CSublevelEnables>(mEnabledLevelsName, did.getIDValue() >> 23 & 1)),
      mBase(master, mEnabledLevels.get(), did, ResourceMgr::instance(), mBaseRegistry.get())
{
    mBase.setOwnerLevel(this);
}

// The body runs before any member is destroyed, so mBase and its registry still exist while the
// entries go.
CMasterEMemLevel::~CMasterEMemLevel() { mEnabledLevels->eraseAll(); }

void CMasterEMemLevel::visitEnabledLevels(CEnabledLevelVisitor& visitor)
{
    // When two levels enable each other, a visit that returns to this level during its first one
    // ends at the next line instead of circling. The guard must therefore live until the walk is
    // over.
    const CEMemLevelForwardGuard onTheWay(this);
    if (!onTheWay.entered()) return;
    mBase.forEachLevel([&](CEMemLevel& level) { return visitor.visit(level); });
}

void CMasterEMemLevel::timelineDelegateGroupChanged(bool delegated)
{
    CEMemLevel::timelineDelegateGroupChanged(delegated);
    // The call is virtual, so an enabled level with enabled levels of its own passes the change
    // further down.
    forEachEnabledLevel([&](CEMemLevel& level) {
        level.timelineDelegateGroupChanged(delegated);
        return true;
    });
}

void CMasterEMemLevel::mergeFurtherTimelines()
{
    forEachEnabledLevel([&](CEMemLevel& level) {
        getLevelTimeline().mergeTimeline(&level.getLevelTimeline());
        return true;
    });
}

void CMasterEMemLevel::learn(const CEMemReg& reg, bool dissolveOn, float& dissolveDuration)
{
    CEMemLevel::learn(reg, dissolveOn, dissolveDuration);
    // dissolveDuration is one reference for both calls, so the level base starts from whatever the
    // level left in it.
    if (mBase.hasEnabledLevel()) mBase.learn(reg, dissolveOn, dissolveDuration);
}

uint32_t CMasterEMemLevel::recall(const CEMemReg& reg, bool sequenceMode, bool forcedDissolve, bool autoRun,
                                  uint32_t cause)
{
    const uint32_t result = CEMemLevel::recall(reg, sequenceMode, forcedDissolve, autoRun, cause);
    // Only a level with levels of its own hands its commands on.
    if (mBase.hasEnabledLevel())
        mBase.postRecall(reg, sequenceMode, forcedDissolve, autoRun, cause, mBase.isMasterFlag());
    // As at the master, the sender is held until the field work has taken
    // the recall up, so that a panel's status reports a recall under way in
    // the fields, not one merely posted. Register 1023 changed nothing.
    if (result == 0 && getMaster() != nullptr) getMaster()->postAndWait(mBase);
    return result;
}

void CMasterEMemLevel::copyCurrentToRegister(const CEMemReg& to)
{
    CEMemLevel::copyCurrentToRegister(to);
    if (mBase.hasEnabledLevel()) mBase.copyCurrentToRegister(to);
}

void CMasterEMemLevel::copyRegisterToCurrent(const CEMemReg& from, uint8_t& mapping)
{
    CEMemLevel::copyRegisterToCurrent(from, mapping);
    // Only there to satisfy the reference parameter; the caller gets mapping from the level's own
    // copy and nothing from the level base.
    bool master = false;
    if (mBase.hasEnabledLevel()) mBase.copyRegisterToCurrent(from, master);
}

void CMasterEMemLevel::clearWorkingBufferCommand(int32_t mode)
{
    CEMemLevel::clearWorkingBufferCommand(mode);
    if (mBase.hasEnabledLevel()) mBase.postClearWorkingBuffer(uint32_t(mode));
}

void CMasterEMemLevel::addSequenceLink(const CEMemReg& reg, const CEMemReg& next, float delay)
{
    CEMemLevel::addSequenceLink(reg, next, delay);
    if (mBase.hasEnabledLevel()) mBase.addSequenceLink(reg, next, delay);
}

void CMasterEMemLevel::removeSequenceLink(const CEMemReg& reg)
{
    CEMemLevel::removeSequenceLink(reg);
    if (mBase.hasEnabledLevel()) mBase.removeSequenceLink(reg);
}

void CMasterEMemLevel::clearRegisters(const CEMemReg& first, const CEMemReg& last, uint32_t unused)
{
    // The master splits a wrapping range before it calls, so 990 to 5 arrives as 990 to 999 and
    // then 0 to 5. The third argument stops at this level.
    CEMemLevel::clearRegisters(first, last, unused);
    if (mBase.hasEnabledLevel()) mBase.clearRegisters(first, last);
}

void CMasterEMemLevel::removeSequenceLinks(const CEMemReg& first, const CEMemReg& last)
{
    CEMemLevel::removeSequenceLinks(first, last);
    if (mBase.hasEnabledLevel()) mBase.removeSequenceLinks(first, last);
}

void CMasterEMemLevel::lockRegisters(const CEMemReg& first, const CEMemReg& last, int32_t mode)
{
    CEMemLevel::lockRegisters(first, last, mode);
    // The cast keeps the bits, so a mode of -1 would reach the level base as 4294967295.
    if (mBase.hasEnabledLevel()) mBase.lockRegisters(first, last, uint32_t(mode));
}

void CMasterEMemLevel::runEffect(uint32_t arg)
{
    CEMemLevel::runEffect(arg);
    // Unlike recall, nothing here waits for the posted run.
    if (mBase.hasEnabledLevel()) mBase.postRun(arg);
}

void CMasterEMemLevel::rewindEffect(uint32_t arg)
{
    CEMemLevel::rewindEffect(arg);
    if (mBase.hasEnabledLevel()) mBase.postRewind(arg);
}

void CMasterEMemLevel::cancelRun()
{
    CEMemLevel::cancelRun();
    if (mBase.hasEnabledLevel()) mBase.cancelRun();
}

void CMasterEMemLevel::cancelSequence()
{
    CEMemLevel::cancelSequence();
    if (mBase.hasEnabledLevel()) mBase.cancelSequence();
}

void CMasterEMemLevel::cancelEffectsDissolve()
{
    CEMemLevel::cancelEffectsDissolve();
    if (mBase.hasEnabledLevel()) mBase.cancelEffectsDissolve();
}
