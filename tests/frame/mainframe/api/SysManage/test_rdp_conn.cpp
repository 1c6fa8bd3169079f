// The RDP link: the receive step and reply check as tables, then real
// connections on 127.0.0.1 against hand-written datagrams, a lossy relay
// and forged senders.
#include "frame/mainframe/api/SysManage/RDPConn.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/runtime/MenuTree.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace rdptest;

// ---- The receive step ----------------------------------------------------------

TEST(RDPReceiveStep, Table) {
    enum Act { Drop = CRDPReceiveStep::kDrop, Cont = CRDPReceiveStep::kContinue, Take = CRDPReceiveStep::kTake,
               Small = CRDPReceiveStep::kTooSmall, Held = CRDPReceiveStep::kHeldOff };
    struct Case {
        uint16_t last;
        Bytes datagram;
        bool fromPeer;
        Act action;
        Bytes reply;  // empty: none
        uint16_t lastAfter;
        const char* report;
        bool holdoff = false;
        int capacity = 1500;
    } cases[] = {
        {0, msg(4, 1), true, Take, msg(2, 1), 1, nullptr},
        {0, msg(4, 5), true, Take, msg(2, 5), 5, nullptr},  // after a reset any number
        {0, msg(4, 65535), true, Take, msg(2, 65535), 65535, nullptr},
        {5, msg(4, 6), true, Take, msg(2, 6), 6, nullptr},
        {5, msg(4, 5), true, Cont, msg(2, 5), 5, nullptr},  // a repeat: ACK again, not delivered
        {5, msg(4, 7), true, Cont, msg(3, 6), 5, nullptr},
        {5, msg(4, 1), true, Cont, msg(3, 6), 5, nullptr},
        {65535, msg(4, 1), true, Take, msg(2, 1), 1, nullptr},
        {65535, msg(4, 65535), true, Cont, msg(2, 65535), 65535, nullptr},  // not twice
        {65535, msg(4, 5), true, Cont, msg(3, 1), 65535, nullptr},
        {5, msg(1, 0), true, Cont, msg(2, 0), 0, nullptr},
        {5, msg(2, 6), true, Cont, {}, 5, nullptr},
        {5, msg(3, 6), true, Cont, {}, 5, nullptr},
        {5, msg(0, 9), true, Cont, msg(3, 9), 5, nullptr},
        {5, msg(5, 9), true, Cont, msg(3, 9), 5, nullptr},
        {5, msg(9, 9), true, Cont, msg(3, 9), 5, nullptr},
        {5, Bytes{0, 4}, true, Cont, msg(3, 0), 5, "Incomplete RDP message header"},
        {5, Bytes{}, true, Cont, msg(3, 0), 5, "Incomplete RDP message header"},
        {5, msg(6, 77), true, Cont, msg(2, 77), 5, nullptr},
        {5, msg(7, 3), true, Cont, msg(2, 3), 5, nullptr},
        {5, msg(4, 6, Bytes(10)), true, Small, {}, 5, "buffer is too small!", false, 9},
        {5, msg(4, 6, Bytes(9)), true, Take, msg(2, 6), 6, nullptr, false, 9},
        {5, msg(4, 6), true, Held, msg(5, 6), 5, nullptr, true},
        {5, msg(4, 6), false, Drop, {}, 5, nullptr},
        {5, msg(1, 0), false, Drop, {}, 5, nullptr},
        {5, msg(7, 0), false, Drop, {}, 5, nullptr},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        uint16_t last = c.last;
        CRDPReceiveStep s = rdpReceiveStep(last, c.holdoff, c.datagram.data(), static_cast<int>(c.datagram.size()),
                                           false, c.fromPeer, c.capacity);
        EXPECT_EQ(s.action, c.action);
        EXPECT_EQ(s.reply, !c.reply.empty());
        if (s.reply) {
            EXPECT_EQ(Bytes(s.replyBytes, s.replyBytes + 4), c.reply);
        }
        EXPECT_EQ(last, c.lastAfter);
        EXPECT_STREQ(s.report ? s.report : "", c.report ? c.report : "");
        EXPECT_EQ(s.latch, c.fromPeer && c.datagram.size() == 4 && c.datagram[1] == 7);
        if (s.action == CRDPReceiveStep::kTake) {
            EXPECT_EQ(s.payloadLength, static_cast<int>(c.datagram.size()) - 4);
        }
    }
    // An empty DATA is taken with no payload.
    uint16_t last = 3;
    Bytes empty = msg(4, 4);
    EXPECT_EQ(rdpReceiveStep(last, false, empty.data(), 4, false, true, 0).payloadLength, 0);
    // Longer than 1500 bytes: refused with its own number.
    Bytes big = msg(4, 5, Bytes(1496));
    CRDPReceiveStep s = rdpReceiveStep(last, false, big.data(), 1500, true, true, 2000);
    EXPECT_EQ(Bytes(s.replyBytes, s.replyBytes + 4), msg(3, 5));
    EXPECT_EQ(last, 4);
}

TEST(RDPReceiveStep, ReplyCheck) {
    struct Case {
        Bytes reply;
        bool oversized, fromSend;
        CRDPReply::eKind kind;
        uint16_t number;
    } cases[] = {
        {msg(2, 7), false, true, CRDPReply::kAck, 7},   {msg(3, 8), false, true, CRDPReply::kNak, 8},
        {msg(5, 7), false, true, CRDPReply::kHoldoff, 7}, {msg(6, 7), false, true, CRDPReply::kOther, 7},
        {msg(2, 7), false, false, CRDPReply::kForeign, 0}, {msg(2, 7, {1}), false, true, CRDPReply::kWrongSize, 0},
        {Bytes{0, 2}, false, true, CRDPReply::kWrongSize, 0}, {msg(2, 7), true, true, CRDPReply::kWrongSize, 0},
    };
    for (const Case& c : cases) {
        CRDPReply r = rdpCheckReply(c.reply.data(), static_cast<int>(c.reply.size()), c.oversized, c.fromSend);
        EXPECT_EQ(r.kind, c.kind);
        if (r.kind != CRDPReply::kWrongSize && r.kind != CRDPReply::kForeign) {
            EXPECT_EQ(r.number, c.number);
        }
    }
}

// ---- Real connections ------------------------------------------------------------

// The frame's connection on pair 0 (N, N + 1) and a panel of raw sockets on
// pair 1 (P sending, P + 1 receiving).
struct RDPLink : ::testing::Test {
    Winsock winsock;
    Reports reports;
    uint16_t N = port(0), P = port(1);
    CRDPConn conn{true};
    std::unique_ptr<Udp> panelSend, panelRecv;

    void SetUp() override {
        conn.setReportInterface(&reports);
        ASSERT_EQ(0, conn.setLocalPortNumber(N));
        ws::sockaddr_in peer = loopback(P);
        ASSERT_EQ(0, conn.setDestinationInetAddr(&peer));
        conn.setRecvTimeout(20);
        conn.setSendTimeout(50);
        conn.setRetryCount(7);
        ASSERT_EQ(0, conn.open());
        panelSend.reset(new Udp(P));
        panelRecv.reset(new Udp(static_cast<uint16_t>(P + 1)));
    }
    // The panel sends RDP_LATCH and the frame's read answers it with ACK.
    void latch() {
        panelSend->send(N, msg(7, 0));
        char buffer[8];
        conn.setRecvTimeout(500);
        EXPECT_EQ(conn.read(buffer, sizeof buffer), 0);
        EXPECT_EQ(panelSend->recv(30000), msg(2, 0));
    }
    // The frame reads until it takes a message or the time is up.
    int readFor(char* buffer, int size, int ms = 30000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        int r = 0;
        while (r == 0 && std::chrono::steady_clock::now() < end) r = conn.read(buffer, size);
        return r;
    }
};

TEST_F(RDPLink, HandWrittenExchangeInBothDirections) {
    EXPECT_EQ(conn.getRecvPort(), N);
    EXPECT_EQ(conn.getSendPort(), N + 1);
    // Panel to frame: SYNC and DATA 1 arrive on N and are answered from N.
    char buffer[64] = {};
    std::thread reader([&] { EXPECT_EQ(5, readFor(buffer, sizeof buffer)); });
    uint16_t from = 0;
    panelSend->send(N, msg(1, 0));
    EXPECT_EQ(panelSend->recv(30000, &from), msg(2, 0));
    EXPECT_EQ(from, N);
    panelSend->send(N, msg(4, 1, {'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(panelSend->recv(30000, &from), msg(2, 1));
    EXPECT_EQ(from, N);
    reader.join();
    EXPECT_EQ(std::string(buffer, 5), "hello");

    // Frame to panel: SYNC, then DATA 1 from N + 1 to P + 1, acknowledged there.
    // The test's thread answers each datagram after it has checked it: the
    // frame waits for each ACK as long as the test waits for a datagram, so
    // that a loaded machine cannot make it send one again (the transcript
    // and the first-try success are this test's subject).
    conn.setSendTimeout(30000);
    std::atomic<int> written{0};
    std::thread writer([&] { written = conn.write("abc", 3); });
    EXPECT_EQ(panelRecv->recv(30000, &from), msg(1, 0));
    EXPECT_EQ(from, N + 1);
    panelRecv->send(from, msg(2, 0));
    EXPECT_EQ(panelRecv->recv(30000, &from), msg(4, 1, {'a', 'b', 'c'}));
    panelRecv->send(from, msg(2, 1));
    writer.join();
    EXPECT_EQ(written, 3);
    EXPECT_EQ(conn.getSuccesses(), 1u);
    ws::sockaddr_in peer{};
    conn.getDestinationInetAddr(&peer);
    EXPECT_EQ(ws::ntohs(peer.sin_port), P);
}

// A SYNC the network delivers again after data: the sender's retransmission
// of its current message is acknowledged but not taken twice, and the old
// sequence goes on; a real new sequence (from 1) loses nothing.
TEST_F(RDPLink, AnOldSyncAfterDataNeitherRepeatsNorLosesAMessage) {
    struct Case {
        std::vector<Bytes> datagrams;
        std::vector<std::string> taken;
    } cases[] = {
        {{msg(1, 0), msg(4, 65530, {'a'}), msg(1, 0), msg(4, 65530, {'a'}), msg(4, 65531, {'b'})}, {"a", "b"}},
        {{msg(1, 0), msg(4, 7, {'a'}), msg(1, 0), msg(1, 0), msg(4, 7, {'a'}), msg(4, 7, {'a'}), msg(4, 8, {'b'})},
         {"a", "b"}},
        {{msg(1, 0), msg(4, 1, {'x'}), msg(1, 0), msg(4, 1, {'y'})}, {"x", "y"}},
        {{msg(1, 0), msg(4, 9, {'x'}), msg(1, 0), msg(4, 1, {'y'}), msg(4, 2, {'z'})}, {"x", "y", "z"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taken.back());
        for (const Bytes& d : c.datagrams) panelSend->send(N, d);
        std::vector<std::string> taken;
        char buffer[16];
        for (size_t i = 0; i < c.taken.size(); ++i) {
            const int n = readFor(buffer, sizeof buffer);
            if (n <= 0) break;
            taken.emplace_back(buffer, static_cast<size_t>(n));
        }
        EXPECT_EQ(taken, c.taken);
        // Every datagram answered, the repeat too; nothing more to take.
        for (const Bytes& d : c.datagrams) EXPECT_EQ(panelSend->recv(30000), msg(2, rdp::getU16(d.data() + 2)));
        EXPECT_EQ(conn.read(buffer, sizeof buffer), 0);
    }
}

TEST_F(RDPLink, BoundsAndBadArguments) {
    char big[1600] = {};
    EXPECT_EQ(conn.write(big, 1025), -2);
    EXPECT_EQ(conn.write(nullptr, 3), -4);
    EXPECT_TRUE(panelRecv->recv(100).empty()) << "nothing is sent";
    EXPECT_EQ(conn.read(nullptr, 5), -4);
    CRDPConn odd(true);
    odd.setReportInterface(&reports);
    EXPECT_EQ(odd.setLocalPortNumber(5001), -1);
    EXPECT_EQ(reports.count("CRDPConn[" + std::to_string(odd.getInstance()) +
                            "]::setLocalPortNumber(): portNum (5001) is not even!"), 1);
    // rdpSendTo takes up to 1496 payload bytes in one datagram. The panel
    // answers each datagram; a busy host can make it miss the frame's seven
    // 50 ms tries, and the test then sends again until one is delivered.
    {
        std::atomic<size_t> largest{0};
        Responder panel(*panelRecv, [&](const Bytes& d) {
            largest = std::max(largest.load(), d.size());
            return msg(2, rdp::getU16(d.data() + 2));
        });
        EXPECT_TRUE(testsupport::tryUntil([&](int) { return conn.rdpSendTo(big, 1496) == 1496; },
                                          panel.missedTries("the send of 1496 bytes", 7 * 50)));
        EXPECT_EQ(largest.load(), 1500u);
    }
    EXPECT_EQ(conn.rdpSendTo(big, 1497), -2);
}

TEST_F(RDPLink, PayloadLongerThanTheBufferIsNotAcknowledged) {
    panelSend->send(N, msg(1, 0));
    char small[4];
    std::thread reader([&] { EXPECT_EQ(-2, readFor(small, sizeof small)); });
    EXPECT_EQ(panelSend->recv(30000), msg(2, 0));
    panelSend->send(N, msg(4, 1, Bytes(8, 'x')));
    reader.join();
    EXPECT_TRUE(panelSend->recv(100).empty()) << "no ACK for a message the frame could not keep";
    EXPECT_EQ(reports.count("CRDPConn[" + std::to_string(conn.getInstance()) + "]::read(): buffer is too small!"), 1);
    // The resent message is still number 1 to the receiver.
    panelSend->send(N, msg(4, 1, Bytes(8, 'x')));
    char enough[16];
    EXPECT_EQ(readFor(enough, sizeof enough), 8);
    EXPECT_EQ(panelSend->recv(30000), msg(2, 1));
}

TEST_F(RDPLink, HoldoffBudgetAndUnansweredTries) {
    conn.setRetryCount(2);
    // Where the counts need the panel thread's answers inside the wait for
    // them, the wait leaves room for a loaded machine's scheduling.
    conn.setSendTimeout(300);
    {
        // Two HOLDOFFs for every transmission: the second one arrives while
        // the sender waits, and makes it wait again without resending.
        Responder panel(
            *panelRecv,
            [](const Bytes& d) {
                return rdp::getU16(d.data()) == rdp::kSync ? msg(2, 0) : msg(5, rdp::getU16(d.data() + 2));
            },
            2);
        EXPECT_EQ(conn.write("x", 1), -1);
        EXPECT_EQ(panel.datas, 4) << "the budget is 4 x 2 hold-offs";
    }
    EXPECT_EQ(reports.count("::rdpSendTo(): Holdoff count has reached zero for 127.0.0.1:" + std::to_string(P)), 1);

    // Unanswered tries each wait out the send time-out; a SYNC answered
    // late is sent again, so only the SYNCs' order is certain.
    conn.setSendTimeout(50);
    conn.setRetryCount(7);
    {
        Responder panel(*panelRecv, ackSyncOnly);
        EXPECT_EQ(conn.write("x", 1), -1);
        const int syncs = panel.syncs;
        EXPECT_GE(syncs, 1);
        EXPECT_EQ(panel.datas, 7);
        EXPECT_EQ(conn.write("y", 1), -1);
        EXPECT_GT(panel.syncs, syncs) << "after a failed message the next write synchronises first";
        EXPECT_EQ(panel.datas, 14);
    }
    EXPECT_EQ(reports.count("Timeout reading Ack #1 from 127.0.0.1:" + std::to_string(P) + ", retries exhausted!"), 2);
    EXPECT_EQ(reports.count("::write(): Error sending to 127.0.0.1:" + std::to_string(P)), 3);

    // A NAK of another number becomes the send number; an oversized reply
    // is only the wrong size.
    conn.setSendTimeout(300);
    {
        Responder panel(*panelRecv, [](const Bytes& d) {
            uint16_t n = rdp::getU16(d.data() + 2);
            if (rdp::getU16(d.data()) == rdp::kSync) return msg(2, 0);
            if (n == 1) return msg(2, 1, Bytes(3000));
            return msg(2, n);
        });
        conn.setRetryCount(3);
        EXPECT_EQ(conn.write("z", 1), -1);
        EXPECT_GE(reports.count("Received data is not the size of an Ack"), 1);
    }
    {
        Responder panel(*panelRecv, [](const Bytes& d) {
            uint16_t n = rdp::getU16(d.data() + 2);
            if (rdp::getU16(d.data()) == rdp::kSync) return msg(2, 0);
            return n == 1 ? msg(3, 40) : msg(2, n);
        });
        EXPECT_EQ(conn.write("a", 1), 1);
        EXPECT_EQ(conn.write("b", 1), 1);
        EXPECT_EQ(panel.datas, 3);
    }
    EXPECT_EQ(reports.count("Nak sequence number is incorrect: Expected 1, Received 40"), 1);
}

TEST_F(RDPLink, KeepAliveLossAndRestart) {
    conn.setRecvTimeout(2);
    char buffer[8];
    int reads = 0, r = 0;
    while ((r = conn.read(buffer, sizeof buffer)) == 0) ++reads;
    EXPECT_EQ(r, -3);
    EXPECT_EQ(reads, 19);
    EXPECT_EQ(conn.read(buffer, sizeof buffer), -3);
    EXPECT_EQ(reports.count("::isConnected(): Keep-alive check expired (127.0.0.1:" + std::to_string(P) + ")"), 1);
    EXPECT_EQ(reports.count("3 CRDPConn[" + std::to_string(conn.getInstance()) + "]::read(): device not connected!"),
              1);
    // Any datagram from the panel brings it back.
    panelSend->send(N, msg(6, 9));
    conn.setRecvTimeout(500);
    EXPECT_EQ(conn.read(buffer, sizeof buffer), 0);
    EXPECT_EQ(panelSend->recv(30000), msg(2, 9));
    EXPECT_EQ(conn.getKeepAliveCount(), 19);
    conn.setRecvTimeout(2);
    reads = 0;
    while ((r = conn.read(buffer, sizeof buffer)) == 0) ++reads;
    EXPECT_EQ(reads, 18);
    EXPECT_EQ(reports.count("device not connected!"), 2) << "once per loss";
}

TEST_F(RDPLink, ForgedDatagramsChangeNothing) {
    Udp forger(port(2));
    char buffer[16];
    // The panel synchronises and delivers message 1.
    panelSend->send(N, msg(1, 0));
    panelSend->send(N, msg(4, 1, {'1'}));
    EXPECT_EQ(readFor(buffer, sizeof buffer), 1);
    // Forged SYNC, DATA, RDP_LATCH: no reply, nothing taken, not latched.
    forger.send(N, msg(1, 0));
    forger.send(N, msg(4, 1, {'f'}));
    forger.send(N, msg(7, 0));
    conn.setRecvTimeout(100);
    EXPECT_EQ(conn.read(buffer, sizeof buffer), 0);
    EXPECT_TRUE(forger.recv(100).empty());
    EXPECT_FALSE(conn.isLatched());
    EXPECT_EQ(reports.count("::read(): datagram from 127.0.0.1:" + std::to_string(port(2)) + " dropped"), 1)
        << "at most once a second";
    // The panel's number 1 is still a repeat, 2 the next.
    panelSend->send(N, msg(4, 1, {'1'}));
    panelSend->send(N, msg(4, 2, {'2'}));
    EXPECT_EQ(readFor(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], '2');
    ws::sockaddr_in peer{};
    conn.getDestinationInetAddr(&peer);
    EXPECT_EQ(ws::ntohs(peer.sin_port), P);

    // A forged ACK on the frame's send port does not deliver a message.
    conn.setRetryCount(2);
    std::atomic<bool> stop{false};
    std::thread forge([&] {
        while (!stop) {
            forger.send(N + 1, msg(2, 0));
            forger.send(N + 1, msg(2, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_EQ(conn.write("x", 1), -1);
    stop = true;
    forge.join();
}

TEST_F(RDPLink, LatchedWriteEndsWhenClosed) {
    char buffer[8];
    testsupport::StdoutCapture out;
    latch();
    EXPECT_NE(out.text().find("****** RDP_LATCH received by CRDPConn from 127.0.0.1 port:" + std::to_string(P) +
                              "\n"),
              std::string::npos);
    EXPECT_TRUE(conn.isLatched());
    // Latched: a silent panel is never lost...
    conn.setRecvTimeout(1);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(conn.read(buffer, sizeof buffer), 0);
    // ...and a write that gets no ACK goes on past its tries until the close.
    conn.setRetryCount(1);
    conn.setSendTimeout(5);
    Responder panel(*panelRecv, ackSyncOnly);
    std::atomic<int> result{1};
    std::thread writer([&] { result = conn.write("x", 1); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return panel.datas >= 5; })) << panel.datas;
    EXPECT_EQ(result, 1);
    conn.close();
    writer.join();
    EXPECT_LT(result, 0);
}

// Latched, the SYNC that opens a write is sent again past its tries until
// the panel answers it, and the message is then delivered.
TEST_F(RDPLink, ALatchedWriteSynchronisesUntilTheSyncIsAnswered) {
    testsupport::StdoutCapture out;
    latch();
    ASSERT_TRUE(conn.isLatched());
    conn.setRetryCount(1);
    conn.setSendTimeout(5);
    std::atomic<bool> answering{false};
    Responder panel(*panelRecv, [&](const Bytes& d) { return answering ? ackAll(d) : Bytes{}; });
    std::atomic<int> result{0};
    std::thread writer([&] { result = conn.write("x", 1); });
    EXPECT_TRUE(testsupport::waitUntil([&] { return panel.syncs >= 3; })) << panel.syncs;
    answering = true;
    EXPECT_TRUE(testsupport::waitUntil([&] { return result != 0; }));
    conn.close();
    writer.join();
    EXPECT_EQ(result, 1);
    EXPECT_GE(panel.datas, 1);
}

TEST(RDPRequestConn, TwoSendersInterleavedAreBothDelivered) {
    Winsock winsock;
    Reports reports;
    const uint16_t C = port(3);
    CRDPRequestConn req(C);
    req.setReportInterface(&reports);
    ASSERT_EQ(0, req.open());
    Udp a(port(4)), b(port(5));
    a.send(C, msg(1, 0));
    b.send(C, msg(1, 0));
    a.send(C, msg(4, 1, {'a'}));
    b.send(C, msg(4, 1, {'b'}));
    // A third sender's message behind them, so that a lost one shows as the
    // wrong message rather than as a read that never ends.
    Udp c(port(7));
    c.send(C, msg(4, 9, {'c'}));
    char buffer[8];
    ws::sockaddr_in sender{};
    EXPECT_EQ(req.read(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'a');
    req.getDestinationInetAddr(&sender);
    EXPECT_EQ(ws::ntohs(sender.sin_port), port(4));
    EXPECT_EQ(req.read(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'b');
    req.getDestinationInetAddr(&sender);
    EXPECT_EQ(ws::ntohs(sender.sin_port), port(5));
    EXPECT_EQ(req.read(buffer, sizeof buffer), 1);
    EXPECT_EQ(buffer[0], 'c');
    for (Udp* u : {&a, &b}) {
        EXPECT_EQ(u->recv(30000), msg(2, 0));
        EXPECT_EQ(u->recv(30000), msg(2, 1));
    }
    // The reply goes to the requester's port + 1, answered from there.
    ws::sockaddr_in peer = loopback(port(4));
    req.setDestinationInetAddr(&peer);
    Udp aRecv(static_cast<uint16_t>(port(4) + 1));
    Responder panel(aRecv, [](const Bytes& d) { return msg(2, rdp::getU16(d.data() + 2)); });
    // Each try waits 40 ms for the acknowledgement, which a busy host can
    // make the panel's thread miss five times: the test then writes the
    // reply again until one is delivered; every try went to port + 1.
    EXPECT_TRUE(testsupport::tryUntil([&](int) { return req.write("ok", 2) == 2; },
                                      panel.missedTries("the reply", 5 * 40)));
    EXPECT_GE(panel.syncs, 1);
    EXPECT_GE(panel.datas, 1);
    // Odd ports and empty datagrams.
    Udp odd(static_cast<uint16_t>(port(6) + 1));
    odd.send(C, Bytes{});
    EXPECT_EQ(req.read(buffer, sizeof buffer), -3);
    EXPECT_EQ(reports.count("3 RDP Server: Client's send port (" + std::to_string(port(6) + 1) +
                            ") is not even-numbered!"), 0)
        << "an empty datagram carries nothing to check";
    EXPECT_EQ(reports.count("3 CRDPRequestConn[" + std::to_string(req.getInstance()) + "]::read(): Nothing to read"),
              1);
    odd.send(C, msg(4, 1, {'o'}));
    EXPECT_EQ(req.read(buffer, sizeof buffer), 1);
    EXPECT_EQ(reports.count("3 RDP Server: Client's send port (" + std::to_string(port(6) + 1) +
                            ") is not even-numbered!"), 1);
}

// ---- Through a lossy network -------------------------------------------------------

// Stands between a panel (client role, pair 1) and the frame (server role,
// pair 0): the frame's peer is the relay's pair R, the panel's server the
// relay's pair Q. It drops every third datagram it sends, sends ACKs twice,
// sends a late copy of some datagrams three datagrams later (reordering),
// and answers the panel's first DATA with NAK 65530, so that the numbers
// run from 65530 through the wrap.
struct Relay {
    uint16_t R, Q, N, P;
    Udp r0, r1, q0, q1;
    std::atomic<bool> stop{false};
    std::atomic<bool> injected{false};
    uint16_t firstNumber = 0;  // of the panel's first data message, held back
    bool renumbered = false;   // a data message under another number has passed
    std::thread t;
    int count = 0;
    Bytes held;
    Udp* heldSock = nullptr;
    uint16_t heldTo = 0;
    int heldFor = 0;

    Relay(uint16_t r, uint16_t q, uint16_t n, uint16_t p)
        : R(r), Q(q), N(n), P(p), r0(r), r1(static_cast<uint16_t>(r + 1)), q0(q), q1(static_cast<uint16_t>(q + 1)) {
        t = std::thread([this] { run(); });
    }
    ~Relay() {
        stop = true;
        t.join();
    }
    // Every third datagram the relay sends is lost.
    void sendOut(Udp& out, uint16_t to, const Bytes& d) {
        if (++count % 3 != 0) out.send(to, d);
    }
    void pass(Udp& out, uint16_t to, const Bytes& d) {
        sendOut(out, to, d);
        if (d.size() == 4 && rdp::getU16(d.data()) == rdp::kAck) sendOut(out, to, d);
        if (heldSock && --heldFor == 0) {
            sendOut(*heldSock, heldTo, held);
            heldSock = nullptr;
        }
        if (!heldSock && count % 5 == 0) {
            held = d;
            heldSock = &out;
            heldTo = to;
            heldFor = 3;
        }
    }
    void run() {
        while (!stop) {
            ws::fd_set set;
            ws::FD_ZERO(&set);
            for (Udp* u : {&r0, &r1, &q0, &q1}) ws::FD_SET(u->s, &set);
            ws::timeval tv{0, 10000};
            if (ws::select(0, &set, nullptr, nullptr, &tv) <= 0) continue;
            if (ws::FD_ISSET(q0.s, &set)) {  // panel's data and probes for the frame's N
                Bytes d = q0.recv(0);
                const bool data = d.size() >= 4 && rdp::getU16(d.data()) == rdp::kData;
                if (data && !injected) {
                    // Not passed on: the frame would take it as the first.
                    injected = true;
                    firstNumber = rdp::getU16(d.data() + 2);
                    q0.send(P, msg(3, 65530));
                } else if (data && !renumbered && rdp::getU16(d.data() + 2) == firstNumber) {
                    // Nor its retransmissions, sent before the panel read
                    // the NAK: the frame would take one as the first, and
                    // then the same message again under the NAK's number.
                } else {
                    renumbered |= data;
                    pass(r0, N, d);
                }
            }
            if (ws::FD_ISSET(r0.s, &set)) pass(q0, P, r0.recv(0));  // the frame's replies from N
            if (ws::FD_ISSET(r1.s, &set)) pass(q1, static_cast<uint16_t>(P + 1), r1.recv(0));
            if (ws::FD_ISSET(q1.s, &set)) pass(r1, static_cast<uint16_t>(N + 1), q1.recv(0));
        }
    }
};

TEST(RDPRelay, TwentyThousandMessagesArriveOnceInOrder) {
    Winsock winsock;
    const uint16_t N = port(0), P = port(1), R = port(2), Q = port(3);
    CRDPConn frame(true), panel(false);
    ASSERT_EQ(0, frame.setLocalPortNumber(N));
    ASSERT_EQ(0, panel.setLocalPortNumber(P));
    ws::sockaddr_in r = loopback(R), q = loopback(Q);
    frame.setDestinationInetAddr(&r);
    panel.setDestinationInetAddr(&q);
    frame.setRecvTimeout(1000);
    // Short waits so that losses cost little; retries enough for a loaded
    // machine to leave the relay unscheduled for seconds.
    panel.setSendTimeout(1);
    panel.setRetryCount(5000);
    ASSERT_EQ(0, frame.open());
    ASSERT_EQ(0, panel.open());
    Relay relay(R, Q, N, P);

    constexpr uint32_t kMessages = 20000;
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        for (uint32_t i = 0; i < kMessages; ++i) {
            uint8_t b[4] = {uint8_t(i >> 24), uint8_t(i >> 16), uint8_t(i >> 8), uint8_t(i)};
            if (panel.write(b, 4) != 4) {
                ADD_FAILURE() << "write " << i;
                break;
            }
        }
        sent = true;
    });
    // Idle reads end the wait only once the sender is done: while it still
    // retries, a loaded machine may hold the relay back for any time.
    uint32_t expected = 0;
    int idle = 0;
    while (expected < kMessages && idle < 5) {
        uint8_t b[16];
        int n = frame.read(b, sizeof b);
        if (n <= 0) {
            if (sent) ++idle;
            continue;
        }
        idle = 0;
        uint32_t got = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
        if (n != 4 || got != expected) {
            ADD_FAILURE() << "message " << expected << ": got " << got << " (" << n << " bytes)";
            break;
        }
        ++expected;
    }
    sender.join();
    EXPECT_EQ(expected, kMessages);
    EXPECT_GT(panel.getRetries(), 0u);
    EXPECT_TRUE(relay.injected);
}

// ---- The console -------------------------------------------------------------------

TEST(RDPConsole, TestMenuDumpsAndToggles) {
    CRDPConn conn(true);
    std::deque<std::string> answers{"1", "2", "?", "x"};
    std::string out;
    struct Ctx {
        std::deque<std::string>* answers;
        std::string* out;
    } ctx{&answers, &out};
    CMenuTree tree;
    CConsoleIO io(
        [](const char* text, uintptr_t c) {
            *reinterpret_cast<Ctx*>(c)->out += text;
            return true;
        },
        [](const char*, char* buffer, size_t size, uintptr_t c) {
            auto& a = *reinterpret_cast<Ctx*>(c)->answers;
            if (a.empty()) return false;
            snprintf(buffer, size, "%s", a.front().c_str());
            a.pop_front();
            return true;
        },
        nullptr, reinterpret_cast<uintptr_t>(&ctx), 1, &tree);
    CRDPConn::setReportOnConnect(false);
    EXPECT_TRUE(CRDPConn::testMenu(&io));
    EXPECT_TRUE(CRDPConn::getReportOnConnect());
    CRDPConn::setReportOnConnect(false);
    const std::string menu = "\nRDP Connection Tests\n [1] Dump State Info     [2] Toogle Report On Dis/Con: ";
    EXPECT_EQ(out.find(menu + "On\n [x] Exit\n"), 0u) << out;
    EXPECT_NE(out.find(menu + "Off\n [x] Exit\n"), std::string::npos);
    EXPECT_NE(out.find("CRDPConn[" + std::to_string(conn.getInstance()) +
                       "]  not latched.\n--LocIPAdrs= 0.0.0.0 RemotIPAdrs= 0.0.0.0 SendIPAdrs= 0.0.0.0.\n"
                       "----Send Timer: "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("--Send retry count = 5 Holdoffs Send:off. Rec: off.\n--Keep-alive check count = 20/20\n"
                       "----Timer: "),
              std::string::npos);
}

TEST(RDPConsole, ConnectReportsWithTheUtcStamp) {
    Winsock winsock;
    CRDPConn conn(true);
    conn.setLocalPortNumber(port(0));
    CRDPConn::setReportOnConnect(true);
    testsupport::StdoutCapture out;
    conn.open();
    conn.close();
    CRDPConn::setReportOnConnect(false);
    const std::string text = out.text();
    int m, d, y, h, mi, s, ms;
    char what[32];
    ASSERT_EQ(sscanf(text.c_str(), "%d/%d/%d %d:%d:%d.%d RDP Conn %31s", &m, &d, &y, &h, &mi, &s, &ms, what), 8)
        << text;
    EXPECT_STREQ(what, "opened");
    EXPECT_GE(y, 2024);
    EXPECT_NE(text.find(" RDP Conn closed\nCRDPConn["), std::string::npos);
}

}  // namespace
