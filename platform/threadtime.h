// The real-time OS's thread time accounting: how much processor time each
// thread took while counting was on, in microseconds, and the file-system
// selection of its file calls.
//
// Counting measures each live thread's own CPU clock: a reset forgets every
// count, enabling takes each thread's clock as its start, disabling adds
// what each thread ran since then (a thread started meanwhile counts from
// its start). Counts add up over several enable/disable windows until the
// next reset.
#pragma once

#include <functional>

#include "platform/win32.h"

BOOL EtsResetThreadTimeCounts();
// FALSE while counting is already on.
BOOL EtsEnableThreadTimeCounting();
// FALSE while counting is off.
BOOL EtsDisableThreadTimeCounting();

// Called once per live thread, in identifier order, with its count.
typedef void (*ETS_THREAD_TIME_PROC)(DWORD threadId, LPCSTR name, ULONGLONG microseconds, void* context);
// The number of threads seen, or -1 when proc is null.
int EtsEnumerateThreadTimeCounts(ETS_THREAD_TIME_PROC proc, void* context);

// The file system of the calling program's file calls: only the disk
// (drive C) exists, so every selection answers TRUE and changes nothing.
constexpr int ETS_FILESYS_DISK = 1;
BOOL EtsSelectFileSystem(int fileSystem);

namespace platform {
// What a thread's CPU clock reads, in microseconds (default, or an empty
// hook: the thread's own clock; false when it cannot be read). Tests
// replace it.
void setThreadClockHook(std::function<bool(DWORD threadId, ULONGLONG& microseconds)> hook);
}  // namespace platform
