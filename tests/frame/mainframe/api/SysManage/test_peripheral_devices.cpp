// The serial-bus devices of the peripheral set-up on the whole tree: a port
// number set from a panel moves the channel through the resource manager's
// channel table, with the device's line settings in the take message; the
// panel events of the system configuration's identifier reach the set-up
// from the panel's bytes through the suite hub.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/PeripheralSetup.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t ext(uint32_t type, uint32_t n) { return (64u << 24) | (n << 4) | type; }
constexpr uint32_t kEditorInterpreter = (32u << 24) | 2;  // kDIDProtocol, field 2, instance 0

struct Sent {
    uint32_t target;
    int16_t action;
    int32_t channel;
    void* data;
    uint32_t dataType;
};

class OnTheTree : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mConfig = mRoot->getSystemConfig();
        ASSERT_NE(mConfig, nullptr);
        mTable = mRoot->getSerialChannelAssignments();
        ASSERT_NE(mTable, nullptr);
        mTable->setSender([this](CFrameMsg& m) {
            mSent.push_back({m.mTargetDID.getIDValue(), m.mCustomAction,
                             m.mCustomAction == 0 ? int32_t(int16_t(m.mArg[1])) : 0, m.mCustomData, m.mCustomDataType});
            return uint32_t(kIOCSuccess);
        });
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    // A panel's set of the port number, through the configuration's set
    // message and its registry.
    void setPort(uint32_t did, int16_t port) {
        CPISetData data(kPIDSerialPortNum, did, kSetCmdAbs, true);
        data.setInt16(port);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = CDeviceID(did);
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        EXPECT_EQ(mConfig->processMsg(msg), uint32_t(kIOCSuccess));
    }
    uint32_t customAction(CFrFeatureBase& device, int16_t action) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = action;
        msg.mTargetDID = device.getDID();
        return device.processMsg(msg);
    }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CSystemConfig* mConfig = nullptr;
    CSerialChannelAssignments* mTable = nullptr;
    std::vector<Sent> mSent;
};

TEST_F(OnTheTree, APortNumberMovesTheChannelWithTheLineSettings) {
    CPeripheralSetup& setup = mConfig->getPeripheralSetup();
    const uint32_t did = ext(2, 0);
    // The configuration's edit controller: no port by default.
    ASSERT_NE(setup.getMember(CPeripheralSetup::kEditor, 0), nullptr);
    auto& device = *static_cast<CSerialBusDevice*>(setup.getMember(CPeripheralSetup::kEditor, 0));
    CSerialPortSettings* settings = &device.getSerialPortParams();

    setPort(did, 4);
    ASSERT_EQ(mSent.size(), 1u);
    EXPECT_EQ(mSent[0].target, kEditorInterpreter);
    EXPECT_EQ(mSent[0].action, CSerialChannelAssignments::kActionTake);
    EXPECT_EQ(mSent[0].channel, 4);
    EXPECT_EQ(mSent[0].data, static_cast<void*>(settings));
    EXPECT_EQ(mSent[0].dataType, 11u);
    EXPECT_EQ(mTable->findInterfaceChannel(CDeviceID(did)), 4);
    // The same number again assigns nothing.
    setPort(did, 4);
    EXPECT_EQ(mSent.size(), 1u);
    // Numbers the table does not give pass the range and are kept; the
    // device keeps its channel.
    for (int16_t refused : {0, 1, 10, 13}) {
        setPort(did, refused);
        EXPECT_EQ(device.getSerialPortNum(), refused);
        EXPECT_EQ(mTable->findInterfaceChannel(CDeviceID(did)), 4);
    }
    EXPECT_EQ(mSent.size(), 1u);
    // -1 lets the channel go.
    setPort(did, -1);
    ASSERT_EQ(mSent.size(), 2u);
    EXPECT_EQ(mSent[1].action, CSerialChannelAssignments::kActionGiveUp);
    EXPECT_EQ(mTable->findInterfaceChannel(CDeviceID(did)), -1);
    // The release action on a device without a port sends nothing.
    EXPECT_EQ(customAction(device, CSerialBusDevice::kActionReleasePort), uint32_t(kIOCSuccess));
    EXPECT_EQ(mSent.size(), 2u);
    // With a port it releases it; other actions are refused quietly.
    setPort(did, 5);
    EXPECT_EQ(customAction(device, 3), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_EQ(customAction(device, CSerialBusDevice::kActionReleasePort), uint32_t(kIOCSuccess));
    EXPECT_EQ(device.getSerialPortNum(), -1);
    EXPECT_EQ(mTable->findInterfaceChannel(CDeviceID(did)), -1);
    ASSERT_EQ(mSent.size(), 4u);
    // A reset of the serial settings keeps the channel.
    setPort(did, 7);
    device.getSerialPortParams().getParityParam().setValueNotify(2);
    const size_t before = mSent.size();
    device.resetSerialSettings();
    EXPECT_EQ(device.getSerialPortNum(), -1);
    EXPECT_EQ(device.getSerialPortParams().getParity(), 0);
    EXPECT_EQ(mSent.size(), before);
    EXPECT_EQ(mTable->findInterfaceChannel(CDeviceID(did)), 7);
    // The system start starts editor 0, which assigns its number, and the
    // contact tally line, which keeps the channel 6 its load gave it.
    device.getSerialPortNumParam().setValueNotify(7);
    mConfig->notifyDevicesOfConfig();
    EXPECT_TRUE(device.isStarted());
    EXPECT_EQ(mTable->findInterfaceChannel(CDeviceID(did)), 7);
    EXPECT_EQ(mTable->getChannelInterface(6).getIDValue(), ext(9, 0));
    EXPECT_EQ(mSent.size(), before);
}

// The event as a panel sends it, read back by the event reader.
CpiEventData panelEvent(uint16_t id, const std::vector<uint8_t>& data) {
    CpiEventData sent(id, CSystemConfig::deviceID());
    if (!data.empty()) sent.setData(data.data(), data.size());
    std::vector<uint8_t> bytes(sent.getTotalSize());
    EXPECT_EQ(sent.streamOut(bytes.data(), uint32_t(bytes.size())), bytes.size());
    CpiEventData event;
    EXPECT_EQ(event.streamIn(bytes.data(), uint32_t(bytes.size())), bytes.size());
    return event;
}

class CRecordingMachine : public CSrcMachineConfigBase {
public:
    CRecordingMachine(uint32_t did, const CFrameID& fid)
        : CSrcMachineConfigBase(CDeviceID(did), fid, "SrcMachineIF", -1, 0, 1, 1, nullptr, -1, 4, 0, false, true) {}
    void setExtDevEnable(bool enable, uint16_t surface) override {
        enables.push_back(enable);
        lastSurface = surface;
    }
    std::vector<bool> enables;
    uint16_t lastSurface = 0;
};

TEST_F(OnTheTree, PanelEventsOfTheConfigurationReachTheSetUp) {
    CPeripheralSetup& setup = mConfig->getPeripheralSetup();
    for (int n = 1; n <= 38; ++n)
        ASSERT_TRUE(setup.install(CPeripheralSetup::kSrcMachine, n - 1,
                                  std::make_unique<CRecordingMachine>(ext(8, uint32_t(n)),
                                                                      setup.childFrameID(uint16_t(n)))));
    auto machine = [&](int n) { return static_cast<CRecordingMachine*>(setup.getSrcMachine(n)); };
    CSuiteComm* hub = mRoot->getSuiteComm(0);
    ASSERT_NE(hub, nullptr);
    auto send = [&](uint16_t id, const std::vector<uint8_t>& data) {
        CpiEventData event = panelEvent(id, data);
        event.mControlPoint = 3;
        testsupport::StdoutCapture out;
        EXPECT_EQ(hub->getAppEventObject(&event), 1);
        return out.text();
    };
    EXPECT_EQ(send(117, {0}), "");
    for (int n = 1; n <= 38; ++n) {
        ASSERT_EQ(machine(n)->enables, std::vector<bool>{false}) << n;
        EXPECT_EQ(machine(n)->lastSurface, 3);
    }
    // Machine 39 is none of the 38: reported, nobody touched.
    const std::string out = send(160, {39, 1});
    EXPECT_EQ(testsupport::occurrences(out, "ERROR:CPeripheralSetup::enjoyEvent() EID=160"), 1u) << out;
    send(160, {38, 1});
    EXPECT_EQ(machine(38)->enables, (std::vector<bool>{false, true}));
    for (int n = 1; n <= 37; ++n) EXPECT_EQ(machine(n)->enables.size(), 1u) << n;
    EXPECT_EQ(send(118, {1}), "ERROR:CPeripheralSetup::enjoyEvent() EID=118 not supported.\n");
}

}  // namespace
