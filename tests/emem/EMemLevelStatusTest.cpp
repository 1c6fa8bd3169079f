// A group's view of its levels: which registers are empty in all of them,
// which register comes next, the current register's lock and data, and the
// one summary of their states that the group shows the panels.
#include <algorithm>
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

#include "tests/emem/UnsavedMarks.h"
#include "emem/EMemLevel.h"
#include "emem/EMemLevelStatus.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "tests/support/TestSupport.h"

namespace {

// A group of a master's levels, with the run state a timed command would
// leave and the cursor moves it is told.
class Group : public CEMemTimelineLevel {
public:
    Group(CFrFeatureMasterEMem* master, CSublevelEnables& enables, uint32_t kind = 0)
        : CEMemTimelineLevel(master, &enables, CDeviceID(kDIDME, 1, 0, 0), nullptr, nullptr), mKind(kind)
    {
    }
    uint32_t getLevelKind() const override { return mKind; }
    void setTimeCursor(float time) override { mCursorMoves.push_back(time); }
    // The level base's own forms, which these tests are about.
    void refreshStatus() override { CEMemLevelBase::refreshStatus(); }
    void applyLevelStatus(CEMemLevelStatus& status, uint32_t flag) override
    {
        CEMemLevelBase::applyLevelStatus(status, flag);
    }
    void arm(bool runActive, bool sequenceMode, float runTime)
    {
        mRunActive = runActive;
        mSequenceMode = sequenceMode;
        mRunTime = runTime;
    }
    std::vector<float> mCursorMoves;

private:
    uint32_t mKind;
};

struct Fixture {
    Fixture()
    {
        testsupport::StdoutCapture quiet;
        master = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
        group = std::make_unique<Group>(master.get(), enables);
    }
    ~Fixture()
    {
        group.reset();
        testsupport::StdoutCapture quiet;
        master.reset();
    }
    CEMemLevel& level(uint32_t id) { return *master->levelAt(id); }
    // Only the registers listed hold data in the level.
    void holds(CEMemLevel& l, std::initializer_list<uint16_t> used)
    {
        for (uint16_t r = 0; r < kRegCount; ++r) l.setRegisterEmpty(r, true);
        for (uint16_t r : used) l.setRegisterEmpty(r, false);
    }
    void setCurrent(uint16_t reg) { group->getCurRegParam().set(reg); }
    CSublevelEnables enables;
    std::unique_ptr<CFrFeatureMasterEMem> master;
    std::unique_ptr<Group> group;
};

CEMemReg raw(uint16_t number)
{
    CEMemReg reg;
    reg.mRegister = number;
    return reg;
}

std::vector<uint16_t> allUserRegistersBut(std::initializer_list<uint16_t> empty)
{
    std::vector<uint16_t> used;
    for (uint16_t r = 0; r < kRegUserDefault; ++r) {
        bool keep = true;
        for (uint16_t e : empty) keep = keep && e != r;
        if (keep) used.push_back(r);
    }
    return used;
}

// The next free register the panels see after a refresh: the first empty
// user register after the current one, one lap, the special registers never.
TEST(LevelStatus, NextEmptyRegisterTable)
{
    Fixture f;
    f.enables.add(0);
    f.enables.set(0, true);
    struct Case {
        uint16_t current;
        std::initializer_list<uint16_t> emptyUser;  // the others hold data
        uint16_t next;
    } const cases[] = {
        {999, {3}, 3},            // the special registers are skipped, the search wraps
        {999, {}, kRegNone},      // none empty
        {1003, {999, 0}, 999},    // the search starts at 999
        {kRegNone, {5, 9}, 5},    // from 0
        {5, {5, 6, 7}, 6},        // after the current one
        {2000, {999, 0}, 0},      // read as 999: the search starts past it, at 0
        {1001, {4}, 4},
    };
    for (const Case& c : cases) {
        CEMemLevel& l = f.level(0);
        for (uint16_t r = 0; r < kRegCount; ++r) l.setRegisterEmpty(r, r >= kRegUserDefault);
        for (uint16_t r : c.emptyUser) l.setRegisterEmpty(r, true);
        f.setCurrent(c.current);
        f.group->refreshStatus();
        EXPECT_EQ(f.group->getNextAvailParam().get(), c.next) << c.current;
        CEMemReg out;
        EXPECT_EQ(f.group->getNextEmptyRegister(out).mRegister, c.next) << c.current;
    }
}

// refreshStatus over the levels of its enables: every entry but key 32
// counts in the empty set, only the enabled ones in the lock and the forced
// duration, and only for a current register that holds values.
TEST(LevelStatus, RefreshStatusOverTheLevels)
{
    Fixture f;
    CEMemLevel masterItself(CEMemLevelBase::kMasterLevelKey);
    f.master->addLevel(&masterItself);
    for (uint32_t key : {0u, 1u, 32u}) f.enables.add(key);
    f.enables.set(0, true);
    f.enables.set(32, true);
    CEMemLevel& enabled = f.level(0);
    CEMemLevel& disabled = f.level(1);
    f.holds(enabled, {5, kRegWorkingBuffer});
    f.holds(disabled, {6, 7});
    f.holds(masterItself, {8});
    enabled.setRegisterLocked(5, true);
    disabled.setRegisterLocked(7, true);
    enabled.getForcedDurationOn().set(true);
    disabled.getForcedDurationOn().set(true);

    struct Case {
        uint16_t current;
        bool valid, locked, forced;
    } const cases[] = {
        {5, true, true, true},
        {kRegWorkingBuffer, true, false, true},
        {kRegUserDefault, false, false, false},  // the levels are not asked
        {7, true, false, true},                  // held and locked in the disabled level only
        {2000, false, false, true},              // read as 999
    };
    for (const Case& c : cases) {
        f.setCurrent(c.current);
        f.group->refreshStatus();
        EXPECT_EQ(f.group->getCurRegValidParam().get(), c.valid) << c.current;
        EXPECT_EQ(f.group->getRegisterLockParam().get(), c.locked) << c.current;
        EXPECT_EQ(f.group->getForcedDurationOnParam().get(), c.forced) << c.current;
        EXPECT_EQ(f.group->isCurrentRegisterLocked(), c.locked) << c.current;
    }
    struct Empties {
        const char* step;
        bool five, six, eight;
    };
    const auto check = [&](const Empties& e) {
        EXPECT_EQ(f.group->isRegisterEmpty(CEMemReg(5, 0)), e.five) << e.step;
        EXPECT_EQ(f.group->isRegisterEmpty(CEMemReg(6, 0)), e.six) << e.step;
        EXPECT_EQ(f.group->isRegisterEmpty(CEMemReg(8, 0)), e.eight) << e.step;
    };
    check({"refresh", false, false, true});
    f.group->updateEmptyRegisters();
    check({"update", false, true, false});
    f.group->rebuildEmptyRegisters();
    check({"rebuild", false, false, true});
    // The lock alone follows the levels.
    f.setCurrent(5);
    enabled.setRegisterLocked(5, false);
    f.group->refreshRegisterLock();
    EXPECT_FALSE(f.group->getRegisterLockParam().get());
    f.master->removeLevel(&masterItself);
}

// Register numbers that commands and sequences hand in: 1023 (none), the
// special registers, and current registers of 1004 and above, which read as
// 999 and never leave the empty set.
TEST(LevelStatus, OutOfRangeRegistersStayInsideTheSet)
{
    Fixture f;
    f.enables.add(0);
    f.enables.set(0, true);
    CEMemLevel& l = f.level(0);
    for (uint16_t r : allUserRegistersBut({0, 999})) l.setRegisterEmpty(r, false);
    f.setCurrent(kRegNone);
    f.group->refreshStatus();
    EXPECT_FALSE(f.group->isCurrentRegisterEmpty());
    EXPECT_TRUE(f.group->isRegisterEmpty(raw(kRegNone)));
    CEMemReg out;
    EXPECT_EQ(f.group->findNextEmptyRegister(out, raw(kRegNone)).mRegister, kRegNone);
    EXPECT_EQ(f.group->findNextEmptyRegister(out, raw(1002)).mRegister, 0u);
    EXPECT_EQ(f.group->findNextEmptyRegister(out, raw(2000)).mRegister, 999u);
    EXPECT_TRUE(f.group->isRegisterEmpty(raw(2000)));

    f.setCurrent(2000);
    EXPECT_NO_THROW(f.group->refreshStatus());
    EXPECT_TRUE(f.group->isCurrentRegisterEmpty());
    l.setRegisterEmpty(999, false);
    f.group->refreshStatus();
    EXPECT_FALSE(f.group->isCurrentRegisterEmpty());
    EXPECT_TRUE(f.group->getCurRegValidParam().get());
    EXPECT_EQ(f.group->getNextAvailParam().get(), 0u);
}

// The summary the levels fold into: their states ORed, the earliest cursor
// of a running level by the millisecond, and the register they agree on.
TEST(LevelStatus, StatusRecordTable)
{
    const uint32_t expected = 7;
    struct Registers {
        std::initializer_list<uint32_t> told;
        uint32_t selected;
    } const registers[] = {
        {{7, 12, 12}, 7}, {{12, 12}, 12}, {{12, 13}, 7}, {{1002}, 7}, {{1001, 5}, 7}, {{1001}, 1001}, {{}, 7},
    };
    for (const Registers& c : registers) {
        CEMemLevelStatus status(expected, CEMemLevelStatus::kNoTime);
        for (uint32_t r : c.told) status.noteRegister(r);
        EXPECT_EQ(status.selectedRegister(), c.selected) << c.told.size() << " reports, first " << *c.told.begin();
    }

    struct Times {
        float first;
        uint8_t running;
        float second;
        float earliest;
    } const times[] = {
        {1.0001f, 1, 1.0004f, 1.0001f},  // the same millisecond
        {1.0001f, 1, 0.9994f, 0.9994f},
        {1.0001f, 0, 0.5f, 1.0001f},     // not running: no time
    };
    for (const Times& c : times) {
        CEMemLevelStatus status(expected, CEMemLevelStatus::kNoTime);
        status.mergeStates(0, 0, 1, c.first, true);
        status.mergeStates(1, 0, c.running, c.second, false);
        EXPECT_FLOAT_EQ(status.earliestTime, c.earliest) << c.second;
        EXPECT_EQ(status.sequenceActive, 1u);
        EXPECT_EQ(status.effectRunning, 1u);
        EXPECT_EQ(status.effectsDissolveActive, 0u);
        EXPECT_FALSE(status.allAtEnd);
    }
}

// The reset the field work and every refresh run: the levels' delegation,
// run state and cursor reach the group's parameters and its run state.
TEST(LevelStatus, ApplyLevelStatus)
{
    Fixture f;
    for (uint32_t key : {0u, 1u}) {
        f.enables.add(key);
        f.enables.set(key, true);
    }
    struct Delegation {
        bool first, second, partly;
    } const delegations[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Delegation& c : delegations) {
        f.level(0).setTimelineDelegateGroup(c.first);
        f.level(1).setTimelineDelegateGroup(c.second);
        f.group->resetLevelStatus(0);
        EXPECT_EQ(f.group->getEditDelegationIsOnParam().get(), c.partly) << c.first << c.second;
    }

    struct Run {
        bool running;
        bool sequenceMode;
        bool activeAfter;
        float runTime;  // 2.0 is where the run began
        size_t cursorMoves;
    } const runs[] = {
        {false, false, false, 2.0f, 0},  // no time: the run time and cursor stay
        {false, true, true, 2.0f, 0},    // a sequence keeps the run going
        {true, false, true, 1.5f, 1},
    };
    for (const Run& c : runs) {
        f.group->mCursorMoves.clear();
        f.group->arm(true, c.sequenceMode, 2.0f);
        f.level(0).getEffectRunState().set(c.running);
        f.level(0).getTimeline().setTimeCursor(1.5f);
        f.group->resetLevelStatus(0);
        EXPECT_EQ(f.group->isRunActive(), c.activeAfter) << c.running << c.sequenceMode;
        EXPECT_FLOAT_EQ(f.group->getRunTime(), c.runTime) << c.running << c.sequenceMode;
        EXPECT_EQ(f.group->mCursorMoves.size(), c.cursorMoves) << c.running << c.sequenceMode;
        EXPECT_EQ(f.group->getEffectRunStateParam().get(), c.running);
    }
}

// The registers a clear marks as changed since the last save, at the
// master; the external DPM's group marks its own flags.
TEST(LevelStatus, MarkRegisterRangeChanged)
{
    Fixture f;
    const auto range = [](uint32_t first, uint32_t last) {
        std::vector<uint16_t> out;
        for (uint32_t r = first; r <= last; ++r) out.push_back(uint16_t(r));
        return out;
    };
    const auto join = [](std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    struct Case {
        uint32_t first, last;
        std::vector<uint16_t> marked;
    } const cases[] = {
        {5, 3, join(range(5, 999), range(0, 3))},
        {3, 3, {3}},
        {998, 999, {998, 999}},
        {5, 1001, range(5, 999)},
        {1001, 1001, {1001}},
        {1001, 3, range(0, 3)},
    };
    for (const Case& c : cases) {
        takeUnsavedMarks(*f.master);
        f.group->markRegisterRangeChanged(c.first, c.last);
        std::vector<uint16_t> marked;
        for (const auto& change : unsavedMarks(*f.master)) {
            EXPECT_FALSE(change.mEdpm);
            marked.push_back(change.mRegister);
        }
        std::vector<uint16_t> expected = c.marked;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(marked, expected) << c.first << "-" << c.last;
    }
    takeUnsavedMarks(*f.master);
    f.group->markRegisterChanged(gEMemRegNone);
    EXPECT_TRUE(unsavedMarks(*f.master).empty());

    Group edpm(f.master.get(), f.enables, 7);
    edpm.markRegisterChanged(CEMemReg(4, 0));
    const auto marks = unsavedMarks(*f.master);
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_TRUE(marks[0].mEdpm);
    EXPECT_TRUE(f.master->takeDpmRegisterUnsaved(CEMemReg(4, 0)));
}

}  // namespace
