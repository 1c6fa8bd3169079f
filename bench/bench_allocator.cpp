// The suite allocator's pool: a bus's acquire and release of an ARC
// channel with 29 of 30 channels taken (the longest walk), as a multiple of
// an uncontended mutex's wait and unlock (target at most 5).
#include <benchmark/benchmark.h>

#include <chrono>

#include "api/cpi/ObjMap.h"
#include "features/me/FrFeatureBus.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/runtime/SyncObjects.h"
#include "suite/SuiteResourceAllocator.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each timed stretch covers 256 pairs, so the cost of reading the clock is spread thin over them.
constexpr int kRounds = 256;
constexpr int kChannels = 30;

void BM_AllocatorAcquireReleaseToMutex(benchmark::State& state) {
    CSysResourceMgr root;
    ObjMap registry;
    CSuiteResourceAllocator allocator(CDeviceID(kDIDSuiteSurfaceCtlPoint, 0, 0, 0), registry);
    for (int n = 0; n < kChannels; ++n) allocator.createArcChannel(1, 7, uint32_t(n % 3), uint16_t(n / 6), 0);
    CFrFeatureBus bus(CDeviceID((uint32_t(kDIDAuxVVKBus) << 24) | (1u << 8) | 7u), CFrameID(), registry, nullptr, 0);
    CBusSourceParam& side = bus.getFrontSourceParam();
    // Only the addresses of these ints are used: each serves as a distinct owner for one held
    // channel, so their values are never set.
    int holders[kChannels - 1];
    // Takes 29 of the 30 channels before timing starts, which leaves a single one for the timed
    // acquire to find.
    for (int& h : holders) allocator.acquireArcChannel(30, nullptr, side, &h);
    CMutex mutex(false, nullptr);
    double poolNs = 0, mutexNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            CArcChannel* channel = allocator.acquireArcChannel(30, nullptr, side, &bus);
            // The release has to follow within the same round, because the next acquire needs this
            // one free channel again.
            allocator.releaseArcChannel(channel, &bus);
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kRounds; ++i) {
            mutex.wait(INFINITE);
            mutex.unlock();
        }
        const auto t2 = Clock::now();
        poolNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        mutexNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    // Both sums cover the same number of pairs, so their quotient is the cost of one pool pair
    // over one mutex pair; a zero divisor reports 0.
    state.counters["ratio"] = mutexNs > 0 ? poolNs / mutexNs : 0;
    state.counters["free"] = allocator.getArcAvailable().get();
    state.SetItemsProcessed(state.iterations() * kRounds);
}
BENCHMARK(BM_AllocatorAcquireReleaseToMutex);

}  // namespace
