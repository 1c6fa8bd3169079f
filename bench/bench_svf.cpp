// Playing a generated 4 MB SVF file of 1024-bit SDR scans through the CPU
// board's boundary-scan port on the simulated frame, beside reading the same
// file in the player's blocks and touching each byte without parsing, on the
// thread's CPU clock. "vsRead" is the playing's time as a multiple of the
// reading's.
#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/BscPort.h"
#include "frame/api/HardwareSupport/SvfPlayer.h"
#include "sim/FrameHardware.h"

namespace {

double threadNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

std::FILE* generatedFile() {
    static const char kHex[] = "0123456789ABCDEF";
    std::string text = "TRST OFF;\nENDIR IDLE;\nENDDR IDLE;\nSIR 8 TDI (A5);\n";
    unsigned seed = 1;
    while (text.size() < 4u * 1024 * 1024) {
        text += "SDR 1024 TDI (";
        for (int i = 0; i < 256; ++i) {
            seed = seed * 1103515245u + 12345u;
            text += kHex[(seed >> 16) & 15];
        }
        text += ");\n";
    }
    std::FILE* f = std::tmpfile();
    if (!f) return nullptr;
    std::fwrite(text.data(), 1, text.size(), f);
    return f;
}

// Nanoseconds of reading the file in the player's blocks and summing its bytes.
double readNs(std::FILE* f) {
    std::vector<unsigned char> buffer(kSvfBlockSize);
    constexpr int kRounds = 20;
    unsigned sum = 0;
    double start = threadNs();
    for (int r = 0; r < kRounds; ++r) {
        std::rewind(f);
        size_t n;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
            for (size_t i = 0; i < n; ++i) sum += buffer[i];
    }
    benchmark::DoNotOptimize(sum);
    return (threadNs() - start) / kRounds;
}

void BM_SvfPlayThroughPort(benchmark::State& state) {
    sim::FrameHardware hw;
    hw.install();
    std::FILE* f = generatedFile();
    if (!f) {
        state.SkipWithError("no temporary file");
        return;
    }
    double playing = 0;
    for (auto _ : state) {
        std::rewind(f);
        hw.jtag.tap.clear();
        BscPort* port = bscportOpen(cpuboard::kBoundaryScanData, 0);
        SvfConfig config{bscportWritePins, bscportReadTdo, port, 0};
        double start = threadNs();
        int r = svfPlayFile(f, &config);
        bscportClose(port);
        playing += threadNs() - start;
        if (r != 0) {
            state.SkipWithError("play failed");
            break;
        }
    }
    state.counters["scans"] = static_cast<double>(hw.jtag.tap.scanCount());
    state.counters["vsRead"] = playing / static_cast<double>(state.iterations()) / readNs(f);
    std::fclose(f);
}
BENCHMARK(BM_SvfPlayThroughPort)->Unit(benchmark::kMillisecond);

}  // namespace
