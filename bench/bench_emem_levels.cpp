// One suite's level field work: 31 ticks, the pending operation applied to
// 300 sublevels and 31 end-of-field resets, with every level idle and with
// every level in an effect, and with the levels in turn dissolving, running
// and in an operator's run ("per_field" is the share of a 16.683 ms field,
// target under 0.02; "allocations" must stay 0). And a learn and a recall
// of one level, each dispatched over the 400 sublevels assigned to the
// suite, with a stop and a lock of the master's group over all 31 levels
// ("per_field" of all four together, target under 0.05; "group_per_field"
// of the stop and the lock, target under 0.01). And each of the
// 18 level events through the event handler on a command part that does
// nothing ("ratio" to the decode of a panel's Float set, target at most 2).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench/AllocationCount.h"
#include "bench/BenchSublevelOwner.h"
#include "tests/emem/ProjectionSupport.h"
#include "emem/EMemLevel.h"
#include "emem/EMemLevelCmdIface.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterEMemLevel.h"
#include "emem/MasterLevelEnables.h"
#include "api/cpi/PIDs.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

constexpr double kFieldNs = 16683335.0;
constexpr int kSublevels = 300;

struct BenchSublevel : CEMemSublevel {
    BenchSublevel(uint32_t did, ObjMap& registry, CSublevelFeatureIface* owner)
        : CEMemSublevel(CDeviceID(did), CFrameID(), registry, owner)
    {
    }
    void refreshAssignState() override {}
    int getAssignState() override { return 1; }
    bool isDefinable() override { return false; }
    CEMemLevelLookup& getLookup() override { return lookup; }
    struct : CEMemLevelLookup {
        CEMemLevel* findLevel() override { return level; }
        int readAssignState() override { return 3; }
        CEMemLevel* level = nullptr;
    } lookup;
};

// The suite's 31 levels at register 1 with three keyframes.
std::vector<std::unique_ptr<CEMemLevel>> makeLevels(CFrFeatureMasterEMem& master)
{
    std::vector<std::unique_ptr<CEMemLevel>> levels;
    for (uint32_t i = 0; i < kEMemLevelCount; ++i) {
        levels.push_back(std::make_unique<CEMemLevel>(&master, i, CDeviceID(kDIDEMemLevels, 1, i, 0), CFrameID(),
                                                      nullptr, nullptr));
        levels.back()->setCurrentRegister(CEMemReg(1, 0));
        projectKeyframes(levels.back()->getTimeline(), {{0.0f, false}, {1000.0f, false}, {2000.0f, false}});
    }
    return levels;
}

// A busy level stays in its state from field to field: 1 every level in
// an effect run, 2 the levels in turn dissolving, running their effect
// and in an operator's run.
void keepRunning(CEMemLevel& level, int mode)
{
    if (mode == 0) return;
    static const eSeqState kMixed[] = {eSeqState::kEffDis, eSeqState::kRunEff, eSeqState::kManEffRun};
    const eSeqState busy = mode == 1 ? eSeqState::kRunEff : kMixed[level.getLevelID() % 3];
    if (level.getSeqMachine().getState() != busy) {
        level.getSeqMachine().enter(busy);
        level.getSeqMachine().setWindow(0, 1u << 30, 0.0f);
    }
}

void BM_EMemLevelField(benchmark::State& state)
{
    const int running = int(state.range(0));
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    std::vector<std::unique_ptr<CEMemLevel>> levels = makeLevels(master);
    for (uint32_t i = 0; i < kEMemLevelCount; ++i) {
        CEMemLevel& level = *levels[i];
        // A start ID the master lists: every look-up is taken.
        level.setStartID(i + 1);
        master.addStartID(i + 1);
    }
    ObjMap registry;
    BenchSublevelOwner owner(CDeviceID(0x03000010u), "BenchFeature");
    std::vector<std::unique_ptr<BenchSublevel>> sublevels;
    for (int i = 0; i < kSublevels; ++i) {
        sublevels.push_back(std::make_unique<BenchSublevel>(0x84000100u + uint32_t(i), registry, &owner));
    }
    double totalNs = 0;
    long allocations = 0;
    for (auto _ : state) {
        for (auto& level : levels) keepRunning(*level, running);
        const long before = static_cast<long>(benchAllocations());
        const auto start = std::chrono::steady_clock::now();
        for (auto& level : levels) level->tick();
        for (int i = 0; i < kSublevels; ++i) levels[size_t(i) % levels.size()]->applyPendingOp(*sublevels[size_t(i)]);
        for (auto& level : levels) level->resetEndOfEffect();
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        allocations += static_cast<long>(benchAllocations()) - before;
        for (auto& level : levels) level->setStartID(level->getLevelID() + 1);
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["per_field"] = totalNs / rounds / kFieldNs;
    state.counters["allocations"] = static_cast<double>(allocations) / rounds;
}

BENCHMARK(BM_EMemLevelField)->Arg(0)->Arg(1)->Arg(2)->ArgNames({"running"});

constexpr int kAssignedSublevels = 400;

// A sublevel that joins a level.
struct AssignedSublevel : BenchSublevel {
    using BenchSublevel::BenchSublevel;
    bool isDefinable() override { return true; }
};

void BM_EMemLevelCommands(benchmark::State& state)
{
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    std::vector<std::unique_ptr<CMasterEMemLevel>> levels;
    for (uint32_t i = 0; i < kEMemLevelCount; ++i) {
        levels.push_back(std::make_unique<CMasterEMemLevel>(&master, i, CDeviceID(kDIDEMemLevels, 1, i, 0), CFrameID(),
                                                            nullptr, nullptr));
        master.addLevel(levels.back().get());
    }
    ObjMap registry;
    BenchSublevelOwner owner(CDeviceID(0x03000010u), "BenchFeature");
    std::vector<std::unique_ptr<AssignedSublevel>> sublevels;
    for (int i = 0; i < kAssignedSublevels; ++i) {
        CEMemLevel& level = *levels[size_t(i) % levels.size()];
        const uint32_t key = CSublevelEnables::key(owner.getSublevelType(), owner.getSublevelInstance());
        level.getSublevelEnables().add(key);
        level.getSublevelEnables().set(key, true);
        sublevels.push_back(std::make_unique<AssignedSublevel>(0x84001000u + uint32_t(i), registry, &owner));
        sublevels.back()->attachToLevel(&level);
        CFrFeatureMasterEMem::registerSublevel2(sublevels.back().get());
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSuiteAssignment;
        msg.mSenderDID = sublevels.back()->getDID();
        msg.mArg[0] = 1;
        master.processMsg(msg);
    }
    CEMemLevel& level = *levels[0];
    level.setRegisterEmpty(5, false);
    // The master's own group over all 31 levels: a stop and a lock walk
    // every level twice.
    CEMemLevelBase& group = master.getMasterLevel();
    for (uint32_t i = 0; i < kEMemLevelCount; ++i) master.getMasterLevelStatus().set(i, true);
    double totalNs = 0;
    double groupNs = 0;
    for (auto _ : state) {
        float duration = 1.0f;
        const auto start = std::chrono::steady_clock::now();
        level.learn(CEMemReg(5, 0), false, duration);
        // The level's own recall: the caller's wait for the next field is
        // no work of the level's (and no field runs here).
        benchmark::DoNotOptimize(level.CEMemLevel::recall(CEMemReg(5, 0), false, false, false, 0));
        const auto groupStart = std::chrono::steady_clock::now();
        group.cancelRun();
        group.lockRegisters(CEMemReg(5, 0), CEMemReg(5, 0), 1);
        const auto end = std::chrono::steady_clock::now();
        totalNs += std::chrono::duration<double, std::nano>(end - start).count();
        groupNs += std::chrono::duration<double, std::nano>(end - groupStart).count();
        // What the field work and the status list would take.
        master.clearStartIDs();
        level.setRegisterEmpty(5, false);
    }
    state.counters["per_field"] = totalNs / static_cast<double>(state.iterations()) / kFieldNs;
    state.counters["group_per_field"] = groupNs / static_cast<double>(state.iterations()) / kFieldNs;
    sublevels.clear();
    for (auto& l : levels) master.removeLevel(l.get());
}

BENCHMARK(BM_EMemLevelCommands);
// The same through the master's field routine, the 300 sublevels enabled in
// their levels.
void BM_EMemMasterField(benchmark::State& state)
{
    const bool running = state.range(0) != 0;
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    std::vector<std::unique_ptr<CEMemLevel>> levels = makeLevels(master);
    for (auto& level : levels) master.addLevel(level.get());
    ObjMap registry;
    std::vector<std::unique_ptr<BenchSublevelOwner>> owners;
    std::vector<std::unique_ptr<BenchSublevel>> sublevels;
    for (int i = 0; i < kSublevels; ++i) {
        owners.push_back(std::make_unique<BenchSublevelOwner>(CDeviceID(0x03000010u + uint32_t(i)), "BenchFeature"));
        auto sublevel = std::make_unique<BenchSublevel>(0x84000100u + uint32_t(i), registry, owners.back().get());
        CEMemLevel& level = *levels[size_t(i) % levels.size()];
        level.getSublevelEnables().add(CSublevelEnables::key(sublevel->getSublevelType(), 0)).set(true);
        sublevel->lookup.level = &level;
        sublevel->relinkLevel();
        sublevels.push_back(std::move(sublevel));
    }
    double totalNs = 0;
    long allocations = 0;
    for (auto _ : state) {
        for (auto& level : levels) {
            keepRunning(*level, running);
            level->setStartID(level->getLevelID() + 1);
            master.addStartID(level->getLevelID() + 1);
        }
        const long before = static_cast<long>(benchAllocations());
        const auto start = std::chrono::steady_clock::now();
        master.DoEMem();
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        allocations += static_cast<long>(benchAllocations()) - before;
    }
    // The sublevels leave their levels before the levels go.
    sublevels.clear();
    for (auto& level : levels) master.removeLevel(level.get());
    const double rounds = static_cast<double>(state.iterations());
    state.counters["per_field"] = totalNs / rounds / kFieldNs;
    state.counters["allocations"] = static_cast<double>(allocations) / rounds;
}

BENCHMARK(BM_EMemMasterField)->Arg(0)->Arg(1)->ArgNames({"running"});

// The summary of a group's levels: one field's status reset of the master's
// own level over its 31 enabled levels ("per_field" target under 0.002,
// "allocations" must stay 0), and one status refresh of a group over the
// same 31 levels, as after every command ("per_field" target under 0.02).
void BM_EMemLevelStatus(benchmark::State& state)
{
    const bool refresh = state.range(0) != 0;
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    CSublevelEnables& own = master.getMasterLevelStatus();
    for (uint32_t id : own.keys()) own.set(id, true);
    CSublevelEnables enables;
    for (uint32_t id = 0; id < kEMemLevelCount; ++id) enables.add(id).set(true);
    CEMemTimelineLevel group(&master, &enables, CDeviceID(kDIDME, 1, 0, 0), nullptr, nullptr);
    for (uint32_t id = 0; id < kEMemLevelCount; ++id) master.levelAt(id)->setRegisterEmpty(uint16_t(id), false);
    CEMemLevelBase& base = refresh ? static_cast<CEMemLevelBase&>(group) : master.getMasterLevel();
    double totalNs = 0;
    long allocations = 0;
    for (auto _ : state) {
        const long before = static_cast<long>(benchAllocations());
        const auto start = std::chrono::steady_clock::now();
        if (refresh) {
            base.refreshStatus();
        } else {
            base.resetLevelStatus(0);
        }
        totalNs += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        allocations += static_cast<long>(benchAllocations()) - before;
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["per_field"] = totalNs / rounds / kFieldNs;
    state.counters["allocations"] = static_cast<double>(allocations) / rounds;
}

BENCHMARK(BM_EMemLevelStatus)->Arg(0)->Arg(1)->ArgNames({"refresh"});

// Every command and query answers at once: what is left is the decoding
// and the checks.
class NoOpCommands : public CEMemLevelCmdIface {
public:
    void learn(uint32_t, bool, float, bool, bool, uint32_t) override {}
    uint32_t recall(uint32_t, bool, bool, bool, bool) override { return 0; }
    void putRegister(uint32_t) override {}
    void getRegister(uint32_t, bool&) override {}
    void undoRegister() override {}
    void clearWorkingBuffer(uint32_t) override {}
    void restoreWorkingBuffer() override {}
    void addLink(uint32_t, uint32_t, float) override {}
    void removeLink(uint32_t) override {}
    void clearRegisters(uint32_t, uint32_t, bool) override {}
    void clearRegisterSequence(uint32_t, uint32_t) override {}
    void lockRegisters(uint32_t, uint32_t, uint32_t) override {}
    void run(bool) override {}
    void rewind(bool) override {}
    void stop() override {}
    void cancelSequence() override {}
    void cancelEffectsDissolve() override {}
    bool isRegisterLocked(uint32_t) override { return false; }
    bool isCurrentRegisterLocked() override { return false; }
    bool isRegisterEmpty(uint32_t) override { return false; }
    bool isEffectEmpty() override { return false; }
    void allStop() override {}
    uint32_t getCurrentRegister() override { return 5; }
    uint32_t getNextEmptyRegister() override { return 6; }
    bool isDiskLoadDone() override { return true; }
    bool isEffectRunning() override { return false; }
    bool isAutoRunOn() override { return false; }
    void recallEmptyRegister(uint32_t) override {}
    bool isEventDebugOn() const override { return false; }
    CEMemClearTimers& getClearTimers() override { return mTimers; }

private:
    CEMemClearTimers mTimers;
};

struct LevelEvent {
    uint16_t id;
    std::vector<uint8_t> data;
};

const std::vector<LevelEvent>& levelEvents()
{
    static const std::vector<LevelEvent> events = {
        {2, {}},        {3, {}},           {4, {}},     {16, {2}},          {64, {9, 0x83, 0x3f, 0x80, 0, 0}},
        {65, {0, 0, 0, 1, 9, 0}},         {70, {}},    {85, {9, 10, 1, 0x3f, 0x80, 0, 0}}, {86, {9}},
        {87, {9}},      {88, {9}},         {89, {1, 9, 1}}, {90, {}},       {92, {}},
        {93, {}},       {94, {0, 1, 0, 9}}, {95, {1, 9}}, {116, {}},
    };
    return events;
}

// A panel's Float set as the scheduler takes it: the header check and the
// set data's decode.
struct FloatSetDecode {
    FloatSetDecode()
    {
        CPISetData data(4270, 0x02000031u, kSetCmdAbs, true);
        data.setFloat(0.75f);
        wire.resize(data.getTotalSize());
        data.streamOut(wire.data(), static_cast<uint32_t>(wire.size()));
        buffer.resize(wire.size());
    }
    void run()
    {
        std::memcpy(buffer.data(), wire.data(), wire.size());
        CpiData header;
        benchmark::DoNotOptimize(header.readHeader(buffer.data(), static_cast<uint32_t>(buffer.size())));
        decoded.streamIn(wire.data(), static_cast<uint32_t>(wire.size()));
        benchmark::DoNotOptimize(decoded.mValue);
    }
    std::vector<uint8_t> wire;
    std::vector<uint8_t> buffer;
    CPISetData decoded;
};

void BM_EMemLevelEventHandle(benchmark::State& state)
{
    constexpr int kRounds = 64;
    const LevelEvent& which = levelEvents()[size_t(state.range(0))];
    CpiEventData event(which.id, CDeviceID(kDIDEMemLevels, 1, 0, 0));
    if (!which.data.empty()) event.setData(which.data.data(), which.data.size());
    NoOpCommands commands;
    FloatSetDecode set;
    double eventNs = 0;
    double setNs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) {
            uint32_t status = 0;
            benchmark::DoNotOptimize(commands.handleEMemEvent(event, status));
            benchmark::DoNotOptimize(status);
        }
        const auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kRounds; ++i) set.run();
        const auto t2 = std::chrono::steady_clock::now();
        eventNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        setNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    state.counters["ratio"] = setNs > 0 ? eventNs / setNs : 0;
    state.counters["id"] = which.id;
}

BENCHMARK(BM_EMemLevelEventHandle)->DenseRange(0, 17)->ArgNames({"event"});

}  // namespace

// A walk over the enables of the master's sublevels (323 entries), asking
// each entry, as a level command walks them: one take of the map's mutex for
// the keys and entries together. Against the same walk over a plain map.
void BM_EnablesWalk(benchmark::State& state)
{
    constexpr uint32_t kEntries = 323;
    CSublevelEnables enables;
    for (uint32_t k = 0; k < kEntries; ++k) enables.add(k).setEnable(k % 2 == 0);
    for (auto _ : state) {
        uint32_t on = 0;
        for (const auto& entry : enables.entries()) on += entry.second->isEnabled() ? 1u : 0u;
        benchmark::DoNotOptimize(on);
    }
}
BENCHMARK(BM_EnablesWalk);

void BM_PlainMapWalk(benchmark::State& state)
{
    constexpr uint32_t kEntries = 323;
    std::map<uint32_t, bool> plain;
    for (uint32_t k = 0; k < kEntries; ++k) plain[k] = k % 2 == 0;
    for (auto _ : state) {
        uint32_t on = 0;
        for (const auto& entry : plain) on += entry.second ? 1u : 0u;
        benchmark::DoNotOptimize(on);
    }
}
BENCHMARK(BM_PlainMapWalk);

// A panel's set of the sublevels' group parameter: every one of the 323
// entries set and reported to a master that does nothing, the group
// mirrored after each ("per_field", target under 0.05).
void BM_SublevelEnablesSetAll(benchmark::State& state)
{
    struct NoMaster : CLevelEnablesOwner {
        CMutex mutex;
        CMutex& enablesCommandMutex() override { return mutex; }
        void levelEnableChanged(uint32_t, bool) override {}
        void onlyEnabledLevel(uint32_t) override {}
        void setEnablesRefreshEnabled(bool) override {}
        void refreshEnablesStatus() override {}
        bool isEnablesRegisterLocked(uint32_t) override { return false; }
        void sublevelEnableChanged(int, uint16_t, bool) override {}
    } master;
    CMasterSublevelEnables enables(&master, "Sublevel Enables", 0, nullptr, CDeviceID(kDIDEMemSublevel, 6, 255, 0, 0),
                                   nullptr);
    std::vector<std::unique_ptr<CSublevelEnableParam>> params;
    for (uint16_t n = 0; n < 323; ++n) {
        params.push_back(
            std::make_unique<CSublevelEnableParam>(n / 46, uint16_t(n % 46), kPIDEmemEnableGroup, 1, "Bench"));
        params.back()->setChangeHandler(
            [&](int type, uint16_t instance, bool on) { enables.sublevelEnableChanged(uint32_t(type), instance, on); });
        enables.insert(params.back()->getKey(), *params.back());
    }
    bool value = false;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        enables.setAll(value);
        value = !value;
    }
    const double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    state.counters["per_field"] = state.iterations() ? ns / double(state.iterations()) / kFieldNs : 0.0;
}
BENCHMARK(BM_SublevelEnablesSetAll);
