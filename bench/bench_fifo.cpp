// CPLFifo put/get between two threads: messages per second through one queue.
#include <atomic>
#include <cstdint>
#include <thread>

#include <benchmark/benchmark.h>

#include "nv/PLFifo.h"

namespace {

// The benchmark thread sends fixed-size messages while a second thread drains the queue, each
// yielding when it cannot proceed.
void BM_PLFifoTwoThreads(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    CPLFifo fifo;
    fifo.open(11264);
    std::atomic<bool> stop{false};
    std::thread consumer([&] {
        uint8_t buf[1024];
        while (!stop.load(std::memory_order_relaxed)) {
            if (fifo.receive(buf, sizeof buf) <= 0) std::this_thread::yield();
        }
    });
    uint8_t msg[1024] = {};
    int64_t sent = 0;
    for (auto _ : state) {
        while (fifo.send(msg, size) == 0) std::this_thread::yield();
        ++sent;
    }
    // Set only after the last send; the join must come before fifo, buf's source, goes out of
    // scope. Messages still queued are counted as sent.
    stop = true;
    consumer.join();
    state.SetItemsProcessed(sent);
    state.SetBytesProcessed(sent * size);
}
BENCHMARK(BM_PLFifoTwoThreads)->Arg(8)->Arg(64)->Arg(1000)->UseRealTime();

}  // namespace
