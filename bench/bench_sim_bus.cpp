// One register access of the simulated frame through the platform's
// accessors: a 16-bit write to a slot window's RAM and a 16-bit read of a
// CPU-board register. Each runs beside a store into a plain array, and
// "vsStore" is the access's time as a multiple of that store's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "platform/hwio.h"
#include "sim/FrameHardware.h"

namespace {

// Nanoseconds of one store into a plain uint16_t array.
double plainStoreNs() {
    static const double ns = [] {
        static volatile uint16_t words[1024];
        constexpr int kRounds = 20000000;
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) words[i & 1023] = static_cast<uint16_t>(i);
        auto end = std::chrono::steady_clock::now();
        uint16_t last = words[7];
        benchmark::DoNotOptimize(last);
        return std::chrono::duration<double, std::nano>(end - start).count() / kRounds;
    }();
    return ns;
}

void ratio(benchmark::State& state, std::chrono::steady_clock::time_point start) {
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                static_cast<double>(state.iterations());
    state.counters["vsStore"] = ns / plainStoreNs();
}

void BM_SimBusRamWrite16(benchmark::State& state) {
    sim::FrameHardware hw;
    hw.install();
    plainStoreNs();
    uint32_t i = 0;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        hw::write16(0xA0800000 + ((i & 1023) << 1), static_cast<uint16_t>(i));
        ++i;
    }
    ratio(state, start);
}
BENCHMARK(BM_SimBusRamWrite16);

void BM_SimBusRegisterRead16(benchmark::State& state) {
    sim::FrameHardware hw;
    hw.install();
    plainStoreNs();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(hw::read16(0xA08E040C));
    ratio(state, start);
}
BENCHMARK(BM_SimBusRegisterRead16);

}  // namespace
