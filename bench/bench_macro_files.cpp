// Start-up of one suite's macro manager over 999 valid macro files on a
// temporary drive C (every header read), against 999 bare open, read of
// the first line and close of the same files ("ratio", target at most 2).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/crt.h"
#include "platform/settings.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

// The lambda runs on the first call only, so the 999 files are written once per process even
// though the library may call the benchmark function several times to settle its iteration count.
// The process id in the name keeps two simultaneous runs apart.
std::filesystem::path macroDrive() {
    static const std::filesystem::path root = [] {
        std::filesystem::path r =
            std::filesystem::temp_directory_path() / ("frame-bench-macros-" + std::to_string(::getpid()));
        std::filesystem::create_directories(r / "nv" / "suite1" / "macros");
        for (int n = 1; n <= 999; ++n) {
            char name[32];
            // Zero-padded to three digits, macro001.nva to macro999.nva, matching the names the
            // bare pass opens.
            std::snprintf(name, sizeof name, "macro%03d.nva", n);
            std::ofstream f(r / "nv" / "suite1" / "macros" / name, std::ios::binary);
            f << "#MACRO:V1\nMacro " << n << "\n";
            for (int s = 0; s < 20; ++s) f << "7 b 0 7c 0 0 77 0 0 0 0 1e 2\n";
        }
        return r;
    }();
    return root;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_MacroManagerStartUp(benchmark::State& state) {
    // Set before any manager is built; the first call also writes the files here, outside both
    // timed spans.
    platform::settings::set("drive_c", macroDrive().string());
    double managerNs = 0.0;
    double bareNs = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::unique_ptr<CFrFeatureMacroMgr> mgr(new CFrFeatureMacroMgr(CDeviceID(kDIDMacroMgr, 0, 0, 0), CFrameID()));
        benchmark::DoNotOptimize(mgr->getMacro(998).getSize());
        managerNs += since(start);
        // Destroyed after its time is taken, so the tear-down counts in neither total.
        mgr.reset();

        start = std::chrono::steady_clock::now();
        for (int n = 1; n <= 999; ++n) {
            char path[64];
            std::snprintf(path, sizeof path, "C:\\NV\\suite1\\macros\\macro%03d.nva", n);
            std::FILE* f = crt::fopen(path, "rb");
            char line[100];
            if (f != nullptr) {
                // Stops at the newline, so the line taken is the 10 bytes of the #MACRO:V1 header.
                benchmark::DoNotOptimize(std::fgets(line, sizeof line, f));
                std::fclose(f);
            }
        }
        bareNs += since(start);
    }
    const double iterations = double(state.iterations());
    state.counters["manager_ms"] = managerNs / iterations / 1e6;
    state.counters["bare_ms"] = bareNs / iterations / 1e6;
    // Both totals span the same iterations, so the count cancels out: 90 ms against 60 ms gives
    // 1.5. A zero bare total reports 0 instead of dividing by it.
    state.counters["ratio"] = bareNs > 0.0 ? managerNs / bareNs : 0.0;
}
BENCHMARK(BM_MacroManagerStartUp)->Unit(benchmark::kMillisecond);

}  // namespace
