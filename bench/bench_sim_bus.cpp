// One register access of the simulated frame through the platform's
// accessors: a 16-bit write to a slot window's RAM and a 16-bit read of a
// CPU-board register. Each is timed beside a store into a plain array in
// the same run, on the thread's own CPU clock so that a loaded machine
// weighs on both alike; "vsStore" is the access's time as a multiple of the
// store's.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdint>

#include "platform/hwio.h"
#include "sim/FrameHardware.h"

namespace {

double threadNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

volatile uint16_t gWords[1024];

// Each round is a loop of this many accesses, so that the benchmark's own
// loop weighs on neither side.
constexpr uint32_t kPerRound = 1024;

// Nanoseconds of one store into a plain uint16_t array.
double plainStoreNs() {
    constexpr int kRounds = 20000;
    double start = threadNs();
    for (int r = 0; r < kRounds; ++r)
        for (uint32_t i = 0; i < kPerRound; ++i) gWords[i] = static_cast<uint16_t>(i + r);
    return (threadNs() - start) / (double(kRounds) * kPerRound);
}

void ratio(benchmark::State& state, double startNs) {
    double ns = (threadNs() - startNs) / (static_cast<double>(state.iterations()) * kPerRound);
    state.counters["vsStore"] = ns / plainStoreNs();
}

void BM_SimBusRamWrite16(benchmark::State& state) {
    sim::FrameHardware hw;
    hw.install();
    double start = threadNs();
    for (auto _ : state)
        for (uint32_t i = 0; i < kPerRound; ++i) hw::write16(0xA0800000 + (i << 1), static_cast<uint16_t>(i));
    ratio(state, start);
}
BENCHMARK(BM_SimBusRamWrite16);

void BM_SimBusRegisterRead16(benchmark::State& state) {
    sim::FrameHardware hw;
    hw.install();
    double start = threadNs();
    for (auto _ : state)
        for (uint32_t i = 0; i < kPerRound; ++i) benchmark::DoNotOptimize(hw::read16(0xA08E040C));
    ratio(state, start);
}
BENCHMARK(BM_SimBusRegisterRead16);

}  // namespace
