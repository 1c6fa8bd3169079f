// A group of levels runs its commands over the levels its map enables: the
// order of the steps each level gets, the command identifiers, the register
// lock decision, and the waits that fields stepped by hand end.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "emem/EMemLevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "hal/FieldInterrupt.h"
#include "tests/support/TestSupport.h"

namespace {

using Log = std::vector<std::string>;

// A level that records each step it is given, as "<level>:<step> <args>".
struct MemberFake : CEMemLevel {
    MemberFake(uint32_t id, Log& log, CFrFeatureMasterEMem& master) : CEMemLevel(id), mLog(log), mMasterEMem(master)
    {
    }
    void rec(const std::string& step) { mLog.push_back(std::to_string(getLevelID()) + ":" + step); }
    static std::string r(const CEMemReg& reg) { return std::to_string(reg.mRegister); }
    static std::string m(bool master) { return master ? " m" : ""; }
    // The end steps note whether the identifier was entered already.
    void end(const std::string& step)
    {
        rec(step);
        if (mLastID != 0 && mMasterEMem.isStartIDListed(mLastID)) enteredEarly = true;
    }
    void memberLearn(const CEMemReg& reg, bool, float&, uint32_t) override { rec("learn " + r(reg)); }
    void memberLearnEnd() override { end("learnEnd"); }
    void memberRecall(const CEMemReg& reg, bool, bool, bool, uint32_t reverse, uint32_t id, bool master) override
    {
        mLastID = id;
        rec("recall " + r(reg) + " " + std::to_string(reverse) + m(master));
    }
    void memberRecallEnd() override { end("recallEnd"); }
    void memberPutRegister(const CEMemReg& s, const CEMemReg& t, bool master) override
    {
        rec("put " + r(s) + ">" + r(t) + m(master));
    }
    void memberPutEnd() override { end("putEnd"); }
    void memberGetRegister(const CEMemReg& s, const CEMemReg& t, bool master) override
    {
        rec("get " + r(s) + ">" + r(t) + m(master));
    }
    void memberGetEnd() override { end("getEnd"); }
    void memberClearWorkingBuffer(uint32_t mode, uint32_t id) override
    {
        mLastID = id;
        rec("wb " + std::to_string(mode));
    }
    void memberClearWorkingBufferEnd(uint32_t mode) override { end("wbEnd " + std::to_string(mode)); }
    void memberRestoreWorkingBuffer(uint32_t id) override
    {
        mLastID = id;
        rec("restore");
    }
    void memberRestoreWorkingBufferEnd() override { end("restoreEnd"); }
    void memberAddLink(const CEMemReg& reg, const CEMemReg& link, float, bool master) override
    {
        rec("link " + r(reg) + ">" + r(link) + m(master));
    }
    void memberAddLinkEnd() override { end("linkEnd"); }
    void memberRemoveLink(const CEMemReg& reg, bool master) override { rec("unlink " + r(reg) + m(master)); }
    void memberRemoveLinkEnd() override { end("unlinkEnd"); }
    void memberClearRegisters(const CEMemReg& f, const CEMemReg& l, bool master) override
    {
        rec("clear " + r(f) + "-" + r(l) + m(master));
    }
    void memberClearRegistersEnd() override { end("clearEnd"); }
    void memberClearRegisterSequence(const CEMemReg& f, const CEMemReg& l) override
    {
        rec("seq " + r(f) + "-" + r(l));
    }
    void memberClearRegisterSequenceEnd() override { end("seqEnd"); }
    void memberLockRegisters(const CEMemReg& f, const CEMemReg& l, bool lock) override
    {
        rec("lock " + r(f) + "-" + r(l) + (lock ? " on" : " off"));
    }
    void memberLockEnd() override { end("lockEnd"); }
    void memberRunPrepare(float, bool, uint32_t id) override
    {
        mLastID = id;
        rec("prepare");
    }
    void memberRunEffect(uint32_t reverse, bool allAtEnd) override
    {
        rec("run " + std::to_string(reverse) + (allAtEnd ? " atEnd" : ""));
    }
    void memberRunEnd() override { end("runEnd"); }
    void memberRewindEffect(uint32_t reverse, uint32_t id) override
    {
        mLastID = id;
        rec("rewind " + std::to_string(reverse));
    }
    void memberRewindEnd() override { end("rewindEnd"); }
    void memberStop(uint32_t id) override
    {
        mLastID = id;
        rec("stop");
    }
    void memberStopEnd() override { end("stopEnd"); }
    void memberCancelSequence() override { rec("cancelSeq"); }
    void memberCancelSequenceEnd() override { end("cancelSeqEnd"); }
    void memberCancelEffectsDissolve(uint32_t id) override
    {
        mLastID = id;
        rec("cancelDis");
    }
    void memberCancelEffectsDissolveEnd() override { end("cancelDisEnd"); }
    void memberAllStop() override { rec("allStop"); }
    void memberAllStopEnd() override { end("allStopEnd"); }
    bool isCommandDone() override
    {
        ++asked;
        return done.load();
    }

    Log& mLog;
    CFrFeatureMasterEMem& mMasterEMem;
    uint32_t mLastID = 0;
    bool enteredEarly = false;
    std::atomic<bool> done{true};
    std::atomic<int> asked{0};
};

// A plain group, or the master's kind (6) whose flag the levels get.
struct Group : CEMemTimelineLevel {
    Group(CFrFeatureMasterEMem* master, CSublevelEnables* enables, uint32_t kind)
        : CEMemTimelineLevel(master, enables, CDeviceID(kDIDME, 1, 0, 0), nullptr, nullptr), mKind(kind)
    {
    }
    uint32_t getLevelKind() const override { return mKind; }
    // The group's own part of a learn, logged as "g:<step> <register>".
    void prepareLearn(CEMemLearnRequest& op, const CEMemReg&) override
    {
        mLog->push_back("g:prepare " + std::to_string(op.mRegister.mRegister));
    }
    void applyRegisterOperation(const CEMemLearnRequest& op) override
    {
        mLog->push_back("g:own " + std::to_string(op.mCode) + " " + std::to_string(op.mRegister.mRegister));
    }
    uint32_t mKind;
    Log* mLog = nullptr;
};

// Fields come only from the test.
class LevelGroupCmds : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CFieldInterrupt::create());
        CFieldInterrupt::getInstance()->serviceRoutine();
        master = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
        enabled = std::make_unique<MemberFake>(1, log, *master);
        disabled = std::make_unique<MemberFake>(2, log, *master);
        master->addLevel(enabled.get());
        master->addLevel(disabled.get());
        // Key 40 names no level: the walk skips it.
        for (uint32_t key : {1u, 2u, 40u}) enables.add(key);
        enables.set(1, true);
        enables.set(2, false);
        enables.set(40, true);
    }
    void TearDown() override
    {
        groups.clear();
        if (master) {
            master->removeLevel(enabled.get());
            master->removeLevel(disabled.get());
        }
        master.reset();
        delete CFieldInterrupt::getInstance();
    }
    Group& group(uint32_t kind = 0)
    {
        groups.push_back(std::make_unique<Group>(master.get(), &enables, kind));
        groups.back()->mLog = &log;
        return *groups.back();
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
        return testsupport::waitUntil(
            [&] {
                if (done()) return true;
                field();
                return false;
            });
    }
    // On a thread of its own; fields run here until it returns.
    template <typename Command>
    bool overFields(Command&& command)
    {
        std::atomic<bool> returned{false};
        std::thread t([&] {
            command();
            returned = true;
        });
        const bool ended = fieldsUntil([&] { return returned.load(); });
        t.join();
        return ended;
    }

    Log log;
    CSublevelEnables enables;
    std::unique_ptr<CFrFeatureMasterEMem> master;
    std::unique_ptr<MemberFake> enabled;
    std::unique_ptr<MemberFake> disabled;
    std::vector<std::unique_ptr<Group>> groups;
};

// Each command: the steps in order, to the enabled level; the disabled one
// only where the command reaches disabled entries; the unknown key never.
TEST_F(LevelGroupCmds, EachCommandWalksTheEnabledLevelsTwice)
{
    struct Case {
        const char* name;
        uint32_t kind;
        void (*run)(Group&);
        Log steps;
    } const cases[] = {
        {"learn", 0, [](Group& g) { float rate = 0.0f; g.learn(CEMemReg(5, 0), false, rate); },
         {"g:prepare 5", "g:own 3 5", "1:learn 5", "1:learnEnd"}},
        {"put", 0, [](Group& g) { g.copyCurrentToRegister(CEMemReg(9, 0)); }, {"1:put 4>9", "1:putEnd"}},
        {"put master", 6, [](Group& g) { g.copyCurrentToRegister(CEMemReg(9, 0)); }, {"1:put 4>9 m", "1:putEnd"}},
        {"get", 0, [](Group& g) { bool m = true; g.copyRegisterToCurrent(CEMemReg(3, 0), m); },
         {"1:get 3>4", "1:getEnd"}},
        {"link", 6, [](Group& g) { g.addSequenceLink(CEMemReg(4, 0), CEMemReg(6, 0), 1.0f); },
         {"1:link 4>6 m", "1:linkEnd"}},
        {"unlink", 0, [](Group& g) { g.removeSequenceLink(CEMemReg(4, 0)); }, {"1:unlink 4", "1:unlinkEnd"}},
        {"clear", 0, [](Group& g) { g.clearRegisters(CEMemReg(1, 0), CEMemReg(3, 0)); },
         {"1:clear 1-3", "1:clearEnd"}},
        {"clear with disabled", 0, [](Group& g) { g.clearRegisters(CEMemReg(1, 0), CEMemReg(3, 0), true); },
         {"1:clear 1-3", "2:clear 1-3", "1:clearEnd"}},
        {"sequence", 0, [](Group& g) { g.removeSequenceLinks(CEMemReg(1, 0), CEMemReg(3, 0)); },
         {"1:seq 1-3", "1:seqEnd"}},
        {"lock", 0, [](Group& g) { g.lockRegisters(CEMemReg(5, 0), CEMemReg(6, 0), 1); },
         {"1:lock 5-6 on", "1:lockEnd"}},
        {"wb mode 0", 0, [](Group& g) { g.postClearWorkingBuffer(0); }, {"1:wb 0", "2:wb 0", "1:wbEnd 0"}},
        {"wb mode 1", 0, [](Group& g) { g.postClearWorkingBuffer(1); }, {"1:wb 1", "2:wb 1", "1:wbEnd 1"}},
        {"wb mode 2", 0, [](Group& g) { g.postClearWorkingBuffer(2); }, {"1:wb 2", "1:wbEnd 2"}},
        {"restore", 0, [](Group& g) { g.postRestoreWorkingBuffer(); }, {"1:restore", "1:restoreEnd"}},
        {"recall", 6, [](Group& g) {
             // The direction is kPIDReverse's, whatever the caller passes.
             g.getReverseParam().set(true);
             g.postRecall(CEMemReg(8, 0), false, false, false, 0, true);
         },
         {"1:recall 8 1 m", "1:recallEnd"}},
        {"run", 0, [](Group& g) {
             g.getReverseParam().set(true);
             g.postRun(0);
         }, {"1:prepare", "1:run 1 atEnd", "1:runEnd"}},
        {"rewind", 0, [](Group& g) {
             g.getReverseParam().set(true);
             g.postRewind(0);
         }, {"1:rewind 1", "1:rewindEnd"}},
        {"forward", 0,
         [](Group& g) {
             g.getReverseParam().set(false);
             g.postRun(1);
         },
         {"1:prepare", "1:run 0 atEnd", "1:runEnd"}},
        {"stop", 0, [](Group& g) { g.cancelRun(); }, {"1:stop", "1:stopEnd"}},
        {"cancel sequence", 0, [](Group& g) { g.cancelSequence(); }, {"1:cancelSeq", "1:cancelSeqEnd"}},
        {"cancel dissolve", 0, [](Group& g) { g.cancelEffectsDissolve(); }, {"1:cancelDis", "1:cancelDisEnd"}},
        {"all stop", 0, [](Group& g) { g.allStop(); }, {"1:allStop", "1:allStopEnd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Group& g = group(c.kind);
        g.getCurRegParam().set(4);
        log.clear();
        enabled->mLastID = 0;
        {
            testsupport::StdoutCapture quiet;
            c.run(g);
        }
        EXPECT_EQ(log, c.steps);
        EXPECT_FALSE(enabled->enteredEarly);
    }
    // The learn made its register current before the levels learned.
    Group& g = group();
    float rate = 0.0f;
    g.learn(CEMemReg(12, 0), false, rate);
    EXPECT_EQ(g.getCurrentRegister().mRegister, 12u);
    // The master flag comes back from a get also with no level enabled.
    enables.set(1, false);
    bool masterOut = false;
    group(6).copyRegisterToCurrent(CEMemReg(3, 0), masterOut);
    EXPECT_TRUE(masterOut);
    group(0).copyRegisterToCurrent(CEMemReg(3, 0), masterOut);
    EXPECT_FALSE(masterOut);
}

// Identifiers: consecutive, each entered after both walks (the end steps
// above never saw theirs), kept until a field serves them.
TEST_F(LevelGroupCmds, CommandIdentifiersAreEnteredAfterBothWalks)
{
    Group& g = group();
    g.cancelRun();
    const uint32_t first = enabled->mLastID;
    g.cancelEffectsDissolve();
    const uint32_t second = enabled->mLastID;
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(master->isStartIDListed(first));
    EXPECT_TRUE(master->isStartIDListed(second));
    EXPECT_FALSE(enabled->enteredEarly);
    // Cancel sequence and all stop take none.
    g.cancelSequence();
    g.allStop();
    EXPECT_EQ(master->getStartIDCount(), 2u);
    field();
    EXPECT_EQ(master->getStartIDCount(), 0u);
}

// The lock decision and the current register's place in the range.
TEST_F(LevelGroupCmds, TheLockRequestDecides)
{
    Group& g = group();
    struct Case {
        uint32_t state, first, last, current;
        bool currentLocked;
        bool holds;   // the enabled level holds the current register
        bool locked;  // and has it locked
        bool lock, inRange;
        const char* told;  // what the level got ("" nothing)
    } const cases[] = {
        {0, 7, 7, 7, false, false, false, true, true, "1:lock 7-7 on"},
        {0, 7, 7, 7, true, false, false, false, true, "1:lock 7-7 off"},
        {0, 7, 7, 7, true, true, false, true, true, "1:lock 7-7 on"},
        {0, 7, 7, 7, true, true, true, false, true, "1:lock 7-7 off"},
        {0, 5, 9, 7, false, true, false, false, true, "1:lock 5-9 off"},
        {1, 5, 9, 7, true, false, false, true, true, "1:lock 5-9 on"},
        {3, 5, 9, 2, true, false, false, true, false, "1:lock 5-9 on"},
        {2, 5, 9, 7, true, true, false, false, true, "1:lock 5-9 off"},
        {4, 5, 9, 7, true, true, false, false, false, ""},
        {1, 990, 10, 995, true, false, false, true, true, "1:lock 990-10 on"},
        {1, 990, 10, 5, true, false, false, true, true, "1:lock 990-10 on"},
        {1, 990, 10, 500, true, false, false, true, false, "1:lock 990-10 on"},
        {1, 10, 20, 10, true, false, false, true, true, "1:lock 10-20 on"},
        {1, 10, 20, 20, true, false, false, true, true, "1:lock 10-20 on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.first) + "-" + std::to_string(c.last) + " at " +
                     std::to_string(c.current));
        g.getCurRegParam().set(uint16_t(c.current));
        enabled->setRegisterEmpty(uint16_t(c.current), !c.holds);
        enabled->setLockRange(c.current, c.current, c.locked);
        log.clear();
        testsupport::StdoutCapture out;
        bool lock = !c.lock;
        EXPECT_EQ(g.lockRegister(lock, CEMemReg(c.first, 0), CEMemReg(c.last, 0), c.state, c.currentLocked),
                  c.inRange && c.state <= 3);
        EXPECT_EQ(lock, c.lock);
        const Log told = c.told[0] != 0 ? Log{c.told, "1:lockEnd"} : Log{};
        EXPECT_EQ(log, told);
        EXPECT_EQ(testsupport::occurrences(out.text(), "E-MEM: lockRegister() received bogus lock request: '4'.\n"),
                  c.state == 4 ? 1u : 0u);
    }
    // Without a master: false, the decision untouched.
    CSublevelEnables none;
    Group alone(nullptr, &none, 0);
    bool lock = true;
    EXPECT_FALSE(alone.lockRegister(lock, CEMemReg(1, 0), CEMemReg(1, 0), 2, false));
    EXPECT_TRUE(lock);
}

// The waits: at least one field, also with no level enabled; a level that
// is not done keeps the caller field after field.
TEST_F(LevelGroupCmds, WaitsEndInTheFieldInWhichTheLevelsAreDone)
{
    Group& g = group();
    // No level enabled: the recall waits for a field, and one ends it.
    enables.set(1, false);
    const uint32_t before = master->getDoEMemCount();
    testsupport::StdoutCapture quiet;
    std::atomic<int> caller{0};
    std::atomic<bool> recalled{false};
    std::thread recall([&] {
        caller = testsupport::currentThreadId();
        g.recall(CEMemReg(3, 0), false, false, false, 0);
        recalled = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return caller.load() != 0; }));
    EXPECT_TRUE(testsupport::waitUntilBlocked(caller.load()));
    EXPECT_FALSE(recalled.load());
    EXPECT_TRUE(fieldsUntil([&] { return recalled.load(); }));
    recall.join();
    EXPECT_GT(master->getDoEMemCount(), before);
    EXPECT_TRUE(g.areEnabledLevelsDone());

    // A level in its start delays keeps the run waiting.
    enables.set(1, true);
    enabled->done = false;
    std::atomic<bool> returned{false};
    std::thread run([&] {
        g.runEffect(0);
        returned = true;
    });
    EXPECT_TRUE(fieldsUntil([&] { return enabled->asked.load() >= 3; }));
    EXPECT_FALSE(returned.load());
    enabled->done = true;
    EXPECT_TRUE(fieldsUntil([&] { return returned.load(); }));
    run.join();
}

// A buffer clear over a real level without sublevels ends: the level is
// done once a field has served the command.
TEST_F(LevelGroupCmds, ABufferClearOverALevelWithoutSublevelsReturns)
{
    CSublevelEnables levelZero;
    levelZero.add(0);
    levelZero.set(0, true);
    Group g(master.get(), &levelZero, 0);
    EXPECT_TRUE(overFields([&] { g.clearWorkingBuffer(2); }));
    EXPECT_EQ(master->levelAt(0)->getStartID(), 0u);
}

// On the field task a waiting command would wait for itself: it says so
// once and returns without a field.
TEST_F(LevelGroupCmds, AWaitingCommandOnTheFieldTaskDoesNotWait)
{
    Group& g = group();
    testsupport::StdoutCapture out;
    const uint32_t before = master->getDoEMemCount();
    std::atomic<bool> returned{false};
    std::thread fieldTask([&] {
        CFrFeatureMasterEMem::markFieldTaskThread(true);
        g.clearWorkingBuffer(2);
        returned = true;
    });
    const bool alone = testsupport::waitUntil([&] { return returned.load(); });
    // Should it wait after all, fields let it go.
    fieldsUntil([&] { return returned.load(); });
    fieldTask.join();
    EXPECT_TRUE(alone);
    EXPECT_EQ(master->getDoEMemCount(), before);
    EXPECT_EQ(testsupport::occurrences(out.text(), "a waiting command on the field task is not waited for\n"), 1u);
}

// A master torn down while a command waits under its command mutex: the
// command gives up and its thread joins.
TEST_F(LevelGroupCmds, TeardownEndsAWaitingCommand)
{
    Group& g = group();
    enabled->done = false;
    std::atomic<bool> returned{false};
    std::thread command([&] {
        CSyncGuard held(master->getCmdMutex(), INFINITE);
        g.clearWorkingBuffer(2);
        returned = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return enabled->asked.load() > 0 || master->getStartIDCount() > 0; }));
    master.reset();
    command.join();
    EXPECT_TRUE(returned.load());
}

}  // namespace
