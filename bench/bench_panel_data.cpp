// What every panel set costs before it reaches the registry: the header
// check of the datagram and the decode of its set data, for a Float and a
// String value.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "nv/PISetData.h"

namespace {

std::vector<uint8_t> setDatagram(void (*fill)(CPISetData&))
{
    CPISetData data(4270, 0x02000031u, kSetCmdAbs, true);
    fill(data);
    std::vector<uint8_t> wire(data.getTotalSize());
    data.streamOut(wire.data(), static_cast<uint32_t>(wire.size()));
    return wire;
}

void decode(benchmark::State& state, const std::vector<uint8_t>& wire)
{
    std::vector<uint8_t> buffer(wire.size());
    CPISetData data;
    for (auto _ : state) {
        // readHeader rewrites the buffer in place: start from the wire bytes.
        std::memcpy(buffer.data(), wire.data(), wire.size());
        CpiData header;
        const uint8_t* accepted = header.readHeader(buffer.data(), static_cast<uint32_t>(buffer.size()));
        benchmark::DoNotOptimize(accepted);
        data.streamIn(wire.data(), static_cast<uint32_t>(wire.size()));
        benchmark::DoNotOptimize(data.mValue);
    }
}

void BM_PanelSetFloatDecode(benchmark::State& state)
{
    static const std::vector<uint8_t> wire = setDatagram([](CPISetData& d) { d.setFloat(0.75f); });
    decode(state, wire);
}
BENCHMARK(BM_PanelSetFloatDecode);

void BM_PanelSetStringDecode(benchmark::State& state)
{
    static const std::vector<uint8_t> wire = setDatagram([](CPISetData& d) { d.setString("Camera 1 close-up"); });
    decode(state, wire);
}
BENCHMARK(BM_PanelSetStringDecode);

}  // namespace
