// What the master's level and sublevel enables tell the master.
#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterLevelEnables.h"

void CFrFeatureMasterEMem::levelEnableChanged(uint32_t level, bool enabled)
{
    (void)level;
    (void)enabled;  // the level's entry is its enable
    // recallLevelEnables() and refreshEnablesStatus() nest on this mutex, so it must be one that
    // its owning thread can take again.
    CSyncGuard command(mCmdMutex, INFINITE);
    // Counted before the early return, so changes made during a recall are included.
    mLevelEnableChanges.fetch_add(1, std::memory_order_relaxed);
    // A recall of the enables leaves every register's contents as they are,
    // and its own command status follows at its end.
    if (mRecallingEnables) return;
    mergeRegisterSets();
    getCmdStatus().resetAll();
}

void CFrFeatureMasterEMem::recallLevelEnables(const CEMemReg& reg)
{
    // With auto recall off, neither the enables nor the levels' registers are recalled from here.
    if (!mAutoRecall.get()) return;
    CSyncGuard command(mCmdMutex, INFINITE);
    // The earlier setting is kept and put back, so a refresh that was switched off stays off. In
    // between, the enables change without a status refresh each, and one follows at the end.
    const bool refresh = mEnablesRefreshOn;
    mEnablesRefreshOn = false;
    mRecallingEnables = true;
    for (CSublevelEnableEntry* param : mMasterStatus->params()) {
        // A level that is off now is not asked for its stored value.
        if (param->isEnabled()) param->recallRegister(reg);
    }
    // Comes after the enables, so the levels are recalled under the newly recalled state.
    mMasterLevel->recallRegisterInLevels(reg);
    mRecallingEnables = false;
    mEnablesRefreshOn = refresh;
    refreshEnablesStatus();
}

void CFrFeatureMasterEMem::recallSublevelDefinitions(const CEMemReg& reg, CStopwatchStats& recalls)
{
    CSyncGuard command(mCmdMutex, INFINITE);
    for (const auto& entry : mLevels) {
        CEMemLevel& level = *entry.second;
        if (!level.isEnabledIn(*mMasterStatus)) continue;
        // Each level is timed separately under its own number; disabled levels leave no
        // measurement.
        recalls.start();
        level.getMappedSublevels().recallRegister(reg);
        recalls.stop(entry.first);
    }
}

void CFrFeatureMasterEMem::learnLevelEnables(const CEMemLearnRequest& request)
{
    if (request.mLevelSettings == 0) return;
    if (mAutoRecall.get()) mMasterStatus->learnLevelEnables(request);
    // Independent of auto recall, which governs only the learning of the enables; an attach
    // request leaves the levels' registers alone.
    if (request.mCode != CEMemLearnRequest::kAttach) mMasterLevel->learnRegisterInLevels(request);
}

void CFrFeatureMasterEMem::onlyEnabledLevel(uint32_t level)
{
    CSyncGuard command(mCmdMutex, INFINITE);
    showLevelRegister(level);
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
