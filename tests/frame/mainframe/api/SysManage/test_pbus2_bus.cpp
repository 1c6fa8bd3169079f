// The peripheral bus in the started application: the device configurations
// put the devices on their channels through the serial channel table, the
// ports open on the simulated UARTs, and what a device's E-MEM register
// asks for reaches the UART's far end as merged ASCII commands.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "config/PBus2DeviceConfig.h"
#include "config/SystemConfig.h"
#include "devices/pbus/FrFeaturePBus2.h"
#include "devices/pbus/FrFeaturePeripheralBus.h"
#include "devices/pbus/PBus2Protocol.h"
#include "devices/serial/SerialChannels.h"
#include "emem/EMemReg.h"
#include "emem/EMemSublevel.h"
#include "nv/PIEventData.h"
#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/InterruptCtrl.h"
#include "nv/TEImageCalc.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t ext(uint32_t type, uint32_t n) { return (64u << 24) | (n << 4) | type; }

class PBus2Bus : public ::testing::Test {
protected:
    void SetUp() override {
        hw.install();
        hw.fields.stopFreeRunning();
        testsupport::StdoutCapture start;
        ctrl.reset(new CInterruptCtrl());
        ctrl->init(0xA08E0410);
        configureSerialChannels(ctrl.get(), 0xA08F0080, 0xA08E0414, 0);
        mStartup = CStartupObject::create(0, nullptr);
        ASSERT_NE(mStartup, nullptr);
        mStartup->startApplication();
        mRoot = mStartup->getResourceMgr();
        ASSERT_TRUE(mRoot->isIOCReady());
        mBus = mRoot->getPeripheralBus();
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        delete mStartup;
        CTEHardwareIface::resetInstance();
    }
    CPBus2DeviceConfig& config(int n) { return *mRoot->getSystemConfig()->getPBus2DeviceConfig(n + 2); }
    sim::Uart16550::FarEnd& far(int channel) { return hw.uarts.uart(channel - 2).farEnd(); }
    // Waits until the far end's bytes hold `part`; everything that came.
    std::string waitAtFarEnd(int channel, const std::string& part) {
        std::string& got = mGot[channel];
        EXPECT_TRUE(testsupport::waitUntil(
            [&] {
                const std::vector<uint8_t> more = far(channel).read();
                got.append(more.begin(), more.end());
                return got.find(part) != std::string::npos;
            }))
            << got;
        return got;
    }

    sim::FrameHardware hw;
    std::unique_ptr<CInterruptCtrl> ctrl;
    testsupport::TempDrive mDrive;
    CStartupObject* mStartup = nullptr;
    CSysResourceMgr* mRoot = nullptr;
    CFrFeaturePeripheralBus* mBus = nullptr;
    std::string mGot[10];
};

TEST_F(PBus2Bus, ConfiguredDevicesSendTheirRegistersAtTheUartFarEnd) {
    CSerialChannelAssignments& table = *mRoot->getSerialChannelAssignments();
    // The start puts all eight devices on their configured channel 2.
    EXPECT_EQ(table.getChannelInterface(2).getIDValue(), ext(10, 0));
    EXPECT_TRUE(mBus->getProtocol(0)->isPortOpen());
    EXPECT_EQ(mBus->getProtocol(0)->getAttachedCount(), 8);

    // Device 3 moves to channel 4: its port opens there, at baud index 4.
    config(3).getPortParam().setValueNotify(4);
    EXPECT_EQ(table.getChannelInterface(4).getIDValue(), ext(10, 2));
    ASSERT_TRUE(mBus->getProtocol(2)->isPortOpen());
    EXPECT_EQ(mBus->getProtocol(0)->getAttachedCount(), 7);
    EXPECT_EQ(far(4).divisor(), 12);

    // A recall of a register that holds its recall enable and trigger 11,
    // at the device's configured address 3.
    CFrFeaturePBus2& device = *mBus->getDevice(3);
    device.getRecallEnable().set(true);
    device.getTriggerPoint(10).set(true);
    device.getTrigger(10).getEnable().set(true);
    device.learnRegister(CEMemLearnRequest::learn(CEMemReg(12, 0), false));
    // The suite profile enables the device; the trace shows each command.
    EXPECT_TRUE(device.isEnabled());
    gPBus2DataTrapOn = true;
    testsupport::StdoutCapture trace;
    device.recallRegister(CEMemReg(12, 0));
    EXPECT_TRUE(trace.waitFor("R 000008 00C\nT 000008 A\n")) << trace.sofar();
    gPBus2DataTrapOn = false;
    const std::string got = waitAtFarEnd(4, "T000008A\r");
    // Whole commands, no NUL among them (the port's own start-up byte
    // comes before).
    const size_t first = got.find('R');
    ASSERT_NE(first, std::string::npos) << got;
    EXPECT_EQ(got.substr(first), "R00000800C\rT000008A\r");

    // Its last device gone, the port closes and the channel is free again.
    config(3).getPortParam().setValueNotify(-1);
    EXPECT_FALSE(mBus->getProtocol(2)->isPortOpen());
    EXPECT_FALSE(mBus->getProtocol(2)->isRunning() && !testsupport::waitUntil([&] {
        return !mBus->getProtocol(2)->isRunning();
    }));
    EXPECT_EQ(table.getChannelInterface(4).getIDValue(), CDeviceID().getIDValue());
}

// The learns a device's E-MEM sublevel hands it: one made while an
// operator's learn command runs (a panel's learn event at a level or at the
// master) carries the device-learn flag, so the device whose learn enable
// is on sends its peripheral the learn of that register on its channel; one
// the E-MEM makes on its own sends none. A trigger point that is on goes
// out only while the panel has enabled its trigger.
TEST_F(PBus2Bus, AnOperatorsLearnSendsTheDevicesLearnAndOnlyEnabledTriggersGoOut) {
    config(3).getPortParam().setValueNotify(4);
    ASSERT_TRUE(mBus->getProtocol(2)->isPortOpen());
    CFrFeaturePBus2& device = *mBus->getDevice(3);
    ASSERT_TRUE(device.isEnabled());
    device.getLearnEnable().set(true);
    CEMemSublevel& sublevel = *device.getSublevel();
    gPBus2DataTrapOn = true;
    {
        testsupport::StdoutCapture trace;
        sublevel.learnInto(CEMemReg(11, 0), false);
        {
            CDeviceLearnScope operatorsLearn;
            sublevel.learnInto(CEMemReg(12, 0), false);
        }
        device.getTriggerPoint(4).set(true);
        CpiEventData fire(CFrFeaturePBus2::kFireEvent, device.getDID());
        device.enjoyEvent(&fire);
        EXPECT_TRUE(trace.waitFor("L 000008 00C\n")) << trace.sofar();
        EXPECT_EQ(trace.sofar().find("L 000008 00B"), std::string::npos) << trace.sofar();
    }
    gPBus2DataTrapOn = false;
    const std::string got = waitAtFarEnd(4, "L00000800C\r");
    EXPECT_EQ(got.find("L00000800B"), std::string::npos) << got;
    EXPECT_EQ(got.find('T'), std::string::npos) << "trigger 4 is not enabled: " << got;
    EXPECT_FALSE(CDeviceLearnScope::active());
}

}  // namespace
