// The "DeviceSelection" task of a machine-control panel manager: mappers
// (and the manager on mapper 6's behalf) queue selection and release
// requests, signal the request event and return at once; the task serves
// them in arrival order on its own thread, so that taking a machine for a
// surface never holds up the panel scheduler.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"

class CMachineControlPanelManager;

struct DeviceSelectionRequest {
    // 1 select the device for the mapper, 0 release the mapper's machine;
    // any other value is removed unserved.
    uint16_t action = 0;
    uint16_t device = 0;
    uint16_t mapper = 0;
};

class CDeviceSelectionTask : public CTask {
public:
    CDeviceSelectionTask(CMachineControlPanelManager* owner, uint8_t managerIndex, const char* name, int priority,
                         DWORD runWaitMs, DWORD startTimeoutMs, DWORD stopTimeoutMs);
    // Stops and joins a running thread before the queue goes.
    ~CDeviceSelectionTask() override;
    // Serves the queue on each request event until it is stopped.
    void run() override;
    // A stop also sets the request event, the one the body waits on, so
    // that it sees its wake event.
    void wake() override;

    // Appends a copy; the producer signals the request event itself.
    void queueRequest(const DeviceSelectionRequest& request);
    void signalRequest() { mRequestEvent.set(); }
    // The front request, {0, 0, 0} when none waits.
    DeviceSelectionRequest frontRequest();
    void popRequest();
    bool isEmpty();
    // Requests taken off the queue so far, served or not.
    uint32_t getServedCount() const { return mServed.load(); }
    const char* getQueueMutexName() const { return mQueueMutex.getName(); }

private:
    void serveQueue();

    CMachineControlPanelManager* mOwner;
    CEvent mRequestEvent;
    CMutex mQueueMutex;
    std::deque<DeviceSelectionRequest> mQueue;
    std::atomic<uint32_t> mServed{0};
};
