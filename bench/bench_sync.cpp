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

#include "frame/SyncObjects.h"
#include "platform/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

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

// ---- ping-pong between two threads ------------------------------------------
void BM_EventPingPong(benchmark::State& state) {
    CEvent ping, pong;
    ping.create(false);
    pong.create(false);
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (true) {
            ping.wait(INFINITE);
            if (stop) break;
            pong.set();
        }
    });
    timed(state, "event_ping_pong", [&] {
        ping.set();
        pong.wait(INFINITE);
    });
    stop = true;
    ping.set();
    other.join();
}
BENCHMARK(BM_EventPingPong)->UseRealTime();

void BM_SemaphorePingPong(benchmark::State& state) {
    CSemaphore ping(0, 1, nullptr), pong(0, 1, nullptr);
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (true) {
            ping.wait(INFINITE);
            if (stop) break;
            pong.unlock();
        }
    });
    timed(state, "semaphore_ping_pong", [&] {
        ping.unlock();
        pong.wait(INFINITE);
    });
    stop = true;
    ping.unlock();
    other.join();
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
    CvFlag ping, pong;
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (true) {
            ping.wait();
            if (stop) break;
            pong.signal();
        }
    });
    timed(state, "condvar_ping_pong", [&] {
        ping.signal();
        pong.wait();
    });
    stop = true;
    ping.signal();
    other.join();
}
BENCHMARK(BM_CondVarPingPong)->UseRealTime();

void BM_PosixSemPingPong(benchmark::State& state) {
    sem_t ping, pong;
    sem_init(&ping, 0, 0);
    sem_init(&pong, 0, 0);
    std::atomic<bool> stop{false};
    std::thread other([&] {
        while (true) {
            while (sem_wait(&ping) != 0) {
            }
            if (stop) break;
            sem_post(&pong);
        }
    });
    timed(state, "posix_sem_ping_pong", [&] {
        sem_post(&ping);
        while (sem_wait(&pong) != 0) {
        }
    });
    stop = true;
    sem_post(&ping);
    other.join();
    sem_destroy(&ping);
    sem_destroy(&pong);
}
BENCHMARK(BM_PosixSemPingPong)->UseRealTime();

// ---- ratios -----------------------------------------------------------------
void BM_SyncRatios(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(perIteration().size());
    struct Pair {
        const char* name;
        const char* ours;
        const char* base;
    };
    static const Pair kPairs[] = {
        {"mutex/std_recursive_mutex", "mutex", "std_recursive_mutex"},
        {"critical_section/std_recursive_mutex", "critical_section", "std_recursive_mutex"},
        {"semaphore/std_recursive_mutex", "semaphore", "std_recursive_mutex"},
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
