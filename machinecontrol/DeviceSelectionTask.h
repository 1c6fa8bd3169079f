// The "DeviceSelection" task of a machine-control panel manager: mappers
// (and the manager on mapper 6's behalf) queue selection and release
// requests and return at once; the task serves them in arrival order on its
// own thread, so that taking a machine for a surface never holds up the
// panel scheduler.
#pragma once

#include <cstdint>
#include <deque>

#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"

class CMachineControlPanelManager;

struct DeviceSelectionRequest {
    // 1 select the device for the mapper, 0 release the mapper's machine;
    // any other value is dropped unserved.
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
    void run() override;
    // A stop also sets the request event, which is the one the body waits on.
    void wake() override;

    // Queues a copy and signals the request event.
    void queueRequest(const DeviceSelectionRequest& request);
    // The front request, {0, 0, 0} when none waits.
    DeviceSelectionRequest frontRequest();
    void popRequest();
    bool isEmpty();
    // Requests served (or dropped) so far.
    uint32_t getServedCount() const { return mServed.load(); }

private:
    void serveQueue();

    CMachineControlPanelManager* mOwner;
    CEvent mRequestEvent;
    CMutex mQueueMutex;
    std::deque<DeviceSelectionRequest> mQueue;
    std::atomic<uint32_t> mServed{0};
};
