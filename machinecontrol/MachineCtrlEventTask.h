// Machine control's event side: the per-suite event queues that the
// resource manager embeds, and the "MachCtrlEvents" task that the field
// task signals.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/runtime/FixedQueue.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"

class CFrFeatureSrcMachinePool;
class CSysResourceMgr;

// A suite's machine-control events, in arrival order, under its own
// "MachineCtrlEventQMutex" (numbered per queue).
class CMachineCtrlEventQueue {
public:
    static constexpr int kCapacity = 64;

    CMachineCtrlEventQueue();
    // False, and the event dropped, when the queue is full.
    bool push(uint32_t event);
    // The oldest event; false when none waits.
    bool pop(uint32_t& event);
    int size();
    CMutex& getMutex() { return mMutex; }

private:
    CMutex mMutex;
    CFixedQueue<uint32_t, kCapacity> mEvents;
};

// The machine-control event queues of the two suites, which the resource
// manager above keeps and implements this for.
class CMachineCtrlQueues {
public:
    virtual ~CMachineCtrlQueues() = default;
    virtual CMachineCtrlEventQueue* getMachineCtrlEventQueue(int suite) = 0;
};

// Woken once per field. No machine acts on the events yet: each pass
// takes what both suites' queues hold.
class CMachineCtrlEventTask : public CTask {
public:
    CMachineCtrlEventTask(CMachineCtrlQueues* resourceMgr, CFrFeatureSrcMachinePool* pool, const char* name,
                          int priority);
    // The thread has ended before the task goes.
    ~CMachineCtrlEventTask() override;
    void run() override;

private:
    // Taken once when the task is made: the thread never calls into the
    // manager, whose derived parts may be going while the thread ends.
    CMachineCtrlEventQueue* mQueues[2] = {nullptr, nullptr};
    std::atomic<bool> mQuit{false};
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
