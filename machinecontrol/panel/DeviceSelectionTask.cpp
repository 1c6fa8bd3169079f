/*
 * Carries out queued requests to take or release a machine on a thread of its own. A producer
 * appends a request and then sets the request event; run() sleeps on that event and has
 * serveQueue() work the queue off through the manager. The queue mutex is held for single accesses
 * to the queue only, so producers can append while a request is being served.
 */
#include "machinecontrol/panel/DeviceSelectionTask.h"

#include <string>

#include "machinecontrol/MachineControlPanelManager.h"

CDeviceSelectionTask::CDeviceSelectionTask(CMachineControlPanelManager* owner, uint8_t managerIndex,
                                           const char* name, int priority, DWORD runWaitMs, DWORD startTimeoutMs,
                                           DWORD stopTimeoutMs)
    : CTask(name, priority, 0, 5000, runWaitMs, startTimeoutMs, stopTimeoutMs),
      mOwner(owner),
      mQueueMutex(false, (std::string("DeviceSelectionQMutex") + char('0' + (managerIndex & 0x0F))).c_str()) {
    mRequestEvent.create(false, false);
}

// A thread killed here could hold the queue mutex: it is stopped and
// joined instead.
CDeviceSelectionTask::~CDeviceSelectionTask() {
    if (isRunning()) {
        stopAndWait();
        joinOrReport(getStopTimeout());
    }
    CSyncGuard guard(mQueueMutex, INFINITE);
    mQueue.clear();
}

void CDeviceSelectionTask::wake() {
    // The wake event has to come first: were the request event set before it, run() could wake,
    // find no stop and go back to sleep.
    CTask::wake();
    mRequestEvent.set();
}

void CDeviceSelectionTask::run() {
    confirmStart();
    for (;;) {
        if (!mRequestEvent.wait(INFINITE)) continue;
        // The stop is tested before the queue is served, so requests still waiting at that moment
        // stay unserved until the destructor clears them.
        if (mWakeEvent.wait(0)) break;
        serveQueue();
    }
    confirmStop();
}

// One wake serves every request queued so far, and those that come
// meanwhile. No lock is held while the manager works.
void CDeviceSelectionTask::serveQueue() {
    while (!isEmpty()) {
        const DeviceSelectionRequest request = frontRequest();
        if (mOwner && request.action == 1) mOwner->selectDevice(request.device, request.mapper);
        if (mOwner && request.action == 0) mOwner->deselectDevice(request.mapper);
        // Removed only after it was served, so isEmpty() stays false during the work. This relies
        // on no other thread popping meanwhile.
        popRequest();
        mServed.fetch_add(1);
    }
}

void CDeviceSelectionTask::queueRequest(const DeviceSelectionRequest& request) {
    CSyncGuard guard(mQueueMutex, INFINITE);
    mQueue.push_back(request);
}

DeviceSelectionRequest CDeviceSelectionTask::frontRequest() {
    CSyncGuard guard(mQueueMutex, INFINITE);
    return mQueue.empty() ? DeviceSelectionRequest() : mQueue.front();
}

void CDeviceSelectionTask::popRequest() {
    CSyncGuard guard(mQueueMutex, INFINITE);
    if (!mQueue.empty()) mQueue.pop_front();
}

bool CDeviceSelectionTask::isEmpty() {
    CSyncGuard guard(mQueueMutex, INFINITE);
    return mQueue.empty();
}
