// The timecode conversions that every reply and command of a machine pays:
// fields to components, components to fields and the text, each next to a
// plain 64-bit division over the same counts as the baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

#include "machinecontrol/timecode/Timecode.h"

namespace {

std::map<std::string, double>& perItem() {
    static std::map<std::string, double> m;
    return m;
}

template <typename Body>
void timed(benchmark::State& state, const char* key, Body body) {
    int32_t fields = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body(fields);
        fields = (fields + 7919) % 5178816;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    if (state.iterations() > 0) perItem()[key] = ns / double(state.iterations());
}

void BM_TimecodeDivisionBaseline(benchmark::State& state) {
    timed(state, "division", [](int32_t f) {
        uint64_t v = uint64_t(f) * 2654435761u;
        benchmark::DoNotOptimize(v / 108000u + v % 1800u);
    });
}
BENCHMARK(BM_TimecodeDivisionBaseline);

void BM_TimecodeComponentsFromFields(benchmark::State& state) {
    timed(state, "components", [](int32_t f) { benchmark::DoNotOptimize(CTimecode::componentsFromFields(f, 30, 1)); });
}
BENCHMARK(BM_TimecodeComponentsFromFields);

void BM_TimecodeFieldsFromComponents(benchmark::State& state) {
    timed(state, "fields", [](int32_t f) {
        const uint32_t u = uint32_t(f);
        benchmark::DoNotOptimize(CTimecode::fieldsFromComponents(u % 24, u % 60, u % 59, u % 30, u & 1, 30, 1));
    });
}
BENCHMARK(BM_TimecodeFieldsFromComponents);

void BM_TimecodeFormat(benchmark::State& state) {
    char text[CTimecode::kTextSize];
    timed(state, "format", [&text](int32_t f) {
        CTimecode tc(f, 30, 1);
        benchmark::DoNotOptimize(tc.format(text, sizeof text));
    });
}
BENCHMARK(BM_TimecodeFormat);

// Registered last: each conversion as a multiple of the division baseline.
void BM_TimecodeRatios(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(perItem().size());
    const double base = perItem()["division"];
    if (base <= 0) return;
    for (const char* key : {"components", "fields", "format"}) state.counters[key] = perItem()[key] / base;
}
BENCHMARK(BM_TimecodeRatios)->Iterations(1);

}  // namespace
