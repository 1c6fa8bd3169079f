// Queueing reports from several threads while the log task writes the
// buffers to disk: the cost of one queueReport call (median and p99).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "frame/runtime/ReportLogTask.h"
#include "platform/settings.h"

namespace {

CReportLogTask* logTask() {
    // Destroyed at exit: the task stops and closes its file.
    static std::unique_ptr<CReportLogTask> task([] {
        std::filesystem::path root =
            std::filesystem::temp_directory_path() / ("frame-bench-log-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        platform::settings::set("drive_c", root.string());
        return new CReportLogTask("ReportLog", -14, false);
    }());
    return task.get();
}

void BM_QueueReportWhileFlushing(benchmark::State& state) {
    CReportLogTask* log = logTask();
    std::vector<int64_t> ns;
    ns.reserve(1 << 20);
    char text[80];
    uint64_t n = 0, accepted = 0;
    for (auto _ : state) {
        // Distinct texts: every call writes a record (no repeat shortcut).
        std::snprintf(text, sizeof text, "thread %d: fan speed low on tray %llu", state.thread_index(),
                      static_cast<unsigned long long>(n++));
        auto t0 = std::chrono::steady_clock::now();
        bool ok = log->queueReport(3, text);
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(ok);
        accepted += ok ? 1 : 0;
        if (ns.size() < ns.capacity()) ns.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(t1 - t0).count());
    }
    std::sort(ns.begin(), ns.end());
    if (!ns.empty()) {
        state.counters["median_ns"] = benchmark::Counter(static_cast<double>(ns[ns.size() / 2]),
                                                         benchmark::Counter::kAvgThreads);
        state.counters["p99_ns"] = benchmark::Counter(static_cast<double>(ns[ns.size() * 99 / 100]),
                                                      benchmark::Counter::kAvgThreads);
    }
    // A full buffer drops the record rather than wait for the disk.
    state.counters["accepted"] =
        benchmark::Counter(n ? static_cast<double>(accepted) / static_cast<double>(n) : 0.0,
                           benchmark::Counter::kAvgThreads);
}
BENCHMARK(BM_QueueReportWhileFlushing)->Threads(1)->Threads(4)->UseRealTime();

}  // namespace
