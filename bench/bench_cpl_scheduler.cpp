// CPL scheduler: one datagram of 20 panel set messages queued and
// dispatched through the token table into a counting hub. "per_field" is
// one message's time as a share of the 16.683 ms field period;
// "allocations" counts heap allocations per datagram and must stay 0.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>

#include <benchmark/benchmark.h>

#include "api/cpi/ObjMap.h"
#include "frame/mainframe/api/SysManage/CPLScheduler.h"
#include "bench/AllocationCount.h"
#include "nv/PISetData.h"


namespace {

constexpr double kFieldNs = 16683335.0;
constexpr int kMessages = 20;

struct CountingHub : ObjMapBase {
    long sets = 0;
    int16_t processSetMessage(CPISetData* d) override {
        sets += d->getPID() != 0;
        return 0;
    }
};

void BM_CplSchedulerSetDatagram(benchmark::State& state) {
    CountingHub hub;
    CCPLScheduler scheduler(&hub, false);
    CPLBufferPool buffers;
    buffers.create(1024, 4);
    uint8_t datagram[1024];
    uint32_t length = 0;
    for (int i = 0; i < kMessages; ++i) {
        CPISetData set;
        set.setPID(static_cast<uint16_t>(100 + i));
        set.setDID(0x01000001u);
        set.setUInt16(static_cast<uint16_t>(i));
        set.mPriority = 1;
        length += set.streamOut(datagram + length, sizeof datagram - length);
    }
    double totalNs = 0;
    long allocations = 0;
    for (auto _ : state) {
        // The header reader converts in place: every round starts from the
        // datagram as it came off the wire.
        uint8_t* buffer = buffers.take();
        std::memcpy(buffer, datagram, length);
        const long before = static_cast<long>(benchAllocations());
        const auto start = std::chrono::steady_clock::now();
        scheduler.queueMessage(nullptr, 11, buffer, length);
        while (scheduler.processNext()) {
        }
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        allocations += static_cast<long>(benchAllocations()) - before;
    }
    if (hub.sets != static_cast<long>(state.iterations()) * kMessages) state.SkipWithError("messages lost");
    const double rounds = static_cast<double>(state.iterations());
    state.counters["per_field"] = totalNs / rounds / kMessages / kFieldNs;
    state.counters["allocations"] = static_cast<double>(allocations) / rounds;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kMessages);
}

BENCHMARK(BM_CplSchedulerSetDatagram);

}  // namespace
