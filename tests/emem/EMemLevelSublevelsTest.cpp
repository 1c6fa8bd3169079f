// The level's registry of its sublevels (leaving, releasing, reconciling
// with the mapped sublevels and the status list, the empty-register set),
// the services it forwards to the master, its status record and the
// register operations that reach its mapped sublevels and lock.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/emem/UnsavedMarks.h"
#include "tests/emem/ProjectionSupport.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// A sublevel with a given assignment state (2: definable) whose lookup
// finds no level: only the level under test moves it.
class PairSublevel : public CEMemSublevel {
public:
    PairSublevel(uint32_t did, ObjMap& registry, CSublevelFeatureIface* owner, int state)
        : CEMemSublevel(CDeviceID(did), CFrameID(), registry, owner), mState(state)
    {
    }
    void refreshAssignState() override {}
    int getAssignState() override { return mState; }
    bool isDefinable() override { return mState == 2; }
    CEMemLevelLookup& getLookup() override { return mLookup; }
    struct : CEMemLevelLookup {
        CEMemLevel* findLevel() override { return nullptr; }
        int readAssignState() override { return 3; }
    } mLookup;
    int mState;
};

struct Member {
    RecordingOwner owner;
    std::unique_ptr<PairSublevel> sublevel;
};

struct Fixture {
    explicit Fixture(uint32_t index = 6)
        : master(std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID())),
          level(std::make_unique<CEMemLevel>(master.get(), index, CDeviceID(kDIDEMemLevels, 1, index, 0), CFrameID(),
                                             &definable, nullptr))
    {
    }
    // A sublevel of type (instance 0) in the given assignment state; kind
    // 2 makes it an eDPM sublevel.
    PairSublevel& add(int type, int state, int kind = 0)
    {
        auto member = std::make_unique<Member>();
        member->owner.type = type;
        member->owner.kind = kind;
        member->sublevel =
            std::make_unique<PairSublevel>(0x84000010u + uint32_t(type) * 16, registry, &member->owner, state);
        members.push_back(std::move(member));
        return *members.back()->sublevel;
    }
    CDefEMemSublevelsStateMachine definable;
    ObjMap registry;
    // The level goes first and leaves its sublevels in no level.
    std::vector<std::unique_ptr<Member>> members;
    std::unique_ptr<CFrFeatureMasterEMem> master;
    std::unique_ptr<CEMemLevel> level;
};

TEST(EMemLevelSublevels, RegisterUnregisterAndRelease)
{
    Fixture f;
    PairSublevel& plain = f.add(20, 3);
    PairSublevel& edpm = f.add(21, 3, 2);
    f.level->registerSublevel(&plain);
    {
        StdoutCapture out;
        f.level->registerSublevel(&plain);
        EXPECT_EQ(out.text(), "registerSublevel: duplicate entry.\n");
    }
    f.level->registerSublevel(&edpm);
    EXPECT_EQ(f.level->getSublevelCount(), 2u);
    // The eDPM sublevel is in the vector but never in the assigned list.
    EXPECT_EQ(f.level->getAssignedPairs().pairs(), (std::vector<CSublevelPair>{{20, 0}}));

    f.level->unregisterSublevel(&plain);
    f.level->unregisterSublevel(&plain);
    EXPECT_FALSE(f.level->hasSublevel(&plain));
    EXPECT_TRUE(f.level->getAssignedPairs().pairs().empty());

    f.level->registerSublevel(&plain);
    const uint32_t rebuilds = f.level->getDefinableList()->getChangeCount();
    f.level->releaseAllSublevels();
    EXPECT_EQ(f.level->getSublevelCount(), 0u);
    EXPECT_TRUE(f.level->getAssignedPairs().pairs().empty());
    EXPECT_EQ(f.level->getDefinableList()->getChangeCount(), rebuilds + 1);

    // The eDPM levels keep their status list as it is.
    Fixture e(5);
    e.level->reportSublevelStatus();
    EXPECT_EQ(e.level->getDefinableList()->getChangeCount(), 0u);
}

TEST(EMemLevelSublevels, ReconcileMappedReleasesEveryDefinableSublevel)
{
    Fixture f;
    PairSublevel& first = f.add(0, 2);
    PairSublevel& fixed = f.add(21, 3);
    PairSublevel& second = f.add(1, 2);
    ASSERT_TRUE(first.attachToLevel(f.level.get()));
    ASSERT_TRUE(second.attachToLevel(f.level.get()));
    f.level->registerSublevel(&fixed);
    f.level->getMappedSublevels().setMapped(0, 0, true);
    f.level->getMappedSublevels().setMapped(1, 0, true);
    ASSERT_NE(f.definable.getStatus(6, 1, 0), eDefinableStatus::kUndefinable);

    // The first release changes the vector: the walk starts again and
    // still reaches the second definable sublevel.
    f.level->reconcileMappedSublevels();
    EXPECT_FALSE(f.level->hasSublevel(&first));
    EXPECT_FALSE(f.level->hasSublevel(&second));
    EXPECT_TRUE(f.level->hasSublevel(&fixed));
    EXPECT_EQ(first.getLevel(), nullptr);
    EXPECT_FALSE(f.level->getMappedSublevels().isMapped(0, 0));
    EXPECT_FALSE(f.level->getMappedSublevels().isMapped(1, 0));
    // The level gave its definitions up: free for any level.
    EXPECT_EQ(f.definable.getStatus(6, 1, 0), eDefinableStatus::kDefinable);
}

TEST(EMemLevelSublevels, MappingMovesSublevels)
{
    Fixture f;
    PairSublevel& sub = f.add(0, 2);
    PairSublevel& other = f.add(2, 2);
    ASSERT_TRUE(CFrFeatureMasterEMem::registerSublevel2(&sub));
    CFrameMsg assign;
    assign.mOpType = kIOCOpTypeSuiteAssignment;
    assign.mSenderDID = sub.getDID();
    assign.mArg[0] = 1;
    ASSERT_EQ(f.master->processMsg(assign), uint32_t(kIOCSuccess));
    ASSERT_EQ(f.master->findSublevel(0, 0), &sub);
    EXPECT_EQ(f.master->findSublevel(2, 0), nullptr);

    // The status list: a mapped pair joins, an unmapped one leaves; a pair
    // without a sublevel of the suite changes nothing.
    f.definable.makeDefinable(0, 0);
    f.definable.makeDefinable(2, 0);
    EXPECT_FALSE(f.level->reconcileWithStatusList());
    f.level->getMappedSublevels().setMapped(0, 0, true);
    f.level->getMappedSublevels().setMapped(2, 0, true);
    EXPECT_TRUE(f.level->reconcileWithStatusList());
    EXPECT_EQ(sub.getLevel(), f.level.get());
    EXPECT_EQ(other.getLevel(), nullptr);
    EXPECT_FALSE(f.level->reconcileWithStatusList());
    f.level->getMappedSublevels().setMapped(0, 0, false);
    EXPECT_TRUE(f.level->reconcileWithStatusList());
    EXPECT_EQ(sub.getLevel(), nullptr);

    // One sublevel by its mapping.
    EXPECT_FALSE(f.level->applyMappingToSublevel(nullptr));
    EXPECT_TRUE(f.level->applyMappingToSublevel(&other));
    EXPECT_EQ(other.getLevel(), f.level.get());
    f.level->getMappedSublevels().setMapped(2, 0, false);
    EXPECT_TRUE(f.level->applyMappingToSublevel(&other));
    EXPECT_FALSE(f.level->applyMappingToSublevel(&other));
    EXPECT_EQ(other.getLevel(), nullptr);

    // The mark goes only for the current register.
    f.level->getMappedSublevels().setMapped(2, 0, true);
    f.level->setCurrentRegister(CEMemReg(7, 0));
    EXPECT_FALSE(f.level->clearMappedIfCurrent(2, 0, 8));
    EXPECT_TRUE(f.level->getMappedSublevels().isMapped(2, 0));
    EXPECT_TRUE(f.level->clearMappedIfCurrent(2, 0, 7));
    EXPECT_FALSE(f.level->getMappedSublevels().isMapped(2, 0));
    CFrFeatureMasterEMem::unregisterSublevel2(&sub);
}

TEST(EMemLevelSublevels, EmptyRegisterSetIsEmptyOnlyWhereAllAre)
{
    Fixture f;
    PairSublevel& a = f.add(20, 3);
    PairSublevel& b = f.add(21, 3);
    f.level->registerSublevel(&a);
    f.level->registerSublevel(&b);
    a.learnInto(CEMemReg(3, 0), false);
    b.learnInto(CEMemReg(4, 0), false);
    f.level->getMappedSublevels().getEmptyRegisters().set(5, false);
    f.level->rebuildEmptyRegisterSet();
    for (uint16_t r = 0; r < kRegCount; ++r) {
        ASSERT_EQ(f.level->isRegisterEmpty(CEMemReg(r, 0)), r != 3 && r != 4 && r != 5) << r;
    }
    // The bits above 1003 stay clear.
    EXPECT_EQ(f.level->getEmptyRegisters().getWord(31) >> 12, 0u);
}

TEST(EMemLevelSublevels, ServicesOfTheMaster)
{
    Fixture f;
    CSublevelEnableEntry& entry = f.master->getSublevelEnableSet().add(CSublevelEnables::key(20, 1));
    EXPECT_EQ(f.level->findEnableParam(20, 1), &entry);
    EXPECT_EQ(f.level->findEnableParam(20, 2), nullptr);
    f.level->setSublevelEnable(20, 1, true);
    EXPECT_TRUE(entry.get());
    EXPECT_EQ(f.master->getLevelRefreshCount(), 1u);
    EXPECT_EQ(f.level->getMasterCmdMutex(), &f.master->getCmdMutex());
    CEMemLevel alone(7);
    EXPECT_EQ(alone.getMasterCmdMutex(), nullptr);
    EXPECT_EQ(alone.findEnableParam(20, 1), nullptr);

    // The plain set changes the flag only; the group form also delegates
    // the level in the master's map and updates the master's timeline.
    CSublevelEnables masterLevels;
    f.level->setMasterLevels(&masterLevels);
    f.level->setTimelineDelegateGroup(true);
    EXPECT_TRUE(f.level->getTimelineDelegateGroup().get());
    EXPECT_FALSE(masterLevels.isDelegated(6));
    EXPECT_EQ(f.level->getDelegateGroupNotices(), 0u);
    const uint32_t updates = f.master->getTimelineUpdateCount();
    f.level->setTimelineDelegateGroupOfGroup(true);
    EXPECT_TRUE(masterLevels.isDelegated(6));
    EXPECT_EQ(f.master->getTimelineUpdateCount(), updates + 1);
    EXPECT_EQ(f.level->getDelegateGroupNotices(), 1u);
}

TEST(EMemLevelSublevels, FoldLevelStatus)
{
    Fixture f;
    projectKeyframes(f.level->getTimeline(), {{0.0f, false}, {2.0f, false}});
    f.level->getTimeline().setTimeCursor(1.0f);
    f.level->setCurrentRegister(CEMemReg(4, 0));
    const uint32_t expected = 7;
    CEMemLevelStatus record(expected, CEMemLevelStatus::kNoTime);
    f.level->foldLevelStatus(record);
    EXPECT_EQ(record.selectedRegister(), 4u);
    // No effect runs: the cursor leaves the earliest time alone.
    EXPECT_FLOAT_EQ(record.earliestTime, CEMemLevelStatus::kNoTime);
    EXPECT_FALSE(record.allAtEnd);
    EXPECT_EQ(record.undelegatedCount, 1u);
    EXPECT_EQ(record.delegatedCount, 0u);

    // Delegated: counted so, and an empty register raises no end time.
    f.level->setTimelineDelegateGroup(true);
    f.level->getTimeline().setTimeCursor(2.0f);
    CEMemLevelStatus atEnd(expected, CEMemLevelStatus::kNoTime);
    f.level->foldLevelStatus(atEnd);
    EXPECT_TRUE(atEnd.allAtEnd);
    EXPECT_EQ(atEnd.delegatedCount, 1u);
    EXPECT_FLOAT_EQ(atEnd.longestDuration, 0.0f);
    f.level->setRegisterEmpty(4, false);
    f.level->foldLevelStatus(atEnd);
    EXPECT_FLOAT_EQ(atEnd.longestDuration, 2.0f);
    f.level->setCurrentRegister(CEMemReg(kRegNone, 0));
    projectKeyframes(f.level->getTimeline(), {{3.0f, false}});
    CEMemLevelStatus none(expected, CEMemLevelStatus::kNoTime);
    f.level->foldLevelStatus(none);
    EXPECT_FLOAT_EQ(none.longestDuration, 3.0f);
    EXPECT_EQ(none.selectedRegister(), expected);
}

TEST(EMemLevelSublevels, RegisterOperationsReachTheMappedSublevelsAndTheLock)
{
    Fixture f;
    CEMemLevel& level = *f.level;
    CEMemLevelMappedSublevels& mapped = level.getMappedSublevels();
    CMappedSublevelEntry& gpi = *mapped.findEntry(1, 4);
    for (uint16_t r = 0; r < kRegCount; ++r) level.setRegisterLocked(r, false);

    // The mapping is learned only with the level's own settings.
    mapped.setMapped(1, 4, true);
    level.learnRegister(CEMemLearnRequest::learn(CEMemReg(8, 0), false), false, false);
    EXPECT_FALSE(gpi.registerValue(CEMemReg(8, 0)));
    level.learnRegister(CEMemLearnRequest::learn(CEMemReg(8, 0), false), true, false);
    EXPECT_TRUE(gpi.registerValue(CEMemReg(8, 0)));
    EXPECT_FALSE(mapped.getEmptyRegisters().test(8));

    // Recall takes the register's lock and the register's mapping.
    level.setRegisterLocked(9, true);
    level.recallRegister(CEMemReg(9, 0));
    EXPECT_TRUE(level.getRegisterLockParam().get());
    EXPECT_FALSE(gpi.get());
    level.recallRegister(CEMemReg(8, 0));
    EXPECT_TRUE(gpi.get());
    level.recallRegister(CEMemReg(9, 0));

    // Copy carries the lock and the mapping to the destination.
    level.copyRegister(CEMemReg(9, 0), CEMemReg(10, 0));
    EXPECT_TRUE(level.isRegisterLocked(CEMemReg(10, 0)));
    level.copyRegister(CEMemReg(8, 0), CEMemReg(12, 0));
    EXPECT_TRUE(gpi.registerValue(CEMemReg(12, 0)));
    EXPECT_FALSE(mapped.getEmptyRegisters().test(12));

    // Swap with the undo register: the lock goes to 1000 and back, and so
    // does the mapping.
    level.swapWithUndo(CEMemReg(10, 0));
    EXPECT_FALSE(level.isRegisterLocked(CEMemReg(10, 0)));
    level.swapWithUndo(CEMemReg(11, 0));
    EXPECT_TRUE(level.isRegisterLocked(CEMemReg(11, 0)));
    level.swapWithUndo(CEMemReg(12, 0));
    EXPECT_FALSE(gpi.registerValue(CEMemReg(12, 0)));
    EXPECT_TRUE(gpi.registerValue(gEMemRegUserDefault));

    // recallFromRequest: no reset, no scaler, no mapped sublevels.
    level.getSeqMachine().enter(eSeqState::kRunEff);
    level.getSeqNextRegister().setRegisterValue(CEMemReg(12, 0), 40);
    level.getForcedDurScalerParam().setRegisterValue(CEMemReg(12, 0), 3.0f);
    CEMemRecallRequest request;
    request.mSource = CEMemReg(12, 0);
    level.recallFromRequest(request);
    EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kRunEff);
    EXPECT_EQ(level.getSeqNextRegister().get(), 40u);
    EXPECT_FALSE(level.getRegisterLockParam().get());
    EXPECT_FLOAT_EQ(level.getForcedDurScaler(), 1.0f);
    EXPECT_FALSE(gpi.get());
}

TEST(EMemLevelSublevels, RegisterNamesAndCommentsFollowTheRegisterOperations)
{
    Fixture f;
    CEMemLevel& level = *f.level;
    level.getRegNameParam().set("Opener");
    level.getRegCommentParam().set("wide shot");
    level.learnRegister(CEMemLearnRequest::learn(CEMemReg(3, 0), false), false, false);
    level.getRegNameParam().set("");
    level.getRegCommentParam().set("");

    level.recallRegister(CEMemReg(3, 0));
    EXPECT_EQ(level.getRegNameParam().get(), "Opener");
    EXPECT_EQ(level.getRegCommentParam().get(), "wide shot");
    level.recallRegister(CEMemReg(4, 0));
    EXPECT_EQ(level.getRegNameParam().get(), "");

    level.copyRegister(CEMemReg(3, 0), CEMemReg(4, 0));
    level.recallRegister(CEMemReg(4, 0));
    EXPECT_EQ(level.getRegNameParam().get(), "Opener");

    // The swap puts register 4's name into the undo register.
    level.swapWithUndo(CEMemReg(4, 0));
    level.recallRegister(CEMemReg(4, 0));
    EXPECT_EQ(level.getRegNameParam().get(), "");
    level.recallRegister(gEMemRegUserDefault);
    EXPECT_EQ(level.getRegNameParam().get(), "Opener");

    CEMemRecallRequest request;
    request.mSource = CEMemReg(3, 0);
    level.getRegCommentParam().set("");
    level.recallFromRequest(request);
    EXPECT_EQ(level.getRegCommentParam().get(), "wide shot");

    // The current name and the undo register's change places.
    level.getRegNameParam().set("Live");
    level.swapCurrentWithUndo();
    EXPECT_EQ(level.getRegNameParam().get(), "Opener");
    level.recallRegister(gEMemRegUserDefault);
    EXPECT_EQ(level.getRegNameParam().get(), "Live");
}

TEST(EMemLevelSublevels, SwapCurrentWithUndo)
{
    Fixture f;
    CEMemLevel& level = *f.level;
    level.setCurrentRegister(CEMemReg(5, 0));
    level.setLastRegister(7);
    level.getSeqNextRegister().set(30);
    level.getSeqNextRegister().setRegisterValue(gEMemRegUserDefault, 31);
    level.getForcedDurScalerParam().set(2.0f);
    level.getMappedSublevels().setMapped(0, 3, true);
    level.getSeqMachine().enter(eSeqState::kRunEff);
    takeUnsavedMarks(*f.master);

    level.swapCurrentWithUndo();
    EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kIdle);
    EXPECT_EQ(level.getCurrentRegister().mRegister, 7u);
    EXPECT_EQ(level.getLastRegister(), 5u);
    EXPECT_EQ(level.getSeqNextRegister().get(), 31u);
    EXPECT_EQ(level.getSeqNextRegister().getRegisterValue(gEMemRegUserDefault), 30u);
    EXPECT_FLOAT_EQ(level.getForcedDurScalerParam().getRegisterValue(gEMemRegUserDefault), 2.0f);
    EXPECT_FALSE(level.getMappedSublevels().isMapped(0, 3));
    EXPECT_TRUE(level.getMappedSublevels().findEntry(0, 3)->registerValue(gEMemRegUserDefault));
    // No register is reported.
    EXPECT_TRUE(unsavedMarks(*f.master).empty());
}

}  // namespace
