// A suite's issue manager driven cycle by cycle: subscriptions of test
// parameters, the issue messages they send byte for byte, the actions of
// subscribe and unsubscribe requests, and what a failing connection costs.
// The frame listener's mirrors and the task's reports are here too.
#include "frame/mainframe/api/SysManage/IssueMgr.h"

#include <map>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "api/cpi/ParamTypes.h"
#include "frame/runtime/MenuTree.h"
#include "api/cpi/ObjMap.h"
#include "suite/SourceAliases.h"
#include "frame/runtime/MsgControl.h"
#include "frame/mainframe/api/SysManage/CPLConnection.h"
#include "frame/mainframe/api/SysManage/FrameListener.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rdptest;
using issuetest::FakeConn;
using issuetest::messages;

constexpr uint32_t kDev1 = 0x01000001u;
constexpr uint32_t kDev2 = 0x01000002u;

// UInt16 parameters 100 to 199 on two devices.
struct TestAccess : ObjMapBase {
    std::map<std::pair<uint16_t, uint32_t>, std::unique_ptr<CParamUInt16>> params;
    TestAccess() {
        for (uint32_t dev : {kDev1, kDev2})
            for (uint16_t pid = 100; pid < 200; ++pid)
                params[{pid, dev}].reset(new CParamUInt16(pid, false, 0, 0, 65535));
    }
    CParam* getAppParamObject(uint16_t pid, uint32_t did, uint32_t) override {
        auto it = params.find({pid, did});
        return it == params.end() ? nullptr : it->second.get();
    }
    CParamUInt16& at(uint16_t pid, uint32_t dev = kDev1) { return *params[{pid, dev}]; }
};

using Entries = std::vector<std::pair<uint16_t, uint32_t>>;

template <class Data = CpiSubscriptionData>
Data request(uint16_t sub, uint16_t action, const Entries& entries, int32_t kind = 3, uint16_t selector = 0) {
    Data d;
    d.mTag1 = sub;
    d.mTag2 = 0xAB;
    d.mTag3 = kind;
    d.mRequestKind = action;
    d.mListFlag = selector;
    d.mControlPoint = 12;
    Bytes block;
    for (const auto& e : entries) block = cat(cat(cat(block, be16(e.first)), {0, 0}), cat(be16(uint16_t(e.second >> 16)), be16(uint16_t(e.second))));
    d.setBlock(block.data(), static_cast<uint32_t>(block.size()));
    return d;
}

Entries range(uint16_t first, int n, uint32_t dev = kDev1) {
    Entries e;
    for (int i = 0; i < n; ++i) e.push_back({uint16_t(first + i), dev});
    return e;
}

// The 36-byte issue message of a UInt16 parameter.
Bytes issue(uint16_t sub, uint16_t pid, uint32_t dev, uint16_t value) {
    Bytes b = {0x00, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x2A};
    b = cat(cat(cat(b, be16(sub)), {0x00, 0xAB, 0x00, 0x03, 0x00, 0x00}), be16(pid));
    b = cat(cat(cat(b, {0x00, 0x00}), be16(uint16_t(dev >> 16))), be16(uint16_t(dev)));
    return cat(cat(cat(b, {0x00, 0x02, 0x00, 0x02}), be16(value)), {0x00, 0x00});
}

struct IssueMgr : ::testing::Test {
    TestAccess access;
    CIssueMgr mgr{0, &access};
    FakeConn a, b;
    void cycle() {
        mgr.HandleSubs();
        mgr.GenIssues();
    }
    void subscribe(FakeConn& c, CpiSubscriptionData d) { mgr.queueSubscribeRequest(&c, &d); }
    std::vector<Bytes> take(FakeConn& c) {
        std::vector<Bytes> m = messages(c.writes);
        c.writes.clear();
        return m;
    }
};

// A client-role panel on its link: 100 parameters in the first cycle, then
// exactly the 9 that changed (one was set and set back). A message the
// frame cannot deliver costs the subscription, so the frame's link waits as
// a panel link does (seven tries of 800 ms) while the panel answers each
// message as it reads it: only a stall past all the tries could cost it.
TEST_F(IssueMgr, HundredParametersThenOnlyWhatChanged) {
    Winsock winsock;
    CRDPConn frame(true), panel(false);
    ASSERT_EQ(0, openLink(panel, port(1), port(0), 500));
    ASSERT_EQ(0, openLink(frame, port(0), port(1), CCPLConnection::kAckTimeoutMs));
    frame.setRetryCount(CCPLConnection::kRetries);
    panel.setRecvTimeout(20);
    std::mutex lock;
    std::vector<Bytes> datagrams;
    // The reader ends with the test, an assertion's early return too.
    struct Reader {
        std::atomic<bool> stop{false};
        std::thread thread;
        ~Reader() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    } reader;
    reader.thread = std::thread([&] {
        uint8_t buf[1500];
        while (!reader.stop) {
            const int n = panel.read(buf, sizeof buf);
            if (n <= 0) continue;
            std::lock_guard<std::mutex> g(lock);
            datagrams.emplace_back(buf, buf + n);
        }
    });
    auto received = [&](size_t count) {
        EXPECT_TRUE(testsupport::waitUntil([&] {
            std::lock_guard<std::mutex> g(lock);
            return messages(datagrams).size() >= count;
        }));
        std::lock_guard<std::mutex> g(lock);
        std::vector<Bytes> m = messages(datagrams);
        datagrams.clear();
        return m;
    };
    CpiSubscriptionData d = request(5, 2, range(100, 100));
    mgr.queueSubscribeRequest(&frame, &d);
    cycle();
    std::vector<Bytes> first = received(100);
    ASSERT_EQ(first.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(hex(first[size_t(i)]), hex(issue(5, uint16_t(100 + i), kDev1, 0)));
    for (uint16_t pid = 110; pid < 120; ++pid) access.at(pid).set(uint16_t(pid * 3));
    access.at(115).set(0);  // and back
    cycle();
    std::vector<Bytes> next = received(9);
    EXPECT_EQ(next.size(), 9u);
    size_t i = 0;
    for (uint16_t pid = 110; pid < 120 && i < next.size(); ++pid)
        if (pid != 115) {
            EXPECT_EQ(hex(next[i++]), hex(issue(5, pid, kDev1, uint16_t(pid * 3))));
        }
    EXPECT_EQ(mgr.getRequestsHandled(), 1u);
    EXPECT_EQ(mgr.getSubscriptionsRequested(), 100u);
}

TEST_F(IssueMgr, PacketsHoldOneConnectionAndAtMost1024Bytes) {
    subscribe(a, request(1, 2, range(100, 30)));
    subscribe(b, request(1, 2, range(100, 2)));
    cycle();
    // 28 messages fit one datagram; the rest of a's, then b's own.
    ASSERT_EQ(a.writes.size(), 2u);
    EXPECT_EQ(a.writes[0].size(), 28 * 36u);
    EXPECT_EQ(a.writes[1].size(), 2 * 36u);
    ASSERT_EQ(b.writes.size(), 1u);
    EXPECT_EQ(b.writes[0].size(), 2 * 36u);
}

TEST_F(IssueMgr, SubscribeAndUnsubscribeActions) {
    // 1: one shot, then nothing.
    CpiSubscriptionData once = request(9, 1, range(100, 3));
    mgr.queueIssueRequest(&a, &once);
    cycle();
    EXPECT_EQ(take(a).size(), 3u);
    cycle();
    EXPECT_TRUE(a.writes.empty());
    EXPECT_EQ(mgr.getActiveCount(), 0u);
    // 2 replaces, 3 adds (a duplicate is kept once and sent again).
    subscribe(a, request(1, 2, range(100, 2)));
    cycle();
    EXPECT_EQ(take(a).size(), 2u);
    subscribe(a, request(1, 2, {{102, kDev1}}));
    cycle();
    EXPECT_EQ(take(a), std::vector<Bytes>{issue(1, 102, kDev1, 0)});
    subscribe(a, request(1, 3, {{102, kDev1}, {103, kDev1}, {100, kDev2}, {101, kDev2}}));
    cycle();
    EXPECT_EQ(take(a).size(), 4u);
    CSubNode* node = mgr.findNode(0, &a, request(1, 0, {}));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(static_cast<CParamSubNode*>(node)->getItems().size(), 4u);
    // 4: everything again.
    EXPECT_EQ(mgr.forceIssueAll(&a), 0);
    cycle();
    EXPECT_EQ(take(a).size(), 4u);
    // A kind-4 unsubscribe leaves a parameter node alone.
    CpiUnsubscribeData items = request<CpiUnsubscribeData>(1, 1, {{0, kDev2}}, 4);
    mgr.unsubscribeItems(&a, &items);
    EXPECT_EQ(static_cast<CParamSubNode*>(node)->getItems().size(), 4u);
    // Unsubscribe 1: PID 0 is every item of the device, device 0 every item
    // of the PID.
    items = request<CpiUnsubscribeData>(1, 1, {{0, kDev2}});
    mgr.unsubscribeItems(&a, &items);
    EXPECT_EQ(static_cast<CParamSubNode*>(node)->getItems().size(), 2u);
    items = request<CpiUnsubscribeData>(1, 1, {{103, 0}});
    mgr.unsubscribeItems(&a, &items);
    ASSERT_EQ(static_cast<CParamSubNode*>(node)->getItems().size(), 1u);
    EXPECT_TRUE(static_cast<CParamSubNode*>(node)->getItems()[0].matches(102, kDev1));
    // A parked subscription is registered but never issued, forced or not.
    subscribe(a, request(2, 2, range(100, 5), 3, 1));
    subscribe(b, request(1, 2, range(100, 1)));
    cycle();
    EXPECT_TRUE(take(a).empty());
    mgr.forceIssueAll(&a);
    cycle();
    EXPECT_EQ(take(a), std::vector<Bytes>{issue(1, 102, kDev1, 0)});  // the active one only
    EXPECT_EQ(mgr.getParkedCount(), 1u);
    EXPECT_EQ(take(b).size(), 1u);
    // 2 cancels one subscription; 3 all of a connection, in both lists.
    CpiUnsubscribeData cancel = request<CpiUnsubscribeData>(1, 2, {});
    mgr.cancelSubscription(&a, &cancel);
    EXPECT_EQ(mgr.getActiveCount(), 1u);
    mgr.cancelAllSubscriptions(&a);
    EXPECT_EQ(mgr.getParkedCount(), 0u);
    EXPECT_EQ(mgr.getActiveCount(), 1u);  // b's
    // Other kinds make no node and are counted with nothing.
    subscribe(a, request(3, 2, range(100, 5), 7));
    cycle();
    EXPECT_EQ(mgr.getActiveCount(), 1u);
    EXPECT_TRUE(take(a).empty());
}

// A connection whose write fails loses its subscriptions in both lists at
// the end of the walk; the connection after it is served next cycle.
TEST_F(IssueMgr, WriteErrorRemovesThatConnectionOnly) {
    subscribe(a, request(1, 2, range(100, 3)));
    subscribe(a, request(2, 2, range(100, 3), 3, 1));
    subscribe(b, request(1, 2, range(100, 3)));
    a.answers = {-1};
    testsupport::StdoutCapture out;
    cycle();
    EXPECT_EQ(mgr.getActiveCount(), 1u);
    EXPECT_EQ(mgr.getParkedCount(), 0u);
    EXPECT_TRUE(b.writes.empty());
    cycle();
    EXPECT_EQ(take(b).size(), 3u);
    EXPECT_NE(out.text().find("*** CParamSubNode:::update() send error, clear subscriptions for this connection\n"),
              std::string::npos);
}

// A short write loses the packet: what it held is sent again next cycle.
TEST_F(IssueMgr, ShortWriteIsSentAgain) {
    subscribe(a, request(1, 2, range(100, 3)));
    a.answers = {5};
    testsupport::StdoutCapture out;
    cycle();
    EXPECT_EQ(take(a).size(), 3u);
    cycle();
    EXPECT_EQ(take(a).size(), 3u);
    cycle();
    EXPECT_TRUE(a.writes.empty());
    EXPECT_EQ(mgr.getActiveCount(), 1u);
}

TEST_F(IssueMgr, StatisticsAndTraces) {
    {
        testsupport::StdoutCapture out;
        CIssueMgrTask task(&mgr, 0);
        task.report();
        EXPECT_EQ(out.text(),
                  "1: IssueMgr: did not run\n Total Sub-Packets  = 0 Total Sub requests = 0\n"
                  " Total Subs in list = 0\n Subs/Packet Max= 0 Min= 2147483647 Avg= 0\n");
    }
    gIssueMgrReporting = true;
    testsupport::StdoutCapture out;
    subscribe(a, request(4, 2, {{100, kDev1}, {250, kDev1}}));
    cycle();
    CpiUnsubscribeData cancel = request<CpiUnsubscribeData>(4, 2, {});
    mgr.cancelSubscription(&a, &cancel);
    gIssueMgrReporting = false;
    EXPECT_EQ(out.text(),
              "[12, 4] Param subs for PID=100, device= 0x1000001\n"
              "[12, 4] Param subs REJECTED for PID=250, device= 0x1000001\n"
              " Total Network Packets = 1 Total Subs = 1, in list = 1\n"
              "[12, 4] cancelSubscription\n");
}

// Each cycle raises the cycle-done flag and refreshes the flagged source
// names; the refresh counter, one for both tasks, runs to 41 and starts
// again.
TEST_F(IssueMgr, TaskCycle) {
    CIssueMgrTask one(&mgr, 0), two(&mgr, 1);
    ObjMap aliasMap;
    CSourceAliases aliases(CDeviceID(kDIDSuiteProfileForDevice, CDeviceID(kDIDSource, 0)), 0, CFrameID(), aliasMap);
    const int counter = CIssueMgrTask::getRefreshCounter();
    for (int i = 0; i < CIssueMgrTask::kRefreshCycles; ++i) {
        CSourceAliases::flagSourceChanged(uint32_t(i % 146 + 1));
        (i % 2 ? one : two).cycle();
        EXPECT_FALSE(aliases.isSourceChanged(uint32_t(i % 146 + 1))) << "refreshed in the same cycle";
    }
    EXPECT_EQ(CIssueMgrTask::getRefreshCounter(), counter);
    EXPECT_TRUE(one.takeCycleDone());
    EXPECT_FALSE(one.takeCycleDone());
    subscribe(a, request(1, 2, range(100, 2)));
    one.cycle();
    EXPECT_EQ(take(a).size(), 2u);
}

TEST(IssueManagerPage, SwitchesTheReporting) {
    struct Script {
        std::vector<std::string> keys{"1", "q", "2", "1", "x"};
        size_t next = 0;
        std::string out;
    } script;
    CMenuTree tree;
    CConsoleIO io(
        [](const char* text, uintptr_t c) {
            reinterpret_cast<Script*>(c)->out += text;
            return true;
        },
        nullptr,
        [](const char*, char* buffer, size_t size, uintptr_t c) {
            Script& s = *reinterpret_cast<Script*>(c);
            if (s.next >= s.keys.size()) return false;
            snprintf(buffer, size, "%s", s.keys[s.next++].c_str());
            return true;
        },
        reinterpret_cast<uintptr_t>(&script), 1, &tree);
    EXPECT_TRUE(CIssueMgrTask::issueManagerMenu(&io));
    EXPECT_EQ(script.next, 5u);
    EXPECT_TRUE(gIssueMgrReporting.load());
    gIssueMgrReporting = false;
    const std::string page = "  Reporting: [1] On   [2] Off \n  [x] Exit\n";
    EXPECT_EQ(script.out, "\nIssue Manager Task   reporting:Off\n" + page + "\nIssue Manager Task   reporting:On\n" +
                              page + "\nIssue Manager Task   reporting:On\n" + page +
                              "\nIssue Manager Task   reporting:Off\n" + page + "\nIssue Manager Task   reporting:On\n" +
                              page);
}

// ---- the frame listener's mirrors ----

TEST(FrameListener, MirrorsByType) {
    std::unique_ptr<CParam> degree(CFrameListenerData::makeMirror(7, kParamTypeDegree));
    ASSERT_NE(degree, nullptr);
    EXPECT_TRUE(degree->isReadOnly());
    auto* d = dynamic_cast<CParamDegree*>(degree.get());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->get(), 0.0f);
    EXPECT_TRUE(d->isWrap());
    EXPECT_EQ(d->getMax(), 360.0f);
    std::unique_ptr<CParam> bytes(CFrameListenerData::makeMirror(7, kParamTypeByteArray));
    EXPECT_NE(dynamic_cast<CParamBool*>(bytes.get()), nullptr);
    testsupport::StdoutCapture out;
    EXPECT_EQ(CFrameListenerData::makeMirror(7, kParamTypeDouble), nullptr);
    EXPECT_EQ(CFrameListenerData::makeMirror(7, 10), nullptr);
    EXPECT_EQ(out.text(),
              "ERR: CFrameListener can't make a CParamDouble - doesn't exist.\n"
              "ERR: CFrameListenerData can't create param of unknown type 10\n");
}

// The table holds hundreds of PIDs that cannot be mirrored: building it says
// each reason once.
TEST(FrameListener, BuildingTheTableSaysEachRefusalOnce) {
    CFrameListenerData data;
    testsupport::StdoutCapture out;
    data.findParam(4000);
    const std::string text = out.text();
    EXPECT_EQ(testsupport::occurrences(text, "ERR: CFrameListenerData can't create Undefined param\n"), 1u) << text;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        EXPECT_EQ(testsupport::occurrences(text, line), 1u) << line;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    EXPECT_NE(data.findParam(4000), nullptr);
    EXPECT_EQ(data.findParam(4026), nullptr);  // no type in the table
}

TEST(FrameListener, AnswersParameterRequestsAndTracesTheFirst) {
    CFrameListener listener;
    {
        // Two threads' first requests at once build the table once.
        testsupport::StdoutCapture build;
        std::thread t1([&] { listener.getData().findParam(4000); });
        std::thread t2([&] { listener.getData().findParam(4034); });
        t1.join();
        t2.join();
    }
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamObject;
    msg.mPID = 4000;  // kPIDBorderlineSize, a Percent
    msg.mTargetDID = CDeviceID(0x02000001u);
    testsupport::StdoutCapture out;
    EXPECT_EQ(listener.handleMessage(msg), kIOCSuccess);
    ASSERT_NE(msg.mResultParam, nullptr);
    EXPECT_TRUE(msg.mResultParam->isReadOnly());
    EXPECT_EQ(listener.handleMessage(msg), kIOCSuccess);
    msg.mOpType = kIOCOpTypeSetParam;
    EXPECT_EQ(listener.handleMessage(msg), kIOCTargetNotResolved);
    msg.mOpType = kIOCOpTypeGetParamObject;
    msg.mPID = 4026;  // no type in the table
    EXPECT_EQ(listener.handleMessage(msg), kIOCTargetNotResolved);
    // The cache-back cycle count, Int16 in the table: a signed stand-in
    // that holds its -1.
    msg.mPID = kPIDTovelBackCycles;
    msg.mResultParam = nullptr;
    EXPECT_EQ(listener.handleMessage(msg), kIOCSuccess);
    auto* cycles = dynamic_cast<CParamInt16*>(msg.mResultParam);
    ASSERT_NE(cycles, nullptr);
    EXPECT_LE(cycles->getMin(), -1);
    const std::string text = out.text();
    std::ostringstream printed;
    printed << CDeviceID(0x02000001u);
    EXPECT_EQ(text, "FrameListener sub: kPIDBorderlineSize, 4000 " + printed.str() + ", 2000001\n");
    EXPECT_STREQ(CFrameListenerData::pidName(1), "kPIDUnknown");
}

}  // namespace
