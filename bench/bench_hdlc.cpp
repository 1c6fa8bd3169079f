// One 1,028-byte frame written and one received through an HDLC channel
// and the simulated ESCC2, one interrupt per 32-byte window load (33
// events each way), as a share of the 16.683 ms field ("vsField").
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "devices/serial/Escc2.h"
#include "hal/InterruptCtrl.h"
#include "sim/Escc2.h"
#include "sim/FrameHardware.h"

namespace {

constexpr uint32_t kEscc2Base = 0xA0900000;
constexpr uint32_t kUartBase = 0xA08F0080;
constexpr double kFieldMs = 16.683;

// One run's frame model, interrupt controller, device and interrupt line.
// Never kept past the run: its interrupt thread spins while it lives, and
// its controller and bus would stay behind the frame models and trees the
// later benchmarks build.
struct World {
    sim::FrameHardware hw;
    sim::Escc2 escc2;
    std::unique_ptr<CInterruptCtrl> ctrl;
    std::atomic<bool> stop{false};
    std::thread interrupts;
    World() {
        hw.bus.map(kEscc2Base, sim::Escc2::kSize, &escc2);
        hw.bus.map(kUartBase + 0x104, sim::Escc2::Lines::kSize, &escc2.lines);
        hw.install();
        hw.fields.stopFreeRunning();
        ctrl.reset(new CInterruptCtrl());
        ctrl->init(0xA08E0410);
        // The device's init sets the routine; one left by an earlier run is
        // not replaced.
        CInterruptCtrl::removeIntHandler(CInterruptCtrl::kVbi);
        // Made once, as the transports it binds live for the program; each
        // run sets the new model up again.
        static CEscc2Device* device = new CEscc2Device(kEscc2Base, ctrl.get(), kUartBase + 0x114);
        device->init();
        CHdlcTransport& port = CHdlcTransport::transport(0);
        port.setSendTimeout(5000);
        port.setRecvTimeout(5000);
        port.open();
        // The interrupt line: the routine runs while the model has an event.
        interrupts = std::thread([this] {
            while (!stop.load()) {
                if (escc2.eventPending())
                    escc2Isr();
                else
                    std::this_thread::yield();
            }
        });
    }
    ~World() {
        stop = true;
        interrupts.join();
        CHdlcTransport::transport(0).close();
        CInterruptCtrl::removeIntHandler(CInterruptCtrl::kVbi);
    }
};

void BM_HdlcFrameEachWay(benchmark::State& state) {
    World w;
    CHdlcTransport& port = CHdlcTransport::transport(0);
    std::vector<uint8_t> frame(1028, 0x5A), in(1028);
    std::vector<uint8_t> incoming(1027, 0xA5);
    double totalMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A ranged loop goes on after an error: leave it, or every further
        // iteration waits out the time-out.
        if (port.write(frame.data(), 1028) != 1028) {
            state.SkipWithError("write");
            break;
        }
        w.escc2.injectFrame(0, incoming, 0xA0);
        // The queue's wake-up left by a frame read without waiting ends the
        // next wait early: read again.
        int32_t got = 0;
        for (int tries = 0; got == 0 && tries < 3; ++tries) got = port.read(in.data(), 1028);
        if (got != 1027) {
            state.SkipWithError(("read " + std::to_string(got)).c_str());
            break;
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["vsField"] = totalMs / double(state.iterations()) / kFieldMs;
}
BENCHMARK(BM_HdlcFrameEachWay)->UseRealTime();

}  // namespace
