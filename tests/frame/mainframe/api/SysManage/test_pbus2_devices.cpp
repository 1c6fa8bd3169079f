// The P-Bus II device configurations on the whole tree: channel changes wait
// for the resource manager's IOC-ready start, addresses go to the bus at
// once, loads carry the stored channel to the bus, and the custom actions
// read a device from a text stream or take it off its channel.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/PBus2DeviceConfig.h"
#include "config/SystemConfig.h"
#include "devices/pbus/FrFeaturePeripheralBus.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "nv/TEImageCalc.h"
#include "tests/support/TestSupport.h"

namespace {

class PBus2Devices : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture build;
        mStartup = CStartupObject::create(0, nullptr);
        ASSERT_NE(mStartup, nullptr);
        mRoot = mStartup->getResourceMgr();
        mConfig = mRoot->getSystemConfig();
        ASSERT_NE(mConfig, nullptr);
        mBus = mRoot->getPeripheralBus();
        ASSERT_NE(mBus, nullptr);
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        delete mStartup;
        // The started application's engines leave their write counts behind.
        CTEHardwareIface::resetInstance();
    }
    // The configuration's getter counts P-Bus II devices from 2.
    CPBus2DeviceConfig& device(int n) { return *mConfig->getPBus2DeviceConfig(n + 2); }
    void start() {
        testsupport::StdoutCapture quiet;
        mStartup->startApplication();
        ASSERT_TRUE(mRoot->isIOCReady());
    }
    void expectAttached(int n, int32_t channel, int16_t address) {
        const CFrFeaturePeripheralBus::Attachment a = mBus->getAttachment(n);
        EXPECT_EQ(a.channel, channel);
        EXPECT_EQ(a.address, address);
        EXPECT_EQ(a.settings, static_cast<CSerialPortSettings*>(mConfig->getPBus2PortParams(channel)));
    }
    uint32_t custom(CPBus2DeviceConfig& d, int16_t action, const char* text, std::string& printed) {
        std::stringstream stream(text ? text : "");
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = action;
        msg.mTargetDID = d.getDID();
        if (text) {
            msg.mCustomData = static_cast<std::iostream*>(&stream);
            msg.mCustomDataType = kMsgCustomTextStream;
        }
        testsupport::StdoutCapture out;
        const uint32_t result = d.processMsg(msg);
        printed = out.text();
        return result;
    }
    std::string save() {
        {
            CNVFile file(0);
            CNVXmlNodeRef root = file.getRoot();
            CFrameMsg msg;
            msg.mOpType = kIOCOpTypeNVSave;
            msg.mXmlElement = &root;
            testsupport::StdoutCapture quiet;
            EXPECT_EQ(mConfig->processMsg(msg), uint32_t(kIOCSuccess));
            EXPECT_TRUE(nvSaveXmlDocument("C:\\cfg.nv"));
        }
        return mDrive.read("cfg.nv");
    }
    void load(const std::string& body) {
        mDrive.write("cfg.nv", "<?xml version=\"1.0\"?>\n<SystemConfig>\n<SystemCfg ID=\"62000000\" nType=\"obj\">\n" +
                                   body + "</SystemCfg>\n</SystemConfig>\n");
        CNVFile file("C:\\cfg.nv");
        CNVXmlNodeRef root = file.getRoot();
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVLoad;
        msg.mXmlElement = &root;
        testsupport::StdoutCapture quiet;
        EXPECT_EQ(mConfig->processMsg(msg), uint32_t(kIOCSuccess));
    }

    testsupport::TempDrive mDrive;
    CStartupObject* mStartup = nullptr;
    CSysResourceMgr* mRoot = nullptr;
    CSystemConfig* mConfig = nullptr;
    CFrFeaturePeripheralBus* mBus = nullptr;
};

TEST_F(PBus2Devices, ChannelsWaitForTheStartAddressesGoAtOnce) {
    EXPECT_TRUE(device(0).isPending());
    // Before IOC ready a channel change is only remembered.
    device(0).getPortParam().setValueNotify(5);
    EXPECT_EQ(mBus->getAttachment(0).channel, -1);
    EXPECT_TRUE(device(0).isPending());
    // An address goes to the bus at once, clamped to 23.
    CPISetData set(kPIDPBus2DeviceAddress, device(1).getDID().getIDValue(), kSetCmdAbs, true);
    set.setInt16(30);
    device(1).getAddressParam().setAbs(&set);
    EXPECT_EQ(device(1).getAddress(), 23);
    EXPECT_EQ(mBus->getAttachment(1).address, 23);

    // The start enables every device and assigns what was remembered.
    start();
    expectAttached(0, 5, 0);
    expectAttached(1, 2, 23);
    expectAttached(7, 2, 7);
    EXPECT_FALSE(device(0).isPending());
    // Afterwards a change is carried out at once; a channel outside 2 to
    // 9 is refused and leaves the device unattached.
    device(2).getPortParam().setValueNotify(12);
    EXPECT_EQ(mBus->getAttachment(2).channel, -1);
    EXPECT_EQ(mBus->getAttachment(2).settings, nullptr);

    // A load carries the stored channel and address to the bus at its end;
    // a device without elements keeps its start values.
    load("<Pbus2DeviceConfig ID=\"3\" nType=\"obj\">\n"
         "<param name=\"PBus2DeviceAddress\" datatype=\"Int16\">9</param>\n"
         "<param name=\"SerialPortNum\" datatype=\"Int16\">4</param>\n</Pbus2DeviceConfig>\n");
    expectAttached(3, 4, 9);
    expectAttached(4, 2, 4);
    EXPECT_FALSE(device(3).isPending());
}

TEST_F(PBus2Devices, CustomActionsAndOtherMessages) {
    start();
    CPBus2DeviceConfig& d = device(0);
    std::string printed;
    EXPECT_EQ(custom(d, CPBus2DeviceConfig::kActionReadText, "\"VTR bay 1\" 12", printed), uint32_t(kIOCSuccess));
    EXPECT_EQ(d.getNameParam().get(), "VTR bay 1");
    EXPECT_EQ(d.getAddress(), 12);
    EXPECT_EQ(printed, "");

    // A stream that does not hold a quoted name and a number up to 65535
    // changes nothing and is answered as a failure.
    for (const char* bad : {"VTR 12", "\"VTR 12", "\"VTR\"", "\"VTR\" 65536"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(custom(d, CPBus2DeviceConfig::kActionReadText, bad, printed), uint32_t(kIOCFail));
        EXPECT_EQ(d.getNameParam().get(), "VTR bay 1");
        EXPECT_EQ(d.getAddress(), 12);
        EXPECT_EQ(testsupport::occurrences(printed, "ERROR: CPBus2DeviceConfig::processMsg()"), 1u) << printed;
    }

    // Leaving the channel, once and again.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(custom(d, CPBus2DeviceConfig::kActionReleasePort, nullptr, printed), uint32_t(kIOCSuccess));
        EXPECT_EQ(d.getPort(), -1);
        EXPECT_EQ(mBus->getAttachment(0).channel, -1);
        EXPECT_EQ(mBus->getAttachment(0).settings, nullptr);
    }
    EXPECT_EQ(custom(d, 5, nullptr, printed), uint32_t(kIOCOpTypeNotSupported));
    EXPECT_EQ(printed, "ERROR: CPBus2DeviceConfig::processMsg() Custom action called with un-supported action.\n");
    CFrameMsg other;
    other.mOpType = kIOCOpTypeGetParamValue;
    testsupport::StdoutCapture out;
    EXPECT_EQ(d.processMsg(other), uint32_t(kIOCFail));
    EXPECT_EQ(out.text(), "ERROR: CPBus2DeviceConfig::processMsg() called with un-supported optype.\n");
}

TEST_F(PBus2Devices, ASaveWritesOnlyWhatDiffers) {
    device(5).getTriggerNameParam(4).setValueLocked("Record");
    device(5).getNameParam().setValueLocked("Disk recorder");
    const std::string saved = save();
    EXPECT_EQ(testsupport::occurrences(saved, "PBus2TriggerName"), 1u) << saved;
    EXPECT_NE(saved.find("<Pbus2DeviceConfig ID=\"5\" nType=\"obj\">\n"
                         "<param name=\"PBus2DeviceName\" datatype=\"String\">Disk recorder</param>\n"
                         "<param name=\"PBus2TriggerName_4\" datatype=\"String\">Record</param>\n"
                         "</Pbus2DeviceConfig>\n"),
              std::string::npos)
        << saved;
    EXPECT_EQ(testsupport::occurrences(saved, "Pbus2DeviceConfig ID"), 1u) << saved;

    // A name with blanks comes back whole; a missing one is left alone.
    device(6).getNameParam().setValueLocked("Kept");
    load(saved.substr(saved.find("<Pbus2DeviceConfig"), saved.find("</Pbus2DeviceConfig>\n") + 21 -
                                                             saved.find("<Pbus2DeviceConfig")));
    EXPECT_EQ(device(5).getNameParam().get(), "Disk recorder");
    EXPECT_EQ(device(5).getTriggerNameParam(4).get(), "Record");
    EXPECT_EQ(device(6).getNameParam().get(), "Kept");
}

}  // namespace
