#include "hal/CrashDumpTask.h"

#include <atomic>
#include <memory>
#include <new>

bool CCrashDumpTask::sFailCreate = false;

namespace {

std::atomic<CCrashDumpTask*> sTask{nullptr};

}  // namespace

CCrashDumpTask::CCrashDumpTask()
    : CTask(kTaskNames[kTaskCrashDump], kTaskPriorities[0], 0, kThreadStackSize, 1000, 5000, 5000) {}

bool CCrashDumpTask::create() {
    if (sTask.load() || sFailCreate) return false;
    CCrashDumpTask* task = new (std::nothrow) CCrashDumpTask();
    sTask.store(task);
    return task != nullptr;
}

CCrashDumpTask* CCrashDumpTask::getInstance() { return sTask.load(); }

void CCrashDumpTask::destroy() {
    CCrashDumpTask* task = sTask.exchange(nullptr);
    if (!task) return;
    if (task->isRunning()) {
        task->stopAndWait();
        // A stuck monitor still uses its object: keep it.
        if (!task->joinOrReport(task->getStopTimeout())) {
            keepForStuckThread(std::shared_ptr<CCrashDumpTask>(task));
            return;
        }
    }
    delete task;
}

void CCrashDumpTask::run() {
    confirmStart();
    // The wake event is the stop request.
    while (!mWakeEvent.wait(kPollMs)) poll();
    confirmStop();
}
