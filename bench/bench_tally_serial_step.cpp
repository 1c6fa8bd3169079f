// The serial tally step of one field with five changed M/E records and the
// name records due (baud index 7: names every two fields), as a share of
// the 16.683 ms field ("vsField"). The step only queues and pulses: the
// task's writes to the port are not in the figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "devices/serial/SerialChannels.h"
#include "devices/tally/TallyContribs.h"
#include "hal/InterruptCtrl.h"
#include "sim/FrameHardware.h"
#include "tests/devices/tally/TallyFixture.h"
#include "tests/support/SerialSettings.h"

namespace {

constexpr double kFieldMs = 16.683;

struct World {
    sim::FrameHardware hw;
    CInterruptCtrl ctrl;
    tallytest::FakeHost host;
    testsupport::SerialSettings settings;
    CFrameTallyMgr* mgr = nullptr;
    World() {
        tallytest::makeHostIfImages();
        hw.install();
        hw.fields.stopFreeRunning();
        ctrl.init(0xA08E0410);
        configureSerialChannels(&ctrl, 0xA08F0080, 0xA08E0414, 0);
        mgr = new CFrameTallyMgr(CDeviceID(kDIDTallyCalc, 0, 0), CFrameID(), &host);
        settings.baud = 7;
        settings.sendTimeout = 5000;
        mgr->openSerialTally(&settings, 4);
    }
    // Its model on the bus again: a later benchmark installs its own, and
    // the task's writes would then go to that one.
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

void BM_TallySerialStep(benchmark::State& state) {
    World& w = world();
    uint8_t n = 0;
    double totalMs = 0;
    for (auto _ : state) {
        // Five changed M/E records for the step to find, one per step.
        ++n;
        for (int m = 0; m < 5; ++m) w.mgr->getMEContrib(m)->record().bytes()[2] = uint8_t(n + m);
        const auto start = std::chrono::steady_clock::now();
        w.mgr->serialStep();
        w.mgr->serialStep();  // names are due every other field
        totalMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        // Until the task has sent what the steps queued: a full queue would
        // make the next steps drop their records.
        CFrameTallySerial& serial = w.mgr->getSerialStream();
        while (serial.queuedMessages() > 0 || serial.isFlushing()) {
            serial.pulse();
            std::this_thread::yield();
        }
        state.ResumeTiming();
    }
    state.counters["vsField"] = totalMs / double(state.iterations()) / 2.0 / kFieldMs;
}
BENCHMARK(BM_TallySerialStep)->UseRealTime();

}  // namespace
