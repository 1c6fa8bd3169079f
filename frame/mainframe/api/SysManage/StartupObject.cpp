#include "frame/mainframe/api/SysManage/StartupObject.h"

#include <new>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/ResourceMgr.h"
#include "hal/MainHal.h"

bool CStartupObject::sFailCreate = false;

CSysResourceMgr::CSysResourceMgr()
    : mSystemConfig(new CSystemConfig(CFrameID(CFrameID(), 1))),
      mVersionNumber(new CParamString(kPIDVersionNumber, true, "Null")) {
    mReady.create(true);
    // Nothing more to build yet: the tree is ready at once.
    mReady.set();
}

CSysResourceMgr::~CSysResourceMgr() = default;

uint32_t CSysResourceMgr::deliver(CFrameMsg& msg) {
    if (msg.mTargetDID.getKind() == kDIDSystemConfig && mSystemConfig) return mSystemConfig->deliver(msg);
    return kIOCTargetNotResolved;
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
    if (ResourceMgr::instance() && ResourceMgr::instance()->getRoot() == mResourceMgr.get())
        ResourceMgr::attach(nullptr);
    if (mFieldTask && mFieldTask->isRunning()) mFieldTask->stopAndWait();
}

void CStartupObject::startApplication() {
    mResourceMgr->getReadyEvent().wait(INFINITE);
    mResourceMgr->start();
    ResourceMgr::attach(mResourceMgr.get());
    mFieldTask->startAndWait();
}
