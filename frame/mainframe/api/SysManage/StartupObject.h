// The switcher application's start-up object: it makes the system resource
// manager, the HAL calculation model and the field task, and starts them.
#pragma once

#include <atomic>
#include <memory>

#include "frame/Thread.h"

class CFrameMsg;
class CMainHal;
class CParamString;
class CSystemConfig;
class HalCalc;

// The root of the object tree. Of the tree only the system configuration
// exists yet; every other target is not resolved.
class CSysResourceMgr {
public:
    CSysResourceMgr();
    ~CSysResourceMgr();
    // Signalled once the object tree is built.
    CEvent& getReadyEvent() { return mReady; }
    void start() { mStarted = true; }
    bool isStarted() const { return mStarted; }

    // Hands the message to its target: messages for the system configuration
    // (by device identifier) go to it; anything else answers
    // kIOCTargetNotResolved and changes nothing.
    uint32_t deliver(CFrameMsg& msg);
    // Raised once the application has finished an NV drain (event 600).
    bool isNVDrained() const { return mNVDrained.load(); }

    CSystemConfig* getSystemConfig() { return mSystemConfig.get(); }
    // kPIDVersionNumber of processor 0 (the frame).
    CParamString& getVersionNumberParam() { return *mVersionNumber; }

private:
    CEvent mReady;
    bool mStarted = false;
    std::atomic<bool> mNVDrained{false};
    std::unique_ptr<CSystemConfig> mSystemConfig;
    std::unique_ptr<CParamString> mVersionNumber;
};

// "FieldRate": the per-field work, once per field interrupt.
class CFieldRateTask : public CTask {
public:
    CFieldRateTask();
    void run() override;
};

class CStartupObject {
public:
    CStartupObject(int value, CMainHal* hal);
    ~CStartupObject();
    // Waits for the resource manager's ready signal, starts it and then the
    // field task with a 5000 ms handshake.
    void startApplication();

    CSysResourceMgr* getResourceMgr() { return mResourceMgr.get(); }
    HalCalc* getHalCalc() { return mHalCalc.get(); }
    CFieldRateTask* getFieldTask() { return mFieldTask.get(); }

    // Test hook: the frame's allocation of the object fails.
    static bool sFailCreate;
    // The frame's way of making one: null when it cannot be allocated.
    static CStartupObject* create(int value, CMainHal* hal);

private:
    CMainHal* mHal;
    CTaskHandshake mStartHandshake;
    CTaskHandshake mReadyHandshake;
    std::unique_ptr<CSysResourceMgr> mResourceMgr;
    std::unique_ptr<HalCalc> mHalCalc;
    std::unique_ptr<CFieldRateTask> mFieldTask;
};
