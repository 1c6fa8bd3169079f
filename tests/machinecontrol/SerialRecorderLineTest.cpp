// The disk and tape recorder clients end to end over simulated UARTs: a
// physical machine of a logical machine opens its client on the channel of
// its configuration, the recorder at the far end answers, and what it says
// reaches the logical machine's channel.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "config/SrcMachineConfig.h"
#include "devices/serial/SerialChannels.h"
#include "hal/InterruptCtrl.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/physical/BVWProtocol.h"
#include "machinecontrol/physical/OdeticsProtocol.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "sim/FrameHardware.h"
#include "tests/machinecontrol/peers/BvwPeer.h"
#include "tests/machinecontrol/peers/OdeticsPeer.h"
#include "tests/machinecontrol/peers/SerialLines.h"
#include "tests/machinecontrol/SerialMachineLine.h"
#include "tests/support/SerialSettings.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::waitUntil;

using serialtest::freshLine;

// A recorder's machine on its line.
class RecorderLine : public SerialMachineLine {
public:
    using SerialMachineLine::SerialMachineLine;
    uint16_t deviceStatus() { return param<CParamUInt16>(kPIDDeviceStatus).get(); }
    uint32_t frames() { return param<CParamUInt32>(kPIDCurrTimeCode).get(); }
    CSerialMachineClient* client() { return clientAs<CSerialMachineClient>(); }
};

std::vector<Bytes> polls(const std::vector<Bytes>& packets) {
    std::vector<Bytes> out;
    for (const Bytes& p : packets)
        if (p[0] == 0x61) out.push_back(p);
    return out;
}

TEST(SerialRecorderLine, ADiskRecorderEndToEnd) {
    OdeticsPeer peer(freshLine(5));
    RecorderLine line(3, 5, 4);
    ASSERT_EQ(line.mMachine.open(), 1);
    ASSERT_NE(line.client(), nullptr);
    EXPECT_TRUE(line.client()->isTaskRunning());

    // The open's requests first, then the clip list comes in whole.
    ASSERT_TRUE(waitUntil([&] { return peer.packets().size() >= 4; }));
    const std::vector<Bytes> packets = peer.packets();
    const std::vector<Bytes> start(packets.begin(), packets.begin() + 4);
    EXPECT_EQ(start, (std::vector<Bytes>{{0x00, 0x0C, 0x0C}, {0x41, 0x36, 0x01, 0x78}, {0xA0, 0x21, 0xC1},
                                         {0xA0, 0x14, 0xB4}}));
    ASSERT_TRUE(waitUntil([&] { return line.channel_().getClipCount() == 2; }));
    EXPECT_EQ(line.mMachine.getClipList(), (std::vector<std::string>{"CLIP0001", "CLIP0002"}));
    EXPECT_EQ(peer.count(0xA015), 2u);

    // The polling mix as the send task's countdown gives it.
    ASSERT_TRUE(waitUntil([&] { return polls(peer.packets()).size() >= 15; }));
    int32_t countdown = CSourceMachine::kPollSteps;
    std::vector<Bytes> expected;
    while (expected.size() < 15) {
        const CSourceMachine::ePoll p = CSourceMachine::pollStep(countdown);
        if (p == CSourceMachine::kPollTimecode) expected.push_back({0x61, 0x0C, 0x04, 0x71});
        if (p == CSourceMachine::kPollStatus) expected.push_back({0x61, 0x20, 0x0A, 0x8B});
    }
    const std::vector<Bytes> seen = polls(peer.packets());
    EXPECT_EQ(std::vector<Bytes>(seen.begin(), seen.begin() + 15), expected);

    // Timecode and status at the channel: remote, then local.
    ASSERT_TRUE(waitUntil([&] { return line.frames() > 0 && line.deviceStatus() == 3; }));
    EXPECT_LE(line.frames(), peer.timecodeFrame());
    peer.setLocal(true);
    EXPECT_TRUE(waitUntil([&] { return line.deviceStatus() == 1; }));
    // A cue: cue-up complete a few status polls later.
    line.mMachine.cue(100);
    EXPECT_TRUE(waitUntil([&] { return line.channel_().getLocalFlag() == 1; }));

    // A break and a line error between replies: the timecode goes on.
    peer.breakBeforeNextReply();
    const uint32_t before = line.frames();
    EXPECT_TRUE(waitUntil([&] { return line.frames() > before + 3; }));
    peer.errorBeforeNextReply();
    const uint32_t after = line.frames();
    EXPECT_TRUE(waitUntil([&] { return line.frames() > after + 3; }));
    EXPECT_EQ(peer.badPackets(), 0u);

    // Silence: no reply within a second, each second.
    peer.setMuted(true);
    const uint32_t silent = line.client()->silentReads();
    EXPECT_TRUE(waitUntil([&] { return line.client()->silentReads() >= silent + 3; }));
    EXPECT_EQ(line.deviceStatus(), 0);
    peer.setMuted(false);
    EXPECT_TRUE(waitUntil([&] { return line.deviceStatus() == 1; }));

    line.mMachine.close();
    EXPECT_EQ(line.mMachine.client(), nullptr);
}

TEST(SerialRecorderLine, ATapeRecorderTakesOnlyTheFirstClipName) {
    BvwPeer peer(freshLine(6));
    RecorderLine line(4, 6, 2);
    ASSERT_EQ(line.mMachine.open(), 1);
    ASSERT_TRUE(waitUntil([&] { return peer.packets().size() >= 3; }));
    const std::vector<Bytes> packets = peer.packets();
    const std::vector<Bytes> start(packets.begin(), packets.begin() + 3);
    EXPECT_EQ(start, (std::vector<Bytes>{{0x00, 0x0C, 0x0C}, {0x41, 0x36, 0x01, 0x78}, {0xA0, 0x14, 0xB4}}));
    ASSERT_TRUE(waitUntil([&] { return line.deviceStatus() == 3 && line.frames() > 0; }));
    // Three status bytes a reply; the list stops after its first name.
    EXPECT_GE(peer.count(0x6120), 1u);
    ASSERT_TRUE(waitUntil([&] { return polls(peer.packets()).size() >= 20; }));
    EXPECT_EQ(line.mMachine.getClipList(), (std::vector<std::string>{"CLIP0001"}));
    EXPECT_EQ(peer.count(0xA015), 1u);
    EXPECT_EQ(line.channel_().getClipCount(), 0u);

    // The port's settings change: the client stops its task, keeps the port
    // and starts again; the polls go on.
    CSerialPort* port = getSerialPort(6);
    port->settingsChanged();
    EXPECT_TRUE(line.client()->isStarted());
    EXPECT_TRUE(line.client()->isTaskRunning());
    const size_t before = peer.count(0x610C);
    EXPECT_TRUE(waitUntil([&] { return peer.count(0x610C) > before + 2; }));
}

// A channel without a port (0 and 1 are not fitted): the client stays
// closed and the machine says it is off line, once.
TEST(SerialRecorderLine, WithoutAPortTheMachineIsOffLine) {
    RecorderLine line(5, 1, 4);
    testsupport::StdoutCapture out;
    ASSERT_EQ(line.mMachine.open(), 1);
    EXPECT_TRUE(out.waitFor("Source Machine 5: Is off line.\n"));
    EXPECT_FALSE(line.mMachine.isClientStarted());
    line.mMachine.close();
    const std::string text = out.text();
    EXPECT_NE(text.find("OdeticsProtocol control task could not open serial port.\n"), std::string::npos);
    EXPECT_EQ(text.find("Is off line."), text.rfind("Is off line.")) << text;
}

TEST(SerialRecorderLine, TwoThreadsSendingKeepEveryPacketWhole) {
    BvwPeer peer(freshLine(7));
    peer.setMuted(true);
    CSourceMachine owner(nullptr, 9, "", 2);
    CBVWProtocol client(&owner, owner.traceWord(), 9);
    testsupport::SerialSettings settings;
    ASSERT_EQ(client.open(7, 4, &settings), 1);
    constexpr int kEach = 300;
    std::thread a([&] {
        for (int i = 0; i < kEach; ++i) client.play();
    });
    std::thread b([&] {
        for (int i = 0; i < kEach; ++i) client.setOutPreset(uint32_t(i));
    });
    a.join();
    b.join();
    EXPECT_TRUE(waitUntil([&] { return peer.packets().size() == 2 * kEach; }));
    EXPECT_EQ(peer.badPackets(), 0u);
    EXPECT_EQ(peer.count(0x2001), size_t(kEach));
    EXPECT_EQ(peer.count(0x4415), size_t(kEach));
    client.close();
    EXPECT_TRUE(waitUntil([&] { return !client.isTaskRunning(); })) << "the task leaves after its stop handshake";
}

}  // namespace
