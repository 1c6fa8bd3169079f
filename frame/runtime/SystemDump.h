// The fatal-exception handler and the system dump: one file per thread in
// C:\DUMP\DUMP0 (THRED<id>.bin) and CUR-THR.TXT naming the faulting thread.
#pragma once

#include "platform/rtos.h"
#include "platform/win32.h"

class CStatusLeds;

// Reports the fault and the registers, writes the dump and the log, and
// ends the process through EtsExitProcess with platform::kExitFault. Does
// not return.
void ExceptionHandler(ETS_EXCEPTION_CONTEXT* context);

// 0: the dump root (and the subdirectory, when one is given, as "\DUMP0")
// exists as a directory or was made; 1: making one failed; 2: a path
// exists but is not a directory. The folders are resolved afresh, and a
// later dump writes to them.
int makeDumpDirectory(const char* subdirectory);

class CSystemDump {
public:
    // Made on the first call, which also prepares the dump root and resolves
    // the dump's folders (a fault resolves nothing: see dump).
    static CSystemDump* getInstance();

    // Writes the dump, showing progress on the LEDs (none: shown nowhere).
    // Runs inside the fault's signal handler: allocates nothing.
    void dump(CStatusLeds* leds);
    // One thread of the enumeration.
    static void dumpThread(DWORD threadId, LPCSTR name);

    static bool isDirectoryReady();
    static bool hasDumpFailed();

    // The program's status-LED object, which the exception handler passes
    // to the dump.
    static void setProgramStatusLeds(CStatusLeds* leds);
    static CStatusLeds* getProgramStatusLeds();

    // The handler's pauses (3000 ms each); tests pass a shorter sleep.
    typedef void (*SleepFunction)(DWORD ms);
    static void setHandlerSleep(SleepFunction f);

private:
    CSystemDump() = default;
};

constexpr DWORD kDumpMinimumFreeBytes = 50000;
constexpr DWORD kMaxDumpedThreadId = 999;
