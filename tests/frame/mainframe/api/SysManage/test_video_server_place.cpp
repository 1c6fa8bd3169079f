// A video server worked from a panel over its link to the running program:
// machine 5, configured as an AMP Ethernet machine "srv-1" at 10.0.0.50,
// connects to its server; a panel selects it on mapper 1 of the first
// suite's first panel manager and plays it with event 2, and the play goes
// out to the server on the machine's TCP connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/CommsMgrTask.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/panel/DeviceSelectionTask.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/machinecontrol/peers/AmpChannelModel.h"
#include "tests/machinecontrol/peers/FakeAmpServer.h"
#include "tests/machinecontrol/peers/MachineInTree.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rdptest;
using testsupport::waitUntil;

constexpr uint32_t kMapper1 = 0x94001000u;
constexpr uint16_t kMachine = 5;

class VideoServerPlace : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.bound());
        server.respond([m = model](const std::string& line) { return m->reply(line); });
        hw.install();
        hw.fields.stopFreeRunning();
        {
            testsupport::StdoutCapture build;
            mRoot.reset(new CSysResourceMgr(&mReady));
        }
        CSysResourceMgr::sConnectionWaitMs = 0;
        mOut.reset(new testsupport::StdoutCapture);
        mRoot->startSystem();
        ASSERT_TRUE(mRoot->getCommsMgr()->areServersStarted());
    }
    void TearDown() override {
        {
            testsupport::StdoutCapture out;
            mRoot.reset();
        }
        if (HasFailure()) std::fprintf(stderr, "%s", mOut->text().c_str());
        mOut.reset();
        CSysResourceMgr::sConnectionWaitMs = 15000;
    }
    bool requested(const std::string& line) {
        const std::vector<std::string> r = server.requests();
        return std::find(r.begin(), r.end(), line) != r.end();
    }
    CMachineControlPanelManager& manager() { return *mRoot->getSuiteComm(0)->getPanelManager(0); }

    Winsock mWinsock;
    std::string own = amptest::ownLoopback();
    std::string map = "10.0.0.50=" + own;
    testsupport::SettingsGuard settings{{"address_map", map.c_str()}};
    std::shared_ptr<amptest::AmpChannelModel> model = std::make_shared<amptest::AmpChannelModel>();
    amptest::FakeAmpServer server{own};
    sim::FrameHardware hw;
    testsupport::TempDrive mDrive;
    const uint16_t C1 = uint16_t(testsupport::panelConnectPort(0));
    CTaskHandshake mReady;
    std::unique_ptr<CSysResourceMgr> mRoot;
    std::unique_ptr<testsupport::StdoutCapture> mOut;
};

TEST_F(VideoServerPlace, APanelPlaysAConfiguredVideoServerOverItsConnection) {
    model->folder = "news";
    model->clip = "story";
    model->clips = {"story"};
    machinetree::configure(*mRoot, kMachine, kPIDVtrIfProtocol, [](CPISetData& d) { d.setInt16(6); });
    machinetree::configure(*mRoot, kMachine, kPIDDeviceName, [](CPISetData& d) { d.setString("srv-1"); });
    machinetree::configure(*mRoot, kMachine, kPIDDerozudDeviceIPAddress,
                           [](CPISetData& d) { d.setUInt32(ws::inet_addr("10.0.0.50")); });
    ASSERT_TRUE(waitUntil([&] { return requested("CMDS000661200f\n"); }));
    EXPECT_FALSE(requested("CMDS00042001\n"));

    // The suite's control point takes the machine, as a cue or a panel does.
    ASSERT_TRUE(waitUntil([&] { return manager().getDeviceSelectionTask().isRunning(); }));
    const CDeviceID machineDID(kDIDMachine, 2, kMachine, 0);
    mRoot->releaseResource(2, machineDID.getIDValue());
    ASSERT_TRUE(mRoot->acquireResource(2, machineDID, CDeviceID(kDIDNoneValue)));
    ASSERT_TRUE(manager().isMachineAcquired(kMachine));

    RawPanel panel(uint16_t(testsupport::uniquePortOffset() + 40), kLocalPanelHost);
    ASSERT_NE(panel.connect(C1, "P1"), 0);
    ASSERT_EQ(panel.loginAsEIC().size(), 16u);

    // The panel's set selects the machine onto mapper 1.
    CPISetData select(kPIDMachineControlPanelCurrentDevice, kMapper1, kSetCmdAbs, true);
    select.setUInt16(kMachine);
    Bytes wire(64);
    wire.resize(select.streamOut(wire.data(), uint32_t(wire.size())));
    panel.sendOnLink(wire);
    ASSERT_TRUE(waitUntil([&] { return manager().getMapper(1)->getCurrentDevice() == kMachine; }));

    // Event 2 on the place plays the machine: its server is told to play.
    CpiEventData play(2, kMapper1);
    Bytes event(64);
    event.resize(play.streamOut(event.data(), uint32_t(event.size())));
    panel.sendOnLink(event);
    EXPECT_TRUE(waitUntil([&] {
        // The play waits for the field that the field task signals.
        mRoot->signalMachineControl();
        return requested("CMDS00042001\n");
    }));
}

}  // namespace
