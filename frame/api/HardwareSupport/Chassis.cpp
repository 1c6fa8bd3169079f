#include "frame/api/HardwareSupport/Chassis.h"

#include <new>

#include "frame/runtime/MenuTree.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"

bool CCorvantaChassis::sFailCreate = false;
bool CCorvantaChassis::sFailControlProcessor = false;

void CVirtualChassis::monitorBoards() {
    std::lock_guard<std::recursive_mutex> g(mLock);
    ++mMonitorPasses;
    monitorChassis();
}

void CVirtualChassis::setReferenceStatus(const CReferenceStatus* status) {
    if (!status) return;
    std::lock_guard<std::recursive_mutex> g(mLock);
    mReference = *status;
}

CReferenceStatus CVirtualChassis::getReferenceStatus() const {
    std::lock_guard<std::recursive_mutex> g(mLock);
    return mReference;
}

// The frame's Debug items go into this submenu.
CCorvantaChassis::CCorvantaChassis() { CMenuTree::instance().addSubMenu(0, "", "Debug"); }

CCorvantaChassis* CCorvantaChassis::createInstance() {
    if (sFailCreate) return nullptr;
    return new (std::nothrow) CCorvantaChassis();
}

// The control-processor board is the only board of the simulated frame:
// there is nothing else to find or load yet.
bool CCorvantaChassis::startControlProcessor() {
    if (sFailControlProcessor) return false;
    CControlProcessorBoard::instance().start(CMenuTree::instance());
    return true;
}
