// A video server over TCP in the application's tree: machine 5, configured
// through the system configuration as an AMP Ethernet machine "srv-1" at
// 10.0.0.50, connects to the server's channel Vtr1 from its configuration
// message; the connect transcript, the panels' message, and timecode,
// clip range and transport at the machine's channel and at a mapper that
// holds the machine; loads, cues, loop play and the start sequence's gang.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "config/SrcMachineConfig.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/amp/AMPEthernetClient.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "tests/machinecontrol/peers/AmpChannelModel.h"
#include "tests/machinecontrol/peers/FakeAmpServer.h"
#include "tests/machinecontrol/peers/MachineInTree.h"
#include "tests/support/TestSupport.h"

namespace {

using Texts = std::vector<std::string>;
using testsupport::StdoutCapture;
using testsupport::waitUntil;

constexpr uint16_t kMachine = 5;

class AmpEthernetInTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.bound());
        server.respond([m = model](const std::string& line) { return m->reply(line); });
        hw.install();
        hw.fields.stopFreeRunning();
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
    }
    void TearDown() override {
        StdoutCapture out;
        mRoot.reset();
        ws::WSACleanup();
    }
    void set(uint16_t pid, const std::function<void(CPISetData&)>& fill) {
        machinetree::configure(*mRoot, kMachine, pid, fill);
    }
    CLogicalSrcMachine& machine() { return *mRoot->getSrcMachinePool()->getMachine(kMachine); }
    CLogicalChannelControl& channel() { return *machine().getChannel(); }
    template <class P>
    P& param(uint16_t pid) {
        return *dynamic_cast<P*>(channel().findParam(pid));
    }
    bool requested(const std::string& line) {
        const Texts r = server.requests();
        return std::find(r.begin(), r.end(), line) != r.end();
    }

    std::string own = amptest::ownLoopback();
    std::string map = "10.0.0.50=" + own;
    testsupport::SettingsGuard settings{{"address_map", map.c_str()}};
    std::shared_ptr<amptest::AmpChannelModel> model = std::make_shared<amptest::AmpChannelModel>();
    amptest::FakeAmpServer server{own};
    sim::FrameHardware hw;
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};

TEST_F(AmpEthernetInTree, AConfiguredVideoServerConnectsAndReachesItsChannelAndAMapper) {
    model->folder = "news";
    model->clip = "story";
    model->clips = {"story", "weather"};
    model->clipStart = "00100000";
    model->clipDuration = "00050000";
    model->timecode = "00200000";
    set(kPIDVtrIfProtocol, [](CPISetData& d) { d.setInt16(6); });
    set(kPIDDeviceName, [](CPISetData& d) { d.setString("srv-1"); });
    EXPECT_EQ(machine().getPhysicalMachine(), nullptr) << "without an address: not defined yet";
    set(kPIDDerozudDeviceIPAddress, [](CPISetData& d) { d.setUInt32(ws::inet_addr("10.0.0.50")); });

    // The configuration's message made the client, which connected.
    auto* physical = dynamic_cast<CSourceMachine*>(machine().getPhysicalMachine());
    ASSERT_NE(physical, nullptr);
    auto* client = dynamic_cast<CAMPEthernetClient*>(physical->client().get());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(std::string(client->serverName()), "srv");
    ASSERT_TRUE(waitUntil([&] { return requested("CMDS000661200f\n"); }));
    ASSERT_TRUE(waitUntil([&] { return requested("CMDS0006610C0c\n"); }));
    const Texts requests = server.requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(Texts(requests.begin(), requests.begin() + 2), (Texts{"CRAT0007204Vtr1\n", "CMDS00040011\n"}));
    // The machine's refresh, in order, between the polls.
    ASSERT_TRUE(waitUntil([&] { return requested("CMDS0006A11501\n"); }));
    const Texts refresh = {"CMDS0004A00F\n", "CMDS0004A016\n", "CMDS0022A2170007000573746f7279\n",
                           "CMDS0022A2250007000573746f7279\n", "CMDS0004A02A\n", "CMDS0004A02B\n",
                           "CMDS0004A026\n", "CMDS0008A2140000\n", "CMDS0006A11501\n"};
    Texts seen;
    for (const std::string& r : server.requests())
        if (std::find(refresh.begin(), refresh.end(), r) != refresh.end()) seen.push_back(r);
    EXPECT_EQ(seen, refresh);
    EXPECT_EQ(mRoot->getSuiteState(0)->getStatusMessage(), "Connected to AMP Server");

    // Panel manager 0 holds the machine and its mapper 4 shows it.
    CMachineControlMapper* held = machinetree::holdOnMapper(*mRoot, kMachine, 4);
    ASSERT_NE(held, nullptr);
    CMachineControlMapper& mapper = *held;
    ASSERT_EQ(mapper.getCurrentDevice(), kMachine);

    // Timecode, the clip's range and the clip list at the channel.
    EXPECT_TRUE(waitUntil([&] { return param<CParamUInt32>(kPIDCurrTimeCode).get() > 0; }));
    EXPECT_TRUE(waitUntil([&] { return param<CParamUInt32>(kPIDOutPoint).get() == 450; }));
    EXPECT_EQ(param<CParamUInt32>(kPIDInPoint).get(), 300u);
    EXPECT_TRUE(waitUntil([&] { return physical->getClipList() == Texts{"news/story", "news/weather"}; }));

    // Played, the server's status shows it at the channel and the mapper.
    physical->play();
    EXPECT_TRUE(waitUntil([&] { return physical->getTransportStateCode() == uint32_t(kMachineStatePlaying); }));
    const uint16_t playing = param<CParamUInt16>(kPIDDeviceTransportMode).get();
    EXPECT_TRUE(waitUntil([&] { return mapper.getTransportModeDisplay() == playing; }));
    EXPECT_TRUE(requested("CMDS00042001\n"));

    // The start sequence entered gang 15 and left it: ganging is supported.
    EXPECT_TRUE(requested("CMDS0006A1328f\n"));
    EXPECT_TRUE(requested("CMDS0006A13200\n"));
    EXPECT_TRUE(client->isGangingSupported());

    // A load at 00:00:10:05, a cue and loop play reach the server, which
    // loads the clip.
    physical->loadClipToTime("news/weather", 10 * 30 + 5);
    physical->cue(10 * 30 + 5);
    physical->setLoopMode(true);
    const std::string load = "4E14000e0E0007" "05100000" + amptest::hexOf("weather");
    EXPECT_TRUE(waitUntil([&] { return requested("CMDS0036" + load + "\n"); }));
    EXPECT_TRUE(waitUntil([&] { return requested("CMDS0012243105100000\n"); }));
    EXPECT_TRUE(waitUntil([&] { return requested("CMDS0006414201\n"); }));
    EXPECT_TRUE(waitUntil([&] { return model->currentClip() == "weather"; }));
}

}  // namespace
