// A panel's absolute set on each parameter family: the path that a hundred
// panels drive at up to a thousand sets a second each.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "api/cpi/ParamTypes.h"
#include "config/NotifyingParams.h"

namespace {

// Times setAbs for each parameter family with two CPISetData filled before the loop and applied in
// turn, so filling them costs nothing in the result. The integer, state and float families go
// through benchSetAbs with one value in range and one above the maximum; Bool passes its two
// values through the same template, and String has its own loop. The last benchmark times a
// notifying parameter against a plain one and reports the ratio.
constexpr uint16_t kPID = 4000;

// The setter comes in as a member pointer, so one body serves every value type. Callers name P and
// V themselves: a literal such as 10 would deduce V as int, which conflicts with the int16_t in
// the setter's type.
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
    // An iteration makes two sets, so the reported rate is per set, not per pair.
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
    // The maximum here is 3, so 1 is in range and 5 is above it; the state's value travels as an
    // int16.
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
    // The longer text is set first, 24 characters before 20, so no later set needs more room than
    // the first.
    a.setString(std::string(24, 'a'));
    b.setString(std::string(20, 'b'));
    for (auto _ : state) {
        benchmark::DoNotOptimize(p.setAbs(&a));
        benchmark::DoNotOptimize(p.setAbs(&b));
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_SetAbsString);

// A parameter that tells its owner: setAbs of a CNotifyingInt16Param with a
// counting listener as a multiple of the plain CParamInt16's (target at most
// 1.5).
class CCountingListener : public CNotifyListener {
public:
    void paramNotify(uint16_t) override
    {
        if (!isSuppressed()) ++reports;
    }
    uint64_t reports = 0;
};

void BM_SetAbsNotifyingInt16ToInt16(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    constexpr int kSetsPerRound = 64;
    // Declared before the parameter that is given its address, so it is destroyed after it.
    CCountingListener listener;
    CNotifyingInt16Param notifying(&listener, kPID, 0, 0, 1000);
    CParamInt16 plain(kPID, false, 0, 0, 1000);
    CPISetData sets[2];
    sets[0].setInt16(10);
    sets[1].setInt16(20);
    double notifyingNs = 0;
    double plainNs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // i & 1 picks 10, then 20. With an even 64 sets a round ends on 20 and the next starts on
        // 10, so every set asks for a value other than the last one.
        for (int i = 0; i < kSetsPerRound; ++i) benchmark::DoNotOptimize(notifying.setAbs(&sets[i & 1]));
        const auto t1 = Clock::now();
        for (int i = 0; i < kSetsPerRound; ++i) benchmark::DoNotOptimize(plain.setAbs(&sets[i & 1]));
        const auto t2 = Clock::now();
        notifyingNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        plainNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    // Summed times are divided, not each round's ratio averaged, so one disturbed short round
    // weighs less.
    state.counters["ratio"] = plainNs > 0 ? notifyingNs / plainNs : 0;
    state.counters["reports"] = double(listener.reports);
    state.SetItemsProcessed(state.iterations() * kSetsPerRound);
}
BENCHMARK(BM_SetAbsNotifyingInt16ToInt16);

}  // namespace
