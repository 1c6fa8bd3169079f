// The level's register settings, its services to the sublevels, the
// register-lock walks and the delivery of messages addressed to it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>

#include "tests/emem/UnsavedMarks.h"
#include "api/cpi/FrameMsg.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// Each test builds a fresh master with one level, so locks, marks and sequence state never carry
// over from another case. The index goes both into the level and into its device ID.
struct Fixture {
    explicit Fixture(uint32_t index = 6)
        : master(std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID())),
          level(std::make_unique<CEMemLevel>(master.get(), index, CDeviceID(kDIDEMemLevels, 1, index, 0), CFrameID(),
                                             nullptr, nullptr))
    {
    }
    // Collects the registers marked as unsaved at the master. The set drops repeats, so a
    // comparison shows which registers were marked, not how often.
    std::set<uint16_t> reported() const
    {
        std::set<uint16_t> regs;
        for (const auto& change : unsavedMarks(*master)) regs.insert(change.mRegister);
        return regs;
    }
    // The master is declared before the level because the level's initializer uses master.get().
    // Members are destroyed in reverse order, so the level also goes before the master it points
    // to.
    std::unique_ptr<CFrFeatureMasterEMem> master;
    std::unique_ptr<CEMemLevel> level;
};

// Both ends are included: range(10, 12) gives 10, 11 and 12. With from above to the set is empty,
// so a wrapped walk has to be joined from two calls.
std::set<uint16_t> range(uint16_t from, uint16_t to)
{
    std::set<uint16_t> regs;
    // The counter is wider than the register type, so the loop would still end if to were 65535.
    for (uint32_t r = from; r <= to; ++r) regs.insert(uint16_t(r));
    return regs;
}

TEST(EMemLevelRegistry, LockWalks)
{
    struct Case {
        const char* name;
        uint32_t first, last;
        std::set<uint16_t> locked;
    };
    // A walk whose first register is above its last runs up to 999 and goes on from 0, so 995-5
    // covers 995 to 999 and then 0 to 5, eleven registers.
    std::set<uint16_t> wrapped = range(995, 999);
    for (uint16_t r : range(0, 5)) wrapped.insert(r);
    // Registers from 1000 up are reached only by a range that starts there: 990-1500 ends at 999,
    // while 1000-1003 marks all four.
    const Case cases[] = {
        {"wrapped 995-5", 995, 5, wrapped},
        {"990-1500 stops after 999", 990, 1500, range(990, 999)},
        {"plain 10-12", 10, 12, range(10, 12)},
        {"1001 alone", 1001, 1001, {1001}},
        {"1000-1003", 1000, 1003, range(1000, 1003)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // Every lock is cleared first, so a lock found later must come from the walk. These direct
        // calls must leave no unsaved marks, or the comparison with the expected set would fail.
        for (uint16_t r = 0; r < kRegCount; ++r) f.level->setRegisterLocked(r, false);
        // A first register up to 999 is made current, so the walk must also bring the level's lock
        // parameter up to date. The other cases use 0 and skip that check.
        f.level->setCurrentRegister(CEMemReg(c.first <= 999 ? c.first : 0, 0));
        f.level->setLockRange(c.first, c.last, true);
        EXPECT_EQ(f.reported(), c.locked);
        for (uint16_t r = 0; r <= 999; ++r) {
            ASSERT_EQ(f.level->isRegisterLocked(CEMemReg(r, 0)), c.locked.count(r) != 0) << r;
        }
        if (c.first <= 999) {
            EXPECT_TRUE(f.level->getRegisterLockParam().get());
        }
    }
    Fixture f;
    // Setting the lock directly on these registers has no visible effect: they still read as
    // unlocked.
    for (uint16_t r : {1000, 1002, 1003, 1023}) {
        f.level->setRegisterLocked(r, true);
        EXPECT_FALSE(f.level->isRegisterLocked(CEMemReg(r, 0))) << r;
    }
}

TEST(EMemLevelRegistry, LockOfUsedRegistersOnly)
{
    Fixture f;
    for (uint16_t r = 0; r < kRegCount; ++r) f.level->setRegisterLocked(r, false);
    f.level->setRegisterEmpty(3, false);
    // Register 3 is the one given data, so it alone should lock; 4 lies in the range but is empty.
    // Unlike setLockRange, this walk leaves no unsaved marks.
    f.level->setLockRangeOfUsed(0, 10, true);
    EXPECT_TRUE(f.level->isRegisterLocked(CEMemReg(3, 0)));
    EXPECT_FALSE(f.level->isRegisterLocked(CEMemReg(4, 0)));
    EXPECT_TRUE(unsavedMarks(*f.master).empty());
}

TEST(EMemLevelRegistry, ForcedDuration)
{
    Fixture f;
    f.level->setCurrentRegister(CEMemReg(4, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A zero divisor or a NaN on either side must leave the scaler at 1.0 and the forced duration
    // off. A valid pair is divided: 3.0 by 2.0 gives 1.5 and turns it on.
    for (auto [a, b] : {std::pair<float, float>{2.0f, 0.0f}, {nan, 1.0f}, {1.0f, nan}}) {
        f.level->scaleForcedDuration(a, b);
        EXPECT_FLOAT_EQ(f.level->getForcedDurScaler(), 1.0f);
        EXPECT_FALSE(f.level->getForcedDurationOn().get());
    }
    f.level->scaleForcedDuration(3.0f, 2.0f);
    EXPECT_FLOAT_EQ(f.level->getForcedDurScaler(), 1.5f);
    EXPECT_TRUE(f.level->getForcedDurationOn().get());

    // A recall of a register at 1.5 turns it on, one at exactly 1.0 off.
    f.level->clearForcedDuration();
    EXPECT_FALSE(f.level->getForcedDurationOn().get());
    f.level->getForcedDurScalerParam().setRegisterValue(CEMemReg(4, 0), 1.5f);
    f.level->recallRegister(CEMemReg(4, 0));
    EXPECT_TRUE(f.level->getForcedDurationOn().get());
    f.level->recallRegister(CEMemReg(5, 0));
    EXPECT_FALSE(f.level->getForcedDurationOn().get());
}

TEST(EMemLevelRegistry, NamesAndMEs)
{
    EXPECT_STREQ(CEMemLevel::levelName(32), "Unassignable");
    EXPECT_STREQ(CEMemLevel::levelName(33), "None");
    EXPECT_STREQ(CEMemLevel::levelName(0), "ME1 Pri");
    // A level's index is not its ME number: levels 4 and 29 are both on ME 5, while level 3 is on
    // ME 6.
    Fixture four(4), twentyNine(29), three(3);
    EXPECT_TRUE(four.level->isOnME(5));
    EXPECT_TRUE(twentyNine.level->isOnME(5));
    EXPECT_FALSE(three.level->isOnME(5));
    EXPECT_TRUE(three.level->isOnME(6));
    EXPECT_FALSE(three.level->isOnME(0));
}

TEST(EMemLevelRegistry, ClearWorkingBufferResetsTheSequenceOnly)
{
    Fixture f;
    f.level->getSeqMachine().enter(eSeqState::kRunEff);
    f.level->getSeqNextRegister().set(5);
    f.level->clearWorkingBuffer(0);
    EXPECT_EQ(f.level->getSeqMachine().getState(), eSeqState::kIdle);
    EXPECT_EQ(f.level->getSeqNextRegister().get(), 5u);
}

TEST(EMemLevelRegistry, RegisterOperations)
{
    {
        SCOPED_TRACE("learn with only-if-current for another register keeps the sequence");
        Fixture f;
        f.level->setCurrentRegister(CEMemReg(2, 0));
        f.level->getSeqMachine().enter(eSeqState::kRunEff);
        f.level->setRegisterLocked(8, true);
        f.level->getEfxDissolveOn().set(true);
        // Register 8 is not the current one, so the running sequence is left alone. The learn
        // still unlocks 8 and marks it as unsaved.
        f.level->learnRegister(CEMemLearnRequest::learn(CEMemReg(8, 0), false), false, true);
        EXPECT_EQ(f.level->getSeqMachine().getState(), eSeqState::kRunEff);
        EXPECT_FALSE(f.level->isRegisterLocked(CEMemReg(8, 0)));
        // Without the dissolve flag the dissolve setting keeps its stored value.
        EXPECT_FALSE(f.level->getEfxDissolveOn().getRegisterValue(CEMemReg(8, 0)));
        EXPECT_EQ(f.reported(), std::set<uint16_t>{8});
    }
    {
        SCOPED_TRACE("learn of the current register with the dissolve settings");
        Fixture f;
        f.level->setCurrentRegister(CEMemReg(8, 0));
        f.level->getSeqMachine().enter(eSeqState::kRunEff);
        f.level->getEfxDissolveOn().set(true);
        f.level->learnRegister(CEMemLearnRequest::learn(CEMemReg(8, 0), false), true, true);
        EXPECT_EQ(f.level->getSeqMachine().getState(), eSeqState::kIdle);
        EXPECT_TRUE(f.level->getEfxDissolveOn().getRegisterValue(CEMemReg(8, 0)));
    }
    {
        SCOPED_TRACE("copy and swap reset the sequence and report their register");
        Fixture f;
        f.level->getForcedDurScalerParam().setRegisterValue(CEMemReg(3, 0), 2.0f);
        f.level->getSeqMachine().enter(eSeqState::kRunEff);
        f.level->copyRegister(CEMemReg(3, 0), CEMemReg(4, 0));
        EXPECT_EQ(f.level->getSeqMachine().getState(), eSeqState::kIdle);
        EXPECT_FLOAT_EQ(f.level->getForcedDurScalerParam().getRegisterValue(CEMemReg(4, 0)), 2.0f);
        // The copy has already put the sequence back to idle, so it is started again; otherwise
        // the check after the swap would prove nothing.
        f.level->getSeqMachine().enter(eSeqState::kRunEff);
        f.level->swapWithUndo(CEMemReg(5, 0));
        EXPECT_EQ(f.level->getSeqMachine().getState(), eSeqState::kIdle);
        // Only registers written to are marked: the copy's target 4 and the swapped 5, not the
        // source 3.
        EXPECT_EQ(f.reported(), (std::set<uint16_t>{4, 5}));
    }
}

TEST(EMemLevelRegistry, Delivery)
{
    struct Case {
        const char* name;
        uint16_t tier;
        uint16_t opType;
        uint32_t result;
        const char* printed;  // the first line's start; null: silent
    };
    const Case cases[] = {
        {"tier 1, the mapped sublevels", 1, kIOCOpTypeSetParam, kIOCOpTypeNotSupported,
         "ERROR: CEMemLevelMappedSublevels::processMsg() called with un-supported optype.\n"},
        {"tier 1, register", 1, kIOCOpTypeRegister, kIOCSuccess, nullptr},
        {"tier 2, register", 2, kIOCOpTypeRegister, kIOCTargetTIDOutOfBounds, nullptr},
        {"tier 2", 2, kIOCOpTypeSetParam, kIOCTargetTIDOutOfBounds,
         "ERROR: Message target TID out of boundsCEMemLevel::deliver()\nDID = "},
        {"tier -1", uint16_t(-1), kIOCOpTypeSetParam, kIOCTargetTIDOutOfBounds,
         "ERROR: Message target TID out of boundsCEMemLevel::deliver()\nDID = "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        CFrameMsg msg;
        msg.mOpType = c.opType;
        // The target's entry at the level's own tier depth selects what below the level receives
        // the message.
        msg.mTargetFID.mTier[f.level->getTierDepth()] = c.tier;
        // Capture starts after the fixture is built, so output from construction cannot mix with
        // what deliver prints.
        StdoutCapture out;
        EXPECT_EQ(f.level->deliver(msg), c.result);
        if (c.printed == nullptr) {
            EXPECT_EQ(out.text(), "");
        } else {
            // rfind with position 0 matches only at the start of the text, so the output after the
            // expected beginning is not compared.
            EXPECT_EQ(out.text().rfind(c.printed, 0), 0u) << out.text();
        }
    }
}

}  // namespace
