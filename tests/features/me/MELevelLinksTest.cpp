// M/E 2's parts on real levels of suite 1's master E-MEM: the suite's map
// puts the primary partition on the M/E's primary level and the secondary
// on its second level; the keyers, bus pairs and wipe generators follow
// their partitions when the M/E refreshes, and the sublevels' enables reach
// the transitions' element masks. A keyer transform's sublevel is reached
// through the tree at the transform's tier 6.
#include <gtest/gtest.h>

#include <string>

#include "api/cpi/FrameMsg.h"
#include "features/me/MEModeParam.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "features/me/FrFeatureBkgdBusPair.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/me/FrFeaturePartition.h"
#include "features/subfeatures/FrFeatureComplexWipe.h"
#include "features/subfeatures/FrFeatureKeyerWipe.h"
#include "features/transform/FrFeatureTEKeyerTransform.h"
#include "nv/PISetData.h"
#include "tests/features/me/BusTestSupport.h"
#include "transitions/MainRamp.h"

namespace {

using namespace bustest;

// M/E 2's levels in the suite's fresh level groups: primary 1, secondary
// 26.
constexpr uint32_t kLevelOf[2] = {1, 26};
class MELevelLinks : public BusFixture {
protected:
    MELevelLinks() : me(*mRoot->getME(1)) { relinkAll(); }
    void relinkAll()
    {
        testsupport::StdoutCapture out;
        for (uint32_t p = 0; p < 2; ++p) me.getPartition(p)->getSublevel().relinkLevel();
        me.refreshMEState();
    }
    CEMemLevel* level(uint32_t p) { return mRoot->getMasterEMem(0)->levelAt(kLevelOf[p]); }
    void setMode(int16_t mode)
    {
        testsupport::StdoutCapture out;
        me.setModeChecked(mode);
        ASSERT_EQ(me.getModeParam().get(), mode);
    }
    // A panel's set of the keyer's level assignment, through the M/E.
    void assignLevel(CFrFeatureKeyer& keyer, uint16_t partition)
    {
        CPISetData set(kPIDMELevelAssign, keyer.getDID().getIDValue(), kSetCmdAbs, true);
        set.setUInt16(partition);
        testsupport::StdoutCapture out;
        me.getObjMap().processSetMessage(&set);
        ASSERT_EQ(keyer.getLevelAssign(), int16_t(partition));
    }

    CFrFeatureME& me;
};

TEST_F(MELevelLinks, AKeyerMovedToTheSecondPartitionTakesItsPartsAlong)
{
    ASSERT_NE(level(0), nullptr);
    ASSERT_NE(level(1), nullptr);
    ASSERT_EQ(me.getPartition(0)->getLevel(), level(0));
    ASSERT_EQ(me.getPartition(1)->getLevel(), level(1));
    setMode(3);
    CFrFeatureKeyer& keyer = *me.getKeyer(0);
    auto levels = [&] {
        return std::string(keyer.getSublevel().getLevel() == level(1) ? "2" : "1") +
               (keyer.getTEChannel().getSublevel()->getLevel() == level(1) ? "2" : "1") +
               (keyer.getKeyerWipe().getSublevel()->getLevel() == level(1) ? "2" : "1");
    };
    ASSERT_NE(keyer.getSublevel().getLevel(), nullptr);
    EXPECT_EQ(levels(), "111");
    assignLevel(keyer, 1);
    EXPECT_EQ(levels(), "222") << "keyer, its transform, its wipe";
    EXPECT_EQ(keyer.getTEChannel().getEMemLevel(), level(1));
    assignLevel(keyer, 0);
    EXPECT_EQ(levels(), "111");
    // Out of the split mode every keyer is the primary partition's.
    assignLevel(keyer, 1);
    setMode(0);
    EXPECT_EQ(levels(), "111");
}

// Custom action 3 through the tree: the level that holds M/E 2's register
// 5. Once a keyframe is stored there, the mode the register holds decides,
// whatever the current mode: a split register is the master level that
// partition 2's level maps to, a one-level register partition 1's level.
TEST_F(MELevelLinks, TheLevelThatHoldsARegisterFollowsTheModeItHolds)
{
    const CEMemReg r5(5, 0);
    const auto holder = [&] {
        CEMemLevel* answer = nullptr;
        CEMemLevel* second = nullptr;
        CMERegisterLevelQuery query;
        query.mRegister = r5;
        query.mLevel = &answer;
        query.mSecondLevel = &second;
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = 3;
        msg.mTargetDID = me.getDID();
        msg.mResolveTarget = 1;
        msg.mReturnData = &query;
        msg.mReturnType = kMsgReturnFeature;
        EXPECT_EQ(ResourceMgr::instance()->deliver(msg), uint32_t(kIOCSuccess));
        EXPECT_EQ(second, level(1));
        return answer;
    };
    EXPECT_EQ(holder(), level(1)) << "no keyframe: partition 2's";
    CStoreCmd store;
    store.mRegister = r5;
    store.mTime = 0.0f;
    store.apply(me.getMESublevel());
    ASSERT_EQ(store.getResult(), 0);
    me.getModeParam().setRegisterValue(r5, CMEModeParam::kSplit);
    EXPECT_EQ(holder(), level(1));
    setMode(CMEModeParam::kSplit);
    me.getModeParam().setRegisterValue(r5, 0);
    EXPECT_EQ(holder(), level(0));
}

TEST_F(MELevelLinks, TheWipeGeneratorsFollowTheMode)
{
    auto levels = [&] {
        std::string s;
        for (int k = 0; k < CFrFeatureME::kNumComplexWipes; ++k)
            s += me.getComplexWipeGen(k)->getSublevel().getLevel() == level(1) ? "2" : "1";
        return s;
    };
    ASSERT_NE(me.getComplexWipeGen(0)->getSublevel().getLevel(), nullptr);
    EXPECT_EQ(levels(), "1111");
    setMode(3);
    EXPECT_EQ(levels(), "1122");
    setMode(0);
    EXPECT_EQ(levels(), "1111");
}

// A sublevel's enable on its level decides its bit in the element mask of
// its partition's transition.
TEST_F(MELevelLinks, SublevelEnablesSetTheElementMask)
{
    CFrFeatureBkgdBusPair& ab = *me.getBusPair(0);
    CFrFeatureBkgdBusPair& u1u2 = *me.getBusPair(1);
    const struct Row {
        const char* name;
        CEMemSublevel& sublevel;
        uint32_t partition;
        uint16_t bit;
    } rows[] = {
        {"keyer 2", me.getKeyer(1)->getSublevel(), 0, 0x4},
        {"keyer 5", me.getKeyer(4)->getSublevel(), 0, 0x80},
        {"A/B", ab.getSublevel(), 0, 0x1},
        {"U1/U2", u1u2.getSublevel(), 1, 0x1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_NE(r.sublevel.getLevel(), nullptr);
        CEMemLevel& on = *r.sublevel.getLevel();
        on.getSublevelEnables().add(CSublevelEnables::key(r.sublevel.getSublevelType(), r.sublevel.getSublevelInstance()));
        relinkAll();
        const CMETransitionElements& elements = me.getMainRamp(r.partition)->getElements();
        r.sublevel.setEnable(true);
        EXPECT_EQ(elements.getMask() & r.bit, r.bit);
        r.sublevel.setEnable(false);
        EXPECT_EQ(elements.getMask() & r.bit, 0) << "disabled";
        EXPECT_EQ(elements.getMask() | r.bit, 0xFFFF) << "only its own bit";
        r.sublevel.setEnable(true);
        EXPECT_EQ(elements.getMask(), 0xFFFF);
    }
}

TEST_F(MELevelLinks, AKeyerTransformsSublevelIsReachedAtItsTier6)
{
    for (int k : {0, 3}) {
        CFrFeatureTEKeyerTransform& te = me.getKeyer(k)->getTEChannel();
        const struct Row {
            uint16_t tier;
            uint32_t result;
            uint32_t did;
        } rows[] = {
            {0, kIOCRegisterSubMapOnly, te.getDID().getIDValue()},
            {2, kIOCRegisterSubMapOnly, te.getLight(0).getDID().getIDValue()},
            {6, kIOCRegisterSubMapOnly, te.getSublevel()->getDID().getIDValue()},
            {7, kIOCTargetTIDOutOfBounds, 0},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE("keyer " + std::to_string(k) + " tier " + std::to_string(r.tier));
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeRegister;
            msg.mRouteLocal = 1;
            msg.mTargetFID = r.tier == 0 ? te.getFrameID() : CFrameID(te.getFrameID(), r.tier);
            testsupport::StdoutCapture out;
            EXPECT_EQ(mRoot->deliver(msg), r.result);
            EXPECT_EQ(out.text(), "");
            if (r.did != 0) {
                EXPECT_EQ(msg.mTargetDID.getIDValue(), r.did);
            }
        }
    }
}

}  // namespace
