// The resource manager's lookups and services: source remapping, status
// texts, the on-air report, per-field steps and forwarders.
#include <iostream>

#include "config/AuxBus.h"
#include "config/SystemConfig.h"
#include "devices/tally/FrameTallyMgr.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/transform/TEPool.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"
#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

#include "devices/router/FrFeatureLogicalRouter.h"
#include "hal/MainHal.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "stillstore/ImageStoreLink.h"
#include "suite/SuiteProfile.h"
#include "transitions/FrFeatureCopySwap.h"

namespace {

// The suite's own source aliases, which the remapping changes alongside its
// table; null before the suite profile exists.
CSourceAliases* aliasesOf(const CSuiteSourceRemapping& remap) {
    CSuiteProfile* profile = remap.getSuiteProfile();
    return profile ? &profile->getSourceAliases() : nullptr;
}

}  // namespace

// ---- source remapping ----

CSuiteSourceRemapping* CSysResourceMgr::hcSuiteSourceRemapping(uint32_t suite) {
    if (suite >= 2) {
        std::cout << "ERR: CSysResourceMgr::hcSuiteSourceRemapping called with bad arg " << suite << std::endl;
        return &mRemapping[0];
    }
    return &mRemapping[suite];
}

uint32_t CSysResourceMgr::getRemappedSource(uint32_t logical, uint32_t suite) {
    return getSuiteSourceRemapping(suite)->getSource(logical);
}

void CSysResourceMgr::forceWBSource(uint32_t suite, int me, int wbME) {
    CSuiteSourceRemapping* remap = hcSuiteSourceRemapping(suite);
    remap->forceWBSourceForLogicalSourceTable(me, wbME);
    if (CSourceAliases* aliases = aliasesOf(*remap)) aliases->setMappingToWBME(me, wbME);
}

// An M/E that a work buffer owns shows in the group of its logical M/E;
// one that none owns keeps its own group.
void CSysResourceMgr::updateWBSource(uint32_t suite, int me) {
    uint32_t logical = kDIDNoneValue;
    const bool owned = mSysDirectory && me >= 0 &&
                       mSysDirectory->findCUItem(CDeviceID(kDIDME, uint32_t(me), 0, 0, 0).getIDValue(), logical) != 0;
    int group = me;
    if (owned) {
        group = int(logical & 0xFu);
    } else {
        std::cout << "ERR: CSysResourceMgr::updateWBSo... called for non-assigned M/E " << me << std::endl;
    }
    forceWBSource(suite, group, me);
    markRoutingChanged();
}

bool CSysResourceMgr::setImageStoreOutputSource(uint32_t suite, int slot, int output) {
    CSuiteSourceRemapping* remap = hcSuiteSourceRemapping(suite);
    const bool changed = remap->setImageStoreOutputSource(slot, output);
    if (CSourceAliases* aliases = aliasesOf(*remap)) aliases->setMappingToImageStore(slot, output);
    markRoutingChanged();
    return changed;
}

bool CSysResourceMgr::setBkgdGenSource(uint32_t suite, int slot, int generator) {
    CSuiteSourceRemapping* remap = hcSuiteSourceRemapping(suite);
    const bool changed = remap->setBkgdGenSource(slot, generator);
    if (CSourceAliases* aliases = aliasesOf(*remap)) aliases->setMappingToBackground(slot, generator);
    markRoutingChanged();
    return changed;
}

bool CSysResourceMgr::clearImageStoreOutputSource(int output) {
    bool cleared = false;
    for (CSuiteSourceRemapping& remap : mRemapping) {
        cleared = remap.clearImageStoreOutputSource(output);
        if (CSourceAliases* aliases = aliasesOf(remap)) aliases->removeMappingToImageStore(output);
    }
    markRoutingChanged();
    return cleared;
}

bool CSysResourceMgr::clearBkgdGenSource(int generator) {
    bool cleared = false;
    for (CSuiteSourceRemapping& remap : mRemapping) {
        cleared = remap.clearBkgdGenSource(generator);
        if (CSourceAliases* aliases = aliasesOf(remap)) aliases->removeMappingToBackground(generator);
    }
    markRoutingChanged();
    return cleared;
}

void CSysResourceMgr::removeMappingToWBME(int me) {
    for (CSuiteSourceRemapping& remap : mRemapping) {
        remap.removeMappingToWBME(me);
        if (CSourceAliases* aliases = aliasesOf(remap)) aliases->removeMappingToWBME(me);
    }
    markRoutingChanged();
}

// Suite 2 starts with every M/E group, background generator slot and
// image-store slot at no source.
void CSysResourceMgr::clearSuite2Remapping() {
    for (int me = 0; me < 5; ++me) forceWBSource(1, me, -1);
    for (int slot = 0; slot < 2; ++slot) setBkgdGenSource(1, slot, -1);
    for (int slot = 1; slot <= 6; ++slot) setImageStoreOutputSource(1, slot, CSuiteSourceRemapping::kNoImageStoreOutput);
}

// ---- lookups ----

int CSysResourceMgr::suiteMaskOf(int value) {
    if (value == 1) return 1;
    if (value == 2 || value == 3) return 2;
    if (value >= 4 && value <= 9) return value;
    return -1;
}

BackgroundGen* CSysResourceMgr::getBackgroundGen(int generator) const {
    return generator == 0 || generator == 1 ? mBkgdGen[generator] : nullptr;
}

bool CSysResourceMgr::isAuxFedByExternalDpm(int32_t auxBus, int32_t& channel) const {
    constexpr int32_t kLastAuxBus = 45, kExtDpmChannels = 4;
    if (auxBus < 0 || auxBus > kLastAuxBus || !mSystemConfig) return false;
    const CAuxBus* bus = mSystemConfig->getAuxBus(auxBus);
    int32_t dve = 0, input = 0;
    if (!bus || !bus->getDveChannel(dve, input) || input < 0 || input >= kExtDpmChannels) return false;
    channel = input;
    return true;
}

CFrFeatureBase* CSysResourceMgr::hcGetAuxVVKBus(int32_t auxBus, uint32_t suite) const {
    if (auxBus >= 0 && auxBus <= 45 && suite <= 1)
        return mAuxBusGroup[suite] ? mAuxBusGroup[suite]->getAuxBus(int16_t(auxBus)) : nullptr;
    if (auxBus == 46) {
        std::cout << "ResourceMgr::hcGetAuxVVKBus: Use new hcGetStillStoreBus call for still store bus." << std::endl;
        return hcGetStillStoreBus(1);
    }
    std::cout << "ResourceMgr::hcGetAuxVVKBus called with bad arg " << auxBus << " " << suite << std::endl;
    return nullptr;
}

// Position p reads the first logical source of its M/E group; the M/E is
// the one whose first output it remaps to.
int CSysResourceMgr::physicalMEOf(int position, uint32_t suite) {
    constexpr int kNumMEPositions = 5;
    static const uint32_t kPositionSources[kNumMEPositions] = {201, 207, 213, 225, 219};
    static const uint32_t kMEOutputs[kNumMEPositions] = {97, 103, 109, 115, 121};
    if (position < 0 || position >= kNumMEPositions) return -1;
    const uint32_t source = getRemappedSource(kPositionSources[position], suite);
    for (int me = 0; me < kNumMEPositions; ++me)
        if (kMEOutputs[me] == source) return me;
    return -1;
}

CFrFeatureBase* CSysResourceMgr::hcGetStillStoreBus(int pair) const {
    CFrFeatureImageStoreChannelPair* channelPair = getChannelPair(pair - 1);
    return channelPair ? channelPair->getStillStoreBus() : nullptr;
}

// Suite 2 (index 2) is no suite of its own: none, silently.
CacheManager* CSysResourceMgr::hcGetCacheManager(uint32_t suite) const {
    if (suite < 2) return mSuiteComm[suite] ? mSuiteComm[suite]->getCacheManager() : nullptr;
    if (suite > 2) std::cout << "ResourceMgr::hcGetCacheManager called with bad arg " << suite << std::endl;
    return nullptr;
}

// ---- on air ----

void CSysResourceMgr::setSourceOnAir(uint16_t source, bool onAir, int suite) {
    // A router destination protected while on air follows the tally.
    if (mRouter) mRouter->sourceOnAirChanged(source, onAir);
    uint32_t mask = 0;
    if (suite == 0 || suite == 1) {
        mask = suite == 0 ? 2 : 4;
    } else {
        // No suite to report to: the machine is told of no suite.
        std::cout << "ERROR CSysResourceMgr::setSourceOnAir() suite parameter out of range" << std::endl;
    }
    const uint16_t unit = mSystemConfig ? mSystemConfig->getSourceMachineNumber(source) : 0;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 17;
    msg.mTargetDID = CDeviceID(kDIDMachine, 2, unit);
    msg.mSenderDID = getDID();
    msg.mResolveTarget = 1;
    msg.mArgType = 6;
    msg.mArg[0] = onAir ? 1 : 0;
    msg.mArg[1] = mask;
    deliver(msg);
}

// ---- internal DPM units ----

bool CSysResourceMgr::acquireIDPM(int suite) {
    const bool taken = mIDPMPool.acquire(suite);
    if (mSysState) mSysState->setUsedIDPM(suite, mIDPMPool.getUsed(suite));
    return taken;
}

void CSysResourceMgr::releaseIDPM(int suite) {
    if (mIDPMPool.getUsed(suite) > 0) mIDPMPool.release(suite);
    if (mSysState) mSysState->setUsedIDPM(suite, mIDPMPool.getUsed(suite));
}

// ---- keyer and background engines ----

namespace {

bool validME(int16_t me) { return (me >= 0 && me <= 4) || me == 10; }

}  // namespace

void CSysResourceMgr::notifyKeyerTE(bool active, uint32_t me, uint32_t keyer, uint32_t, uint32_t) {
    CFrFeatureME* feature = validME(int16_t(me)) ? getME(int16_t(me)) : nullptr;
    if (!feature) return;
    if (keyer > 5) {
        std::cout << "CFrFeatureME::CFrFeatureKeyer called with illegal argument " << int32_t(keyer) << std::endl;
        keyer = 0;
    }
    if (CFrFeatureKeyer* k = feature->getKeyer(int(keyer))) k->setTEAssigned(active);
}

void CSysResourceMgr::notifyBkgdTE(bool active, uint32_t me, uint32_t background, uint32_t engine, uint32_t) {
    CFrFeatureME* feature = validME(int16_t(me)) ? getME(int16_t(me)) : nullptr;
    if (!feature) return;
    if (background > 3) {
        std::cout << "CFrFeatureME::CFrFeatureBkgd called with illegal argument " << int32_t(background)
                  << std::endl;
        background = 0;
    }
    if (CFrFeatureBkgd* bkgd = feature->getBkgd(int(background))) bkgd->getEffectsSend().engineReport(active, engine);
}

uint32_t CSysResourceMgr::setTELock(bool lock, CDeviceID controller, uint32_t unused) {
    if (!mTEAllocator) return 2;
    return lock ? mTEAllocator->lockTE(controller, unused) : mTEAllocator->unlockTE(controller, unused);
}

// ---- forwarders ----

uint32_t CSysResourceMgr::notifyStartupPhase(uint32_t phase) { return mFileOps ? mFileOps->notifyStartupPhase(phase) : 1; }

bool CSysResourceMgr::noFeatureTests(CConsoleIO&, uint32_t) { return true; }

bool CSysResourceMgr::getFieldParity() { return CMainHal::isField1(); }

// One table follows the reference for every caller (a table reprograms the
// genlock when the reference changes, so none is made per query).
bool CSysResourceMgr::isSwitchingField(uint32_t, bool invert) {
    static CMutex sStandardMutex(false, nullptr);
    static CVideoStandardTable* sStandard = nullptr;
    uint32_t scan = 0;
    {
        CSyncGuard guard(sStandardMutex, INFINITE);
        if (!sStandard) sStandard = new CVideoStandardTable();
        scan = sStandard->getScan();
    }
    if (scan == 0) return true;  // progressive
    const uint16_t dominance = mSystemConfig ? mSystemConfig->getSystemOptions().getFieldDominance() : 0;
    if (dominance != 1 && dominance != 2) return true;
    const bool parity = getFieldParity();
    const bool answer = dominance == 1 ? parity : !parity;
    return invert ? !answer : answer;
}

// ---- per-field steps ----

void CSysResourceMgr::runMEModes() {
    for (CFrFeatureME* me : mME)
        if (me) me->fieldRoutine();
}

// The pairs fill the link's records first, so that this field's request
// carries them; the reply read right after is the one the store left for it.
void CSysResourceMgr::runImageStore() {
    for (CFrFeatureImageStoreChannelPair* pair : mChannelPair)
        if (pair) pair->fieldUpdate();
    CImageStoreLink& link = CImageStoreLink::instance();
    link.writeField();
    link.readField();
}

// After the link's read: a job or edit placed in a record now is sent in
// the next field. Suite 1 first.
void CSysResourceMgr::runCacheManagers() {
    for (CSuiteComm* hub : mSuiteComm)
        if (hub) hub->fieldTickCache();
}

// A suite-resource change holds the mutex: the E-MEMs skip those fields.
bool CSysResourceMgr::runMasterEMem() {
    CSyncGuard guard(mResourceAssignMutex, 0);
    if (!guard.locked()) return false;
    for (CFrFeatureMasterEMem* emem : mMasterEMem)
        if (emem) emem->DoEMem();
    return true;
}

void CSysResourceMgr::runTally() {
    if (mTallyMgr) mTallyMgr->fieldUpdate();
}

void CSysResourceMgr::runCopySwap() {
    for (CCopySwapMgr* copySwap : mCopySwap)
        if (copySwap) copySwap->service();
}

void CSysResourceMgr::runDelayedCplQueue() {
    if (mDelayedCplQueue) mDelayedCplQueue->process();
}
