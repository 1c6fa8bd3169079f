// Suite resources: control points with their listeners, the suites'
// device and pool requests through the root's panel events, their status
// codes and notifications.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/SystemConfig.h"
#include "devices/tally/FrameTallyMgr.h"
#include "frame/mainframe/api/SysManage/services/ConnectionListener.h"
#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "features/me/FrFeatureKeyer.h"
#include "features/me/FrFeatureME.h"
#include "features/transform/TEPool.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/PIEventData.h"
#include "suite/SuiteProfile.h"
#include "tests/frame/mainframe/api/SysManage/SingleSuite.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

constexpr uint32_t kME = 0x02000000;  // + M/E field
constexpr uint32_t kPanel1Address = 0x0A000001;
constexpr uint32_t kPanel2Address = 0x0A000002;
const std::string kFailed = "ERROR: CSysResourceMgr::enjoyEvent() resulted in failure. EID=";
// The M/E took the notice: its assignment state is checked instead of a
// text.
const std::string kMENotice = "<M/E>";

class Recorder : public CConnectionListener {
public:
    void connectionOpened(uint16_t cpid) override { events.push_back("open " + std::to_string(cpid)); }
    void connectionClosed(uint16_t cpid) override { events.push_back("close " + std::to_string(cpid)); }
    std::vector<std::string> events;
};

using testsupport::words;

void appendI16(std::vector<uint8_t>& bytes, int16_t value) {
    bytes.push_back(uint8_t(uint16_t(value) >> 8));
    bytes.push_back(uint8_t(value));
}

class SuiteResources : public ::testing::Test {
protected:
    SuiteResources() {
        StdoutCapture build;
        mRoot.reset(new CSysResourceMgr());
        // Nodes 2 and 3: a 1A panel and a 2A panel (addresses in network
        // order).
        CSuiteDefinition* node = root().getSystemConfig()->getSuiteDefinition(1);
        node->getIPAddressParam().set(__builtin_bswap32(kPanel1Address));
        node = root().getSystemConfig()->getSuiteDefinition(2);
        node->getIPAddressParam().set(__builtin_bswap32(kPanel2Address));
        node->getSuiteNumberParam().set(1);
    }
    ~SuiteResources() override {
        StdoutCapture teardown;
        mRoot.reset();
    }
    CSysResourceMgr& root() { return *mRoot; }
    CSysDirectory& directory() { return *root().getSysDirectory(); }
    CFrFeatureSuiteState& suiteState(int suite) { return *root().getSuiteState(suite); }

    // Multi-suite mode with one panel of each suite.
    void connectPanels() {
        StdoutCapture out;
        directory().setMultiSuites(true);
        uint32_t suite = 9;
        mPanel1 = int16_t(root().getCPID(kPanel1Address, suite, "panel 1"));
        EXPECT_EQ(suite, 0u);
        mPanel2 = int16_t(root().getCPID(kPanel2Address, suite, "panel 2"));
        EXPECT_EQ(suite, 1u);
        // As the second start phase does.
        root().addAllAcquisitionItems();
        // The root lists every unit as not desired; both suites want them
        // until a test says otherwise.
        for (int s = 0; s < 2; ++s) root().getSuiteProfile(s)->desireAllResources();
    }

    // The event's console text holds the failure line exactly when the
    // request failed, and never a notice that could not be delivered.
    void expectOutcome(const std::string& text, uint16_t id, bool ok) {
        EXPECT_EQ(text.find(kFailed + std::to_string(id) + "\n") != std::string::npos, !ok) << text;
        EXPECT_EQ(text.find("failed to deliver"), std::string::npos) << text;
        EXPECT_EQ(text.find("not in SuiteAssignmentsList"), std::string::npos) << text;
    }

    // The event through the root's delivery; the console text.
    std::string send(uint16_t id, int16_t cpid, const std::vector<uint8_t>& data) {
        CpiEventData event(id, 0u);
        event.mControlPoint = uint16_t(cpid);
        if (!data.empty()) event.setData(data.data(), data.size());
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeEvent;
        msg.mRouteLocal = 1;  // to the root's own handling, unchecked
        msg.mEventData = &event;
        msg.mDataType = kMsgDataEventData;
        StdoutCapture out;
        EXPECT_EQ(root().deliver(msg), kIOCEventSuccess);
        return out.text();
    }

    uint32_t seenBy(int16_t cpid, uint32_t logical) {
        return directory().resolveLogicalDID(cpid, CDeviceID(logical)).getIDValue();
    }

    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
    int16_t mPanel1 = -1;
    int16_t mPanel2 = -1;
};

TEST_F(SuiteResources, ControlPointsAndTheirListeners) {
    singlesuite::switchOff(root());
    Recorder first, second;
    CConnectionListenerRegistry& registry = root().getConnectionListenerRegistry();
    EXPECT_TRUE(registry.addConnectionListener(&first));
    EXPECT_FALSE(registry.addConnectionListener(&first));  // at most once
    EXPECT_TRUE(registry.addConnectionListener(&second));
    uint32_t suite = 9;
    const int32_t panels = root().getSysState()->getPanelConnectionsList().count();
    const uint16_t a = root().getCPID(kPanel1Address, suite, "left");
    const uint16_t b = root().getCPID(kPanel2Address, suite, "right");
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, 11);
    EXPECT_EQ(suite, 0u);  // single-suite mode: always the first suite
    EXPECT_EQ(directory().getConnectionDesignator(int16_t(b)), 4u);
    EXPECT_EQ(root().getSysState()->getPanelConnectionsList().count(), panels + 2);
    // The per-control-point parameters listen as well ("CPIDMutex", then
    // their "CPIDParamMutex").
    EXPECT_TRUE(suiteState(0).getStatusMessageParam().hasCopy(int16_t(a)));
    EXPECT_TRUE(suiteState(1).getStatusMessageParam().hasCopy(int16_t(b)));
    EXPECT_TRUE(registry.removeConnectionListener(&second));
    EXPECT_TRUE(root().connectionClosed(a));
    EXPECT_FALSE(suiteState(0).getStatusMessageParam().hasCopy(int16_t(a)));
    EXPECT_FALSE(root().connectionClosed(a));  // freed already; still told
    EXPECT_EQ(root().getSysState()->getPanelConnectionsList().count(), panels + 1);
    EXPECT_EQ(first.events, (std::vector<std::string>{"open 10", "open 11", "close 10", "close 10"}));
    EXPECT_EQ(second.events, (std::vector<std::string>{"open 10", "open 11"}));

    // No control point free: 0xFFFF and nobody is told.
    for (int i = 0; i < 89; ++i) root().getCPID(kPanel1Address, suite, "more");
    first.events.clear();
    EXPECT_EQ(root().getCPID(kPanel1Address, suite, "one too many"), 0xFFFF);
    EXPECT_TRUE(first.events.empty());
    registry.removeConnectionListener(&first);
}

TEST(SuiteResourceCodes, DesignatorsOfCodesAndSelectors) {
    const int byCode[] = {1, 2, 2, 4, 5, 6, 7, 8, 9, -1};  // codes -1 to 8
    for (int16_t code = -1; code <= 8; ++code) EXPECT_EQ(CSysResourceMgr::designatorOfCode(code), byCode[code + 1]);
    EXPECT_EQ(CSysResourceMgr::designatorOfCode(-2), -1);
    const int bySelector[] = {-1, 1, 2, 2, 4, 5, 6, 7, 8, 9, -1};  // selectors 0 to 10
    for (uint32_t s = 0; s <= 10; ++s) EXPECT_EQ(CSysResourceMgr::designatorOfSelector(s), bySelector[s]);
}

TEST_F(SuiteResources, EventTable) {
    connectPanels();
    CKeyedListObj* assignments = root().getSysState()->getSuiteAssignmentsList(1);
    ASSERT_NE(assignments, nullptr);
    const std::string unresolved =
        "ERROR in CSysResourceMgr::eventSuiteReleaseResource(), where target was not resolved prior to release\n";
    struct Row {
        const char* what;
        uint16_t id;
        int16_t cpid;
        std::vector<uint8_t> data;
        int suite;  // whose kPIDSuiteAssignStatus
        uint16_t status;
        bool ok;
        std::string also;  // a further text of the console, if any
    };
    auto with = [](std::vector<uint8_t> bytes, int16_t code) {
        appendI16(bytes, code);
        return bytes;
    };
    // The M/E hears of its assignment (operation type 17, through the
    // access check of the holder) and of its release (18, straight from the
    // root's table).
    const Row rows[] = {
        {"release M/E 2 from suite 1", 1201, mPanel1, words({kME + 1}), 0, 5, true, kMENotice},
        {"release it again", 1201, mPanel1, words({kME + 1}), 0, 6, false, unresolved},
        {"release with 2 bytes", 1201, mPanel1, {0x02, 0x00}, 0, 6, false, ""},
        {"acquire with 3 bytes", 1200, mPanel2, {0, 0, 1}, 1, 3, false, ""},
        {"acquire with no data", 1200, mPanel2, {}, 1, 3, false, ""},
        {"acquire M/E 2 as suite 2's M/E 4", 1200, mPanel2, words({kME + 3, kME + 1}), 1, 2, true, kMENotice},
        {"acquire it twice", 1200, mPanel2, words({kME + 3, kME + 1}), 1, 3, false, ""},
        // 6 bytes: the code names 2A (designator 4), which holds it.
        {"release by the code", 1209, mPanel1, with(words({kME + 3}), 2), 0, 5, true, kMENotice},
        // 4 bytes: from the sending CPID, which sees it no longer.
        {"release 1209 without a code", 1209, mPanel2, words({kME + 3}), 1, 6, false, unresolved},
        // 12 bytes, code 3: for 2B (designator 5, suite 2), reported to the
        // sender's suite.
        {"acquire for 2B", 1208, mPanel1, with(words({kME + 3, kME + 1}), 3), 0, 2, true, kMENotice},
        {"1208 with a bad code", 1208, mPanel1, with(words({kME + 2, kME + 1}), 9), 0, 3, false, ""},
        {"1209 with a bad code", 1209, mPanel2, with(words({kME + 3}), -7), 1, 6, false, ""},
        {"release all of a stranger", 1203, 55, {}, 0, 15, true,
         "ERROR: SURFACE REQUESTING TO RELEASE ALL IS NOT A MEMBER OF EITHER SUITE. NO ACTION TAKEN\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        suiteState(0).setSuiteAssignStatus(0);
        suiteState(1).setSuiteAssignStatus(0);
        const uint32_t published = assignments->getChangeCount();
        const std::string text = send(r.id, r.cpid, r.data);
        expectOutcome(text, r.id, r.ok);
        if (r.also == kMENotice) {
            // M/E 2 heard of it: released by 1201 and 1209, assigned to
            // suite 2 by 1200 and 1208.
            const CFrFeatureME* me = root().getME(1);
            const bool release = r.id == 1201 || r.id == 1209;
            EXPECT_EQ(me->isUnassigned(), release);
            if (!release) {
                EXPECT_EQ(me->getSuite(), 1u);
            }
        } else if (!r.also.empty()) {
            EXPECT_NE(text.find(r.also), std::string::npos) << text;
        }
        EXPECT_EQ(suiteState(r.suite).getSuiteAssignStatus(), r.status);
        EXPECT_EQ(suiteState(1 - r.suite).getSuiteAssignStatus(), 0);
        EXPECT_GT(assignments->getChangeCount(), published);  // every request publishes
    }
    // Suite 2's positions see the M/E as their M/E 4; suite 1 its own. The
    // tally manager finds it in suite 2's slot 3.
    EXPECT_EQ(root().getTallyMgr()->getPhysicalME(1, 3), 1);
    EXPECT_EQ(seenBy(5, kME + 3), kME + 1);
    EXPECT_EQ(seenBy(mPanel2, kME + 3), kME + 1);
    EXPECT_EQ(seenBy(mPanel1, kME + 1), kDIDNoneValue);

    // Suite 2 no longer wants it: a 2A panel gives back what 2B took.
    ASSERT_TRUE(root().getSuiteProfile(1)->setResourceDesired(CDeviceID(kME + 3), false));
    const std::string text = send(1211, mPanel2, {});
    expectOutcome(text, 1211, true);
    EXPECT_TRUE(root().getME(1)->isUnassigned()) << text;
    EXPECT_EQ(suiteState(1).getSuiteAssignStatus(), 11);
    EXPECT_EQ(seenBy(5, kME + 3), kDIDNoneValue);
    EXPECT_EQ(root().getTallyMgr()->getPhysicalME(1, 3), -1);
}

TEST_F(SuiteResources, ReleaseAllTakesOnlyTheSuitesUnitsAndItsInternalDPMs) {
    connectPanels();
    root().getIDPMPool().setSize(4);
    root().getIDPMPool().allot(0, 1);
    {
        StdoutCapture out;
        CpiEventData release(1201, 0u);
        release.mControlPoint = uint16_t(mPanel1);
        const std::vector<uint8_t> data = words({kME + 1});
        release.setData(data.data(), data.size());
        ASSERT_TRUE(root().eventSuiteReleaseResource(release));
    }
    // Event 1204 from suite 2: its first M/E and every free internal DPM.
    expectOutcome(send(1204, mPanel2, {}), 1204, true);
    EXPECT_EQ(suiteState(1).getSuiteAssignStatus(), 8);
    EXPECT_EQ(root().getIDPMPool().getSuiteLimit(1), 3);
    EXPECT_EQ(root().getIDPMPool().getFree(), 0);
    EXPECT_EQ(seenBy(mPanel2, kME + 3), kME + 1);
    EXPECT_EQ(seenBy(mPanel1, kME + 3), kME + 3);

    ASSERT_FALSE(root().getME(1)->isUnassigned());
    const std::string released = send(1203, mPanel2, {});
    expectOutcome(released, 1203, true);
    EXPECT_TRUE(root().getME(1)->isUnassigned());
    EXPECT_EQ(suiteState(1).getSuiteAssignStatus(), 14);
    EXPECT_EQ(root().getIDPMPool().getSuiteLimit(1), 0);
    EXPECT_EQ(root().getIDPMPool().getFree(), 3);
    EXPECT_EQ(root().getIDPMPool().getSuiteLimit(0), 1);
    EXPECT_EQ(seenBy(mPanel2, kME + 3), kDIDNoneValue);
    EXPECT_EQ(seenBy(mPanel1, kME + 3), kME + 3);  // suite 1 keeps its own
}

TEST_F(SuiteResources, ReleaseUndesiredReportsEachFailure) {
    connectPanels();
    CSuiteProfile* profile = root().getSuiteProfile(0);
    ASSERT_FALSE(profile->getDesiredResourceList().isEmpty());
    // Suite 1 no longer wants M/E 3; M/E 5 it has given back already.
    ASSERT_TRUE(profile->setResourceDesired(CDeviceID(kME + 2), false));
    ASSERT_TRUE(profile->setResourceDesired(CDeviceID(kME + 4), false));
    {
        StdoutCapture out;
        ASSERT_EQ(directory().releaseWorkBufferDevice(CDeviceID(kME + 4), mPanel1), 1u);
    }
    const std::string text = send(1211, mPanel1, {});
    EXPECT_TRUE(root().getME(2)->isUnassigned());
    EXPECT_NE(text.find("ERROR in CSysResourceMgr::eventSuiteReleaseUndesired(), where target was not resolved "
                        "prior to release\n"),
              std::string::npos);
    EXPECT_EQ(text.find(kFailed), std::string::npos);  // the request itself succeeds
    EXPECT_EQ(suiteState(0).getSuiteAssignStatus(), 12);
    EXPECT_EQ(seenBy(mPanel1, kME + 2), kDIDNoneValue);

    // Everything wanted again: nothing to release, 11.
    profile->setResourceDesired(CDeviceID(kME + 2), true);
    profile->setResourceDesired(CDeviceID(kME + 4), true);
    expectOutcome(send(1211, mPanel1, {}), 1211, true);
    EXPECT_EQ(suiteState(0).getSuiteAssignStatus(), 11);
}

// Counts from panels are clamped by the allotment: a suite gets at most
// the free units and its own.
TEST_F(SuiteResources, DesiredCountsFromPanelsAreClamped) {
    connectPanels();
    root().getIDPMPool().setSize(8);
    root().getIDPMPool().allot(0, 5);
    expectOutcome(send(1205, mPanel2, {0xFF, 0xFF}), 1205, true);
    EXPECT_EQ(root().getIDPMPool().getSuiteLimit(1), 3);
    EXPECT_EQ(root().getIDPMPool().getSuiteLimit(0), 5);
    EXPECT_EQ(root().getIDPMPool().getFree(), 0);
    root().getChromaKeyPool().setSize(2);
    expectOutcome(send(1202, mPanel1, {0x12, 0x34}), 1202, true);
    EXPECT_EQ(root().getChromaKeyPool().getSuiteLimit(0), 2);
}

// A limit changed from a panel is part of the stored state: the pool
// reports the change (so it is saved) unless the limit stayed the same.
TEST_F(SuiteResources, DesiredCountsFromPanelsMarkThePoolChanged) {
    connectPanels();
    root().getIDPMPool().setSize(8);
    root().getChromaKeyPool().setSize(4);
    root().getIDPMPool().takeChanged();
    root().getChromaKeyPool().takeChanged();
    expectOutcome(send(1205, mPanel2, {0x00, 0x02}), 1205, true);
    EXPECT_TRUE(root().getIDPMPool().takeChanged());
    expectOutcome(send(1205, mPanel2, {0x00, 0x02}), 1205, true);
    EXPECT_FALSE(root().getIDPMPool().takeChanged());
    expectOutcome(send(1202, mPanel1, {0x00, 0x03}), 1202, true);
    EXPECT_TRUE(root().getChromaKeyPool().takeChanged());
}

TEST_F(SuiteResources, ReleaseAllFailureCodeIsNotWrapped) {
    suiteState(0).setSuiteAssignStatus(0);
    send(1203, 77, {});
    EXPECT_EQ(suiteState(0).getSuiteAssignStatus(), 15);
}

TEST_F(SuiteResources, NotificationsThatCannotBeDelivered) {
    connectPanels();
    StdoutCapture out;
    CFrameMsg resolved;
    resolved.mTargetFID = CFrameID(CFrameID(), 65);
    root().notifySuiteRelease(resolved);
    CFrameMsg beyond;
    beyond.mTargetFID = CFrameID(CFrameID(), 0);
    root().notifySuiteRelease(beyond);
    StdoutCapture notice;
    root().assignNotify(CDeviceID(0x13000007), mPanel1, 0);  // a generator nobody has
    EXPECT_NE(notice.text().find("ERROR: assigned logDID failed to deliver in CSysResourceMgr::assignNotify()\n"),
              std::string::npos);
    EXPECT_EQ(out.text(),
              "ERROR: Uninitialized pointer in CSysResourceMgr::mIOCList[65]\n"
              "ERROR: Uninitialized pointer in CSysResourceMgr::mIOCList[0]\n");
}

TEST_F(SuiteResources, PoolFiguresAndTheSuiteDefinitionCount) {
    const uint16_t before = root().getSystemConfig()->getSuiteDefinitionChangeCount();
    root().bumpSuiteDefinitionCount();
    EXPECT_EQ(root().getSystemConfig()->getSuiteDefinitionChangeCount(), uint16_t(before + 1));
    // Custom action 16: a device pair for a designator selector.
    connectPanels();
    StdoutCapture out;
    EXPECT_TRUE(root().releaseResource(2, kME + 1));
    EXPECT_EQ(suiteState(0).getSuiteAssignStatus(), 5);
    EXPECT_TRUE(root().acquireResource(4, CDeviceID(kME + 3), CDeviceID(kME + 1)));
    EXPECT_EQ(suiteState(1).getSuiteAssignStatus(), 2);
    EXPECT_EQ(seenBy(4, kME + 3), kME + 1);
    EXPECT_FALSE(root().acquireResource(12, CDeviceID(kME + 3), CDeviceID(kME + 1)));
    EXPECT_EQ(suiteState(0).getSuiteAssignStatus(), 3);
}

// The allocation table follows the suites' M/E assignments: a released M/E
// gives up its engines, locked or not (its keyers hear that they lost
// them), and once suite 2 holds the M/E, a request beyond suite 2's share
// of no engines shows its refusal on suite 2's status line only.
TEST_F(SuiteResources, EnginesFollowTheMEAssignments) {
    connectPanels();
    CResourceAllocator& table = *root().getTEAllocator();
    ResourceMgr& facade = *ResourceMgr::instance();
    const CDeviceID keyer(kDIDMEKeyer, 1, 0, 0);
    const CDeviceID edpmKeyer(kDIDMEKeyer, 10, 0, 0);
    StdoutCapture out;
    for (uint32_t e = 0; e < CResourceAllocator::kNumEngines; ++e) table.setEngineAvailable(e, true);
    table.assignDefaultEngines();
    CParamBool& assigned = root().getME(1)->getKeyer(0)->getTEAssigned();
    EXPECT_TRUE(assigned.get());  // its default engine
    ASSERT_EQ(table.assignEngine(6, keyer, 0), 0u);
    EXPECT_EQ(facade.setTELock(true, keyer), 0u);
    EXPECT_EQ(facade.setTELock(true, CDeviceID(kDIDMEKeyer, 1, 5, 0)), 2u);
    EXPECT_EQ(root().getTEPool().getUsed(0), 1);
    const uint32_t sets = assigned.getSetCount();

    EXPECT_TRUE(root().releaseResource(2, kME + 1));
    EXPECT_EQ(table.getConnection(table.findConnection(keyer)).engine, CResourceAllocator::kNoEngine);
    EXPECT_FALSE(table.getEngine(6).locked);
    EXPECT_EQ(table.getEngine(6).state, kTEStateFree);
    EXPECT_EQ(root().getTEPool().getUsed(0), 0);
    EXPECT_FALSE(assigned.get());
    EXPECT_EQ(assigned.getSetCount(), sets + 1);
    EXPECT_EQ(table.getConnection(table.findConnection(edpmKeyer)).engine, 16u);

    EXPECT_TRUE(root().acquireResource(4, CDeviceID(kME + 3), CDeviceID(kME + 1)));
    EXPECT_EQ(table.getConnection(table.findConnection(keyer)).suite, 1u);
    const std::string before = suiteState(0).getStatusMessage();
    EXPECT_EQ(table.requestEngine(CResourceAllocator::kNoEngine, keyer), 0u);
    table.servicePendingRequests();
    EXPECT_EQ(table.getConnection(table.findConnection(keyer)).engine, CResourceAllocator::kNoEngine);
    EXPECT_EQ(suiteState(1).getStatusMessage(), "All the acquired TEs are in use.");
    EXPECT_EQ(suiteState(1).getStatusSeconds(), 6);
    EXPECT_EQ(suiteState(0).getStatusMessage(), before);
    EXPECT_EQ(out.text().find("not delivered"), std::string::npos) << out.text();
}

// An effects send learns its M/E's suite with the assignment, and its
// refusals show on that suite's status line only.
TEST_F(SuiteResources, EffectsSendRefusalsReachTheirMEsSuite) {
    connectPanels();
    StdoutCapture out;
    EXPECT_TRUE(root().releaseResource(2, kME + 1));
    EXPECT_TRUE(root().acquireResource(4, CDeviceID(kME + 3), CDeviceID(kME + 1)));
    CFrFEffectsSend& send = root().getME(1)->getKeyer(0)->getEffectsSend();
    EXPECT_EQ(send.getSuite(), 1u);
    const std::string before = suiteState(0).getStatusMessage();
    send.broadcastError("Dpm Channel not available.");
    EXPECT_EQ(suiteState(1).getStatusMessage(), "Dpm Channel not available.");
    EXPECT_EQ(suiteState(0).getStatusMessage(), before);
    EXPECT_EQ(out.text().find("failed to deliver"), std::string::npos) << out.text();
}

}  // namespace
