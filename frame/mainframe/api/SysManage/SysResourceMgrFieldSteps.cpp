// The resource manager's per-field steps, called by the field task in its
// fixed order.
#include <cstdio>

#include "devices/FrFeaturePeripheralBus.h"
#include "devices/FrameTallyMgr.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/BusLocks.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "suite/BusLinkingLock.h"
#include "transitions/FrFeatureCopySwap.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

constexpr DWORD kBusLockWaitMs = 50;

}  // namespace

bool CSysResourceMgr::lockBusLinking(bool lock) {
    if (!lock) {
        gBusLinkingMutex.unlock();
        return false;
    }
    if (!gBusLinkingEnabled.load()) return false;
    if (gBusLinkingMutex.wait(kBusLockWaitMs)) return true;
    std::printf("Bus Linking semaphore timeout: mutex should not be locked!!\n");
    std::fflush(stdout);
    return false;
}

bool CSysResourceMgr::lockKeyDrop() { return mKeyDropEnabled.load() && gKeyDropMutex.wait(kBusLockWaitMs); }

void CSysResourceMgr::unlockKeyDrop() { gKeyDropMutex.unlock(); }

bool CSysResourceMgr::runMasterEMem() {
    if (!mResourceAssignMutex.wait(0)) return false;
    for (CFrFeatureMasterEMem* emem : mMasterEMem)
        if (emem) emem->fieldRoutine();
    mResourceAssignMutex.unlock();
    return true;
}

void CSysResourceMgr::runMEModes() {
    // M/E 1 to 5, then the external DPM: the order of mME.
    for (CFrFeatureME* me : mME)
        if (me) me->fieldRoutine();
}

void CSysResourceMgr::runImageStore() {
    for (CFrFeatureImageStoreChannelPair* pair : mChannelPair)
        if (pair) pair->fieldRoutine();
    // The image-store link's send and receive steps join here once the
    // link exists.
}

void CSysResourceMgr::runCacheManagers() {
    // No hub has a still-store cache manager yet.
}

void CSysResourceMgr::runTally() {
    if (mTallyMgr) mTallyMgr->fieldRoutine();
}

void CSysResourceMgr::runCopySwap() {
    for (CFrFeatureCopySwap* copySwap : mCopySwap)
        if (copySwap) copySwap->serviceCopySwap();
}

void CSysResourceMgr::runDelayedCplQueue() {
    if (mDelayedCplQueue) mDelayedCplQueue->process();
}

void CSysResourceMgr::wakePBusDevices() {
    if (mPeripheralBus) mPeripheralBus->wakeActiveDevices();
}

void CSysResourceMgr::runMacroTiming() {
    for (CSuiteComm* hub : mSuiteComm)
        if (hub && hub->getMacroMgr()) hub->getMacroMgr()->fieldRoutine();
}

bool CSysResourceMgr::hasPanelActivity() {
    // The hubs' issue managers report their activity here once they run as
    // tasks.
    return false;
}

uint32_t CSysResourceMgr::fileOpsRequest(uint32_t request) {
    if (request < 1 || request > 5 || !mFileOps) return 1;
    return mFileOps->request(request);
}
