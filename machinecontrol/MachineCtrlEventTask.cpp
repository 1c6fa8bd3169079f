#include "machinecontrol/MachineCtrlEventTask.h"

#include <new>


namespace {

CMachCtrlConnRetryTask* sConnRetry = nullptr;

}  // namespace

// Each queue its own mutex: the name carries a number.
CMachineCtrlEventQueue::CMachineCtrlEventQueue() : mMutex(false, perInstanceName("MachineCtrlEventQMutex").c_str()) {}

bool CMachineCtrlEventQueue::push(uint32_t event) {
    CSyncGuard guard(mMutex, INFINITE);
    return mEvents.push(event);
}

bool CMachineCtrlEventQueue::pop(uint32_t& event) {
    CSyncGuard guard(mMutex, INFINITE);
    return mEvents.pop(event);
}

int CMachineCtrlEventQueue::size() {
    CSyncGuard guard(mMutex, INFINITE);
    return mEvents.size();
}

CMachineCtrlEventTask::CMachineCtrlEventTask(CMachineCtrlQueues* resourceMgr, CFrFeatureSrcMachinePool*,
                                             const char* name, int priority)
    : CTask(name, priority, 0, kThreadStackSize, 1000, 5000, 5000) {
    for (int s = 0; s < 2 && resourceMgr; ++s) mQueues[s] = resourceMgr->getMachineCtrlEventQueue(s);
}

CMachineCtrlEventTask::~CMachineCtrlEventTask() {
    if (!isRunning()) return;
    mQuit = true;
    stopAndWait();
    while (isRunning()) Sleep(1);
}

void CMachineCtrlEventTask::run() {
    confirmStart();
    while (!mQuit && !mStopHandshake.load()) {
        mWakeEvent.wait(mRunWait);
        uint32_t event = 0;
        for (CMachineCtrlEventQueue* queue : mQueues)
            while (queue && queue->pop(event)) {
            }
    }
    confirmStop();
}

CMachCtrlConnRetryTask* CMachCtrlConnRetryTask::createInstance(const char* name, int priority) {
    if (!sConnRetry) sConnRetry = new (std::nothrow) CMachCtrlConnRetryTask(name, priority);
    return sConnRetry;
}

CMachCtrlConnRetryTask* CMachCtrlConnRetryTask::instance() { return sConnRetry; }

void CMachCtrlConnRetryTask::destroyInstance() {
    delete sConnRetry;
    sConnRetry = nullptr;
}

CMachCtrlConnRetryTask::CMachCtrlConnRetryTask(const char* name, int priority)
    : CTask(name, priority, 0, kThreadStackSize, 1000, 5000, 5000) {}
