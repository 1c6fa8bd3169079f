/*
 * Measures the CPU time threads use between an enable and a disable call, in microseconds.
 * Enabling records each live thread's clock reading, disabling adds the difference to a total kept
 * per thread identifier, and enumeration reports those totals for the threads then live. Totals
 * therefore move only when a window closes and add up over windows until a reset. One mutex guards
 * all of this state, including an optional hook that replaces the real thread clocks.
 */
#include "platform/threadtime.h"

#include <time.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/src/threadrec.h"

using platform::detail::ThreadRec;

namespace {

struct Accounting {
    std::mutex lock;
    bool counting = false;
    // Per thread identifier: its clock at the window's start and its count.
    std::map<DWORD, ULONGLONG> start;
    std::map<DWORD, ULONGLONG> counts;
    // Runs with the lock held, so it must not call the accounting functions: the mutex is not
    // recursive.
    std::function<bool(DWORD, ULONGLONG&)> hook;
};

Accounting& accounting() {
    static Accounting* a = new Accounting();  // lives for the program
    return *a;
}

bool ownClock(DWORD id, ULONGLONG& microseconds) {
    std::shared_ptr<ThreadRec> rec = platform::detail::threadById(id);
    // A thread is registered before it stores its clock, so a very new one may have none yet.
    if (!rec || !rec->hasCpuClock.load()) return false;
    timespec t{};
    if (clock_gettime(static_cast<clockid_t>(rec->cpuClock.load()), &t) != 0) return false;
    // Fractions of a microsecond are cut off: 2 s and 3500 ns give 2000003.
    microseconds = static_cast<ULONGLONG>(t.tv_sec) * 1000000u + static_cast<ULONGLONG>(t.tv_nsec) / 1000u;
    return true;
}

// Under the lock.
bool readClock(Accounting& a, DWORD id, ULONGLONG& microseconds) {
    return a.hook ? a.hook(id, microseconds) : ownClock(id, microseconds);
}

std::vector<DWORD> liveThreads() {
    std::vector<DWORD> ids(64);
    for (;;) {
        size_t n = platform::detail::liveThreadIds(0, ids.data(), ids.size());
        // A full buffer may have cut the list short, so exactly 64 threads cause another try with
        // 128.
        if (n < ids.size()) {
            ids.resize(n);
            return ids;
        }
        ids.resize(ids.size() * 2);
    }
}

}  // namespace

BOOL EtsResetThreadTimeCounts() {
    Accounting& a = accounting();
    std::lock_guard<std::mutex> g(a.lock);
    a.counts.clear();
    a.start.clear();
    // Within an open window the measurement restarts from now, so time used before the reset is
    // not added later.
    if (a.counting)
        for (DWORD id : liveThreads()) {
            ULONGLONG now = 0;
            if (readClock(a, id, now)) a.start[id] = now;
        }
    return TRUE;
}

BOOL EtsEnableThreadTimeCounting() {
    Accounting& a = accounting();
    std::lock_guard<std::mutex> g(a.lock);
    if (a.counting) return FALSE;
    a.start.clear();
    for (DWORD id : liveThreads()) {
        ULONGLONG now = 0;
        if (readClock(a, id, now)) a.start[id] = now;
    }
    a.counting = true;
    return TRUE;
}

BOOL EtsDisableThreadTimeCounting() {
    Accounting& a = accounting();
    std::lock_guard<std::mutex> g(a.lock);
    if (!a.counting) return FALSE;
    for (DWORD id : liveThreads()) {
        ULONGLONG now = 0;
        if (!readClock(a, id, now)) continue;
        auto it = a.start.find(id);
        // A thread without a start reading counts from zero, as one begun inside the window
        // should: readings of 500 then 800 add 300, while a new thread at 200 adds 200.
        const ULONGLONG from = it == a.start.end() ? 0 : it->second;
        if (now > from) a.counts[id] += now - from;
    }
    a.start.clear();
    a.counting = false;
    return TRUE;
}

int EtsEnumerateThreadTimeCounts(ETS_THREAD_TIME_PROC proc, void* context) {
    if (!proc) return -1;
    struct Row {
        DWORD id;
        std::string name;
        ULONGLONG count;
    };
    std::vector<Row> rows;
    {
        Accounting& a = accounting();
        std::lock_guard<std::mutex> g(a.lock);
        for (DWORD id : liveThreads()) {
            std::shared_ptr<ThreadRec> rec = platform::detail::threadById(id);
            if (!rec) continue;
            Row r{id, "", 0};
            {
                std::lock_guard<std::mutex> n(rec->m);
                r.name = rec->name;
            }
            auto it = a.counts.find(id);
            if (it != a.counts.end()) r.count = it->second;
            rows.push_back(std::move(r));
        }
    }
    // Outside the lock: the callback may call the accounting again.
    for (const Row& r : rows) proc(r.id, r.name.c_str(), r.count, context);
    return static_cast<int>(rows.size());
}

BOOL EtsSelectFileSystem(int) { return TRUE; }

namespace platform {
// An empty function brings back the threads' own clocks.
void setThreadClockHook(std::function<bool(DWORD threadId, ULONGLONG& microseconds)> hook) {
    Accounting& a = accounting();
    std::lock_guard<std::mutex> g(a.lock);
    a.hook = std::move(hook);
}
}  // namespace platform
