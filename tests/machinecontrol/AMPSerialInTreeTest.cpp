// A video server's channel on a serial line in the application's tree:
// machine 3, configured through the system configuration for protocol 5 on
// serial channel 6, talks through UART 4 from its first configuration
// message; "Connected to AMP Server" reaches both suites' panels, the
// server's timecode and name reach the machine's channel, and its close
// says "Disconnected from AMP Server".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "machinecontrol/amp/AMPProtocol.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "tests/machinecontrol/peers/AmpSerialPeer.h"
#include "tests/machinecontrol/SerialMachineTree.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;
using testsupport::waitUntil;

constexpr int kChannel = 6;
constexpr uint16_t kMachine = 3;

class AmpSerialInTree : public SerialMachineTree {
protected:
    AmpSerialInTree() : SerialMachineTree(kChannel, kMachine) {}
};

TEST_F(AmpSerialInTree, AConfiguredServerChannelConnectsAndReportsOnBothSuites) {
    AmpSerialPeer peer(far());
    set(kPIDVtrIfProtocol, [](CPISetData& d) { d.setInt16(5); });
    set(kPIDDeviceName, [](CPISetData& d) { d.setString("SERVER-1"); });
    set(kPIDSerialPortNum, [](CPISetData& d) { d.setInt16(kChannel); });

    // The configuration's message made and opened the machine's client, for
    // the server channel the name gives.
    auto* physical = dynamic_cast<CSourceMachine*>(machine().getPhysicalMachine());
    ASSERT_NE(physical, nullptr);
    auto* client = dynamic_cast<CAMPProtocol*>(physical->client().get());
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->channelNumber(), 1);
    EXPECT_TRUE(waitUntil([&] { return peer.count(0x0011) >= 1 && peer.count(0xA02C) >= 1; }));
    for (int suite = 0; suite < 2; ++suite)
        EXPECT_EQ(mRoot->getSuiteState(suite)->getStatusMessage(), "Connected to AMP Server") << suite;

    // The server's timecode and status reach the machine's channel.
    EXPECT_TRUE(waitUntil([&] { return param<CParamUInt32>(kPIDCurrTimeCode).get() > 0; }));
    EXPECT_TRUE(waitUntil([&] { return param<CParamUInt16>(kPIDDeviceStatus).get() == 3; }));
    EXPECT_TRUE(waitUntil([&] { return client->getServerName() == "SERVER-01"; }));

    // Closed, the machine's client says so on both suites' panels.
    {
        StdoutCapture quiet;
        physical->close();
    }
    for (int suite = 0; suite < 2; ++suite)
        EXPECT_EQ(mRoot->getSuiteState(suite)->getStatusMessage(), "Disconnected from AMP Server") << suite;
}

}  // namespace
