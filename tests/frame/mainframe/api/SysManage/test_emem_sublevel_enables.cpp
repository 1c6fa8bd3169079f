// The master's per-register sublevel enables in the running tree: a feature's
// sublevel placed in a level by a panel is enabled in every register through
// the master's enable parameter, and a panel's set of that parameter through
// the hub switches it out and in again.
#include <gtest/gtest.h>

#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/EMemSublevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterLevelEnables.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "features/me/FrFeatureME.h"
#include "tests/frame/mainframe/api/SysManage/EMemTreeFixture.h"
#include "tests/support/TestSupport.h"

namespace {

// Aux 36's plain identifier, as the level groups name it.
const CDeviceID kAux36(kDIDAuxVVK << 24 | 0x123);
const CDeviceID kAux35(kDIDAuxVVK << 24 | 0x122);

class SublevelEnablesOnTheTree : public EMemOnTheTree {};

TEST_F(SublevelEnablesOnTheTree, APlacedSublevelIsEnabledUntilAPanelSwitchesItOut)
{
    auto* aux = dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(35, 0));
    ASSERT_NE(aux, nullptr);
    CEMemSublevel& sublevel = aux->getAuxSublevel();
    // A panel puts the aux sublevel on level 15; every register enables it.
    panelSet(kPIDEMemLevel, kAux36, 15);
    CEMemLevel& level = *mMaster->levelAt(15);
    ASSERT_EQ(sublevel.getLevel(), &level);
    EXPECT_TRUE(sublevel.isEnabled());
    CSublevelEnableEntry* enable = mMaster->getEnableParam(sublevel.getSublevelType(), sublevel.getSublevelInstance());
    ASSERT_NE(enable, nullptr);
    {
        // Type 255 is said and looked up nowhere; one past the last aux is
        // silently none.
        testsupport::StdoutCapture quiet;
        EXPECT_EQ(mMaster->getEnableParam(255, 0), nullptr);
        EXPECT_EQ(mMaster->getEnableParam(0, 46), nullptr);
        EXPECT_EQ(quiet.text(), "getEnableParam() sublevelType out of range\n");
    }
    EXPECT_EQ(sublevel.getEnableEntry(), enable);
    for (uint16_t reg : {0, 12, 999, 1003}) EXPECT_TRUE(enable->registerValue(CEMemReg(reg, 0))) << reg;

    // A panel switches the sublevel out through its enable parameter, and
    // in again.
    const CDeviceID enableDID(kDIDEMemSublevel, 6, sublevel.getSublevelType(), sublevel.getSublevelInstance(), 0);
    panelSet(kPIDEmemEnableGroup, enableDID, 0);
    EXPECT_FALSE(sublevel.isEnabled());
    EXPECT_FALSE(enable->isEnabled());
    panelSet(kPIDEmemEnableGroup, enableDID, 1);
    EXPECT_TRUE(sublevel.isEnabled());
}

// A panel's learn at a level reaches the feature sublevel placed there: the
// sublevel holds the register, and the level's recall of it succeeds.
TEST_F(SublevelEnablesOnTheTree, ALearnAtTheLevelReachesThePlacedSublevel)
{
    auto* aux = dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(35, 0));
    ASSERT_NE(aux, nullptr);
    CEMemSublevel& sublevel = aux->getAuxSublevel();
    panelSet(kPIDEMemLevel, kAux36, 15);
    CEMemLevel& level = *mMaster->levelAt(15);
    ASSERT_EQ(sublevel.getLevel(), &level);
    ASSERT_TRUE(sublevel.isRegisterEmpty(CEMemReg(6, 0)));

    // Learn (64) of register 6 from a panel, then its recall (65).
    EXPECT_EQ(levelEvent(level, 64, {6, 0x80}), 0);
    EXPECT_FALSE(sublevel.isRegisterEmpty(CEMemReg(6, 0)));
    EXPECT_FALSE(level.isRegisterEmpty(CEMemReg(6, 0)));
    EXPECT_EQ(levelEvent(level, 65, {0, 0, 0, 1, 6, 0}), 0);
    EXPECT_EQ(level.getCurrentRegister().mRegister, 6u);
}

// Which levels and sublevels take part, as panels choose them: a level's
// enable (EmemEnableGroup_3 is level 2) reaches the master's handler, and
// the two group parameters switch every level and every sublevel.
TEST_F(SublevelEnablesOnTheTree, PanelsChooseTheLevelsAndSublevelsThatTakePart)
{
    CMasterLevelEnables& levels = mMaster->getMasterLevelStatus();
    const CDeviceID masterDID = CFrFeatureMasterEMem::masterDID(0);
    const uint32_t told = mMaster->getLevelEnableChangeCount();
    // Level 2 and its linked secondary, 27.
    panelSet(kPIDEmemEnableGroup, CDeviceID(kDIDEMemLevels, 1, 2, 0), 0);
    EXPECT_EQ(mMaster->getLevelEnableChangeCount(), told + 2);
    EXPECT_FALSE(levels.isEnabled(27));
    EXPECT_FALSE(levels.isEnabled(2));
    EXPECT_FALSE(levels.getGroupParam().get());
    EXPECT_EQ(mHub->getAppParamObject(kPIDEmemEnableGroup, masterDID.getIDValue(), kPanel), &levels.getGroupParam());
    panelSet(kPIDEmemEnableGroup, masterDID, 1);
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) EXPECT_TRUE(levels.isEnabled(id)) << id;
    EXPECT_TRUE(levels.getGroupParam().get());

    auto* aux = dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(35, 0));
    ASSERT_NE(aux, nullptr);
    CEMemSublevel& sublevel = aux->getAuxSublevel();
    panelSet(kPIDEMemLevel, kAux36, 15);
    const CDeviceID allSublevels(kDIDEMemSublevel, 6, 255, 0, 0);
    panelSet(kPIDEmemEnableGroup, allSublevels, 0);
    EXPECT_FALSE(sublevel.isEnabled());
    EXPECT_FALSE(mMaster->getSublevelEnableSet().getGroupParam().get());
    panelSet(kPIDEmemEnableGroup, allSublevels, 1);
    EXPECT_TRUE(sublevel.isEnabled());
    EXPECT_TRUE(mMaster->getSublevelEnableSet().getGroupParam().get());
}

// A panel's learn at the master stores which levels and sublevels take part;
// its recall of the register takes them back after panels switched them
// all in again.
TEST_F(SublevelEnablesOnTheTree, AMasterRegisterRecallsTheEnablesItsLearnStored)
{
    auto* aux = dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(35, 0));
    auto* other = dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(34, 0));
    ASSERT_NE(aux, nullptr);
    ASSERT_NE(other, nullptr);
    CEMemSublevel& sublevel = aux->getAuxSublevel();
    panelSet(kPIDEMemLevel, kAux36, 15);
    // Aux 35 on level 16 stays in and holds the register, learned there.
    panelSet(kPIDEMemLevel, kAux35, 16);
    ASSERT_EQ(other->getAuxSublevel().getLevel(), mMaster->levelAt(16));
    EXPECT_EQ(levelEvent(*mMaster->levelAt(16), 64, {20, 0x80}), 0);
    CMasterLevelEnables& levels = mMaster->getMasterLevelStatus();
    const CDeviceID masterDID = CFrFeatureMasterEMem::masterDID(0);
    const CDeviceID enableDID(kDIDEMemSublevel, 6, sublevel.getSublevelType(), sublevel.getSublevelInstance(), 0);
    CEMemCmdStatus& status = mMaster->getCmdStatus();

    // Level 7 and aux 36 out, then the learn of register 20.
    panelSet(kPIDEmemEnableGroup, CDeviceID(kDIDEMemLevels, 1, 7, 0), 0);
    panelSet(kPIDEmemEnableGroup, enableDID, 0);
    EXPECT_EQ(eventAt(masterDID, status, 64, {20, 0x80, 0}), 0);
    // Every level and sublevel in again.
    panelSet(kPIDEmemEnableGroup, masterDID, 1);
    panelSet(kPIDEmemEnableGroup, enableDID, 1);
    ASSERT_TRUE(levels.isEnabled(7));
    ASSERT_TRUE(sublevel.isEnabled());

    EXPECT_EQ(eventAt(masterDID, status, 65, {0, 0, 0, 1, 20, 0}), 0);
    EXPECT_FALSE(levels.isEnabled(7));
    EXPECT_FALSE(sublevel.isEnabled());
    EXPECT_TRUE(other->getAuxSublevel().isEnabled());
    for (uint32_t id : {6u, 8u, 15u, 16u}) EXPECT_TRUE(levels.isEnabled(id)) << id;
    EXPECT_FALSE(levels.getGroupParam().get());
}

// A panel switching every level in and out while the recall task walks the
// levels: both rebuild the master's register status, one at a time (the
// thread sanitizer sees the two threads meet).
TEST_F(SublevelEnablesOnTheTree, GroupSetsAndRecallWalksRebuildTheMasterOneAtATime)
{
    auto* aux = dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(35, 0));
    ASSERT_NE(aux, nullptr);
    panelSet(kPIDEMemLevel, kAux36, 15);
    const CDeviceID masterDID = CFrFeatureMasterEMem::masterDID(0);
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> sets{0};
    std::thread panel([&] {
        for (int16_t value = 0; !stop.load() || sets.load() < 20; value = int16_t(1 - value)) {
            CPISetData set(kPIDEmemEnableGroup, masterDID.getIDValue(), kSetCmdAbs, true);
            set.setInt16(value);
            set.mControlPoint = kPanel;
            mHub->handleCplMessage(&set, false);
            ++sets;
        }
    });
    for (int walk = 0; walk < 20; ++walk) {
        const uint32_t walks = mMaster->getRecallWalkCount();
        mMaster->wakeRecallTask();
        EXPECT_TRUE(testsupport::waitUntil([&] { return mMaster->getRecallWalkCount() > walks; }));
    }
    stop = true;
    panel.join();
    panelSet(kPIDEmemEnableGroup, masterDID, 1);
    EXPECT_TRUE(mMaster->getMasterLevelStatus().getGroupParam().get());
    EXPECT_TRUE(mMaster->getMasterLevelStatus().isEnabled(15));
}

}  // namespace

// An M/E mode change relinks its keyers' sublevels, the fixed ones without a
// feature too: such a sublevel has no enable entry to look up, so the change
// puts nothing on the console.
TEST_F(SublevelEnablesOnTheTree, AModeChangeRelinksTheSublevelsQuietly) {
    CFrFeatureME* me = mRoot->getME(0);
    ASSERT_NE(me, nullptr);
    for (uint16_t mode : {1, 2, 0}) {
        CPISetData set(kPIDMEMode, me->getDID().getIDValue(), kSetCmdAbs, true);
        set.setUInt16(mode);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetFID = me->getFrameID();
        msg.mTargetDID = me->getDID();
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &set;
        testsupport::StdoutCapture out;
        me->deliver(msg);
        EXPECT_EQ(testsupport::occurrences(out.text(), "sublevelType out of range"), 0u) << mode;
    }
}
