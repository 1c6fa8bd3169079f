// The per-field transfer of a full frame's register images (85 images,
// 56 KB, on the five slots, and the controller board's six, about 9.6 KB
// with the half-M/E image's second copy) on the simulated hardware: by one DMA chain
// (what the field task pays: building and starting the chain; the chain
// itself runs on the bridge) and by programmed 16-bit copies. "fieldShare"
// is the share of a 16.683 ms field that one transfer takes; "allocations"
// must stay 0.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/AllocationCount.h"
#include "bench/ControllerImages.h"
#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "sim/FrameHardware.h"

namespace {

constexpr double kFieldNs = 16.683e6;
constexpr int kImages = 85;
constexpr uint16_t kImageBytes = 672;  // 85 x 672 = 57,120 bytes

sim::FrameHardware& frame() {
    static sim::FrameHardware* hw = [] {
        auto* h = new sim::FrameHardware();  // lives for the program
        h->install();
        static std::unique_ptr<CCorvantaChassis> chassis(CCorvantaChassis::createInstance());
        chassis->initPCIDevices();
        bench::enableControllerImages();
        CFPGA_IOServices::setTransferImageSecondAddr("HalfMEImage", 0xA08D0002, true);
        for (int i = 0; i < kImages; ++i) {
            std::string name = "BenchImage" + std::to_string(i);
            CFPGA_IOServices::createTransferImage(name, kImageBytes, 0, kAfterVerticalBlanking);
            uint32_t slot = static_cast<uint32_t>(i % 5);
            uint32_t address = 0xA0800000 + 0x20000 * slot + kImageBytes * static_cast<uint32_t>(i / 5);
            CFPGA_IOServices::setTransferImageAttributes(name, address, true);
        }
        return h;
    }();
    return *hw;
}

void run(benchmark::State& state, bool dma) {
    sim::FrameHardware& hw = frame();
    CFPGA_IOServices::setDMAEnable(kAfterVerticalBlanking, dma);
    double totalNs = 0;
    long allocations = 0;
    int chains = hw.plx.chainsRun();
    for (auto _ : state) {
        const long before = static_cast<long>(benchAllocations());
        const auto start = std::chrono::steady_clock::now();
        CFPGA_IOServices::transferImages(kAfterVerticalBlanking);
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        allocations += static_cast<long>(benchAllocations()) - before;
        if (dma && !hw.plx.waitForChains(++chains, 5000)) {
            state.SkipWithError("the chain did not end");
            break;
        }
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["fieldShare"] = totalNs / rounds / kFieldNs;
    state.counters["allocations"] = static_cast<double>(allocations) / rounds;
}

void BM_TransferImagesDMA(benchmark::State& state) { run(state, true); }
void BM_TransferImagesProgrammed(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_TransferImagesDMA);
BENCHMARK(BM_TransferImagesProgrammed);

}  // namespace
