// A disk recorder on a serial line in the application's tree: machine 3,
// configured through the system configuration as an Odetics machine on
// serial channel 5, talks through UART 3 from its first configuration
// message; what the recorder says reaches the machine's channel and a mapper
// that holds the machine.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "config/SrcMachineConfig.h"
#include "config/SystemConfig.h"
#include "devices/serial/SerialChannels.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/InterruptCtrl.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/physical/OdeticsProtocol.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "tests/machinecontrol/peers/MachineInTree.h"
#include "tests/machinecontrol/peers/OdeticsPeer.h"
#include "tests/machinecontrol/SerialMachineTree.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testsupport::StdoutCapture;
using testsupport::waitUntil;

constexpr int kChannel = 5;
constexpr uint16_t kMachine = 3;

class SerialRecorderInTree : public SerialMachineTree {
protected:
    SerialRecorderInTree() : SerialMachineTree(kChannel, kMachine) {}
};

TEST_F(SerialRecorderInTree, AConfiguredDiskRecorderReachesItsChannelAndAMapper) {
    OdeticsPeer peer(far());
    set(kPIDVtrIfProtocol, [](CPISetData& d) { d.setInt16(4); });
    set(kPIDDeviceName, [](CPISetData& d) { d.setString("DDR"); });
    EXPECT_EQ(machine().getPhysicalMachine(), nullptr) << "without a port: not defined yet";
    set(kPIDSerialPortNum, [](CPISetData& d) { d.setInt16(kChannel); });

    // The configuration's message made and opened the machine's client.
    auto* physical = dynamic_cast<CSourceMachine*>(machine().getPhysicalMachine());
    ASSERT_NE(physical, nullptr);
    EXPECT_NE(dynamic_cast<COdeticsProtocol*>(physical->client().get()), nullptr);
    ASSERT_TRUE(waitUntil([&] { return peer.packets().size() >= 4; }));
    const std::vector<Bytes> packets = peer.packets();
    EXPECT_EQ(std::vector<Bytes>(packets.begin(), packets.begin() + 4),
              (std::vector<Bytes>{{0x00, 0x0C, 0x0C}, {0x41, 0x36, 0x01, 0x78}, {0xA0, 0x21, 0xC1},
                                  {0xA0, 0x14, 0xB4}}));

    // Panel manager 0 holds the machine and its mapper 4 shows it.
    CMachineControlMapper* held = machinetree::holdOnMapper(*mRoot, kMachine, 4);
    ASSERT_NE(held, nullptr);
    CMachineControlMapper& mapper = *held;
    ASSERT_EQ(mapper.getCurrentDevice(), kMachine);

    // Timecode, status and clip names at the channel.
    EXPECT_TRUE(waitUntil([&] { return param<CParamUInt32>(kPIDCurrTimeCode).get() > 0; }));
    EXPECT_TRUE(waitUntil([&] { return param<CParamUInt16>(kPIDDeviceStatus).get() == 3; }));
    EXPECT_TRUE(waitUntil([&] { return channel().getClipCount() == 2; }));
    EXPECT_EQ(physical->getClipList(), (std::vector<std::string>{"CLIP0001", "CLIP0002"}));

    // Played, the recorder's status shows it at the channel and the mapper.
    const uint16_t stopped = param<CParamUInt16>(kPIDDeviceTransportMode).get();
    physical->play();
    EXPECT_TRUE(waitUntil([&] { return param<CParamUInt16>(kPIDDeviceTransportMode).get() != stopped; }));
    const uint16_t playing = param<CParamUInt16>(kPIDDeviceTransportMode).get();
    EXPECT_TRUE(waitUntil([&] { return mapper.getTransportModeDisplay() == playing; }));
    EXPECT_EQ(physical->getTransportStateCode(), uint32_t(kMachineStatePlaying));
}

}  // namespace
