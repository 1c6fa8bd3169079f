// Reading 16 bytes of a simulated EEPROM through the bit-banged bus, as a
// multiple of the hardware's own pace (about 0.3 ms a byte by its line
// waits): "vsHardware" near 1 means the simulation adds little to the
// waits; the budget is 2.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "frame/api/HardwareSupport/I2CDevices.h"
#include "sim/FrameHardware.h"

namespace {

void BM_I2CEepromRead16(benchmark::State& state) {
    sim::FrameHardware hw;
    hw.install();
    uint8_t buffer[16];
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        bool ok = eepromDevice(3).read(0, buffer, sizeof buffer);
        benchmark::DoNotOptimize(ok);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.counters["vsHardware"] = ms / (static_cast<double>(state.iterations()) * 16 * 0.3);
}
BENCHMARK(BM_I2CEepromRead16)->Unit(benchmark::kMillisecond);

}  // namespace
