// A 1,023-byte packet through a UART port in loopback, unpaced: the
// transmit queue, the interrupt routine, the simulated FIFOs and read, as
// a share of the 16.683 ms field ("vsField"); and one access to a UART
// register of the simulated bus, whose side effects keep it a device
// rather than flat RAM ("ns"); and a short write on a paced line.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "devices/serial/SerialChannels.h"
#include "hal/InterruptCtrl.h"
#include "platform/hwio.h"
#include "sim/FrameHardware.h"
#include "tests/support/SerialSettings.h"

namespace {

struct World {
    sim::FrameHardware hw;
    CInterruptCtrl ctrl;
    testsupport::SerialSettings settings;
    CSerialPort* port = nullptr;
    World() {
        settings.loopback = true;
        settings.recvTimeout = settings.sendTimeout = 5000;
        hw.install();
        hw.fields.stopFreeRunning();
        ctrl.init(0xA08E0410);
        configureSerialChannels(&ctrl, 0xA08F0080, 0xA08E0414, 0);
        port = getSerialPort(2);
        port->attach(nullptr, &settings);
        port->ioctl(0, 1);  // open's MCR write leaves loopback off
    }
    // Its model on the bus again: a later benchmark installs its own, and
    // the port would then talk to that one.
    void reinstall() {
        hw.install();
        hw.fields.stopFreeRunning();
        ctrl.init(0xA08E0410);
    }
};

// Made once, as the serial ports it binds live for the program; each run
// puts its model back on the bus.
World& world() {
    static World* w = new World();
    w->reinstall();
    return *w;
}

constexpr double kFieldMs = 16.683;

void BM_UartLoopbackPacket(benchmark::State& state) {
    World& w = world();
    std::vector<uint8_t> packet(1023, 'A'), in(1023);
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        w.port->write(packet.data(), 1023);
        int32_t got = 0;
        while (got < 1023) {
            const int32_t n = w.port->read(in.data() + got, 1023 - got);
            if (n <= 0) break;
            got += n;
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(got);
    }
    state.counters["vsField"] = totalMs / static_cast<double>(state.iterations()) / kFieldMs;
}
BENCHMARK(BM_UartLoopbackPacket)->UseRealTime();

// Eleven bytes written at 38,400 baud on a paced line (8N1, 10 bits a
// character): how long write blocks ("ms"), and as a share of the 11 frames
// on the line ("vsLine"); write returns when the routine finds THR empty
// and the queue drained, as the last byte starts its frame.
void BM_UartPacedWrite11(benchmark::State& state) {
    World& w = world();
    testsupport::SerialSettings settings;
    settings.recvTimeout = settings.sendTimeout = 5000;
    CSerialPort* port = getSerialPort(3);
    port->attach(nullptr, &settings);
    sim::Uart16550& uart = w.hw.uarts.uart(1);
    uart.farEnd().read();
    w.hw.uarts.setPacing(sim::Uart16550Block::kRealTime);
    const uint8_t data[11] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '\n'};
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(port->write(data, 11));
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        uart.farEnd().waitForBytes(11, std::chrono::seconds(5));
        state.ResumeTiming();
    }
    const double lineMs = 11 * static_cast<double>(uart.frameNanoseconds()) / 1e6;
    w.hw.uarts.setPacing(sim::Uart16550Block::kUnpaced);
    port->detach();
    state.counters["ms"] = totalMs / static_cast<double>(state.iterations());
    state.counters["vsLine"] = totalMs / static_cast<double>(state.iterations()) / lineMs;
}
BENCHMARK(BM_UartPacedWrite11)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_UartRegisterRead(benchmark::State& state) {
    World& w = world();
    (void)w;
    for (auto _ : state) benchmark::DoNotOptimize(hw::read8(0xA08F0080 + 16 * 7 + 10));  // an idle UART's LSR
}
BENCHMARK(BM_UartRegisterRead);

}  // namespace
