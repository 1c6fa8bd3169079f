// The level's field tick: the sequence step, the operation it posts, the
// keyframe stop, the end-of-field reset and applying the pending operation.
#include <gtest/gtest.h>

#include <memory>

#include "tests/emem/UnsavedMarks.h"
#include "api/cpi/ObjMap.h"
#include "emem/EMemLevel.h"
#include "tests/emem/ProjectionSupport.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// A level whose switching field is scripted.
struct TickLevel : CEMemLevel {
    // Only the master and the index differ between tests; the frame ID is empty and both trailing
    // pointers are null.
    TickLevel(CFrFeatureMasterEMem* master, uint32_t index)
        : CEMemLevel(master, index, CDeviceID(kDIDEMemLevels, 1, index, 0), CFrameID(), nullptr, nullptr)
    {
    }
    // Ignores its argument, so the flag alone decides the kind of field. It starts false, so a
    // test that never sets it runs in non-switching fields.
    bool isSwitchingField(bool) const override { return switching; }
    bool switching = false;
};

// Field count 0 at 60 fields per second, whatever the field interrupt did.
struct FieldZero : CEMemSeqClock {
    // A constant count lets a test place the end of a run through the window it sets, with no real
    // time passing between two ticks.
    uint32_t now() const override { return 0; }
    uint32_t rate() const override { return 60; }
};

// Member order matters here: the level is built from the master's raw pointer and its sequence
// machine is given the clock's address. Members are destroyed in reverse, so the level goes first,
// then the master, then the clock.
struct Fixture {
    explicit Fixture(uint32_t index = 3)
        : master(std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID())),
          level(std::make_unique<TickLevel>(master.get(), index))
    {
        // Register 7 is the number the tests look for in posted operations and in the current
        // register.
        level->setCurrentRegister(CEMemReg(7, 0));
        level->getSeqMachine().setClock(&clock);
    }
    FieldZero clock;
    CEMemSeqStateMachine& seq() { return level->getSeqMachine(); }
    std::unique_ptr<CFrFeatureMasterEMem> master;
    std::unique_ptr<TickLevel> level;
};

// Gives null both when nothing is pending and when the pending operation is not a recall, so
// callers assert on the result before reading through it.
const CEMemRecallOp* pendingRecall(CEMemLevel& level)
{
    return dynamic_cast<const CEMemRecallOp*>(level.getPendingOp());
}

// Each row sets up one reason for an operation, ticks once and checks which operation is pending,
// and that the action and the cursor-moved flag were used up.
TEST(EMemLevelTick, PostsOneOperationPerField)
{
    struct Case {
        const char* name;
        eSeqState state;
        uint32_t action;
        bool moved;
        CEMemLevelOp::eKind posted;  // kPlain: nothing
    };
    // The sixth row combines two reasons, action 1 and the end of effect, and still expects a
    // single recall. The last row has no reason at all and must leave nothing pending.
    const Case cases[] = {
        {"action 1", eSeqState::kIdle, 1, false, CEMemLevelOp::kRecall},
        {"action 4", eSeqState::kIdle, 4, false, CEMemLevelOp::kRecall},
        {"action 2", eSeqState::kIdle, 2, false, CEMemLevelOp::kSeqRecall},
        {"action 3", eSeqState::kIdle, 3, false, CEMemLevelOp::kClearWB},
        {"end of effect", eSeqState::kEndOfEffect, 0, false, CEMemLevelOp::kRecall},
        {"action 1 at the end of effect", eSeqState::kEndOfEffect, 1, false, CEMemLevelOp::kRecall},
        {"operator move", eSeqState::kIdle, 0, true, CEMemLevelOp::kRecall},
        {"nothing asked", eSeqState::kIdle, 0, false, CEMemLevelOp::kPlain},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture per row keeps a pending operation or action from reaching the next row.
        Fixture f;
        f.seq().enter(c.state);
        f.seq().setAction(c.action);
        // Set on every row, so the check below proves both sides: action 4 clears it and every
        // other row leaves it standing.
        f.level->setRestorePending(true);
        if (c.moved) f.level->setTimeCursor(1.5f, true);
        EXPECT_FALSE(f.level->tick());
        EXPECT_EQ(f.seq().getAction(), 0u);
        // The deferred restore is applied with its action.
        EXPECT_EQ(f.level->isRestorePending(), c.action != 4);
        const CEMemLevelOp* op = f.level->getPendingOp();
        // kPlain is used in the table as a marker for no operation, so the row ends here, before
        // the pointer is read.
        if (c.posted == CEMemLevelOp::kPlain) {
            EXPECT_EQ(op, nullptr);
            continue;
        }
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(op->getKind(), c.posted);
        // The cast picks out the recall rows. The working-buffer row (action 3) enters neither
        // branch, so its kind is the only thing checked.
        if (const auto* recall = dynamic_cast<const CEMemRecallOp*>(op)) {
            EXPECT_EQ(recall->mReg.mRegister, 7u);
            EXPECT_EQ(recall->mMovedByOperator, c.moved);
            EXPECT_FALSE(recall->mRepositioned);
            // The time is compared only after an operator move, where it must be the 1.5 given to
            // setTimeCursor; the other rows set no cursor.
            if (c.moved) {
                EXPECT_FLOAT_EQ(recall->mTime, 1.5f);
            }
            EXPECT_FALSE(f.level->isCursorMoved());
        } else if (c.posted == CEMemLevelOp::kSeqRecall) {
            const auto* seq = dynamic_cast<const CEMemSeqRecallOp*>(op);
            ASSERT_NE(seq, nullptr);
            EXPECT_EQ(seq->mReg.mRegister, 7u);
            EXPECT_FALSE(seq->mDissolveOn);
        }
    }
}

// Three separate reasons keep the machine from advancing: a busy level, an operation still
// pending, and a start ID the master has not listed.
TEST(EMemLevelTick, BusyPendingAndStartIDHoldTheMachine)
{
    {
        SCOPED_TRACE("learn busy: the disk-load state still follows");
        Fixture f;
        // The value is set on the master only, so reading 5 from the level shows that the tick
        // copies it before the busy state ends the work.
        f.master->getDiskLoad().set(5);
        f.level->setBusy(true);
        f.seq().setAction(1);
        EXPECT_FALSE(f.level->tick());
        EXPECT_EQ(f.level->getDiskLoad().get(), 5);
        EXPECT_EQ(f.level->getPendingOp(), nullptr);
        // The action survives a busy tick, unlike in the table test, so it can still be served
        // once the level is free.
        EXPECT_EQ(f.seq().getAction(), 1u);
    }
    {
        SCOPED_TRACE("pending operation in Seq Rewind");
        Fixture f;
        f.level->setPendingOp(&f.level->getOpRecords().mSeqRecall);
        f.seq().enter(eSeqState::kRewind);
        f.seq().setAction(2);
        EXPECT_FALSE(f.level->tick());
        EXPECT_EQ(f.seq().getState(), eSeqState::kRewind);
        // The recall record is marked although the pending operation is the sequence recall. The
        // mark must not replace that operation, which the next check confirms.
        EXPECT_TRUE(f.level->getOpRecords().mRecall.mRepositioned);
        EXPECT_EQ(f.level->getPendingOp(), &f.level->getOpRecords().mSeqRecall);
    }
    {
        SCOPED_TRACE("start ID gate");
        Fixture f;
        f.level->setStartID(42);
        f.seq().enter(eSeqState::kRewind);
        // Several fields are run because the hold has to last: neither the tick nor the
        // end-of-field reset may drop an ID that is not listed.
        for (int field = 0; field < 3; ++field) {
            EXPECT_FALSE(f.level->tick());
            f.level->resetEndOfEffect();
        }
        EXPECT_EQ(f.seq().getState(), eSeqState::kRewind);
        EXPECT_EQ(f.level->getStartID(), 42u);
        ASSERT_TRUE(f.master->addStartID(42));
        // With 42 listed, one tick completes the rewind: the state goes from Seq Rewind to idle
        // and a repositioned recall is posted.
        f.level->tick();
        EXPECT_EQ(f.seq().getState(), eSeqState::kIdle);
        const CEMemRecallOp* recall = pendingRecall(*f.level);
        ASSERT_NE(recall, nullptr);
        EXPECT_TRUE(recall->mRepositioned);
        // A recall does not wait for a switching field: it stays pending,
        // while the listed ID is dropped.
        f.level->switching = true;
        f.level->resetEndOfEffect();
        EXPECT_EQ(f.level->getStartID(), 0u);
        EXPECT_NE(f.level->getPendingOp(), nullptr);
        // The first reset dropped the ID but kept the recall. Now that the ID is 0, a second reset
        // releases the recall too, even though the field is still a switching one.
        f.level->resetEndOfEffect();
        EXPECT_EQ(f.level->getPendingOp(), nullptr);
    }
}

// A running effect over keyframes at 1 s, 2 s and 3 s.
struct RunFixture : Fixture {
    // The run direction is given before the state is entered, and the keyframes are in place
    // before either, so the first tick already sees the complete set-up.
    RunFixture(bool pauseAt2, bool reverse)
    {
        projectKeyframes(level->getTimeline(), {{1.0f, false}, {2.0f, pauseAt2}, {3.0f, false}});
        // Backwards only the operator's run: its direction comes with the
        // run command.
        if (reverse) seq().runEffect(true);
        seq().enter(reverse ? eSeqState::kManEffRun : eSeqState::kRunEff);
    }
    // Cursor from `from` to `to` in one field (the field count stays 0).
    bool field(float from, float to)
    {
        level->getTimeline().setTimeCursor(from);
        seq().setWindow(0, 20, to);
        // An operation left from the previous field would hold the machine, so it is removed
        // before each tick; the pause case calls this twice.
        level->setPendingOp(nullptr);
        return level->tick();
    }
};

TEST(EMemLevelTick, StopsAtTheCrossedKeyframe)
{
    {
        SCOPED_TRACE("no mark, no stop-next");
        RunFixture f(false, false);
        // The step passes the keyframe at 2.0, but without a mark or the stop-next flag the effect
        // keeps running and the recall is flagged as running.
        EXPECT_FALSE(f.field(1.5f, 2.5f));
        EXPECT_EQ(f.seq().getState(), eSeqState::kRunEff);
        ASSERT_NE(pendingRecall(*f.level), nullptr);
        EXPECT_TRUE(pendingRecall(*f.level)->mRunning);
    }
    {
        SCOPED_TRACE("pause mark");
        RunFixture f(true, false);
        // From 1.2 to 1.8 no keyframe is crossed, so the run goes on. The next field crosses the
        // marked one at 2.0, and both the cursor and the recall time are set to 2.0 instead of
        // 2.5.
        EXPECT_FALSE(f.field(1.2f, 1.8f));
        EXPECT_TRUE(f.field(1.8f, 2.5f));
        EXPECT_EQ(f.seq().getState(), eSeqState::kPause);
        EXPECT_FLOAT_EQ(f.level->getTimeline().getTimeCursor(), 2.0f);
        EXPECT_FLOAT_EQ(f.level->getOpRecords().mRecall.mTime, 2.0f);
    }
    {
        SCOPED_TRACE("stop next keyframe");
        RunFixture f(false, false);
        // The flag lives on the master and makes an unmarked keyframe stop the run: going from 2.5
        // to 3.2 ends on 3.0.
        f.master->getStopNextKF().set(true);
        EXPECT_TRUE(f.field(2.5f, 3.2f));
        EXPECT_FLOAT_EQ(f.level->getTimeline().getTimeCursor(), 3.0f);
    }
    {
        SCOPED_TRACE("backwards: the keyframe after the cursor");
        RunFixture f(false, true);
        f.master->getStopNextKF().set(true);
        // Going down from 2.5 to 1.5 crosses 2.0, and the cursor must rest there, not on the
        // keyframe at 1.0.
        EXPECT_TRUE(f.field(2.5f, 1.5f));
        EXPECT_FLOAT_EQ(f.level->getTimeline().getTimeCursor(), 2.0f);
    }
}

// Both reasons to stop are present, the stop-next flag and a pause mark at 1.0 below the cursor at
// 1.5, yet the tick must not report a stop.
TEST(EMemLevelTick, RewindNeverStopsAtAKeyframe)
{
    Fixture f;
    f.master->getStopNextKF().set(true);
    projectKeyframes(f.level->getTimeline(), {{1.0f, true}});
    f.seq().enter(eSeqState::kRewind);
    f.level->getTimeline().setTimeCursor(1.5f);
    EXPECT_FALSE(f.level->tick());
    // Not running after the rewind: the step reported repositioned and the
    // state is idle.
    EXPECT_EQ(f.seq().getState(), eSeqState::kIdle);
}

TEST(EMemLevelTick, ResetEndOfEffect)
{
    Fixture f;
    f.seq().enter(eSeqState::kEndOfEffect);
    // The state change is printed while the monitor is on; it is switched off again before the
    // mode loop.
    f.seq().setMonitor(true);
    {
        StdoutCapture out;
        f.level->resetEndOfEffect();
        EXPECT_NE(out.text().find(" ME4 Pri resetEndOfEffect : Seq End Of Effect -> Seq Idle\n"), std::string::npos)
            << out.text();
        // Searching backwards from position 0 can only match at the very start, so this checks
        // that the output begins with the field count.
        EXPECT_EQ(out.text().rfind("FldCnt:", 0), 0u);
    }
    EXPECT_EQ(f.seq().getState(), eSeqState::kIdle);
    f.seq().setMonitor(false);

    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // The result is discarded: the call keeps marks from set-up or an earlier mode out of the
        // count below, which must cover one reset alone.
        takeUnsavedMarks(*f.master);
        f.level->getOpRecords().mClearWB.mMode = mode;
        f.level->setPendingOp(&f.level->getOpRecords().mClearWB);
        f.level->resetEndOfEffect();
        EXPECT_EQ(f.level->getPendingOp(), nullptr);
        const auto changes = unsavedMarks(*f.master);
        // Modes 0 and 1 leave one unsaved mark on register 1001, while mode 2 leaves none; the
        // operation is released in all three.
        if (mode == 2) {
            EXPECT_TRUE(changes.empty());
        } else {
            ASSERT_EQ(changes.size(), 1u);
            EXPECT_EQ(changes[0].mRegister, 1001u);
            EXPECT_TRUE(changes[0].mMark);
        }
    }
}

// Supplies fixed answers for the overrides a sublevel needs here. It does no counting itself: the
// tests read the count through the inherited getLevelOpsApplied.
struct CountingSublevel : CEMemSublevel {
    CountingSublevel(ObjMap& registry, CSublevelFeatureIface* owner)
        : CEMemSublevel(CDeviceID(0x84000010u), CFrameID(), registry, owner)
    {
    }
    void refreshAssignState() override {}
    int getAssignState() override { return 1; }
    bool isDefinable() override { return false; }
    CEMemLevelLookup& getLookup() override { return lookup; }
    struct : CEMemLevelLookup {
        CEMemLevel* findLevel() override { return nullptr; }
        int readAssignState() override { return 3; }
    } lookup;
};

TEST(EMemLevelTick, ApplyPendingOpWaitsForTheSwitchingField)
{
    Fixture f;
    ObjMap registry;
    RecordingOwner owner;
    // Created after the registry and the owner it refers to, so it is destroyed before them.
    auto sublevel = std::make_unique<CountingSublevel>(registry, &owner);
    CEMemLevel& level = *f.level;

    // With nothing pending the call does nothing. The count is read at 2 although the fixture's
    // level was built with index 3.
    level.applyPendingOp(*sublevel);
    EXPECT_EQ(sublevel->getLevelOpsApplied(2), 0u);

    level.setPendingOp(&level.getOpRecords().mRecall);
    // No start ID is set and the field is not a switching one, and the recall is applied at once.
    level.applyPendingOp(*sublevel);
    EXPECT_EQ(sublevel->getLevelOpsApplied(2), 1u);

    // With a start ID: a recall is held even once the ID is listed.
    level.setStartID(9);
    ASSERT_TRUE(f.master->addStartID(9));
    f.level->switching = true;
    level.applyPendingOp(*sublevel);
    EXPECT_EQ(sublevel->getLevelOpsApplied(2), 1u);

    // A sequence recall: only in a switching field, only once listed.
    level.setPendingOp(&level.getOpRecords().mSeqRecall);
    // The ID 9 is still listed here, so the non-switching field is the only thing holding the
    // sequence recall back.
    f.level->switching = false;
    level.applyPendingOp(*sublevel);
    EXPECT_EQ(sublevel->getLevelOpsApplied(2), 1u);
    // Now the opposite half: the field switches but the ID is no longer listed. Only when both
    // hold, after the ID is added again, does the count go from 1 to 2.
    f.master->clearStartIDs();
    f.level->switching = true;
    level.applyPendingOp(*sublevel);
    EXPECT_EQ(sublevel->getLevelOpsApplied(2), 1u);
    ASSERT_TRUE(f.master->addStartID(9));
    level.applyPendingOp(*sublevel);
    EXPECT_EQ(sublevel->getLevelOpsApplied(2), 2u);
    // Busy: nothing.
    level.setBusy(true);
    level.applyPendingOp(*sublevel);
    EXPECT_EQ(sublevel->getLevelOpsApplied(2), 2u);
}

TEST(EMemLevelTick, RecallNextSequenceRegister)
{
    Fixture f;
    CSublevelEnables enables;
    f.level->setSequenceNextRegister(2000);
    // Outside the recall-register state the call refuses and register 7 stays current, even though
    // a next register is set.
    EXPECT_FALSE(f.level->recallNextSequenceRegister(enables));
    EXPECT_EQ(f.level->getCurRegNum().get(), 7u);

    f.seq().enter(eSeqState::kRecallReg);
    // The dissolve is enabled for 999, not 2000, because a register reference made from a number
    // out of range holds 999. The current register number still shows 2000, while the last recall
    // and the operation name 999.
    f.level->getEfxDissolveOn().setRegisterValue(CEMemReg(999, 0), true);
    f.level->getTimeline().setTimeCursor(2.0f);
    EXPECT_TRUE(f.level->recallNextSequenceRegister(enables));
    EXPECT_EQ(f.level->getCurRegNum().get(), 2000u);
    EXPECT_EQ(f.level->getLastRecall().mRegister, 999u);
    EXPECT_EQ(f.level->getOpRecords().mSeqRecall.mReg.mRegister, 999u);
    EXPECT_TRUE(f.level->getOpRecords().mSeqRecall.mDissolveOn);
    EXPECT_EQ(f.level->getCurrentOp(), nullptr);
    // The recall also rewinds the timeline, from the 2.0 set above, and is reported to the master
    // as a single timeline update.
    EXPECT_FLOAT_EQ(f.level->getTimeline().getTimeCursor(), 0.0f);
    EXPECT_TRUE(f.seq().isRecallDone());
    EXPECT_EQ(f.master->getTimelineUpdateCount(), 1u);
}

TEST(EMemLevelTick, PublishAndStartPhase)
{
    Fixture f(25);
    projectKeyframes(f.level->getTimeline(), {{0.0f, false}, {1.0f, false}});
    f.level->getTimeline().setTimeCursor(1.0f);
    f.seq().enter(eSeqState::kEffDis);
    f.level->publishSequenceStatus();
    EXPECT_TRUE(f.level->getEffDisState().get());
    EXPECT_FALSE(f.level->getEffectRunState().get());
    // The cursor at 1.0 is on the second of two keyframes and 2 is published, so keyframes are
    // counted from 1.
    EXPECT_EQ(f.level->getTimeline().getCurrentKeyframeParam().get(), 2u);
    // Walks every state by number: 1 to 4 form the start phase and all others lie outside it.
    // Inserting or reordering states shifts these limits.
    for (int s = 0; s < int(eSeqState::kStateCount); ++s) {
        f.seq().enter(eSeqState(s));
        EXPECT_EQ(f.level->isOutsideStartPhase(), s < 1 || s > 4) << s;
    }
    EXPECT_TRUE(CEMemLevel::isMEOrEdpmLevel(30));
    EXPECT_FALSE(CEMemLevel::isMEOrEdpmLevel(6));
}

}  // namespace
