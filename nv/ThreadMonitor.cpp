#include "nv/ThreadMonitor.h"

const HANDLE ThreadMonitorMutex = CreateMutexA(nullptr, FALSE, "ThreadMonitorMutex");
