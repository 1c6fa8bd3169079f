// The field task's share of a GPI firing: queueing a mask for a suite's
// command thread (the push under the set's mutex and the event set), as a
// ratio to an uncontended lock and unlock of a mutex (counter "ratio", at
// most 3). The thread is held while the 20 masks that fit are queued, then
// drains them untimed.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "api/cpi/DeviceID.h"
#include "api/cpi/ObjMap.h"
#include "frame/runtime/SyncObjects.h"
#include "suite/GpiInputs.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_GpiQueueToMutex(benchmark::State& state)
{
    ObjMap map;
    CGpiInputs set(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0), nullptr, map, 2);
    CMutex mutex(false, nullptr);
    double queueNs = 0, mutexNs = 0;
    for (auto _ : state) {
        set.holdCommands(true);
        auto t0 = Clock::now();
        for (int i = 0; i < CGpiInputs::kMaxCommands; ++i) set.queueGPIInCmds(0);
        queueNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        t0 = Clock::now();
        for (int i = 0; i < CGpiInputs::kMaxCommands; ++i) {
            mutex.wait(INFINITE);
            mutex.unlock();
        }
        mutexNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        state.PauseTiming();
        set.holdCommands(false);
        while (set.getQueuedCount() != 0) std::this_thread::yield();
        state.ResumeTiming();
    }
    state.counters["ratio"] = mutexNs > 0 ? queueNs / mutexNs : 0;
    state.SetItemsProcessed(state.iterations() * CGpiInputs::kMaxCommands);
}
BENCHMARK(BM_GpiQueueToMutex);

}  // namespace
