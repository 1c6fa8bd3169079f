// The field task's share of a GPI firing: queueing a mask for a suite's
// command thread (the push under the set's mutex and the event set), as a
// ratio to an uncontended lock and unlock of a mutex (counter "ratio", at
// most 3). The command thread is busy in an action meanwhile, as while a
// recall waits, so the set wakes nobody; counter "ratio_waking": the same
// with the thread asleep on its event, each set waking it.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api/cpi/DeviceID.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/ObjMap.h"
#include "frame/runtime/SyncObjects.h"
#include "suite/GpiInputs.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keeps the command thread in its action until released.
struct BusyAction : CMsgDeliveryIface {
    uint32_t deliver(CFrameMsg&) override {
        busy = true;
        while (!release.load()) std::this_thread::yield();
        busy = false;
        return kIOCSuccess;
    }
    std::atomic<bool> busy{false};
    std::atomic<bool> release{true};
};

double mutexPairsNs(CMutex& mutex, int count)
{
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i) {
        mutex.wait(INFINITE);
        mutex.unlock();
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

void BM_GpiQueueToMutex(benchmark::State& state)
{
    ObjMap map;
    CGpiInputs set(nullptr, nullptr, CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0), nullptr, map, 2);
    BusyAction action;
    set.setSender(&action);
    set.getInput(0)->getAction().set(CGPIInput::kGpiInActionTriggerTrans);
    CMutex mutex(false, nullptr);
    constexpr int kMasks = CGpiInputs::kMaxCommands;
    double queueNs = 0, wakingNs = 0, mutexNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        action.release = false;
        set.queueGPIInCmds(1);
        while (!action.busy.load()) std::this_thread::yield();
        state.ResumeTiming();
        auto t0 = Clock::now();
        for (int i = 0; i < kMasks; ++i) set.queueGPIInCmds(0);
        queueNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        mutexNs += mutexPairsNs(mutex, kMasks);
        state.PauseTiming();
        action.release = true;
        while (set.getQueuedCount() != 0 || action.busy.load()) std::this_thread::yield();
        // One mask to a sleeping thread.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        t0 = Clock::now();
        set.queueGPIInCmds(0);
        wakingNs += std::chrono::duration<double, std::nano>(Clock::now() - t0).count() * kMasks;
        while (set.getQueuedCount() != 0) std::this_thread::yield();
        state.ResumeTiming();
    }
    set.setSender(nullptr);
    state.counters["ratio"] = mutexNs > 0 ? queueNs / mutexNs : 0;
    state.counters["ratio_waking"] = mutexNs > 0 ? wakingNs / mutexNs : 0;
    state.SetItemsProcessed(state.iterations() * kMasks);
}
BENCHMARK(BM_GpiQueueToMutex);

}  // namespace
