// Tally in the application's tree: the resource manager's field step runs
// it over the real M/Es, mapped outputs and relay images.
#include <gtest/gtest.h>

#include "api/cpi/PIDs.h"
#include "devices/tally/FrameTallyCalc.h"
#include "devices/tally/FrameTallyMgr.h"
#include "devices/tally/TallyContribs.h"
#include "devices/tally/TallyFeatureME.h"
#include "config/AuxBus.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "emem/RegParamLeaves.h"
#include "features/me/FrFeatureBkgd.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/transform/FrFeatureTEKeyerTransform.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "tests/devices/tally/TallyFixture.h"
#include "tests/support/TestSupport.h"

namespace {

class TallyTree : public ::testing::Test {
protected:
    TallyTree() {
        tallytest::makeHostIfImages();
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
    }
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

TEST_F(TallyTree, FieldStepTalliesTheTreeAndDrivesTheRelays) {
    CFrameTallyMgr* mgr = mRoot->getTallyMgr();
    ASSERT_NE(mgr, nullptr);
    // The M/Es' hardware as the HAL's field routine finds it.
    for (int me = 0; me < 5; ++me) mRoot->getME(me)->setPresent(true);
    CFrFeatureBus& bkgdA = mRoot->getME(3)->getBkgd(0)->getBus();
    ASSERT_FALSE(bkgdA.isOnAir());
    mRoot->runTally();

    // Suite 1's on-air calculation: M/E 4's outputs, black on its
    // background A, whose bus is told it is on air.
    const tally::Result& onAir = mgr->getCalc(1)->getResult();
    for (int node : {115, 116, 117, 118, 136, 147 + 48 + 12}) EXPECT_TRUE(onAir.n[node]) << node;
    EXPECT_TRUE(bkgdA.isOnAir());
    // The six keyers as built (opaque, neither matte fill nor video key)
    // use both their fill and their key.
    const uint8_t* record = mgr->getMEContrib(3)->record().bytes();
    EXPECT_EQ(record[3], 0x3F);
    EXPECT_EQ(record[5], 0x3F);
    // The mapped outputs carry what the destination table gives tally.
    for (uint32_t o = 1; o <= 8; ++o)
        EXPECT_EQ(mgr->getOutputGroup(0)->record().bytes()[3 + o], uint8_t(getDestinationTallySource(uint16_t(o))))
            << o;

    // Relay 1 is given source 136 through the tree.
    CPISetData data(kPIDRelayNum, tallytest::blockDID(0, 1).getIDValue(), 0, true);
    data.setUInt16(136);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = tallytest::blockDID(0, 1);
    msg.mTargetFID = mgr->getFrameID();
    msg.mDataType = kMsgDataSetData;
    msg.mSetData = &data;
    msg.mRouteLocal = 1;
    EXPECT_EQ(mRoot->deliver(msg), kIOCSuccess);
    EXPECT_EQ(tallytest::hostIfWord(0, 4) & 1u, 0u);
    mRoot->runTally();
    EXPECT_EQ(tallytest::hostIfWord(0, 4) & 1u, 1u) << "relay 1 on";
}

// Only an active M/E counts: one whose hardware the HAL does not find
// adds nothing to tally, its buses are not told they are on air, and it
// counts again once its board is back.
TEST_F(TallyTree, AnInactiveMEAddsNothing) {
    CFrameTallyMgr* mgr = mRoot->getTallyMgr();
    ASSERT_NE(mgr, nullptr);
    for (int me = 0; me < 5; ++me) mRoot->getME(me)->setPresent(me != 3);
    CFrFeatureBus& bkgdA = mRoot->getME(3)->getBkgd(0)->getBus();
    mRoot->runTally();
    // Its outputs are still the calculation's roots, but nothing reaches
    // black on its background A through them.
    const tally::Result& onAir = mgr->getCalc(1)->getResult();
    for (int node : {136, 147 + 48 + 12}) EXPECT_FALSE(onAir.n[node]) << node;
    EXPECT_FALSE(mgr->getMEContrib(3)->isMEActive());
    EXPECT_FALSE(bkgdA.isOnAir());
    EXPECT_EQ(mgr->getMEContrib(3)->record().bytes()[3], 0) << "no keyer use is recorded";

    mRoot->getME(3)->setPresent(true);
    mRoot->runTally();
    EXPECT_TRUE(mgr->getCalc(1)->getResult().n[136]);
    EXPECT_TRUE(bkgdA.isOnAir());
}

// An aux bus that the configuration routes through a DVE input channel 0 to
// 3 takes that external-DPM channel: tally gives its buses that channel's
// on-air state (off, as nothing puts the external DPM's outputs on air).
// Other routings take none.
TEST_F(TallyTree, AnAuxBusRoutedToAnExternalDpmChannelFollowsIt) {
    CSystemConfig* config = mRoot->getSystemConfig();
    const struct {
        int bus;
        int16_t outputType;
        int16_t channel;
        int32_t expected;
    } cases[] = {{3, 1, 2, 2}, {4, 1, 0, 0}, {5, 0, 2, -1}, {6, 1, 8, -1}, {7, 1, 4, -1}};
    for (const auto& c : cases) {
        CAuxBus* aux = config->getAuxBus(c.bus);
        aux->getOutputTypeParam().set(c.outputType);
        aux->getChannelParam().set(c.channel);
        int32_t channel = -1;
        EXPECT_EQ(mRoot->isAuxFedByExternalDpm(c.bus, channel) ? channel : -1, c.expected) << c.bus;
    }
    int32_t channel = -1;
    EXPECT_FALSE(mRoot->isAuxFedByExternalDpm(46, channel));

    for (int bus : {3, 5}) {
        auto* feature = dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(bus, 0));
        ASSERT_NE(feature, nullptr);
        feature->getOnAirParam().set(true);
    }
    mRoot->runTally();
    EXPECT_FALSE(dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(3, 0))->getOnAirParam().get());
    EXPECT_TRUE(dynamic_cast<CFrFeatureAuxVVKBus*>(mRoot->hcGetAuxVVKBus(5, 0))->getOnAirParam().get())
        << "a bus of no channel is left to the rest of tally";
}

// Tally's view of an M/E answers each keyer's full-raster state from that
// keyer's own transform parameter, and follows it.
TEST_F(TallyTree, TheMEViewAnswersEachKeyersFullRaster) {
    CFrFeatureME* me = mRoot->getME(1);
    CTallyFeatureME view(me);
    const auto fullRaster = [&](int k) {
        return static_cast<CRegParamBool*>(me->getKeyer(k)->getTEChannel().findParam(kPIDTEFullRasterOn));
    };
    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) {
        ASSERT_NE(fullRaster(k), nullptr) << k;
        EXPECT_FALSE(view.isFullRaster(k)) << k;
    }
    fullRaster(2)->set(true);
    for (int k = 0; k < CFrFeatureME::kNumKeyers; ++k) EXPECT_EQ(view.isFullRaster(k), k == 2) << k;
    fullRaster(2)->set(false);
    EXPECT_FALSE(view.isFullRaster(2));
    EXPECT_FALSE(view.isFullRaster(CFrFeatureME::kNumKeyers)) << "no such keyer";
}

}  // namespace
