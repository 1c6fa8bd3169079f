// Panels connecting to the running application object: raw UDP sockets on
// 127.0.0.2 play the panels, byte for byte, against the connect ports and
// the panel links that the comms manager hands out. The port rule and the
// refusals are also tested on the comms manager alone, with a stub
// resource manager.
#include "frame/mainframe/api/SysManage/CommsMgrTask.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/SystemConfig.h"
#include "frame/runtime/ReportFacility.h"
#include "frame/mainframe/api/SysManage/CPLConnection.h"
#include "frame/mainframe/api/SysManage/ConnectMonitorTask.h"
#include "frame/mainframe/api/SysManage/FrFeatureSysState.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "nv/ListItem.h"
#include "nv/PISetData.h"
#include "tests/frame/mainframe/api/SysManage/IssueTestSupport.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/frame/mainframe/api/SysManage/StartedTreeOverLinks.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rdptest;

uint16_t panelPort(int k) { return uint16_t(testsupport::uniquePortOffset() + 40 + 4 * k); }

class PanelLink : public StartedTreeOverLinks {
protected:
    void SetUp() override {
        StartedTreeOverLinks::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NE(CConnectMonitorTask::getInstance(), nullptr);
        mPanelsBefore = panels();
    }
    void TearDown() override {
        StartedTreeOverLinks::TearDown();
        CCPLConnection::setTimeouts(1500, 800);
    }
    // Counted under the list's mutex: the panel links change the list on their own threads.
    int panels() {
        CKeyedListObj& list = mRoot->getSysState()->getPanelConnectionsList();
        const HANDLE mutex = list.getMutex();
        const bool locked = WaitForSingleObject(mutex, INFINITE) == WAIT_OBJECT_0;
        const int count = list.count();
        if (locked) ReleaseMutex(mutex);
        return count;
    }
    bool said(const std::string& text, int ms = 30000) { return mOut->waitFor(text, ms); }
    // The panel connected as a real one connects (again when the frame gave
    // its connection up or refused it): the port, which is the pair after
    // those that the test's requests took so far.
    uint16_t connectAsPanel(RawPanel& p, uint16_t connectPort, const std::string& name) {
        const uint16_t port = p.connectWhenOpen(connectPort, name);
        mPairs += p.pairsTaken();
        EXPECT_EQ(port, F + 2 * (mPairs - 1));
        return port;
    }

    const uint16_t C2 = uint16_t(testsupport::panelConnectPort(1));
    const uint16_t F = uint16_t(testsupport::panelFirstPort());
    int mPanelsBefore = 0;
    int mPairs = 0;
};

// The connect tests below check the comms manager's first answers (the
// pairs in order, the waits counted): their panels make one request each
// and do not ask again as connectAsPanel does. The transcript is checked as
// the frame sends it, so p1 reads its receive port itself, acknowledging
// each message as soon as it has it.
TEST_F(PanelLink, ConnectTranscriptByteForByte) {
    RawPanel p1(panelPort(0));
    const Bytes header = {0x00, 0x02, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x28};
    // 1, 2: SYNC and the request, each acknowledged by the connect port.
    p1.exchange(C1, {0x00, 0x01, 0x00, 0x00}, {0x00, 0x02, 0x00, 0x00});
    p1.exchange(C1, cat(cat({0x00, 0x04, 0x00, 0x01}, header), {0x00, 0x01, 0x00, 0x00, 0x50, 0x31, 0x00}),
                {0x00, 0x02, 0x00, 0x01});
    // 4: the reply from the connect port's send socket to the panel's port + 1.
    uint16_t from = 0;
    EXPECT_EQ(hex(p1.rx.recv(30000, &from)), hex({0x00, 0x01, 0x00, 0x00}));
    EXPECT_EQ(from, C1 + 1);
    p1.rx.send(from, {0x00, 0x02, 0x00, 0x00});
    EXPECT_EQ(hex(p1.rx.recv(30000, &from)),
              hex(cat(cat({0x00, 0x04, 0x00, 0x01}, header), cat(cat({0x00, 0x02}, be16(F)), {0x50, 0x31, 0x00}))));
    p1.rx.send(from, {0x00, 0x02, 0x00, 0x01});
    EXPECT_TRUE(said(">>> Connect request received from P1 (IP:127.0.0.2 Port:" + std::to_string(p1.sendPort) + ")"));
    EXPECT_TRUE(said("New connection for P1 is assigned port " + std::to_string(F)));
    // 5: the acknowledgement on the new link ends the monitor's wait.
    p1.exchange(F, {0x00, 0x01, 0x00, 0x00}, {0x00, 0x02, 0x00, 0x00});
    p1.exchange(F,
                cat({0x00, 0x04, 0x00, 0x01, 0x00, 0x02, 0x00, 0x1F, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x25,
                     0x00, 0x03},
                    be16(F)),
                {0x00, 0x02, 0x00, 0x01});
    // A second panel, on the other connect port, gets the next pair.
    RawPanel p2(panelPort(1));
    EXPECT_EQ(p2.connect(C2, "P2"), F + 2);
    CConnectMonitorTask* monitor = CConnectMonitorTask::getInstance();
    EXPECT_TRUE(testsupport::waitUntil([&] { return !monitor->isWaitingForAck(); }));
    EXPECT_EQ(monitor->getAckTimeouts(), 0u);
    EXPECT_EQ(panels(), mPanelsBefore + 2);
    // The link drops datagrams of any other sender than the request's.
    Udp stranger(uint16_t(panelPort(2)), kPanelHost);
    stranger.send(F, msg(rdp::kSync, 0));
    EXPECT_TRUE(stranger.recv(300).empty());
}

// A panel that never acknowledges costs every later request the whole wait;
// an acknowledgement from another panel's link does not end it.
TEST_F(PanelLink, OnlyTheAwaitedPanelEndsTheWait) {
    CConnectMonitorTask* monitor = CConnectMonitorTask::getInstance();
    RawPanel a(panelPort(0)), b(panelPort(1)), d(panelPort(2)), c(panelPort(3));
    ASSERT_EQ(a.connect(C1, "A"), F);
    ASSERT_EQ(b.connect(C1, "B", false), F + 2);
    // A acknowledges again, with a return identifier: its token-17 reply
    // says that the scheduler has handled it, during B's wait.
    a.sendOnLink(connectMessage(3, F, "", false, 9));
    EXPECT_EQ(a.takeFromLink().size(), 16u);
    ASSERT_EQ(d.connect(C2, "D", false), F + 4);
    ASSERT_EQ(c.connect(C1, "C"), F + 6);
    EXPECT_TRUE(testsupport::waitUntil([&] { return !monitor->isWaitingForAck(); }));
    EXPECT_EQ(monitor->getAckTimeouts(), 2u);
    EXPECT_EQ(monitor->getRequestsTaken(), 4u);
}

// The servers end while a request is being made: the monitor still sends
// its reply through the receiver's request connection, which must outlive
// the monitor (under ASan a freed one is a use after free).
TEST_F(PanelLink, ServersEndWhileARequestIsMade) {
    struct Gate : CConnectionListener {
        std::mutex m;
        std::condition_variable cv;
        bool entered = false, open = false;
        void connectionOpened(uint16_t) override {
            std::unique_lock<std::mutex> lock(m);
            entered = true;
            cv.notify_all();
            cv.wait(lock, [this] { return open; });
        }
        void connectionClosed(uint16_t) override {}
        bool hasEntered() {
            std::lock_guard<std::mutex> lock(m);
            return entered;
        }
        void release() {
            std::lock_guard<std::mutex> lock(m);
            open = true;
            cv.notify_all();
        }
    } gate;
    CConnectionListenerRegistry& listeners = mRoot->getConnectionListenerRegistry();
    ASSERT_TRUE(listeners.addConnectionListener(&gate));
    RawPanel p(panelPort(0));
    p.request(C1, "S");
    ASSERT_TRUE(testsupport::waitUntil([&] { return gate.hasEntered(); }));
    std::thread stopper([] { CConnectMonitorTask::stopServers(); });
    const bool stopping = testsupport::waitUntil([] { return CConnectMonitorTask::getInstance() == nullptr; });
    gate.release();
    EXPECT_TRUE(stopping);
    EXPECT_EQ(p.takeReply(C1, "S"), F);
    stopper.join();
    listeners.removeConnectionListener(&gate);
}

TEST_F(PanelLink, TwoPanelsInterleavingOnOneConnectPort) {
    RawPanel p(panelPort(0)), q(panelPort(1));
    p.exchange(C1, msg(rdp::kSync, 0), msg(rdp::kAck, 0));
    q.exchange(C1, msg(rdp::kSync, 0), msg(rdp::kAck, 0));
    p.exchange(C1, msg(rdp::kData, 1, connectMessage(1, 0, "P")), msg(rdp::kAck, 1));
    q.exchange(C1, msg(rdp::kData, 1, connectMessage(1, 0, "Q")), msg(rdp::kAck, 1));
    // Handled one after the other, in the order they came.
    const uint16_t portP = p.takeReply(C1, "P");
    EXPECT_EQ(portP, F);
    p.acknowledge(portP);
    const uint16_t portQ = q.takeReply(C1, "Q");
    EXPECT_EQ(portQ, F + 2);
    q.acknowledge(portQ);
    EXPECT_EQ(panels(), mPanelsBefore + 2);
}

TEST_F(PanelLink, RefusedRequestsGetNoReplyAndUseUpTheirPorts) {
    // Every CPID taken: the next request is refused and costs its port.
    std::vector<uint16_t> taken;
    for (;;) {
        uint32_t suite = 0;
        const uint16_t cpid = mRoot->getCPID(0x0A000001u, suite, "filler");
        if (cpid == 0xFFFF) break;
        taken.push_back(cpid);
    }
    ASSERT_EQ(taken.size(), 90u);
    RawPanel p(panelPort(0));
    p.request(C1, "Late");
    EXPECT_TRUE(said("CCommsMgrTask::makeConnection: Can't retrieve a CPID"));
    EXPECT_TRUE(said("CConnectMonitorTask::run(): cannot make the new connection!"));
    EXPECT_TRUE(p.silentFor(300));
    for (uint16_t cpid : taken) mRoot->connectionClosed(cpid);
    // A name too long for a reply of 1024 bytes: no reply, the connection
    // made for it is back in the pool and its CPID free.
    RawPanel longName(panelPort(1));
    const int before = panels();
    longName.request(C1, std::string(1008, 'N'));
    EXPECT_TRUE(said("New connection for NNNN"));
    EXPECT_TRUE(
        testsupport::waitUntil([&] { return !CCPLConnection::isPortInUse(F + 2) && panels() == before; }));
    EXPECT_TRUE(longName.silentFor(300));
    // A name of 1007 bytes still fits; the next port is the third.
    RawPanel fits(panelPort(2));
    EXPECT_EQ(fits.connect(C1, std::string(1007, 'M')), F + 4);
}

// End to end: a panel connects, sets a parameter with a return identifier,
// then goes silent and is lost; its CPID goes back, its port stays used.
TEST_F(PanelLink, SetReplyThenSilenceLosesThePanel) {
    // The links started from now on lose a silent panel after 20 reads of
    // 150 ms.
    constexpr int kReadMs = 150;
    CCPLConnection::setTimeouts(kReadMs, 400);
    const int before = mPanelsBefore;
    RawPanel p(panelPort(0), kLocalPanelHost);
    p.frameKeepsSilentMs = rdp::kKeepAliveCount * kReadMs;
    const uint16_t port = connectAsPanel(p, C1, "P1");
    ASSERT_NE(port, 0);
    EXPECT_EQ(panels(), before + 1);
    ASSERT_EQ(p.loginAsEIC().size(), 16u);
    CPISetData set(kPIDFrameName, CSystemConfig::deviceID().getIDValue(), kSetCmdAbs, true);
    set.setString("Linked");
    set.mReturnID = 7;
    const Bytes reply = p.call(set);
    ASSERT_EQ(reply.size(), 16u);
    EXPECT_EQ(reply[2], 17);  // the token, then the return identifier
    EXPECT_EQ(hex(Bytes(reply.end() - 4, reply.end())), hex({0, 0, 0, 7}));
    EXPECT_EQ(mRoot->getSystemConfig()->getFrameNameParam().get(), "Linked");
    // Silence: the panel switched off answers and probes nothing.
    p.switchOff();
    EXPECT_TRUE(said("Connection lost: 127.0.0.1"));
    EXPECT_TRUE(testsupport::waitUntil([&] { return panels() == before && !CCPLConnection::isPortInUse(port); }));
    RawPanel next(panelPort(1));
    EXPECT_NE(connectAsPanel(next, C1, "P2"), 0);
}

// A connected panel subscribes to the system state's time-code type: the
// running issue task sends it at once, and again when the panel sets it.
TEST_F(PanelLink, SubscriptionIsIssuedOnThePanelsLink) {
    RawPanel p(panelPort(0), kLocalPanelHost);
    ASSERT_NE(connectAsPanel(p, C1, "P1"), 0);
    ASSERT_EQ(p.loginAsEIC().size(), 16u);
    const uint32_t device = mRoot->getSysState()->getDID().getIDValue();
    const Bytes entry =
        cat(cat(be16(kPIDTimeCodeType), {0, 0}), cat(be16(uint16_t(device >> 16)), be16(uint16_t(device))));
    CpiSubscriptionData subscribe = subscription(5, 3, entry);
    // The 36-byte issue message of a UInt16 (type code 2).
    auto issued = [&](uint16_t value) {
        const Bytes header = {0x00, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x2A,
                              0x00, 0x05, 0x00, 0xAB, 0x00, 0x03, 0x00, 0x00};
        return cat(cat(cat(header, entry), cat({0x00, 0x02, 0x00, 0x02}, be16(value))), {0x00, 0x00});
    };
    EXPECT_EQ(hex(p.call(subscribe)), hex(issued(0)));
    CPISetData set(kPIDTimeCodeType, device, kSetCmdAbs, true);
    set.setUInt16(3);
    EXPECT_EQ(hex(p.call(set)), hex(issued(3)));
}

// A panel follows the system state's list of panel connections: the whole
// list first, then the insert of a second panel that connects.
TEST_F(PanelLink, ListSubscriptionFollowsTheList) {
    using issuetest::Entry;
    RawPanel p(panelPort(0), kLocalPanelHost);
    ASSERT_NE(connectAsPanel(p, C1, "P1"), 0);
    ASSERT_EQ(p.loginAsEIC().size(), 16u);
    CKeyedListObj& list = mRoot->getSysState()->getPanelConnectionsList();
    const uint32_t device = mRoot->getSysState()->getDID().getIDValue();
    CpiSubscriptionData subscribe =
        subscription(6, 4, cat(cat(be16(kLIDPanelConnections), {0, 0}), issuetest::be32(device)));
    auto insert = [&](CListItem* item) {
        Bytes data(item->getStreamSize());
        data.resize(item->streamDataOut(data.data(), uint32_t(data.size())));
        CListItem* next = list.next(item);
        return Entry{1, item->getKey(), next ? next->getKey() : 0, data};
    };
    auto payload = [](const Bytes& message) { return Bytes(message.begin() + std::min<long>(12, long(message.size())), message.end()); };
    const Bytes first = p.call(subscribe);
    std::vector<Entry> whole{{0, 0, 0, {}}};
    for (CListItem* item = list.first(); item; item = list.next(item)) whole.push_back(insert(item));
    whole.push_back({4, 0, 0, {}});
    EXPECT_GE(whole.size(), 3u);
    EXPECT_EQ(hex(payload(first)), hex(issuetest::listPayload(6, kLIDPanelConnections, 0, device, whole)));
    RawPanel p2(panelPort(1));
    EXPECT_NE(connectAsPanel(p2, C2, "P2"), 0);
    const Bytes next = p.takeFromLink();
    ASSERT_NE(list.last(), nullptr);
    EXPECT_EQ(hex(payload(next)),
              hex(issuetest::listPayload(6, kLIDPanelConnections, 0, device, {insert(list.last()), {4, 0, 0, {}}})));
}

// A numbered list: the subscription names list 5 with number 1 (suite 1's
// assignments), and the panel is sent that list, not none.
TEST_F(PanelLink, NumberedListSubscriptionIsIssued) {
    using issuetest::Entry;
    RawPanel p(panelPort(0), kLocalPanelHost);
    ASSERT_NE(connectAsPanel(p, C1, "P1"), 0);
    ASSERT_EQ(p.loginAsEIC().size(), 16u);
    CKeyedListObj* list = mRoot->getSysState()->getSuiteAssignmentsList(1);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->first(), nullptr);
    const uint32_t device = mRoot->getSysState()->getDID().getIDValue();
    CpiSubscriptionData subscribe =
        subscription(6, 4, cat(cat(be16(kLIDSuitePhysicalAssignment), be16(1)), issuetest::be32(device)));
    // The list's first items, as the first message of the whole list
    // carries them: the clear, then the items in order.
    std::vector<Entry> head{{0, 0, 0, {}}};
    for (CListItem* item = list->first(); item && head.size() < 4; item = list->next(item)) {
        Bytes data(item->getStreamSize());
        data.resize(item->streamDataOut(data.data(), uint32_t(data.size())));
        CListItem* next = list->next(item);
        head.push_back({1, item->getKey(), next ? next->getKey() : 0, data});
    }
    const Bytes first = p.call(subscribe);
    ASSERT_GT(first.size(), 12u) << "the numbered list was not issued";
    const Bytes payload(first.begin() + 12, first.end());
    Bytes expected = issuetest::listPayload(6, kLIDSuitePhysicalAssignment, 1, device, head);
    // The count field (bytes 6 and 7) is the message's own.
    ASSERT_GE(payload.size(), expected.size());
    expected[6] = payload[6];
    expected[7] = payload[7];
    EXPECT_EQ(hex(Bytes(payload.begin(), payload.begin() + long(expected.size()))), hex(expected));
}

TEST_F(PanelLink, OtherTypesOnAConnectPortAreOnlyReported) {
    const uint32_t mask = gGlobalReportFacility->getMask(kReportDebug);
    gGlobalReportFacility->setMask(kReportDebug, kReportToConsole);
    RawPanel p(panelPort(0));
    p.exchange(C1, msg(rdp::kSync, 0), msg(rdp::kAck, 0));
    p.exchange(C1, msg(rdp::kData, 1, setMessage(7)), msg(rdp::kAck, 1));
    const std::string tail = " on " + std::to_string(C1) + " from 127.0.0.2 port " + std::to_string(p.sendPort);
    EXPECT_TRUE(said("UnExpected kCpl2Connect message, received: 6" + tail));
    // Fewer bytes than a header: type 0.
    p.exchange(C1, msg(rdp::kData, 2, {0x00, 0x02, 0x00, 0x1F}), msg(rdp::kAck, 2));
    EXPECT_TRUE(said("UnExpected kCpl2Connect message, received: 0" + tail));
    gGlobalReportFacility->setMask(kReportDebug, mask);
    EXPECT_TRUE(p.rx.recv(300).empty());  // p has no receiver: it made no connect request
    EXPECT_EQ(CConnectMonitorTask::getInstance()->getRequestsTaken(), 0u);
}

// ---- the comms manager alone ----

struct StubSource : CPanelCPIDSource {
    uint16_t next = 10;
    uint32_t suite = 0;
    std::vector<uint16_t> closed;
    uint16_t getCPID(uint32_t, uint32_t& suiteIndex, const char*) override {
        suiteIndex = suite;
        return next;
    }
    bool connectionClosed(uint16_t cpid) override {
        closed.push_back(cpid);
        return true;
    }
};

struct CommsMgrAlone : ::testing::Test {
    StubSource source;
    testsupport::TempDrive drive;
    CCommsMgrTask* mgr = nullptr;
    void SetUp() override {
        ASSERT_TRUE(CCommsMgrTask::createInstance(&source));
        mgr = CCommsMgrTask::instance();
    }
    void TearDown() override { CCommsMgrTask::destroyInstance(); }
};

TEST_F(CommsMgrAlone, OneInstanceAndItsArguments) {
    EXPECT_FALSE(CCommsMgrTask::createInstance(&source));
    EXPECT_EQ(CCommsMgrTask::instance(), mgr);
    testsupport::StdoutCapture out;
    EXPECT_FALSE(CCommsMgrTask::createInstance(nullptr));
    mgr->setSuiteComm(0, nullptr);
    mgr->setSuiteComm(2, reinterpret_cast<CSuiteComm*>(&source));
    mgr->disconnect();
    EXPECT_EQ(out.text(),
              "CCommsMgrTask::createInstance(): sys resource mgr argument is zero!\n"
              "CCommsMgrTask::setSuiteComm(): suite comm pointer is zero!\n"
              "CCommsMgrTask::setSuiteComm(): suite ID (2) is out-of-range!\n"
              "CCommsMgrTask::disconnect: Should not be called\n");
    EXPECT_EQ(mgr->getSuiteComm(0), nullptr);
    EXPECT_EQ(mgr->getConnectPort(0), testsupport::panelConnectPort(0));
    EXPECT_EQ(mgr->getFirstPanelPort(), testsupport::panelFirstPort());
}

// Refused before a connection exists: the CPID goes back, the port is used.
TEST_F(CommsMgrAlone, RefusalsGiveTheCPIDBack) {
    CpiConnectData request(1, 0);
    request.setBlock(reinterpret_cast<const uint8_t*>("P"), 2);
    request.mSender = loopback(6000, kPanelHost);
    CRDPRequestConn connection(uint16_t(testsupport::panelConnectPort(0)));
    const uint16_t first = mgr->getFirstPanelPort();
    testsupport::StdoutCapture out;
    source.suite = 0;  // no hub stored
    EXPECT_FALSE(mgr->makeConnection(&request, &connection));
    source.next = 0xFFFF;
    EXPECT_FALSE(mgr->makeConnection(&request, &connection));
    EXPECT_FALSE(mgr->makeConnection(nullptr, &connection));
    EXPECT_EQ(source.closed, std::vector<uint16_t>{10});
    const std::string text = out.text();
    EXPECT_NE(text.find("CCommsMgrTask::makeConnection: SuiteComm instance unassigned"), std::string::npos);
    EXPECT_NE(text.find("CCommsMgrTask::makeConnection: Can't retrieve a CPID"), std::string::npos);
    EXPECT_NE(text.find("CCommsMgrTask::makeConnection: connect msg pointer is zero!"), std::string::npos);
    EXPECT_EQ(mgr->takePanelPort(), first + 4);
}

bool liveSet(uint16_t port) { return port == 65532 || port == 20010; }

TEST(CommsMgrPortRule, BoundWrapAndSkips) {
    const uint16_t connect[2] = {20000, 20002};
    struct Case {
        uint16_t next, first;
        bool (*live)(uint16_t);
        uint16_t port, after;
    } cases[] = {
        {20004, 20004, nullptr, 20004, 20006},  // the first
        {20008, 20004, liveSet, 20008, 20010},
        {20010, 20004, liveSet, 20012, 20014},  // a live pair is skipped
        {65530, 65530, liveSet, 65530, 65532},  // live ports are skipped when taken
        {65534, 65530, liveSet, 65534, 65530},  // the last pair, then wrap
        {65532, 65530, liveSet, 65534, 65530},
        {19998, 19996, nullptr, 19998, 20000},
        {20000, 19996, nullptr, 20004, 20006},  // never a connect port's pair
        {2, 2, nullptr, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        uint16_t next = c.next;
        EXPECT_EQ(CCommsMgrTask::nextFreePort(next, c.first, connect, c.live), c.port);
        EXPECT_EQ(next, c.after);
    }
    // Nothing free: 0, the counter unchanged.
    uint16_t next = 65532;
    const uint16_t none[2] = {65530, 65534};
    EXPECT_EQ(CCommsMgrTask::nextFreePort(next, 65530, none, liveSet), 0);
    EXPECT_EQ(next, 65532);
}

}  // namespace
