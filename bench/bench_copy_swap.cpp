// A copy/swap command's work on the panel thread: feature 1 swapping two
// fakes that write 16 KB of state each (two saves, two re-entry questions,
// two loads through the text buffers), and the next field's completion.
// The M/E case swaps M/Es 1 and 2 of the application tree: their whole
// texts (keyers, backgrounds, partitions with their transitions) out and
// back in, and the completion's recalls on the next copy/swap service.
// fieldShare is the command's share of a 16.683 ms field (target < 20 %).
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "transitions/FrFeatureCopySwap.h"

namespace {

struct Fake : CFrFeatureBase {
    explicit Fake(uint32_t me) : CFrFeatureBase(CDeviceID(kDIDME, me, 0, 0, 0)) {}
};

// The M/Es answer the re-entry question: no conflict.
struct NoConflict : CMsgDeliveryIface {
    uint32_t deliver(CFrameMsg& msg) override
    {
        msg.mArg[0] = 0;
        msg.mArgType = kMsgArgTypeBool;
        return kIOCSuccess;
    }
};

struct SixteenKB : CCustomActionSender {
    explicit SixteenKB(CMsgDeliveryIface* router) : CCustomActionSender(router) {}
    mutable Fake me1{0};
    mutable Fake me2{1};
    std::string state = std::string(16 * 1024 - 1, 'x') + '\n';
    CFrFeatureBase* pick(const CDeviceID& target) const { return (target.getIDValue() & 0xF) == 0 ? &me1 : &me2; }
    CFrFeatureBase* sendSaveRequest(const CDeviceID& target, const CopySwapContext& c, int16_t, uint32_t, uint32_t,
                                    uint32_t, int16_t) const override
    {
        *static_cast<std::iostream*>(c.data) << state;
        return pick(target);
    }
    CFrFeatureBase* sendLoadRequest(const CDeviceID& target, const CopySwapContext& c, int16_t, uint32_t, uint32_t,
                                    uint32_t, int16_t) const override
    {
        std::string line;
        std::getline(*static_cast<std::iostream*>(c.data), line);
        benchmark::DoNotOptimize(line.size());
        return pick(target);
    }
};

std::vector<uint8_t> swapCommand(uint32_t me1 = CDeviceID(kDIDME, 0, 0, 0, 0).getIDValue(),
                                 uint32_t me2 = CDeviceID(kDIDME, 1, 0, 0, 0).getIDValue())
{
    std::vector<uint8_t> b(kCopySwapCommandSize, 0);
    b[1] = kCSASwap;
    for (int i = 0; i < 4; ++i) {
        b[size_t(8 + i)] = uint8_t(me1 >> (24 - 8 * i));
        b[size_t(12 + i)] = uint8_t(me2 >> (24 - 8 * i));
    }
    return b;
}

void BM_CopySwapFeatureOneSwap(benchmark::State& state)
{
    NoConflict router;
    SixteenKB sender(&router);
    CFrFeatureCopySwap1 feature(CDeviceID(kDIDSystem, 3, 0, 1), CFrameID(), nullptr, nullptr);
    feature.setSender(&sender);
    const std::vector<uint8_t> bytes = swapCommand();
    CpiEventData event(kEIDCopySwapCommand, feature.getDID());
    event.setData(bytes.data(), bytes.size());
    // The status texts find no suite state here and say so.
    std::ostringstream sink;
    std::streambuf* console = std::cout.rdbuf(sink.rdbuf());
    for (auto _ : state) {
        feature.enjoyEvent(&event);
        feature.serviceCopySwap();
        sink.str(std::string());
    }
    std::cout.rdbuf(console);
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CopySwapFeatureOneSwap);

void BM_CopySwapFeatureOneSwapME(benchmark::State& state)
{
    std::ostringstream sink;
    std::streambuf* console = std::cout.rdbuf(sink.rdbuf());
    {
        CSysResourceMgr root;
        CFrFeatureCopySwap& feature = *root.getCopySwap(0)->getFeature(1);
        const std::vector<uint8_t> bytes =
            swapCommand(root.getME(0)->getDID().getIDValue(), root.getME(1)->getDID().getIDValue());
        CpiEventData event(kEIDCopySwapCommand, feature.getDID());
        event.setData(bytes.data(), bytes.size());
        event.mControlPoint = 3;
        for (auto _ : state) {
            feature.enjoyEvent(&event);
            root.runCopySwap();
            sink.str(std::string());
        }
        if (feature.getBusy() == kCopySwapFailed) state.SkipWithError("the swap failed");
    }
    std::cout.rdbuf(console);
    state.counters["fieldShare"] = benchmark::Counter(static_cast<double>(state.iterations()) * 16.683e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CopySwapFeatureOneSwapME);

}  // namespace
