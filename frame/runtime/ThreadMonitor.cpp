#include "frame/runtime/ThreadMonitor.h"

const HANDLE ThreadMonitorMutex = CreateMutexA(nullptr, FALSE, "ThreadMonitorMutex");

namespace {

// Closes the mutex once, at exit. Made after the mutex (and so after the
// platform's handle table), it is destroyed before them.
struct CThreadMonitorMutexCloser {
    ~CThreadMonitorMutexCloser() {
        if (ThreadMonitorMutex) CloseHandle(ThreadMonitorMutex);
    }
} sCloser;

}  // namespace
