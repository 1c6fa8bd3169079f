// The second suite's panel's events through its hub to units it names by
// the identifiers its view gives them, which are not the units' own: the
// suite's cue, and a GPI output and a P-Bus II device that the suite holds
// under numbers of its own. Each unit finds its event object by the unit
// the directory resolved, and the event takes effect there.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "config/GpiOutputsConfig.h"
#include "config/SystemConfig.h"
#include "devices/FrFeatureGpiOutput.h"
#include "devices/pbus/FrFeaturePBus2.h"
#include "devices/pbus/FrFeaturePeripheralBus.h"
#include "devices/pbus/PBus2Protocol.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"
#include "machinecontrol/Cue.h"
#include "nv/PIEventData.h"
#include "tests/devices/RecordingFarPort.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/SerialSettings.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

// The work-buffer designator of the second suite's first surface.
constexpr uint32_t kSecondSuite = 4;

class SecondSuitePanelEvents : public ::testing::Test {
protected:
    void SetUp() override {
        CMainHal::resetInstance();
        ASSERT_TRUE(CMainHal::createInstance(3));
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        localpanel::connectSuitePanels(*mRoot, 0x0A000001, 0x0A000002, mFirst, mSecond);
        mRoot->startSystem();
        ASSERT_EQ(mRoot->getSysDirectory()->getConnectionDesignator(mSecond), kSecondSuite) << build.text();
    }
    void TearDown() override {
        StdoutCapture teardown;
        mRoot.reset();
        CMainHal::resetInstance();
    }
    // The first suite gives the unit up and the second takes it under the
    // identifier its panels then name it by.
    void giveToSecondSuite(const CDeviceID& logical, const CDeviceID& unit) {
        StdoutCapture out;
        ASSERT_TRUE(mRoot->releaseResource(2, unit.getIDValue())) << out.text();
        ASSERT_TRUE(mRoot->acquireResource(kSecondSuite, logical, unit)) << out.text();
        uint32_t named = 0;
        ASSERT_EQ(mRoot->getSysDirectory()->findCUItem(unit.getIDValue(), named), kSecondSuite);
        ASSERT_EQ(named, logical.getIDValue());
    }
    // The event as the second suite's panel sends it; the hub's answer.
    int32_t panelEvent(uint16_t id, const CDeviceID& did, const std::vector<uint8_t>& data) {
        CpiEventData event(id, did);
        if (!data.empty()) event.setData(data.data(), data.size());
        event.mControlPoint = uint16_t(mSecond);
        StdoutCapture out;
        const int32_t answer = mRoot->getSuiteComm(1)->getAppEventObject(&event);
        mText = out.text();
        return answer;
    }

    testsupport::FrameProgramHooks mHooks;
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    int16_t mFirst = -1;
    int16_t mSecond = -1;
    std::string mText;
};

// The panel names its suite's cue as the first suite's panels name theirs.
TEST_F(SecondSuitePanelEvents, TheSuitesCueLearnsTheRegister) {
    CCue& second = *mRoot->getSuiteComm(1)->getCue();
    CCue& first = *mRoot->getSuiteComm(0)->getCue();
    ASSERT_TRUE(second.isRegisterEmpty(5));
    EXPECT_EQ(panelEvent(CCue::kLearnEvent, CDeviceID(kDIDCue, 0, 0, 0), {0, 5}), 1) << mText;
    EXPECT_FALSE(second.isRegisterEmpty(5)) << mText;
    EXPECT_TRUE(first.isRegisterEmpty(5));
}

// Output 21 is the suite's GPI 1: the panel's fire pulses output 21 for its
// two fields, and output 1, the first suite's GPI 1, stays off.
TEST_F(SecondSuitePanelEvents, AGpiOutputHeldUnderTheSuitesNumberFires) {
    constexpr int kOutput = 20;
    const CDeviceID logical(kDIDGPIOut, 0, 0);
    giveToSecondSuite(logical, CDeviceID(kDIDGPIOut, kOutput, 0));
    mRoot->getSystemConfig()->getGpiOutputsConfig(kOutput)->setDuration(2);
    mRoot->getSystemConfig()->getGpiOutputsConfig(0)->setDuration(2);
    EXPECT_EQ(panelEvent(CFrFeatureGpiOutput::kFireEvent, logical, {0}), 1) << mText;
    CMainHal* hal = CMainHal::getInstance();
    std::vector<bool> driven, first;
    for (int i = 0; i < 4; ++i) {
        driven.push_back(hal->getGpiOutputState(kOutput));
        first.push_back(hal->getGpiOutputState(0));
        hal->driveGpiOutputs();
    }
    EXPECT_EQ(driven, (std::vector<bool>{false, true, true, false})) << mText;
    EXPECT_EQ(first, std::vector<bool>(4, false));
}

testsupport::RecordingFarPort gFarEnd;

// Device 4 is the suite's P-Bus device 1: the panel's learn sends device
// 4's peripheral (address 3) its register.
TEST_F(SecondSuitePanelEvents, APBusDeviceHeldUnderTheSuitesNumberLearns) {
    constexpr int kDevice = 3;
    constexpr int32_t kChannel = 4;
    const CDeviceID logical(kDIDPBus2Device, 0, 0);
    giveToSecondSuite(logical, CDeviceID(kDIDPBus2Device, kDevice, 0));
    {
        std::lock_guard<std::mutex> g(gFarEnd.lock);
        gFarEnd.writes.clear();
    }
    PBus2Protocol::setPortLookup([](int32_t channel) -> CSerialPort* { return channel == kChannel ? &gFarEnd : nullptr; });
    PBus2Protocol task(2);
    CFrFeaturePBus2& device = *mRoot->getPeripheralBus()->getDevice(kDevice);
    ASSERT_TRUE(device.setDeviceAddress(3));
    device.attachProtocol(&task);
    CFrameMsg enable;
    enable.mOpType = kIOCOpTypeOpActionCustom;
    enable.mCustomAction = CFrFeaturePBus2::kActionDeviceEnable;
    enable.mArg[0] = 1;
    ASSERT_EQ(device.processMsg(enable), uint32_t(kIOCSuccess));
    device.getRegisterNumber().set(0xABC);

    EXPECT_EQ(panelEvent(CFrFeaturePBus2::kLearnEvent, logical, {}), 1) << mText;
    testsupport::SerialSettings settings;
    ASSERT_EQ(task.open(&settings, kChannel), 0);
    task.pulseRunEvent();
    const uint32_t start = task.getCycleCount();
    EXPECT_TRUE(testsupport::waitUntil([&] { return task.getCycleCount() > start + 1; }));
    device.attachProtocol(nullptr);
    task.close();
    PBus2Protocol::setPortLookup(nullptr);
    EXPECT_EQ(gFarEnd.taken(), std::vector<std::string>{"L000008ABC\r"}) << mText;
}

}  // namespace
