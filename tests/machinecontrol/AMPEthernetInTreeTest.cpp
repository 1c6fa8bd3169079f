// A video server over TCP in the application's tree: machine 5, configured
// through the system configuration as an AMP Ethernet machine "srv-1" at
// 10.0.0.50, connects to the server's channel Vtr1 from its configuration
// message; the connect transcript, the panels' message, and timecode,
// clip range and transport at the machine's channel and at a mapper that
// holds the machine; loads, cues, loop play and the start sequence's gang.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
#include "machinecontrol/MachineCtrlEventTask.h"
#include "machinecontrol/amp/AMPEthernetClient.h"
#include "machinecontrol/cue/CueData.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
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

// Two channels of one video server, each machine on a connection of its
// own: a panel's set of machine 6's gang device joins it to machine 5, both
// answer their server's number, the enabled gang enters the server's gang of
// channels 1 and 2, a play of the primary reaches the server in the field it
// is handled and a cue reaches both channels in one field; a member holding
// the gang's id that leaves gives it up, and the primary leaves too.
class AmpServerGang : public AmpEthernetInTree {
protected:
    void SetUp() override {
        AmpEthernetInTree::SetUp();
        server.respondPerConnection([this](int connection, const std::string& line) {
            std::lock_guard<std::mutex> lock(mLinesLock);
            if (line.rfind("CRAT", 0) == 0) channelOf[connection] = line.find("Vtr2") != std::string::npos ? 2 : 1;
            const int c = channelOf.count(connection) ? channelOf[connection] : 1;
            lines[c].push_back(line);
            return models[c]->reply(line);
        });
    }
    void configure(uint16_t machine, const char* name) {
        machinetree::configure(*mRoot, machine, kPIDVtrIfProtocol, [](CPISetData& d) { d.setInt16(6); });
        machinetree::configure(*mRoot, machine, kPIDDeviceName, [&](CPISetData& d) { d.setString(name); });
        machinetree::configure(*mRoot, machine, kPIDDerozudDeviceIPAddress,
                               [](CPISetData& d) { d.setUInt32(ws::inet_addr("10.0.0.50")); });
    }
    CLogicalChannelControl& channelOfMachine(uint16_t n) { return *mRoot->getSrcMachinePool()->getMachine(n)->getChannel(); }
    // A panel's set on a machine's cue data or channel, through the tree.
    void panelSet(const CDeviceID& target, uint16_t pid, const std::function<void(CPISetData&)>& fill) {
        CPISetData data(pid, target.getIDValue(), kSetCmdAbs, true);
        fill(data);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = target;
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        msg.mResolveTarget = 1;
        msg.mRouteLocal = 1;
        ASSERT_EQ(mRoot->deliver(msg), kIOCSuccess);
    }
    // The lines of a channel's connection since the last call.
    Texts linesOf(int channel) {
        std::lock_guard<std::mutex> lock(mLinesLock);
        Texts out;
        out.swap(lines[channel]);
        return out;
    }
    bool sawOn(int channel, const std::string& line, Texts& seen) {
        const Texts now = linesOf(channel);
        seen.insert(seen.end(), now.begin(), now.end());
        return std::find(seen.begin(), seen.end(), line) != seen.end();
    }
    void field() { mRoot->getMachineCtrlEventTask()->processQueues(); }

    std::mutex mLinesLock;
    std::map<int, int> channelOf;
    std::map<int, Texts> lines;
    std::map<int, std::shared_ptr<amptest::AmpChannelModel>> models{
        {1, std::make_shared<amptest::AmpChannelModel>()}, {2, std::make_shared<amptest::AmpChannelModel>()}};
};

TEST_F(AmpServerGang, APanelGangsTwoChannelsOfOneServerAndAMemberLeaves) {
    configure(5, "srv-1");
    configure(6, "srv-2");
    ASSERT_TRUE(waitUntil([&] { return requested("CRAT0007204Vtr1\n") && requested("CRAT0007204Vtr2\n"); }));
    const auto client = [&](uint16_t n) {
        auto* physical = dynamic_cast<CSourceMachine*>(mRoot->getSrcMachinePool()->getMachine(n)->getPhysicalMachine());
        return physical ? dynamic_cast<CAMPEthernetClient*>(physical->client().get()) : nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return client(5) && client(5)->isGangingSupported(); }));
    ASSERT_TRUE(waitUntil([&] { return client(6) && client(6)->isGangingSupported(); }));
    // The server's number is its name's, which its device-name reply gives.
    ASSERT_TRUE(waitUntil([&] { return client(5)->getServerName() == "srv" && client(6)->getServerName() == "srv"; }));
    ASSERT_NE(machinetree::holdOnMapper(*mRoot, 5, 1), nullptr);
    ASSERT_NE(machinetree::holdOnMapper(*mRoot, 6, 2), nullptr);
    CLogicalSrcMachine& five = *mRoot->getSrcMachinePool()->getMachine(5);
    CLogicalSrcMachine& six = *mRoot->getSrcMachinePool()->getMachine(6);
    const int32_t number = five.getPhysicalMachine()->queryServerGanging();
    EXPECT_NE(number, 0);
    EXPECT_EQ(six.getPhysicalMachine()->queryServerGanging(), number) << "one server";
    EXPECT_EQ(five.getServerChannelIndex(), 1);
    EXPECT_EQ(six.getServerChannelIndex(), 2);

    // The join from the panel, then the gang enabled on the primary.
    CCueData& memberCue = *channelOfMachine(6).getCueData();
    panelSet(memberCue.getDID(), kPIDExtDevicePrimaryGangDevice, [](CPISetData& d) { d.setUInt16(5); });
    EXPECT_EQ(memberCue.getPrimaryGangDevice(), 5);
    EXPECT_TRUE(channelOfMachine(5).isServerGang());
    EXPECT_EQ(channelOfMachine(5).getServerChannelMask(), 3);
    panelSet(channelOfMachine(5).getDID(), kPIDExtDevGangEnable, [](CPISetData& d) { d.setBool(true); });
    EXPECT_EQ(channelOfMachine(5).getCueData()->getServerGangId(), 3);
    Texts on1, on2;
    EXPECT_TRUE(waitUntil([&] {
        field();
        return sawOn(1, "CMDS0006A13283\n", on1);
    })) << "the gang of channels 1 and 2 entered";

    // The primary's play goes to its server, which plays the gang; a cue
    // reaches both channels in the one field.
    on1.clear();
    on2.clear();
    linesOf(2);
    channelOfMachine(5).play(false);
    EXPECT_TRUE(waitUntil([&] {
        field();
        return sawOn(1, "CMDS00042001\n", on1);
    }));
    channelOfMachine(5).cue(0);
    EXPECT_TRUE(waitUntil([&] {
        field();
        return sawOn(1, "CMDS00042031\n", on1) && sawOn(2, "CMDS00042031\n", on2);
    })) << testing::PrintToString(on1) << testing::PrintToString(on2);
    EXPECT_EQ(std::count(on2.begin(), on2.end(), "CMDS00042001\n"), 0) << "the member is played by its server";

    // The member holds the gang's id and leaves: its channel stores 0 and
    // its server leaves the gang; the primary, left alone, leaves it too.
    memberCue.setServerGangId(3);
    panelSet(memberCue.getDID(), kPIDExtDevicePrimaryGangDevice, [](CPISetData& d) { d.setUInt16(0); });
    EXPECT_EQ(memberCue.getServerGangId(), 0);
    EXPECT_EQ(channelOfMachine(5).getGangMemberCount(), 0);
    on1.clear();
    on2.clear();
    EXPECT_TRUE(waitUntil([&] {
        field();
        return sawOn(2, "CMDS0006A13200\n", on2) && sawOn(1, "CMDS0006A13200\n", on1);
    }));
}

}  // namespace
