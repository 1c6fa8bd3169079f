// A video server worked from the running program: machine 5, configured as
// an AMP Ethernet machine "srv-1" at 10.0.0.50, connects to its server; a
// panel selects it on mapper 1 of the first suite's first panel manager and
// plays it with event 2, and a register of its E-MEM level loads a clip and
// loop play when recalled: each goes out to the server on the machine's TCP
// connection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "frame/mainframe/api/SysManage/CommsMgrTask.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/emem/OstrelaControlEMemLevel.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "machinecontrol/panel/DeviceSelectionTask.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/EMemTreeFixture.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/frame/mainframe/api/SysManage/StartedTreeOverLinks.h"
#include "tests/machinecontrol/peers/AmpChannelModel.h"
#include "tests/machinecontrol/peers/FakeAmpServer.h"
#include "tests/machinecontrol/peers/MachineInTree.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rdptest;
using testsupport::waitUntil;

constexpr uint32_t kMapper1 = 0x94001000u;
constexpr uint16_t kMachine = 5;

// A command line as the client sends it.
std::string cmds(const std::string& command) {
    char length[8];
    std::snprintf(length, sizeof length, "%04zu", command.size());
    return "CMDS" + std::string(length) + command + "\n";
}

// The server behind 10.0.0.50, a loopback address of this test process's own.
struct VideoServer {
    VideoServer() { server.respond([m = model](const std::string& line) { return m->reply(line); }); }
    bool requested(const std::string& line) {
        const std::vector<std::string> r = server.requests();
        return std::find(r.begin(), r.end(), line) != r.end();
    }
    // Machine 5 configured as an AMP Ethernet machine at the server.
    void configure(CSysResourceMgr& root) {
        machinetree::configure(root, kMachine, kPIDVtrIfProtocol, [](CPISetData& d) { d.setInt16(6); });
        machinetree::configure(root, kMachine, kPIDDeviceName, [](CPISetData& d) { d.setString("srv-1"); });
        machinetree::configure(root, kMachine, kPIDDerozudDeviceIPAddress,
                               [](CPISetData& d) { d.setUInt32(ws::inet_addr("10.0.0.50")); });
    }

    std::string own = amptest::ownLoopback();
    std::string map = "10.0.0.50=" + own;
    testsupport::SettingsGuard settings{{"address_map", map.c_str()}};
    std::shared_ptr<amptest::AmpChannelModel> model = std::make_shared<amptest::AmpChannelModel>();
    amptest::FakeAmpServer server{own};
};

class VideoServerPlace : public StartedTreeOverLinks {
protected:
    void SetUp() override {
        ASSERT_TRUE(mServer.server.bound());
        StartedTreeOverLinks::SetUp();
    }
    bool requested(const std::string& line) { return mServer.requested(line); }
    CMachineControlPanelManager& manager() { return *mRoot->getSuiteComm(0)->getPanelManager(0); }

    VideoServer mServer;
};

TEST_F(VideoServerPlace, APanelPlaysAConfiguredVideoServerOverItsConnection) {
    mServer.model->folder = "news";
    mServer.model->clip = "story";
    mServer.model->clips = {"story"};
    mServer.configure(*mRoot);
    ASSERT_TRUE(waitUntil([&] { return requested("CMDS000661200f\n"); }));
    EXPECT_FALSE(requested("CMDS00042001\n"));

    // The suite's control point takes the machine, as a cue or a panel does.
    ASSERT_TRUE(waitUntil([&] { return manager().getDeviceSelectionTask().isRunning(); }));
    const CDeviceID machineDID(kDIDMachine, 2, kMachine, 0);
    mRoot->releaseResource(2, machineDID.getIDValue());
    ASSERT_TRUE(mRoot->acquireResource(2, machineDID, CDeviceID(kDIDNoneValue)));
    ASSERT_TRUE(manager().isMachineAcquired(kMachine));

    RawPanel panel(uint16_t(testsupport::uniquePortOffset() + 40), kLocalPanelHost);
    ASSERT_NE(panel.connectWhenOpen(C1, "P1"), 0);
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

class VideoServerLevel : public EMemOnTheTree {
protected:
    rdptest::Winsock mWinsock;
    VideoServer mServer;
};

TEST_F(VideoServerLevel, ARecalledRegisterLoadsAClipAndLoopPlayOnTheServer) {
    ASSERT_TRUE(mServer.server.bound());
    mServer.model->folder = "news";
    mServer.model->clip = "story";
    mServer.model->clips = {"story", "weather"};
    mServer.configure(*mRoot);
    ASSERT_TRUE(waitUntil([&] { return mServer.requested("CMDS000661200f\n"); }));
    auto& machine = *dynamic_cast<CLogicalExternalSrcMachine*>(mRoot->getSrcMachinePool()->getMachine(kMachine));
    COstrelaControlEMemLevel& level = *machine.getEMemLevel();

    // The machine's level on E-MEM level 21 learns register 6: a clip in
    // another folder, with loop play.
    CEMemLevel& eMemLevel = *mMaster->levelAt(21);
    panelSet(kPIDEMemLevel, level.getSublevel()->getDID(), 21);
    ASSERT_EQ(level.getSublevel()->getLevel(), &eMemLevel);
    level.clipName().setValue("sport/weather");
    level.loopEnable().apply(true);
    EXPECT_EQ(levelEvent(eMemLevel, 64, {6, 0x80}), 0);
    level.clipName().setValue("news/story");
    level.loopEnable().apply(false);
    EXPECT_FALSE(mServer.requested(cmds("414201")));

    // Its recall selects the folder, loads the clip and turns loop play on.
    EXPECT_EQ(levelEvent(eMemLevel, 65, {0, 0, 0, 1, 6, 0}), 0);
    const std::string folder = "A20E00070005" + amptest::hexOf("sport");
    const std::string load = "4A1400090007" + amptest::hexOf("weather");
    EXPECT_TRUE(waitUntil([&] {
        field();
        return mServer.requested(cmds(folder)) && mServer.requested(cmds(load)) &&
               mServer.requested(cmds("414201"));
    }));
}

}  // namespace
