// The resource manager's per-field locks and steps of the field task beside
// those of SysResourceMgrServices.cpp.
#include <cstdio>

#include "devices/FrFeaturePeripheralBus.h"
#include "features/me/BusLocks.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "suite/BusLinking.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

constexpr DWORD kBusLockWaitMs = 50;

}  // namespace

bool CSysResourceMgr::lockBusLinking(bool lock) {
    CMutex& mutex = CBusLinking::getMutex();
    if (!lock) {
        mutex.unlock();
        return false;
    }
    if (!CBusLinking::isEnabled()) return false;
    if (mutex.wait(kBusLockWaitMs)) return true;
    std::printf("Bus Linking semaphore timeout: mutex should not be locked!!\n");
    std::fflush(stdout);
    return false;
}

bool CSysResourceMgr::lockKeyDrop() { return mKeyDropEnabled.load() && gKeyDropMutex.wait(kBusLockWaitMs); }

void CSysResourceMgr::unlockKeyDrop() { gKeyDropMutex.unlock(); }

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
