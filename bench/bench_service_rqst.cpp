// The issue record encoders: one call per subscribed parameter per pass.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "api/cpi/ParamServiceRqst.h"

namespace {

// Holds the request together with the storage it encodes into, so both last for the whole
// benchmark.
struct Fixture {
    Fixture()
    {
        rqst.mPID = 4000;
        rqst.mDevice = 0x08000021u;
        rqst.mDataType = 2;
        rqst.setBuffer(buffer, sizeof buffer);
    }
    uint8_t buffer[1004];
    CParamServiceRqst rqst;
};

void BM_EncodeU16(benchmark::State& state)
{
    Fixture f;
    // Changes on each pass so the argument is no constant, and wraps from 65535 to 0.
    uint16_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.rqst.encodeU16(value++));
        // Makes the compiler assume that memory is observed here, so stores into the record buffer
        // cannot be dropped as unused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EncodeU16);

void BM_EncodeFloat(benchmark::State& state)
{
    Fixture f;
    float value = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.rqst.encodeFloat(value));
        value += 0.5f;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EncodeFloat);

void BM_EncodeString(benchmark::State& state)
{
    Fixture f;
    // Built once outside the loop, so its allocation is not timed.
    const std::string text(static_cast<size_t>(state.range(0)), 'n');
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.rqst.encodeString(text));
        benchmark::ClobberMemory();
    }
    // Throughput counts the text's characters only, not the other bytes of the record.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_EncodeString)->Arg(8)->Arg(64)->Arg(900);

// A record that does not fit: the check alone.
void BM_EncodeNoRoom(benchmark::State& state)
{
    Fixture f;
    // Replaces the fixture's size of 1004 with a stated 13 over the same storage, so the encoder
    // meets its limit on each pass.
    f.rqst.setBuffer(f.buffer, 13);
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.rqst.encodeU16(1));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EncodeNoRoom);

}  // namespace
