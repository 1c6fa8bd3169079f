// The configuration's GPI outputs, emergency bypass, automation and MIDI
// interfaces in the whole tree: a stored directory entry restored through
// the real root and saved back, the GPI outputs' duration question, and
// where the panels reach each parameter.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/DerozudIF.h"
#include "config/EmergencyBypass.h"
#include "config/GpiOutputsConfig.h"
#include "config/MidiDevice.h"
#include "config/SystemConfig.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "platform/fileapi.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t kGpi5 = 0x3D000005u;

class GpiConfigInTree : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mConfig = mRoot->getSystemConfig();
        ASSERT_NE(mConfig, nullptr);
        // Multi-suite mode with the acquisition items, as the start does.
        mRoot->getSysDirectory()->setMultiSuites(true);
        mRoot->addAllAcquisitionItems();
        // As a full load does before the GPI outputs load.
        mRoot->releaseAllGpiOutputs();
    }
    void TearDown() override {
        gNVLoadMode = 0;
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    // Loads GPI output 5 from an element with these entries, in a mode.
    std::string loadGpi5(const std::string& entries, int mode) {
        mDrive.write("g.nv", "<?xml version=\"1.0\"?>\n<R>\n<SysConfigGpiOutputs ID=\"5\" nType=\"obj\">\n" + entries +
                                 "</SysConfigGpiOutputs>\n</R>\n");
        CNVFile file("C:\\g.nv");
        CGpiOutputsConfig& gpi = *mConfig->getGpiOutputsConfig(5);
        gpi.setIDText("5");
        gNVLoadMode = mode;
        testsupport::StdoutCapture out;
        xmlFindObject(file.getRoot(), gpi);
        gNVLoadMode = 0;
        return out.text();
    }
    static std::string entry(const char* name, const char* value) {
        return std::string("<param name=\"") + name + "\" datatype=\"dAdt\">" + value + "</param>\n";
    }
    uint32_t accessMapOf(uint32_t device, uint32_t& logical) {
        return mRoot->getSysDirectory()->findCUItem(device, logical);
    }
    // A panel's absolute set through the configuration's registry.
    template <class Fill>
    void set(uint32_t did, uint16_t pid, Fill fill) {
        CPISetData data(pid, did, kSetCmdAbs, true);
        fill(data);
        data.mControlPoint = 1;
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = CDeviceID(did);
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        testsupport::StdoutCapture quiet;
        mConfig->processMsg(msg);
    }

    // The outputs' sublevels reach their masters as in the running frame.
    testsupport::FrameProgramHooks mHooks;
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CSystemConfig* mConfig = nullptr;
};

TEST_F(GpiConfigInTree, AStoredEntryIsRestoredThroughTheRootAndSavedBack) {
    uint32_t logical = 0;
    ASSERT_EQ(accessMapOf(kGpi5, logical), 0u) << "released";
    const std::string text = loadGpi5(entry("Access_Map", "4") + entry("LogicalDID", "1023410181"), 1);
    EXPECT_EQ(text.find("failed"), std::string::npos) << text;
    EXPECT_EQ(accessMapOf(kGpi5, logical), 4u);
    EXPECT_EQ(logical, 1023410181u);  // its own identifier
    // The next save writes what the directory holds.
    CreateDirectoryA("C:\\NV", nullptr);
    {
        CNVFile file(0);
        xmlBeginObject(file.getRoot(), *mConfig->getGpiOutputsConfig(5));
        ASSERT_TRUE(nvSaveXmlDocument("C:\\NV\\g.nv"));
    }
    const std::string saved = mDrive.read("NV/g.nv");
    EXPECT_NE(saved.find(entry("Access_Map", "4") + entry("LogicalDID", "1023410181")), std::string::npos) << saved;
}

TEST_F(GpiConfigInTree, OnlyAnOperatorsFileWithAnAccessMapOfOneToNineRestores) {
    struct Case {
        std::string entries;
        int mode;
        uint32_t expectedMap;  // what the directory then answers for output 5
        bool skipLine;
    };
    const Case cases[] = {
        {entry("Access_Map", "4") + entry("LogicalDID", "1023410181"), 0, 0, false},
        {entry("Access_Map", "0") + entry("LogicalDID", "1023410181"), 1, 0, false},
        {entry("Access_Map", "12") + entry("LogicalDID", "1023410181"), 1, 0, true},
        {entry("Access_Map", "4") + entry("LogicalDID", "1023410181"), 1, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries + " mode " + std::to_string(c.mode));
        const std::string text = loadGpi5(c.entries, c.mode);
        uint32_t logical = 0;
        EXPECT_EQ(accessMapOf(kGpi5, logical), c.expectedMap);
        EXPECT_EQ(text.find("access map 12 not in 1 to 9") != std::string::npos, c.skipLine) << text;
    }
}

TEST_F(GpiConfigInTree, AGpiOutputAsksItsDurationWithItsOwnIdentifier) {
    mConfig->getGpiOutputsConfig(31)->setDuration(40);
    struct Case {
        uint32_t sender;
        uint32_t status;
        uint32_t value;
    };
    const Case cases[] = {{0x3D000000u, 0, 2}, {0x3D00001Fu, 0, 40}, {0x3D000020u, 1, 77}, {0x3D0000FFu, 1, 77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sender);
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeGetParamValue;
        msg.mPID = kPIDGpiOutDuration;
        msg.mSenderDID = CDeviceID(c.sender);
        msg.mTargetDID = CSystemConfig::deviceID();
        msg.mArg[0] = 77;
        EXPECT_EQ(mConfig->processMsg(msg), kIOCSuccess);
        EXPECT_EQ(msg.mHandlerStatus, c.status);
        EXPECT_EQ(msg.mArg[0], c.value);
    }
}

TEST_F(GpiConfigInTree, PanelsReachEachParameterUnderItsOwnIdentifier) {
    ObjMap& registry = mConfig->getObjMap();
    // The bypass answers under kDIDEbsRouterSrcName 0 only; a mix rate
    // over 240 stops there.
    EXPECT_NE(registry.find(kPIDEbsEnabled, 0x48000000u, 0), nullptr);
    EXPECT_EQ(registry.find(kPIDEbsEnabled, CSystemConfig::deviceID().getIDValue(), 0), nullptr);
    set(0x48000000u, kPIDEbsKey1MixRate, [](CPISetData& d) { d.setFloat(250.0f); });
    EXPECT_EQ(mConfig->getEmergencyBypass().getKey1MixRateParam().get(), 240.0f);
    // Machine 12's automation interface alone takes its channel name; its
    // delay stops at 60.
    CPeripheralSetup& setup = mConfig->getPeripheralSetup();
    auto derozud = [&](int n) { return dynamic_cast<CDerozudIF*>(setup.getMember(CPeripheralSetup::kDerozud, n - 1)); };
    set(0x3E0000C2u, kPIDDerozudDeviceChannelName, [](CPISetData& d) { d.setString("Twelve"); });
    EXPECT_EQ(derozud(12)->getChannelNameParam().get(), "Twelve");
    EXPECT_EQ(derozud(11)->getChannelNameParam().get(), "");
    set(0x3E0000C2u, kPIDDveControlDelay, [](CPISetData& d) { d.setUInt16(75); });
    EXPECT_EQ(derozud(12)->getControlDelayParam().get(), 60);
    // The system-wide one registers nothing.
    EXPECT_EQ(registry.find(kPIDDerozudDeviceChannelName, kDIDNoneValue, 0), nullptr);
    // MIDI: plain entries, the channel limited to 1 to 16.
    auto* midi = dynamic_cast<CMidiDevice*>(setup.getMember(CPeripheralSetup::kMidi, 3));
    const uint32_t midi3 = CDeviceID(kDIDExternalIF, 4, 3).getIDValue();
    EXPECT_EQ(midi3, 0x40000034u);
    for (const auto& [value, held] : {std::pair<uint16_t, uint16_t>{0, 1}, {17, 16}, {5, 5}}) {
        set(midi3, kPIDMidiIfChannelNum, [v = value](CPISetData& d) { d.setUInt16(v); });
        EXPECT_EQ(midi->getChannelParam().get(), held) << value;
    }
}

}  // namespace
