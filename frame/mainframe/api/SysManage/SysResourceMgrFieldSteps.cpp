// The resource manager's key-drop lock and per-field steps of the field task
// beside those of SysResourceMgrServices.cpp and SysResourceMgrBusLinking.cpp.
#include "devices/pbus/FrFeaturePeripheralBus.h"
#include "features/me/BusLocks.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

constexpr DWORD kBusLockWaitMs = 50;

}  // namespace

bool CSysResourceMgr::lockKeyDrop() { return mKeyDropEnabled.load() && gKeyDropMutex.wait(kBusLockWaitMs); }

void CSysResourceMgr::unlockKeyDrop() { gKeyDropMutex.unlock(); }

void CSysResourceMgr::wakePBusDevices() {
    if (mPeripheralBus) mPeripheralBus->pulseRunEvents();
}

void CSysResourceMgr::runMacroTiming() {
    for (CSuiteComm* hub : mSuiteComm)
        if (hub) hub->fieldTickMacros();
}

bool CSysResourceMgr::hasPanelActivity() {
    // Suite 1's hub first; the first that ran an issue cycle answers.
    for (CSuiteComm* hub : mSuiteComm)
        if (hub && hub->issueCycleDone()) return true;
    return false;
}
