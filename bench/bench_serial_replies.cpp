// The decoding of a recorder's two polled replies, a 74 04 timecode and a
// 7A 20 status of ten bytes, from a buffered port in memory through the
// disk recorder client's receive steps up to its machine's callbacks; and
// the same for a server channel's 74 0C timecode and 75 20 status through
// the serial AMP client. As a share of a 16,683 us field, with the heap
// allocations made across the loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/AllocationCount.h"
#include "machinecontrol/amp/AMPProtocol.h"
#include "machinecontrol/physical/OdeticsProtocol.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "tests/machinecontrol/peers/MemoryPort.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

// Each iteration feeds the replies and times the client's four receive
// steps through them.
template <class Client>
void measureReplies(benchmark::State& state, MemoryPort& port, Client& client, CSourceMachine& machine,
                    const std::vector<uint8_t>& replies) {
    double ns = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        port.feed(replies);
        const uint64_t before = benchAllocations();
        const auto t0 = Clock::now();
        int s = 0;
        for (int step = 0; step < 4; ++step) s = client.WaitState(s);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        allocations += benchAllocations() - before;
        benchmark::DoNotOptimize(s);
    }
    state.counters["allocations"] = double(allocations);
    state.counters["transport_state"] = double(machine.getTransportStateCode());
    const double perPair = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["ratio_field_pct"] = 100.0 * perPair / kFieldNs;
}

void BM_SerialTimecodeAndStatusReplies(benchmark::State& state) {
    MemoryPort port;
    CSourceMachine machine(nullptr, 1, "", 4);
    COdeticsProtocol client(&machine, machine.traceWord(), 1);
    client.usePort(&port, 4);
    const std::vector<uint8_t> replies = {0x74, 0x04, 0x15, 0x30, 0x12, 0x01, 0xD0, 0x7A, 0x20, 0x00, 0x20,
                                          0x01, 0x01, 0, 0, 0, 0, 0, 0, 0xBC};
    measureReplies(state, port, client, machine, replies);
}
BENCHMARK(BM_SerialTimecodeAndStatusReplies);

void BM_AmpSerialTimecodeAndStatusReplies(benchmark::State& state) {
    MemoryPort port;
    CSourceMachine machine(nullptr, 1, "", "Vtr1", "", 0, 4, 5);
    CAMPProtocol client(&machine, machine.traceWord(), 1, "Vtr1");
    client.usePort(&port, 4);
    client.setRestPollSleep(0);
    // A named server: a status reply of an unnamed one queues a name request.
    port.feed({0x82, 0x2C, 0x00, 0x02, 0x01, 'S', 0x04});
    client.WaitState(client.WaitState(0));
    const std::vector<uint8_t> replies = {0x74, 0x0C, 0x15, 0x30, 0x12, 0x01, 0xD8,
                                          0x75, 0x20, 0x00, 0x20, 0x00, 0x01, 0x00, 0xB6};
    measureReplies(state, port, client, machine, replies);
}
BENCHMARK(BM_AmpSerialTimecodeAndStatusReplies);

}  // namespace
