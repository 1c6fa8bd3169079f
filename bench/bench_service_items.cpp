// "Show EEProm" of the 512-byte identity EEPROM into a memory console, as a
// ratio to 256 plain word reads of the same simulated EEPROM through the
// storage's readDevice: "ratio" is what the page adds to its reads (its
// checksum check and its formatting); the budget is 1.5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "frame/runtime/MenuTree.h"
#include "renova/ServiceItems.h"
#include "sim/FrameHardware.h"

namespace {

// Prints go nowhere; every read (the page's pause) is an empty line.
bool discard(const char*, uintptr_t) { return true; }
bool emptyLine(const char*, char* buffer, size_t size, uintptr_t) {
    if (size) buffer[0] = '\0';
    return true;
}

void BM_ShowEEProm(benchmark::State& state) {
    sim::FrameHardware hw;
    hw.install();
    CCorvantaNVConfigurationStorage::forgetForRestart();
    CNVConfigurationStorage* storage = CCorvantaNVConfigurationStorage::getInstance();
    CMenuTree tree;
    CConsoleIO io(discard, emptyLine, emptyLine, 0, 0, &tree);
    const uint32_t device = CEepromCacheSet::kMacAndId;
    double pageMs = 0, readsMs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(serviceitems::showEEProm(&io, 0));
        auto middle = std::chrono::steady_clock::now();
        uint8_t word[2];
        for (size_t offset = 0; offset < 512; offset += 2)
            benchmark::DoNotOptimize(storage->readDevice(device, offset, word, sizeof word));
        auto end = std::chrono::steady_clock::now();
        pageMs += std::chrono::duration<double, std::milli>(middle - start).count();
        readsMs += std::chrono::duration<double, std::milli>(end - middle).count();
    }
    state.counters["ratio"] = readsMs > 0 ? pageMs / readsMs : 0;
    CCorvantaNVConfigurationStorage::forgetForRestart();
}
BENCHMARK(BM_ShowEEProm)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
