// Kernel objects, waits, threads, time and environment of the Win32 subset.
#include "platform/win32.h"

#include <pthread.h>
#include <sched.h>
#include <linux/membarrier.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <unordered_map>

#include "platform/sanitizers.h"
#include "platform/settings.h"
#include "platform/src/cancel.h"
#include "platform/src/kobject.h"
#include "platform/src/threadrec.h"

namespace platform {
namespace detail {

namespace {

using Clock = std::chrono::steady_clock;

// ---- handle table --------------------------------------------------------
// A handle names a slot of the table and the slot's generation. Looking a
// handle up reads one atomic word and takes no lock; adding and closing
// handles take the table's lock. A thread publishes the object it is using
// through a handle in its hazard slot for the length of the call, and a
// closed handle's reference is dropped only once no hazard names the object,
// so that a call racing with CloseHandle never touches a freed object.
constexpr uint32_t kSlotBias = 0x40;  // the first handle is 0x100
constexpr uint32_t kIndexBits = 20;
constexpr uint32_t kGenBits = 10;
constexpr uint32_t kGenMask = (1u << kGenBits) - 1;
constexpr uint32_t kMaxSlots = (1u << kIndexBits) - kSlotBias;
constexpr uint32_t kChunkSlots = 4096;
constexpr uint32_t kChunks = (kMaxSlots + kChunkSlots - 1) / kChunkSlots;
// A freed slot is taken again only behind this many others, so that a stale
// handle meets its own generation again only after very many reuses.
constexpr size_t kReuseDistance = 256;
constexpr int kPointerBits = 48;
constexpr uint64_t kPointerMask = (uint64_t{1} << kPointerBits) - 1;

// Slot word: the object's address in the low 48 bits, the generation above.
uint64_t slotWord(KObject* p, uint32_t gen) {
    auto a = reinterpret_cast<uintptr_t>(p);
    if ((a & ~kPointerMask) != 0) std::abort();  // beyond a 48-bit user address space
    return static_cast<uint64_t>(a) | (static_cast<uint64_t>(gen) << kPointerBits);
}
KObject* wordObject(uint64_t w) { return reinterpret_cast<KObject*>(static_cast<uintptr_t>(w & kPointerMask)); }
uint32_t wordGen(uint64_t w) { return static_cast<uint32_t>(w >> kPointerBits); }

// Slot words in chunks made on demand; outside the table so that a lookup
// needs no initialisation check.
std::atomic<std::atomic<uint64_t>*> gChunks[kChunks];

struct HandleTable {
    std::mutex lock;
    std::vector<std::shared_ptr<KObject>> refs;  // by slot index
    std::deque<uint32_t> freeSlots;
    std::map<std::string, std::weak_ptr<KObject>> named;
    // Closed handles' references, kept while a thread may still use them.
    std::vector<std::shared_ptr<KObject>> retired;
};
HandleTable& table() {
    static auto* t = new HandleTable();
    return *t;
}

// The slot behind a handle value and its generation; null when the value
// cannot be a handle.
std::atomic<uint64_t>* slotOf(HANDLE h, uint32_t& index, uint32_t& gen) {
    auto v = reinterpret_cast<uintptr_t>(h);
    if ((v & 3) != 0 || v > 0xFFFFFFFFu) return nullptr;
    uint32_t raw = static_cast<uint32_t>(v >> 2);
    uint32_t i = raw & ((1u << kIndexBits) - 1);
    if (i < kSlotBias) return nullptr;
    index = i - kSlotBias;
    gen = raw >> kIndexBits;
    std::atomic<uint64_t>* chunk = gChunks[index / kChunkSlots].load(std::memory_order_acquire);
    return chunk ? &chunk[index % kChunkSlots] : nullptr;
}

HANDLE handleOf(uint32_t index, uint32_t gen) {
    uint32_t raw = (gen << kIndexBits) | (index + kSlotBias);
    return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(raw) << 2);
}

// One published pointer per thread; own cache lines, as each is written by
// its thread on every call.
constexpr int kHazards = 1024;
struct alignas(64) Hazard {
    std::atomic<KObject*> object{nullptr};
    std::atomic<bool> taken{false};
};
Hazard gHazards[kHazards];
std::atomic<int> gHazardsInUse{0};  // high-water mark of taken slots

// A free hazard slot for a new thread, or null when all are taken (the
// thread then pins objects under the table's lock).
Hazard* takeHazard() {
    for (int i = 0; i < kHazards; ++i) {
        bool was = false;
        if (gHazards[i].taken.load(std::memory_order_relaxed) || !gHazards[i].taken.compare_exchange_strong(was, true))
            continue;
        int high = gHazardsInUse.load();
        while (high < i + 1 && !gHazardsInUse.compare_exchange_weak(high, i + 1)) {
        }
        return &gHazards[i];
    }
    return nullptr;
}

// Publishing a hazard must be ordered before the caller re-reads the slot.
// Where the kernel offers a process-wide barrier (membarrier), the publisher
// stores plainly and the rare reclaimer pays for the order with the barrier;
// otherwise, and under ThreadSanitizer (which does not model the barrier),
// both sides use sequentially consistent accesses.

bool registerProcessBarrier() {
#if defined(FRAME_TSAN_BUILD)
    return false;
#else
    return syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
#endif
}
const bool gProcessBarrier = registerProcessBarrier();

void publish(Hazard& hz, KObject* p) {
    if (gProcessBarrier) {
        hz.object.store(p, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    } else {
        hz.object.store(p);
    }
}

// Orders the reclaimer's earlier stores before its reads of the hazards, on
// every thread's side as well.
void reclaimBarrier() {
    if (!gProcessBarrier || syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

bool hazardNames(const KObject* p) {
    int n = gHazardsInUse.load();
    for (int i = 0; i < n; ++i)
        if (gHazards[i].object.load() == p) return true;
    return false;
}

const HANDLE kCurrentThreadPseudo = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

// ---- objects -------------------------------------------------------------
// Each sync object keeps its state in atomics, so that an uncontended wait or
// release takes no lock; waiters count themselves under the object's lock
// and sleep on its condition, and a release takes that lock only when the
// count says someone waits.
struct KEvent : KObject {
    KEvent() : KObject(KType::Event) {}
    bool manual = false;
    std::atomic<bool> signaled{false};
    std::atomic<int> waiters{0};
    uint64_t pulseGen = 0;  // pulse bookkeeping under m
    int pulseTokens = 0;
    // Descriptors of the socket waits watching the event (EventWatch), under
    // m; watchers counts them, read by SetEvent without the lock.
    std::vector<int> watchFds;
    std::atomic<int> watchers{0};
};

struct KMutex : KObject {
    KMutex() : KObject(KType::Mutex) {}
    std::atomic<ThreadRec*> owner{nullptr};
    std::atomic<int> waiters{0};
    unsigned count = 0;      // the owner's
    bool abandoned = false;  // set by an owner that ended, read by the next
};

struct KSemaphore : KObject {
    KSemaphore() : KObject(KType::Semaphore) {}
    std::atomic<LONG> count{0};
    std::atomic<int> waiters{0};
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

// Still in use by a thread: named by a hazard, or a mutex that a thread owns
// (its owner releases it at its end). The owner is read first: an ending
// owner publishes the mutex as its hazard before it clears the owner.
bool inUse(const KObject& o) {
    if (o.type == KType::Mutex && static_cast<const KMutex&>(o).owner.load() != nullptr) return true;
    return hazardNames(&o);
}

// Drops the retired references no thread uses any more; the caller holds the
// table's lock and destroys `dropped` after leaving it.
void reclaimLocked(std::vector<std::shared_ptr<KObject>>& dropped) {
    reclaimBarrier();
    auto& r = table().retired;
    for (size_t i = 0; i < r.size();) {
        if (inUse(*r[i])) {
            ++i;
            continue;
        }
        dropped.push_back(std::move(r[i]));
        r[i] = std::move(r.back());
        r.pop_back();
    }
}

// Gives up a reference that threads may still be using.
void retire(std::shared_ptr<KObject> obj) {
    reclaimBarrier();
    if (!inUse(*obj)) return;
    std::vector<std::shared_ptr<KObject>> dropped;
    std::lock_guard<std::mutex> g(table().lock);
    table().retired.push_back(std::move(obj));
    reclaimLocked(dropped);
}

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

// Only the record's own entry: its number may already serve a newer thread.
void unregisterThread(const ThreadRec* rec) {
    std::lock_guard<std::mutex> g(registryLock());
    auto& r = registry();
    auto it = r.find(rec->id);
    if (it == r.end()) return;
    std::shared_ptr<ThreadRec> held = it->second.lock();
    if (!held || held.get() == rec) r.erase(it);
}

void releaseOwnedMutexes(ThreadRec* rec);

// The calling thread's record and what it holds. Made on first use; at the
// thread's end it releases what the thread owns. The main thread's slot is
// kept: exit handlers still wait on objects after thread-local storage ends.
struct ThreadSlot {
    std::shared_ptr<ThreadRec> rec;
    std::shared_ptr<KSleeper> sleeper = std::make_shared<KSleeper>();
    std::vector<KMutex*> owned;  // latest last; each stays alive while owned
    Hazard* hazard = takeHazard();
};

thread_local ThreadSlot* tSlot = nullptr;
// Written by the main thread, read by every thread's reaper.
std::atomic<ThreadSlot*> gMainSlot{nullptr};

struct SlotReaper {
    ~SlotReaper() {
        ThreadSlot* s = tSlot;
        if (!s || s == gMainSlot.load(std::memory_order_relaxed)) return;
        releaseOwnedMutexes(s->rec.get());
        unregisterThread(s->rec.get());
        if (s->hazard) s->hazard->taken.store(false);
        tSlot = nullptr;
        delete s;
    }
};
thread_local SlotReaper tReaper;

// Makes the slot of the calling thread around a record (new for threads
// not started by the layer). Out of line, so that slot() stays a load.
__attribute__((noinline)) ThreadSlot& makeSlot(std::shared_ptr<ThreadRec> rec) {
    (void)&tReaper;  // registers the reaper of this thread
    bool fresh = !rec;
    if (fresh) rec = std::make_shared<ThreadRec>();
    rec->pthreadId = static_cast<unsigned long>(pthread_self());
    clockid_t clock;
    if (pthread_getcpuclockid(pthread_self(), &clock) == 0) {
        rec->cpuClock = clock;
        rec->hasCpuClock = true;
    }
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* base = nullptr;
        size_t size = 0;
        pthread_attr_getstack(&attr, &base, &size);
        rec->stackSize = size;
        rec->stackBase = reinterpret_cast<uintptr_t>(base);
        pthread_attr_destroy(&attr);
    }
    tSlot = new ThreadSlot();
    tSlot->rec = rec;
    tSlot->owned.reserve(8);
    if (fresh) registerThread(rec);
    if (static_cast<pid_t>(syscall(SYS_gettid)) == getpid()) gMainSlot.store(tSlot, std::memory_order_relaxed);
    return *tSlot;
}

ThreadSlot& slot() { return tSlot ? *tSlot : makeSlot(nullptr); }

// The object behind a handle, published in the calling thread's hazard slot
// for the scope (no lock, no reference count); null when the handle is not
// open or the thread has no free hazard (then Pinned takes the locked way).
class HazardPin {
public:
    explicit HazardPin(HANDLE h) : mThread(slot()) {
        uint32_t index = 0, gen = 0;
        std::atomic<uint64_t>* s = slotOf(h, index, gen);
        Hazard* hz = mThread.hazard;
        if (!s || !hz || hz->object.load(std::memory_order_relaxed) != nullptr) return;
        uint64_t w = s->load(std::memory_order_acquire);
        for (;;) {
            KObject* p = wordObject(w);
            if (!p || wordGen(w) != gen) break;
            publish(*hz, p);
            uint64_t again = s->load();
            if (again == w) {
                mObject = p;
                mHazard = hz;
                return;
            }
            w = again;
        }
        hz->object.store(nullptr, std::memory_order_release);
    }
    ~HazardPin() { unpin(); }
    HazardPin(const HazardPin&) = delete;
    HazardPin& operator=(const HazardPin&) = delete;

    KObject* get() const { return mObject; }
    ThreadSlot& thread() const { return mThread; }
    void unpin() {
        if (mHazard) mHazard->object.store(nullptr, std::memory_order_release);
        mHazard = nullptr;
    }

private:
    ThreadSlot& mThread;
    KObject* mObject = nullptr;
    Hazard* mHazard = nullptr;
};

// The object behind a handle, kept alive for the scope: by a hazard, or, for a
// thread without a free one, by a reference taken under the table's lock.
class Pinned {
public:
    explicit Pinned(HANDLE h) : mPin(h) {
        if (mPin.get()) {
            mObject = mPin.get();
            return;
        }
        uint32_t index = 0, gen = 0;
        std::atomic<uint64_t>* s = slotOf(h, index, gen);
        if (!s) return;
        std::lock_guard<std::mutex> g(table().lock);
        uint64_t w = s->load();
        if (!wordObject(w) || wordGen(w) != gen) return;
        mRef = table().refs[index];
        mObject = mRef.get();
    }

    KObject* get() const { return mObject; }
    ThreadSlot& thread() const { return mPin.thread(); }
    // A reference of its own, for a caller that blocks or keeps the object.
    std::shared_ptr<KObject> share() const { return mRef ? mRef : mObject->weak_from_this().lock(); }
    void unpin() { mPin.unpin(); }

private:
    HazardPin mPin;
    KObject* mObject = nullptr;
    std::shared_ptr<KObject> mRef;
};

void noteReleased(ThreadSlot& ts, KMutex* m) {
    auto& owned = ts.owned;
    if (!owned.empty() && owned.back() == m) {
        owned.pop_back();
        return;
    }
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
        if (*it == m) {
            owned.erase(std::next(it).base());
            return;
        }
    }
}

// Wakes the object's waiters when it has any. Taking the lock once orders the
// notify after each counted waiter has entered its wait.
void wakeWaiters(KObject& o, const std::atomic<int>& waiters) {
    if (waiters.load() == 0) return;
    { std::lock_guard<std::mutex> g(o.m); }
    o.cv.notify_all();
}

// Clears the owner of a mutex the caller owned and wakes its waiters.
void giveUp(KMutex& m) {
    m.owner.exchange(nullptr);  // ordered before the read of the waiter count
    wakeWaiters(m, m.waiters);
}

void releaseOwnedMutexes(ThreadRec* rec) {
    ThreadSlot& s = slot();
    for (KMutex* m : s.owned) {
        if (m->owner.load(std::memory_order_relaxed) != rec) continue;
        m->count = 0;
        m->abandoned = true;
        // A closed mutex lives on while owned (see inUse); the hazard keeps it
        // until the owner is cleared and its waiters are woken.
        if (s.hazard) {
            publish(*s.hazard, m);
            giveUp(*m);
            s.hazard->object.store(nullptr, std::memory_order_release);
        } else {
            std::lock_guard<std::mutex> g(table().lock);
            giveUp(*m);
        }
    }
    s.owned.clear();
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

// Counts the caller among the object's waiters (under lk) and waits.
template <typename Ready>
bool waitCounted(std::unique_lock<std::mutex>& lk, KObject& obj, std::atomic<int>& waiters,
                 const std::optional<Clock::time_point>& deadline, Ready ready) {
    waiters.fetch_add(1);
    bool got = false;
    try {
        got = waitLocked(lk, obj, deadline, ready);
    } catch (...) {
        waiters.fetch_sub(1);
        throw;
    }
    waiters.fetch_sub(1);
    return got;
}

// Consumes the signal of a signalled event (an automatic one resets).
bool takeSignal(KEvent& e) {
    if (!e.signaled.load()) return false;
    if (e.manual) return true;
    bool was = true;
    return e.signaled.compare_exchange_strong(was, false);
}

DWORD waitEvent(KEvent& e, const std::optional<Clock::time_point>& deadline) {
    std::unique_lock<std::mutex> lk(e.m);
    if (takeSignal(e)) return WAIT_OBJECT_0;
    uint64_t gen = e.pulseGen;
    bool got = waitCounted(lk, e, e.waiters, deadline, [&] {
        if (takeSignal(e)) return true;
        if (e.manual && e.pulseGen != gen) return true;
        if (!e.manual && e.pulseTokens > 0) {
            --e.pulseTokens;
            return true;
        }
        return false;
    });
    return got ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

// Ownership just taken: the first level, noted for release at the thread's end.
DWORD tookOwnership(KMutex& m, ThreadSlot& ts) {
    m.count = 1;
    ts.owned.push_back(&m);
    if (!m.abandoned) return WAIT_OBJECT_0;
    m.abandoned = false;
    return WAIT_ABANDONED;
}

bool takeFreeMutex(KMutex& m, ThreadRec* me) {
    ThreadRec* none = nullptr;
    return m.owner.load() == nullptr && m.owner.compare_exchange_strong(none, me);
}

// Takes the mutex when it is free or already the caller's; false when another
// thread holds it.
bool tryAcquire(KMutex& m, ThreadSlot& ts, DWORD& result) {
    ThreadRec* me = ts.rec.get();
    if (m.owner.load(std::memory_order_relaxed) == me) {  // only this thread stores itself
        ++m.count;
        result = WAIT_OBJECT_0;
        return true;
    }
    if (!takeFreeMutex(m, me)) return false;
    result = tookOwnership(m, ts);
    return true;
}

DWORD acquireMutex(KMutex& m, const std::optional<Clock::time_point>& deadline) {
    DWORD result = WAIT_TIMEOUT;
    ThreadSlot& ts = slot();
    if (tryAcquire(m, ts, result)) return result;
    ThreadRec* me = ts.rec.get();
    std::unique_lock<std::mutex> lk(m.m);
    if (!waitCounted(lk, m, m.waiters, deadline, [&] { return takeFreeMutex(m, me); })) return WAIT_TIMEOUT;
    lk.unlock();
    return tookOwnership(m, ts);
}

bool releaseMutex(KMutex& m, ThreadSlot& ts) {
    if (m.owner.load(std::memory_order_relaxed) != ts.rec.get() || m.count == 0) return false;
    if (--m.count != 0) return true;
    noteReleased(ts, &m);
    giveUp(m);
    return true;
}

bool takeUnit(KSemaphore& s) {
    LONG c = s.count.load();
    while (c > 0)
        if (s.count.compare_exchange_weak(c, c - 1)) return true;
    return false;
}

DWORD waitSemaphore(KSemaphore& s, const std::optional<Clock::time_point>& deadline) {
    if (takeUnit(s)) return WAIT_OBJECT_0;
    std::unique_lock<std::mutex> lk(s.m);
    return waitCounted(lk, s, s.waiters, deadline, [&] { return takeUnit(s); }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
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
        std::lock_guard<std::mutex> g(table().lock);
        if (name && *name) {
            auto it = table().named.find(name);
            if (it != table().named.end()) obj = it->second.lock();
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
        std::lock_guard<std::mutex> g(table().lock);
        if (name && *name) {
            auto it = table().named.find(name);
            std::shared_ptr<KObject> raced = it != table().named.end() ? it->second.lock() : nullptr;
            if (raced) {
                if (raced->type != type) {
                    setLastError(ERROR_INVALID_HANDLE);
                    return nullptr;
                }
                obj = raced;
                existed = true;
            } else {
                table().named[name] = obj;
            }
        }
    }
    HANDLE h = addHandle(obj);
    if (!h) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    setLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

// The pinned object as T, or null (last error ERROR_INVALID_HANDLE).
template <typename T, typename Pin>
T* pinnedAs(const Pin& pin, KType type) {
    KObject* obj = pin.get();
    if (!obj || obj->type != type) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<T*>(obj);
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
#if defined(FRAME_ASAN_BUILD)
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
    // Off the thread list before it counts as ended: its thread-local
    // objects still end after this, and a list taken once a kill answered
    // must not show the thread.
    unregisterThread(k->rec.get());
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
        unregisterThread(rec.get());
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // Stored here too, before the new thread may have run: a name given
    // right after the creation (as a task names its thread) reaches the
    // host's thread list.
    rec->pthreadId = static_cast<unsigned long>(tid);
    if (threadId) *threadId = rec->id;
    return reinterpret_cast<uintptr_t>(h);
}

int64_t gClockOffsetSeconds = 0;
std::mutex gClockLock;

}  // namespace

ThreadRec::~ThreadRec() {
    if (cancelFd >= 0) close(cancelFd);
    if (watchFd >= 0) close(watchFd);
}

HANDLE addHandle(std::shared_ptr<KObject> obj) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> g(t.lock);
    uint32_t index;
    if (t.freeSlots.size() > kReuseDistance) {
        index = t.freeSlots.front();
        t.freeSlots.pop_front();
    } else {
        if (t.refs.size() >= kMaxSlots) return nullptr;
        index = static_cast<uint32_t>(t.refs.size());
        t.refs.emplace_back();
        auto& chunk = gChunks[index / kChunkSlots];
        if (!chunk.load(std::memory_order_relaxed)) chunk.store(new std::atomic<uint64_t>[kChunkSlots](), std::memory_order_release);
    }
    std::atomic<uint64_t>& s = gChunks[index / kChunkSlots].load(std::memory_order_relaxed)[index % kChunkSlots];
    uint32_t gen = (wordGen(s.load(std::memory_order_relaxed)) + 1) & kGenMask;
    ++obj->handleCount;
    s.store(slotWord(obj.get(), gen), std::memory_order_release);
    t.refs[index] = std::move(obj);
    return handleOf(index, gen);
}

std::shared_ptr<KObject> lookup(HANDLE h) {
    if (h == kCurrentThreadPseudo) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    Pinned pin(h);
    if (!pin.get()) {
        setLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return pin.share();
}

bool removeHandle(HANDLE h) {
    std::vector<std::shared_ptr<KObject>> dropped;  // destroyed outside the table lock
    HandleTable& t = table();
    uint32_t index = 0, gen = 0;
    std::lock_guard<std::mutex> g(t.lock);
    std::atomic<uint64_t>* s = slotOf(h, index, gen);
    if (!s) return false;
    uint64_t w = s->load(std::memory_order_relaxed);
    if (!wordObject(w) || wordGen(w) != gen) return false;
    s->store(slotWord(nullptr, gen));
    std::shared_ptr<KObject> obj = std::move(t.refs[index]);
    t.freeSlots.push_back(index);
    if (--obj->handleCount == 0 && !obj->name.empty()) {
        auto n = t.named.find(obj->name);
        if (n != t.named.end() && n->second.lock() == obj) t.named.erase(n);
    }
    t.retired.push_back(std::move(obj));
    reclaimLocked(dropped);
    return true;
}

void setLastError(DWORD e) { slot().rec->lastError = e; }

ThreadRec& currentThread() { return *slot().rec; }
std::shared_ptr<ThreadRec> currentThreadShared() { return slot().rec; }

size_t liveThreadIds(DWORD after, DWORD* out, size_t capacity) {
    size_t n = 0;
    std::lock_guard<std::mutex> g(registryLock());
    auto& r = registry();
    for (auto it = r.upper_bound(after); it != r.end() && n < capacity; ++it)
        if (!it->second.expired()) out[n++] = it->first;
    return n;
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

namespace {
void postWatch(int fd) {
    uint64_t one = 1;
    if (write(fd, &one, sizeof one) < 0) {
        // Only a full counter refuses, and that is readable already.
    }
}

// Wakes the event's waiters and watchers when it has any; as wakeWaiters,
// the lock orders the wake after each counted one has registered.
void wakeEvent(KEvent& e) {
    if (e.waiters.load() == 0 && e.watchers.load() == 0) return;
    {
        std::lock_guard<std::mutex> g(e.m);
        for (int fd : e.watchFds) postWatch(fd);
    }
    e.cv.notify_all();
}
}  // namespace

EventWatch::EventWatch(HANDLE event) {
    std::shared_ptr<KObject> obj = lookup(event);
    if (!obj || obj->type != KType::Event) {
        setLastError(ERROR_INVALID_HANDLE);
        return;
    }
    ThreadRec& rec = currentThread();
    if (rec.watchFd < 0) rec.watchFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (rec.watchFd < 0) return;
    KEvent& e = static_cast<KEvent&>(*obj);
    std::lock_guard<std::mutex> g(e.m);
    // Counted before the state is read: a SetEvent that this read misses
    // sees the count, and its lock waits for the descriptor below.
    e.watchers.fetch_add(1);
    if (e.signaled.load()) {
        e.watchers.fetch_sub(1);
        mSignalled = true;
        return;
    }
    e.watchFds.push_back(rec.watchFd);
    mFd = rec.watchFd;
    mEvent = std::move(obj);
}

EventWatch::~EventWatch() {
    if (mFd < 0) return;
    KEvent& e = static_cast<KEvent&>(*mEvent);
    {
        std::lock_guard<std::mutex> g(e.m);
        e.watchFds.erase(std::find(e.watchFds.begin(), e.watchFds.end(), mFd));
        e.watchers.fetch_sub(1);
    }
    // Nothing posts to it any more: empty it for the thread's next watch.
    uint64_t count;
    if (read(mFd, &count, sizeof count) < 0) {
        // EAGAIN: it was never posted.
    }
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
    Pinned pin(h);
    KEvent* e = pinnedAs<KEvent>(pin, KType::Event);
    if (!e) return FALSE;
    e->signaled.store(true);  // ordered before the read of the waiter count
    wakeEvent(*e);
    return TRUE;
}

BOOL ResetEvent(HANDLE h) {
    Pinned pin(h);
    KEvent* e = pinnedAs<KEvent>(pin, KType::Event);
    if (!e) return FALSE;
    e->signaled.store(false);
    return TRUE;
}

BOOL PulseEvent(HANDLE h) {
    Pinned pin(h);
    KEvent* e = pinnedAs<KEvent>(pin, KType::Event);
    if (!e) return FALSE;
    {
        std::lock_guard<std::mutex> g(e->m);
        e->signaled.store(false);
        if (e->manual)
            ++e->pulseGen;
        else if (e->waiters.load() > 0)
            e->pulseTokens = 1;
        for (int fd : e->watchFds) postWatch(fd);
    }
    e->cv.notify_all();
    return TRUE;
}

// ---- mutexes and semaphores -----------------------------------------------
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    HANDLE h = createObject<KMutex>(KType::Mutex, name, [](KMutex&) { return true; });
    if (h && initialOwner && GetLastError() != ERROR_ALREADY_EXISTS) {
        Pinned pin(h);
        if (KMutex* m = pinnedAs<KMutex>(pin, KType::Mutex)) acquireMutex(*m, std::nullopt);
        SetLastError(ERROR_SUCCESS);
    }
    return h;
}

namespace {
template <typename Pin>
BOOL releaseMutexThrough(const Pin& pin) {
    KMutex* m = pinnedAs<KMutex>(pin, KType::Mutex);
    if (!m) return FALSE;
    if (!releaseMutex(*m, pin.thread())) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
__attribute__((noinline)) BOOL releaseMutexLocked(HANDLE h) { return releaseMutexThrough(Pinned(h)); }
}  // namespace

BOOL ReleaseMutex(HANDLE h) {
    HazardPin pin(h);
    return pin.get() ? releaseMutexThrough(pin) : releaseMutexLocked(h);
}

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCSTR name) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return createObject<KSemaphore>(KType::Semaphore, name, [&](KSemaphore& s) {
        s.count.store(initialCount);
        s.maximum = maximumCount;
        return true;
    });
}

BOOL ReleaseSemaphore(HANDLE h, LONG releaseCount, LPLONG previousCount) {
    Pinned pin(h);
    KSemaphore* s = pinnedAs<KSemaphore>(pin, KType::Semaphore);
    if (!s) return FALSE;
    LONG c = s->count.load();
    do {
        if (releaseCount <= 0 || c > s->maximum - releaseCount) {
            SetLastError(releaseCount <= 0 ? ERROR_INVALID_PARAMETER : ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
    } while (!s->count.compare_exchange_weak(c, c + releaseCount));  // ordered before the waiter count
    if (previousCount) *previousCount = c;
    wakeWaiters(*s, s->waiters);
    return TRUE;
}

// ---- waits ---------------------------------------------------------------
namespace {
// What needs no blocking: a signalled event, a free (or own) mutex, a unit of
// a semaphore. False when the caller has to wait.
bool takeAtOnce(KObject& obj, ThreadSlot& ts, DWORD& result) {
    result = WAIT_OBJECT_0;
    switch (obj.type) {
        case KType::Event: return takeSignal(static_cast<KEvent&>(obj));
        case KType::Mutex: return tryAcquire(static_cast<KMutex&>(obj), ts, result);
        case KType::Semaphore: return takeUnit(static_cast<KSemaphore&>(obj));
        default: return false;
    }
}

bool isSyncObject(KType t) { return t == KType::Event || t == KType::Mutex || t == KType::Semaphore; }

__attribute__((noinline)) DWORD waitBlocking(HANDLE h, DWORD milliseconds) {
    Pinned pin(h == kCurrentThreadPseudo ? nullptr : h);
    KObject* obj = pin.get();
    if (!obj || (!isSyncObject(obj->type) && obj->type != KType::Thread)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    DWORD result;
    if (takeAtOnce(*obj, pin.thread(), result)) return result;
    if (milliseconds == 0 && obj->type != KType::Thread) return WAIT_TIMEOUT;
    // A wait that may block holds a reference, not the hazard.
    std::shared_ptr<KObject> ref = pin.share();
    pin.unpin();
    auto deadline = deadlineOf(milliseconds);
    switch (ref->type) {
        case KType::Event: return waitEvent(static_cast<KEvent&>(*ref), deadline);
        case KType::Mutex: return acquireMutex(static_cast<KMutex&>(*ref), deadline);
        case KType::Semaphore: return waitSemaphore(static_cast<KSemaphore&>(*ref), deadline);
        default: return waitThread(static_cast<KThread&>(*ref), deadline);
    }
}
}  // namespace

DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds) {
    {
        HazardPin pin(h);
        KObject* obj = pin.get();
        if (obj && isSyncObject(obj->type)) {
            DWORD result;
            if (takeAtOnce(*obj, pin.thread(), result)) return result;
            if (milliseconds == 0) return WAIT_TIMEOUT;
        }
    }
    return waitBlocking(h, milliseconds);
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
    std::shared_ptr<KMutex> ref = std::make_shared<KMutex>();
    KMutex* m = ref.get();
};
KMutex& csMutex(LPCRITICAL_SECTION cs) {
    if (!cs->impl) InitializeCriticalSection(cs);
    return *static_cast<CsImpl*>(cs->impl)->m;
}
}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl = new CsImpl(); }

void EnterCriticalSection(LPCRITICAL_SECTION cs) {
    KMutex& m = csMutex(cs);
    DWORD result;
    if (!tryAcquire(m, slot(), result)) acquireMutex(m, std::nullopt);
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
    DWORD result;
    return tryAcquire(csMutex(cs), slot(), result) ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) {
    if (cs->impl) releaseMutex(*static_cast<CsImpl*>(cs->impl)->m, slot());
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
    auto* impl = static_cast<CsImpl*>(cs->impl);
    cs->impl = nullptr;
    if (!impl) return;
    KMutex& m = *impl->m;
    if (m.owner.load(std::memory_order_relaxed) == slot().rec.get()) {  // deleted by its holder
        noteReleased(slot(), &m);
        m.count = 0;
        m.owner.store(nullptr);
    }
    // A thread that still holds it releases it at its end.
    retire(std::move(impl->ref));
    delete impl;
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
        pthread_setschedparam(static_cast<pthread_t>(rec->pthreadId.load()), SCHED_FIFO, &sp);  // refused without rights
    }
    return TRUE;
}

int GetThreadPriority(HANDLE h) {
    auto rec = recOf(h);
    return rec ? rec->priority.load() : 0x7FFFFFFF;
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

namespace {
std::atomic<int64_t> gPerformanceCounterOffset{0};
}  // namespace

void platform::advancePerformanceCounter(int64_t ticks) {
    if (ticks > 0) gPerformanceCounterOffset.fetch_add(ticks, std::memory_order_relaxed);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    count->QuadPart = static_cast<LONGLONG>(ts.tv_sec) * 1000000000LL + ts.tv_nsec +
                      gPerformanceCounterOffset.load(std::memory_order_relaxed);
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
