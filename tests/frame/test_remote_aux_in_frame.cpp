// Network remote aux panels in the running program: the frame's start opens
// port 6000 on its bind address, a control panel configures a slot and its
// source map through the hub, and a remote aux panel on a loopback address
// of its own signs on, holds a source on an aux bus with a button and reads
// the lamp of that source back.
#include <gtest/gtest.h>

#include "api/cpi/PIDs.h"
#include "config/RemAuxDevice.h"
#include "config/SystemConfig.h"
#include "devices/remoteaux/RemAuxSourceMaps.h"
#include "devices/remoteaux/RemoteAux32.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/CorvantaFrame.h"
#include "frame/FrameMain.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/MeBoard.h"
#include "frame/mainframe/api/SysManage/RemAuxMappingPool.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"
#include "nv/PISetData.h"
#include "platform/rtos.h"
#include "sim/FrameHardware.h"
#include "tests/devices/remoteaux/RemAuxPanel.h"
#include "tests/frame/StartedFrame.h"
#include "tests/frame/api/HardwareSupport/AsAtARestart.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/TestSupport.h"

namespace {

struct RemoteAuxInFrame : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    testsupport::SettingsGuard settings{
        {"port_offset", std::to_string(testsupport::uniquePortOffset()).c_str()},
        {"ravelnet_request_port", std::to_string(testsupport::ravelnetRequestPort()).c_str()},
        {"ravelnet_reply_port", std::to_string(testsupport::ravelnetReplyPort()).c_str()},
        {"bind_address", remauxtest::frameAddress().c_str()}};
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

TEST_F(RemoteAuxInFrame, APanelConfiguredThroughTheHubSwitchesAnAuxBus) {
    testsupport::StdoutCapture start;
    running.reset(frameStart());
    CCorvantaFrame* f = static_cast<CCorvantaFrame*>(running.get());
    ASSERT_NE(f, nullptr);
    CSysResourceMgr* root = f->getStartupObject()->getResourceMgr();
    // A loaded machine may take long over the start.
    const bool started = start.waitFor("RemoteAux32: Polling thread started.\n", 120000) &&
                         testsupport::waitUntil([&] { return root->getRemoteAux32()->isListening(); }, 30000);
    const std::string startText = start.text();
    ASSERT_TRUE(started) << startText.substr(0, 4000);
    CSuiteComm* hub = root->getSuiteComm(0);
    ASSERT_NE(hub, nullptr);
    const uint16_t control = uint16_t(localpanel::connectAsEIC(*root));
    const auto set = [&](uint16_t pid, uint32_t did, const std::function<void(CPISetData&)>& value) {
        CPISetData data(pid, did, kSetCmdAbs, true);
        data.mControlPoint = control;
        value(data);
        return hub->processSetMessage(&data);
    };
    // Slot 3 as the network panel at the panel's address; its map's entry
    // 6 holds source 21.
    const std::string address = remauxtest::panelAddress(3);
    const uint32_t slot = CRemAuxDevice::slotID(3).getIDValue();
    EXPECT_EQ(set(kPIDRemAuxIPAddr, slot, [&](CPISetData& d) { d.setString(address); }), kIOCSuccess);
    EXPECT_EQ(set(kPIDRemAuxPanelType, slot, [](CPISetData& d) { d.setInt16(1); }), kIOCSuccess);
    EXPECT_EQ(set(kPIDRemAuxConfigured, slot, [](CPISetData& d) { d.setBool(true); }), kIOCSuccess);
    CRemAuxMaps* maps = root->getRemAuxMappingPool()->getMaps(3);
    const uint32_t entry = maps->getButtonToSourceMap()->getEntry(6)->getDID().getIDValue();
    EXPECT_EQ(set(kPIDButtonSourceID, entry, [](CPISetData& d) { d.setUInt16(21); }), kIOCSuccess);
    ASSERT_EQ(maps->getButtonToSourceMap()->getSource(6), 21);

    remauxtest::Panel panel(address);
    ASSERT_TRUE(panel.isBound());
    ASSERT_FALSE(panel.signOnForUpdate(230, true, 30000).empty());
    // Source button 6 holds source 21 on bus button 1's bus (aux bus 0).
    // The bus applies the sets at a field of its own; a press it refused
    // (busy past its 50 ms wait) or a datagram the loopback dropped is
    // pressed again, as the operator would, and so is the release.
    auto* aux = dynamic_cast<CFrFeatureAuxVVKBus*>(root->hcGetAuxVVKBus(0, 0));
    ASSERT_NE(aux, nullptr);
    // What the handler and the bus made of the press, should it not take.
    const auto state = [&] {
        const CRemoteAux32::PanelView v = root->getRemoteAux32()->getPanel(3);
        return "back source " + std::to_string(aux->getFillBus().getBackSource()) + ", hold " +
               std::to_string(aux->isRemoteHoldActive()) + ", override " + std::to_string(aux->isXptOverride()) +
               "; panel active " + std::to_string(v.active) + ", countdown " + std::to_string(v.countdown) +
               ", request " + std::to_string(v.requestState) + " on bus " + std::to_string(v.activeBus) +
               ", bus button " + std::to_string(v.selectedBusButton);
    };
    EXPECT_TRUE(panel.operate(6, true, [&] {
        return aux->isRemoteHoldActive() && aux->isXptOverride() && aux->getFillBus().getBackSource() == 21;
    }, 30000)) << state();
    EXPECT_TRUE(panel.operate(6, false, [&] { return !aux->isRemoteHoldActive() && !aux->isXptOverride(); }, 30000))
        << state();
    // With source 21 on the selected side, lamp 6 shows it (dimmed off air).
    aux->getFillBus().getFrontSourceParam().set(21);
    const auto lit = [](const remauxtest::Received& r) { return r.bytes.size() == 61 && (r.bytes[2] >> 4) != 0; };
    EXPECT_FALSE(panel.receiveUpdate(lit).empty());
}

}  // namespace
