// What the master's level and sublevel enables tell the master.
#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterLevelEnables.h"

void CFrFeatureMasterEMem::levelEnableChanged(uint32_t level, bool enabled)
{
    (void)level;
    (void)enabled;  // the level's entry is its enable
    CSyncGuard command(mCmdMutex, INFINITE);
    mLevelEnableChanges.fetch_add(1, std::memory_order_relaxed);
    mergeRegisterSets();
}

void CFrFeatureMasterEMem::onlyEnabledLevel(uint32_t level)
{
    if (level == 5 || level == 30) return;
    CSyncGuard command(mCmdMutex, INFINITE);
    if (CEMemLevel* followed = levelAt(level)) {
        mMasterLevel->getCurRegParam().set(uint16_t(followed->getCurrentRegister().mRegister));
        mMasterLevel->getCurRegParam().countChange();
    }
}

void CFrFeatureMasterEMem::setEnablesRefreshEnabled(bool on)
{
    CSyncGuard command(mCmdMutex, INFINITE);
    mEnablesRefreshOn = on;
}

void CFrFeatureMasterEMem::refreshEnablesStatus()
{
    CSyncGuard command(mCmdMutex, INFINITE);
    if (mEnablesRefreshOn) refreshRegisterStatus();
}

bool CFrFeatureMasterEMem::isEnablesRegisterLocked(uint32_t reg) { return isRegLocked(reg); }
