// Forwarding of messages that the tree could not place, and the access
// decision at the root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIListData.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace {

using Via = CSysResourceMgr::ForwardVia;

// A root whose forwarded deliveries are noted and answered from a table.
class ForwardingRoot : public CSysResourceMgr {
public:
    struct Forward {
        Via via;
        uint32_t target;
        uint16_t tier;  // tier 1 of the target frame identifier
    };
    uint32_t deliverVia(ForwardVia via, CFrameMsg& msg) override {
        mForwards.push_back({via, msg.mTargetDID.getIDValue(), msg.mTargetFID.mTier[1]});
        const uint32_t answer = mAnswers.empty() ? kIOCTargetNotResolved : mAnswers.front();
        if (!mAnswers.empty()) mAnswers.erase(mAnswers.begin());
        return answer;
    }
    std::vector<Forward> mForwards;
    std::vector<uint32_t> mAnswers;
};

class ForwardingTest : public ::testing::Test {
protected:
    void SetUp() override {
        CSysResourceMgr::resetForwardTrace();
        testsupport::StdoutCapture quiet;
        mRoot = new ForwardingRoot();
        // The frame listener's mirrors, built (with the lines of the PIDs it
        // cannot mirror) at its first request.
        mRoot->getFrameListener().getData().findParam(0);
    }
    void TearDown() override {
        testsupport::StdoutCapture quiet;
        delete mRoot;
        CSysResourceMgr::resetForwardTrace();
    }
    testsupport::TempDrive mDrive;
    ForwardingRoot* mRoot = nullptr;
};

constexpr uint32_t kAux3Suite1 = 0x18100003;  // kDIDAuxVVK bus 3, suite field 1
constexpr uint32_t kME2 = 0x02000001;

// One message per row of the table, each answered 1.
TEST_F(ForwardingTest, TableRowByRow) {
    CPISetData set;
    CpiListData list;
    struct Row {
        const char* what;
        uint32_t opType;
        uint32_t key;  // PID or list identifier
        uint32_t target;
        Via via;
        uint32_t forwardedTarget;
        uint16_t tier;  // 0: left as it was
        const char* trace;
    } const rows[] = {
        {"unset target, any key", 7, 0, 0x00000000, Via::SystemConfig, 0x62000000, 49,
         "DID 00000000 FORWARDED TO DID 62000000\n"},
        {"source memory enabled", 3, 4506, 0x01000002, Via::Root, 0x21000000, 0,
         "DID 01000002\tPID 4506 FORWARDED TO DID 21000000\n"},
        {"M/E key chain", 3, 5165, kME2, Via::Root, 0x64020001, 0, "DID 02000001\tPID 5165 FORWARDED TO DID 64020001\n"},
        {"M/E PVW2 output", 5, 5100, kME2, Via::Root, 0x64020001, 0,
         "DID 02000001\tPID 5100 FORWARDED TO DID 64020001\n"},
        {"aux pairing, internal", 5, 4843, kAux3Suite1, Via::SystemConfig, 0x75100003, 49,
         "DID 18100003\tPID 4843 FORWARDED TO DID 75100003\n"},
        {"aux output type", 3, 4845, kAux3Suite1, Via::SystemConfig, kAux3Suite1, 49,
         "DID 18100003\tPID 4845 FORWARDED TO DID 62000000\n"},
        {"source lists", 6, 13, 0x1B000020, Via::Root, 0x641B0020, 0, "DID 1b000020 LID 13 FORWARDED TO DID 641b0020\n"},
        {"source list set", 4, 12, 0x1B000020, Via::Root, 0x641B0020, 0,
         "DID 1b000020 LID 12 FORWARDED TO DID 641b0020\n"},
        {"version text", 3, 4944, 0x2F00F001, Via::SystemState, 0x2F00F001, 52,
         "DID 2f00f001\tPID 4944 FORWARDED TO DID 01000001\n"},
        {"E-MEM level of any kind", 5, 5026, 0x13000001, Via::Root, 0x64130001, 0,
         "DID 13000001\tPID 5026 FORWARDED TO DID 64130001\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CFrameMsg msg;
        msg.mOpType = row.opType;
        msg.mTargetDID = CDeviceID(row.target);
        set.setPID(uint16_t(row.key));
        set.setDID(0);
        msg.mSetData = &set;
        msg.mPID = uint16_t(row.key);
        msg.mArg[0] = row.key;
        list.mListID = int32_t(row.key);
        msg.mListData = &list;
        mRoot->mForwards.clear();
        mRoot->mAnswers = {kIOCSuccess};
        testsupport::StdoutCapture out;
        EXPECT_EQ(mRoot->attemptRecovery(msg), kIOCSuccess);
        EXPECT_EQ(out.text(), row.trace);
        ASSERT_EQ(mRoot->mForwards.size(), 1u);
        EXPECT_EQ(mRoot->mForwards[0].via, row.via);
        EXPECT_EQ(mRoot->mForwards[0].target, row.forwardedTarget);
        if (row.tier != 0) {
            EXPECT_EQ(mRoot->mForwards[0].tier, row.tier);
        }
        // The version row hands the system state the device the panel named.
        if (row.via == Via::SystemState) {
            EXPECT_EQ(set.mDeviceID.getIDValue(), row.target);
        }
        CSysResourceMgr::resetForwardTrace();
    }
}

// A message that matches no row, or whose forward fails, goes to the frame
// listener with its own target again.
TEST_F(ForwardingTest, FallbackRestoresTheTarget) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamObject;
    msg.mPID = 5165;
    msg.mTargetDID = CDeviceID(kME2);
    mRoot->mAnswers = {kIOCTargetNotResolved};
    testsupport::StdoutCapture out;
    EXPECT_EQ(mRoot->attemptRecovery(msg), kIOCTargetNotResolved);
    EXPECT_EQ(msg.mTargetDID.getIDValue(), kME2);
    EXPECT_EQ(mRoot->mForwards.size(), 1u);

    // No row for this PID (one the frame listener cannot mirror): nothing
    // is forwarded.
    msg.mPID = 4026;
    mRoot->mForwards.clear();
    EXPECT_EQ(mRoot->attemptRecovery(msg), kIOCTargetNotResolved);
    EXPECT_TRUE(mRoot->mForwards.empty());

    // The PID 5026 row is tried after a failed forward of another row.
    msg.mPID = 5026;
    msg.mTargetDID = CDeviceID(0x01000002);
    mRoot->mAnswers = {kIOCTargetNotResolved};
    EXPECT_EQ(mRoot->attemptRecovery(msg), kIOCTargetNotResolved);
    ASSERT_EQ(mRoot->mForwards.size(), 1u);
    EXPECT_EQ(mRoot->mForwards[0].target, 0x64010002u);
    EXPECT_EQ(msg.mTargetDID.getIDValue(), 0x01000002u);
    EXPECT_EQ(out.text(), "");
}

TEST_F(ForwardingTest, SuiteProfileTargetIsSeenOnce) {
    testsupport::StdoutCapture out;
    for (int i = 0; i < 3; ++i) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeGetParamObject;
        msg.mPID = 5026;
        msg.mTargetDID = CDeviceID(0x64020001);
        EXPECT_EQ(mRoot->attemptRecovery(msg), kIOCTargetNotResolved);
    }
    EXPECT_TRUE(mRoot->mForwards.empty());
    EXPECT_EQ(out.text(), "CSysResourceMgr::attemptRecovery saw DID kDIDSuiteProfileForDevice020001\n");
}

TEST_F(ForwardingTest, MissingDataIsDropped) {
    const struct {
        uint32_t opType;
        const char* text;
    } cases[] = {
        {kIOCOpTypeSetParam, "ERROR: Unexpected null data ptr in CSysResourceMgr forwarding SetParam msg\n"},
        {kIOCOpTypeSetList, "ERROR: Unexpected null data ptr in CSysResourceMgr forwarding SetList msg\n"},
    };
    for (const auto& c : cases) {
        CFrameMsg msg;
        msg.mOpType = c.opType;
        msg.mTargetDID = CDeviceID(0u);
        testsupport::StdoutCapture out;
        EXPECT_EQ(mRoot->attemptRecovery(msg), kIOCFail);
        EXPECT_EQ(out.text(), c.text);
        EXPECT_TRUE(mRoot->mForwards.empty());
    }
}

TEST_F(ForwardingTest, TraceBudgetOfTen) {
    std::vector<std::string> texts;
    for (int i = 0; i < 11; ++i) {
        CFrameMsg msg;
        msg.mOpType = 7;
        msg.mTargetDID = CDeviceID(0u);
        mRoot->mAnswers = {kIOCSuccess};
        testsupport::StdoutCapture out;
        EXPECT_EQ(mRoot->attemptRecovery(msg), kIOCSuccess);
        texts.push_back(out.text());
    }
    const std::string trace = "DID 00000000 FORWARDED TO DID 62000000\n";
    for (int i = 0; i < 9; ++i) EXPECT_EQ(texts[i], trace) << i;
    EXPECT_EQ(texts[9], trace + " .. additional FORWARDED messages will be suppressed ..\n");
    EXPECT_EQ(texts[10], "");
}

// A panel of suite 2 names an aux bus of suite 1: the mapping of its own
// suite gets the set.
TEST_F(ForwardingTest, AuxNameFollowsThePanelsSuite) {
    CSysDirectory& dir = *mRoot->getSysDirectory();
    int16_t panel = -1;
    {
        testsupport::StdoutCapture quiet;
        dir.setMultiSuites(true);
        panel = dir.addAccessConnection(4);
    }
    CPISetData set;
    set.setPID(4195);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mSetData = &set;
    msg.mCPID = panel;
    msg.mTargetDID = CDeviceID(0x18000005);  // aux bus 5, suite field 0
    mRoot->mAnswers = {kIOCSuccess};
    testsupport::StdoutCapture out;
    EXPECT_EQ(mRoot->attemptRecovery(msg), kIOCSuccess);
    ASSERT_EQ(mRoot->mForwards.size(), 1u);
    EXPECT_EQ(mRoot->mForwards[0].target, 0x75100005u);
}

// The root refuses what the directory refuses, and forwards what it does
// not know.
TEST_F(ForwardingTest, AccessDecisionAtTheRoot) {
    CPISetData set;
    set.setPID(4000);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mSetData = &set;
    msg.mDataType = kMsgDataSetData;
    // An internal sender of 2A (surface 2) is refused without a status text.
    msg.mSenderDID = CDeviceID(0x22000002);
    msg.mTargetDID = CDeviceID(0x62000000);
    EXPECT_EQ(mRoot->deliver(msg), kIOCActionBlocked);
    EXPECT_EQ(mRoot->getSuiteState(0)->getStatusMessageParam().getFallbackElement().get(), "");
    msg.mCPID = 2;                           // 1A: the configuration is read-only
    msg.mTargetDID = CDeviceID(0x62000000);
    uint32_t results[2] = {};
    int16_t panel = -1;
    {
        testsupport::StdoutCapture quiet;
        results[0] = mRoot->deliver(msg);
        // A panel is told on its own status line.
        uint32_t suite = 0;
        panel = int16_t(mRoot->getCPID(0x7F000001, suite, "panel"));
        mRoot->getSysDirectory()->eicLogout(panel, 2);
        msg.mCPID = panel;
        results[1] = mRoot->deliver(msg);
    }
    EXPECT_EQ(results[0], kIOCActionBlocked);
    EXPECT_EQ(results[1], kIOCActionBlocked);
    EXPECT_TRUE(mRoot->mForwards.empty());
    ASSERT_GE(panel, 10);
    CFrFeatureSuiteState& state = *mRoot->getSuiteState(0);
    ASSERT_NE(state.getStatusMessageParam().elementForCPID(panel), nullptr);
    EXPECT_EQ(state.getStatusMessageParam().elementForCPID(panel)->get(), "ACCESS DENIED");

    testsupport::StdoutCapture out;

    msg.mCPID = 2;
    msg.mTargetDID = CDeviceID(0x13000007);  // no such background generator
    EXPECT_EQ(mRoot->deliver(msg), kIOCTargetNotResolved);
    EXPECT_EQ(msg.mTargetDID.getIDValue(), 0x13000007u);

    // Unchecked messages reach the root's own handling.
    CFrameMsg own;
    own.mOpType = kIOCOpTypeRegister;
    own.mRouteLocal = 1;
    EXPECT_EQ(mRoot->deliver(own), kIOCSuccess);
    EXPECT_EQ(own.mTargetDID.getIDValue(), 0x01000007u);
}

}  // namespace
