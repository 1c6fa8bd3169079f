#include "frame/mainframe/api/SysManage/StartupObject.h"

#include <new>

#include "hal/MainHal.h"

bool CStartupObject::sFailCreate = false;

CSysResourceMgr::CSysResourceMgr() {
    mReady.create(true);
    // Nothing to build yet: the tree is ready at once.
    mReady.set();
}

CFieldRateTask::CFieldRateTask()
    : CTask(kTaskNames[kTaskFieldRate], kTaskPriorities[6], 0, kThreadStackSize, 1000, 5000, 5000) {}

void CFieldRateTask::run() {
    confirmStart();
    while (!mWakeEvent.wait(mRunWait)) {
    }
    confirmStop();
}

CStartupObject* CStartupObject::create(int value, CMainHal* hal) {
    if (sFailCreate) return nullptr;
    return new (std::nothrow) CStartupObject(value, hal);
}

CStartupObject::CStartupObject(int, CMainHal* hal)
    : mHal(hal),
      mResourceMgr(new CSysResourceMgr()),
      mHalCalc(new HalCalc()),
      mFieldTask(new CFieldRateTask()) {}

CStartupObject::~CStartupObject() {
    if (mFieldTask && mFieldTask->isRunning()) mFieldTask->stopAndWait();
}

void CStartupObject::startApplication() {
    mResourceMgr->getReadyEvent().wait(INFINITE);
    mResourceMgr->start();
    mFieldTask->startAndWait();
}
