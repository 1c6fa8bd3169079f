// The master's level enables as the master uses them: each M/E's two levels
// linked from the start, the enables a register stores with a learn and
// takes back with a recall, and the command status that an enable change
// sets back to OK.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MEGroup.h"
#include "emem/MasterLevelEnables.h"
#include "tests/support/TestSupport.h"

namespace {

std::unique_ptr<CFrFeatureMasterEMem> makeMaster()
{
    return std::make_unique<CFrFeatureMasterEMem>(CFrFeatureMasterEMem::masterDID(0), CFrameID());
}

// The recall waits for the field work, run here.
uint32_t recall(CFrFeatureMasterEMem& master, uint32_t reg)
{
    std::atomic<uint32_t> result{99};
    std::thread command([&] { result = master.recallRegister(CEMemReg(reg, 0), false, false, false, 0); });
    for (int field = 0; result == 99 && field < 100000; ++field) master.DoEMem();
    command.join();
    return result;
}

std::set<uint32_t> enabledLevels(CFrFeatureMasterEMem& master)
{
    std::set<uint32_t> on;
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) {
        if (master.getMasterLevelStatus().isEnabled(id)) on.insert(id);
    }
    return on;
}

std::set<uint32_t> allBut(std::set<uint32_t> off)
{
    std::set<uint32_t> on;
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) {
        if (off.count(id) == 0) on.insert(id);
    }
    return on;
}

// M/E m's primary level m - 1 and secondary 24 + m: switching either
// switches both, and the master hears of both; the eDPM's two stay apart.
TEST(MasterLevelEnablesInUse, EachMEsTwoLevelsAreLinkedFromTheStart)
{
    auto master = makeMaster();
    for (uint32_t m = 1; m <= 5; ++m) {
        SCOPED_TRACE(m);
        CLevelEnableParam* primary = master->getLevelEnable(m - 1);
        CLevelEnableParam* secondary = master->getLevelEnable(24 + m);
        ASSERT_NE(primary, nullptr);
        EXPECT_EQ(primary->getPartner(), secondary);
        EXPECT_EQ(secondary->getPartner(), primary);
        const uint32_t told = master->getLevelEnableChangeCount();
        master->getMasterLevelStatus().setEnableById(m % 2 != 0 ? m - 1 : 24 + m, false);
        EXPECT_FALSE(primary->isEnabled());
        EXPECT_FALSE(secondary->isEnabled());
        EXPECT_EQ(master->getLevelEnableChangeCount(), told + 2);
    }
    EXPECT_EQ(master->getLevelEnable(5)->getPartner(), nullptr);
    EXPECT_EQ(master->getLevelEnable(30)->getPartner(), nullptr);
    master->getMasterLevelStatus().setEnableById(5, false);
    EXPECT_TRUE(master->getMasterLevelStatus().isEnabled(30));
}

// A learn stores which levels take part; a recall gives every level that
// takes part the register's enable, so a level switched out stays out. With
// auto recall off the enables stay as the panels set them.
TEST(MasterLevelEnablesInUse, ALearnStoresTheEnablesAndARecallTakesThemBack)
{
    auto master = makeMaster();
    testsupport::StdoutCapture quiet;
    CMasterLevelEnables& enables = master->getMasterLevelStatus();
    enables.setEnableById(7, false);
    enables.setEnableById(2, false);  // and 27 with it
    master->learnRegister(CEMemReg(10, 0), false, 1.0f);
    enables.setAll(true);
    master->learnRegister(CEMemReg(11, 0), false, 1.0f);
    for (uint32_t id : {2u, 7u, 27u}) EXPECT_FALSE(master->getLevelEnable(id)->registerValue(CEMemReg(10, 0))) << id;
    EXPECT_TRUE(master->getLevelEnable(3)->registerValue(CEMemReg(10, 0)));
    EXPECT_EQ(enabledLevels(*master), allBut({}));

    struct Step {
        uint32_t reg;
        std::set<uint32_t> off;
    };
    const Step steps[] = {
        {10, {2, 7, 27}},
        // Every level that is out stays out.
        {11, {2, 7, 27}},
    };
    for (const Step& step : steps) {
        recall(*master, step.reg);
        EXPECT_EQ(enabledLevels(*master), allBut(step.off)) << step.reg;
    }

    enables.setAll(true);
    master->getAutoRecallParam().set(false);
    recall(*master, 10);
    EXPECT_EQ(enabledLevels(*master), allBut({}));

    // A clear leaves the register enabling no level.
    master->clearRegisters(11, 11, true);
    for (uint32_t id : {0u, 3u, 30u}) EXPECT_FALSE(master->getLevelEnable(id)->registerValue(CEMemReg(11, 0))) << id;
    EXPECT_TRUE(master->getLevelEnable(3)->registerValue(CEMemReg(12, 0)));
}

// A panel's change of a level or a sublevel enable: every panel's command
// status of the master reads OK again, each copy counting the change.
TEST(MasterLevelEnablesInUse, AnEnableChangeSetsTheCommandStatusBackToOK)
{
    auto master = makeMaster();
    CEMemCmdStatus& status = master->getCmdStatus();
    const CSublevelEnables::Entry sublevel = *master->getSublevelEnableSet().entries().begin();
    const struct {
        const char* what;
        std::function<void()> change;
    } changes[] = {
        {"level", [&] { master->getMasterLevelStatus().setEnableById(12, false); }},
        {"sublevel", [&] { sublevel.second->setEnable(false); }},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        for (uint16_t cp : {2, 5}) {
            status.addControlPoint(cp);
            status.set(cp, 8);
        }
        const uint16_t before = status.getChangeCount(5);
        change.change();
        for (uint16_t cp : {2, 5}) EXPECT_EQ(status.get(cp), 0) << cp;
        EXPECT_NE(status.getChangeCount(5), before);
    }
}

}  // namespace
