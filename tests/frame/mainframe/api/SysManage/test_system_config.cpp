// The system configuration in the tree: what the start-up sends it is
// taken without a report, its NV change query asks the root, the
// multi-suite switch reaches the root's directory, and panel addresses
// give the control points their designators.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/frame/mainframe/api/SysManage/SingleSuite.h"
#include "tests/support/TestSupport.h"

namespace {

class SystemConfigTree : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::StdoutCapture build;
        mRoot.reset(new CSysResourceMgr(&mReady));
        mBuildOutput = build.text();
        config = mRoot->getSystemConfig();
        ASSERT_NE(config, nullptr);
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        mRoot.reset();
        CSysResourceMgr::sConnectionWaitMs = 15000;
    }
    // The file task's query, as it sends it to the configuration.
    CFrameMsg query() {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeNVDirtyQuery;
        msg.mTargetDID = CSystemConfig::deviceID();
        msg.mResolveTarget = 1;
        msg.mArg[0] = msg.mArg[1] = 77;
        EXPECT_EQ(mRoot->deliver(msg), kIOCSuccess);
        return msg;
    }

    testsupport::TempDrive mDrive;
    CTaskHandshake mReady;
    testsupport::FrameProgramHooks mHooks;
    std::unique_ptr<CSysResourceMgr> mRoot;
    std::string mBuildOutput;
    CSystemConfig* config = nullptr;
};

TEST_F(SystemConfigTree, BuiltQuietlyWithTheChassisName) {
    EXPECT_EQ(mBuildOutput.find("CSystemConfig"), std::string::npos) << mBuildOutput;
    EXPECT_EQ(mBuildOutput.find("System name"), std::string::npos) << mBuildOutput;
    // Both names are what the chassis services answer.
    char chassis[CChassisInfoServices::kTextBufferSize] = {};
    CChassisInfoServices().peekSystemName(chassis, sizeof chassis);
    EXPECT_EQ(config->getFrameNameParam().get(), chassis);
    EXPECT_EQ(config->getSystemNameParam().get(), chassis);
    EXPECT_EQ(config->getFrameID().mTier[1], 49);
    EXPECT_EQ(config->getFrameID().mDepth, 1);
    // The start-up's notices to the system configuration's identifiers
    // are taken without an unsupported-optype report.
    CSysResourceMgr::sConnectionWaitMs = 0;
    // The start-up's own switch to multi-suite mode told the devices once.
    const uint32_t notices = config->getDeviceNotices();
    EXPECT_EQ(notices, 1u);
    testsupport::StdoutCapture out;
    mRoot->startSystem();
    const std::string started = out.text();
    EXPECT_EQ(started.find("CSystemConfig::processMsg() called with un-supported optype"), std::string::npos)
        << started;
    EXPECT_EQ(config->getDeviceNotices(), notices + 1u);
}

// The root answers for its own flags; the configuration adds its own, and
// both are cleared by the query.
TEST_F(SystemConfigTree, NVQueryAsksTheRoot) {
    singlesuite::switchOff(*mRoot);
    CFrameMsg first = query();
    EXPECT_EQ(first.mArgType, kMsgArgTypeBool);
    EXPECT_EQ(first.mArg[1], 1u) << "the default node is still to be written";
    CFrameMsg second = query();
    EXPECT_EQ(second.mArg[0], 0u);
    EXPECT_EQ(second.mArg[1], 0u);
    // The root's change alone (its directory's multi-suite state).
    CFrameMsg toggle;
    toggle.mOpType = kIOCOpTypeOpActionCustom;
    toggle.mRouteLocal = 1;
    toggle.mCustomAction = 4502;
    toggle.mArg[0] = 1;
    {
        testsupport::StdoutCapture quiet;
        ASSERT_EQ(mRoot->deliver(toggle), kIOCSuccess);
    }
    CFrameMsg third = query();
    EXPECT_EQ(third.mArg[0], 1u);
    EXPECT_EQ(third.mArg[1], 0u);
}

// A panel set of the switch goes to the root, whose directory follows it;
// the change it answers marks the configuration changed.
TEST_F(SystemConfigTree, MultiSuiteSwitchReachesTheDirectory) {
    singlesuite::switchOff(*mRoot);
    const uint32_t notices = config->getDeviceNotices();
    query();
    ASSERT_FALSE(mRoot->getSysDirectory()->isMultiSuites());
    std::string text;
    EXPECT_EQ(singlesuite::setSwitch(*mRoot, true, text), kIOCSuccess);
    EXPECT_EQ(text.find("CSystemConfig"), std::string::npos) << text;
    EXPECT_TRUE(mRoot->getSysDirectory()->isMultiSuites());
    EXPECT_TRUE(config->isConfigChanged());
    EXPECT_EQ(config->getDeviceNotices(), notices + 1u);
}

// A fresh frame: its own address is suite 1 surface A, any other address
// is not a defined control point; the system state records each.
TEST_F(SystemConfigTree, PanelAddressesGiveTheirDesignators) {
    struct Case {
        uint32_t address;
        int16_t designator;
    } const cases[] = {{0x7F000001u, 2}, {0x7F000002u, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        uint32_t suite = 9;
        testsupport::StdoutCapture out;
        const uint16_t cpid = mRoot->getCPID(c.address, suite, "P");
        ASSERT_LT(cpid, 100);
        EXPECT_EQ(suite, 0u);
        EXPECT_EQ(mRoot->getSysState()->getEICLoginModeParam().withElementForCPID(
                      int16_t(cpid), [](CParamState& e) { return e.get(); }),
                  c.designator);
    }
}

}  // namespace
