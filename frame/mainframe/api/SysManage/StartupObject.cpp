#include "frame/mainframe/api/SysManage/StartupObject.h"

#include <new>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/ResourceMgr.h"
#include "hal/MainHal.h"

bool CStartupObject::sFailCreate = false;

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
      mResourceMgr(new CSysResourceMgr(&mReadyHandshake)),
      mHalCalc(new HalCalc()),
      mFieldTask(new CFieldRateTask()) {}

CStartupObject::~CStartupObject() {
    if (mFieldTask && mFieldTask->isRunning()) mFieldTask->stopAndWait();
}

void CStartupObject::startApplication() {
    mReadyHandshake.mTimeout = INFINITE;
    mReadyHandshake.mEvent.wait(INFINITE);
    mResourceMgr->startSystem();
    mFieldTask->startAndWait();
}
