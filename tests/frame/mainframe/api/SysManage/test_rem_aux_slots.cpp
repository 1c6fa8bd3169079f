// The remote aux panel slots on the whole tree: the mapping pool's connect
// of the root's construction and of the system start reaches every slot
// through the root and the directory, and a panel's set of its control
// surface goes to the root and the directory and back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/PeripheralSetup.h"
#include "config/RemAuxDevice.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/RemAuxMappingPool.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"
#include "suite/RemAuxButtonToBusPrefs.h"
#include "tests/support/TestSupport.h"

namespace {

class RemAuxOnTheTree : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mBuildText = build.text();
        ASSERT_NE(mRoot->getSystemConfig(), nullptr);
        ASSERT_NE(mRoot->getRemAuxMappingPool(), nullptr);
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    CRemAuxDevice* slot(int i) {
        return dynamic_cast<CRemAuxDevice*>(mRoot->getSystemConfig()->getPeripheralSetup().getRemAuxDeviceAt(i));
    }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    std::string mBuildText;
};

TEST_F(RemAuxOnTheTree, TheConstructionsConnectReachesEverySlot) {
    EXPECT_EQ(testsupport::occurrences(mBuildText, "connectMaps() failed"), 0u) << mBuildText;
    CRemAuxMappingPool* pool = mRoot->getRemAuxMappingPool();
    for (int i = 0; i < CPeripheralSetup::kNumRemAux; ++i) {
        SCOPED_TRACE(i);
        CRemAuxDevice* s = slot(i);
        ASSERT_NE(s, nullptr);
        CRemAuxMaps* maps = pool->getMaps(i);
        ASSERT_NE(maps, nullptr);
        EXPECT_EQ(s->getButtonToSourceMapping(), maps->getButtonToSourceMap());
        EXPECT_EQ(s->getJsoToSourceMapping(), maps->getJsoToSourceMap());
        maps->getButtonBusMap(34)->setAuxBusID(uint16_t(200 + i));
        EXPECT_EQ(s->getButtonBus(34), 200 + i);
    }
}

TEST_F(RemAuxOnTheTree, APanelsSurfaceSetRoundTripsThroughTheRoot) {
    CRemAuxDevice* s = slot(5);
    ASSERT_NE(s, nullptr);
    // The panel's set through the system configuration's registry.
    CPISetData data(kPIDCtrlSurfaceNumber, 0x40000057u, kSetCmdAbs, true);
    data.setUInt16(1);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = CDeviceID(0x40000057u);
    msg.mSetData = &data;
    msg.mDataType = kMsgDataSetData;
    testsupport::StdoutCapture out;
    EXPECT_EQ(mRoot->getSystemConfig()->processMsg(msg), uint32_t(kIOCSuccess));
    EXPECT_TRUE(s->isCtrlSurface1());
    // A surface the directory refuses leaves it.
    EXPECT_EQ(s->assignRemoteAuxInstance(2), uint32_t(kIOCSuccess));
    EXPECT_TRUE(s->isCtrlSurface1());
    EXPECT_EQ(s->assignRemoteAuxInstance(0), uint32_t(kIOCSuccess));
    EXPECT_FALSE(s->isCtrlSurface1());
    const std::string text = out.text();
    EXPECT_EQ(testsupport::occurrences(text, "failed to deliver"), 0u) << text;
}

}  // namespace
