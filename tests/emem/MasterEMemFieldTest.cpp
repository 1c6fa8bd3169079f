// The master E-MEM's field work against recording M/E groups, and the
// commands that wait for it over fields stepped by hand.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "emem/EMemLevel.h"
#include "tests/emem/ProjectionSupport.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/EMemTimingTrace.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterEMemLevel.h"
#include "hal/FieldInterrupt.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/emem/EMemTestSublevel.h"
#include "tests/support/TestSupport.h"

namespace {

// An M/E group as the field work sees it: it records its advances and
// applies.
class RecordingGroup : public CEMemTimelineLevel {
public:
    RecordingGroup(int meIndex, int suite)
        : CEMemTimelineLevel(nullptr, &mEnables, CDeviceID(kDIDME, uint32_t(meIndex & 15), 0, 0), nullptr, nullptr),
          mMEIndex(meIndex)
    {
        // The field work asks each group's suite; without a master it has
        // none of its own.
        mSuite = suite;
        CFrFeatureMasterEMem::addMEGroup(this);
    }
    ~RecordingGroup() override { CFrFeatureMasterEMem::removeFromGroupList(this); }
    int groupMEIndex() const override { return mMEIndex; }
    // Counted when the level serves the suite.
    bool applyLeverArms(uint32_t suite) override
    {
        if (getLevelSuite() == int(suite)) ++mLeverPasses;
        return CEMemTimelineLevel::applyLeverArms(suite);
    }
    void snapToNeighbourKeyframe() override
    {
        ++mSnaps;
        CEMemTimelineLevel::snapToNeighbourKeyframe();
    }
    uint32_t getFieldAdvanceCount() const { return mLeverPasses; }
    uint32_t getTimelineApplyCount() const { return mSnaps; }

private:
    uint32_t mLeverPasses = 0;
    uint32_t mSnaps = 0;
    CSublevelEnables mEnables;
    int mMEIndex;
};

// Fields come only from the test: each raises the program's field count
// through the interrupt's service routine and runs the master's field work.
class MasterEMemField : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CFieldInterrupt::create());
        // The program's field count follows the new interrupt from here.
        CFieldInterrupt::getInstance()->serviceRoutine();
        master = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    }
    void TearDown() override
    {
        master.reset();
        delete CFieldInterrupt::getInstance();
    }
    void field()
    {
        CFieldInterrupt::getInstance()->serviceRoutine();
        master->DoEMem();
    }
    // Fields until done answers true; false at the deadline.
    template <typename Done>
    bool fieldsUntil(Done&& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            field();
            std::this_thread::yield();
        }
        return true;
    }
    template <typename Cond>
    static bool waitFor(Cond&& cond)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
        return true;
    }
    // The sublevel registered and assigned to the master.
    void assign(CEMemSublevel& sublevel)
    {
        ASSERT_TRUE(CFrFeatureMasterEMem::registerSublevel2(&sublevel));
        master->assignSublevel(sublevel.getDID().getIDValue());
    }
    // A level with an effect of `seconds` (one by default); pauseAt > 0
    // marks a pause keyframe there.
    CEMemLevel& effectLevel(uint32_t id, float pauseAt = 0.0f, float seconds = 1.0f)
    {
        CEMemLevel& level = *master->levelAt(id);
        if (pauseAt > 0.0f) {
            projectKeyframes(level.getTimeline(), {{0.0f, false}, {pauseAt, true}, {seconds, false}});
        } else {
            projectKeyframes(level.getTimeline(), {{0.0f, false}, {seconds, false}});
        }
        return level;
    }
    // A run from a stopped level (a run command while anything is in
    // progress only stops it).
    static void run(CEMemLevel& level)
    {
        level.allStop();
        level.groupRunEffect(0, false);
        level.setCurrentOp(nullptr);
        // The run starts with the next field's tick (every field is a
        // switching field here).
        level.tick();
        ASSERT_EQ(level.getSeqMachine().getState(), eSeqState::kManEffRun);
        ASSERT_TRUE(level.isEffectRunning());
    }

    std::unique_ptr<CFrFeatureMasterEMem> master;
};

// A pending disk load ends with the first operational field; its change
// counter rises every field until then.
bool gOperational = false;
bool operational() { return gOperational; }

TEST_F(MasterEMemField, DiskLoadEndsWithTheFirstOperationalField)
{
    master->setOperationalQuery(&operational);
    gOperational = false;
    ASSERT_EQ(master->getDiskLoad().get(), 1);
    const uint32_t before = master->getDiskLoad().getChangeCount();
    field();
    field();
    EXPECT_EQ(master->getDiskLoad().get(), 1);
    EXPECT_EQ(master->getDiskLoad().getChangeCount(), before + 2);
    gOperational = true;
    field();
    EXPECT_EQ(master->getDiskLoad().get(), 0);
    const uint32_t ended = master->getDiskLoad().getChangeCount();
    field();
    EXPECT_EQ(master->getDiskLoad().getChangeCount(), ended);
}

// The M/E flags: a level that pauses raises its M/E's flag (none for M/E
// index -1) and only that M/E's group of the suite re-applies its timeline;
// every group of the suite advances, the other suite's does not move.
// While the master runs an effect, a pausing member level makes the master
// snap its own timeline and no group. The trace points are the
// suite-0 master's only.
TEST_F(MasterEMemField, CallOrderAgainstRecordingGroups)
{
    RecordingGroup me1(0, 0), me2(1, 0), edpm(10, 0), otherSuite(0, 1), none(-1, 0);

    CEMemLevel& me1Pri = effectLevel(0, 0.01f);
    CEMemLevel& misc = effectLevel(6, 0.01f);  // M/E index -1
    run(me1Pri);
    run(misc);
    const uint64_t traced = timingTraceCount();
    field();
    EXPECT_EQ(me1Pri.getSeqMachine().getState(), eSeqState::kPause);
    EXPECT_EQ(misc.getSeqMachine().getState(), eSeqState::kPause);
    EXPECT_EQ(timingTraceCount(), traced + 3);
    CTimingTracePoint points[3];
    ASSERT_EQ(timingTraceSnapshot(points, 3), 3u);
    EXPECT_STREQ(points[0].mText, "DoEMem start");
    EXPECT_STREQ(points[1].mText, "DoEMem event");
    EXPECT_STREQ(points[2].mText, "DoEMem end  ");
    for (RecordingGroup* g : {&me1, &me2, &edpm, &none}) EXPECT_EQ(g->getFieldAdvanceCount(), 1u);
    EXPECT_EQ(otherSuite.getFieldAdvanceCount(), 0u);
    EXPECT_EQ(me1.getTimelineApplyCount(), 1u);
    for (RecordingGroup* g : {&me2, &edpm, &otherSuite, &none}) EXPECT_EQ(g->getTimelineApplyCount(), 0u);

    // An idle field: nothing ticks true, nothing re-applies.
    field();
    EXPECT_EQ(me1.getTimelineApplyCount(), 1u);

    // The master runs: level 1 keeps running, level 4 pauses.
    CEMemLevel& runner = effectLevel(1);
    CEMemLevel& me5Pri = effectLevel(4, 0.01f);
    run(runner);
    run(me5Pri);
    master->setEffectRun(true);
    field();
    EXPECT_EQ(me5Pri.getSeqMachine().getState(), eSeqState::kPause);
    EXPECT_TRUE(runner.isEffectRunning());
    for (RecordingGroup* g : {&me1, &me2, &edpm, &otherSuite, &none})
        EXPECT_EQ(g->getTimelineApplyCount(), g == &me1 ? 1u : 0u);

    // The suite-1 master traces nothing.
    auto second = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(1), CFrameID());
    const uint64_t beforeSecond = timingTraceCount();
    second->DoEMem();
    EXPECT_EQ(timingTraceCount(), beforeSecond);
    EXPECT_EQ(otherSuite.getFieldAdvanceCount(), 1u);
}

// A waiter that starts after a field signalled the event returns only after
// a later field's work.
TEST_F(MasterEMemField, WaitForSyncWaitsForTheNextField)
{
    field();
    for (int round = 0; round < 3; ++round) {
        std::atomic<uint32_t> seenBefore{0};
        std::atomic<uint32_t> seenAfter{0};
        std::atomic<bool> done{false};
        std::thread waiter([&] {
            seenBefore = master->getDoEMemCount();
            EXPECT_TRUE(master->waitForSync(CFrFeatureMasterEMem::kWaitForever));
            seenAfter = master->getDoEMemCount();
            done = true;
        });
        ASSERT_TRUE(fieldsUntil([&] { return done.load(); }));
        waiter.join();
        EXPECT_GT(seenAfter.load(), seenBefore.load());
    }
    // A bounded wait without a field times out.
    testsupport::StdoutCapture out;
    EXPECT_FALSE(master->waitForSync(1));
    EXPECT_EQ(out.text(), "MasterEMem::waitForSync() timeout!\n");
}

// The start-ID set with stop, run and rewind: stops land in it at once, a
// run or rewind lists its ID and waits; the next field empties the set and
// releases the waiting command.
TEST_F(MasterEMemField, StartIDSetWithRunRewindAndStop)
{
    master->stopMasterEffect();
    master->stopMasterEffect();
    EXPECT_EQ(master->getStartIDCount(), 2u);
    field();
    EXPECT_EQ(master->getStartIDCount(), 0u);

    // Fields come as fast as the loop turns: an effect of ten minutes is
    // still running however many pass before the command thread wakes.
    CEMemLevel& level = effectLevel(3, 0.0f, 600.0f);
    for (bool rewind : {false, true}) {
        SCOPED_TRACE(rewind);
        std::atomic<bool> returned{false};
        std::thread command([&] {
            if (rewind) {
                master->rewindMasterEffect(0);
            } else {
                master->runMasterEffect(0);
            }
            returned = true;
        });
        ASSERT_TRUE(waitFor([&] { return master->getStartIDCount() == 1; }));
        EXPECT_FALSE(returned.load());
        ASSERT_TRUE(fieldsUntil([&] { return returned.load(); }));
        command.join();
        EXPECT_EQ(master->getStartIDCount(), 0u);
        // The run's own operation retires at the end of a field; the waiter
        // may wake in the field before that one.
        EXPECT_TRUE(fieldsUntil([&] { return level.getPendingOp() == nullptr; }));
        if (!rewind) {
            EXPECT_TRUE(master->isEffectRun());
            EXPECT_TRUE(level.isEffectRunning());
        } else {
            EXPECT_EQ(level.getTimeline().getTimeCursor(), 0.0f);
        }
    }

    // A run while an effect runs stops it and returns without waiting: the
    // stop's ID is the only one listed.
    ASSERT_NO_FATAL_FAILURE(run(level));
    ASSERT_TRUE(master->isMasterEffectRunning());
    master->runMasterEffect(0);
    EXPECT_EQ(master->getStartIDCount(), 1u);
    EXPECT_FALSE(level.isEffectRunning());
    field();
    EXPECT_EQ(master->getStartIDCount(), 0u);
}

// The level base's waiting commands: a recall through a master level with
// an enabled level returns after the field that applied it.
// The master level's own recall posts to the levels it enables and does not
// wait for a field: the enabled level holds the register once it returns.
TEST_F(MasterEMemField, LevelBaseRecallReachesItsEnabledLevel)
{
    auto& owner = static_cast<CMasterEMemLevel&>(*master->levelAt(0));
    CEMemLevel& enabled = *master->levelAt(1);
    owner.getEnabledLevels().add(1);
    owner.getEnabledLevels().set(1, true);
    enabled.setRegisterEmpty(12, false);
    owner.setRegisterEmpty(12, false);
    std::atomic<bool> returned{false};
    std::thread command([&] {
        owner.recall(CEMemReg(12, 0), false, false, false, 0);
        returned = true;
    });
    ASSERT_TRUE(fieldsUntil([&] { return returned.load(); }));
    command.join();
    EXPECT_EQ(enabled.getCurRegNum().get(), 12u);
}

// A sublevel with a definition state of its own; it records its updates.
struct DefiningSublevel : CEMemSublevel {
    DefiningSublevel(uint32_t did, ObjMap& registry, CSublevelFeatureIface* owner, std::vector<uint32_t>& log)
        : CEMemSublevel(CDeviceID(did), CFrameID(), registry, owner), mLog(log)
    {
    }
    void refreshAssignState() override { mLog.push_back(getDID().getIDValue()); }
    int getAssignState() override { return state; }
    bool isDefinable() override { return true; }
    CEMemLevelLookup& getLookup() override { return lookup; }
    struct : CEMemLevelLookup {
        CEMemLevel* findLevel() override { return nullptr; }
        int readAssignState() override { return 3; }
    } lookup;
    std::vector<uint32_t>& mLog;
    int state = 2;
};

// The definition refresh: every assigned sublevel updates its definition in
// list order and reports it; the levels' displays refresh once.
TEST_F(MasterEMemField, DefinitionRefreshWalksTheAssignedSublevels)
{
    ObjMap registry;
    std::vector<uint32_t> log;
    RecordingOwner owners[2];
    // Aux 0 and GPI 0, two definable sublevels.
    owners[0].type = 0;
    owners[1].type = 1;
    std::vector<std::unique_ptr<DefiningSublevel>> sublevels;
    for (uint32_t i = 0; i < 2; ++i) {
        sublevels.push_back(std::make_unique<DefiningSublevel>(0x84000300u + i, registry, &owners[i], log));
        assign(*sublevels.back());
    }
    sublevels[1]->state = 0;
    const uint32_t refreshes = master->getLevelRefreshCount();
    master->refreshSublevelDefinitions();
    EXPECT_EQ(log, (std::vector<uint32_t>{0x84000300u, 0x84000301u}));
    CDefEMemSublevelsStateMachine& state = *master->getDefinableState();
    EXPECT_EQ(state.getStatus(3, 0, 0), eDefinableStatus::kDefinable);
    EXPECT_EQ(state.getStatus(3, 1, 0), eDefinableStatus::kUndefinable);
    EXPECT_EQ(master->getLevelRefreshCount(), refreshes + 1);
    // The reports were quiet; the refresh ends with every level's list in
    // step with its table, the eDPM levels' lists left as they were.
    const std::vector<CSublevelPair> aux0{{0, 0}};
    EXPECT_EQ(master->levelAt(3)->getSublevelStatus().getDefinableList().pairs(), aux0);
    EXPECT_EQ(master->levelAt(12)->getSublevelStatus().getDefinableList().pairs(), aux0);
    EXPECT_TRUE(master->levelAt(5)->getSublevelStatus().getDefinableList().pairs().empty());

    // The plain walk reports without updating.
    sublevels[1]->state = 2;
    master->reportSublevelsToDefinable();
    EXPECT_EQ(log.size(), 2u);
    EXPECT_EQ(state.getStatus(3, 1, 0), eDefinableStatus::kDefinable);
    EXPECT_EQ(master->levelAt(3)->getSublevelStatus().getDefinableList().pairs(), aux0);
    for (auto& sublevel : sublevels) CFrFeatureMasterEMem::unregisterSublevel2(sublevel.get());
}

// A panel's runs and stops on one level while fields tick it: the command
// side's set-up of the recall record and the tick's rewrite of it never
// overlap (a race ThreadSanitizer reports without the level's ops lock).
TEST_F(MasterEMemField, CommandsBesideTheTickShareTheLevelsRecord)
{
    CEMemLevel& level = effectLevel(3);
    std::atomic<bool> stop{false};
    std::thread panel([&] {
        for (int round = 0; round < 200 && !stop; ++round) {
            level.groupRunEffect(0, true);
            level.setCurrentOp(nullptr);
            level.groupAllStop();
        }
        stop = true;
    });
    ASSERT_TRUE(fieldsUntil([&] { return stop.load(); }));
    panel.join();
    field();
    EXPECT_EQ(level.getCurrentOp(), nullptr);
}

// A sublevel of a master's level that logs the levels whose pending
// operation the field applied to it, in the order applied.
struct ServedSublevel : PlainSublevel {
    ServedSublevel(uint32_t did, ObjMap& registry, CSublevelFeatureIface* owner, std::vector<uint32_t>& log)
        : PlainSublevel(did, registry, owner), mLog(log)
    {
    }
    void applyLevelOp(const CEMemLevelOp& op, int form) override
    {
        CEMemSublevel::applyLevelOp(op, form);
        if (form == 2) mLog.push_back(getLevel()->getLevelID());
    }
    std::vector<uint32_t>& mLog;
};

// The field serves the assigned sublevels only while some level holds a
// pending operation: one posted between fields reaches its sublevels in
// the assigned order in the next field, and a retired one no more.
TEST_F(MasterEMemField, PendingOperationsPostedBetweenFieldsAreServed)
{
    ObjMap registry;
    std::vector<uint32_t> log;
    RecordingOwner owners[3];
    std::vector<std::unique_ptr<ServedSublevel>> sublevels;
    // Assigned in this order: levels 7, 3 and 7 again.
    for (uint32_t levelID : {7u, 3u, 7u}) {
        const size_t n = sublevels.size();
        owners[n].type = int(100 + n);
        CEMemLevel& level = *master->levelAt(levelID);
        const uint32_t key = CSublevelEnables::key(owners[n].type, 0);
        level.getSublevelEnables().add(key);
        level.getSublevelEnables().set(key, true);
        sublevels.push_back(std::make_unique<ServedSublevel>(0x84000400u + uint32_t(n), registry, &owners[n], log));
        ASSERT_TRUE(sublevels.back()->attachToLevel(&level));
        assign(*sublevels.back());
    }
    ASSERT_EQ(master->assignedSublevels().size(), 3u);
    const auto post = [&](uint32_t levelID) {
        CEMemLevel& level = *master->levelAt(levelID);
        level.setPendingOp(&level.getOpRecords().mPlain);
    };

    field();
    field();
    EXPECT_TRUE(log.empty());
    post(3);
    field();
    EXPECT_EQ(log, (std::vector<uint32_t>{3}));
    EXPECT_EQ(master->levelAt(3)->getPendingOp(), nullptr);
    field();
    EXPECT_EQ(log, (std::vector<uint32_t>{3}));
    post(3);
    post(7);
    field();
    EXPECT_EQ(log, (std::vector<uint32_t>{3, 7, 3, 7}));
    // One posted and taken back again before the field serves nothing.
    post(7);
    master->levelAt(7)->setPendingOp(nullptr);
    field();
    EXPECT_EQ(log.size(), 4u);
    for (auto& sublevel : sublevels) CFrFeatureMasterEMem::unregisterSublevel2(sublevel.get());
}

// The field ticks the levels the master holds now: a level put in place of
// one between fields (and one beyond the master's own identifiers), then
// the master's own level back when it goes.
TEST_F(MasterEMemField, LevelsAddedOrRemovedBetweenFieldsAreTicked)
{
    CEMemLevel& own = *master->levelAt(3);
    CMasterEMemLevel replacement(master.get(), 3, CDeviceID(kDIDEMemLevels, 1, 3, 0), CFrameID(), nullptr, nullptr);
    CMasterEMemLevel beyond(master.get(), 40, CDeviceID(kDIDEMemLevels, 1, 40, 0), CFrameID(), nullptr, nullptr);
    field();
    master->addLevel(&replacement);
    master->addLevel(&beyond);
    // A moved cursor is taken up by the level's next tick.
    for (CEMemLevel* level : {&own, static_cast<CEMemLevel*>(&replacement), static_cast<CEMemLevel*>(&beyond)})
        level->setTimeCursor(0.0f, true);
    field();
    EXPECT_FALSE(replacement.isCursorMoved());
    EXPECT_FALSE(beyond.isCursorMoved());
    EXPECT_TRUE(own.isCursorMoved());
    master->removeLevel(&replacement);
    master->removeLevel(&beyond);
    replacement.setTimeCursor(0.0f, true);
    beyond.setTimeCursor(0.0f, true);
    field();
    EXPECT_FALSE(own.isCursorMoved());
    EXPECT_TRUE(replacement.isCursorMoved());
    EXPECT_TRUE(beyond.isCursorMoved());
}

// Without a wait event a waiting command gives up after one failed wait
// instead of spinning.
TEST(MasterEMemFieldFaults, MissingWaitEventFailsOnce)
{
    CMutex squatter(false, "EMEMCmdWaitEvent1");
    std::unique_ptr<CFrFeatureMasterEMem> master;
    {
        testsupport::StdoutCapture out;
        master = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    }
    ASSERT_FALSE(master->hasCmdWaitEvent());
    CEMemLevel& level = *master->levelAt(3);
    projectKeyframes(level.getTimeline(), {{0.0f, false}, {1.0f, false}});
    testsupport::StdoutCapture out;
    master->rewindMasterEffect(0);
    EXPECT_EQ(out.text(), "MasterEMem::waitForSync() timeout!\n");
    EXPECT_FALSE(master->postAndWait(master->getMasterLevel()));
}

}  // namespace
