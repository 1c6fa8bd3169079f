// The master's further level commands: links, clearing a register
// sequence, the register lock, put and get register and clearing the
// working buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "nv/ListItemsResources.h"
#include "nv/PIListData.h"

namespace {

// Level 0 (ME1 Pri) enabled in the master's enables.
std::unique_ptr<CFrFeatureMasterEMem> makeMasterWithLevel0()
{
    auto master = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    master->getMasterLevelStatus().set(0, true);
    return master;
}

uint16_t masterLink(CFrFeatureMasterEMem& master, uint32_t reg)
{
    return master.getSeqNextRegisterParam().getRegisterValue(CEMemReg(reg, 0));
}

// Links reach the master's own tables and the enabled levels; 1023 has no
// link.
TEST(MasterEMemCommands, AddAndRemoveLink)
{
    auto master = makeMasterWithLevel0();
    CEMemLevel* level = master->levelAt(0);
    master->addLink(CEMemReg(5, 0), CEMemReg(9, 0), 2.5f);
    EXPECT_EQ(masterLink(*master, 5), 9u);
    EXPECT_FLOAT_EQ(master->getSeqDelayParam().getRegisterValue(CEMemReg(5, 0)), 2.5f);
    EXPECT_EQ(level->getSeqNextRegister().getRegisterValue(CEMemReg(5, 0)), 9u);

    master->removeLink(CEMemReg(5, 0));
    EXPECT_EQ(masterLink(*master, 5), kRegNone);
    EXPECT_EQ(level->getSeqNextRegister().getRegisterValue(CEMemReg(5, 0)), kRegNone);

    master->addLink(gEMemRegNone, CEMemReg(9, 0), 1.0f);
    master->removeLink(gEMemRegNone);
    EXPECT_EQ(master->getSeqNextRegisterParam().get(), kRegNone);
}

// 998 to 1 clears the links of 998, 999, 0 and 1 and keeps 997 and 2; the
// current register's link is read again; a range naming 1023 clears
// nothing.
TEST(MasterEMemCommands, ClearRegisterSequenceWraps)
{
    auto master = makeMasterWithLevel0();
    for (uint32_t r : {997u, 998u, 999u, 0u, 1u, 2u}) master->addLink(CEMemReg(r, 0), CEMemReg(50, 0), 0.0f);
    master->getMasterRegisterParam().set(0);
    master->getSeqNextRegisterParam().set(50);

    master->clearRegisterSequence(1023, 1);
    EXPECT_EQ(masterLink(*master, 998), 50u);

    const uint32_t refreshes = master->getLevelRefreshCount();
    master->clearRegisterSequence(998, 1);
    for (uint32_t r : {998u, 999u, 0u, 1u}) EXPECT_EQ(masterLink(*master, r), kRegNone) << r;
    for (uint32_t r : {997u, 2u}) EXPECT_EQ(masterLink(*master, r), 50u) << r;
    EXPECT_EQ(master->getSeqNextRegisterParam().get(), kRegNone);
    EXPECT_GT(master->getLevelRefreshCount(), refreshes);
    EXPECT_TRUE(master->isReady());
    EXPECT_FALSE(master->getMasterTimeline().isHeld());
}

// The levels lock and unlock the register; "Reg_Locked" of the master's
// current register follows; 1023 is refused.
TEST(MasterEMemCommands, RegisterLock)
{
    auto master = makeMasterWithLevel0();
    CEMemLevel* level = master->levelAt(0);
    // The current register holds data: the master's own flag follows it.
    master->learnRegister(CEMemReg(5, 0), false, 0.0f);
    ASSERT_FALSE(master->isMasterRegisterEmpty(CEMemReg(5, 0)));
    EXPECT_TRUE(master->registerLock(CEMemReg(5, 0), CEMemReg(5, 0), 1, 0));
    EXPECT_TRUE(level->isRegisterLocked(CEMemReg(5, 0)));
    EXPECT_TRUE(master->getRegLockedParam().getRegisterValue(CEMemReg(5, 0)));
    EXPECT_TRUE(master->isRegLocked(5));

    EXPECT_TRUE(master->registerLock(CEMemReg(5, 0), CEMemReg(5, 0), 0, 0));
    EXPECT_FALSE(level->isRegisterLocked(CEMemReg(5, 0)));
    EXPECT_FALSE(master->isRegLocked(5));

    EXPECT_FALSE(master->registerLock(gEMemRegNone, CEMemReg(5, 0), 1, 0));
    EXPECT_FALSE(master->isRegLocked(5));

    // Another register than the current one: the levels lock it, the
    // master's own flag stays off.
    EXPECT_TRUE(master->registerLock(CEMemReg(7, 0), CEMemReg(7, 0), 1, 0));
    EXPECT_TRUE(level->isRegisterLocked(CEMemReg(7, 0)));
    EXPECT_FALSE(master->getRegLockedParam().getRegisterValue(CEMemReg(7, 0)));
    // Current and holding data, it is locked at the master as well, and a
    // panel's name edit of it is not admitted.
    master->learnRegister(CEMemReg(7, 0), false, 0.0f);
    EXPECT_TRUE(master->registerLock(CEMemReg(7, 0), CEMemReg(7, 0), 1, 0));
    EXPECT_TRUE(master->getRegLockedParam().getRegisterValue(CEMemReg(7, 0)));
    EXPECT_FALSE(master->getRegLockedParam().getRegisterValue(CEMemReg(5, 0)));
    EXPECT_FALSE(master->admitsNameEdit(CEMemReg(7, 0)));
    EXPECT_TRUE(master->admitsNameEdit(CEMemReg(5, 0)));
    for (uint32_t r : {5u, 7u}) {
        CpiListData edit(int32_t(kLIDEMEMNames), 1, master->getDID(), kListCmdModify, 0);
        auto* item = new CListItemEMEMNames();
        item->setRegNum(r);
        item->setName("Wide");
        edit.setItem(item);
        EXPECT_TRUE(master->setList(nullptr, &edit));
    }
    EXPECT_TRUE(master->getNameItem(5)->isValid());
    EXPECT_FALSE(master->getNameItem(7)->isValid());

    // A learn leaves no "Reg_Locked" behind, at the current register or the
    // learned one, even when a file load of the current register set it.
    CRegParamCurRegBool& regLocked = master->getRegLockedParam();
    for (uint16_t current : {uint16_t(5), kRegNone}) {
        master->getMasterRegisterParam().set(current);
        regLocked.setRegisterValue(CEMemReg(5, 0), true);
        regLocked.set(true);
        master->regOpLearn(CEMemLearnRequest::learn(CEMemReg(8, 0), false));
        EXPECT_FALSE(regLocked.getRegisterValue(CEMemReg(8, 0))) << current;
        EXPECT_EQ(regLocked.getRegisterValue(CEMemReg(5, 0)), current == kRegNone) << current;
        EXPECT_FALSE(regLocked.get()) << current;
    }
}

// A store into a register that held data leaves the master's name and
// comment of it alone, unless the request asks for all settings.
TEST(MasterEMemCommands, StoreWithAllTakesTheNameAndComment)
{
    for (uint8_t all : {uint8_t(0), uint8_t(1)}) {
        SCOPED_TRACE(int(all));
        auto master = makeMasterWithLevel0();
        master->getCurRegNameParam().set("Wide");
        master->getRegCommentParam().set("Shot");
        CEMemLearnRequest store(CEMemLearnRequest::kStore, CEMemReg(6, 0), false, gEMemRegNone);
        store.mAll = all;
        master->regOpLearn(store);
        EXPECT_EQ(master->getRegisterName(CEMemReg(6, 0)), all != 0 ? "Wide" : "");
        EXPECT_EQ(master->getRegCommentParam().getRegisterValue(CEMemReg(6, 0)), all != 0 ? "Shot" : "");
        EXPECT_EQ(store.mLevelSettings, 0);
        EXPECT_FALSE(master->isMasterRegisterEmpty(CEMemReg(6, 0)));
    }
}

// Put and get register are framed like the master's other commands; 1023
// is neither put nor got.
TEST(MasterEMemCommands, PutAndGetRegister)
{
    auto master = makeMasterWithLevel0();
    const uint32_t refreshes = master->getLevelRefreshCount();
    master->putRegister(gEMemRegNone);
    master->getRegister(gEMemRegNone);
    EXPECT_EQ(master->getLevelRefreshCount(), refreshes);

    master->putRegister(CEMemReg(7, 0));
    EXPECT_EQ(master->getLevelRefreshCount(), refreshes + 1);
    master->getRegister(CEMemReg(7, 0));
    EXPECT_EQ(master->getLevelRefreshCount(), refreshes + 2);
    EXPECT_TRUE(master->isReady());
    EXPECT_FALSE(master->getMasterTimeline().isHeld());
}

// Clearing the working buffer holds the sender until a field has run, also
// when no level is enabled.
TEST(MasterEMemCommands, ClearWorkingBufferWaitsForTheField)
{
    auto master = std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) master->getMasterLevelStatus().set(id, false);
    const uint32_t fields = master->getDoEMemCount();
    std::atomic<bool> done{false};
    std::atomic<uint32_t> fieldsSeen{0};
    std::thread command([&] {
        master->clearWorkingBuffer(0);
        fieldsSeen = master->getDoEMemCount();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        master->DoEMem();
        std::this_thread::yield();
    }
    const bool finished = done.load();
    // A command that did not return is let go before the master goes.
    while (!done) master->DoEMem();
    command.join();
    EXPECT_TRUE(finished);
    EXPECT_GT(fieldsSeen.load(), fields);
    EXPECT_TRUE(master->isReady());
    EXPECT_FALSE(master->getMasterTimeline().isHeld());
}

TEST(MasterEMemCommands, LevelKindFilter)
{
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) {
        EXPECT_EQ(CFrFeatureMasterEMem::isLevelKindAccepted(id), id != 5 && id != 30) << id;
    }
}

}  // namespace
