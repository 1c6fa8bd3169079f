#include "hal/CrashDumpTask.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>

#include "frame/runtime/ReportLogTask.h"
#include "hal/HalLinks.h"
#include "platform/rtos.h"

bool CCrashDumpTask::sFailCreate = false;
void (*CCrashDumpTask::sCrash)() = nullptr;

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

void CCrashDumpTask::poll() {
    mPolls.fetch_add(1);
    IHalBoardLinks* links = hallinks::boardLinks();
    if (links && links->bootSwitchFcnSelected(kCrashSelector)) {
        const int left = mCountdown.load();
        if (left >= 1) {
            std::printf("Operator-initiated system crash pending, in %d seconds\n", left);
            std::fflush(stdout);
            mCountdown.store(left - 1);
            return;
        }
        std::printf("Operator-initiated system crash!!!!\n");
        std::fflush(stdout);
        if (sCrash) {
            sCrash();
            return;
        }
        if (CReportLogTask* log = CReportLogTask::getExistingInstance()) log->requestFlush(true);
        EtsRaiseAccessViolation();
        return;
    }
    if (mCountdown.load() != kCountdownStart) {
        std::printf("Operator-initiated system crash averted\n");
        std::fflush(stdout);
    }
    mCountdown.store(kCountdownStart);
}
