#include "machinecontrol/MachineCtrlEventTask.h"

#include <new>

namespace {

CMachCtrlConnRetryTask* sConnRetry = nullptr;

}  // namespace

CMachineCtrlEventQueue::CMachineCtrlEventQueue() : mMutex(false, "MachineCtrlEventQMutex") {}

CMachineCtrlEventTask::CMachineCtrlEventTask(CSysResourceMgr*, CFrFeatureSrcMachinePool*, const char* name,
                                             int priority)
    : CTask(name, priority, 0, kThreadStackSize, 1000, 5000, 5000) {}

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
