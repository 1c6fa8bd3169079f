// The issue manager's walk: 100 connections, each subscribed to the same 200
// parameters, 1 % of them changed before every walk. Counters
// "cycle_share": one GenIssues as a share of the 50 ms issue cycle;
// "per_field": the same as a share of the 16.683 ms field period;
// "allocations" per walk (must stay 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "api/cpi/ObjMap.h"
#include "api/cpi/ParamTypes.h"
#include "bench/AllocationCount.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "bench/TakingConn.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "nv/PISubscriptionData.h"

namespace {

constexpr double kFieldNs = 16683335.0;
constexpr double kCycleNs = 50e6;
constexpr int kConnections = 100;
constexpr int kParams = 200;

// Owns the parameters and hands out borrowed pointers. The index is the PID less 100: PID 100
// gives the first, 299 the last, and 99 or 300 gives null.
struct Access : ObjMapBase {
    std::vector<std::unique_ptr<CParamUInt16>> params;
    Access() {
        for (int i = 0; i < kParams; ++i) params.emplace_back(new CParamUInt16(uint16_t(100 + i), false, 0, 0, 65535));
    }
    CParam* getAppParamObject(uint16_t pid, uint32_t, uint32_t) override {
        return pid >= 100 && pid < 100 + kParams ? params[pid - 100].get() : nullptr;
    }
};

using TakingConn = BenchTakingConn;

void BM_IssueMgrGenIssues(benchmark::State& state) {
    Access access;
    // The manager is given a pointer to access, which is declared first so that it is destroyed
    // after the manager.
    CIssueMgr manager(0, &access);
    std::vector<std::unique_ptr<TakingConn>> connections;
    std::vector<uint8_t> block;
    for (int i = 0; i < kParams; ++i) {
        const uint16_t pid = uint16_t(100 + i);
        // The PID goes in high byte first: 299 (0x012B) gives 01 2B. The 200 entries of 8 bytes
        // make a block of 1,600 bytes.
        const uint8_t entry[8] = {uint8_t(pid >> 8), uint8_t(pid), 0, 0, 0x01, 0, 0, 0x01};
        block.insert(block.end(), entry, entry + 8);
    }
    CpiSubscriptionData request;
    request.mTag1 = 1;
    request.mTag3 = 3;
    request.mRequestKind = 2;
    request.setBlock(block.data(), static_cast<uint32_t>(block.size()));
    for (int c = 0; c < kConnections; ++c) {
        connections.emplace_back(new TakingConn());
        // The raw pointer stays valid while the vector grows, since only the unique_ptr moves, not
        // the connection.
        manager.queueSubscribeRequest(connections.back().get(), &request);
    }
    // The queued subscriptions are handled before the first walk, and both run here to keep that
    // first full issue out of the timing.
    manager.HandleSubs();
    manager.GenIssues();  // everything once
    double totalNs = 0;
    long allocations = 0;
    uint16_t value = 0;
    for (auto _ : state) {
        ++value;
        // kParams / 100 is 2, so indices 0 and 97 (PIDs 100 and 197) are set in each round, before
        // the count and the clock are read. value differs from the previous round's even when it
        // wraps from 65535 to 0.
        for (int i = 0; i < kParams / 100; ++i) access.params[size_t(i * 97 % kParams)]->set(value);
        const long before = static_cast<long>(benchAllocations());
        const auto start = std::chrono::steady_clock::now();
        manager.GenIssues();
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        allocations += static_cast<long>(benchAllocations()) - before;
    }
    if (connections.front()->bytes == 0) state.SkipWithError("nothing was issued");
    const double rounds = static_cast<double>(state.iterations());
    // A walk of 500,000 ns gives 0.01 here and about 0.03 in per_field.
    state.counters["cycle_share"] = totalNs / rounds / kCycleNs;
    state.counters["per_field"] = totalNs / rounds / kFieldNs;
    state.counters["allocations"] = static_cast<double>(allocations) / rounds;
}
BENCHMARK(BM_IssueMgrGenIssues)->Unit(benchmark::kMicrosecond);

}  // namespace
