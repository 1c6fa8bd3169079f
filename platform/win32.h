// The Win32 subset that the system's code calls, implemented on POSIX.
//
// Kernel objects (events, mutexes, semaphores, threads, files) are reached
// through HANDLE values. Objects created under one name are one object for
// the process: a second create returns a new handle to the existing object
// and sets ERROR_ALREADY_EXISTS. Waits block on condition variables; a
// woken waiter pays no polling interval.
//
// TerminateThread cannot stop a Linux thread at an arbitrary instruction.
// Here it is deferred cancellation: the target stops at its next wait point
// of this layer (WaitForSingleObject, Sleep, critical sections, the blocking
// socket calls), where the layer unwinds its stack (destructors run, locks
// held by RAII guards are released) and ends the thread with the given exit
// code. TerminateThread waits (up to 5 s) for the thread to end and answers
// FALSE (last error WAIT_TIMEOUT) when it is still running then; it stays
// marked and ends at its next wait point. Only threads started by this
// layer can be terminated. Prefer the
// tasks' own stop handshakes wherever a task is stopped.
#pragma once

#include <cstddef>
#include <cstdint>

typedef void* HANDLE;
typedef uint32_t DWORD;
typedef int BOOL;
typedef int32_t LONG;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef unsigned int UINT;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD STILL_ACTIVE = 259;
constexpr unsigned CREATE_SUSPENDED = 0x4;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DRIVE = 15;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_WRITE_FAULT = 29;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_DIR_NOT_EMPTY = 145;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD ERROR_NOT_OWNER = 288;
constexpr DWORD ERROR_TOO_MANY_POSTS = 298;

// ---- Kernel objects ------------------------------------------------------
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE h);
BOOL ResetEvent(HANDLE h);
// Releases the waiters present now (all of them for a manual-reset event,
// one for an auto-reset event) and leaves the event not signalled.
BOOL PulseEvent(HANDLE h);

// Recursive for its owner: each successful wait needs one ReleaseMutex.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name);
BOOL ReleaseMutex(HANDLE h);

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES sa, LONG initialCount, LONG maximumCount, LPCSTR name);
BOOL ReleaseSemaphore(HANDLE h, LONG releaseCount, LPLONG previousCount);

// WAIT_OBJECT_0 when signalled (acquired), WAIT_TIMEOUT, or WAIT_FAILED.
// INFINITE waits without limit; 0 only polls. A thread handle is signalled
// once its thread has ended. A mutex whose owner ended without releasing it
// is acquired with WAIT_ABANDONED.
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
BOOL CloseHandle(HANDLE h);

// ---- Critical sections (recursive) ---------------------------------------
struct CRITICAL_SECTION {
    void* impl;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);

// ---- Interlocked operations ----------------------------------------------
LONG InterlockedIncrement(volatile LONG* p);
LONG InterlockedDecrement(volatile LONG* p);
LONG InterlockedExchange(volatile LONG* p, LONG value);
LONG InterlockedExchangeAdd(volatile LONG* p, LONG value);
LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand);

// ---- Threads -------------------------------------------------------------
// The runtime's thread start. Returns the thread handle (0 on failure).
// A requested stack below what the host needs is raised to a safe floor.
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned (*start)(void*), void* arg,
                         unsigned initFlag, unsigned* threadId);
// The simple form: the handle is closed by the runtime when the thread
// ends; the result is only good for comparison with 0 (or -1 on failure).
uintptr_t _beginthread(void (*start)(void*), unsigned stackSize, void* arg);
DWORD ResumeThread(HANDLE h);
BOOL SetThreadPriority(HANDLE h, int priority);
int GetThreadPriority(HANDLE h);
BOOL TerminateThread(HANDLE h, DWORD exitCode);
BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode);
// A pseudo handle that names the calling thread.
HANDLE GetCurrentThread();
// The layer's small sequential thread identifier of the calling thread.
DWORD GetCurrentThreadId();
void Sleep(DWORD milliseconds);

// ---- Time ----------------------------------------------------------------
DWORD GetTickCount();
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);      // monotonic
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);  // ticks per second
namespace platform {
// Moves the performance counter on by ticks (never back, so it stays
// monotonic): the simulated frame's way to let long timers run out at once.
void advancePerformanceCounter(int64_t ticks);
}  // namespace platform

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
void GetLocalTime(SYSTEMTIME* t);
// Keeps an offset from the host clock inside the layer: the host clock is
// never changed. FALSE for a time that is not a valid date.
BOOL SetLocalTime(const SYSTEMTIME* t);

// ---- Environment and errors ----------------------------------------------
// Length of the value without its terminator when it fits; the size needed
// (with the terminator) when it does not; 0 when the variable is not set.
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
DWORD GetLastError();
void SetLastError(DWORD error);

namespace platform {
// Thrown by the layer's wait points in a thread that TerminateThread has
// marked; the layer's thread start catches it. Never catch it elsewhere.
struct ThreadTerminated {
    DWORD exitCode;
};
// Throws ThreadTerminated when the calling thread has been terminated.
void checkTerminated();
}  // namespace platform
