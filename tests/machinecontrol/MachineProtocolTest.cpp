#include "machinecontrol/physical/MachineProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "tests/machinecontrol/peers/RecordingProtocol.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytes(const uint8_t* p, size_t n) { return Bytes(p, p + n); }

TEST(SerialPacket, GoldenPackets) {
    uint8_t out[serialpacket::kMaxPacket];
    const CTimecode at30(0, 30, 0);
    size_t n = serialpacket::command(0x2001, out);
    EXPECT_EQ(bytes(out, n), (Bytes{0x20, 0x01, 0x21}));
    n = serialpacket::command(0x2000, out);
    EXPECT_EQ(bytes(out, n), (Bytes{0x20, 0x00, 0x20}));
    n = serialpacket::commandWithSpeed(0x2111, 1.0f, out);
    EXPECT_EQ(bytes(out, n), (Bytes{0x21, 0x11, 0x40, 0x72}));
    n = serialpacket::commandWithName(0x2800, "AB", out);
    EXPECT_EQ(bytes(out, n), (Bytes{0x28, 0x00, 0x41, 0x42, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x6B}));
    n = serialpacket::commandWithName(0x2800, "ABCDEFGHIJ", out);
    EXPECT_EQ(bytes(out + 2, 8), (Bytes{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}));
    EXPECT_EQ(n, 11u);
    n = serialpacket::commandWithPosition(0x2431, 100, at30, out);
    EXPECT_EQ(bytes(out, n), (Bytes{0x24, 0x31, 0x10, 0x03, 0x00, 0x00, 0x68}));
    n = serialpacket::commandWithPosition(0x2431, 0, at30, out);
    EXPECT_EQ(bytes(out + 2, 4), (Bytes{0, 0, 0, 0}));
    n = serialpacket::commandWithPositionAndName(0x2C31, 100, at30, "AB", out);
    EXPECT_EQ(n, 15u);
    EXPECT_EQ(bytes(out + 2, 6), (Bytes{0x10, 0x03, 0x00, 0x00, 0x41, 0x42}));
    EXPECT_EQ(out[14], serialpacket::checksum(out, 14));
}

TEST(SerialPacket, SpeedBytesStayWithinAByte) {
    struct Case {
        float speed;
        uint8_t byte;
    } const cases[] = {
        {1.0f, 0x40}, {10.0f, 0x60}, {0.1f, 0x20}, {0.0f, 0x00}, {50.0f, 118},
        // Below about 0.0103 the formula goes negative, above 9e5 past 255.
        {0.001f, 0x00}, {1e6f, 0xFF}, {std::numeric_limits<float>::quiet_NaN(), 0x00},
        {std::numeric_limits<float>::infinity(), 0xFF}, {-2.0f, 0x00},
    };
    for (const Case& c : cases) EXPECT_EQ(serialpacket::speedByte(c.speed), c.byte) << c.speed;
}

TEST(SerialPacket, TransportDecoding) {
    struct Case {
        uint8_t s1, s2;
        uint32_t code;
    } const cases[] = {
        {0x00, 0x00, 0},      {0x11, 0x00, 16},     {0x05, 0x00, 8},   {0x09, 0x00, 4},
        {0x20, 0x00, 2},      {0x00, 0x02, 2},      {0x03, 0x00, 32},  {0x01, 0x00, 1},
        {0x01, 0x14, 0xC001}, {0x01, 0x08, 0x1001}, {0x01, 0x20, 0x2001},
        // Variable without still reaches the play rule with play clear.
        {0x00, 0x08, 0x1001}, {0x00, 0x0A, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serialpacket::transportState(c.s1, c.s2), c.code) << int(c.s1) << " " << int(c.s2);
}

TEST(SerialPacket, TraceTextIsLowercaseAndCutAt255Bytes) {
    const uint8_t packet[] = {0x20, 0x01, 0xAB};
    char text[serialpacket::kHexTextSize];
    EXPECT_STREQ(serialpacket::hexText(packet, 3, text, sizeof text), "2001ab");
    std::vector<uint8_t> longPacket(300, 0xFE);
    EXPECT_EQ(std::strlen(serialpacket::hexText(longPacket.data(), longPacket.size(), text, sizeof text)), 510u);
    char small[5];
    EXPECT_STREQ(serialpacket::hexText(packet, 3, small, sizeof small), "2001");
}

TEST(MachineProtocol, OneSendLockKeepsEachPacketWhole) {
    RecordingProtocol::Shared shared;
    std::atomic<uint32_t> trace{0};
    RecordingProtocol client(nullptr, trace, shared);
    const uint8_t a[] = {0x20, 0x01, 0x21}, b[] = {0x20, 0x00, 0x20};
    auto sender = [&client](const uint8_t* p) {
        for (int i = 0; i < 300; ++i) client.sendRaw(p, 3);
    };
    std::thread one(sender, a), two(sender, b);
    one.join();
    two.join();
    ASSERT_EQ(shared.wire.size(), 1800u);
    for (size_t i = 0; i < shared.wire.size(); i += 3) {
        const Bytes packet(shared.wire.begin() + long(i), shared.wire.begin() + long(i) + 3);
        EXPECT_TRUE(packet == bytes(a, 3) || packet == bytes(b, 3)) << i;
    }
}

TEST(MachineProtocol, DecodedStateIsKeptAndReachesTheOwner) {
    RecordingProtocol::Shared shared;
    CSourceMachine machine(nullptr, 3, "", 4);
    RecordingProtocol client(&machine, machine.traceWord(), shared);
    EXPECT_EQ(client.decodeTransportState(0x03, 0x00), 32u);
    EXPECT_EQ(client.getTransportState(), 32u);
    EXPECT_EQ(machine.getTransportStateCode(), 32u);
}

}  // namespace
