// The HAL's chores of one field on the simulated frame (the blink and busy
// LEDs, the 32 GPI inputs latched and read back, the 32 GPI outputs driven,
// the image transfer's DMA chain of the controller's images started), and
// the way from the
// vertical-blanking interrupt to the field task's wake-up through the
// interrupt controller's vector, service thread and dispatcher.
// "fieldShare" is the share of a 16.683 ms field that one round takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "bench/ControllerImages.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "hal/FieldInterrupt.h"
#include "hal/MainHal.h"
#include "sim/FrameHardware.h"

namespace {

constexpr double kFieldNs = 16.683e6;
constexpr uint16_t kBlinkLed = 0x01, kBusyLed = 0x02;

// The frame, its chassis and an initialised HAL; fields only from the
// benchmark.
struct Frame {
    Frame() {
        hw.install();
        hw.fields.stopFreeRunning();
        chassis.reset(CCorvantaChassis::createInstance());
        chassis->initPCIDevices();
        bench::enableControllerImages();
        CFPGA_IOServices::setDMAEnable(kAfterVerticalBlanking, true);
        CMainHal::createInstance(3);
        CMainHal::getInstance()->halInit();
    }
    ~Frame() {
        CMainHal::resetInstance();
        chassis.reset();
    }
    sim::FrameHardware hw;
    std::unique_ptr<CCorvantaChassis> chassis;
};

void report(benchmark::State& state, double totalNs) {
    state.counters["fieldShare"] = totalNs / static_cast<double>(state.iterations()) / kFieldNs;
}

void BM_HalFieldChores(benchmark::State& state) {
    Frame frame;
    CMainHal& hal = *CMainHal::getInstance();
    double totalNs = 0;
    int chains = frame.hw.plx.chainsRun();
    uint16_t blink = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        hal.setStatusLeds(blink ^= kBlinkLed, kBlinkLed);
        hal.setStatusLeds(kBusyLed, kBusyLed);
        hal.latchStatus();
        hal.driveGpiOutputs();
        hal.updateStatusAndTransfer();
        hal.setStatusLeds(0, kBusyLed);
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        // The chain runs on the bridge meanwhile, as it does in the field.
        if (!frame.hw.plx.waitForChains(++chains, 5000)) {
            state.SkipWithError("the chain did not end");
            break;
        }
    }
    report(state, totalNs);
}

void BM_VbiToWake(benchmark::State& state) {
    Frame frame;
    // Another's field interrupt, or another routine on the source, would
    // take the fields: the wait below would never end.
    if (!CFieldInterrupt::create()) {
        state.SkipWithError("a field interrupt is already made");
        return;
    }
    CFieldInterrupt* fields = CFieldInterrupt::getInstance();
    if (fields->enable() != 0) {
        delete fields;
        state.SkipWithError("another routine has the vertical-blanking source");
        return;
    }
    double totalNs = 0;
    for (auto _ : state) {
        if (!frame.hw.cpuControl.waitNotPending(sim::CpuBoardControl::kVbi, 5000)) {
            state.SkipWithError("the field was not acknowledged");
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        frame.hw.cpuControl.raiseInterrupt(sim::CpuBoardControl::kVbi);
        fields->waitForField();
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    delete fields;
    report(state, totalNs);
}

BENCHMARK(BM_HalFieldChores);
BENCHMARK(BM_VbiToWake);

}  // namespace
