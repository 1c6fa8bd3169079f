// The field task's drain of a full delayed panel-set queue through the
// whole object tree, as a share of the field period.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureME.h"
#include "nv/PISetData.h"

namespace {

constexpr double kFieldPeriodNs = 16683335.0;

// Counter "field_share": one drain of 256 sets over the field period.
void BM_DelayedCplQueueDrain(benchmark::State& state) {
    CSysResourceMgr root;
    CDelayedCplQueue* queue = root.getDelayedCplQueue();
    CPISetData set(kPIDFrameName, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    set.mControlPoint = 12;
    double totalNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (size_t i = 0; i < CDelayedCplQueue::kCapacity; ++i) {
            set.setString(i % 2 ? "Drain A" : "Drain B");
            queue->push(set);
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        queue->process();
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    if (queue->size() != 0 || root.getSystemConfig()->getFrameNameParam().get() != "Drain A")
        state.SkipWithError("the sets were not applied");
    state.counters["field_share"] = totalNs / static_cast<double>(state.iterations()) / kFieldPeriodNs;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * CDelayedCplQueue::kCapacity));
}
BENCHMARK(BM_DelayedCplQueueDrain);

// Holds the calling thread's answer to the switching-field question at "this
// field switches" for the scope, as the field task does for a drain that
// must go.
struct SwitchingFieldPin {
    SwitchingFieldPin() { ResourceMgr::pinSwitchingField(true); }
    ~SwitchingFieldPin() { ResourceMgr::unpinSwitchingField(); }
    SwitchingFieldPin(const SwitchingFieldPin&) = delete;
    SwitchingFieldPin& operator=(const SwitchingFieldPin&) = delete;
};

// One field's drain of 100 put-off source sets of M/E 1's background, each
// as a panel's set that goes again through the view that placed it (the
// local node's panel) against the same sets placed by the base view, as the
// drain did before sets kept their sender. Counters "field_share_panel" and
// "field_share_own" over the field period, and "ratio_panel_to_own".
// The drains run at a field that switches: a background's source set asks
// the field parity, which follows whatever simulated hardware the process
// has running (another benchmark's free-running fields among them), and at
// a field that does not switch the sets would go back into the queue, not
// reach the bus.
void BM_DelayedCplQueueDrainOfPanelSets(benchmark::State& state) {
    constexpr int kQueued = 100;
    CSysResourceMgr root;
    const SwitchingFieldPin switching;
    CDelayedCplQueue* queue = root.getDelayedCplQueue();
    uint32_t suite = 0;
    const int16_t cpid = int16_t(root.getCPID(0x7F000001u, suite, "bench panel"));
    CFrFeatureBus& bus = root.getME(0)->getBkgd(0)->getBus();
    CPISetData set(kPIDBusSourceFront, root.getME(0)->getBkgd(0)->getDID().getIDValue(), kSetCmdAbs, true);
    set.mControlPoint = uint16_t(cpid);
    const auto drain = [&](bool asPanel) {
        set.mViewCPID = asPanel ? cpid : -1;
        set.mViewDesignator = asPanel ? uint8_t(root.getSysDirectory()->getConnectionDesignator(cpid))
                                      : CpiData::kNoView;
        for (int i = 0; i < kQueued; ++i) {
            set.setUInt16(i % 2 ? 5 : 12);
            queue->push(set);
        }
        const auto start = std::chrono::steady_clock::now();
        queue->process();
        return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    };
    // Each drain starts from source 1 and its last set chooses 5.
    const auto applied = [&] { return bus.getFrontSource() == 5 && queue->size() == 0; };
    double panelNs = 0, ownNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bus.getFrontSourceParam().set(1);
        state.ResumeTiming();
        panelNs += drain(true);
        state.PauseTiming();
        const bool panelApplied = applied();
        bus.getFrontSourceParam().set(1);
        state.ResumeTiming();
        ownNs += drain(false);
        state.PauseTiming();
        const bool ownApplied = applied();
        state.ResumeTiming();
        if (!panelApplied || !ownApplied) {
            state.SkipWithError(!panelApplied ? "the panel's sets were not applied"
                                              : "the frame's own sets were not applied");
            break;
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["field_share_panel"] = panelNs / n / kFieldPeriodNs;
    state.counters["field_share_own"] = ownNs / n / kFieldPeriodNs;
    state.counters["ratio_panel_to_own"] = ownNs > 0 ? panelNs / ownNs : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 2 * kQueued);
}
BENCHMARK(BM_DelayedCplQueueDrainOfPanelSets);

}  // namespace
