// The serial AMP client end to end over simulated UARTs with a video
// server's channel at the far end: a physical machine of a logical machine
// opens it on the channel of its configuration; the start-up, the refresh,
// the polls, a load with its clip limits, ganging and a silent line. Then a
// server that never echoes a gang identifier and splits a reply, and a
// settings change of its port.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "config/SrcMachineConfig.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/amp/AMPProtocol.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "nv/ListItem.h"
#include "nv/ListItems.h"
#include "tests/machinecontrol/peers/AmpSerialPeer.h"
#include "tests/machinecontrol/peers/RecordingAmpClient.h"
#include "tests/machinecontrol/peers/SerialLines.h"
#include "tests/machinecontrol/SerialMachineLine.h"
#include "tests/support/SerialSettings.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::waitUntil;

// Machine n of protocol 5 for the server channel "Vtr1".
class ServerLine : public SerialMachineLine {
public:
    ServerLine(uint16_t n, int16_t channel) : SerialMachineLine(n, channel, 5, "Vtr1") {}
    CAMPProtocol* client() { return clientAs<CAMPProtocol>(); }
};

// Where each packet first appears in the peer's packets; npos when never.
size_t firstAt(const std::vector<Bytes>& packets, const Bytes& p, size_t from = 0) {
    const auto it = std::find(packets.begin() + long(std::min(from, packets.size())), packets.end(), p);
    return it == packets.end() ? std::string::npos : size_t(it - packets.begin());
}

bool inOrder(const std::vector<Bytes>& packets, const std::vector<Bytes>& wanted) {
    size_t at = 0;
    for (const Bytes& p : wanted) {
        at = firstAt(packets, p, at);
        if (at == std::string::npos) return false;
        ++at;
    }
    return true;
}

TEST(AmpSerialLine, AServerChannelEndToEnd) {
    AmpSerialPeer peer(serialtest::freshLine(8));
    ServerLine line(6, 8);
    ASSERT_EQ(line.mMachine.open(), 1);
    CAMPProtocol* client = line.client();
    ASSERT_NE(client, nullptr);
    EXPECT_TRUE(client->isReceiveTaskRunning());
    EXPECT_TRUE(client->isSendTaskRunning());

    // Start-up: device type, gang identifier 15 until echoed and its info,
    // gang identifier 0, the server's name.
    const std::vector<Bytes> startUp = {{0x00, 0x11, 0x11}, {0xA1, 0x32, 0x8F, 0x62}, {0xA0, 0x33, 0xD3},
                                        {0xA0, 0x34, 0xD4}, {0xA1, 0x32, 0x00, 0xD3}, {0xA0, 0x33, 0xD3},
                                        {0xA0, 0x2C, 0xCC}};
    ASSERT_TRUE(waitUntil([&] { return inOrder(peer.packets(), startUp); }));
    ASSERT_TRUE(waitUntil([&] { return client->getServerName() == "SERVER-01"; }));
    EXPECT_EQ(client->deviceType(), 4);
    EXPECT_TRUE(client->isGangingSupported());

    // The machine's refresh, then the lists it brings back whole.
    for (const Bytes& p : std::vector<Bytes>{{0x00, 0x0C, 0x0C}, {0x41, 0x36, 0x01, 0x78}, {0xA0, 0x0F, 0xAF},
                                             {0xA0, 0x16, 0xB6}, {0xA0, 0x2A, 0xCA}, {0xA2, 0x14, 0x00, 0x00, 0xB6}})
        EXPECT_TRUE(waitUntil([&] { return firstAt(peer.packets(), p) != std::string::npos; })) << int(p[1]);
    EXPECT_TRUE(waitUntil([&] { return line.mMachine.getFolderList() == std::vector<std::string>{"news", "sport"}; }));
    EXPECT_TRUE(waitUntil(
        [&] { return line.mMachine.getClipList() == std::vector<std::string>{"news/story", "news/weather"}; }));

    // Polls: status, and timecode with the request byte of device type 4.
    EXPECT_TRUE(waitUntil([&] {
        const std::vector<Bytes> p = peer.packets();
        return firstAt(p, {0x61, 0x20, 0x05, 0x86}) != std::string::npos &&
               firstAt(p, {0x61, 0x0C, 0x0C, 0x79}) != std::string::npos;
    }));
    EXPECT_TRUE(waitUntil([&] {
        return line.param<CParamUInt32>(kPIDCurrTimeCode).get() > 0 &&
               line.param<CParamUInt16>(kPIDDeviceStatus).get() == 3;
    }));

    // A load: the clip's start (10 s) and duration (20 s) become the
    // channel's in and out points.
    line.mMachine.loadClip("news/story");
    EXPECT_TRUE(waitUntil([&] {
        return line.param<CParamUInt32>(kPIDInPoint).get() == 300 && line.param<CParamUInt32>(kPIDOutPoint).get() == 900;
    }));
    EXPECT_EQ(client->currentClipName(), "story");

    // Gang 1, echoed, with its info.
    const size_t infos = peer.count(0xA034);
    line.mMachine.setGangId(1);
    EXPECT_TRUE(waitUntil([&] { return firstAt(peer.packets(), {0xA1, 0x32, 0x81, 0x54}) != std::string::npos; }));
    EXPECT_TRUE(waitUntil([&] { return peer.count(0xA034) == infos + 1; }));
    EXPECT_EQ(line.mMachine.queryServerGanging(), 1) << "the first server registered";

    // A silent line: no answer, each second.
    peer.setMuted(true);
    EXPECT_TRUE(waitUntil([&] { return line.param<CParamUInt16>(kPIDDeviceStatus).get() == 0; }));
    peer.setMuted(false);
    EXPECT_TRUE(waitUntil([&] { return line.param<CParamUInt16>(kPIDDeviceStatus).get() == 3; }));
    EXPECT_EQ(peer.badPackets(), 0u);
    EXPECT_EQ(client->missedResponses(), 0u);

    line.mMachine.close();
    EXPECT_EQ(line.mMachine.client(), nullptr);
}

// Machine 7 on channel 9, its server never echoing a gang identifier; the
// fields pass only when the test steps them.
struct UnechoedLine {
    amptest::SteppedFields fields;
    AmpSerialPeer peer{serialtest::freshLine(9)};
    CSourceMachine owner{nullptr, 7, "", "Vtr2", "", 0, 4, 5};
    amptest::RecordingReport report;
    std::atomic<uint32_t> trace{0};
    testsupport::SerialSettings settings;
    CAMPProtocol client{&owner, trace, 7, "Vtr2", &report};
    UnechoedLine() { peer.setEchoesGangId(false); }
    bool open() { return client.open(9, 4, &settings) == 1; }
};

TEST(AmpSerialLine, AServerThatNeverEchoesTheGangIdentifier) {
    UnechoedLine line;
    auto& peer = line.peer;
    auto& client = line.client;
    peer.splitNextReply();
    ASSERT_TRUE(line.open());

    // The device type reply came in two parts.
    EXPECT_TRUE(waitUntil([&] { return client.deviceType() == 4; }));
    ASSERT_TRUE(waitUntil([&] { return peer.count(0xA033) >= 2 && pendingFieldTimers() == 1; }));
    line.fields.step(60);
    EXPECT_TRUE(waitUntil([&] {
        const auto texts = line.report.texts();
        return std::find(texts.begin(), texts.end(), "4 AMP Serial Client (7): Gang ID - command timeout") != texts.end();
    }));
    EXPECT_FALSE(client.isGangingSupported());
    EXPECT_EQ(peer.count(0xA034), 0u);
    // Gang identifier 0 is what the server never changed: confirmed.
    EXPECT_TRUE(waitUntil([&] { return client.getServerName() == "SERVER-01"; }));

    // A settings change on the quiet line: both tasks stop and start again
    // on the same port, and the start-up runs again, echoed this time.
    peer.setEchoesGangId(true);
    getSerialPort(9)->settingsChanged();
    EXPECT_TRUE(client.isStarted());
    EXPECT_TRUE(client.isReceiveTaskRunning());
    EXPECT_TRUE(client.isSendTaskRunning());
    EXPECT_EQ(client.port(), getSerialPort(9));
    EXPECT_TRUE(waitUntil([&] { return peer.count(0x0011) == 2 && peer.count(0xA034) == 1; }));
    // The client takes ganging as supported just after it sent the gang info.
    EXPECT_TRUE(waitUntil([&] { return client.isGangingSupported(); }));
    client.close();
    EXPECT_FALSE(client.isReceiveTaskRunning());
    EXPECT_FALSE(client.isSendTaskRunning());
    EXPECT_EQ(line.report.texts().front(), "2 AMP Serial Client (7): Connected to AMP Server - On port 9");
}

// A close while the send task waits for the echo, with no field passing,
// ends that wait: both tasks stop within their handshakes.
TEST(AmpSerialLine, ACloseEndsAGangWaitThatNoFieldEnds) {
    UnechoedLine line;
    auto& client = line.client;
    ASSERT_TRUE(line.open());
    ASSERT_TRUE(waitUntil([&] { return line.peer.count(0xA033) >= 2 && pendingFieldTimers() == 1; }));

    client.close();
    EXPECT_FALSE(client.isSendTaskRunning());
    EXPECT_FALSE(client.isReceiveTaskRunning());
    const auto texts = line.report.texts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "4 AMP Protocol Client I/F (7): Control task could not be stopped."),
              0);
    line.fields.step(60);  // a wait left running ends here, before the client goes
}

}  // namespace
