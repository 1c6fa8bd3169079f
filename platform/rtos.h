// The real-time OS calls beyond Win32: consoles, thread names and
// enumeration, memory statistics, the fatal-exception handler, process exit,
// the frame reset and the network device "ether0".
#pragma once

#include <functional>

#include "platform/win32.h"

// ---- consoles ------------------------------------------------------------
// Selects the console of the calling thread and answers the one it used
// before. ETS_CONSOLE_QUERY changes nothing and only answers.
constexpr int ETS_CONSOLE_QUERY = 3;
int EtsSelectConsole(int console);

// ---- thread names and enumeration ----------------------------------------
// Also the host thread's name (its first 15 characters).
BOOL EtsSetThreadDebugName(HANDLE thread, LPCSTR name);
BOOL EtsSetDebugName(LPCSTR name);  // the calling thread

// The debug name of any kernel object (an event, a mutex...): a label for
// diagnostics that, unlike a creation name, never makes two creates share
// one object. The getter copies it cut to size (terminator included) and
// answers FALSE for a handle that is not open.
BOOL EtsSetObjectDebugName(HANDLE object, LPCSTR name);
BOOL EtsGetObjectDebugName(HANDLE object, LPSTR buffer, DWORD size);

// Called once per live thread, in identifier order. Answers the number of
// threads seen.
typedef void (*ETS_THREAD_ENUM_PROC)(DWORD threadId, LPCSTR name, void* context);
int EtsEnumerateThreads(ETS_THREAD_ENUM_PROC proc, void* context);

#pragma pack(push, 4)
// The 92-byte internal information record of a thread.
struct ETS_THREAD_INFO {
    DWORD threadId;        // 0
    LONG priority;         // 4
    DWORD isCurrent;       // 8: 1 for the calling thread
    DWORD state;           // 12: 1 running
    char name[12];         // 16: first 11 characters of the name
    DWORD blockAddress;    // 28: low 32 bits of the block's address
    DWORD blockLength;     // 32: bytes of the block (the calling thread's live stack, else 0)
    DWORD stackSize;       // 36
    DWORD reserved[10];    // 40
    ULONGLONG blockAddress64;  // 80: the block's full address on this host
    DWORD reserved2;       // 88
};
#pragma pack(pop)
static_assert(sizeof(ETS_THREAD_INFO) == 92, "thread information record is 92 bytes");
// 1 when the thread exists and the record was filled, else 0.
int EtsReadThreadInternalInfoId(DWORD threadId, ETS_THREAD_INFO* info);

// ---- memory --------------------------------------------------------------
struct ETS_MEMORY_STATS {
    DWORD totalBytes;       // 0
    DWORD usedBytes;        // 1
    DWORD heapBytes;        // 2
    DWORD freeHeapBytes;    // 3: free heap within the arena
    DWORD heapInUseBytes;   // 4
    DWORD freeSystemBytes;  // 5: memory the heap can still take from the system
    DWORD reserved[2];
};
BOOL EtsGetMemoryStats(ETS_MEMORY_STATS* stats);
namespace platform {
// What EtsGetMemoryStats answers (default, or an empty hook: the host's
// figures). Tests replace it.
void setMemoryStatsHook(std::function<BOOL(ETS_MEMORY_STATS*)> hook);
}  // namespace platform

// ---- fatal exceptions ----------------------------------------------------
// The context record handed to an exception handler: fifteen 32-bit values.
struct ETS_EXCEPTION_CONTEXT {
    DWORD Ebp, Eax, Ebx, Ecx, Edx, Esi, Edi, Gs, Ds, Es, Interrupt, ErrorCode, Eip, Cs, Eflags;
};
constexpr int ETS_EXC_INVALID_OPCODE = 6;   // SIGILL
constexpr int ETS_EXC_STACK_FAULT = 12;     // stack overflow
constexpr int ETS_EXC_GENERAL_PROTECTION = 13;  // SIGSEGV, SIGBUS, SIGFPE
typedef void (*ETS_EXCEPTION_HANDLER)(ETS_EXCEPTION_CONTEXT* context);
// Installs the handler for one exception number (6, 12 or 13). It runs on
// the faulting thread (on an alternate stack, so that a stack overflow can
// be reported). TRUE on success.
BOOL EtsSetExceptionHandler(int exceptionNumber, ETS_EXCEPTION_HANDLER handler);

// ---- process end and frame reset -----------------------------------------
// Ends the process: standard output is flushed, then the exit hook runs.
void EtsExitProcess(int exitCode);
// Raises an access violation on the calling thread: the general-protection
// handler (EtsSetExceptionHandler) takes it.
void EtsRaiseAccessViolation();

namespace platform {
// The frame program's exit statuses: how it ended.
constexpr int kExitStopped = 0;      // stopped on request, everything ended in order
constexpr int kExitIncomplete = 1;   // could not start, or a stop that did not end in order
constexpr int kExitFault = 70;       // a fatal fault; the dump was written
constexpr int kExitFrameReset = 75;  // a frame reset: the program is to be started again

// What EtsExitProcess does in the end (default: _exit). Tests replace it.
void setExitProcessHook(std::function<void(int)> hook);
// What a frame reset does. Tests replace it. Default: print "Frame reset"
// on stderr, then, in a program that serves stop requests
// (installStopSignals), ask for an orderly stop with kExitFrameReset and
// return; otherwise end the process with kExitFrameReset at once.
void setFrameResetHook(std::function<void()> hook);
void frameReset();
// SIGINT, SIGTERM and SIGHUP ask for an orderly stop with kExitStopped; a second
// one while the stop runs ends the process at once with kExitIncomplete.
// They are ignored while an exception handler runs.
void installStopSignals();
// Asks for an orderly stop that ends with the status; the first request
// wins. Safe in a signal handler.
void requestStop(int status);
bool stopRequested();
// Blocks the calling thread until a stop is asked for (at once when one
// was): the sleep of a program whose main thread has nothing more to do.
void waitForStop();
// The status of the first request (kExitStopped while there is none).
int stopStatus();
// True once an exception handler runs: it ends the process, so an orderly
// stop must not end it first, and stop signals are ignored meanwhile.
bool isHandlingFault();
}  // namespace platform

// ---- network device -------------------------------------------------------
typedef void* ETS_DEVICE_HANDLE;

struct ETS_DEVICE_STATUS {
    DWORD size;     // set by the caller: 16
    DWORD flags;
    DWORD speed;    // Mbit/s
    DWORD isUp;     // 0 when the interface is down
};

struct ETS_DEVICE_CFG {
    DWORD size;
    char name[16];
    DWORD ipAddress;   // network byte order
    DWORD subnetMask;  // network byte order
    BYTE macAddress[6];
    WORD mtu;
};

struct ETS_STACK_CFG {
    DWORD size;
    DWORD defaultGateway;  // network byte order
    DWORD dnsServer;       // network byte order
};

// The device's handle, or null when the platform knows no such device.
ETS_DEVICE_HANDLE EtsTCPGetDeviceHandle(LPCSTR name);
// 0 on success.
int EtsTCPGetDeviceStatus(ETS_DEVICE_HANDLE device, ETS_DEVICE_STATUS* status);
// The device's configuration record (owned by the layer), or null.
const ETS_DEVICE_CFG* EtsTCPGetDeviceCfg(ETS_DEVICE_HANDLE device);
// 0 on success; configuring never touches the host's interfaces.
int EtsTCPConfigureDevice(ETS_DEVICE_HANDLE device, const ETS_DEVICE_CFG* cfg);
// 0 on success, -1 on failure (also when the setting ether0_up says the
// device does not come up).
int EtsTCPBringDeviceUp(ETS_DEVICE_HANDLE device);
int EtsTCPBringDeviceDown(ETS_DEVICE_HANDLE device);
// The stack's configuration record (owned by the layer), or null.
const ETS_STACK_CFG* EtsTCPGetStackCfg();
int EtsTCPSetStackCfg(const ETS_STACK_CFG* cfg);

namespace platform {
// Rebuilds the ether0 record from the settings (tests call it after
// changing ether0_* settings).
void resetNetworkDevice();
}  // namespace platform
