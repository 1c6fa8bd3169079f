// The timeline level over a master's levels: the lever arms and the
// keyframe snapping of the field work, the group's dissolve, its level
// identifiers, the changed-register marks, the keyframe edits over its
// delegated levels and the forced duration.
#include "emem/EMemTimelineLevel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "emem/EMemLevel.h"
#include "emem/EMemLevelStatus.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MEGroup.h"
#include "api/cpi/ObjMap.h"
#include "tests/emem/EMemTestSublevel.h"
#include "tests/emem/ProjectionSupport.h"
#include "tests/support/TestSupport.h"

namespace {

class Group : public CEMemTimelineLevel {
public:
    Group(CFrFeatureMasterEMem* master, CSublevelEnables& enables, uint32_t kind = 1)
        : CEMemTimelineLevel(master, &enables, CDeviceID(kDIDME, 0, 0, 0, 0), nullptr, nullptr), mKind(kind)
    {
        createMasterTimeline(nullptr);
    }
    uint32_t getLevelKind() const override { return mKind; }
    CMasterTimeline& timeline() { return *getMasterTimeline(); }
    void setKind(uint32_t kind) { mKind = kind; }

private:
    uint32_t mKind;
};

struct Fixture {
    Fixture()
    {
        testsupport::StdoutCapture quiet;
        master = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
        for (uint32_t id : {0u, 25u}) {
            enables.add(id);
            enables.set(id, true);
        }
        group = std::make_unique<Group>(master.get(), enables);
    }
    ~Fixture()
    {
        group.reset();
        testsupport::StdoutCapture quiet;
        master.reset();
    }
    CEMemLevel& level(uint32_t id) { return *master->levelAt(id); }
    // The group's effect: keyframes at the times, the current register 0.
    void effect(std::initializer_list<std::pair<float, bool>> keyframes)
    {
        projectKeyframes(group->timeline(), keyframes);
    }
    CSublevelEnables enables;
    std::unique_ptr<CFrFeatureMasterEMem> master;
    std::unique_ptr<Group> group;
};

// Range 0 to 1, an effect of 4 s.
TEST(TimelineLevel, FollowLeverArmTable)
{
    struct Case {
        const char* name;
        float last, v, a;
        bool enable;
        bool counts;
        float aAfter, lastAfter;
    } const cases[] = {
        {"up", 0.5f, 0.75f, 2.0f, true, true, 3.0f, 0.75f},
        {"down", 0.5f, 0.25f, 2.0f, true, true, 1.0f, 0.25f},
        {"top stop", 0.5f, 1.0f, 2.0f, true, true, 4.0f, 1.0f},
        {"bottom stop", 0.5f, 0.0f, 2.0f, true, true, 0.0f, 0.0f},
        {"leaving the bottom stop at the end", 0.0f, 0.5f, 4.0f, true, true, 2.0f, 0.5f},
        {"leaving the top stop", 1.0f, 0.5f, 4.0f, true, true, 2.0f, 0.5f},
        {"unmoved", 0.5f, 0.5f, 2.0f, true, false, 2.0f, 0.5f},
        {"disabled", 0.5f, 0.75f, 2.0f, false, false, 2.0f, 0.75f},
    };
    for (const Case& c : cases) {
        float last = c.last;
        float a = c.a;
        EXPECT_EQ(CEMemTimelineLevel::followLeverArm(0.0f, 1.0f, last, c.v, a, 4.0f, c.enable), c.counts) << c.name;
        EXPECT_FLOAT_EQ(a, c.aAfter) << c.name;
        EXPECT_FLOAT_EQ(last, c.lastAfter) << c.name;
    }
}

// A control point's first value only primes; a moved lever scrubs the
// cursor and the levels follow; a control point without an enable of its
// own takes the common enable; another suite changes nothing; a running
// effect is stopped.
TEST(TimelineLevel, ApplyLeverArms)
{
    Fixture f;
    f.effect({{0.0f, false}, {4.0f, false}});
    Group& g = *f.group;
    CPIDPercentParam& lever = g.getLeverArm();
    lever.connectionOpened(7);
    lever.elementForCPID(7)->set(0.5f);

    EXPECT_FALSE(g.applyLeverArms(0));
    EXPECT_FALSE(lever.elementForCPID(7)->mFirstUse);
    EXPECT_FLOAT_EQ(lever.elementForCPID(7)->mLastPosition, 0.5f);
    EXPECT_FLOAT_EQ(g.timeline().getTimeCursor(), 0.0f);

    lever.elementForCPID(7)->set(0.75f);
    EXPECT_FALSE(g.applyLeverArms(1));
    EXPECT_FLOAT_EQ(lever.elementForCPID(7)->mLastPosition, 0.5f);
    ASSERT_TRUE(g.applyLeverArms(0));
    EXPECT_FLOAT_EQ(g.timeline().getTimeCursor(), 2.0f);
    for (uint32_t id : {0u, 25u}) {
        EXPECT_FLOAT_EQ(f.level(id).getTimeline().getTimeCursor(), 2.0f) << id;
        EXPECT_TRUE(f.level(id).isCursorMoved()) << id;
    }

    // No enable copy for 7: the common enable, off, decides.
    g.getLeverArmEnable().getFallbackElement().set(false);
    lever.elementForCPID(7)->set(1.0f);
    EXPECT_FALSE(g.applyLeverArms(0));
    EXPECT_FLOAT_EQ(g.timeline().getTimeCursor(), 2.0f);
    g.getLeverArmEnable().getFallbackElement().set(true);

    // A running effect stops, with a command of its own.
    g.getEffectRunStateParam().set(true);
    const size_t before = f.master->getStartIDCount();
    // Off the top stop where the disabled lever was left: the rest of the
    // way in proportion.
    lever.elementForCPID(7)->set(0.5f);
    EXPECT_TRUE(g.applyLeverArms(0));
    EXPECT_FLOAT_EQ(g.timeline().getTimeCursor(), 3.0f);
    EXPECT_EQ(f.master->getStartIDCount(), before + 1);
}

// The field follows only the connected panels' levers: none before a
// connection opens or after it closes, and a connection opened again
// primes its lever afresh.
TEST(TimelineLevel, LeverArmsFollowTheConnections)
{
    Fixture f;
    f.effect({{0.0f, false}, {4.0f, false}});
    Group& g = *f.group;
    CPIDPercentParam& lever = g.getLeverArm();
    lever.getFallbackElement().set(0.75f);
    EXPECT_FALSE(g.applyLeverArms(0));

    lever.connectionOpened(7);
    lever.elementForCPID(7)->set(0.5f);
    EXPECT_FALSE(g.applyLeverArms(0));
    EXPECT_FALSE(lever.elementForCPID(7)->mFirstUse);
    lever.elementForCPID(7)->set(0.75f);
    EXPECT_TRUE(g.applyLeverArms(0));
    EXPECT_FLOAT_EQ(g.timeline().getTimeCursor(), 2.0f);

    lever.connectionClosed(7);
    EXPECT_FALSE(g.applyLeverArms(0));
    EXPECT_FLOAT_EQ(g.timeline().getTimeCursor(), 2.0f);

    lever.connectionOpened(7);
    EXPECT_TRUE(lever.elementForCPID(7)->mFirstUse);
    lever.elementForCPID(7)->set(0.25f);
    EXPECT_FALSE(g.applyLeverArms(0));
    EXPECT_FLOAT_EQ(lever.elementForCPID(7)->mLastPosition, 0.25f);
    lever.elementForCPID(7)->set(0.625f);
    EXPECT_TRUE(g.applyLeverArms(0));
    EXPECT_FLOAT_EQ(g.timeline().getTimeCursor(), 3.0f);
}

// Panels connect, move their levers and go on their own threads while the
// field applies the levers: the field meets every connection whole, and a
// lever set after the last connection still moves the cursor.
TEST(TimelineLevel, LeverArmsWhileConnectionsComeAndGo)
{
    Fixture f;
    f.effect({{0.0f, false}, {4.0f, false}});
    Group& g = *f.group;
    CPIDPercentParam& lever = g.getLeverArm();
    std::atomic<bool> done{false};
    std::thread panels([&] {
        for (int i = 0; i < 300; ++i) {
            const uint16_t cpid = uint16_t(3 + i % 4);
            lever.connectionOpened(cpid);
            lever.withElementForCPID(int16_t(cpid), [&](CPIDPercentValue& v) { v.set(float(i % 5) / 4.0f); });
            if (i % 3 != 0) lever.connectionClosed(cpid);
        }
        done = true;
    });
    int fields = 0;
    while (!done.load() || fields < 200) {
        g.applyLeverArms(0);
        ++fields;
    }
    panels.join();
    for (uint16_t cpid = 3; cpid < 7; ++cpid) lever.connectionClosed(cpid);
    lever.connectionOpened(9);
    lever.elementForCPID(9)->set(0.5f);
    EXPECT_FALSE(g.applyLeverArms(0));
    g.timeline().setTimeCursor(1.0f);
    lever.elementForCPID(9)->set(1.0f);
    EXPECT_TRUE(g.applyLeverArms(0));
    EXPECT_FLOAT_EQ(g.timeline().getTimeCursor(), 4.0f);
}

TEST(TimelineLevel, SnapToNeighbourKeyframe)
{
    struct Case {
        bool reverse;
        float cursor, snapped;
    } const cases[] = {
        {false, 0.0003f, 0.0f}, {false, 1.5f, 2.0f}, {false, 3.5f, 0.0f},
        {true, 3.0f, 3.0f},     {true, 1.5f, 1.0f},
    };
    Fixture f;
    f.effect({{0.0f, false}, {1.0f, false}, {2.0f, false}, {3.0f, false}});
    for (const Case& c : cases) {
        f.group->getReverseParam().set(c.reverse);
        f.group->timeline().setTimeCursor(c.cursor);
        f.group->snapToNeighbourKeyframe();
        EXPECT_FLOAT_EQ(f.group->timeline().getTimeCursor(), c.snapped) << c.cursor << " " << c.reverse;
        EXPECT_FLOAT_EQ(f.level(25).getTimeline().getTimeCursor(), c.snapped) << c.cursor << " " << c.reverse;
    }
}

// The group's dissolve: the longest of the levels whose dissolve is on,
// never below 1 s; 1023 skips them all.
TEST(TimelineLevel, DissolveOfTheGroup)
{
    Fixture f;
    const CEMemReg reg(7, 0);
    struct Case {
        float first, second;
        float seconds;
    } const cases[] = {{0.5f, 0.8f, 1.0f}, {0.5f, 2.5f, 2.5f}};
    for (uint32_t id : {0u, 25u}) f.level(id).getEfxDissolveOn().setRegisterValue(reg, true);
    for (const Case& c : cases) {
        f.level(0).getDissolveRate().setRegisterValue(reg, c.first);
        f.level(25).getDissolveRate().setRegisterValue(reg, c.second);
        EXPECT_FLOAT_EQ(f.group->dissolveSeconds(reg), c.seconds);
        EXPECT_EQ(f.group->getDissolveFields(reg), uint32_t(CEMemLevel::secondsToFields(c.second)));
        f.group->updateEffectsDissolveRate(reg);
        EXPECT_FLOAT_EQ(f.group->getEffectsDissolveRateParam().get(), c.seconds);
    }
    EXPECT_FLOAT_EQ(f.group->dissolveSeconds(gEMemRegNone), 1.0f);
    EXPECT_EQ(f.group->getDissolveFields(gEMemRegNone), 0u);
    CSublevelEnables none;
    Group alone(nullptr, none);
    EXPECT_FLOAT_EQ(alone.dissolveSeconds(reg), 0.0f);
}

TEST(TimelineLevel, PrimaryAndSecondaryLevelIds)
{
    CSublevelEnables none;
    Group g(nullptr, none);
    const uint32_t expected[8][2] = {{32, 32}, {0, 25}, {1, 26}, {2, 27}, {3, 28}, {4, 29}, {32, 32}, {5, 30}};
    for (uint32_t kind = 0; kind < 8; ++kind) {
        g.setKind(kind);
        EXPECT_EQ(g.getPrimaryLevelId(), expected[kind][0]) << kind;
        EXPECT_EQ(g.getSecondaryLevelId(), expected[kind][1]) << kind;
    }
}

// A take answers the mark once; kind 7 keeps its marks with the external
// DPM's; 1023 has none.
TEST(TimelineLevel, UnsavedMarksByKind)
{
    CSublevelEnables none;
    Group g(nullptr, none);
    const CEMemReg reg(5, 0);
    g.setRegisterUnsaved(reg, 1);
    EXPECT_EQ(g.takeRegisterUnsaved(reg), 1);
    EXPECT_EQ(g.takeRegisterUnsaved(reg), 0);
    g.setKind(7);
    g.setRegisterUnsaved(reg, 1);
    EXPECT_EQ(g.takeDpmRegisterUnsaved(reg), 1);
    g.setRegisterUnsaved(gEMemRegNone, 1);
    EXPECT_EQ(g.takeRegisterUnsaved(gEMemRegNone), 0);
}

// A setter and a taker on two threads: every mark set is taken, none is
// lost between a take's read and its clear.
TEST(TimelineLevel, NoMarkLostBetweenSetterAndTaker)
{
    CSublevelEnables none;
    Group g(nullptr, none);
    const CEMemReg reg(9, 0);
    // Each round is one more chance to meet the set; on a loaded machine,
    // where every round waits for the other thread to be run, the rounds
    // stop after 3 s.
    constexpr int kRounds = 20000;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::atomic<int> round{0};
    std::atomic<int> setDone{-1};
    std::atomic<bool> stop{false};
    int lost = 0;
    std::thread setter([&] {
        for (int r = 0;; ++r) {
            while (round.load(std::memory_order_acquire) != r) {
                if (stop.load()) return;
                std::this_thread::yield();
            }
            g.setRegisterUnsaved(reg, 1);
            setDone.store(r, std::memory_order_release);
        }
    });
    for (int r = 0; r < kRounds && (r < 100 || std::chrono::steady_clock::now() < until); ++r) {
        round.store(r, std::memory_order_release);
        bool taken = false;
        // Takes beside the set until it is done, then one more.
        while (!taken && setDone.load(std::memory_order_acquire) != r) taken = g.takeRegisterUnsaved(reg) != 0;
        if (!taken) taken = g.takeRegisterUnsaved(reg) != 0;
        if (!taken) ++lost;
    }
    stop.store(true);
    setter.join();
    EXPECT_EQ(lost, 0);
}

// Only delegated levels take part: none answers -1; the edits' command
// identifiers are entered once both passes are done; 1023 edits nothing.
TEST(TimelineLevel, KeyframeEditsOverTheDelegatedLevels)
{
    Fixture f;
    const CEMemReg reg(3, 0);
    const uint32_t values[4] = {};
    EXPECT_EQ(f.group->insertKeyframe(reg, values), -1);
    f.level(0).setTimelineDelegateGroup(true);
    f.level(0).setCurrentRegister(reg);
    EXPECT_EQ(f.group->insertKeyframe(reg, values), 0);
    EXPECT_FALSE(f.level(0).isBusy());
    EXPECT_EQ(f.level(0).getCurrentOp(), nullptr);
    EXPECT_EQ(f.group->insertKeyframe(gEMemRegNone, values), 0);
    EXPECT_EQ(f.group->modifyKeyframe(gEMemRegNone, CEMemKfModifyValues()), 0);

    const size_t before = f.master->getStartIDCount();
    const uint32_t span[2] = {0, 0};
    f.group->deleteKeyframe(gEMemRegNone, span);
    EXPECT_EQ(f.master->getStartIDCount(), before);
    f.group->deleteKeyframe(reg, span);
    EXPECT_EQ(f.master->getStartIDCount(), before + 1);
    EXPECT_EQ(f.level(0).getCurrentOp(), nullptr);

    // The edited register is marked once, at the master's own level.
    f.group->markEditedRegister(reg);
    EXPECT_TRUE(f.master->takeRegisterUnsaved(reg));
    EXPECT_FALSE(f.master->takeDpmRegisterUnsaved(reg));
}

// The forced duration scales the delegated levels to d over the current
// duration, none when that is 0; clearing brings them back to 1.
TEST(TimelineLevel, ForcedDuration)
{
    Fixture f;
    f.level(0).setTimelineDelegateGroup(true);
    f.level(0).setCurrentRegister(CEMemReg(3, 0));
    f.group->setForcedDuration(8.0f);
    EXPECT_FLOAT_EQ(f.level(0).getForcedDurScaler(), 1.0f);
    f.effect({{0.0f, false}, {4.0f, false}});
    f.group->setForcedDuration(8.0f);
    EXPECT_FLOAT_EQ(f.level(0).getForcedDurScaler(), 2.0f);
    EXPECT_FLOAT_EQ(f.level(25).getForcedDurScaler(), 1.0f);
    EXPECT_FALSE(f.group->timeline().isHeld());
    f.group->clearForcedDuration();
    EXPECT_FLOAT_EQ(f.level(0).getForcedDurScaler(), 1.0f);
}

// A reversed rewind starts from the effect's end; a time the levels report
// is the group's whether or not a run is on; an empty register's recall
// has the group's register file saved again.
TEST(TimelineLevel, RewindStatusTimeAndFileNotice)
{
    Fixture f;
    f.effect({{0.0f, false}, {4.0f, false}});
    f.group->getReverseParam().set(true);
    f.group->postRewind(0);
    EXPECT_FLOAT_EQ(f.group->timeline().getTimeCursor(), 4.0f);

    CEMemLevelStatus status(0, 1.5f, 0, 0, 0);
    f.group->applyLevelStatus(status, 0);
    EXPECT_FALSE(f.group->isRunActive());
    EXPECT_FLOAT_EQ(f.group->timeline().getTimeCursor(), 1.5f);
    CEMemLevelStatus none(0, CEMemLevelStatus::kNoTime, 0, 0, 0);
    f.group->applyLevelStatus(none, 0);
    EXPECT_FLOAT_EQ(f.group->timeline().getTimeCursor(), 1.5f);

    f.group->recallEmptyRegister(CEMemReg(12, 0));
    ASSERT_EQ(f.master->getFileChanges().size(), 1u);
    EXPECT_EQ(f.master->getFileChanges()[0].mType, 2u);
    EXPECT_EQ(f.master->getFileChanges()[0].mNumber, 12u);
}

// The master timeline of an M/E group consults the group's master: none
// until the group is assigned, none again once it is released; edits of an
// unassigned group reach no master.
TEST(TimelineLevel, GroupTimelineOwnerFollowsTheMaster)
{
    testsupport::StdoutCapture quiet;
    CFrFeatureMasterEMem master(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    static CFrFeatureMasterEMem* target = nullptr;
    target = &master;
    setEMemDeliverer([](CFrameMsg& msg) { return target->processMsg(msg); });
    ObjMap objMap;
    CMEGroup group(nullptr, CDeviceID(kDIDME, 0, 0, 0, 0), CFrameID(), objMap, CMEGroup::kNoSuite);
    ASSERT_NE(group.getMasterTimeline(), nullptr);
    EXPECT_EQ(group.getMasterTimeline()->getOwner(), nullptr);
    const uint32_t idBefore = master.newStartID();
    const uint32_t values[4] = {};
    EXPECT_EQ(group.insertKeyframe(CEMemReg(3, 0), values), 0);
    EXPECT_EQ(master.newStartID(), idBefore + 1);

    group.assignToSuite(0);
    EXPECT_EQ(group.getMasterTimeline()->getOwner(), static_cast<CAppObj*>(&master));
    group.unassignFromSuite();
    EXPECT_EQ(group.getMasterTimeline()->getOwner(), nullptr);
    setEMemDeliverer(nullptr);
}

// The register settings' answers of a group that has none.
class GroupSeqOwner : public CEMemTimelineSeqOwner {
public:
    using CEMemTimelineSeqOwner::CEMemTimelineSeqOwner;
    bool hasEffectsDissolve(const CEMemReg&) override { return false; }
    bool autoRun() override { return false; }
    bool hasSequenceDelay() override { return false; }
    int32_t sequenceDelayFields() override { return 0; }
    bool hasNextSequenceRegister() override { return false; }
    void requestNextSequenceRecall() override {}
};

// A sublevel that records the keyframe moves it is handed.
class MoveRecorder : public PlainSublevel {
public:
    using PlainSublevel::PlainSublevel;
    void shiftKeyframes(float time, float delta) override { shifts.push_back({time, delta}); }
    void moveEffectStart(float time, bool relative) override { starts.push_back({time, relative ? 1.0f : 0.0f}); }
    std::vector<std::pair<float, float>> shifts;
    std::vector<std::pair<float, float>> starts;
};

// A keyframe move and a start shift reach the sublevels of the delegated
// levels only; without a master nothing moves.
TEST(TimelineLevel, MoveAndShiftOverTheDelegatedLevels)
{
    Fixture f;
    ObjMap registry;
    MoveRecorder delegated(0x84000210u, registry);
    MoveRecorder other(0x84000220u, registry);
    f.level(0).setTimelineDelegateGroup(true);
    f.level(0).registerSublevel(&delegated);
    f.level(25).registerSublevel(&other);
    f.group->moveKeyframe(1.0f, 0.5f);
    f.group->shiftLevelStarts(2.0f, true);
    f.group->shiftLevelStarts(3.0f, false);
    using Moves = std::vector<std::pair<float, float>>;
    EXPECT_EQ(delegated.shifts, (Moves{{1.0f, 0.5f}}));
    EXPECT_EQ(delegated.starts, (Moves{{2.0f, 1.0f}, {3.0f, 0.0f}}));
    EXPECT_TRUE(other.shifts.empty());
    EXPECT_TRUE(other.starts.empty());

    CSublevelEnables none;
    Group lone(nullptr, none);
    lone.moveKeyframe(1.0f, 0.5f);
    EXPECT_EQ(delegated.shifts.size(), 1u);
    f.level(0).unregisterSublevel(&delegated);
    f.level(25).unregisterSublevel(&other);
}

// A register operation, a recall of the group's register and an M/E
// group's learn record clear the edit marks of the master timeline.
TEST(TimelineLevel, RegisterOperationsClearTheEditMarks)
{
    Fixture f;
    ObjMap objMap;
    CMEGroup me(nullptr, CDeviceID(kDIDME, 0, 3, 0, 0), CFrameID(), objMap, CMEGroup::kNoSuite);
    GroupSeqOwner owner(*f.group);
    const CEMemReg reg(3, 0);
    const std::function<void()> operations[] = {
        [&] {
            const uint32_t values[4] = {};
            f.level(0).setTimelineDelegateGroup(true);
            f.level(0).setCurrentRegister(reg);
            EXPECT_EQ(f.group->insertKeyframe(reg, values), 0);
        },
        [&] { owner.recallCurrentRegister(); },
        [&] { me.applyRegisterOperation(CEMemLearnRequest::learn(reg, false)); },
    };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        CMasterTimeline& timeline = i < 2 ? f.group->timeline() : *me.getMasterTimeline();
        CParamFloat& duration = timeline.getKeyframeDurationParam();
        duration.set(2.0f);
        ASSERT_NE(duration.getSetCount(), 0u);
        operations[i]();
        EXPECT_EQ(duration.getSetCount(), 0u);
        EXPECT_FALSE(duration.isChanged());
    }
}

// The sequence machine's view of the group: the master timeline's cursor,
// keyframes and end, the stop flag and the group's dissolve.
TEST(TimelineLevel, SequenceOwnerAnswers)
{
    Fixture f;
    f.effect({{1.0f, false}, {2.0f, false}, {4.0f, false}});
    GroupSeqOwner owner(*f.group);
    owner.setTimeCursor(1.5f);
    f.group->refreshCurrentKeyframe();
    EXPECT_FLOAT_EQ(owner.timeCursor(), 1.5f);
    EXPECT_FLOAT_EQ(owner.effectDuration(), 4.0f);
    EXPECT_EQ(owner.lastKeyframe(), 3u);
    EXPECT_EQ(owner.currentKeyframe(), f.group->timeline().getKeyframeAtCursor());
    EXPECT_FLOAT_EQ(owner.keyframeTimeAtCursor(), 1.0f);
    EXPECT_FLOAT_EQ(owner.nextKeyframeTime(),
                    f.group->timeline().getKeyframeTime(f.group->timeline().getKeyframeAtCursor() + 1));
    EXPECT_FALSE(owner.hasPauseRecord());
    EXPECT_FALSE(f.group->hasPauseRecordFor(7));
    EXPECT_FALSE(owner.stopAtNextKeyframe());
    f.group->getStopNextKeyframeParam().set(true);
    EXPECT_TRUE(owner.stopAtNextKeyframe());
    EXPECT_FLOAT_EQ(owner.dissolveSeconds(gEMemRegNone), 1.0f);
    EXPECT_EQ(owner.dissolveFields(gEMemRegNone), 0);
    EXPECT_FALSE(owner.isSequenceOn());
    EXPECT_FALSE(owner.isSwitchingField(false));
    EXPECT_EQ(owner.currentRegister().mRegister, f.group->getCurrentRegister().mRegister);
}

}  // namespace
