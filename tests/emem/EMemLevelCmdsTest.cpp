// The level commands, their level-group forms, the keyframe edits and the
// master level that hands them on to its enabled levels.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/emem/UnsavedMarks.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "emem/EMemSublevel.h"
#include "tests/emem/ProjectionSupport.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterEMemLevel.h"
#include "tests/emem/EMemTestOwner.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// What reached the sublevels of a suite, in order: (level, kind).
using OpLog = std::vector<std::pair<uint32_t, CEMemLevelOp::eKind>>;

// A sublevel double that keeps a record of what its level sends it. Operations and register clears
// are recorded and also passed to CEMemSublevel, while copies, timeline selections and keyframe
// list operations are recorded and go no further. mLog refers to the suite's shared log, so the
// order across several sublevels can be checked, and the log has to outlive each sublevel.
struct RecSublevel : CEMemSublevel {
    RecSublevel(uint32_t did, ObjMap& registry, CSublevelFeatureIface* owner, OpLog& log)
        : CEMemSublevel(CDeviceID(did), CFrameID(), registry, owner), mLog(log)
    {
    }
    void refreshAssignState() override {}
    int getAssignState() override { return 1; }
    bool isDefinable() override { return true; }
    CEMemLevelLookup& getLookup() override { return lookup; }
    // The base class sees an operation in whatever form it comes, but just form 1 is recorded. An
    // empty `kinds` therefore means that no form 1 call arrived, not that the sublevel was left
    // alone. Level ID 99 in the log marks an operation that came while the sublevel had no level.
    void applyLevelOp(const CEMemLevelOp& op, int form) override
    {
        CEMemSublevel::applyLevelOp(op, form);
        if (form == 1) {
            kinds.push_back(op.getKind());
            mLog.emplace_back(getLevel() != nullptr ? getLevel()->getLevelID() : 99, op.getKind());
        }
    }
    void selectTimelineRegister(const CEMemReg& reg) override { shown.push_back(reg.mRegister); }
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override
    {
        copies.emplace_back(from.mRegister, to.mRegister);
    }
    // The base call is needed here, unlike in copyRegister: tests mark a register as loaded, clear
    // it through the level and then expect the level to report it empty.
    void clearRegister(const CEMemReg& reg, bool flag) override
    {
        cleared.push_back(reg.mRegister);
        CEMemSublevel::clearRegister(reg, flag);
    }
    void keyframeListOp(int which, uint32_t a, uint32_t b) override { listOps.push_back({which, a, b}); }
    struct : CEMemLevelLookup {
        CEMemLevel* findLevel() override { return nullptr; }
        int readAssignState() override { return 3; }
    } lookup;
    OpLog& mLog;
    std::vector<CEMemLevelOp::eKind> kinds;
    std::vector<uint16_t> shown;
    std::vector<std::pair<uint16_t, uint16_t>> copies;
    std::vector<uint16_t> cleared;
    struct ListOp {
        int which;
        uint32_t a, b;
    };
    std::vector<ListOp> listOps;
};

// One suite: a master with master levels, sublevels assigned to it.
struct Suite {
    Suite() : master(std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID())) {}
    // Teardown order matters. The sublevels hold pointers to their owners and a reference to the
    // log, so they go first. Each level is taken out of the master before it is freed, because the
    // master was handed a raw pointer. The master is the first member declared and so is destroyed
    // last.
    ~Suite()
    {
        sublevels.clear();
        for (auto& entry : levels) master->removeLevel(entry.second.get());
        levels.clear();
    }
    // Creates the level on first use and returns the same object for the same ID afterwards. The
    // suite owns it; the master gets a plain pointer through addLevel.
    CMasterEMemLevel& level(uint32_t id)
    {
        auto& slot = levels[id];
        if (!slot) {
            slot = std::make_unique<CMasterEMemLevel>(master.get(), id, CDeviceID(kDIDEMemLevels, 1, id, 0), CFrameID(),
                                                      nullptr, nullptr);
            master->addLevel(slot.get());
        }
        return *slot;
    }
    // Builds a sublevel with an owner of its own and ties it to the level. The owner is pushed
    // before the size is read, so the first one has type 101 and its sublevel the device ID
    // 0x84000201. The distinct type gives each sublevel its own enable key, which lets one be
    // disabled while another on the same level stays enabled.
    RecSublevel& addSublevel(uint32_t levelID, bool enabled = true)
    {
        CMasterEMemLevel& l = level(levelID);
        owners.push_back(std::make_unique<RecordingOwner>());
        RecordingOwner& owner = *owners.back();
        owner.type = int(100 + owners.size());
        const uint32_t key = CSublevelEnables::key(owner.type, 0);
        l.getSublevelEnables().add(key);
        l.getSublevelEnables().set(key, enabled);
        sublevels.push_back(
            std::make_unique<RecSublevel>(0x84000200u + uint32_t(owners.size()), registry, &owner, log));
        RecSublevel& sublevel = *sublevels.back();
        EXPECT_TRUE(sublevel.attachToLevel(&l));
        EXPECT_TRUE(CFrFeatureMasterEMem::registerSublevel2(&sublevel));
        // Attaching and registering are followed by a suite assignment message in the sublevel's
        // name, sent straight to the master's processMsg. The sublevel must already be registered
        // at this point, as the message identifies it by nothing but its device ID.
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSuiteAssignment;
        msg.mSenderDID = sublevel.getDID();
        msg.mArg[0] = 1;
        master->processMsg(msg);
        return sublevel;
    }
    // Lets the level `owner` hand its commands on to the level ID `enabled`. The owner is created
    // if needed, but the enabled level is not, so a test can enter an ID for which no level
    // exists.
    void enable(uint32_t owner, uint32_t enabled)
    {
        CSublevelEnables& map = level(owner).getEnabledLevels();
        map.add(enabled);
        map.set(enabled, true);
    }
    // A recall holds its caller until a field has taken it up: it runs on a
    // thread of its own, no field runs until that thread sleeps in its wait
    // (or returned), `whileWaiting` looks at the level then, and fields
    // follow until the command returns. False when it returned without one.
    template <typename Look>
    bool recallOverFields(CMasterEMemLevel& l, uint32_t r, bool sequence, bool autoRun, Look&& whileWaiting)
    {
        // The two atomics are what the threads exchange while both run; thread ID 0 means the
        // command thread has not started yet. `result` and `fieldsAtReturn` can be plain variables
        // because the command thread writes them before it ends and they are read after join.
        std::atomic<bool> returned{false};
        std::atomic<int> thread{0};
        uint32_t fieldsAtReturn = 0;
        const uint32_t fieldsBefore = master->getDoEMemCount();
        uint32_t result = 99;
        std::thread command([&] {
            thread = testsupport::currentThreadId();
            result = l.recall(CEMemReg(r, 0), sequence, false, autoRun, 0);
            fieldsAtReturn = master->getDoEMemCount();
            returned = true;
        });
        // `returned` is tested first, so a recall that comes back without sleeping ends this wait
        // too. It is tested again for `held`, which keeps `whileWaiting` from running against a
        // command that has already finished.
        const bool waiting = testsupport::waitUntil(
            [&] { return returned || (thread != 0 && testsupport::waitUntilBlocked(thread, 0)); });
        const bool held = waiting && !returned;
        if (held) {
            // A poll of the event the command sleeps on takes the lock its
            // wait gave up: what it wrote before the wait is ordered before
            // the look.
            master->getCmdWaitEvent().wait(0);
            whileWaiting();
        }
        // The fields run on the calling thread, one for each poll, until the command reports back.
        // They are run even if the command was not seen waiting, since the join below would
        // otherwise block on a recall that still needs a field.
        const bool ended = testsupport::waitUntil(
            [&] {
                master->DoEMem();
                return returned.load();
            });
        command.join();
        EXPECT_EQ(result, 0u);
        // All three parts are needed: the command was seen asleep, it came back in time, and the
        // field count had moved on when it did. The last one catches a recall that wakes up
        // without a field having run.
        return held && ended && fieldsAtReturn != fieldsBefore;
    }
    // Compares the register alone and not the level, so a mark left by another level of the suite
    // would count as well. The tests that use it therefore create a single level up to that check.
    bool hasChange(uint16_t reg) const
    {
        for (const auto& change : unsavedMarks(*master)) {
            if (change.mRegister == reg) return true;
        }
        return false;
    }

    std::unique_ptr<CFrFeatureMasterEMem> master;
    std::map<uint32_t, std::unique_ptr<CMasterEMemLevel>> levels;
    ObjMap registry;
    OpLog log;
    std::vector<std::unique_ptr<RecordingOwner>> owners;
    std::vector<std::unique_ptr<RecSublevel>> sublevels;
};

CEMemReg reg(uint32_t r) { return CEMemReg(r, 0); }

// ---- level commands ----

TEST(EMemLevelCmds, LearnAndRecallReachOnlyTheLevelsOwnEnabledSublevels)
{
    Suite s;
    RecSublevel& own = s.addSublevel(0);
    RecSublevel& disabled = s.addSublevel(0, false);
    RecSublevel& other = s.addSublevel(1);
    CMasterEMemLevel& level = s.level(0);
    // The lock and the scaler of 2.0 are put in place so that the learn has something to undo.
    // Without them the checks for an unlocked register and a scaler of 1.0 would pass on a new
    // level as well.
    level.setRegisterLocked(12, true);
    level.getForcedDurScalerParam().set(2.0f);

    float duration = 2.5f;
    level.learn(reg(12), true, duration);
    EXPECT_EQ(own.kinds, std::vector<CEMemLevelOp::eKind>{CEMemLevelOp::kLearn});
    EXPECT_TRUE(disabled.kinds.empty());
    EXPECT_TRUE(other.kinds.empty());
    EXPECT_EQ(level.getCurRegNum().get(), 12u);
    EXPECT_FALSE(level.isRegisterLocked(reg(12)));
    EXPECT_TRUE(level.getEfxDissolveOn().getRegisterValue(reg(12)));
    EXPECT_FLOAT_EQ(level.getDissolveRate().getRegisterValue(reg(12)), 2.5f);
    EXPECT_FLOAT_EQ(level.getForcedDurScalerParam().getRegisterValue(reg(12)), 1.0f);
    EXPECT_FALSE(level.getForcedDurationOn().get());
    EXPECT_FALSE(level.isBusy());
    EXPECT_EQ(level.getCurrentOp(), nullptr);

    // A filled register: the sequence recall is dispatched and its start
    // ID listed while the command waits for a field.
    level.setRegisterEmpty(12, false);
    uint32_t id = 0;
    // A failed ASSERT inside the lambda leaves just the lambda. The helper still runs its fields
    // and joins the command thread, so a failure here does not leave a thread behind.
    EXPECT_TRUE(s.recallOverFields(level, 12, false, true, [&] {
        ASSERT_EQ(own.kinds.size(), 2u);
        EXPECT_EQ(own.kinds[1], CEMemLevelOp::kSeqRecall);
        EXPECT_TRUE(other.kinds.empty());
        // The dissolve flag in the recall record is the one that the learn above stored with
        // register 12.
        EXPECT_TRUE(level.getOpRecords().mSeqRecall.mDissolveOn);
        id = level.getStartID();
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(s.master->isStartIDListed(id));
        // The state machine waits for the switching field.
        EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kDelayRunEMem);
        EXPECT_STREQ(level.getSeqMachine().getLastCause(), "Recall");
        EXPECT_TRUE(level.getAutoRun().get());
    }));
    // The fields run by the helper may have dispatched more operations or changed the start ID, so
    // the checks that follow compare with values taken now and not with fixed numbers.
    const size_t dispatched = own.kinds.size();
    const uint32_t idAfterFields = level.getStartID();

    // 1023: 5 at once, nothing taken.
    EXPECT_EQ(level.recall(reg(kRegNone), false, false, false, 0), 5u);
    EXPECT_EQ(level.getStartID(), idAfterFields);
    EXPECT_EQ(level.getCurRegNum().get(), 12u);
    EXPECT_EQ(own.kinds.size(), dispatched);

    // An empty register: the cursor moves, the machine does not start.
    level.getTimeline().setTimeCursor(3.0f);
    // An empty register is not refused the way 1023 is: the recall still waits for a field and
    // answers 0. What is missing is the sequence start, so the machine stays idle and the start ID
    // is not listed.
    EXPECT_TRUE(s.recallOverFields(level, 20, true, false, [&] {
        EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kIdle);
        EXPECT_FALSE(s.master->isStartIDListed(level.getStartID()));
    }));
    EXPECT_EQ(level.getCurRegNum().get(), 20u);
    EXPECT_EQ(level.getLastRegister(), 12u);
    EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kIdle);
    EXPECT_FLOAT_EQ(level.getTimeline().getTimeCursor(), 0.0f);
    EXPECT_EQ(own.kinds.size(), dispatched);
    // The list holds 20 alone, so the earlier recall of the filled register 12 did not select a
    // timeline register on the sublevel, while the recall of the empty one did.
    EXPECT_EQ(own.shown, std::vector<uint16_t>{20});
}

TEST(EMemLevelCmds, RemoveLinksOfARangeIncludes999WhenWrapping)
{
    // `cleared` and `kept` are samples on both sides of the bounds, not full lists. 990..5 wraps
    // and clears 990 to 999 and then 0 to 5, leaving 989 and 6. 1002..3 starts beyond the last
    // register, so it clears 0 to 3 and leaves 999 linked.
    struct Case {
        uint32_t first, last;
        std::vector<uint32_t> cleared, kept;
    } const cases[] = {
        {990, 5, {990, 998, 999, 0, 5}, {989, 6}},
        {5, 5, {5}, {4, 6}},
        {1002, 3, {0, 3}, {4, 999, 990}},
        {kRegNone, kRegNone, {}, {0, 999}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.last));
        Suite s;
        CMasterEMemLevel& level = s.level(3);
        // Each of the 1000 registers is first linked to 7. A register that was passed over then
        // still reads 7 and a cleared one reads kRegNone, so the two cannot be confused.
        for (uint32_t r = 0; r < 1000; ++r) level.getSeqNextRegister().setRegisterValue(reg(r), 7);
        level.removeSequenceLinks(reg(c.first), reg(c.last));
        for (uint32_t r : c.cleared) EXPECT_EQ(level.getSeqNextRegister().getRegisterValue(reg(r)), kRegNone) << r;
        for (uint32_t r : c.kept) EXPECT_EQ(level.getSeqNextRegister().getRegisterValue(reg(r)), 7u) << r;
        EXPECT_FALSE(level.isBusy());
    }
}

TEST(EMemLevelCmds, LockModesAndRegister1023)
{
    // Modes 1 and 3 lock and the rest leave the range unlocked, including the extreme integers. A
    // new suite for each mode keeps a lock or a refresh count from carrying over into the next
    // one.
    const int32_t modes[] = {INT_MIN, -1, 0, 1, 2, 3, 4, 5, INT_MAX};
    for (int32_t mode : modes) {
        SCOPED_TRACE(mode);
        Suite s;
        CMasterEMemLevel& level = s.level(3);
        // Register 41 lies inside 40..42 and is made current, so the lock parameter without a
        // register has to follow the change. Register 43 checks the upper bound.
        level.setCurrentRegister(reg(41));
        level.lockRegisters(reg(40), reg(42), mode);
        const bool locks = mode == 1 || mode == 3;
        EXPECT_EQ(level.isRegisterLocked(reg(41)), locks);
        EXPECT_EQ(level.getRegisterLockParam().get(), locks);
        EXPECT_FALSE(level.isRegisterLocked(reg(43)));
        // The lock refresh is counted once for each command, whether the mode locks anything or
        // not.
        EXPECT_EQ(s.master->getLockRefreshCount(), 1u);
    }

    // Register 1023 in the link, lock and clear commands changes nothing.
    Suite s;
    RecSublevel& sublevel = s.addSublevel(3);
    CMasterEMemLevel& level = s.level(3);
    // A range of 1023..1023 must not be taken as a wrapping range, which would reach ordinary
    // registers. The loop below looks at each register for a lock or a link to show that none was
    // touched.
    level.addSequenceLink(reg(kRegNone), reg(5), 1.0f);
    level.removeSequenceLink(reg(kRegNone));
    level.lockRegisters(reg(kRegNone), reg(kRegNone), 1);
    level.clearRegisters(reg(kRegNone), reg(kRegNone), 0);
    level.removeSequenceLinks(reg(kRegNone), reg(kRegNone));
    EXPECT_TRUE(sublevel.cleared.empty());
    for (uint32_t r = 0; r < kRegCount; ++r) {
        EXPECT_FALSE(level.isRegisterLocked(reg(r)));
        EXPECT_EQ(level.getSeqNextRegister().getRegisterValue(reg(r)), kRegNone);
    }
    EXPECT_FALSE(level.isBusy());
}

TEST(EMemLevelCmds, SequenceLinksAndTheirDelays)
{
    Suite s;
    CMasterEMemLevel& level = s.level(3);
    level.setCurrentRegister(reg(4));
    // Negative and NaN delays are stored as 0, while the largest float is kept as it is. That last
    // value is why the delay in fields is also checked: turning it into a field count must not
    // overflow into a negative number.
    struct Case {
        float delay, stored;
    } const cases[] = {
        {1.5f, 1.5f},
        {-2.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
        {std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
    };
    for (const Case& c : cases) {
        level.addSequenceLink(reg(4), reg(9), c.delay);
        EXPECT_FLOAT_EQ(level.getSeqDelay().getRegisterValue(reg(4)), c.stored);
        // The current register follows.
        EXPECT_EQ(level.getSeqNextRegister().get(), 9u);
        EXPECT_GE(level.getSequenceDelayFields(), 0);
    }
    EXPECT_TRUE(s.hasChange(4));
    level.removeSequenceLink(reg(4));
    EXPECT_EQ(level.getSeqNextRegister().get(), kRegNone);
    // A dissolve duration that is no time dissolves in no time.
    float nan = std::numeric_limits<float>::quiet_NaN();
    level.learn(reg(4), true, nan);
    EXPECT_FLOAT_EQ(level.getDissolveRate().getRegisterValue(reg(4)), 0.0f);

    // An eDPM link whose mapped next register does not exist ends there.
    CMasterEMemLevel& edpm = s.level(5);
    // Level 5 goes through its register map. Register 3 maps to 40, so the delay of 0.5 lands in
    // register 40 and register 3 keeps 0. Register 4 has no mapping, so the link out of 40 ends
    // with kRegNone.
    s.master->getRegisterMap(5)->setRegisterValue(reg(3), 40);
    StdoutCapture out;
    edpm.addSequenceLink(reg(3), reg(4), 0.5f);
    const std::string text = out.text();
    const std::string line = "EDPM Level next sequnce register not exist, EDPM sequence ends here!\n";
    // The whole captured output is compared, word for word and with the line end. Rewording the
    // message in the level, or printing anything else during the link, fails here.
    EXPECT_EQ(text, line);
    EXPECT_EQ(edpm.getSeqNextRegister().getRegisterValue(reg(40)), kRegNone);
    EXPECT_FLOAT_EQ(edpm.getSeqDelay().getRegisterValue(reg(40)), 0.5f);
    EXPECT_FLOAT_EQ(edpm.getSeqDelay().getRegisterValue(reg(3)), 0.0f);
}

TEST(EMemLevelCmds, ClearWorkingBufferModes)
{
    // The cause and the report are separate results. Modes 0 and 1 clear the working buffer and
    // mark its register as changed; mode 4 and INT_MIN have the same cause but leave no mark;
    // modes 2, 3 and 5 end in a reset with the machine idle.
    struct Case {
        int32_t mode;
        const char* cause;
        bool reports1001;
    } const cases[] = {
        {0, "CWB", true}, {1, "CWB", true}, {2, "Rset", false}, {3, "Rset", false},
        {4, "CWB", false}, {5, "Rset", false}, {INT_MIN, "CWB", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Suite s;
        RecSublevel& sublevel = s.addSublevel(3);
        CMasterEMemLevel& level = s.level(3);
        level.clearWorkingBufferCommand(c.mode);
        EXPECT_STREQ(level.getSeqMachine().getLastCause(), c.cause);
        // The clear's field work waits for the switching field.
        EXPECT_EQ(level.getSeqMachine().getState(),
                  std::string(c.cause) == "CWB" ? eSeqState::kDelay : eSeqState::kIdle);
        EXPECT_EQ(s.hasChange(kRegWorkingBuffer), c.reports1001);
        // These checks hold for each mode in the table: even one that ends as a reset dispatches
        // one clear to the sublevel, lists its start ID and leaves no current operation behind.
        EXPECT_EQ(sublevel.kinds, std::vector<CEMemLevelOp::eKind>{CEMemLevelOp::kClearWB});
        EXPECT_TRUE(s.master->isStartIDListed(level.getStartID()));
        EXPECT_EQ(level.getCurrentOp(), nullptr);
    }
}

TEST(EMemLevelCmds, CopiesClearRunAndCancels)
{
    Suite s;
    RecSublevel& sublevel = s.addSublevel(3);
    RecSublevel& edpmSublevel = s.addSublevel(5);
    CMasterEMemLevel& level = s.level(3);
    // With 6 as the current register, the copy to 8 is recorded as {6, 8} and the copy from 9 as
    // {9, 6}, so source and target cannot be swapped unnoticed.
    level.setCurrentRegister(reg(6));
    level.copyCurrentToRegister(reg(8));
    uint8_t mapping = 1;
    level.copyRegisterToCurrent(reg(9), mapping);
    EXPECT_EQ(sublevel.copies, (std::vector<std::pair<uint16_t, uint16_t>>{{6, 8}, {9, 6}}));
    EXPECT_EQ(level.getLastRegister(), 6u);
    // A mapped level copies nothing.
    s.level(5).copyRegisterToCurrent(reg(9), mapping);
    EXPECT_TRUE(edpmSublevel.copies.empty());

    // Clearing the current register: cursor to 0, its lock off.
    sublevel.markRegisterLoaded(reg(6));
    level.setRegisterLocked(6, false);
    level.getTimeline().setTimeCursor(1.0f);
    level.clearRegisters(reg(6), reg(6), 0);
    EXPECT_EQ(sublevel.cleared, std::vector<uint16_t>{6});
    EXPECT_TRUE(level.isRegisterEmpty(reg(6)));
    EXPECT_FLOAT_EQ(level.getTimeline().getTimeCursor(), 0.0f);

    // Run: nothing but the cursor without keyframes.
    level.getTimeline().setTimeCursor(1.0f);
    level.runEffect(0);
    EXPECT_FLOAT_EQ(level.getTimeline().getTimeCursor(), 0.0f);
    EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kIdle);
    // With keyframes at 0 and 2 the same call now starts the machine. The effect already counts as
    // running in the delay state, before a field has taken it up, and the sublevels receive the
    // start as a recall.
    projectKeyframes(level.getTimeline(), {{0.0f, false}, {2.0f, false}});
    level.runEffect(0);
    EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kDelayRunEff);
    EXPECT_TRUE(level.isEffectRunning());
    EXPECT_TRUE(level.getEffectRunState().get());
    EXPECT_EQ(sublevel.kinds.back(), CEMemLevelOp::kRecall);
    level.cancelRun();
    EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kIdle);
    level.rewindEffect(0);
    EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kRewind);
    // Sequence mode is switched on first so that cancelSequence has something to switch off.
    level.setSequenceMode(true);
    level.cancelSequence();
    EXPECT_FALSE(level.isSequenceMode());
    EXPECT_STREQ(level.getSeqMachine().getLastCause(), "CancelSeq");
    level.allStop();
    EXPECT_STREQ(level.getSeqMachine().getLastCause(), "Rset");

    // Restore: the recall at the cursor waits for the switching field.
    level.restoreWorkingBuffer();
    EXPECT_TRUE(level.isRestorePending());
    EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kDelay);
    EXPECT_EQ(level.getCurrentOp(), nullptr);
    // The switching field posts it, and the restore is no longer pending.
    level.tick();
    ASSERT_EQ(level.getPendingOp(), &level.getOpRecords().mRecall);
    EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kIdle);
    EXPECT_FALSE(level.isRestorePending());
    // Each resetEndOfEffect call stands for the end of a field. The limit of three turns an
    // operation that would stay pending into a failed check below instead of an endless loop.
    for (int field = 0; field < 3 && level.getPendingOp() != nullptr; ++field) level.resetEndOfEffect();
    EXPECT_EQ(level.getPendingOp(), nullptr);
}

// ---- level-group forms ----

std::vector<CFrameMsg>& sentMessages()
{
    static std::vector<CFrameMsg> messages;
    return messages;
}

// Stores a copy, as the message belongs to the caller and is examined after the call that sent it
// has returned. Answering kIOCSuccess tells the sender that it was delivered.
uint32_t recordMessage(CFrameMsg& msg)
{
    sentMessages().push_back(msg);
    return kIOCSuccess;
}

TEST(EMemLevelGroupOps, MappingAndRegister1023)
{
    Suite s;
    RecSublevel& sublevel = s.addSublevel(5);
    CMasterEMemLevel& edpm = s.level(5);
    float duration = 1.0f;
    // Mapped: only the reset.
    edpm.getSeqMachine().enter(eSeqState::kRunEff);
    edpm.groupLearn(reg(12), true, duration, true);
    EXPECT_EQ(edpm.getCurRegNum().get(), kRegNone);
    EXPECT_EQ(edpm.getSeqMachine().getState(), eSeqState::kIdle);
    EXPECT_FALSE(edpm.isBusy());
    // Unmapped: learned, busy until the close, not dispatched.
    edpm.groupLearn(reg(12), true, duration, false);
    EXPECT_EQ(edpm.getCurRegNum().get(), 12u);
    EXPECT_TRUE(edpm.isBusy());
    EXPECT_TRUE(sublevel.kinds.empty());
    // The group forms leave the current operation and the busy flag standing, and the caller has
    // to close them with this call. The plain learn command ends with both already cleared.
    edpm.groupClearCurrentOpAndBusy();
    EXPECT_FALSE(edpm.isBusy());
    EXPECT_EQ(edpm.getCurrentOp(), nullptr);

    // A mapped recall takes the mapped register.
    s.master->getRegisterMap(5)->set(33);
    edpm.setRegisterEmpty(33, false);
    // The last argument selects the mapped form: the recall takes 33 from the map and ignores the
    // 7 passed in. The start ID 77 comes from the caller and is taken over as it is, without the
    // level listing it with the master.
    edpm.groupRecall(reg(7), false, false, false, 0, 77, true);
    EXPECT_EQ(edpm.getCurRegNum().get(), 33u);
    EXPECT_EQ(edpm.getStartID(), 77u);
    EXPECT_FALSE(s.master->isStartIDListed(77));
    EXPECT_EQ(edpm.getCurrentOp(), &edpm.getOpRecords().mSeqRecall);
    EXPECT_TRUE(sublevel.kinds.empty());

    // Mapped copy from 1023: only the reset.
    s.master->getRegisterMap(5)->set(kRegNone);
    // The mapped form depends on the map's own value, so with 1023 there the explicit pair 8 and 9
    // is not copied. The same pair goes through below once the mapped flag is false.
    edpm.groupCopyMapped(reg(8), reg(9), true);
    EXPECT_TRUE(sublevel.copies.empty());
    EXPECT_FALSE(edpm.isBusy());
    edpm.groupCopyMapped(reg(8), reg(9), false);
    EXPECT_EQ(sublevel.copies, (std::vector<std::pair<uint16_t, uint16_t>>{{8, 9}}));
    EXPECT_TRUE(edpm.isBusy());
}

TEST(EMemLevelGroupOps, EmptyEdpmRegisterIsReportedOnce)
{
    // Levels 5 and 30 report an empty register and level 3 does not. Nothing was loaded in the new
    // suite, so register 7 is empty on each of them.
    for (uint32_t id : {5u, 30u, 3u}) {
        SCOPED_TRACE(id);
        Suite s;
        CMasterEMemLevel& level = s.level(id);
        sentMessages().clear();
        setEMemDeliverer(recordMessage);
        level.groupRecall(reg(7), false, false, false, 0, 5, false);
        // The deliverer is removed before the first check, because a failing ASSERT leaves the
        // test at once and would otherwise keep recordMessage installed for the tests after it.
        setEMemDeliverer(nullptr);
        if (id == 3) {
            EXPECT_TRUE(sentMessages().empty());
            EXPECT_TRUE(s.master->getFileChanges().empty());
            continue;
        }
        ASSERT_EQ(sentMessages().size(), 1u);
        const CFrameMsg& msg = sentMessages()[0];
        EXPECT_EQ(msg.mOpType, uint32_t(kIOCOpTypeOpActionCustom));
        EXPECT_EQ(msg.mCustomAction, 1);
        EXPECT_EQ(msg.mText, "EDPM Reg 7 is empty");
        EXPECT_EQ(msg.mArg[1], 4u);
        EXPECT_EQ(msg.mArgType, 4u);
        EXPECT_EQ(msg.mTargetDID.getKind(), uint32_t(kDIDSystem));
        EXPECT_EQ(msg.mSenderDID.getIDValue(), level.getDID().getIDValue());
        ASSERT_EQ(s.master->getFileChanges().size(), 1u);
        EXPECT_EQ(s.master->getFileChanges()[0].mType, 17u);
        EXPECT_EQ(s.master->getFileChanges()[0].mVariant, 0u);
        EXPECT_EQ(s.master->getFileChanges()[0].mNumber, 7u);
    }
}

TEST(EMemLevelGroupOps, PrepareRunAndRun)
{
    // The timeline runs from 0 to 2 and the cursor starts at 0.5. Without the limit flag the time
    // 1.5 is ignored and the cursor stays at 0.5. With it the time is held within the timeline:
    // 5.0 and 1e30 become 2.0, and -1e30 and NaN become 0.
    struct Case {
        const char* what;
        float cursor, time;
        bool limit;
        float expected;
    } const cases[] = {
        {"no limit: only the start ID", 0.5f, 1.5f, false, 0.5f},
        {"limit", 0.5f, 1.5f, true, 1.5f},
        {"limit at the end", 0.5f, 5.0f, true, 2.0f},
        {"NaN is 0", 0.5f, std::numeric_limits<float>::quiet_NaN(), true, 0.0f},
        {"huge saturates", 0.5f, 1e30f, true, 2.0f},
        {"negative is 0", 0.5f, -1e30f, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Suite s;
        CMasterEMemLevel& level = s.level(3);
        projectKeyframes(level.getTimeline(), {{0.0f, false}, {2.0f, false}});
        level.getTimeline().setTimeCursor(c.cursor);
        level.groupPrepareRun(c.time, c.limit, 9);
        EXPECT_EQ(level.getStartID(), 9u);
        EXPECT_FLOAT_EQ(level.getTimeline().getTimeCursor(), c.expected);
    }

    Suite s;
    RecSublevel& sublevel = s.addSublevel(3);
    CMasterEMemLevel& level = s.level(3);
    // Without keyframes the preparation is refused as a whole: the level does not even take the
    // start ID, which stays 0 instead of 9.
    level.groupPrepareRun(1.0f, true, 9);
    EXPECT_EQ(level.getStartID(), 0u);
    projectKeyframes(level.getTimeline(), {{0.0f, false}, {2.0f, false}});
    // The cursor is put on the last keyframe. With false the machine stays idle there although the
    // recall becomes the current operation; with true it goes into the run delay. Neither call
    // dispatches anything to the sublevel.
    level.getTimeline().setTimeCursor(2.0f);
    level.groupRunEffect(0, false);
    EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kIdle);
    EXPECT_EQ(level.getCurrentOp(), &level.getOpRecords().mRecall);
    level.groupRunEffect(0, true);
    EXPECT_EQ(level.getSeqMachine().getState(), eSeqState::kDelayRunEff);
    EXPECT_TRUE(sublevel.kinds.empty());
    level.groupClearCurrentOp();
    EXPECT_EQ(level.getCurrentOp(), nullptr);
    level.groupRewindEffect(0, 11);
    // The rewind posts its recall as the pending operation, where the run above made it the
    // current one.
    EXPECT_EQ(level.getPendingOp(), &level.getOpRecords().mRecall);
    EXPECT_EQ(level.getStartID(), 11u);
}

TEST(EMemLevelGroupOps, StoreDissolveOnlyForTheCurrentRegister)
{
    Suite s;
    CMasterEMemLevel& level = s.level(3);
    level.setCurrentRegister(reg(12));
    // Register 13 is not current, so the call has no effect: the level is not busy and the current
    // register keeps its rate of 1.0 and its dissolve flag off.
    level.groupStoreDissolve(reg(13), true, true, 3.0f);
    EXPECT_FALSE(level.isBusy());
    EXPECT_FLOAT_EQ(level.getDissolveRate().get(), 1.0f);
    EXPECT_FALSE(level.getEfxDissolveOn().getRegisterValue(reg(12)));
    level.groupStoreDissolve(reg(12), true, true, 3.0f);
    EXPECT_TRUE(level.isBusy());
    EXPECT_TRUE(level.getOpRecords().mLearn.mWithDissolve);
    EXPECT_TRUE(level.getEfxDissolveOn().getRegisterValue(reg(12)));
    EXPECT_FLOAT_EQ(level.getDissolveRate().getRegisterValue(reg(12)), 3.0f);
    level.groupClearCurrentOpAndBusy();
    EXPECT_FALSE(level.isBusy());
}

TEST(EMemLevelGroupOps, ClearRegistersAndTheEnableFlags)
{
    Suite s;
    // Two sublevels on one level, each with a different register loaded. Clearing 6 must leave 7
    // in use, which shows that the level weighs both sublevels when it decides what is empty.
    RecSublevel& a = s.addSublevel(3);
    RecSublevel& b = s.addSublevel(3);
    CMasterEMemLevel& level = s.level(3);
    a.markRegisterLoaded(reg(6));
    b.markRegisterLoaded(reg(7));
    level.setCurrentRegister(reg(7));
    level.groupClearRegisters(reg(6), reg(6), true);
    EXPECT_TRUE(level.isRegisterEmpty(reg(6)));
    EXPECT_FALSE(level.isRegisterEmpty(reg(7)));
    EXPECT_TRUE(level.isBusy());
    level.groupClearBusy();

    // The enable flags go with the register.
    CEMemLearnRequest learnReq = CEMemLearnRequest::learn(reg(20), false);
    level.learnAssignedEnables(learnReq, true);
    // Switching the flags off between the learn and the recall shows that the recall brings them
    // back from register 20 and does not just leave the present ones standing.
    level.getSublevelEnables().setAll(false);
    level.recallAssignedEnables(reg(20));
    EXPECT_TRUE(a.isEnabled());
    EXPECT_TRUE(b.isEnabled());
    level.getSublevelEnables().setAll(false);
    level.learnAssignedEnables(CEMemLearnRequest::learn(reg(21), false), false);
    level.recallAssignedEnables(reg(21));
    EXPECT_FALSE(a.isEnabled());
}

// ---- keyframe edits ----

struct EditRequest : CEMemKeyframeEditRequest {
    explicit EditRequest(bool recall) : mRecall(recall) { ++live(); }
    EditRequest(const EditRequest& other) : CEMemKeyframeEditRequest(other), mRecall(other.mRecall) { ++live(); }
    ~EditRequest() override { --live(); }
    std::unique_ptr<CEMemKeyframeEditRequest> clone() const override { return std::make_unique<EditRequest>(*this); }
    bool postsRecall() const override { return mRecall; }
    // The count is shared by the whole test program and compared with absolute numbers, so each
    // test has to bring it back to 0 by its end.
    static int& live()
    {
        static int count = 0;
        return count;
    }
    bool mRecall;
};

TEST(EMemLevelKeyframeEdits, Register1023ChangesNothingButTheListOperations)
{
    Suite s;
    RecSublevel& sublevel = s.addSublevel(3);
    CMasterEMemLevel& level = s.level(3);
    const uint32_t four[4] = {1, 2, 3, 4};
    const uint32_t two[2] = {5, 6};
    // The request asks for a recall, yet none may be posted while the current register is 1023.
    // The live count of 1 further down shows that the level did not clone it either.
    EditRequest request(true);
    EXPECT_EQ(level.insertKeyframe(0, four), 0);
    EXPECT_EQ(level.modifyKeyframe(0, CEMemKfModifyValues{}), 0);
    EXPECT_EQ(level.beginKeyframeClipboard(request, four, 1, 9), 0);
    EXPECT_EQ(level.deleteKeyframe(0, 9, two), 0);
    EXPECT_EQ(level.getCurrentOp(), nullptr);
    EXPECT_EQ(level.getPendingOp(), nullptr);
    EXPECT_EQ(level.getStartID(), 0u);
    EXPECT_EQ(EditRequest::live(), 1);
    // List operations go to the sublevels even without a current register. The second call, B with
    // 3 and 4, arrives as {1, 3, 4}.
    level.keyframeListOpA(1, 2);
    level.keyframeListOpB(3, 4);
    ASSERT_EQ(sublevel.listOps.size(), 2u);
    EXPECT_EQ(sublevel.listOps[1].which, 1);
    EXPECT_EQ(sublevel.listOps[1].b, 4u);
    // Ending the clipboard clears the busy flag even though no clipboard copy was taken, so the
    // caller can close without knowing whether the start had any effect.
    level.setBusy(true);
    level.endKeyframeClipboard();
    EXPECT_FALSE(level.isBusy());
}

TEST(EMemLevelKeyframeEdits, InsertDeleteAndTheClipboardCopy)
{
    Suite s;
    CMasterEMemLevel& level = s.level(3);
    level.setCurrentRegister(reg(12));
    const uint32_t four[4] = {1, 2, 3, 4};
    EXPECT_EQ(level.insertKeyframe(0, four), 0);
    EXPECT_EQ(level.getCurrentOp(), &level.getOpRecords().mKfInsert);
    EXPECT_EQ(level.getOpRecords().mKfInsert.mValues[3], 4u);
    EXPECT_EQ(level.getPendingOp(), nullptr);
    EXPECT_TRUE(level.isBusy());
    level.groupClearCurrentOpAndBusy();

    const uint32_t two[2] = {5, 6};
    level.getTimeline().setTimeCursor(1.25f);
    // Deleting a keyframe, unlike inserting one, posts a recall so that the output follows the
    // changed timeline. It uses the current register 12, the cursor at 1.25 and the start ID
    // passed in.
    EXPECT_EQ(level.deleteKeyframe(0, 21, two), 0);
    const auto* recall = dynamic_cast<const CEMemRecallOp*>(level.getPendingOp());
    ASSERT_NE(recall, nullptr);
    EXPECT_TRUE(recall->mMovedByOperator);
    EXPECT_EQ(recall->mReg.mRegister, 12u);
    EXPECT_FLOAT_EQ(recall->mTime, 1.25f);
    EXPECT_EQ(level.getStartID(), 21u);
    EXPECT_EQ(level.getOpRecords().mKfDelete.mValues[1], 6u);

    {
        // The block ends the life of the caller's request while the level still holds its clone,
        // so the count goes from 2 to 1 and not to 0. The clone carries the level's register 12,
        // which the test did not set on the request.
        EditRequest request(false);
        EXPECT_EQ(level.beginKeyframeClipboard(request, four, 1, 30), 0);
        EXPECT_EQ(EditRequest::live(), 2);
        ASSERT_NE(level.getOpRecords().mKfClipboard.mRequest, nullptr);
        EXPECT_EQ(level.getOpRecords().mKfClipboard.mRequest->mReg.mRegister, 12u);
        // The delete above had left a recall pending. Starting a clipboard copy whose request
        // posts no recall leaves nothing pending, so the old one does not run on.
        EXPECT_EQ(level.getPendingOp(), nullptr);
    }
    EXPECT_EQ(EditRequest::live(), 1);
    level.endKeyframeClipboard();
    EXPECT_EQ(EditRequest::live(), 0);
    EXPECT_EQ(level.getOpRecords().mKfClipboard.mRequest, nullptr);
    // A second end finds no request to release. The count staying at 0 shows that the clone is not
    // destroyed twice.
    level.endKeyframeClipboard();
    EXPECT_EQ(EditRequest::live(), 0);
    EXPECT_FALSE(level.isBusy());
}

// ---- the master level ----

TEST(MasterEMemLevel, CommandsRunOnTheLevelThenOnTheEnabledLevels)
{
    Suite s;
    s.addSublevel(0);
    s.addSublevel(1);
    s.addSublevel(2);
    s.enable(0, 1);
    CMasterEMemLevel& a = s.level(0);
    EXPECT_EQ(a.getEnabledLevelsName(), "EnabledLevelME1 Pri");
    float duration = 1.0f;
    a.learn(reg(12), false, duration);
    // The shared log gives the order across levels: the level's own sublevel comes first, then
    // that of the enabled level 1. Level 2 has a sublevel too but is not in the map, so it does
    // not appear.
    EXPECT_EQ(s.log, (OpLog{{0, CEMemLevelOp::kLearn}, {1, CEMemLevelOp::kLearn}}));
    EXPECT_EQ(s.level(1).getCurRegNum().get(), 12u);
    EXPECT_EQ(s.level(2).getCurRegNum().get(), kRegNone);
    EXPECT_FALSE(s.level(1).isBusy());
    EXPECT_EQ(s.level(1).getCurrentOp(), nullptr);

    // Recall answers the level's own result; the base recalls the enabled
    // level under a start ID of its own (both listed while the base waits
    // for the field) and returns after the field.
    a.setRegisterEmpty(12, false);
    s.level(1).setRegisterEmpty(12, false);
    s.log.clear();
    std::atomic<bool> returned{false};
    uint32_t result = 99;
    // The recall blocks until a field takes it up, so it needs its own thread while this one runs
    // the fields. No field is run until both start IDs are listed, as a field could let the
    // command go before they were counted.
    std::thread command([&] {
        result = a.recall(reg(12), false, false, false, 0);
        returned = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (s.master->getStartIDCount() != 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(s.master->getStartIDCount(), 2u);
    while (!returned.load() && std::chrono::steady_clock::now() < deadline) {
        s.master->DoEMem();
        std::this_thread::yield();
    }
    command.join();
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(s.log, (OpLog{{0, CEMemLevelOp::kSeqRecall}, {1, CEMemLevelOp::kSeqRecall}}));
    EXPECT_EQ(a.recall(reg(kRegNone), false, false, false, 0), 5u);

    // Restore does not reach the level base.
    const eSeqState enabledBefore = s.level(1).getSeqMachine().getState();
    a.restoreWorkingBuffer();
    EXPECT_EQ(a.getSeqMachine().getState(), eSeqState::kDelay);
    EXPECT_EQ(s.level(1).getSeqMachine().getState(), enabledBefore);
    s.level(1).groupAllStop();
    a.restoreWorkingBuffer();
    EXPECT_EQ(s.level(1).getSeqMachine().getState(), eSeqState::kIdle);

    // With an empty map the level alone.
    s.level(2).learn(reg(13), false, duration);
    EXPECT_EQ(s.level(1).getCurRegNum().get(), 12u);
}

TEST(MasterEMemLevel, CombinedAnswers)
{
    Suite s;
    CMasterEMemLevel& a = s.level(0);
    CMasterEMemLevel& b = s.level(1);
    CMasterEMemLevel& c = s.level(2);
    s.enable(0, 1);
    s.enable(0, 2);

    // The lock is on the enabled level alone. The group question asked of level 0 sees it, while
    // its own answer stays false, so the two calls are not interchangeable.
    c.setRegisterLocked(40, true);
    EXPECT_TRUE(a.isRegisterLockedInGroup(reg(40)));
    EXPECT_FALSE(a.isRegisterLocked(reg(40)));
    EXPECT_FALSE(c.isRegisterLockedInGroup(reg(41)));
    a.setCurrentRegister(reg(40));
    EXPECT_TRUE(a.isCurrentRegisterLockedInGroup());

    EXPECT_TRUE(a.isSequenceReadyInGroup());
    // One enabled level that is not ready makes the answer for level 0 false. Level 2 does not
    // name level 1 in its map and stays ready.
    b.getSeqMachine().enter(eSeqState::kStart);
    EXPECT_FALSE(a.isSequenceReadyInGroup());
    EXPECT_TRUE(c.isSequenceReadyInGroup());

    // The sequence states show the enabled level with the larger key.
    b.getSeqMachine().enter(eSeqState::kRunEff);
    a.publishGroupSequenceStatus();
    EXPECT_FALSE(a.getEffectRunState().get());
    c.getSeqMachine().enter(eSeqState::kRunEff);
    b.getSeqMachine().enter(eSeqState::kIdle);
    a.publishGroupSequenceStatus();
    EXPECT_TRUE(a.getEffectRunState().get());

    // Empty in the level's own sublevels but used in an enabled level: not
    // empty, and the next available register skips it.
    RecSublevel& used = s.addSublevel(2);
    // Register 0 is loaded in a sublevel of level 2 only. Level 0 must still treat it as in use,
    // which makes 1 its next available register.
    used.markRegisterLoaded(reg(0));
    a.setCurrentRegister(reg(kRegNone));
    a.refreshGroupRegisterStatus();
    EXPECT_FALSE(a.isRegisterEmpty(reg(0)));
    EXPECT_TRUE(a.isRegisterEmpty(reg(1)));
    EXPECT_EQ(a.getNextAvailParam().get(), 1u);
    // Without enabled levels the plain refresh.
    b.refreshGroupRegisterStatus();
    EXPECT_TRUE(b.isRegisterEmpty(reg(0)));

    // The primary operations go on to the enabled levels.
    c.setCurrentRegister(reg(3));
    a.groupScaleForcedDuration(2.0f, 1.0f);
    EXPECT_FLOAT_EQ(c.getForcedDurScaler(), 2.0f);
    EXPECT_FLOAT_EQ(c.getForcedDurScalerParam().getRegisterValue(reg(3)), 2.0f);
    a.groupClearForcedDuration();
    EXPECT_FLOAT_EQ(c.getForcedDurScaler(), 1.0f);
    a.timelineDelegateGroupChanged(true);
    EXPECT_EQ(a.getDelegateGroupNotices(), 1u);
    EXPECT_EQ(c.getDelegateGroupNotices(), 1u);
    CEMemLevelStatus record;
    a.groupFoldLevelStatus(record);
    // Levels 0, 1 and 2 are each folded into the record once, which gives 3.
    EXPECT_EQ(record.undelegatedCount, 3u);
    a.groupSetTimeCursor(1.5f, true);
    EXPECT_FLOAT_EQ(b.getTimeline().getTimeCursor(), 1.5f);
    EXPECT_TRUE(b.isCursorMoved());
}

TEST(MasterEMemLevel, SelfUnknownAndMutualIdentifiersEnd)
{
    Suite s;
    CMasterEMemLevel& zero = s.level(0);
    CMasterEMemLevel& a = s.level(2);
    CMasterEMemLevel& b = s.level(1);
    s.addSublevel(1);
    s.addSublevel(2);
    s.enable(2, 2);    // itself
    s.enable(2, 40);   // no level identifier
    s.enable(2, 9);    // not held: the master answers level 0
    s.enable(2, 1);
    s.enable(1, 2);    // the two name each other
    // Keeps what the commands print about the odd identifiers out of the test output. The text is
    // taken below but not compared.
    StdoutCapture out;
    float duration = 1.0f;
    a.learn(reg(12), false, duration);
    a.groupAllStop();
    EXPECT_FALSE(a.isRegisterLockedInGroup(reg(5)));
    a.refreshGroupRegisterStatus();
    b.learn(reg(14), false, duration);
    out.text();
    // Level 0 is what the master answers for the identifier 9. It must not be taken for an enabled
    // level, so it has learned nothing.
    EXPECT_EQ(zero.getCurRegNum().get(), kRegNone);
    // Level 2 learned 12 first, but level 1 names level 2 in turn, so the later learn of 14 on
    // level 1 reached it as well.
    EXPECT_EQ(a.getCurRegNum().get(), 14u);
    EXPECT_EQ(b.getCurRegNum().get(), 14u);
    // Each level's sublevel learned once per learn.
    size_t learns = 0;
    // Two learns, each reaching the sublevels of levels 1 and 2 once, give 2 x 2 = 4. A walk that
    // went round the mutual entries again would give more.
    for (const auto& entry : s.log) learns += entry.second == CEMemLevelOp::kLearn ? 1 : 0;
    EXPECT_EQ(learns, 4u);
}

// A panel adds, enables and erases the levels 1 and 2 of the master level
// while the walks run. Level 1 is enabled before 2 is added and an entry
// keeps its value once erased, so every walk sees none, level 1, or 1 then
// 2; a walk that met 2 without 1, or a level twice, mixed two moments. The
// panel's last change is what the map and the next walk show.
TEST(MasterEMemLevel, EnableEntriesChangeDuringWalks)
{
    // Collects the level IDs in the order of the walk. It returns true so that the walk goes on to
    // the next level.
    struct Seen : CEMemLevel::CEnabledLevelVisitor {
        bool visit(CEMemLevel& level) override
        {
            ids.push_back(level.getLevelID());
            return true;
        }
        std::vector<uint32_t> ids;
    };
    const std::vector<std::vector<uint32_t>> consistent = {{}, {1}, {1, 2}};
    Suite s;
    CMasterEMemLevel& a = s.level(0);
    s.level(1);
    s.level(2);
    CSublevelEnables& map = a.getEnabledLevels();
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread panel([&] {
        while (!stop.load()) {
            map.add(1);
            map.set(1, true);
            map.add(2);
            map.set(2, true);
            map.eraseAll();
            ++rounds;
        }
        // Level 2 without level 1 is a list the loop below would count as mixed, so this change
        // may come only after `stop`, which is set once the counted walks are over. The last round
        // has erased the map by then, so the result is exactly {2}.
        map.add(2);
        map.set(2, true);
    });
    int walks = 0;
    int mixed = 0;
    std::vector<uint32_t> firstMixed;
    // Walks until the panel has gone round often enough to overlap them.
    while (walks < 500 || rounds.load() < 100) {
        Seen seen;
        a.visitEnabledLevels(seen);
        // The counter is raised only for a list that matches no consistent one, and the first such
        // list is kept for the failure message.
        if (std::find(consistent.begin(), consistent.end(), seen.ids) == consistent.end() && mixed++ == 0)
            firstMixed = seen.ids;
        // These group calls are made for their own walks over the map while it changes; their
        // results are not looked at.
        a.groupAllStop();
        a.isRegisterLockedInGroup(reg(3));
        a.publishGroupSequenceStatus();
        ++walks;
    }
    stop = true;
    panel.join();
    EXPECT_EQ(mixed, 0) << "first: " << ::testing::PrintToString(firstMixed);
    EXPECT_EQ(map.keys(), std::vector<uint32_t>{2});
    EXPECT_TRUE(map.isEnabled(2));
    // Level 1 was enabled in the earlier rounds, but an erased entry must answer as not enabled
    // whatever value it had.
    EXPECT_FALSE(map.isEnabled(1));
    Seen last;
    a.visitEnabledLevels(last);
    EXPECT_EQ(last.ids, std::vector<uint32_t>{2});
}

}  // namespace
