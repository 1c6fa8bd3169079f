// A cue register's recall with gang and play on: six cue devices each name
// the primary of a gang of the 38 machines, so every primary asks all 38
// machines who owns them, recalls its members and plays. The machines only
// record what they are sent. As a share of a 16,683 us field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "api/cpi/PIDs.h"
#include "machinecontrol/cue/CueAssignment.h"
#include "machinecontrol/SuiteMachineControl.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;

class RecordingMachines : public CCueLinks {
public:
    uint32_t deliver(CFrameMsg& msg) override {
        const uint16_t m = uint16_t(msg.mTargetDID.getIDValue() >> 4 & 0xFF);
        if (msg.mCustomAction == 36) {
            // Machines 1, 7, 13, 19, 25 and 31 lead; the others follow the
            // leader below them.
            const uint16_t leader = uint16_t(m > 36 ? 31 : (m - 1) / 6 * 6 + 1);
            msg.mArg[1] = m == leader ? 0xFFFF : leader;
            return kIOCSuccess;
        }
        received.push_back(uint32_t(m) << 16 | uint16_t(msg.mCustomAction));
        return kIOCSuccess;
    }
    int surfaceMapID(int16_t) override { return 2; }
    void notifyFileChanged(uint32_t, uint32_t, uint32_t) override {}
    std::vector<uint32_t> received;
};

void BM_CueGangRecall(benchmark::State& state) {
    RecordingMachines machines;
    machines.received.reserve(4096);
    CCue cue(CDeviceID(kDIDCue, 0, 0, 0), CFrameID(CFrameID(), 3), &machines);
    for (uint16_t a = 1; a <= 6; ++a) cue.assignment(a).setAssignment(uint16_t((a - 1) * 6 + 1));
    dynamic_cast<CParamBaseTemplate<bool>*>(cue.getObjMap().getAppParamObject(kPIDCuePlayEnable, cue.getDID().getIDValue(), 0))
        ->set(true);
    cue.learnCue(10);
    double ns = 0;
    size_t sent = 0;
    for (auto _ : state) {
        machines.received.clear();
        const auto t0 = Clock::now();
        cue.recallCue(10);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
        sent = machines.received.size();
    }
    state.counters["messages"] = double(sent);
    const double perRecall = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["ratio_field_pct"] = 100.0 * perRecall / kFieldNs;
}
BENCHMARK(BM_CueGangRecall);

}  // namespace
