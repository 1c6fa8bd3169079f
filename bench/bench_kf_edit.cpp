// A panel's keyframe insert with its rebuild: the insert event at a timeline
// level over the suite's 31 levels, each with 4 keyframed sublevels holding
// 50 keyframes in the edited register; every level's timeline and the
// master timelines are rebuilt. "ratio_to_field" is the share of a 59.94 Hz
// field (16.683 ms), target under 0.25.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "bench/BenchSublevelOwner.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "nv/PIEventData.h"

namespace {

constexpr double kFieldNs = 16683000.0;
constexpr int kSublevelsPerLevel = 4;
constexpr int kKeyframes = 50;
constexpr uint16_t kRegister = 3;

class BenchGroup : public CEMemTimelineLevel {
public:
    // The master timeline is created here, so getMasterTimeline() can be dereferenced as soon as
    // the group exists.
    BenchGroup(CFrFeatureMasterEMem* master, CSublevelEnables& enables)
        : CEMemTimelineLevel(master, &enables, CDeviceID(kDIDME, 0, 0, 0), nullptr, nullptr)
    {
        createMasterTimeline(nullptr);
    }
    uint32_t getLevelKind() const override { return 1; }
};

// A keyframed sublevel whose level is given.
struct KfSublevel : CEMemSublevelKfs {
    KfSublevel(uint32_t did, ObjMap& registry, CSublevelFeatureIface* owner)
        : CEMemSublevelKfs(CDeviceID(did), CFrameID(), registry, owner)
    {
    }
    void refreshAssignState() override {}
    int getAssignState() override { return 1; }
    bool isDefinable() override { return false; }
    CEMemLevelLookup& getLookup() override { return lookup; }
    // The level is null until addSublevel fills it in, so findLevel() has nothing to return before
    // that.
    struct : CEMemLevelLookup {
        CEMemLevel* findLevel() override { return level; }
        int readAssignState() override { return 3; }
        CEMemLevel* level = nullptr;
    } lookup;
};

// The suite once for every run of the benchmark: the sublevel registry is
// the process's.
struct Suite {
    // The order matters: levels are enabled and filled with keyframed sublevels first, then the
    // group with its master timeline is built over the same master and enables, and the status
    // refresh comes last so that it sees both.
    Suite()
    {
        master.getDiskLoad().set(0);
        for (uint32_t id = 0; id < kEMemLevelCount; ++id) {
            enables.add(id);
            enables.set(id, true);
            CEMemLevel& level = *master.levelAt(id);
            level.setTimelineDelegateGroup(true);
            level.setCurrentRegister(CEMemReg(kRegister, 0));
            // Numbers run on across levels, so no two sublevels share a device ID: level 2,
            // sublevel 3 gives n = 2 * 4 + 3 = 11, hence 0x8400010B and owner 0x0300001B.
            for (int s = 0; s < kSublevelsPerLevel; ++s) addSublevel(level, id * kSublevelsPerLevel + uint32_t(s));
            level.setRegisterEmpty(kRegister, false);
        }
        group = std::make_unique<BenchGroup>(&master, enables);
        group->getCurRegParam().set(kRegister);
        master.refreshRegisterStatus();
    }
    void addSublevel(CEMemLevel& level, uint32_t n)
    {
        owners.push_back(std::make_unique<BenchSublevelOwner>(CDeviceID(0x03000010u + n), "BenchFeature"));
        auto sublevel = std::make_unique<KfSublevel>(0x84000100u + n, registry, owners.back().get());
        level.getSublevelEnables().add(CSublevelEnables::key(sublevel->getSublevelType(), 0)).set(true);
        // Set before relinkLevel(), so that a lookup made while linking finds this level instead
        // of null.
        sublevel->lookup.level = &level;
        sublevel->relinkLevel();
        CFrFeatureMasterEMem::registerSublevel2(sublevel.get());
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSuiteAssignment;
        msg.mSenderDID = sublevel->getDID();
        msg.mArg[0] = 1;
        master.processMsg(msg);
        // The move leaves the local pointer null, so fill() goes through back(). The object itself
        // stays where it is, and the raw pointer registered above remains valid.
        sublevels.push_back(std::move(sublevel));
        fill(*sublevels.back());
    }
    // The register's 50 keyframes, 1 s apart, anew.
    static void fill(KfSublevel& sublevel)
    {
        // The loop starts at 1 because learnInto supplies the first keyframe: that one plus 49
        // stores at 1.0 to 49.0 s make 50. Clearing first lets the same call restore a register
        // that an insert has grown to 51.
        const CEMemReg reg(kRegister, 0);
        sublevel.clearRegister(reg, false);
        sublevel.learnInto(reg, false);
        for (int k = 1; k < kKeyframes; ++k) {
            CStoreCmd store;
            store.mRegister = reg;
            store.mTime = float(k);
            store.mMode = 0;
            store.apply(sublevel);
        }
    }
    CFrFeatureMasterEMem master{CFrFeatureMasterEMem::masterDID(0), CFrameID()};
    CSublevelEnables enables;
    ObjMap registry;
    std::vector<std::unique_ptr<BenchSublevelOwner>> owners;
    std::vector<std::unique_ptr<KfSublevel>> sublevels;
    std::unique_ptr<BenchGroup> group;
};

void BM_KfInsertWithRebuild(benchmark::State& state)
{
    // Allocated once and never deleted, so the sublevels registered by raw pointer outlive every
    // run of the benchmark.
    static Suite* suite = new Suite;
    CMasterTimeline& timeline = *suite->group->getMasterTimeline();
    // Between two keyframes: an insert at the cursor, nothing shifted.
    const float at = 20.5f;
    const uint8_t before = 0;
    const CEMemReg reg(kRegister, 0);
    double totalNs = 0.0;
    for (auto _ : state) {
        // Placing the cursor is kept out of totalNs, though it still counts in the time the
        // library itself reports.
        timeline.moveCursors(at, false);
        timeline.refreshDerived();
        CpiEventData insert(108, suite->group->getLevelDID());
        insert.setData(&before, 1);
        uint32_t result = 0;
        const auto start = std::chrono::steady_clock::now();
        timeline.handleKeyframeEvent(&insert, result, false);
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        // The insert must succeed and take the last sublevel from 50 to 51 keyframes; otherwise
        // the figure would describe an event that did nothing. SkipWithError does not leave the
        // loop, hence the break.
        if (result != 0 || suite->sublevels.back()->getTimeline().keyframeCount(reg) != kKeyframes + 1) {
            state.SkipWithError("the insert did not reach the sublevels");
            break;
        }
        // Without the refill the registers would grow by one keyframe a round, and the check for
        // 51 would fail on the second.
        for (auto& sublevel : suite->sublevels) Suite::fill(*sublevel);
        suite->master.refreshRegisterStatus();
        // All sublevels hold keyframes at the same times, so the master timeline is back at 50,
        // not at 50 per sublevel.
        if (timeline.getKeyframeCount() != kKeyframes) {
            state.SkipWithError("the refill did not reach the master timeline");
            break;
        }
        state.ResumeTiming();
    }
    // Mean insert time over the field: 1.6683 ms per insert gives 0.1.
    state.counters["ratio_to_field"] = totalNs / double(state.iterations()) / kFieldNs;
}

}  // namespace

// The unit affects the printed times, not the ratio counter.
BENCHMARK(BM_KfInsertWithRebuild)->Unit(benchmark::kMillisecond);
