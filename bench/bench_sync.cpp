// Wake-up latency and lock costs of the sync objects on the per-field path,
// each next to the standard library's (or POSIX's) equivalent in the same run;
// BM_SyncRatios, registered last, reports the ratios of the pairs.
#include <semaphore.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "emem/MemoryCheck.h"
#include "frame/runtime/SyncObjects.h"
#include "platform/rtos.h"
#include "platform/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

// The frame always runs many threads. The C library takes its locks without
// a bus-locked instruction in a process that has never had a second thread,
// so a baseline timed before any other thread was made (a filtered run) is
// one the frame never sees: a thread is made and ended before any benchmark.
[[maybe_unused]] const bool kHadASecondThread = [] {
    std::thread([] {}).join();
    return true;
}();

// Nanoseconds per iteration of the last (measured) run of each benchmark.
std::map<std::string, double>& perIteration() {
    static std::map<std::string, double> m;
    return m;
}

// Times the benchmark's loop; the figure of the final run stays.
template <typename Body>
void timed(benchmark::State& state, const char* key, Body body) {
    auto t0 = Clock::now();
    for (auto _ : state) body();
    auto ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    if (state.iterations() > 0) perIteration()[key] = ns / static_cast<double>(state.iterations());
}

// SetEvent -> the waiting thread runs: median and p99 of the wake-up latency.
void BM_EventWake(benchmark::State& state) {
    CEvent wake, done;
    wake.create(false);
    done.create(false);
    std::atomic<bool> stop{false};
    std::atomic<int64_t> wokenAt{0};
    std::thread waiter([&] {
        while (true) {
            wake.wait(INFINITE);
            if (stop) break;
            wokenAt = Clock::now().time_since_epoch().count();
            done.set();
        }
    });
    std::vector<double> latencies;
    latencies.reserve(1 << 20);
    for (auto _ : state) {
        int64_t t0 = Clock::now().time_since_epoch().count();
        wake.set();
        done.wait(INFINITE);
        if (latencies.size() < latencies.capacity()) latencies.push_back(static_cast<double>(wokenAt.load() - t0));
    }
    stop = true;
    wake.set();
    waiter.join();
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        state.counters["median_ns"] = latencies[latencies.size() / 2];
        state.counters["p99_ns"] = latencies[static_cast<size_t>(0.99 * static_cast<double>(latencies.size() - 1))];
    }
}
BENCHMARK(BM_EventWake);

// ---- uncontended locks ----------------------------------------------------
void BM_MutexUncontended(benchmark::State& state) {
    CMutex m(false, nullptr);
    timed(state, "mutex", [&] {
        m.wait(INFINITE);
        m.unlock();
    });
}
BENCHMARK(BM_MutexUncontended);

void BM_CriticalSectionUncontended(benchmark::State& state) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    timed(state, "critical_section", [&] {
        EnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
    });
    DeleteCriticalSection(&cs);
}
BENCHMARK(BM_CriticalSectionUncontended);

// The memory limits that follow every E-MEM event and command, on a heap
// figure that costs nothing (the host's own figure reads /proc).
void BM_MemoryCheckLimits(benchmark::State& state) {
    platform::setMemoryStatsHook([](ETS_MEMORY_STATS* stats) {
        stats->freeHeapBytes = 500000000;
        return TRUE;
    });
    timed(state, "memory_check_limits", [] { benchmark::DoNotOptimize(CMemoryCheck::checkLimits()); });
    platform::setMemoryStatsHook(nullptr);
}
BENCHMARK(BM_MemoryCheckLimits);

void BM_SemaphoreUncontended(benchmark::State& state) {
    CSemaphore s(1, 1, nullptr);
    timed(state, "semaphore", [&] {
        s.wait(INFINITE);
        s.unlock();
    });
}
BENCHMARK(BM_SemaphoreUncontended);

void BM_StdRecursiveMutexUncontended(benchmark::State& state) {
    std::recursive_mutex m;
    timed(state, "std_recursive_mutex", [&] {
        m.lock();
        m.unlock();
    });
}
BENCHMARK(BM_StdRecursiveMutexUncontended);

// A re-take by the thread that already holds the lock, as an object's
// helpers re-enter their owner's mutex.
void BM_MutexReentered(benchmark::State& state) {
    CMutex m(false, nullptr);
    m.wait(INFINITE);
    timed(state, "mutex_reentered", [&] {
        m.wait(INFINITE);
        m.unlock();
    });
    m.unlock();
}
BENCHMARK(BM_MutexReentered);

void BM_StdRecursiveMutexReentered(benchmark::State& state) {
    std::recursive_mutex m;
    m.lock();
    timed(state, "std_recursive_mutex_reentered", [&] {
        m.lock();
        m.unlock();
    });
    m.unlock();
}
BENCHMARK(BM_StdRecursiveMutexReentered);

// ---- a release to a sleeping waiter -----------------------------------------
// The other thread asks for the lock while this one holds it and falls
// asleep on it; the release wakes it. Release to the waiter running: median
// and p99 (the time reported is the median's). The lock's blocking path,
// where a waiter orders itself against a release.
template <typename Lock, typename Unlock>
void handOff(benchmark::State& state, const char* key, Lock lock, Unlock unlock) {
    std::atomic<uint64_t> asked{0}, taken{0};
    std::atomic<bool> stop{false};
    std::atomic<int64_t> tookAt{0};
    std::thread waiter([&] {
        uint64_t round = 0;
        while (true) {
            while (asked.load() == round && !stop.load()) std::this_thread::yield();
            if (stop.load()) break;
            round = asked.load();
            lock();
            tookAt.store(Clock::now().time_since_epoch().count());
            unlock();
            taken.store(round);
        }
    });
    std::vector<double> latencies;
    latencies.reserve(1 << 16);
    for (auto _ : state) {
        lock();
        const uint64_t round = asked.fetch_add(1) + 1;
        // Long enough for the waiter to be asleep on the lock.
        const auto asleep = Clock::now() + std::chrono::microseconds(100);
        while (Clock::now() < asleep) {
        }
        const int64_t t0 = Clock::now().time_since_epoch().count();
        unlock();
        while (taken.load() != round) std::this_thread::yield();
        const double ns = static_cast<double>(tookAt.load() - t0);
        state.SetIterationTime(ns / 1e9);
        if (latencies.size() < latencies.capacity()) latencies.push_back(ns);
    }
    stop.store(true);
    waiter.join();
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) return;
    const double median = latencies[latencies.size() / 2];
    perIteration()[key] = median;
    state.counters["median_ns"] = median;
    state.counters["p99_ns"] = latencies[static_cast<size_t>(0.99 * static_cast<double>(latencies.size() - 1))];
}

void BM_MutexHandOff(benchmark::State& state) {
    CMutex m(false, nullptr);
    handOff(state, "mutex_hand_off", [&] { m.wait(INFINITE); }, [&] { m.unlock(); });
}
BENCHMARK(BM_MutexHandOff)->UseManualTime();

void BM_StdRecursiveMutexHandOff(benchmark::State& state) {
    std::recursive_mutex m;
    handOff(state, "std_recursive_mutex_hand_off", [&] { m.lock(); }, [&] { m.unlock(); });
}
BENCHMARK(BM_StdRecursiveMutexHandOff)->UseManualTime();

// ---- ping-pong between two threads ------------------------------------------
// The other thread waits on object 0 and answers on object 1; each iteration
// signals 0 and waits for 1.
template <typename Signal, typename Wait>
void pingPong(benchmark::State& state, const char* key, Signal signal, Wait wait) {
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (true) {
            wait(0);
            if (stop) break;
            signal(1);
        }
    });
    timed(state, key, [&] {
        signal(0);
        wait(1);
    });
    stop = true;
    signal(0);
    other.join();
}

void BM_EventPingPong(benchmark::State& state) {
    CEvent events[2];
    for (CEvent& e : events) e.create(false);
    pingPong(state, "event_ping_pong", [&](int i) { events[i].set(); }, [&](int i) { events[i].wait(INFINITE); });
}
BENCHMARK(BM_EventPingPong)->UseRealTime();

void BM_SemaphorePingPong(benchmark::State& state) {
    CSemaphore ping(0, 1, nullptr), pong(0, 1, nullptr);
    CSemaphore* sems[2] = {&ping, &pong};
    pingPong(state, "semaphore_ping_pong", [&](int i) { sems[i]->unlock(); }, [&](int i) { sems[i]->wait(INFINITE); });
}
BENCHMARK(BM_SemaphorePingPong)->UseRealTime();

// An auto-reset flag under std::mutex and std::condition_variable: what an
// event costs when built directly on the standard library.
struct CvFlag {
    std::mutex m;
    std::condition_variable cv;
    bool set = false;
    void signal() {
        {
            std::lock_guard<std::mutex> g(m);
            set = true;
        }
        cv.notify_one();
    }
    void wait() {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return set; });
        set = false;
    }
};

void BM_CondVarPingPong(benchmark::State& state) {
    CvFlag flags[2];
    pingPong(state, "condvar_ping_pong", [&](int i) { flags[i].signal(); }, [&](int i) { flags[i].wait(); });
}
BENCHMARK(BM_CondVarPingPong)->UseRealTime();

void BM_PosixSemPingPong(benchmark::State& state) {
    sem_t sems[2];
    for (sem_t& s : sems) sem_init(&s, 0, 0);
    pingPong(state, "posix_sem_ping_pong", [&](int i) { sem_post(&sems[i]); },
             [&](int i) {
                 while (sem_wait(&sems[i]) != 0) {
                 }
             });
    for (sem_t& s : sems) sem_destroy(&s);
}
BENCHMARK(BM_PosixSemPingPong)->UseRealTime();

// ---- ratios -----------------------------------------------------------------
// One pulse of a manual-reset event with 64 waiters (the send tasks of the
// machines on "ExternalMachineSignalEvent"): pulse to the last waiter
// running, as a share of the 16.683 ms field.
void BM_PulseSixtyFourWaiters(benchmark::State& state) {
    constexpr int kWaiters = 64;
    CEvent signal;
    signal.create(true, false);
    std::atomic<int> ready{0}, woken{0};
    std::atomic<bool> stop{false};
    std::atomic<int64_t> lastAt{0};
    // Rounds are numbered: a waiter woken counts in the round it was woken
    // for and waits for that round's end; one that wakes after its round
    // ended goes straight back. Each waiter counts itself in "ready" around
    // its own wait and out again, so no count drifts, and no round waits for
    // a waiter stuck in an earlier one.
    std::atomic<uint64_t> round{0}, ended{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back([&] {
            while (!stop.load()) {
                ready.fetch_add(1);
                const bool got = signal.wait(50);
                ready.fetch_sub(1);
                const uint64_t mine = round.load();
                if (!got || ended.load() >= mine) continue;
                lastAt.store(Clock::now().time_since_epoch().count());
                woken.fetch_add(1);
                while (!stop.load() && ended.load() < mine) std::this_thread::yield();
            }
        });
    double total = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        const auto allReady = Clock::now() + std::chrono::seconds(10);
        while (ready.load() < kWaiters && Clock::now() < allReady) std::this_thread::yield();
        if (ready.load() < kWaiters) {
            state.SkipWithError("the waiters did not all wait");
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const int expected = ready.load();
        woken.store(0);
        const uint64_t r = round.fetch_add(1) + 1;
        const int64_t t0 = Clock::now().time_since_epoch().count();
        lastAt.store(t0);
        signal.pulse();
        const auto deadline = Clock::now() + std::chrono::milliseconds(40);
        while (woken.load() < expected && Clock::now() < deadline) std::this_thread::yield();
        const double ns = double(lastAt.load() - t0);
        state.SetIterationTime(ns / 1e9);
        total += ns;
        ++rounds;
        ended.store(r);
    }
    stop.store(true);
    signal.set();
    for (std::thread& t : waiters) t.join();
    if (rounds > 0) {
        perIteration()["pulse_64_waiters"] = total / double(rounds);
        state.counters["of_field"] = total / double(rounds) / 16.683e6;
    }
}
BENCHMARK(BM_PulseSixtyFourWaiters)->UseManualTime()->Iterations(200);

void BM_SyncRatios(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(perIteration().size());
    struct Pair {
        const char* name;
        const char* ours;
        const char* base;
    };
    static const Pair kPairs[] = {
        {"mutex/std_recursive_mutex", "mutex", "std_recursive_mutex"},
        {"mutex_reentered/std_recursive_mutex_reentered", "mutex_reentered", "std_recursive_mutex_reentered"},
        {"mutex_hand_off/std_recursive_mutex_hand_off", "mutex_hand_off", "std_recursive_mutex_hand_off"},
        {"critical_section/std_recursive_mutex", "critical_section", "std_recursive_mutex"},
        {"semaphore/std_recursive_mutex", "semaphore", "std_recursive_mutex"},
        {"memory_check_limits/mutex", "memory_check_limits", "mutex"},
        {"event_ping_pong/condvar_ping_pong", "event_ping_pong", "condvar_ping_pong"},
        {"semaphore_ping_pong/condvar_ping_pong", "semaphore_ping_pong", "condvar_ping_pong"},
        {"semaphore_ping_pong/posix_sem_ping_pong", "semaphore_ping_pong", "posix_sem_ping_pong"},
    };
    auto& f = perIteration();
    for (const Pair& p : kPairs) {
        auto a = f.find(p.ours);
        auto b = f.find(p.base);
        if (a == f.end() || b == f.end() || b->second <= 0) continue;
        state.counters[p.name] = a->second / b->second;
        std::printf("ratio %-40s %6.2f  (%.1f ns / %.1f ns)\n", p.name, a->second / b->second, a->second, b->second);
    }
}
BENCHMARK(BM_SyncRatios)->Iterations(1);

}  // namespace
