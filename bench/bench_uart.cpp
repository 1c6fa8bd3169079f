// A 1,023-byte packet through a UART port in loopback, unpaced: the
// transmit queue, the interrupt routine, the simulated FIFOs and read, as
// a share of the 16.683 ms field ("vsField"); and one access to a UART
// register of the simulated bus, whose side effects keep it a device
// rather than flat RAM ("ns").
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "devices/serial/SerialChannels.h"
#include "hal/InterruptCtrl.h"
#include "platform/hwio.h"
#include "sim/FrameHardware.h"

namespace {

class LoopbackSettings : public CSerialPortSettings {
public:
    bool getSwFlowControl() const override { return false; }
    int32_t getDuplexMode() const override { return 1; }
    int32_t getTxRxCtrlMode() const override { return 0; }
    bool getLoopback() const override { return true; }
    uint32_t getRecvTimeout() const override { return 5000; }
    uint32_t getSendTimeout() const override { return 5000; }
    uint16_t getDirection() const override { return 0; }
    uint16_t getBaudrate() const override { return 4; }
    uint16_t getParity() const override { return 2; }
    uint16_t getDatabits() const override { return 3; }
    uint16_t getStopbits() const override { return 0; }
    int16_t getQuery16() const override { return -1; }
    void detachClient() override {}
    void attachClient(CSerialPortNotify*) override {}
};

struct World {
    sim::FrameHardware hw;
    CInterruptCtrl ctrl;
    LoopbackSettings settings;
    CSerialPort* port = nullptr;
    World() {
        hw.install();
        hw.fields.stopFreeRunning();
        ctrl.init(0xA08E0410);
        configureSerialChannels(&ctrl, 0xA08F0080, 0xA08E0414, 0);
        port = getSerialPort(2);
        port->attach(nullptr, &settings);
        port->ioctl(0, 1);  // open's MCR write leaves loopback off
    }
};

World& world() {
    static World* w = new World();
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

void BM_UartRegisterRead(benchmark::State& state) {
    World& w = world();
    (void)w;
    for (auto _ : state) benchmark::DoNotOptimize(hw::read8(0xA08F0080 + 16 * 7 + 10));  // an idle UART's LSR
}
BENCHMARK(BM_UartRegisterRead);

}  // namespace
