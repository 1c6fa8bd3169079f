// The M/E feed-count table: the per-field verify against the buses of the
// resource manager's six M/Es, as a share of a 16,683 us field, and the
// worst re-entry check (every M/E 1 to 5 feeding every other, the search
// going through all four levels) as a multiple of one of equal owners.
#include <benchmark/benchmark.h>

#include <chrono>

#include "features/me/MEFeedCountTable.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;
constexpr int kChecksPerRound = 64;

void BM_FeedCountVerifyPerField(benchmark::State& state) {
    CSysResourceMgr root;
    ResourceMgr& router = *ResourceMgr::instance();
    CMEFeedCountTable& table = root.getFeedCountTable();
    double ns = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(table.verify(router, true, false));
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    state.counters["field_share_pct"] = state.iterations() ? 100.0 * ns / double(state.iterations()) / kFieldNs : 0;
}
BENCHMARK(BM_FeedCountVerifyPerField);

void BM_WorstReentryCheckToEqualOwners(benchmark::State& state) {
    CMEFeedCountTable table;
    for (uint32_t a = 0; a < 5; ++a)
        for (uint32_t b = 0; b < 5; ++b)
            if (a != b) table.increment(a, b);
    double worstNs = 0;
    double equalNs = 0;
    for (auto _ : state) {
        // M/E 1 takes the external DPM's output (no chain reaches the DPM,
        // so every level is searched) and gives it back; then two sources of
        // one owner, which need no search.
        const auto t0 = Clock::now();
        for (int i = 0; i < kChecksPerRound; ++i) {
            benchmark::DoNotOptimize(table.checkReentry(0, 1, 127));
            benchmark::DoNotOptimize(table.checkReentry(0, 127, 1));
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kChecksPerRound; ++i) {
            benchmark::DoNotOptimize(table.checkReentry(0, 98, 100));
            benchmark::DoNotOptimize(table.checkReentry(0, 100, 98));
        }
        const auto t2 = Clock::now();
        worstNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        equalNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ratio"] = equalNs > 0 ? worstNs / equalNs : 0;
}
BENCHMARK(BM_WorstReentryCheckToEqualOwners);

}  // namespace
