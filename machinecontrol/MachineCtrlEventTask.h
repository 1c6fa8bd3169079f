// Machine control's event side: the per-suite event queues that the
// resource manager embeds, and the "MachCtrlEvents" task that the field
// task signals once per field, so that machine commands reach their devices
// in step with the video.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"
#include "machinecontrol/MachineEvent.h"

class CFrFeatureSrcMachinePool;

// A suite's machine-control events, first in first out, by value, under
// its own "MachineCtrlEventQMutex" (numbered per queue). The mutex is held
// only while one event is copied in or out.
class CMachineCtrlEventQueue {
public:
    static constexpr int kCapacity = 256;
    enum eClass { kPlain = 0, kHold = 1, kRelease = 2 };

    CMachineCtrlEventQueue();
    ~CMachineCtrlEventQueue();
    // False, with a level-4 report, when the queue is full.
    bool push(const MachineEvent& event);
    // A copy of the oldest event; the default event when none waits.
    MachineEvent front();
    // Drops the oldest event; nothing when none waits.
    void popFront();
    bool isEmpty();
    int size();
    // A barrier holds while fewer than its value3 events stand behind it.
    int classify(const MachineEvent& event);
    CMutex& getMutex() { return mMutex; }
    // Passes a barrier has held the queue; at kMaxHeldPasses it is let go
    // with a level-4 report, so one missing event cannot stall the suite.
    static constexpr int kMaxHeldPasses = 60;
    // True when the barrier must still hold.
    bool holdAgain();
    void barrierGone() { mHeldPasses = 0; }

private:
    int mHeldPasses = 0;
    CMutex mMutex;
    MachineEvent mEvents[kCapacity];
    int mHead = 0;
    int mCount = 0;
};

// The machine-control event queues of the two suites, which the resource
// manager above keeps and implements this for.
class CMachineCtrlQueues {
public:
    virtual ~CMachineCtrlQueues() = default;
    virtual CMachineCtrlEventQueue* getMachineCtrlEventQueue(int suite) = 0;
};

// One pass per field signal: suite 1's queue, then suite 2's, each event
// handed to the logical machine it names; then "ExternalMachineSignalEvent"
// is pulsed, which releases the machines' send tasks.
class CMachineCtrlEventTask : public CTask {
public:
    CMachineCtrlEventTask(CMachineCtrlQueues* resourceMgr, CFrFeatureSrcMachinePool* pool, const char* name,
                          int priority);
    // The thread has ended before the task goes: stopped within the stop's
    // time, or reported and ended at its wait.
    ~CMachineCtrlEventTask() override;
    void run() override;
    // A stop also sets the field signal: with the field task already
    // stopped no signal would come and the task could not be joined.
    void wake() override;

    // Sets this task's "MachineCtrlSyncEvent<n>"; the field task calls it
    // every field.
    void signalField();
    // One pass over both queues, then the pulse.
    void processQueues();
    // To the pool's machine with the event's id (1 to 38); others ignored.
    void dispatch(const MachineEvent& event);

    uint32_t getSignalCount() const { return mSignals.load(); }
    uint32_t getPassCount() const { return mPasses.load(); }
    CEvent& getSyncEvent() { return mSyncEvent; }
    CEvent& getMachineSignalEvent() { return mMachineSignal; }

private:
    // Taken once when the task is made: the thread never calls into the
    // manager, whose derived parts may be going while the thread ends.
    CMachineCtrlEventQueue* mQueues[2] = {nullptr, nullptr};
    CFrFeatureSrcMachinePool* mPool;
    CEvent mSyncEvent;
    CEvent mMachineSignal;
    std::atomic<uint32_t> mSignals{0};
    std::atomic<uint32_t> mPasses{0};
};
