// The edit controller's link on an unpaced simulated UART: 1,000 four-byte
// packets from the far end, each read a byte at a time, acknowledged with
// 01 80 and handed to a recording owner, as a share of the 16.683 ms field
// per packet ("ratio").
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "devices/editor/EditorProtocol.h"
#include "devices/serial/SerialChannels.h"
#include "hal/InterruptCtrl.h"
#include "sim/FrameHardware.h"
#include "tests/support/SerialSettings.h"

namespace {

constexpr double kFieldMs = 16.683;
constexpr int kChannel = 7;
constexpr int kPackets = 1000;

class Recorder : public CEditorLinkOwner {
public:
    std::atomic<uint32_t> packets{0};
    bool isLinkReady() const override { return true; }
    void handlePacket(const uint8_t*, uint32_t) override { ++packets; }
    float getTimeCursor() override { return 0.0f; }
    uint16_t readParamUInt16(uint16_t) override { return 0; }
    void showLinkState(int32_t) override {}
};

struct World {
    sim::FrameHardware hw;
    CInterruptCtrl ctrl;
    testsupport::SerialSettings settings;
    Recorder owner;
    EditorProtocol* link = nullptr;
    World() {
        hw.install();
        hw.fields.stopFreeRunning();
        ctrl.init(0xA08E0410);
        configureSerialChannels(&ctrl, 0xA08F0080, 0xA08E0414, 0);
        getSerialPort(kChannel);
        far().waitForBytes(1, std::chrono::seconds(2));
        link = new EditorProtocol(owner);
        link->openPort(&settings, kChannel);
        link->startTask();
        far().sendBreak();
        far().write({'0'});
        far().waitForBytes(1, std::chrono::seconds(10));
    }
    sim::Uart16550::FarEnd& far() { return hw.uarts.uart(kChannel - 2).farEnd(); }
    // Its model on the bus again: a later benchmark installs its own, and
    // the port's writes would then reach that one, never this far end.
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

void BM_EditorLinkPackets(benchmark::State& state) {
    World& w = world();
    double totalMs = 0;
    for (auto _ : state) {
        const uint32_t before = w.owner.packets;
        const auto start = std::chrono::steady_clock::now();
        bool answered = true;
        for (int i = 0; answered && i < kPackets; ++i) {
            // One packet at a time: the receive queue holds 1,023 bytes.
            w.far().write({0x03, 0x00, 0xC1, uint8_t(i)});
            answered = w.far().waitForBytes(2, std::chrono::seconds(10)).size() == 2;
        }
        // A ranged loop goes on after an error: leave it, or every further
        // iteration waits out a time-out for each of its packets.
        if (!answered) {
            state.SkipWithError("a packet was not acknowledged");
            break;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (w.owner.packets - before < uint32_t(kPackets)) {
            if (std::chrono::steady_clock::now() > deadline) break;
        }
        if (w.owner.packets - before < uint32_t(kPackets)) {
            state.SkipWithError("a packet did not reach the owner");
            break;
        }
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["ratio"] = totalMs / double(state.iterations()) / kPackets / kFieldMs;
}
BENCHMARK(BM_EditorLinkPackets)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
