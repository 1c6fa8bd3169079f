// The master E-MEM's sequence queries: its master time and all stop, the
// dissolve settings per register, the current register shown from a level,
// and the level a level base is linked to.
#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterLevelEnables.h"

float CFrFeatureMasterEMem::getMasterTime() const { return mMasterLevel->getMasterTime(); }

void CFrFeatureMasterEMem::setSequenceMode(bool on)
{
    if (mMasterLevel) mMasterLevel->setSequenceModeOn(on);
}

bool CFrFeatureMasterEMem::isSequenceMode() const { return mMasterLevel && mMasterLevel->isSequenceModeOn(); }

void CFrFeatureMasterEMem::allStop()
{
    resetMasterSequence();
    mMasterLevel->allStop();
}

float CFrFeatureMasterEMem::dissolveSeconds(const CEMemReg& reg) const { return mDissolveRate.getRegisterValue(reg); }

int32_t CFrFeatureMasterEMem::dissolveFields(const CEMemReg& reg) const
{
    // Signed: a negative rate gives negative fields.
    return CEMemLevel::secondsToFields(dissolveSeconds(reg));
}

bool CFrFeatureMasterEMem::dissolveOn(const CEMemReg& reg) const
{
    return mEfxDissolveOn.getRegisterValue(reg) || isForcedDissolve();
}

void CFrFeatureMasterEMem::showLevelRegister(uint32_t levelID)
{
    if (levelID >= kLevelCount || levelID == 5 || levelID == 30) return;
    // The lookup answers level 0 for a level it lacks: only the level asked
    // for moves the register.
    const CEMemLevel* level = lookup(levelID);
    if (level == nullptr || level->getLevelID() != levelID) return;
    getMasterRegisterParam().set(uint16_t(level->getCurrentRegister().mRegister));
    getMasterRegisterParam().countChange();
}

CEMemLevel* CFrFeatureMasterEMem::linkedLevel(uint32_t levelIndex) const
{
    // Outside 0 to 30 (32 is unassignable) the lookup would answer level 0.
    if (levelIndex >= kLevelCount) return nullptr;
    return lookup(levelIndex);
}

CEMemLevel* CEMemLevel::getMasterLevel() const
{
    return mMaster != nullptr ? mMaster->linkedLevel(getLevelID()) : nullptr;
}

const std::vector<std::pair<uint32_t, uint32_t>>& CFrFeatureMasterEMem::getPairs() const
{
    return mMasterStatus->getPairs();
}
