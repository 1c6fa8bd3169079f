// One field of a running effect on 40 machine E-MEM sublevels (32 levels'
// machines and the cue sublevels): each takes the interpolation record;
// without a keyframe change nothing reaches a machine, with one, one
// sublevel recalls its keyframe to a recording machine. The same over the
// program's own 32 disk-recorder levels and two cue sublevels. As a share
// of a 16,683 us field.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "machinecontrol/Cue.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/emem/CurrentMachineEMemSubLevel.h"
#include "machinecontrol/emem/OstrelaControlEMemLevel.h"
#include "tests/machinecontrol/RecordingMachineSublevel.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFieldNs = 16683000.0;
constexpr int kSublevels = 40;

struct Sublevels {
    ObjMap registry;
    std::vector<std::unique_ptr<CRecordingMachineSublevel>> all;
    Sublevels() {
        for (int i = 0; i < kSublevels; ++i) {
            all.emplace_back(new CRecordingMachineSublevel(CDeviceID(kDIDMachine, 2, uint32_t(i + 1), 0),
                                                           CFrameID(CFrameID(), uint16_t(i + 1)), registry));
            CRecordingMachineSublevel& s = *all.back();
            s.mRecord = false;
            // Keyframes 5 and 6 load a clip and play.
            s.clipName().setValue("clip " + std::to_string(i));
            s.shuttleRate().apply(100);
            s.learnRegister(CEMemLearnRequest::learn(CEMemReg(5, 0), false));
            s.learnRegister(CEMemLearnRequest::learn(CEMemReg(6, 0), false));
        }
    }
    static CEMemRecallRequest keyframe(uint16_t reg) {
        CEMemRecallRequest r;
        r.setKeyframes(CEMemReg(reg, 0), CEMemReg(reg, 0));
        return r;
    }
};

void report(benchmark::State& state, double ns, size_t commands) {
    const double perField = state.iterations() ? ns / double(state.iterations()) : 0;
    state.counters["commands_per_field"] =
        state.iterations() ? double(commands) / double(state.iterations()) : 0;
    state.counters["ratio_field_pct"] = 100.0 * perField / kFieldNs;
}

size_t commands(Sublevels& s) {
    size_t n = 0;
    for (const auto& sub : s.all) n += sub->commandCount();
    return n;
}

void BM_MachineEMemFieldNoKeyframeChange(benchmark::State& state) {
    Sublevels s;
    const CEMemRecallRequest at6 = Sublevels::keyframe(6);
    double ns = 0;
    const size_t before = commands(s);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (auto& sub : s.all) sub->recallFromRequest(at6);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    report(state, ns, commands(s) - before);
}
BENCHMARK(BM_MachineEMemFieldNoKeyframeChange);

// Sublevel 0 alternates between keyframes 5 and 6, so it sends its
// keyframe's load and play every field; the other 39 stay on keyframe 6.
void BM_MachineEMemFieldOneKeyframeChange(benchmark::State& state) {
    Sublevels s;
    const CEMemRecallRequest at5 = Sublevels::keyframe(5);
    const CEMemRecallRequest at6 = Sublevels::keyframe(6);
    double ns = 0;
    const size_t before = commands(s);
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        const auto t0 = Clock::now();
        s.all[0]->recallFromRequest(odd ? at5 : at6);
        for (int i = 1; i < kSublevels; ++i) s.all[size_t(i)]->recallFromRequest(at6);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    report(state, ns, commands(s) - before);
}
BENCHMARK(BM_MachineEMemFieldOneKeyframeChange);

// The program's own levels: 32 disk-recorder levels, each with a channel
// whose machine is not there (so a recall reaches no device), and the two
// suites' cue sublevels without a mapper. Arg 1: level 1 alternates its
// keyframe, so it recalls every field.
struct MachineLevels {
    struct External {
        ObjMap map;
        std::unique_ptr<COstrelaControlEMemLevel> level;
        std::unique_ptr<CLogicalChannelControl> channel;
    };
    std::vector<std::unique_ptr<External>> externals;
    std::vector<std::unique_ptr<CCue>> cues;
    std::vector<CMachineControlEMemSubLevel*> all;
    MachineLevels() {
        for (uint16_t n = 1; n <= 32; ++n) {
            externals.emplace_back(new External);
            External& e = *externals.back();
            const CDeviceID did(kDIDMachine, 2, n, 0);
            e.level.reset(new COstrelaControlEMemLevel(did, CFrameID(CFrameID(), 2), e.map));
            e.channel.reset(new CLogicalChannelControl(did, CFrameID(CFrameID(), 1), nullptr, &e.map, n, nullptr));
            e.level->setMachine(e.channel.get());
            all.push_back(e.level.get());
        }
        for (uint32_t suite : {0u, 1u}) {
            cues.emplace_back(new CCue(CDeviceID(kDIDCue, 0, suite, 0), CFrameID()));
            all.push_back(&cues.back()->sublevel());
        }
        for (CMachineControlEMemSubLevel* s : all) {
            s->clipName().setValue("clip");
            s->shuttleRate().apply(100);
            s->learnRegister(CEMemLearnRequest::learn(CEMemReg(5, 0), false));
            s->learnRegister(CEMemLearnRequest::learn(CEMemReg(6, 0), false));
        }
    }
};

void BM_MachineLevelsField(benchmark::State& state) {
    MachineLevels s;
    const CEMemRecallRequest at5 = Sublevels::keyframe(5);
    const CEMemRecallRequest at6 = Sublevels::keyframe(6);
    const bool change = state.range(0) != 0;
    double ns = 0;
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        const auto t0 = Clock::now();
        s.all[0]->recallFromRequest(change && odd ? at5 : at6);
        for (size_t i = 1; i < s.all.size(); ++i) s.all[i]->recallFromRequest(at6);
        ns += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    }
    report(state, ns, 0);
}
BENCHMARK(BM_MachineLevelsField)->Arg(0)->Arg(1);

}  // namespace
