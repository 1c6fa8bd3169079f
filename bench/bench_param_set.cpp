// A panel's absolute set on each parameter family: the path that a hundred
// panels drive at up to a thousand sets a second each.
#include <benchmark/benchmark.h>

#include <string>

#include "api/cpi/ParamTypes.h"

namespace {

constexpr uint16_t kPID = 4000;

template <class P, typename V>
void benchSetAbs(benchmark::State& state, P& param, V low, V high, void (CPISetData::*setValue)(V))
{
    CPISetData a;
    CPISetData b;
    (a.*setValue)(low);
    (b.*setValue)(high);
    for (auto _ : state) {
        benchmark::DoNotOptimize(param.setAbs(&a));
        benchmark::DoNotOptimize(param.setAbs(&b));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void BM_SetAbsInt16(benchmark::State& state)
{
    CParamInt16 p(kPID, false, 0, 0, 1000);
    benchSetAbs<CParamInt16, int16_t>(state, p, 10, 2000, &CPISetData::setInt16);
}
BENCHMARK(BM_SetAbsInt16);

void BM_SetAbsUInt16(benchmark::State& state)
{
    CParamUInt16 p(kPID, false, 0, 0, 1000);
    benchSetAbs<CParamUInt16, uint16_t>(state, p, 10, 2000, &CPISetData::setUInt16);
}
BENCHMARK(BM_SetAbsUInt16);

void BM_SetAbsState(benchmark::State& state)
{
    CParamState p(kPID, false, 0, 0, 3);
    benchSetAbs<CParamState, int16_t>(state, p, 1, 5, &CPISetData::setInt16);
}
BENCHMARK(BM_SetAbsState);

void BM_SetAbsInt32(benchmark::State& state)
{
    CParamInt32 p(kPID, false, 0, 0, 1000);
    benchSetAbs<CParamInt32, int32_t>(state, p, 10, 2000, &CPISetData::setInt32);
}
BENCHMARK(BM_SetAbsInt32);

void BM_SetAbsUInt32(benchmark::State& state)
{
    CParamUInt32 p(kPID, false, 0, 0, 1000);
    benchSetAbs<CParamUInt32, uint32_t>(state, p, 10, 2000, &CPISetData::setUInt32);
}
BENCHMARK(BM_SetAbsUInt32);

void BM_SetAbsInt64(benchmark::State& state)
{
    CParamInt64 p(kPID, false, 0, 0, 1000);
    benchSetAbs<CParamInt64, int64_t>(state, p, 10, 2000, &CPISetData::setInt64);
}
BENCHMARK(BM_SetAbsInt64);

void BM_SetAbsFloat(benchmark::State& state)
{
    CParamFloat p(kPID, false, 0.0f, 0.0f, 1.0f);
    benchSetAbs<CParamFloat, float>(state, p, 0.25f, 2.0f, &CPISetData::setFloat);
}
BENCHMARK(BM_SetAbsFloat);

void BM_SetAbsBool(benchmark::State& state)
{
    CParamBool p(kPID, false, false);
    benchSetAbs<CParamBool, bool>(state, p, false, true, &CPISetData::setBool);
}
BENCHMARK(BM_SetAbsBool);

// The text set takes gCParamStringMutex; the texts fit the storage that the
// first set made, so no set allocates.
void BM_SetAbsString(benchmark::State& state)
{
    CParamString p(kPID, false, "");
    CPISetData a;
    CPISetData b;
    a.setString(std::string(24, 'a'));
    b.setString(std::string(20, 'b'));
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.setAbs(&a));
        benchmark::DoNotOptimize(p.setAbs(&b));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SetAbsString);

}  // namespace
