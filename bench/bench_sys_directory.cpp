// The access check that every delivered message passes, with 100 control
// points connected: a panel set resolved through its connection's map, and
// an internal sender resolved through the item map first.
#include <benchmark/benchmark.h>

#include "api/cpi/FrameMsg.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"

namespace {

// Five M/Es, four surfaces and the system units of a frame; CPIDs 10 to 99
// connected as the four panel positions in turn, 0 to 9 local.
CSysDirectory& directory() {
    static CSysDirectory* dir = [] {
        // The registry reports once the fixed units this small tree lacks.
        auto* d = new CSysDirectory();
        for (uint16_t m = 0; m < 5; ++m) d->insertIntoMap(0x02000000u + m, CFrameID(CFrameID(), uint16_t(1 + m)));
        for (uint16_t s = 0; s < 4; ++s) d->insertIntoMap(0x22000000u + s, CFrameID(CFrameID(), uint16_t(59 + s)));
        d->insertIntoMap(0x62000000u, CFrameID(CFrameID(), 49));
        for (uint32_t unit : {0x01000001u, 0x01000002u, 0x01000005u, 0x01000007u}) d->insertIntoMap(unit, CFrameID());
        d->initialize();
        for (int i = 0; i < 90; ++i) d->addAccessConnection(uint32_t(2 + i % 4));
        return d;
    }();
    return *dir;
}

void BM_CheckAccessPanel(benchmark::State& state) {
    CSysDirectory& dir = directory();
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    int16_t cpid = int16_t(10 + state.thread_index() * 7);
    for (auto _ : state) {
        msg.mTargetDID.setIDValue(0x08000231u);  // a keyer of M/E 2
        msg.mCPID = cpid;
        benchmark::DoNotOptimize(dir.checkAccess(msg));
        if (++cpid > 99) cpid = 10;
    }
}
BENCHMARK(BM_CheckAccessPanel);
BENCHMARK(BM_CheckAccessPanel)->Threads(4)->UseRealTime();

void BM_CheckAccessInternal(benchmark::State& state) {
    CSysDirectory& dir = directory();
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mSenderDID.setIDValue(0x22000001u);  // the 1B surface
    for (auto _ : state) {
        msg.mTargetDID.setIDValue(0x23000120u);  // a part of surface 0
        benchmark::DoNotOptimize(dir.checkAccess(msg));
    }
}
BENCHMARK(BM_CheckAccessInternal);
BENCHMARK(BM_CheckAccessInternal)->Threads(4)->UseRealTime();

}  // namespace
