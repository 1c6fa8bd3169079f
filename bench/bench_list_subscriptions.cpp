// One list subscription's update: a 250-item list of names with 0, 1, 10 or
// 250 items changed before every update (changed entries, merged against
// what the panel was told). Counter "per_field": one GenIssues as a share
// of the 16.683 ms field period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ObjMap.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "bench/TakingConn.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "nv/ListItems.h"
#include "nv/ListItemsBasic.h"

namespace {

constexpr double kFieldNs = 16683335.0;
constexpr int kItems = 250;
constexpr uint32_t kDevice = 0x01000001u;

// Every lookup gets the same list whatever keys are asked for, so the subscription below cannot
// miss it.
struct OneList : ObjMapBase {
    CListObj* list = nullptr;
    CListObj* getAppObjectByKeys(uint16_t, uint16_t, uint32_t, uint32_t) override { return list; }
};

using TakingConn = BenchTakingConn;

void BM_ListSubscriptionUpdate(benchmark::State& state) {
    // A static initializer, because the function is entered again for each Arg while the
    // prototypes need registering once per process.
    static const int registered = registerListItemPrototypes();
    (void)registered;
    const int changed = static_cast<int>(state.range(0));
    CKeyedListObj list(kLIDNames, 0, CDeviceID(kDevice));
    CListItemNames source;
    for (int i = 0; i < kItems; ++i) {
        source.setName(("source name " + std::to_string(i)).c_str());
        list.insert(0, &source);
    }
    OneList access;
    access.list = &list;
    CIssueMgr manager(0, &access);
    TakingConn connection;
    CpiSubscriptionData request;
    request.mTag1 = 1;
    request.mTag3 = 4;
    request.mRequestKind = 2;
    const uint8_t entry[8] = {0, uint8_t(kLIDNames), 0, 0, 0x01, 0, 0, 0x01};
    request.setBlock(entry, sizeof entry);
    manager.queueSubscribeRequest(&connection, &request);
    // The request is handled and the full list issued before the clock is used, so the loop
    // measures updates to a subscription that already exists.
    manager.HandleSubs();
    manager.GenIssues();  // the whole list once
    double totalNs = 0;
    int round = 0;
    for (auto _ : state) {
        ++round;
        // The round number makes each name new, so a modify never writes the name an item already
        // has.
        source.setName(("renamed " + std::to_string(round)).c_str());
        // 97 and 250 share no factor, so the indices spread over the list without repeating: 0,
        // 97, 194, 41, 138 and so on. With 250 changes each index comes up once.
        for (int i = 0; i < changed; ++i) list.modify(list.itemAt(uint16_t(i * 97 % kItems))->getKey(), &source);
        // The renames above stay out of totalNs but are part of the library's own time.
        const auto start = std::chrono::steady_clock::now();
        manager.GenIssues();
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    // Tested once after the loop and not per round, since with Arg(0) a round changes no item.
    if (connection.bytes == 0) state.SkipWithError("nothing was issued");
    // A mean of 16,683 ns per update gives about 0.001.
    state.counters["per_field"] = totalNs / static_cast<double>(state.iterations()) / kFieldNs;
}
BENCHMARK(BM_ListSubscriptionUpdate)->Arg(0)->Arg(1)->Arg(10)->Arg(250)->Unit(benchmark::kMicrosecond);

}  // namespace
