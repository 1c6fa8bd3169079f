// Pooled panel connections: a client-role panel on 127.0.0.1 sends to the
// frame's connection, goes silent, and the connection returns to the pool
// with its subscriptions cancelled and its CPID released.
#include "frame/mainframe/api/SysManage/CPLConnection.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/mainframe/api/SysManage/CPLScheduler.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rdptest;

struct Listener : CCPLClosedListener {
    std::mutex lock;
    std::vector<uint16_t> closed;
    bool connectionClosed(uint16_t cpid) override {
        std::lock_guard<std::mutex> g(lock);
        closed.push_back(cpid);
        return true;
    }
    size_t count() {
        std::lock_guard<std::mutex> g(lock);
        return closed.size();
    }
};

// A hub whose calls are guarded: the scheduler's task and the returning
// connection's task both call it.
struct LockedHub : RecordingHub {
    std::mutex lock;
    std::vector<std::string> snapshot() {
        std::lock_guard<std::mutex> g(lock);
        return calls;
    }
    int16_t processSetMessage(CPISetData* d) override {
        std::lock_guard<std::mutex> g(lock);
        return RecordingHub::processSetMessage(d);
    }
    void cancelAllSubscriptions(CRDPConn* c) override {
        std::lock_guard<std::mutex> g(lock);
        RecordingHub::cancelAllSubscriptions(c);
    }
};

bool waitFor(const std::function<bool()>& done, int ms = 30000) { return testsupport::waitUntil(done, ms); }

// The links started by these tests lose a silent panel after 20 reads of
// 150 ms: long enough for a busy host to let the panel send first.
struct CplConnection : ::testing::Test {
    Winsock winsock;
    LockedHub hub;
    Listener listener;
    const uint16_t N = port(0), P = port(1);
    void SetUp() override { CCPLConnection::setTimeouts(150, 100); }
    void TearDown() override { CCPLConnection::setTimeouts(1500, 800); }
    ws::sockaddr_in peer() const { return loopback(P); }
    // The panel's set delivered: one whose five 500 ms tries went
    // unanswered because a busy host held the frame's connection task for
    // them all, or whose datagrams the kernel dropped, is sent again, as a
    // panel does; the frame may then have taken it twice.
    void deliver(CRDPConn& panel, const Bytes& set) const {
        testsupport::ResendRule rule;
        rule.step = "the panel's set";
        // The connection task answers a try as it reads it, and reads again
        // at least every 150 ms (its read time here): it misses the five
        // only when held for all of them less that.
        rule.pauseMs = 5 * 500 - 150;
        rule.causes = {testsupport::udpDrops(N), testsupport::udpDrops(uint16_t(N + 1)), testsupport::udpDrops(P),
                       testsupport::udpDrops(uint16_t(P + 1))};
        EXPECT_TRUE(testsupport::tryUntil(
            [&](int) { return panel.write(set.data(), static_cast<int>(set.size())) == int(set.size()); }, rule));
    }
    // The hub's calls, a set taken again right after itself counted once.
    std::vector<std::string> callsOnce() {
        std::vector<std::string> calls = hub.snapshot();
        calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
        return calls;
    }
};

TEST_F(CplConnection, SilentPanelIsLostAndTheEntryReused) {
    CCPLScheduler scheduler(&hub);
    CCPLConnection* c = CCPLConnection::createConnection(&listener, &scheduler, 17, "RT Panel");
    ASSERT_NE(c, nullptr);
    ws::sockaddr_in p = peer();
    testsupport::StdoutCapture out;
    ASSERT_TRUE(c->startConnection(&p, N));
    EXPECT_TRUE(c->isInUse());
    // The panel's set, streamed by the panel data object itself.
    CRDPConn panel(false);
    ASSERT_EQ(0, openLink(panel, P, N, 500));
    deliver(panel, setMessage(33));
    // Then silence: 20 short reads later the panel is lost.
    ASSERT_TRUE(waitFor([&] { return listener.count() == 1; }));
    EXPECT_TRUE(waitFor([&] { return !c->isRunning(); }));
    const std::string text = out.text();
    EXPECT_EQ(listener.closed, std::vector<uint16_t>{17});
    EXPECT_EQ(callsOnce(), (std::vector<std::string>{"set pid=33 cpid=17", "cancelAll conn"}));
    EXPECT_NE(text.find("CPLConnection[" + std::to_string(c->getInstance()) +
                        "]::run(): Connection lost: 127.0.0.1"),
              std::string::npos)
        << text;
    EXPECT_FALSE(c->isInUse());
    EXPECT_EQ(c->getBuffersInUse(), 0u);
    EXPECT_FALSE(c->getRDPConn()->isLatched());
    // The next panel gets the same connection.
    const int pool = CCPLConnection::getPoolSize();
    CCPLConnection* again = CCPLConnection::createConnection(&listener, &scheduler, 18, nullptr);
    EXPECT_EQ(again, c);
    EXPECT_EQ(again->getName(), "");
    EXPECT_EQ(CCPLConnection::getPoolSize(), pool);
    // With it in use, another request makes a new connection at the head
    // (or takes a free entry that an earlier user of the pool left, when
    // the program ran other tests first).
    CCPLConnection* other = CCPLConnection::createConnection(&listener, &scheduler, 19, "Aux Panel");
    EXPECT_NE(other, c);
    const bool madeNew = CCPLConnection::getPoolSize() == pool + 1;
    CCPLConnectionIterator it;
    std::vector<std::string> names;
    while (CCPLConnection::getNextActiveConnection(it)) names.push_back(it.mName);
    if (!madeNew) std::sort(names.begin(), names.end());
    const std::vector<std::string> expected =
        madeNew ? std::vector<std::string>{"Aux Panel", ""} : std::vector<std::string>{"", "Aux Panel"};
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(CCPLConnection::getNextActiveConnection(it));
    CCPLConnectionIterator notStarted;
    notStarted.mStart = false;
    EXPECT_FALSE(CCPLConnection::getNextActiveConnection(notStarted));
    other->tearDownConnection();
    // A latch set by this panel does not stay with the pooled connection.
    panel.close();
    CCPLConnection::setTimeouts(100, 100);
    ASSERT_TRUE(again->startConnection(&p, N));
    {
        Udp latcher(P);
        latcher.send(N, msg(rdp::kLatch, 0));
        EXPECT_EQ(latcher.recv(30000), msg(rdp::kAck, 0));
    }
    EXPECT_TRUE(again->getRDPConn()->isLatched());
    again->tearDownConnection();
    EXPECT_TRUE(waitFor([&] { return !again->isRunning(); }));
    EXPECT_FALSE(again->getRDPConn()->isLatched());
    EXPECT_EQ(listener.count(), 3u);
}

// Messages still queued when the panel is lost hold the connection's
// buffers: the return waits for them before the disconnect and the reset.
TEST_F(CplConnection, HeldBuffersDelayTheReturn) {
    testsupport::StdoutCapture out;
    CCPLScheduler scheduler(&hub, false);
    CCPLConnection* c = CCPLConnection::createConnection(&listener, &scheduler, 21, "RT Panel");
    ws::sockaddr_in p = peer();
    ASSERT_TRUE(c->startConnection(&p, N));
    CRDPConn panel(false);
    ASSERT_EQ(0, openLink(panel, P, N, 500));
    for (uint16_t pid : {1, 2, 3}) deliver(panel, setMessage(pid));
    EXPECT_TRUE(waitFor([&] { return c->getBuffersInUse() >= 3; }));
    // Lost meanwhile; nothing is handed back until the scheduler works.
    ASSERT_TRUE(out.waitFor("Connection lost: 127.0.0.1")) << out.sofar();
    EXPECT_EQ(listener.count(), 0u) << "the return waits for the held buffers";
    EXPECT_GE(c->getBuffersInUse(), 3u);
    while (scheduler.processNext()) {
    }
    ASSERT_TRUE(waitFor([&] { return listener.count() == 1; }));
    EXPECT_TRUE(waitFor([&] { return !c->isRunning(); }));
    EXPECT_EQ(callsOnce(),
              (std::vector<std::string>{"set pid=1 cpid=21", "set pid=2 cpid=21", "set pid=3 cpid=21",
                                        "cancelAll conn"}));
    EXPECT_EQ(c->getBuffersInUse(), 0u);
}

TEST_F(CplConnection, PortInUseFailsTheStart) {
    Udp squatter(N);
    CCPLConnection* c = CCPLConnection::createConnection(&listener, nullptr, 23, "RT Panel");
    ws::sockaddr_in p = peer();
    EXPECT_FALSE(c->startConnection(&p, N));
    EXPECT_FALSE(c->isInUse());
    EXPECT_EQ(listener.closed, std::vector<uint16_t>{23});
    EXPECT_FALSE(c->startConnection(nullptr, N));
}

// A start whose task does not confirm within the wait fails, and the
// connection comes back once: from the task as it ends when it had taken
// the start, from the starter only when it withdrew the start before the
// task ran (the task then ends at once, saying nothing); also when the
// caller then tears the connection down as the comms manager does. Both
// giving it back released the CPID twice while the task went on. Here the
// task's link does not open (another holds the port), and its return of the
// connection waits for the suite's hub, held up past the start's wait: a
// task that took the start outlasts the wait. One that the host held up
// past the wait before it ran (most starts that wait for nothing)
// shows only the starter's side, so the starts go on, each waiting longer,
// until one refused whose task had run.
TEST_F(CplConnection, AStartThatOutlastsItsWaitGivesTheConnectionBackOnce) {
    const std::thread::id starter = std::this_thread::get_id();
    // Which thread gave each connection back: the starter's (this one) or
    // the connection's task.
    struct ClosedBy : CCPLClosedListener {
        std::mutex lock;
        std::vector<std::thread::id> threads;
        bool connectionClosed(uint16_t) override {
            std::lock_guard<std::mutex> g(lock);
            threads.push_back(std::this_thread::get_id());
            return true;
        }
        size_t count() {
            std::lock_guard<std::mutex> g(lock);
            return threads.size();
        }
        std::vector<std::thread::id> since(size_t n) {
            std::lock_guard<std::mutex> g(lock);
            return std::vector<std::thread::id>(threads.begin() + static_cast<std::ptrdiff_t>(n), threads.end());
        }
    } closedBy;
    // The hub held up: a task's return of its connection waits in the
    // cancelling of its subscriptions until the hub lets go (at most 5 s);
    // the starter's passes.
    struct HeldHub : RecordingHub {
        std::mutex lock;
        std::condition_variable letGoes;
        bool held = false;
        std::thread::id passes;
        void hold() {
            std::lock_guard<std::mutex> g(lock);
            held = true;
        }
        void letGo() {
            {
                std::lock_guard<std::mutex> g(lock);
                held = false;
            }
            letGoes.notify_all();
        }
        void cancelAllSubscriptions(CRDPConn* c) override {
            std::unique_lock<std::mutex> g(lock);
            const auto most = std::chrono::milliseconds(testsupport::withinTestTime(5000));
            if (std::this_thread::get_id() != passes) letGoes.wait_for(g, most, [&] { return !held; });
            RecordingHub::cancelAllSubscriptions(c);
        }
    } held;
    held.passes = starter;
    Udp squatter(N);
    CCPLScheduler scheduler(&held);
    ws::sockaddr_in p = peer();
    testsupport::StdoutCapture out;
    // One letter a start: w withdrawn before its task ran, t refused after
    // its task had taken it.
    std::string starts;
    for (int start = 0; start < 10 && starts.find('t') == std::string::npos; ++start) {
        // 0 ms, then 5, 10, 20... up to 1.28 s.
        CCPLConnection::setTimeouts(150, 100, start == 0 ? 0 : 5 << (start - 1));
        CCPLConnection* c = CCPLConnection::createConnection(&closedBy, &scheduler, 24, "Late Panel");
        ASSERT_NE(c, nullptr);
        const size_t before = closedBy.count();
        const size_t from = out.sofar().size();
        held.hold();
        const bool started = c->startConnection(&p, N);
        held.letGo();
        if (c->isInUse()) c->tearDownConnection();
        ASSERT_TRUE(waitFor([&] { return !c->isRunning() && !c->isInUse(); })) << out.text();
        const std::string text = out.sofar().substr(from);
        const std::string self = "CCPLConnection[" + std::to_string(c->getInstance()) + "]::";
        // A task that took the start says that its link did not open; a
        // withdrawn one ends at once, silent.
        const bool ran = text.find(self + "run(): Can't open RDP connection") != std::string::npos;
        starts += ran ? 't' : 'w';
        EXPECT_FALSE(started) << text;
        EXPECT_NE(text.find(self + "startConnection(): task could not be started."), std::string::npos)
            << "the start outlasts its wait; the starts: " << starts << "\n" << text;
        const std::vector<std::thread::id> by = closedBy.since(before);
        ASSERT_EQ(by.size(), 1u) << "given back once; the starts: " << starts << "\n" << text;
        if (ran)
            EXPECT_NE(by[0], starter) << "a task that had taken the start gives the connection back; the starts: "
                                      << starts << "\n" << text;
        else
            EXPECT_EQ(by[0], starter) << "a start withdrawn before its task ran: the starter gives it back; "
                                      << "the starts: " << starts << "\n" << text;
        EXPECT_EQ(c->getBuffersInUse(), 0u) << starts;
    }
    EXPECT_NE(starts.find('t'), std::string::npos) << "no refused start whose task had run; the starts: " << starts;
}

}  // namespace
