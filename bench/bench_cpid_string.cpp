// One issue pass over the status texts of every connected panel: the issue
// manager polls up to 400 copies every 50 ms (both suites' two texts for a
// hundred control points).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamCPIDString.h"

namespace {

constexpr int kCopies = 400;

struct Pass {
    // Every other copy shows a text with a long display time; the rest have
    // run out.
    Pass()
    {
        for (int i = 0; i < kCopies; ++i) {
            copies.emplace_back(new CParamCPIDString(kPIDStatusMessage, true, ""));
            if (i % 2 == 0) copies.back()->setForCPID("Saving E-MEM register 12", 3600000000LL);
            rqsts.emplace_back();
        }
    }
    std::vector<std::unique_ptr<CParamCPIDString>> copies;
    std::vector<CParamServiceRqst> rqsts;
    uint8_t buffer[256];
};

void BM_PollAllCopies(benchmark::State& state)
{
    Pass pass;
    for (auto _ : state) {
        uint32_t bytes = 0;
        for (int i = 0; i < kCopies; ++i) {
            pass.rqsts[i].setBuffer(pass.buffer, sizeof pass.buffer);
            bytes += pass.copies[i]->buildServiceRqst(pass.rqsts[i], false);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCopies);
}
BENCHMARK(BM_PollAllCopies);

// The same pass with every copy issuing (a forced pass).
void BM_PollAllCopiesForced(benchmark::State& state)
{
    Pass pass;
    for (auto _ : state) {
        uint32_t bytes = 0;
        for (int i = 0; i < kCopies; ++i) {
            pass.rqsts[i].setBuffer(pass.buffer, sizeof pass.buffer);
            bytes += pass.copies[i]->buildServiceRqst(pass.rqsts[i], true);
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCopies);
}
BENCHMARK(BM_PollAllCopiesForced);

}  // namespace
