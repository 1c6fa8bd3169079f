// One peripheral-bus cycle: 1,000 distinct learns and 1,000 distinct
// recalls from three devices (so three requests merge into each command)
// queued and then drained through a port that takes every write at once,
// as a share of the 16.683 ms field ("ratio").
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "devices/pbus/PBus2Protocol.h"
#include "tests/support/SerialSettings.h"

namespace {

constexpr double kFieldMs = 16.683;

// Counts the bytes; no pacing.
class CountingPort : public CSerialPort {
public:
    std::atomic<uint64_t> bytes{0};
    int32_t open() override { return 0; }
    int32_t read(uint8_t*, int32_t) override { return 0; }
    int32_t write(const uint8_t*, int32_t length) override {
        bytes += uint64_t(length);
        return length;
    }
    int32_t close() override { return 0; }
    int32_t reset() override { return 0; }
    bool isReadReady() override { return false; }
    bool isWriteReady(int32_t) override { return true; }
    bool isTxEmpty() override { return true; }
    int32_t ioctl(int32_t, int32_t) override { return 0; }
    int32_t attach(CSerialPortClient*, CSerialPortSettings*) override { return 0; }
    void detach() override {}
};

CountingPort gPort;

void BM_PBusQueueCycle(benchmark::State& state) {
    PBus2Protocol::setPortLookup([](int32_t) -> CSerialPort* { return &gPort; });
    testsupport::SerialSettings settings;
    PBus2Protocol task(0);
    task.open(&settings, 2);
    double totalMs = 0;
    for (auto _ : state) {
        const uint64_t target = gPort.bytes.load() + 2000u * 11u;
        const auto start = std::chrono::steady_clock::now();
        for (uint16_t r = 0; r < 1000; ++r)
            for (uint16_t a = 0; a < 3; ++a) {
                task.queueLearnCommand(a, r);
                task.queueRecallCommand(a, r);
            }
        task.pulseRunEvent();
        while (gPort.bytes.load() < target) task.pulseRunEvent();
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ratio"] = totalMs / double(state.iterations()) / kFieldMs;
    task.close();
    PBus2Protocol::setPortLookup(nullptr);
}
BENCHMARK(BM_PBusQueueCycle)->UseRealTime();

}  // namespace
