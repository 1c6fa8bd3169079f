// The sources of the system configuration in the whole tree: a panel's set
// through the suite hub reaches a source's video input and the crosspoint
// follows at the next field; a subscription to a source's name is issued
// with its value; a destination name that would break the router command
// is refused; a gang status lookup asks the source's machine; a source that
// cannot be made leaves the tree without a configuration.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "devices/router/FrFeatureLogicalRouter.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using rdptest::Bytes;

// The panel's bytes of a set: PID, value type + 1, command, device, value.
Bytes setPayload(uint16_t pid, uint8_t valueType, uint32_t device, const Bytes& value) {
    Bytes out = rdptest::cat(rdptest::be16(pid), {uint8_t(valueType + 1), uint8_t(kSetCmdAbs)});
    return rdptest::cat(rdptest::cat(out, issuetest::be32(device)), value);
}

Bytes text(const std::string& s) {
    Bytes out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

const uint32_t kSource5 = CDeviceID(kDIDSource, 5).getIDValue();
// The engineering control point the sets come from.
constexpr uint16_t kEICPoint = 6;

class SourcesInTree : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        mConfig = mRoot->getSystemConfig();
        mHub = mRoot->getSuiteComm(0);
        ASSERT_NE(mConfig, nullptr);
        ASSERT_NE(mHub, nullptr);
    }
    void TearDown() override {
        initDestinationTable(nullptr, nullptr);
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    // The panel's bytes read by the set-data reader and handed to the hub.
    uint32_t panelSet(const Bytes& payload, std::string* out = nullptr) {
        CPISetData set;
        set.streamDataIn(payload.data(), uint32_t(payload.size()));
        set.mControlPoint = kEICPoint;
        testsupport::StdoutCapture capture;
        const uint32_t result = mHub->processSetMessage(&set);
        if (out) *out = capture.text();
        return result;
    }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CSystemConfig* mConfig = nullptr;
    CSuiteComm* mHub = nullptr;
};

TEST_F(SourcesInTree, APanelSetOfAVideoInputReachesTheNextField) {
    CMappedOutput* program = mConfig->getMappedOutput(13);
    program->setOutputOriginSuite(0);
    program->setOutputSource(5);
    HalCalc calc(mRoot.get(), nullptr);
    calc.doField();
    ASSERT_EQ(mRoot->getDestinationObject(13), mConfig->getSource(5));
    EXPECT_EQ(calc.getCrosspoint(13), 5);
    EXPECT_EQ(panelSet(setPayload(kPIDSourceVideoInput, kParamTypeUInt16, kSource5, rdptest::be16(40))),
              kIOCSuccess);
    EXPECT_EQ(calc.getCrosspoint(13), 5) << "not before the next field";
    calc.doField();
    EXPECT_EQ(calc.getCrosspoint(13), 40);
    // Out of the external range: held at 96.
    panelSet(setPayload(kPIDSourceVideoInput, kParamTypeUInt16, kSource5, rdptest::be16(300)));
    calc.doField();
    EXPECT_EQ(calc.getCrosspoint(13), 96);
}

// The subscription finds the source's own parameter and issues its text;
// a panel's rename issues it again.
TEST_F(SourcesInTree, ASubscribedSourceNameIsIssuedWithItsValue) {
    panelSet(setPayload(kPIDSourcesSourceName, kParamTypeString, kSource5, text("Camera 5")));
    CpiSubscriptionData request;
    request.mTag1 = 5;
    request.mTag2 = 0xAB;
    request.mTag3 = 3;
    request.mRequestKind = 2;
    request.mControlPoint = kEICPoint;
    const Bytes block = rdptest::cat(rdptest::cat(rdptest::be16(kPIDSourcesSourceName), {0, 0}), issuetest::be32(kSource5));
    request.setBlock(block.data(), uint32_t(block.size()));
    issuetest::FakeConn panel;
    mHub->queueSubscribeRequest(&panel, &request);
    CIssueMgr* issues = mHub->getIssueMgr();
    const auto issued = [&] {
        testsupport::StdoutCapture quiet;
        issues->HandleSubs();
        issues->GenIssues();
        std::vector<Bytes> sent = issuetest::messages(panel.writes);
        panel.writes.clear();
        return sent;
    };
    const auto carries = [](const Bytes& m, const std::string& s) {
        return std::search(m.begin(), m.end(), s.begin(), s.end()) != m.end();
    };
    std::vector<Bytes> first = issued();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_GE(first[0].size(), 28u);
    EXPECT_EQ(uint16_t(first[0][20] << 8 | first[0][21]), kPIDSourcesSourceName);
    EXPECT_TRUE(carries(first[0], "Camera 5"));
    panelSet(setPayload(kPIDSourcesSourceName, kParamTypeString, kSource5, text("Camera Five")));
    std::vector<Bytes> second = issued();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(carries(second[0], "Camera Five"));
}

// A destination name goes to the router as "QD" TAB name inside a
// tab-separated command: a name with a TAB or a line end is refused and
// nothing is stored or queued.
TEST_F(SourcesInTree, DestinationNamesWithControlBytesAreRefused) {
    CFrFeatureLogicalRouter* router = CFrFeatureLogicalRouter::instance();
    ASSERT_NE(router, nullptr);
    router->takeQueuedCommands();
    CRouterType& settings = mConfig->getSource(5)->getSourceInputType().getRouterType();
    EXPECT_EQ(panelSet(setPayload(kPIDRouterTypeRouterDestinationName, kParamTypeString, kSource5, text("VTR 3"))),
              kIOCSuccess);
    EXPECT_EQ(router->takeQueuedCommands(), std::vector<std::string>{"QD\tVTR 3"});
    for (const char* bad : {"VTR\t3", "VTR 3\n", "VTR\r", "\x01QD"}) {
        SCOPED_TRACE(bad);
        std::string out;
        panelSet(setPayload(kPIDRouterTypeRouterDestinationName, kParamTypeString, kSource5, text(bad)), &out);
        EXPECT_NE(out.find("refused"), std::string::npos) << out;
        EXPECT_EQ(settings.getDestinationName(), "VTR 3");
        EXPECT_TRUE(router->takeQueuedCommands().empty());
    }
}

// A gang status lookup of a machine-controlled source first reaches the
// source's logical machine, which the pool's custom action assigned.
TEST_F(SourcesInTree, GangStatusLookupAsksTheSourcesMachine) {
    CSources& source = *mConfig->getSource(5);
    source.getSourceInputType().getInputTypeParam().set(1);
    {
        testsupport::StdoutCapture quiet;
        CPISetData set(kPIDOstrelaID, kSource5, kSetCmdAbs, true);
        set.setUInt16(12);
        set.mControlPoint = kEICPoint;
        EXPECT_EQ(mHub->processSetMessage(&set), kIOCSuccess);
    }
    EXPECT_EQ(mRoot->getSrcMachinePool()->getMachineSource(12), 5);
    CFrameMsg lookup;
    lookup.mOpType = kIOCOpTypeGetParamObject;
    lookup.mPID = kPIDGangSelectStatus;
    lookup.mTargetDID = CDeviceID(kDIDSource, 5);
    lookup.mResolveTarget = 1;
    lookup.mCPID = int16_t(kEICPoint);
    testsupport::StdoutCapture quiet;
    EXPECT_EQ(mRoot->deliver(lookup), kIOCSuccess);
    EXPECT_EQ(lookup.mResultParam, &source.getGangSelectParam());
}

// The sources reached by their device identifier through the facade: the
// external DPM's key source reports its key, the partition's layered mode
// sets a key.
TEST_F(SourcesInTree, TheAccessReachesTheSourcesByTheirIdentifiers) {
    SourceConfigAccess access(ResourceMgr::instance());
    std::string report;
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(access.requestKeyReport(127), kIOCSuccess);
        report = out.text();
    }
    EXPECT_EQ(report, "mKeyInput = 0x0000008d, mKeyType = kSourceLum(2).\n");
    EXPECT_TRUE(access.setKeyInputAndType(141, 105, 1));
    EXPECT_EQ(mConfig->getSource(141)->getKeyInput(mConfig), 105);
    EXPECT_EQ(mConfig->getSourceKeyType(141), kSourceLum);
    EXPECT_TRUE(access.setKeyInputAndType(147, 105, 1)) << "ignored, not refused";
}

// The logical machines, reached by their identifiers: op 2, the suite
// assignment and custom actions 0 to 2 answer 1 (keeping the configuration
// handed over), an unlisted action is refused without a line; a panel manager holds
// no logical machine.
TEST_F(SourcesInTree, LogicalMachinesAndPanelManagersAnswer) {
    int configuration = 0;
    struct Case {
        uint32_t opType;
        int16_t action;
        uint32_t result;
    } const cases[] = {{kIOCOpTypeGetParamValue, 0, kIOCSuccess},
                       {kIOCOpTypeOpActionCustom, 1, kIOCSuccess},
                       {kIOCOpTypeOpActionCustom, 3, kIOCTargetNotResolved},
                       {kIOCOpTypeSuiteAssignment, 0, kIOCSuccess}};
    for (const Case& c : cases) {
        CFrameMsg msg;
        msg.mOpType = c.opType;
        msg.mCustomAction = c.action;
        msg.mCustomData = &configuration;
        msg.mCustomDataType = CLogicalSrcMachine::kTypeObjectPointer;
        msg.mArg[1] = 1;
        msg.mTargetDID = CDeviceID(kDIDMachine, 2, 38, 0);
        msg.mResolveTarget = 1;
        msg.mRouteLocal = 1;
        testsupport::StdoutCapture out;
        EXPECT_EQ(mRoot->deliver(msg), c.result) << c.opType << "/" << c.action;
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_EQ(mRoot->getSrcMachinePool()->getMachine(38)->getConfiguration(), &configuration);
    CFrameMsg held;
    held.mOpType = kIOCOpTypeOpActionCustom;
    held.mCustomAction = 26;
    held.mArg[0] = 5;
    held.mArg[1] = 1;
    held.mArgType = kMsgArgTypeRequest;
    EXPECT_EQ(mHub->getPanelManager(0)->processMsg(held), kIOCSuccess);
    EXPECT_EQ(held.mArgType, kMsgArgTypeBool);
    EXPECT_EQ(held.mArg[1], 0u);
}

TEST(SourcesInTreeBuild, ASourceThatCannotBeMadeLeavesNoConfiguration) {
    testsupport::TempDrive drive;
    CSystemConfig::sFailSourceNew = 7;
    std::unique_ptr<CSysResourceMgr> root;
    std::string out;
    {
        testsupport::StdoutCapture build;
        root.reset(new CSysResourceMgr());
        out = build.text();
    }
    CSystemConfig::sFailSourceNew = 0;
    EXPECT_EQ(root->getSystemConfig(), nullptr);
    const size_t failed = out.find("Error: new failed on CSource 7 CSystemConfig::CSystemConfig\n");
    EXPECT_NE(failed, std::string::npos) << out;
    EXPECT_NE(out.find("ERROR: sysConfig failed to init\n", failed), std::string::npos) << out;
    testsupport::StdoutCapture quiet;
    root.reset();
}

}  // namespace
