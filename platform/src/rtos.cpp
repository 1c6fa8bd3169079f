#include "platform/rtos.h"

#include <arpa/inet.h>
#include <malloc.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/sysinfo.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/settings.h"
#include "platform/src/kobject.h"
#include "platform/src/threadrec.h"

using namespace platform::detail;

// ---- consoles ------------------------------------------------------------
int EtsSelectConsole(int console) {
    ThreadRec& r = currentThread();
    int was = r.console;
    if (console != ETS_CONSOLE_QUERY) r.console = console;
    return was;
}

// ---- thread names and enumeration ----------------------------------------
namespace {
void nameThread(ThreadRec& rec, LPCSTR name) {
    {
        std::lock_guard<std::mutex> g(rec.m);
        rec.name = name ? name : "";
    }
    char host[16];
    std::snprintf(host, sizeof host, "%s", name ? name : "");
    if (unsigned long id = rec.pthreadId.load()) pthread_setname_np(static_cast<pthread_t>(id), host);
}
}  // namespace

BOOL EtsSetThreadDebugName(HANDLE thread, LPCSTR name) {
    if (thread == GetCurrentThread()) {
        nameThread(currentThread(), name);
        return TRUE;
    }
    auto rec = threadRecOfHandle(thread);
    if (!rec) return FALSE;
    nameThread(*rec, name);
    return TRUE;
}

BOOL EtsSetDebugName(LPCSTR name) {
    nameThread(currentThread(), name);
    return TRUE;
}

BOOL EtsSetObjectDebugName(HANDLE object, LPCSTR name) {
    auto o = platform::detail::lookup(object);
    if (!o) return FALSE;
    std::lock_guard<std::mutex> g(o->m);
    o->debugName = name ? name : "";
    return TRUE;
}

BOOL EtsGetObjectDebugName(HANDLE object, LPSTR buffer, DWORD size) {
    auto o = platform::detail::lookup(object);
    if (!o || !buffer || size == 0) return FALSE;
    std::lock_guard<std::mutex> g(o->m);
    size_t n = std::min<size_t>(o->debugName.size(), size - 1);
    std::memcpy(buffer, o->debugName.data(), n);
    buffer[n] = '\0';
    return TRUE;
}

// Allocates nothing: the fault handler enumerates the threads from inside a
// signal handler. Identifiers come in batches from the registry, names are
// copied into a fixed buffer.
int EtsEnumerateThreads(ETS_THREAD_ENUM_PROC proc, void* context) {
    constexpr size_t kBatch = 64;
    DWORD ids[kBatch];
    int seen = 0;
    DWORD after = 0;
    for (;;) {
        size_t n = platform::detail::liveThreadIds(after, ids, kBatch);
        for (size_t i = 0; i < n; ++i) {
            auto t = threadById(ids[i]);
            if (!t) continue;
            char name[128];
            {
                std::lock_guard<std::mutex> g(t->m);
                std::snprintf(name, sizeof name, "%s", t->name.c_str());
            }
            ++seen;
            if (proc) proc(t->id, name, context);
        }
        if (n < kBatch) return seen;
        after = ids[n - 1];
    }
}

int EtsReadThreadInternalInfoId(DWORD threadId, ETS_THREAD_INFO* info) {
    if (!info) return 0;
    auto rec = threadById(threadId);
    if (!rec) return 0;
    std::memset(info, 0, sizeof *info);
    info->threadId = rec->id;
    info->priority = rec->priority;
    info->state = 1;
    {
        std::lock_guard<std::mutex> g(rec->m);
        std::snprintf(info->name, sizeof info->name, "%s", rec->name.c_str());
    }
    info->stackSize = static_cast<DWORD>(rec->stackSize);
    if (rec.get() == &currentThread()) {
        info->isCurrent = 1;
        // The live part of the stack, up to its top, at most 256 KiB: from
        // here, or, when an exception handler runs on the alternate stack,
        // from where the fault interrupted the thread.
        char here;
        uintptr_t base = rec->stackBase;
        uintptr_t top = base + rec->stackSize;
        uintptr_t low = reinterpret_cast<uintptr_t>(&here);
        if ((low < base || low >= top) && rec->faultStackPointer) low = std::max(rec->faultStackPointer, base);
        if (base && low >= base && low < top) {
            size_t len = std::min<size_t>(top - low, 256 * 1024);
            info->blockAddress64 = low;
            info->blockAddress = static_cast<DWORD>(low);
            info->blockLength = static_cast<DWORD>(len);
        }
    }
    return 1;
}

// ---- memory --------------------------------------------------------------
namespace {
std::mutex gMemoryStatsLock;
std::function<BOOL(ETS_MEMORY_STATS*)>& memoryStatsHook() {
    static auto* hook = new std::function<BOOL(ETS_MEMORY_STATS*)>();
    return *hook;
}
// The kernel's MemAvailable estimate (0: none). Reading /proc/meminfo costs
// far more than the heap figures, and the estimate moves slowly, so one
// reading serves every caller for a short while; the heap stays live.
constexpr int64_t kSystemAvailableMaxAgeNs = 100 * 1000 * 1000;
std::atomic<unsigned long long> gSystemAvailable{0};
std::atomic<int64_t> gSystemAvailableReadAt{INT64_MIN};

unsigned long long readSystemAvailable() {
    unsigned long long bytes = 0;
    if (FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
        char line[128];
        unsigned long long kb = 0;
        while (std::fgets(line, sizeof line, meminfo))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                bytes = kb * 1024;
                break;
            }
        std::fclose(meminfo);
    }
    return bytes;
}

unsigned long long systemAvailableBytes() {
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
    const int64_t readAt = gSystemAvailableReadAt.load(std::memory_order_acquire);
    if (readAt != INT64_MIN && now - readAt < kSystemAvailableMaxAgeNs)
        return gSystemAvailable.load(std::memory_order_relaxed);
    const unsigned long long bytes = readSystemAvailable();
    gSystemAvailable.store(bytes, std::memory_order_relaxed);
    gSystemAvailableReadAt.store(now, std::memory_order_release);
    return bytes;
}
}  // namespace

namespace platform {
void setMemoryStatsHook(std::function<BOOL(ETS_MEMORY_STATS*)> hook) {
    std::lock_guard<std::mutex> g(gMemoryStatsLock);
    memoryStatsHook() = std::move(hook);
}
}  // namespace platform

BOOL EtsGetMemoryStats(ETS_MEMORY_STATS* stats) {
    if (!stats) return FALSE;
    std::memset(stats, 0, sizeof *stats);
    {
        std::lock_guard<std::mutex> g(gMemoryStatsLock);
        if (memoryStatsHook()) return memoryStatsHook()(stats);
    }
    struct mallinfo2 mi = mallinfo2();
    struct sysinfo si;
    if (sysinfo(&si) != 0) return FALSE;
    auto clamp = [](unsigned long long v) { return static_cast<DWORD>(v > 0xFFFFFFFFull ? 0xFFFFFFFFull : v); };
    stats->totalBytes = clamp(static_cast<unsigned long long>(si.totalram) * si.mem_unit);
    stats->usedBytes = clamp(static_cast<unsigned long long>(si.totalram - si.freeram) * si.mem_unit);
    stats->heapBytes = clamp(mi.arena + mi.hblkhd);
    stats->freeHeapBytes = clamp(mi.fordblks);
    stats->heapInUseBytes = clamp(mi.uordblks + mi.hblkhd);
    // What the system can still give: the kernel's estimate, which counts the
    // page cache it would drop; the free pages alone where there is none.
    unsigned long long systemFree = static_cast<unsigned long long>(si.freeram) * si.mem_unit;
    if (const unsigned long long available = systemAvailableBytes()) systemFree = available;
    stats->freeSystemBytes = clamp(systemFree);
    return TRUE;
}

// ---- fatal exceptions ----------------------------------------------------
namespace {
ETS_EXCEPTION_HANDLER gHandlers[32];
std::mutex gExcLock;
bool gSignalsInstalled = false;
// Set while an exception handler runs: it ends the process, nothing else
// may end it meanwhile.
std::atomic<bool> gHandlingFault{false};

int exceptionOf(int sig, siginfo_t* info) {
    if (sig == SIGILL) return ETS_EXC_INVALID_OPCODE;
    if (sig == SIGSEGV) {
        ThreadRec& r = currentThread();
        uintptr_t a = reinterpret_cast<uintptr_t>(info->si_addr);
        uintptr_t base = r.stackBase;
        // A fault just below the stack (in its guard area) is an overflow.
        if (base && a < base + 4096 && a + 256 * 1024 >= base) return ETS_EXC_STACK_FAULT;
    }
    return ETS_EXC_GENERAL_PROTECTION;
}

void onFatalSignal(int sig, siginfo_t* info, void* uc) {
    int exc = exceptionOf(sig, info);
    ETS_EXCEPTION_HANDLER h = gHandlers[exc];
    if (h) {
        gHandlingFault.store(true);
        ETS_EXCEPTION_CONTEXT c{};
#if defined(__x86_64__)
        const greg_t* g = static_cast<ucontext_t*>(uc)->uc_mcontext.gregs;
        c.Ebp = static_cast<DWORD>(g[REG_RBP]);
        c.Eax = static_cast<DWORD>(g[REG_RAX]);
        c.Ebx = static_cast<DWORD>(g[REG_RBX]);
        c.Ecx = static_cast<DWORD>(g[REG_RCX]);
        c.Edx = static_cast<DWORD>(g[REG_RDX]);
        c.Esi = static_cast<DWORD>(g[REG_RSI]);
        c.Edi = static_cast<DWORD>(g[REG_RDI]);
        c.ErrorCode = static_cast<DWORD>(g[REG_ERR]);
        c.Eip = static_cast<DWORD>(g[REG_RIP]);
        c.Cs = static_cast<DWORD>(g[REG_CSGSFS] & 0xFFFF);
        c.Gs = static_cast<DWORD>((g[REG_CSGSFS] >> 16) & 0xFFFF);
        c.Eflags = static_cast<DWORD>(g[REG_EFL]);
        currentThread().faultStackPointer = static_cast<uintptr_t>(g[REG_RSP]);
#else
        (void)uc;
#endif
        c.Interrupt = static_cast<DWORD>(exc);
        h(&c);
    }
    // The handler normally ends the process; if it returns, die as the
    // signal would.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

namespace platform {
namespace detail {
// The thread's own alternate stack, large enough for the fatal-exception
// handler. A stack already in place (a runtime's per-thread one, such as a
// sanitizer's) is put back when the thread ends, so that its owner frees it
// as it expects: left displaced, one would be lost with every thread.
void installAltStack() {
    struct AltStack {
        void* mem = nullptr;
        stack_t previous{};
        ~AltStack() {
            if (!mem) return;
            stack_t back{};
            if (previous.ss_flags & SS_DISABLE) {
                back.ss_flags = SS_DISABLE;
            } else {
                back.ss_sp = previous.ss_sp;
                back.ss_size = previous.ss_size;
            }
            sigaltstack(&back, nullptr);
            std::free(mem);
        }
    };
    thread_local AltStack alt;
    if (alt.mem) return;
    static const size_t kSize = 128 * 1024;
    stack_t previous{};
    if (sigaltstack(nullptr, &previous) != 0) previous.ss_flags = SS_DISABLE;
    void* mem = std::malloc(kSize);
    if (!mem) return;
    stack_t ss{};
    ss.ss_sp = mem;
    ss.ss_size = kSize;
    if (sigaltstack(&ss, nullptr) != 0) {
        std::free(mem);
        return;
    }
    alt.previous = previous;
    alt.mem = mem;
}
}  // namespace detail
}  // namespace platform

namespace {
std::function<void(int)>& exitHook();
std::function<void()>& resetHook();
}  // namespace

BOOL EtsSetExceptionHandler(int exceptionNumber, ETS_EXCEPTION_HANDLER handler) {
    if (exceptionNumber != ETS_EXC_INVALID_OPCODE && exceptionNumber != ETS_EXC_STACK_FAULT &&
        exceptionNumber != ETS_EXC_GENERAL_PROTECTION)
        return FALSE;
    std::lock_guard<std::mutex> g(gExcLock);
    gHandlers[exceptionNumber] = handler;
    platform::detail::installAltStack();
    // A handler ends the process through these; their first use registers
    // their destruction, which allocates, so it must not happen in a signal.
    exitHook();
    resetHook();
    if (!gSignalsInstalled) {
        struct sigaction sa{};
        sa.sa_sigaction = onFatalSignal;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) sigaction(sig, &sa, nullptr);
        gSignalsInstalled = true;
    }
    return TRUE;
}

// ---- process end and frame reset -----------------------------------------
namespace {
std::mutex gHookLock;
std::function<void(int)>& exitHook() {
    static std::function<void(int)> h;
    return h;
}
std::function<void()>& resetHook() {
    static std::function<void()> h;
    return h;
}
// Set once the program serves stop requests (installStopSignals).
std::atomic<bool> gStopServed{false};
}  // namespace

void EtsRaiseAccessViolation() { raise(SIGSEGV); }

void EtsExitProcess(int exitCode) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::function<void(int)> h;
    {
        std::lock_guard<std::mutex> g(gHookLock);
        h = exitHook();
    }
    if (h) {
        h(exitCode);
        return;
    }
    _exit(exitCode);
}

namespace platform {
void setExitProcessHook(std::function<void(int)> hook) {
    std::lock_guard<std::mutex> g(gHookLock);
    exitHook() = std::move(hook);
}
void setFrameResetHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> g(gHookLock);
    resetHook() = std::move(hook);
}
void frameReset() {
    std::function<void()> h;
    {
        std::lock_guard<std::mutex> g(gHookLock);
        h = resetHook();
    }
    if (h) {
        h();
        return;
    }
    std::fflush(stdout);
    std::fprintf(stderr, "Frame reset\n");
    // The program's own stop ends it, as soon as its main thread sees the
    // request; the caller goes on until then.
    if (gStopServed.load()) {
        requestStop(kExitFrameReset);
        return;
    }
    _exit(kExitFrameReset);
}

namespace {
// -1: no stop asked for; otherwise the status of the first request.
std::atomic<int> gStopStatus{-1};
static_assert(std::atomic<int>::is_always_lock_free, "the stop request is set in signal handlers");

// Posted once by the first stop request (sem_post is safe in a signal
// handler); waitForStop passes it on to the next waiter.
sem_t& stopSignal() {
    static sem_t s;
    static const bool made = sem_init(&s, 0, 0) == 0;
    (void)made;
    return s;
}
const bool gStopSignalMade = (stopSignal(), true);

void onStopSignal(int) {
    // The handler of a fault writes the dump and ends the process itself.
    if (gHandlingFault.load()) return;
    int none = -1;
    if (gStopStatus.compare_exchange_strong(none, kExitStopped)) {
        sem_post(&stopSignal());
        return;
    }
    // Asked again while the orderly stop runs: the person wants out now.
    static const char kText[] = "\nFrame program ended without its orderly stop\n";
    ssize_t n = write(2, kText, sizeof kText - 1);
    (void)n;
    _exit(kExitIncomplete);
}
}  // namespace

void installStopSignals() {
    struct sigaction sa{};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // A closed terminal stops the program in order, its saves written.
    sigaction(SIGHUP, &sa, nullptr);
    // A write to a peer or reader that went away (a serial far end's socket,
    // the console's pipe) fails with EPIPE instead of ending the program
    // without its orderly stop and the saves it writes.
    signal(SIGPIPE, SIG_IGN);
    gStopServed.store(true);
}

void requestStop(int status) {
    int none = -1;
    if (gStopStatus.compare_exchange_strong(none, status)) sem_post(&stopSignal());
}

bool stopRequested() { return gStopStatus.load() >= 0; }

void waitForStop() {
    // A request is never withdrawn: once posted, the signal stays posted.
    while (!stopRequested()) {
        if (sem_wait(&stopSignal()) == 0) {
            sem_post(&stopSignal());
            return;
        }
        // EINTR: a signal handler ran; wait again.
    }
}

bool isHandlingFault() { return gHandlingFault.load(); }

int stopStatus() {
    int s = gStopStatus.load();
    return s < 0 ? kExitStopped : s;
}
}  // namespace platform

// ---- network device -------------------------------------------------------
namespace {
struct NetDevice {
    bool present = true;
    bool up = true;
    bool canComeUp = true;  // a bring-up fails without it (no link)
    ETS_DEVICE_CFG cfg{};
    ETS_STACK_CFG stack{};
};
std::mutex gNetLock;
NetDevice gEther0;
bool gNetLoaded = false;

void loadNetLocked() {
    namespace s = platform::settings;
    gEther0 = NetDevice{};
    gEther0.present = s::getBool("ether0_present");
    gEther0.up = s::getBool("ether0_up");
    gEther0.canComeUp = gEther0.up;
    gEther0.cfg.size = sizeof(ETS_DEVICE_CFG);
    std::snprintf(gEther0.cfg.name, sizeof gEther0.cfg.name, "ether0");
    gEther0.cfg.ipAddress = htonl(s::getIPv4("ether0_ip"));
    gEther0.cfg.subnetMask = htonl(s::getIPv4("ether0_mask"));
    s::getMac("ether0_mac", gEther0.cfg.macAddress);
    gEther0.cfg.mtu = 1500;
    gEther0.stack.size = sizeof(ETS_STACK_CFG);
    gEther0.stack.defaultGateway = htonl(s::getIPv4("ether0_gateway"));
    gNetLoaded = true;
}

NetDevice* device(ETS_DEVICE_HANDLE h) {
    if (!gNetLoaded) loadNetLocked();
    return h == &gEther0 && gEther0.present ? &gEther0 : nullptr;
}
}  // namespace

ETS_DEVICE_HANDLE EtsTCPGetDeviceHandle(LPCSTR name) {
    std::lock_guard<std::mutex> g(gNetLock);
    if (!gNetLoaded) loadNetLocked();
    if (!name || std::strcmp(name, "ether0") != 0 || !gEther0.present) return nullptr;
    return &gEther0;
}

int EtsTCPGetDeviceStatus(ETS_DEVICE_HANDLE h, ETS_DEVICE_STATUS* status) {
    std::lock_guard<std::mutex> g(gNetLock);
    NetDevice* d = device(h);
    if (!d || !status || status->size < sizeof(ETS_DEVICE_STATUS)) return -1;
    status->flags = 0;
    status->speed = 1000;
    status->isUp = d->up ? 1 : 0;
    return 0;
}

const ETS_DEVICE_CFG* EtsTCPGetDeviceCfg(ETS_DEVICE_HANDLE h) {
    std::lock_guard<std::mutex> g(gNetLock);
    NetDevice* d = device(h);
    return d ? &d->cfg : nullptr;
}

int EtsTCPConfigureDevice(ETS_DEVICE_HANDLE h, const ETS_DEVICE_CFG* cfg) {
    std::lock_guard<std::mutex> g(gNetLock);
    NetDevice* d = device(h);
    if (!d || !cfg) return -1;
    if (cfg != &d->cfg) d->cfg = *cfg;
    return 0;
}

int EtsTCPBringDeviceUp(ETS_DEVICE_HANDLE h) {
    std::lock_guard<std::mutex> g(gNetLock);
    NetDevice* d = device(h);
    if (!d || !d->canComeUp) return -1;
    d->up = true;
    return 0;
}

int EtsTCPBringDeviceDown(ETS_DEVICE_HANDLE h) {
    std::lock_guard<std::mutex> g(gNetLock);
    NetDevice* d = device(h);
    if (!d) return -1;
    d->up = false;
    return 0;
}

const ETS_STACK_CFG* EtsTCPGetStackCfg() {
    std::lock_guard<std::mutex> g(gNetLock);
    if (!gNetLoaded) loadNetLocked();
    return &gEther0.stack;
}

int EtsTCPSetStackCfg(const ETS_STACK_CFG* cfg) {
    std::lock_guard<std::mutex> g(gNetLock);
    if (!gNetLoaded) loadNetLocked();
    if (!cfg) return -1;
    if (cfg != &gEther0.stack) gEther0.stack = *cfg;
    return 0;
}

namespace platform {
void resetNetworkDevice() {
    std::lock_guard<std::mutex> g(gNetLock);
    loadNetLocked();
}
}  // namespace platform
