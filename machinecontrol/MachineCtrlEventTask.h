// Machine control's event side: the per-suite event queues that the
// resource manager embeds, and the "MachCtrlEvents" task that the field
// task signals.
#pragma once

#include <cstdint>

#include "frame/SyncObjects.h"
#include "frame/Thread.h"

class CFrFeatureSrcMachinePool;
class CSysResourceMgr;

class CMachineCtrlEventQueue {
public:
    CMachineCtrlEventQueue();

private:
    CMutex mMutex;
};

class CMachineCtrlEventTask : public CTask {
public:
    CMachineCtrlEventTask(CSysResourceMgr* resourceMgr, CFrFeatureSrcMachinePool* pool, const char* name,
                          int priority);
};

// The disk-recorder availability task ("MachCtrlConnRetry"): one per
// program.
class CMachCtrlConnRetryTask : public CTask {
public:
    // Creates the singleton on the first call; null when it cannot be
    // allocated.
    static CMachCtrlConnRetryTask* createInstance(const char* name, int priority);
    static CMachCtrlConnRetryTask* instance();
    // Deletes the singleton (its owner's teardown).
    static void destroyInstance();

private:
    CMachCtrlConnRetryTask(const char* name, int priority);
};
