// The switcher application's start-up object: it makes the system resource
// manager, the HAL calculation model and the field task, and starts them.
#pragma once

#include <memory>

#include "frame/runtime/Thread.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

class CMainHal;
class HalCalc;

class CStartupObject {
public:
    CStartupObject(int value, CMainHal* hal);
    ~CStartupObject();
    // Waits for the resource manager's ready signal, starts it and then the
    // field task with a 5000 ms handshake.
    void startApplication();
    // The "Display Re-entries" page: each M/E side's heading, then its
    // re-entry source's key settings (custom action 5); nothing before the
    // facade exists.
    void dumpMEReentries();

    CSysResourceMgr* getResourceMgr() { return mResourceMgr.get(); }
    HalCalc* getHalCalc() { return mHalCalc.get(); }
    CFieldRateTask* getFieldTask() { return mFieldTask.get(); }

    // Test hook: the frame's allocation of the object fails.
    static bool sFailCreate;
    // The frame's way of making one: null when it cannot be allocated.
    static CStartupObject* create(int value, CMainHal* hal);

private:
    // Both handshakes exist before the resource manager, which signals the
    // ready handshake while it is being built.
    CTaskHandshake mStartHandshake;
    CTaskHandshake mReadyHandshake;
    CMainHal* mHal;
    std::unique_ptr<CSysResourceMgr> mResourceMgr;
    std::unique_ptr<HalCalc> mHalCalc;
    std::unique_ptr<CFieldRateTask> mFieldTask;
};
