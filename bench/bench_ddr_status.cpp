// The disk-recorder timecode reports of one field: each of 32 bound server
// channels reports its position (status kind 29), which the client keeps
// and hands to its machine's channel as the rate and a field count. As a
// share of a 16,683 us field, with the heap allocations made across the
// loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "bench/AllocationCount.h"
#include "frame/api/DDRControl/protocolclient/OstrelaClient.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "platform/ddr_kit.h"
#include "sim/DdrServer.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

void BM_DdrStatusReports(benchmark::State& state) {
    // With a null buffer the stream goes bad and drops what is written to it, so the setup's
    // console output is lost until the saved buffer is put back.
    std::streambuf* console = std::cout.rdbuf(nullptr);
    uint32_t address;
    // Copying the bytes keeps them in this memory order on a host of either endianness.
    const uint8_t b[4] = {10, 0, 0, 7};
    std::memcpy(&address, b, 4);
    CSimDdrServer server(address);
    for (int n = 1; n <= 32; ++n) {
        server.addChannel("Deck-" + std::to_string(n), 8, uint32_t(n));
        server.setClips("Deck-" + std::to_string(n), {"Alpha", "Bravo"});
    }
    std::unique_ptr<CSysResourceMgr> root(new CSysResourceMgr());
    COstrelaClient::findAllServices();
    std::vector<std::unique_ptr<COstrelaClient>> clients;
    std::vector<int> slots;
    for (uint16_t m = 1; m <= 32; ++m) {
        CLogicalSrcMachine* machine = root->getSrcMachinePool()->getMachine(m);
        clients.emplace_back(new COstrelaClient(machine, m, "Deck-" + std::to_string(m), address));
        // The channel gets an unowned handle: the clients vector keeps ownership, so a client must
        // outlive its attachment.
        machine->getChannel()->attachDevice(unownedDevice(clients.back().get()));
        clients.back()->open();
        // Read after open(), and kept in machine order for the timed loop.
        slots.push_back(clients.back()->getChannelSlot());
    }
    std::cout.rdbuf(console);
    uint32_t frames = 0;
    double ns = 0;
    const uint64_t before = benchAllocations();
    for (auto _ : state) {
        frames = (frames + 1) % 25;
        // The frame count goes into the low byte as two BCD digits under a fixed top digit: frame
        // 13 gives 0x10000013. It runs 0 to 24 and wraps, so successive rounds report different
        // positions.
        const uint32_t bcd = 0x10000000u | ((frames / 10) << 4) | (frames % 10);
        const auto t0 = Clock::now();
        for (int slot : slots) COstrelaClient::onStatus(nullptr, 29, slot, bcd, 4, nullptr);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    // A total for the whole loop, not divided by the iterations.
    state.counters["allocations"] = double(benchAllocations() - before);
    state.counters["bound_slots"] = double(slots.size());
    const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["ratio_field_pct"] = 100.0 * perField / kFieldNs;
    console = std::cout.rdbuf(nullptr);
    // Every channel lets go of its device before the clients are destroyed, and the root that owns
    // the machines goes last.
    for (uint16_t m = 1; m <= 32; ++m) root->getSrcMachinePool()->getMachine(m)->getChannel()->detachDevice();
    clients.clear();
    root.reset();
    std::cout.rdbuf(console);
}
BENCHMARK(BM_DdrStatusReports);

}  // namespace
