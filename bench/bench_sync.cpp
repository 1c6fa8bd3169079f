// Wake-up latency and lock costs of the sync objects on the per-field path.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "frame/SyncObjects.h"

namespace {

using Clock = std::chrono::steady_clock;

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

void BM_MutexUncontended(benchmark::State& state) {
    CMutex m(false, nullptr);
    for (auto _ : state) {
        m.wait(INFINITE);
        m.unlock();
    }
}
BENCHMARK(BM_MutexUncontended);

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
    for (auto _ : state) {
        ping.unlock();
        pong.wait(INFINITE);
    }
    stop = true;
    ping.unlock();
    other.join();
}
BENCHMARK(BM_SemaphorePingPong);

}  // namespace
