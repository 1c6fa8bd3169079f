// Router control in the running program: the configured router address
// reaches a router on a loopback address, the field task drives its
// polling, a panel's take of a router-fed source goes out and the router's
// status names the source, and a level-1 protection follows the tally's
// on-air report. A panel learns a router memory and recalls it: the
// recall thread takes the learned router source again.
#include <gtest/gtest.h>

#include "api/cpi/PIDs.h"
#include "config/RouterDevice.h"
#include "config/SystemConfig.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "frame/CorvantaFrame.h"
#include "frame/FrameMain.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/MeBoard.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"
#include "nv/ListItemsResources.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "platform/rtos.h"
#include "sim/FrameHardware.h"
#include "suite/RouterSuitePreference.h"
#include "tests/devices/router/FakeRouter.h"
#include "tests/frame/StartedFrame.h"
#include "tests/frame/api/HardwareSupport/AsAtARestart.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::routerPort;

struct RouterInFrame : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    testsupport::SettingsGuard settings{
        {"port_offset", std::to_string(testsupport::uniquePortOffset()).c_str()},
        {"ravelnet_request_port", std::to_string(testsupport::ravelnetRequestPort()).c_str()},
        {"ravelnet_reply_port", std::to_string(testsupport::ravelnetReplyPort()).c_str()},
        {"address_map", "10.1.1.5=127.0.0.5"},
        {"router_port", std::to_string(routerPort()).c_str()}};
    testframe::StartedFrame running;
    void SetUp() override {
        hw.install();
        testsupport::writeStandInImages(drive, meBoardImageFileNames());
        testsupport::freshChassisMemory(hw);
        CChassisInfoServices::forgetLatchedBootSwitch();
        CMainHal::resetInstance();
    }
    void TearDown() override {
        // The frame ends before the HAL and the hardware it drives, also
        // when the test gave up early.
        EXPECT_TRUE(running.stop());
        EXPECT_TRUE(testsupport::forgetHardwareAsAtARestart(10000));
        CMainHal::resetInstance();
        platform::resetNetworkDevice();
        CChassisInfoServices::forgetLatchedBootSwitch();
    }
};

TEST_F(RouterInFrame, PanelTakesReachTheRouterAndProtectionFollowsOnAir) {
    routertest::FakeRouter peer("127.0.0.5", routerPort(), routertest::answerAll);
    ASSERT_TRUE(peer.isBound());
    testsupport::StdoutCapture start;
    running.reset(frameStart());
    CCorvantaFrame* f = static_cast<CCorvantaFrame*>(running.get());
    ASSERT_NE(f, nullptr);
    CSysResourceMgr* root = f->getStartupObject()->getResourceMgr();
    ASSERT_TRUE(testsupport::waitUntil([&] { return root->isIOCReady(); }));
    ASSERT_TRUE(start.waitFor("Router: send thread started.\n", 30000));
    // The sources fetched their protection levels from the suite profiles.
    const std::string started = start.text();
    EXPECT_EQ(started.find("attempted to fetch a new value from suiteProfile and failed"), std::string::npos);
    CSystemConfig* config = root->getSystemConfig();
    CSuiteComm* hub = root->getSuiteComm(0);
    CFrFeatureLogicalRouter* router = root->getRouter();
    ASSERT_NE(config, nullptr);
    ASSERT_NE(hub, nullptr);
    ASSERT_NE(router, nullptr);
    const uint16_t panel = uint16_t(localpanel::connectAsEIC(*root));
    const auto set = [&](uint16_t pid, uint32_t did, const std::function<void(CPISetData&)>& value) {
        CPISetData data(pid, did, kSetCmdAbs, true);
        data.mControlPoint = panel;
        value(data);
        return hub->processSetMessage(&data);
    };
    const uint32_t source5 = CDeviceID(kDIDSource, 5).getIDValue();
    EXPECT_EQ(set(kPIDRouterTypeRouterDestinationName, source5, [](CPISetData& d) { d.setString("DESTA"); }),
              kIOCSuccess);
    EXPECT_EQ(set(kPIDSourceInputType, source5, [](CPISetData& d) { d.setInt16(0); }), kIOCSuccess);
    config->getPeripheralSetup().getRouterDevice()->getPrimaryIPAddressParam().setValueLocked("10.1.1.5");

    // The field task's polling connects and initialises the router, and its
    // status names source 5's router source. The first attempt found no
    // address, so the connection waits out 301 polls first (fields, slow
    // under the sanitizers on a loaded machine).
    ASSERT_TRUE(testsupport::waitUntil([&] { return router->getSourceList().getSourceName(5) == "CAM1"; }, 120000))
        << router->getSourceList().getSourceName(5);
    EXPECT_EQ(router->getConnectedValue(), CFrFeatureLogicalRouter::ValuePrimaryConnected);
    const auto received = [&](const std::string& text) {
        for (const routertest::Received& r : peer.received())
            if (r.text == text) return true;
        return false;
    };

    // A panel learns router memory 7 and recalls it.
    CConnectionList* rmem = router->getConnectionList(0);
    ASSERT_NE(rmem, nullptr);
    const auto rmemEvent = [&](uint16_t id, uint8_t reg) {
        CpiEventData event(id, CDeviceID(kDIDRouterSuite, 0, 0, 0));
        event.setData(&reg, 1);
        event.mControlPoint = panel;
        return hub->getAppEventObject(&event);
    };
    EXPECT_EQ(rmemEvent(CConnectionList::kLearnEvent, 7), 1);
    std::string regName, comment;
    bool valid = false;
    ASSERT_TRUE(rmem->readItem(7, regName, comment, valid));
    EXPECT_EQ(regName, "R07");
    EXPECT_TRUE(valid);
    EXPECT_EQ(rmem->storedName(7, 5), "CAM1");
    EXPECT_EQ(rmemEvent(CConnectionList::kRecallEvent, 7), 1);
    EXPECT_TRUE(testsupport::waitUntil([&] { return received("TD\tDESTA\tCAM1"); }));
    EXPECT_EQ(rmem->getCurRegNum().get(), 7);

    // A panel's take.
    EXPECT_EQ(set(kPIDName, CRouterSource::makeID(5).getIDValue(), [](CPISetData& d) { d.setString("VTR3"); }),
              kIOCSuccess);
    EXPECT_TRUE(testsupport::waitUntil([&] { return received("TD\tDESTA\tVTR3"); }));

    // Level 1 from the suite's router preference, then the tally's on air.
    EXPECT_EQ(set(kPIDRouterTypeRouterLevel, CRouterSuitePreference::makeID(0, 5).getIDValue(),
                  [](CPISetData& d) { d.setInt16(1); }),
              kIOCSuccess);
    EXPECT_TRUE(testsupport::waitUntil([&] { return router->getSourceList().getProtectionLevel(5) == 1; }));
    root->setSourceOnAir(5, true, 0);
    EXPECT_TRUE(testsupport::waitUntil([&] { return received("PR\tDESTA\t00000001"); }));
    EXPECT_TRUE(router->isSourceProtected(5));
}

}  // namespace
