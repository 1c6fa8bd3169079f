// Kernel objects, waits, threads, time and environment of the Win32 subset.
#include "platform/win32.h"

#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/settings.h"
#include "platform/src/cancel.h"
#include "platform/src/kobject.h"
#include "platform/src/threadrec.h"

namespace platform {
namespace detail {

namespace {

using Clock = std::chrono::steady_clock;

// ---- handle table --------------------------------------------------------
std::mutex& handlesLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<uintptr_t, std::shared_ptr<KObject>>& handles() {
    static auto* h = new std::unordered_map<uintptr_t, std::shared_ptr<KObject>>();
    return *h;
}
std::map<std::string, std::weak_ptr<KObject>>& named() {
    static auto* n = new std::map<std::string, std::weak_ptr<KObject>>();
    return *n;
}
uintptr_t gNextHandle = 0x100;

const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// ---- objects -------------------------------------------------------------
struct KEvent : KObject {
    KEvent() : KObject(KType::Event) {}
    bool manual = false;
    bool signaled = false;
    uint64_t pulseGen = 0;
    int waiters = 0;
    int pulseTokens = 0;
};

struct KMutex : KObject {
    KMutex() : KObject(KType::Mutex) {}
    ThreadRec* owner = nullptr;
    unsigned count = 0;
    bool abandoned = false;
};

struct KSemaphore : KObject {
    KSemaphore() : KObject(KType::Semaphore) {}
    LONG count = 0;
    LONG maximum = 0;
};

struct KThread : KObject {
    KThread() : KObject(KType::Thread) {}
    std::shared_ptr<ThreadRec> rec;
    bool ended = false;
    bool suspended = false;
    bool autoClose = false;
    HANDLE selfHandle = nullptr;
    DWORD exitCode = STILL_ACTIVE;
    unsigned (*start)(void*) = nullptr;
    void (*startSimple)(void*) = nullptr;
    void* arg = nullptr;
};

// A private object each thread sleeps on, so that Sleep can be terminated.
struct KSleeper : KObject {
    KSleeper() : KObject(KType::Event) {}
};

// ---- thread registry -----------------------------------------------------
std::mutex& registryLock() {
    static std::mutex m;
    return m;
}
std::map<DWORD, std::weak_ptr<ThreadRec>>& registry() {
    static auto* r = new std::map<DWORD, std::weak_ptr<ThreadRec>>();
    return *r;
}

DWORD registerThread(const std::shared_ptr<ThreadRec>& rec) {
    std::lock_guard<std::mutex> g(registryLock());
    auto& r = registry();
    DWORD id = 1;
    for (auto it = r.begin(); it != r.end() && it->first == id; ++it) ++id;
    r[id] = rec;
    rec->id = id;
    return id;
}

void unregisterThread(DWORD id) {
    std::lock_guard<std::mutex> g(registryLock());
    registry().erase(id);
}

void releaseOwnedMutexes(ThreadRec* rec);

// The calling thread's record and what it holds. Made on first use; at the
// thread's end it releases what the thread owns. The main thread's slot is
// kept: exit handlers still wait on objects after thread-local storage ends.
struct ThreadSlot {
    std::shared_ptr<ThreadRec> rec;
    std::shared_ptr<KSleeper> sleeper = std::make_shared<KSleeper>();
    std::vector<std::weak_ptr<KMutex>> owned;
};

thread_local ThreadSlot* tSlot = nullptr;
ThreadSlot* gMainSlot = nullptr;

struct SlotReaper {
    ~SlotReaper() {
        ThreadSlot* s = tSlot;
        if (!s || s == gMainSlot) return;
        releaseOwnedMutexes(s->rec.get());
        unregisterThread(s->rec->id);
        tSlot = nullptr;
        delete s;
    }
};
thread_local SlotReaper tReaper;

// Makes the slot of the calling thread around a record (new for threads
// not started by the layer).
ThreadSlot& makeSlot(std::shared_ptr<ThreadRec> rec) {
    (void)&tReaper;  // registers the reaper of this thread
    bool fresh = !rec;
    if (fresh) rec = std::make_shared<ThreadRec>();
    rec->pthreadId = static_cast<unsigned long>(pthread_self());
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstack(&attr, &rec->stackBase, &rec->stackSize);
        pthread_attr_destroy(&attr);
    }
    tSlot = new ThreadSlot();
    tSlot->rec = rec;
    if (fresh) registerThread(rec);
    if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) gMainSlot = tSlot;
    return *tSlot;
}

ThreadSlot& slot() { return tSlot ? *tSlot : makeSlot(nullptr); }

void noteOwned(const std::shared_ptr<KMutex>& m) { slot().owned.push_back(m); }

void noteReleased(KMutex* m) {
    auto& owned = slot().owned;
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        auto p = it->lock();
        if (!p || p.get() == m) {
            owned.erase(std::next(it).base());
            return;
        }
    }
}

void releaseOwnedMutexes(ThreadRec* rec) {
    for (auto& w : slot().owned) {
        auto m = w.lock();
        if (!m) continue;
        std::lock_guard<std::mutex> g(m->m);
        if (m->owner == rec) {
            m->owner = nullptr;
            m->count = 0;
            m->abandoned = true;
            m->cv.notify_all();
        }
    }
    slot().owned.clear();
}

// ---- waiting -------------------------------------------------------------
std::optional<Clock::time_point> deadlineOf(DWORD ms) {
    if (ms == INFINITE) return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(ms);
}

// Registers the wait with the thread record so that TerminateThread can wake
// it; the caller holds obj.m.
struct WaitRegistration {
    ThreadRec& rec;
    WaitRegistration(ThreadRec& r, KObject& obj) : rec(r) {
        std::lock_guard<std::mutex> g(rec.m);
        rec.waitingOn = obj.shared_from_this();
    }
    ~WaitRegistration() {
        std::lock_guard<std::mutex> g(rec.m);
        rec.waitingOn = nullptr;
    }
};

// Waits on obj.cv (lock held) until ready() or the deadline. Throws
// ThreadTerminated when the thread is terminated meanwhile.
template <typename Ready>
bool waitLocked(std::unique_lock<std::mutex>& lk, KObject& obj, const std::optional<Clock::time_point>& deadline,
                Ready ready) {
    if (ready()) return true;
    if (deadline && *deadline <= Clock::now()) return false;
    ThreadRec& rec = *slot().rec;
    WaitRegistration reg(rec, obj);
    for (;;) {
        if (rec.terminate.load()) {
            DWORD code = rec.terminateCode;
            lk.unlock();
            throw ThreadTerminated{code};
        }
        if (deadline) {
            if (obj.cv.wait_until(lk, *deadline) == std::cv_status::timeout) return ready();
        } else {
            obj.cv.wait(lk);
        }
        if (ready()) return true;
    }
}

DWORD waitEvent(KEvent& e, const std::optional<Clock::time_point>& deadline) {
    std::unique_lock<std::mutex> lk(e.m);
    if (e.signaled) {
        if (!e.manual) e.signaled = false;
        return WAIT_OBJECT_0;
    }
    uint64_t gen = e.pulseGen;
    bool got = false;
    ++e.waiters;
    try {
        got = waitLocked(lk, e, deadline, [&] {
            if (e.signaled) {
                if (!e.manual) e.signaled = false;
                return true;
            }
            if (e.manual && e.pulseGen != gen) return true;
            if (!e.manual && e.pulseTokens > 0) {
                --e.pulseTokens;
                return true;
            }
            return false;
        });
    } catch (...) {
        if (!lk.owns_lock()) lk.lock();
        --e.waiters;
        throw;
    }
    --e.waiters;
    return got ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

DWORD acquireMutex(const std::shared_ptr<KMutex>& mp, const std::optional<Clock::time_point>& deadline) {
    KMutex& m = *mp;
    ThreadRec* me = slot().rec.get();
    std::unique_lock<std::mutex> lk(m.m);
    if (m.owner == me) {
        ++m.count;
        return WAIT_OBJECT_0;
    }
    bool got = waitLocked(lk, m, deadline, [&] { return m.owner == nullptr; });
    if (!got) return WAIT_TIMEOUT;
    m.owner = me;
    m.count = 1;
    bool abandoned = m.abandoned;
    m.abandoned = false;
    lk.unlock();
    noteOwned(mp);
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

bool releaseMutex(KMutex& m) {
    {
        std::lock_guard<std::mutex> g(m.m);
        if (m.owner != slot().rec.get() || m.count == 0) return false;
        if (--m.count != 0) return true;
        m.owner = nullptr;
        m.cv.notify_all();
    }
    noteReleased(&m);
    return true;
}

DWORD waitSemaphore(KSemaphore& s, const std::optional<Clock::time_point>& deadline) {
    std::unique_lock<std::mutex> lk(s.m);
    bool got = waitLocked(lk, s, deadline, [&] { return s.count > 0; });
    if (!got) return WAIT_TIMEOUT;
    --s.count;
    return WAIT_OBJECT_0;
}

DWORD waitThread(KThread& t, const std::optional<Clock::time_point>& deadline) {
    std::unique_lock<std::mutex> lk(t.m);
    return waitLocked(lk, t, deadline, [&] { return t.ended; }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// Creates a named or unnamed object; an existing object of the same name is
// shared (ERROR_ALREADY_EXISTS), one of another type fails.
template <typename T, typename Init>
HANDLE createObject(KType type, LPCSTR name, Init init) {
    std::shared_ptr<KObject> obj;
    bool existed = false;
    {
        std::lock_guard<std::mutex> g(handlesLock());
        if (name && *name) {
            auto it = named().find(name);
            if (it != named().end()) obj = it->second.lock();
            if (obj) {
                if (obj->type != type) {
                    setLastError(ERROR_INVALID_HANDLE);
                    return nullptr;
                }
                existed = true;
            }
        }
    }
    if (!obj) {
        auto t = std::make_shared<T>();
        if (!init(*t)) return nullptr;
        if (name && *name) t->name = name;
        obj = t;
        std::lock_guard<std::mutex> g(handlesLock());
        if (name && *name) {
            auto it = named().find(name);
            std::shared_ptr<KObject> raced = it != named().end() ? it->second.lock() : nullptr;
            if (raced) {
                if (raced->type != type) {
                    setLastError(ERROR_INVALID_HANDLE);
                    return nullptr;
                }
                obj = raced;
                existed = true;
            } else {
                named()[name] = obj;
            }
        }
    }
    HANDLE h = addHandle(obj);
    setLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

template <typename T>
std::shared_ptr<T> lookupAs(HANDLE h, KType type) {
    auto obj = lookup(h);
    if (!obj || obj->type != type) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<T>(obj);
}

std::shared_ptr<KThread> lookupThread(HANDLE h) { return lookupAs<KThread>(h, KType::Thread); }

// ---- thread start --------------------------------------------------------
constexpr size_t kStackFloor =
#if defined(__SANITIZE_ADDRESS__)
    2u * 1024 * 1024;
#else
    256u * 1024;
#endif

void* threadTrampoline(void* p) {
    auto* holder = static_cast<std::shared_ptr<KThread>*>(p);
    std::shared_ptr<KThread> k = *holder;
    delete holder;
    makeSlot(k->rec);
    installAltStack();
    DWORD code = 0;
    try {
        {
            std::unique_lock<std::mutex> lk(k->m);
            waitLocked(lk, *k, std::nullopt, [&] { return !k->suspended; });
        }
        checkTerminated();
        if (k->start)
            code = k->start(k->arg);
        else if (k->startSimple)
            k->startSimple(k->arg);
    } catch (const ThreadTerminated& t) {
        code = t.exitCode;
    }
    releaseOwnedMutexes(k->rec.get());
    HANDLE self = nullptr;
    {
        std::lock_guard<std::mutex> g(k->m);
        k->ended = true;
        k->exitCode = code;
        if (k->autoClose) self = k->selfHandle;
        k->cv.notify_all();
    }
    if (self) removeHandle(self);
    return nullptr;
}

uintptr_t startThread(unsigned stackSize, unsigned (*start)(void*), void (*simple)(void*), void* arg,
                      unsigned initFlag, unsigned* threadId, bool autoClose) {
    auto k = std::make_shared<KThread>();
    auto rec = std::make_shared<ThreadRec>();
    rec->layerThread = true;
    rec->cancelFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    k->rec = rec;
    k->start = start;
    k->startSimple = simple;
    k->arg = arg;
    k->suspended = (initFlag & CREATE_SUSPENDED) != 0;
    k->autoClose = autoClose;
    registerThread(rec);
    HANDLE h = addHandle(k);
    k->selfHandle = h;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    size_t stack = std::max<size_t>(stackSize, kStackFloor);
    pthread_attr_setstacksize(&attr, stack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto* holder = new std::shared_ptr<KThread>(k);
    pthread_t tid;
    int rc = pthread_create(&tid, &attr, threadTrampoline, holder);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete holder;
        removeHandle(h);
        unregisterThread(rec->id);
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    if (threadId) *threadId = rec->id;
    return reinterpret_cast<uintptr_t>(h);
}

int64_t gClockOffsetSeconds = 0;
std::mutex gClockLock;

}  // namespace

ThreadRec::~ThreadRec() {
    if (cancelFd >= 0) close(cancelFd);
}

HANDLE addHandle(std::shared_ptr<KObject> obj) {
    std::lock_guard<std::mutex> g(handlesLock());
    uintptr_t v = gNextHandle;
    gNextHandle += 4;
    handles()[v] = std::move(obj);
    return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<KObject> lookup(HANDLE h) {
    if (h == kCurrentThreadPseudo) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::lock_guard<std::mutex> g(handlesLock());
    auto it = handles().find(reinterpret_cast<uintptr_t>(h));
    if (it == handles().end()) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

bool removeHandle(HANDLE h) {
    std::shared_ptr<KObject> dropped;  // destroyed outside the table lock
    std::lock_guard<std::mutex> g(handlesLock());
    auto it = handles().find(reinterpret_cast<uintptr_t>(h));
    if (it == handles().end()) return false;
    dropped = std::move(it->second);
    handles().erase(it);
    if (!dropped->name.empty()) {
        auto n = named().find(dropped->name);
        if (n != named().end() && n->second.lock() == dropped && dropped.use_count() == 1) named().erase(n);
    }
    return true;
}

void setLastError(DWORD e) { slot().rec->lastError = e; }

ThreadRec& currentThread() { return *slot().rec; }
std::shared_ptr<ThreadRec> currentThreadShared() { return slot().rec; }

std::vector<std::shared_ptr<ThreadRec>> allThreads() {
    std::vector<std::shared_ptr<ThreadRec>> out;
    std::lock_guard<std::mutex> g(registryLock());
    for (auto& e : registry())
        if (auto r = e.second.lock()) out.push_back(r);
    return out;
}

std::shared_ptr<ThreadRec> threadById(DWORD id) {
    std::lock_guard<std::mutex> g(registryLock());
    auto it = registry().find(id);
    return it == registry().end() ? nullptr : it->second.lock();
}

int cancelFd() {
    ThreadRec& r = currentThread();
    return r.layerThread ? r.cancelFd : -1;
}

}  // namespace detail

void checkTerminated() {
    detail::ThreadRec& r = detail::currentThread();
    if (r.terminate.load()) throw ThreadTerminated{r.terminateCode};
}

}  // namespace platform

using namespace platform::detail;

// ---- events --------------------------------------------------------------
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    return createObject<KEvent>(KType::Event, name, [&](KEvent& e) {
        e.manual = manualReset != 0;
        e.signaled = initialState != 0;
        return true;
    });
}

BOOL SetEvent(HANDLE h) {
    auto e = lookupAs<KEvent>(h, KType::Event);
    if (!e) return FALSE;
    std::lock_guard<std::mutex> g(e->m);
    e->signaled = true;
    e->cv.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE h) {
    auto e = lookupAs<KEvent>(h, KType::Event);
    if (!e) return FALSE;
    std::lock_guard<std::mutex> g(e->m);
    e->signaled = false;
    return TRUE;
}

BOOL PulseEvent(HANDLE h) {
    auto e = lookupAs<KEvent>(h, KType::Event);
    if (!e) return FALSE;
    std::lock_guard<std::mutex> g(e->m);
    e->signaled = false;
    if (e->manual)
        ++e->pulseGen;
    else if (e->waiters > 0)
        e->pulseTokens = 1;
    e->cv.notify_all();
    return TRUE;
}

// ---- mutexes and semaphores -----------------------------------------------
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    HANDLE h = createObject<KMutex>(KType::Mutex, name, [](KMutex&) { return true; });
    if (h && initialOwner && GetLastError() != ERROR_ALREADY_EXISTS) {
        auto m = lookupAs<KMutex>(h, KType::Mutex);
        acquireMutex(m, std::nullopt);
        SetLastError(ERROR_SUCCESS);
    }
    return h;
}

BOOL ReleaseMutex(HANDLE h) {
    auto m = lookupAs<KMutex>(h, KType::Mutex);
    if (!m) return FALSE;
    if (!releaseMutex(*m)) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return createObject<KSemaphore>(KType::Semaphore, name, [&](KSemaphore& s) {
        s.count = initialCount;
        s.maximum = maximumCount;
        return true;
    });
}

BOOL ReleaseSemaphore(HANDLE h, LONG releaseCount, LPLONG previousCount) {
    auto s = lookupAs<KSemaphore>(h, KType::Semaphore);
    if (!s) return FALSE;
    std::lock_guard<std::mutex> g(s->m);
    if (releaseCount <= 0 || s->count > s->maximum - releaseCount) {
        SetLastError(releaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
        return FALSE;
    }
    if (previousCount) *previousCount = s->count;
    s->count += releaseCount;
    s->cv.notify_all();
    return TRUE;
}

// ---- waits ---------------------------------------------------------------
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) {
    auto obj = lookup(h);
    if (!obj) return WAIT_FAILED;
    auto deadline = deadlineOf(milliseconds);
    switch (obj->type) {
        case KType::Event: return waitEvent(static_cast<KEvent&>(*obj), deadline);
        case KType::Mutex: return acquireMutex(std::static_pointer_cast<KMutex>(obj), deadline);
        case KType::Semaphore: return waitSemaphore(static_cast<KSemaphore&>(*obj), deadline);
        case KType::Thread: return waitThread(static_cast<KThread&>(*obj), deadline);
        default: SetLastError(ERROR_INVALID_HANDLE); return WAIT_FAILED;
    }
}

BOOL CloseHandle(HANDLE h) {
    if (!removeHandle(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

// ---- critical sections ---------------------------------------------------
namespace {
struct CsImpl {
    std::shared_ptr<KMutex> m = std::make_shared<KMutex>();
};
}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl = new CsImpl(); }

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (!cs->impl) InitializeCriticalSection(cs);
    acquireMutex(static_cast<CsImpl*>(cs->impl)->m, std::nullopt);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    if (!cs->impl) InitializeCriticalSection(cs);
    auto r = acquireMutex(static_cast<CsImpl*>(cs->impl)->m, Clock::now());
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs->impl) releaseMutex(*static_cast<CsImpl*>(cs->impl)->m);
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    delete static_cast<CsImpl*>(cs->impl);
    cs->impl = nullptr;
}

// ---- interlocked ---------------------------------------------------------
LONG InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
LONG InterlockedExchangeAdd(volatile LONG* p, LONG v) { return __atomic_fetch_add(p, v, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(volatile LONG* p, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// ---- threads -------------------------------------------------------------
uintptr_t _beginthreadex(void*, unsigned stackSize, unsigned (*start)(void*), void* arg, unsigned initFlag,
                         unsigned* threadId) {
    return startThread(stackSize, start, nullptr, arg, initFlag, threadId, false);
}

uintptr_t _beginthread(void (*start)(void*), unsigned stackSize, void* arg) {
    uintptr_t h = startThread(stackSize, nullptr, start, arg, 0, nullptr, true);
    return h ? h : static_cast<uintptr_t>(-1);
}

DWORD ResumeThread(HANDLE h) {
    auto k = lookupThread(h);
    if (!k) return static_cast<DWORD>(-1);
    std::lock_guard<std::mutex> g(k->m);
    DWORD was = k->suspended ? 1 : 0;
    k->suspended = false;
    k->cv.notify_all();
    return was;
}

namespace platform {
namespace detail {
std::shared_ptr<ThreadRec> threadRecOfHandle(HANDLE h) {
    if (h == kCurrentThreadPseudo) return currentThreadShared();
    auto k = lookupThread(h);
    return k ? k->rec : nullptr;
}
}  // namespace detail
}  // namespace platform

namespace {
std::shared_ptr<ThreadRec> recOf(HANDLE h) { return threadRecOfHandle(h); }
}  // namespace

BOOL SetThreadPriority(HANDLE h, int priority) {
    auto rec = recOf(h);
    if (!rec) return FALSE;
    rec->priority = priority;
    if (platform::settings::getBool("realtime_priorities") && priority > 0) {
        sched_param sp{};
        sp.sched_priority = std::min(priority, sched_get_priority_max(SCHED_FIFO));
        pthread_setschedparam(static_cast<pthread_t>(rec->pthreadId), SCHED_FIFO, &sp);  // refused without rights
    }
    return TRUE;
}

int GetThreadPriority(HANDLE h) {
    auto rec = recOf(h);
    return rec ? rec->priority : 0x7FFFFFFF;
}

BOOL TerminateThread(HANDLE h, DWORD exitCode) {
    auto k = lookupThread(h);
    if (!k) return FALSE;
    std::shared_ptr<ThreadRec> rec = k->rec;
    if (!rec->layerThread) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (rec.get() == &currentThread()) throw platform::ThreadTerminated{exitCode};
    {
        std::lock_guard<std::mutex> g(k->m);
        if (k->ended) return TRUE;
    }
    rec->terminateCode = exitCode;
    rec->terminate.store(true);
    if (rec->cancelFd >= 0) {
        uint64_t one = 1;
        ssize_t n = write(rec->cancelFd, &one, sizeof one);
        (void)n;
    }
    std::shared_ptr<KObject> waiting;
    {
        std::lock_guard<std::mutex> g(rec->m);
        waiting = rec->waitingOn;
    }
    // Taking the object's lock orders this notify after the target either
    // sees the flag or has entered its wait.
    if (waiting) {
        std::lock_guard<std::mutex> o(waiting->m);
        waiting->cv.notify_all();
    }
    ResumeThread(h);
    // Give the thread the chance to reach its wait point and unwind, so that
    // its owner may free what the thread uses once this answers TRUE. A
    // thread that is still running then (it reached no wait point) is
    // marked and will end at its next one, but its owner must not free
    // anything it uses yet: FALSE says so.
    std::unique_lock<std::mutex> lk(k->m);
    if (k->cv.wait_for(lk, std::chrono::seconds(5), [&] { return k->ended; })) return TRUE;
    SetLastError(WAIT_TIMEOUT);
    return FALSE;
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD exitCode) {
    auto k = lookupThread(h);
    if (!k) return FALSE;
    std::lock_guard<std::mutex> g(k->m);
    if (exitCode) *exitCode = k->ended ? k->exitCode : STILL_ACTIVE;
    return TRUE;
}

HANDLE GetCurrentThread() { return kCurrentThreadPseudo; }
DWORD GetCurrentThreadId() { return currentThread().id; }

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        platform::checkTerminated();
        sched_yield();
        return;
    }
    auto& sl = *slot().sleeper;
    std::unique_lock<std::mutex> lk(sl.m);
    waitLocked(lk, sl, deadlineOf(milliseconds), [] { return false; });
}

// ---- time ----------------------------------------------------------------
DWORD GetTickCount() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<DWORD>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}

void GetLocalTime(SYSTEMTIME* t) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    int64_t offset;
    {
        std::lock_guard<std::mutex> g(gClockLock);
        offset = gClockOffsetSeconds;
    }
    time_t now = static_cast<time_t>(ts.tv_sec + offset);
    tm lt;
    localtime_r(&now, &lt);
    t->wYear = static_cast<WORD>(lt.tm_year + 1900);
    t->wMonth = static_cast<WORD>(lt.tm_mon + 1);
    t->wDayOfWeek = static_cast<WORD>(lt.tm_wday);
    t->wDay = static_cast<WORD>(lt.tm_mday);
    t->wHour = static_cast<WORD>(lt.tm_hour);
    t->wMinute = static_cast<WORD>(lt.tm_min);
    t->wSecond = static_cast<WORD>(lt.tm_sec);
    t->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

BOOL SetLocalTime(const SYSTEMTIME* t) {
    static const int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!t || t->wYear < 1970 || t->wYear > 2099 || t->wMonth < 1 || t->wMonth > 12 || t->wDay < 1 ||
        t->wDay > kDays[t->wMonth - 1] || t->wHour > 23 || t->wMinute > 59 || t->wSecond > 59 ||
        t->wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool leap = (t->wYear % 4 == 0 && t->wYear % 100 != 0) || t->wYear % 400 == 0;
    if (t->wMonth == 2 && t->wDay == 29 && !leap) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    tm lt{};
    lt.tm_year = t->wYear - 1900;
    lt.tm_mon = t->wMonth - 1;
    lt.tm_mday = t->wDay;
    lt.tm_hour = t->wHour;
    lt.tm_min = t->wMinute;
    lt.tm_sec = t->wSecond;
    lt.tm_isdst = -1;
    time_t wanted = mktime(&lt);
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    std::lock_guard<std::mutex> g(gClockLock);
    gClockOffsetSeconds = static_cast<int64_t>(wanted) - static_cast<int64_t>(ts.tv_sec);
    return TRUE;
}

// ---- environment and errors ----------------------------------------------
DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
    const char* v = name ? std::getenv(name) : nullptr;
    if (!v) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return 0;
    }
    size_t len = std::strlen(v);
    if (!buffer || len + 1 > size) return static_cast<DWORD>(len + 1);
    std::memcpy(buffer, v, len + 1);
    return static_cast<DWORD>(len);
}

BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    if (!name || !*name) return FALSE;
    int rc = value ? setenv(name, value, 1) : unsetenv(name);
    return rc == 0 ? TRUE : FALSE;
}

DWORD GetLastError() { return currentThread().lastError; }
void SetLastError(DWORD error) { currentThread().lastError = error; }
