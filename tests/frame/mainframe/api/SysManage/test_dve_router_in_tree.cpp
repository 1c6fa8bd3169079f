// The DVE and router interfaces in the whole tree: the DVE's enable road to
// the resource manager before and after the start, its type reaching both
// suites, its loads; the router's addresses through the registry and its
// file element; each router source's protection level from its suite.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/DveDevice.h"
#include "config/RouterDevice.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/NVFile.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "platform/fileapi.h"
#include "devices/editor/EditorInterpreter.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "devices/router/RouterSourceList.h"
#include "suite/RouterSuitePreference.h"
#include "suite/SuiteProfile.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/TestSupport.h"

namespace {

class DveRouterInTree : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mConfig = mRoot->getSystemConfig();
        ASSERT_NE(mConfig, nullptr);
        // The directory entries of the two DVE units, where the resource
        // manager records what the DVE interfaces report.
        // 9 until a report replaces it.
        for (uint32_t unit : {0x3F000000u, 0x3F000001u}) {
            ASSERT_TRUE(mRoot->getSysDirectory()->insertIntoMap(unit, CFrameID()));
            ASSERT_TRUE(mRoot->getSysDirectory()->setTDAssignability(CDeviceID(unit), 9));
        }
    }
    void TearDown() override {
        gNVLoadMode = 0;
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    CDveDevice& dve(int n) { return *mConfig->getPeripheralSetup().getDveDevice(n); }
    CRouterDevice& router() { return *mConfig->getPeripheralSetup().getRouterDevice(); }
    // A panel's absolute set through the configuration's registry.
    template <class Fill>
    uint32_t set(const CDeviceID& did, uint16_t pid, Fill fill) {
        CPISetData data(pid, did.getIDValue(), kSetCmdAbs, true);
        fill(data);
        data.mControlPoint = 1;
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mTargetDID = did;
        msg.mSetData = &data;
        msg.mDataType = kMsgDataSetData;
        testsupport::StdoutCapture quiet;
        mConfig->processMsg(msg);
        return msg.mHandlerStatus;
    }
    void setText(const CDeviceID& did, uint16_t pid, const std::string& text) {
        set(did, pid, [&](CPISetData& d) { d.setString(text); });
    }
    void setInt(const CDeviceID& did, uint16_t pid, int16_t value) {
        set(did, pid, [value](CPISetData& d) { d.setInt16(value); });
    }
    // The assignability the directory holds for a unit; 0 no entry.
    uint32_t assignability(uint32_t unit) {
        uint32_t key = 0, logical = 0, value = 0;
        uint8_t access = 0;
        bool changed = false;
        CSysDirectory* directory = mRoot->getSysDirectory();
        for (bool more = directory->getFirstChangedCU(key, logical, access, value, changed); more;
             more = directory->getNextChangedCU(key, logical, access, value, changed))
            if (key == unit) return value;
        return 0;
    }
    void start() {
        testsupport::StdoutCapture quiet;
        mRoot->startSystem();
    }

    testsupport::TempDrive mDrive;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CSystemConfig* mConfig = nullptr;
};

TEST_F(DveRouterInTree, TheDveEnableRoadBeforeAndAfterTheStart) {
    const CDeviceID did(kDIDExternalIF, 1, 1);
    EXPECT_EQ(did.getIDValue(), 0x40000011u);
    // Before the start a name and a port are stored, nothing is reported.
    dve(1).getSerialPortNumParam().set(2);
    setText(did, kPIDDeviceName, "Effects");
    EXPECT_TRUE(dve(1).isDveIfOn());
    EXPECT_EQ(assignability(0x3F000001u), 9u);
    start();
    EXPECT_EQ(assignability(0x3F000001u), 1u) << "the start reports the named DVE with its port";
    EXPECT_EQ(assignability(0x3F000000u), 2u) << "DVE 0 has no name";
    // Clearing the name releases the port and disables the DVE.
    setText(did, kPIDDeviceName, "");
    EXPECT_EQ(dve(1).getSerialPortNum(), -1);
    EXPECT_FALSE(dve(1).isDveIfOn());
    EXPECT_EQ(assignability(0x3F000001u), 2u);
    // A new port is not reported until the name changes.
    setText(did, kPIDDeviceName, "Effects");
    setInt(did, kPIDSerialPortNum, 2);
    EXPECT_EQ(dve(1).getSerialPortNum(), 2);
    EXPECT_FALSE(dve(1).isDveIfOn());
    setText(did, kPIDDeviceName, "Effects 2");
    EXPECT_TRUE(dve(1).isDveIfOn());
    EXPECT_EQ(assignability(0x3F000001u), 1u);
    // Custom action 2 takes the port and disables it.
    CFrameMsg release;
    release.mOpType = kIOCOpTypeOpActionCustom;
    release.mCustomAction = 2;
    EXPECT_EQ(dve(1).processMsg(release), kIOCSuccess);
    EXPECT_EQ(dve(1).getSerialPortNum(), -1);
    EXPECT_EQ(assignability(0x3F000001u), 2u);
    release.mCustomAction = 3;
    EXPECT_EQ(dve(1).processMsg(release), kIOCOpTypeNotSupported);
    // The start-up notice prints its line and is refused.
    CFrameMsg ready;
    ready.mOpType = kIOCOpTypeIOCReadySet;
    testsupport::StdoutCapture out;
    EXPECT_EQ(dve(1).processMsg(ready), kIOCOpTypeNotSupported);
    EXPECT_EQ(out.text(), "CDveDevice::processMsg() kIOCOptypeIOCReadySet\n");
}

TEST_F(DveRouterInTree, TheDveTypeReachesBothSuitesAndTheRangesHold) {
    const CDeviceID did(kDIDExternalIF, 1, 0);
    // A panel's absolute set is limited to 0 to 7.
    setInt(did, kPIDDveType, 9);
    EXPECT_EQ(dve(0).getDveType(), 7);
    setInt(did, kPIDDveEffectsSendDelay, 0);
    EXPECT_EQ(dve(0).getEffectsSendDelayParam().get(), 1);
    for (int s = 0; s < 2; ++s) {
        CSuiteProfile* profile = mRoot->getSuiteProfile(s);
        EXPECT_EQ(profile->getExtDPMSrcMappingMode(0), 7) << s;
        EXPECT_EQ(profile->getExtDPMSrcMappingApplies(0), 1u) << s;
        EXPECT_EQ(profile->getExtDPMSrcMappingMode(1), 2) << s;
    }
}

TEST_F(DveRouterInTree, ADveLoadTakesTheNamesFirstLineThenReports) {
    start();
    mDrive.write("d.nv",
                 "<?xml version=\"1.0\"?>\n<R>\n<DveIF ID=\"1\" nType=\"obj\">\n"
                 "<param name=\"DeviceName\" datatype=\"String\">Left\nRight</param>\n"
                 "<param name=\"DveType\" datatype=\"State\">5</param>\n"
                 "<param name=\"SerialPortNum\" datatype=\"Int16\">4</param>\n"
                 "</DveIF>\n</R>\n");
    {
        CNVFile file("C:\\d.nv");
        testsupport::StdoutCapture quiet;
        xmlFindObject(file.getRoot(), dve(1));
    }
    EXPECT_EQ(dve(1).getDeviceName(), "Left");
    EXPECT_EQ(dve(1).getDveType(), 5);
    EXPECT_EQ(dve(1).getSerialPortNum(), 4);
    EXPECT_EQ(mRoot->getSuiteProfile(1)->getExtDPMSrcMappingMode(1), 5);
    EXPECT_EQ(assignability(0x3F000001u), 1u);
}

TEST_F(DveRouterInTree, RouterAddressesThroughTheRegistryAndTheFile) {
    setText(CRouterDevice::secondaryAddressID(), kPIDRouterTypeRouterIPAddress, "10.1.1.2");
    EXPECT_EQ(mConfig->getRouterSecondaryIPAddress(), "10.1.1.2");
    EXPECT_EQ(mConfig->getRouterPrimaryIPAddress(), "");
    // The protocol has no entry: a set of it is refused.
    CPISetData data(kPIDRouterIfProtocol, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    data.setInt16(2);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = CSystemConfig::deviceID();
    msg.mSetData = &data;
    msg.mDataType = kMsgDataSetData;
    {
        testsupport::StdoutCapture quiet;
        EXPECT_EQ(mConfig->processMsg(msg), uint32_t(kIOCParamPIDNotInFeature));
    }
    EXPECT_EQ(router().getProtocolParam().get(), 0);
    // Saved: one param, the secondary, and the host parameters.
    router().setIDText("1");
    CreateDirectoryA("C:\\NV", nullptr);
    {
        CNVFile file(0);
        xmlBeginObject(file.getRoot(), router());
        ASSERT_TRUE(nvSaveXmlDocument("C:\\NV\\r.nv"));
    }
    const std::string saved = mDrive.read("NV/r.nv");
    EXPECT_EQ(testsupport::occurrences(saved, "<param "), 1u) << saved;
    EXPECT_EQ(testsupport::occurrences(saved, "name=\"RouterTypeRouterIPAddressSec\""), 1u) << saved;
    // A document without the primary empties it; protocol 7 is brought
    // into 0 to 5.
    router().getPrimaryIPAddressParam().setValueLocked("10.1.1.1");
    mDrive.write("r2.nv",
                 "<?xml version=\"1.0\"?>\n<R>\n<RouterIF ID=\"1\" nType=\"obj\">\n"
                 "<param name=\"RouterIfProtocol\" datatype=\"State\">7</param>\n</RouterIF>\n</R>\n");
    CNVFile file("C:\\r2.nv");
    xmlFindObject(file.getRoot(), router());
    EXPECT_EQ(router().getPrimaryIPAddress(), "");
    EXPECT_EQ(router().getSecondaryIPAddress(), "");
    EXPECT_EQ(router().getProtocolParam().get(), 5);
}

// A router source takes its protection level from its suite's router
// preference: at the start (the IOC-ready notice) the first suite's, and
// when it is assigned to the second suite that suite's.
TEST_F(DveRouterInTree, ARouterSourceFetchesItsSuitesProtectionLevel) {
    mRoot->getSuiteProfile(0)->getRouterProtect(17)->getLevelParam().set(2);
    mRoot->getSuiteProfile(1)->getRouterProtect(17)->getLevelParam().set(1);
    CRouterSourceList& sources = mRoot->getRouter()->getSourceList();
    ASSERT_NE(sources.getSource(17), nullptr);
    const DWORD wait = CSysResourceMgr::sConnectionWaitMs;
    CSysResourceMgr::sConnectionWaitMs = 0;
    start();
    CSysResourceMgr::sConnectionWaitMs = wait;
    EXPECT_EQ(sources.getProtectionLevel(17), 2) << "the first suite's level at the start";
    EXPECT_EQ(sources.getProtectionLevel(18), 0);

    CFrameMsg assign;
    assign.mOpType = kIOCOpTypeSuiteAssignment;
    assign.mArg[0] = 1;
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(sources.getSource(17)->processMsg(assign), kIOCSuccess);
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_EQ(assign.mHandlerStatus, 0);
    EXPECT_EQ(sources.getProtectionLevel(17), 1) << "the second suite's level once assigned to it";
}

}  // namespace

TEST_F(DveRouterInTree, ADveTypeChangeRewritesThatDpmsSourceMapInBothSuites) {
    for (int s = 0; s < 2; ++s) mRoot->getSuiteProfile(s)->getExtDPMSrcMap(1)->getEntryParam(58)->set(7);
    setInt(CDeviceID(kDIDExternalIF, 1, 1), kPIDDveType, 0);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s);
        CSuiteProfile* profile = mRoot->getSuiteProfile(s);
        EXPECT_EQ(profile->getExtDPMSrcMap(1)->getEntry(0), 136);
        EXPECT_EQ(profile->getExtDPMSrcMap(1)->getEntry(58), 141) << "the user's change is overwritten";
        EXPECT_EQ(profile->getExtDPMSrcMap(1)->getEntry(63), 115);
        EXPECT_EQ(profile->getExtDPMSrcMap(0)->getEntry(0), 0) << "the other DPM keeps its map";
        EXPECT_EQ(profile->getExtDPMSrcMap(0)->getEntry(58), 58);
    }
}

TEST_F(DveRouterInTree, TheStartHandsEachSuitesEditorMapToItsEditController) {
    for (int s = 0; s < 2; ++s) ASSERT_EQ(mRoot->getEditorInterpreter(s)->getMappingPrefs(), nullptr);
    start();
    for (int s = 0; s < 2; ++s) {
        const CEditorSrcMappingPrefs* map = mRoot->getEditorInterpreter(s)->getMappingPrefs();
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map, mRoot->getSuiteProfile(s)->getEditorSrcMap());
        EXPECT_EQ(map->getSwitcherSrc(49), 201);
    }
}
