// The edit-controller interfaces and the contact tally line in the running
// application: the system start gives the tally line its channel, a panel's
// port set moves an editor's channel, and the channel's protocol handlers
// keep what the channel table hands them.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/PeripheralSetup.h"
#include "config/SystemConfig.h"
#include "devices/editor/EditorInterpreter.h"
#include "devices/tally/FrameTallyMgr.h"
#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVFile.h"
#include "nv/PISetData.h"
#include "nv/TEImageCalc.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t ext(uint32_t type, uint32_t n) { return (64u << 24) | (n << 4) | type; }

class RunningLines : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture start;
        mStartup = CStartupObject::create(0, nullptr);
        ASSERT_NE(mStartup, nullptr);
        mStartup->startApplication();
        mStartOut = start.text();
        mRoot = mStartup->getResourceMgr();
        ASSERT_TRUE(mRoot->isIOCReady());
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        delete mStartup;
        // The started application's engines leave their write counts behind.
        CTEHardwareIface::resetInstance();
    }
    CSerialBusDevice& member(CPeripheralSetup::eGroup group, int position) {
        return *static_cast<CSerialBusDevice*>(
            mRoot->getSystemConfig()->getPeripheralSetup().getMember(group, position));
    }

    testsupport::TempDrive mDrive;
    CStartupObject* mStartup = nullptr;
    CSysResourceMgr* mRoot = nullptr;
    std::string mStartOut;
};

TEST_F(RunningLines, TheStartGivesTheTallyItsChannelAndAPanelSetMovesAnEditor) {
    CSerialChannelAssignments& table = *mRoot->getSerialChannelAssignments();
    CSerialBusDevice& tally = member(CPeripheralSetup::kTally, 0);
    EXPECT_EQ(table.getChannelInterface(6).getIDValue(), ext(9, 0));
    // The lines and the P-Bus II devices start quietly.
    for (const char* name : {"CSerialBusDevice", "CEditorDevice", "CPBus2DeviceConfig"})
        EXPECT_EQ(mStartOut.find(name), std::string::npos) << name << "\n" << mStartOut;
    EXPECT_EQ(mRoot->getTallyMgr()->getSerialChannel().getChannel(), 6);
    EXPECT_EQ(mRoot->getTallyMgr()->getSerialChannel().getSettings(),
              static_cast<CSerialPortSettings*>(&tally.getSerialPortParams()));

    // An engineer's control point sets editor 1's port through the root.
    CSysDirectory& dir = *mRoot->getSysDirectory();
    uint32_t suite = 0;
    int16_t eic = -1;
    {
        testsupport::StdoutCapture quiet;
        eic = int16_t(mRoot->getCPID(0x7F000001, suite, "eic"));
        dir.eicLogin(eic, 2);
    }
    ASSERT_GE(eic, 0);
    CPISetData set(kPIDSerialPortNum, ext(2, 0), kSetCmdAbs, true);
    set.setInt16(3);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = CDeviceID(ext(2, 0));
    msg.mSetData = &set;
    msg.mDataType = kMsgDataSetData;
    msg.mCPID = eic;
    msg.mResolveTarget = 1;
    testsupport::StdoutCapture out;
    EXPECT_EQ(ResourceMgr::instance()->deliver(msg), uint32_t(kIOCSuccess));
    CSerialBusDevice& editor = member(CPeripheralSetup::kEditor, 0);
    EXPECT_EQ(editor.getSerialPortNum(), 3);
    EXPECT_EQ(table.getChannelInterface(3).getIDValue(), ext(2, 0));
    const EditorProtocol& hold = mRoot->getEditorInterpreter(0)->getLink();
    EXPECT_EQ(hold.getChannel(), 3);
    EXPECT_EQ(hold.getSettings(), static_cast<CSerialPortSettings*>(&editor.getSerialPortParams()));

    // The tally line's channel taken by the editor: the tally handler lets
    // it go, and the tally line is left without a port.
    editor.getSerialPortNumParam().setValueNotify(6);
    EXPECT_EQ(table.getChannelInterface(6).getIDValue(), ext(2, 0));
    EXPECT_EQ(hold.getChannel(), 6);
    EXPECT_EQ(mRoot->getTallyMgr()->getSerialChannel().getChannel(), -1);
    EXPECT_EQ(tally.getSerialPortNum(), -1);
    EXPECT_EQ(out.text().find("un-supported"), std::string::npos) << out.text();
}

// A load hands each line's stored port to the channel table once its values
// are in; a tally line without a stored port goes back to 6.
TEST_F(RunningLines, ALoadAssignsTheStoredPorts) {
    CSerialChannelAssignments& table = *mRoot->getSerialChannelAssignments();
    CSerialBusDevice& tally = member(CPeripheralSetup::kTally, 0);
    tally.getSerialPortNumParam().setValueNotify(8);
    ASSERT_EQ(table.getChannelInterface(8).getIDValue(), ext(9, 0));
    mDrive.write("cfg.nv",
                 "<?xml version=\"1.0\"?>\n<SystemConfig>\n<SystemCfg ID=\"62000000\" nType=\"obj\">\n"
                 "<PeriSetup ID=\"1\" nType=\"obj\">\n<EditorIF ID=\"1\" nType=\"obj\">\n"
                 "<param name=\"SerialPortNum\" datatype=\"Int16\">5</param>\n</EditorIF>\n"
                 "<ConTallyIF ID=\"1\" nType=\"obj\">\n</ConTallyIF>\n</PeriSetup>\n</SystemCfg>\n</SystemConfig>\n");
    {
        CNVFile file("C:\\cfg.nv");
        CNVXmlNodeRef root = file.getRoot();
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVLoad;
        msg.mXmlElement = &root;
        testsupport::StdoutCapture quiet;
        EXPECT_EQ(mRoot->getSystemConfig()->processMsg(msg), uint32_t(kIOCSuccess));
    }
    EXPECT_EQ(table.getChannelInterface(5).getIDValue(), ext(2, 1));
    EXPECT_EQ(mRoot->getEditorInterpreter(1)->getLink().getChannel(), 5);
    EXPECT_EQ(tally.getSerialPortNum(), 6);
    EXPECT_EQ(table.getChannelInterface(6).getIDValue(), ext(9, 0));
    EXPECT_EQ(table.getChannelInterface(8).getIDValue(), 0xFFFFFFFFu);
    EXPECT_EQ(mRoot->getTallyMgr()->getSerialChannel().getChannel(), 6);
}

}  // namespace
