#include "machinecontrol/MachineCtrlEventTask.h"

#include <new>

#include "frame/runtime/ReportFacility.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"

namespace {

constexpr DWORD kStackSize = 100000;

}  // namespace

// ---- queue ----

// Each queue its own mutex: the name carries a number.
CMachineCtrlEventQueue::CMachineCtrlEventQueue() : mMutex(false, perInstanceName("MachineCtrlEventQMutex").c_str()) {}

CMachineCtrlEventQueue::~CMachineCtrlEventQueue() = default;

bool CMachineCtrlEventQueue::push(const MachineEvent& event) {
    {
        CSyncGuard guard(mMutex, INFINITE);
        if (mCount < kCapacity) {
            mEvents[(mHead + mCount) % kCapacity] = event;
            ++mCount;
            return true;
        }
    }
    if (gGlobalReportFacility)
        gGlobalReportFacility->report(4, "Machine control event queue full: event %u for machine %u refused\n",
                                      unsigned(event.kind), unsigned(event.machine));
    return false;
}

MachineEvent CMachineCtrlEventQueue::front() {
    CSyncGuard guard(mMutex, INFINITE);
    return mCount > 0 ? mEvents[mHead] : MachineEvent();
}

void CMachineCtrlEventQueue::popFront() {
    CSyncGuard guard(mMutex, INFINITE);
    if (mCount == 0) return;
    mHead = (mHead + 1) % kCapacity;
    --mCount;
}

bool CMachineCtrlEventQueue::isEmpty() { return size() == 0; }

int CMachineCtrlEventQueue::size() {
    CSyncGuard guard(mMutex, INFINITE);
    return mCount;
}

int CMachineCtrlEventQueue::classify(const MachineEvent& event) {
    if (event.kind != MachineEvent::kBarrier) return kPlain;
    return size() - 1 < int(event.value3) ? kHold : kRelease;
}

// Only the event task counts: no lock.
bool CMachineCtrlEventQueue::holdAgain() {
    if (++mHeldPasses < kMaxHeldPasses) return true;
    mHeldPasses = 0;
    if (gGlobalReportFacility)
        gGlobalReportFacility->report(4, "Machine control gang barrier released after %d fields without its events\n",
                                      kMaxHeldPasses);
    return false;
}

// ---- task ----

CMachineCtrlEventTask::CMachineCtrlEventTask(CMachineCtrlQueues* resourceMgr, CFrFeatureSrcMachinePool* pool,
                                             const char* name, int priority)
    : CTask(name, priority, 0, kStackSize, 1000, 5000, 5000),
      mPool(pool),
      // Its own signal: objects of one name are one object, and another
      // tree's task (a frame made again while the last one's tree goes)
      // would take the set of this one's stop and leave it waiting.
      mSyncEvent(perInstanceName("MachineCtrlSyncEvent").c_str()),
      mMachineSignal("ExternalMachineSignalEvent") {
    for (int s = 0; s < 2 && resourceMgr; ++s) mQueues[s] = resourceMgr->getMachineCtrlEventQueue(s);
    mSyncEvent.create(false, false);
    mMachineSignal.create(true, false);
}

// Bounded as the other tasks' stops: a thread still held (in a machine's
// call) after the stop's time is reported by name and ended at its wait
// before the members it uses go.
CMachineCtrlEventTask::~CMachineCtrlEventTask() {
    if (!isRunning()) return;
    stopAndWait();
    if (!joinOrReport(getStopTimeout())) killAndWait();
}

void CMachineCtrlEventTask::wake() {
    CTask::wake();
    mSyncEvent.set();
}

void CMachineCtrlEventTask::signalField() {
    mSignals.fetch_add(1, std::memory_order_relaxed);
    mSyncEvent.set();
}

void CMachineCtrlEventTask::run() {
    confirmStart();
    for (;;) {
        mSyncEvent.wait(INFINITE);
        processQueues();
        if (mWakeEvent.wait(0)) break;
    }
    confirmStop();
}

void CMachineCtrlEventTask::processQueues() {
    for (CMachineCtrlEventQueue* queue : mQueues) {
        if (!queue) continue;
        while (!queue->isEmpty()) {
            const MachineEvent event = queue->front();
            const int kind = queue->classify(event);
            if (kind == CMachineCtrlEventQueue::kHold && queue->holdAgain()) break;
            if (event.kind == MachineEvent::kBarrier) queue->barrierGone();
            queue->popFront();
            if (kind == CMachineCtrlEventQueue::kHold) continue;
            if (kind == CMachineCtrlEventQueue::kPlain || kind == CMachineCtrlEventQueue::kRelease) dispatch(event);
        }
    }
    mPasses.fetch_add(1, std::memory_order_relaxed);
    mMachineSignal.pulse();
}

void CMachineCtrlEventTask::dispatch(const MachineEvent& event) {
    if (!mPool || event.machine < 1 || event.machine > CFrFeatureSrcMachinePool::kNumMachines) return;
    if (CLogicalSrcMachine* machine = mPool->getMachine(event.machine)) machine->handleMachineEvent(event);
}
