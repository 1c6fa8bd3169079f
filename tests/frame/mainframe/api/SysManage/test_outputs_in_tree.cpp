// The mapped outputs and aux buses of the system configuration in the whole
// tree: a panel's set of an output's source reaches the crosspoint at the
// next field and renames the output after the source's alias; every set
// kind, a refused one too, marks the routing changed; an aux bus name from
// a second-suite control point lands in that suite's object and is issued
// to its subscriber.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/AuxBus.h"
#include "config/MappedOutput.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/CrosspointDestinations.h"
#include "frame/mainframe/api/SysManage/IssueMgr.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/MainHal.h"
#include "hal/model/HalCalc.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using rdptest::Bytes;

Bytes setPayload(uint16_t pid, uint8_t valueType, uint8_t command, uint32_t device, const Bytes& value) {
    Bytes out = rdptest::cat(rdptest::be16(pid), {uint8_t(valueType + 1), command});
    return rdptest::cat(rdptest::cat(out, issuetest::be32(device)), value);
}

Bytes text(const std::string& s) {
    Bytes out(s.begin(), s.end());
    out.push_back(0);
    return out;
}

uint32_t outputDID(uint16_t n) { return CDeviceID(kDIDCfgOutputMap, n).getIDValue(); }

// Engineering control points of suite 1 and of suite 2.
constexpr uint16_t kEICSuite1 = 6;
constexpr uint16_t kEICSuite2 = 8;

class OutputsInTree : public ::testing::Test {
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
    uint32_t panelSet(const Bytes& payload, uint16_t controlPoint = kEICSuite1) {
        CPISetData set;
        set.streamDataIn(payload.data(), uint32_t(payload.size()));
        set.mControlPoint = controlPoint;
        testsupport::StdoutCapture capture;
        const uint32_t r = mHub->processSetMessage(&set);
        mLastOut = capture.text();
        return r;
    }
    uint32_t setOutput(uint16_t n, uint16_t pid, uint8_t command, uint16_t value, uint8_t type = kParamTypeUInt16) {
        return panelSet(setPayload(pid, type, command, outputDID(n), rdptest::be16(value)));
    }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    CSystemConfig* mConfig = nullptr;
    CSuiteComm* mHub = nullptr;
    std::string mLastOut;
};

TEST_F(OutputsInTree, APanelSetOfAnOutputsSourceReachesTheNextFieldAndRenamesAfterTheAlias) {
    HalCalc calc(mRoot.get(), nullptr);
    calc.doField();
    CMappedOutput* output = mConfig->getMappedOutput(13);
    // The tree's start named the output after its source's alias (201).
    EXPECT_EQ(output->getOutputName(), "M1 A");
    EXPECT_EQ(setOutput(13, kPIDOutputSource, kSetCmdAbs, 5), kIOCSuccess);
    EXPECT_EQ(output->getOriginValue(), 5);
    calc.doField();
    EXPECT_EQ(mRoot->getDestinationObject(13), mConfig->getSource(5));
    EXPECT_EQ(calc.getCrosspoint(13), 5);
    // An external source keeps the name; a predefined one takes its alias's
    // name.
    EXPECT_EQ(output->getOutputName(), "M1 A");
    setOutput(13, kPIDOutputSource, kSetCmdAbs, 203);
    EXPECT_EQ(output->getOutputName(), "M1 C");
    // A reset to the factory source does not rename; a relative step does.
    setOutput(13, kPIDOutputSource, kSetCmdFactoryDefault, 0);
    EXPECT_EQ(output->getOriginValue(), 201);
    EXPECT_EQ(output->getOutputName(), "M1 C");
    setOutput(13, kPIDOutputSource, kSetCmdRel, 1);
    EXPECT_EQ(output->getOriginValue(), 202);
    EXPECT_EQ(output->getOutputName(), "M1 B");
    // Beyond the range: held at its top.
    setOutput(13, kPIDOutputSource, kSetCmdAbs, 999);
    EXPECT_EQ(output->getOriginValue(), 250);
}

// Each set kind marks the routing changed, also when the read-only output
// refuses it; the aux-bus output lookup answers the new mapping at once.
TEST_F(OutputsInTree, EverySetKindMarksTheRoutingChangedAndTheLookupFollows) {
    const struct {
        uint16_t output;
        uint16_t pid;
        uint8_t command;
        uint16_t value;
        int32_t originValue;  // after the set
    } cases[] = {
        {14, kPIDOutputSource, kSetCmdAbs, 7, 7},
        {14, kPIDOutputSource, kSetCmdRel, 2, 9},
        {14, kPIDOutputSource, kSetCmdDetent, 0, 201},
        {14, kPIDOutputSource, kSetCmdFactoryDefault, 0, 201},
        {14, kPIDOutputOriginSuite, kSetCmdToggle, 0, 201},
        {50, kPIDOutputAuxBus, kSetCmdAbs, 3, 46},
        {50, kPIDOutputAuxBus, kSetCmdRel, 1, 46},
        {50, kPIDOutputAuxBus, kSetCmdFactoryDefault, 0, 46},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.output) + " command " + std::to_string(c.command));
        mRoot->takeRoutingChanged();
        setOutput(c.output, c.pid, c.command, c.value);
        EXPECT_TRUE(mRoot->takeRoutingChanged());
        EXPECT_EQ(mConfig->getMappedOutput(c.output)->getOriginValue(), c.originValue);
    }
    EXPECT_EQ(mConfig->findAuxBusOutput(40, true, 0), 0u);
    setOutput(13, kPIDOutputOrigin, kSetCmdAbs, CMappedOutput::kOutputAuxBus, kParamTypeInt16);
    EXPECT_EQ(mConfig->getMappedOutput(13)->getOutputOrigin(), 1) << mLastOut;
    setOutput(13, kPIDOutputAuxBus, kSetCmdAbs, 40, kParamTypeInt16);
    EXPECT_EQ(mConfig->findAuxBusOutput(40, true, 0), 13u);
    // The SetDef scaler fed by output 11 is renamed through the change.
    setOutput(11, kPIDOutputAuxBus, kSetCmdAbs, 5, kParamTypeInt16);
    EXPECT_EQ(mConfig->getSetDefSourceName(0), "Aux 6");
}

// The name goes to the aux bus object of the sender's suite; a subscriber
// of that suite gets its value.
TEST_F(OutputsInTree, AnAuxBusNameFromTheSecondSuiteLandsInItsOwnObjectAndIsIssued) {
    const uint32_t bus = CDeviceID(kDIDAuxVVK, 4, 0, 0).getIDValue();
    EXPECT_EQ(panelSet(setPayload(kPIDAuxVVKName, kParamTypeString, kSetCmdAbs, bus, text("Studio B")), kEICSuite2),
              kIOCSuccess);
    CAuxBus* aux = mConfig->getAuxBus(4);
    ASSERT_NE(aux, nullptr);
    EXPECT_EQ(aux->getAuxBusName(1), "Studio B");
    EXPECT_EQ(aux->getAuxBusName(0), "");

    CpiSubscriptionData request;
    request.mTag1 = 5;
    request.mTag2 = 0xAB;
    request.mTag3 = 3;
    request.mRequestKind = 2;
    request.mControlPoint = kEICSuite2;
    const Bytes block = rdptest::cat(rdptest::cat(rdptest::be16(kPIDAuxVVKName), {0, 0}), issuetest::be32(bus));
    request.setBlock(block.data(), uint32_t(block.size()));
    issuetest::FakeConn panel;
    mHub->queueSubscribeRequest(&panel, &request);
    CIssueMgr* issues = mHub->getIssueMgr();
    {
        testsupport::StdoutCapture quiet;
        issues->HandleSubs();
        issues->GenIssues();
    }
    const std::vector<Bytes> sent = issuetest::messages(panel.writes);
    ASSERT_EQ(sent.size(), 1u);
    const std::string name = "Studio B";
    EXPECT_NE(std::search(sent[0].begin(), sent[0].end(), name.begin(), name.end()), sent[0].end());
}

}  // namespace
