// Helpers of the RDP and panel-link tests: raw UDP sockets on 127.0.0.1
// playing panels, relays and forgers, the ports of this test process, and a
// report sink that keeps the texts.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/ObjMap.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "nv/PIConnectData.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "nv/PISubscriptionData.h"
#include "tests/support/Resends.h"
#include "tests/support/TestSupport.h"

namespace rdptest {

using Bytes = std::vector<uint8_t>;

inline Bytes msg(uint16_t type, uint16_t number, Bytes payload = {}) {
    Bytes b(4 + payload.size());
    rdp::putHeader(b.data(), type, number);
    std::copy(payload.begin(), payload.end(), b.begin() + 4);
    return b;
}

// Even ports of this process's own slot, clear of the services that take
// the port offset (TCP 20 to 80 and UDP 69 of the slot before).
inline uint16_t port(int pair) { return static_cast<uint16_t>(testsupport::uniquePortOffset() + 24 + 2 * pair); }

// 127.0.0.1, or another loopback address (a panel on "another host").
inline ws::sockaddr_in loopback(uint16_t p, uint32_t address = ws::INADDR_LOOPBACK) {
    ws::sockaddr_in a{};
    a.sin_family = ws::AF_INET;
    a.sin_addr.s_addr = ws::htonl(address);
    a.sin_port = ws::htons(p);
    return a;
}

struct Winsock {
    Winsock() {
        ws::WSADATA d;
        ws::WSAStartup(ws::MAKEWORD(1, 1), &d);
    }
    ~Winsock() { ws::WSACleanup(); }
};

// A raw UDP socket playing a panel, a relay or a forger.
struct Udp {
    ws::SOCKET s = ws::INVALID_SOCKET;
    explicit Udp(uint16_t p, uint32_t address = ws::INADDR_LOOPBACK) {
        s = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
        ws::sockaddr_in a = loopback(p, address);
        EXPECT_EQ(0, ws::bind(s, reinterpret_cast<ws::sockaddr*>(&a), sizeof a)) << "port " << p;
    }
    ~Udp() { ws::closesocket(s); }
    void send(uint16_t to, const Bytes& b) const {
        ws::sockaddr_in a = loopback(to);
        ws::sendto(s, reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()), 0,
                   reinterpret_cast<ws::sockaddr*>(&a), sizeof a);
    }
    // The next datagram within the time (and the test's), and its sender's
    // port; empty and port 0 on time-out.
    Bytes recv(int ms, uint16_t* from = nullptr) const {
        ms = testsupport::withinTestTime(ms);
        ws::fd_set set;
        ws::FD_ZERO(&set);
        ws::FD_SET(s, &set);
        ws::timeval t{ms / 1000, (ms % 1000) * 1000};
        if (from) *from = 0;
        if (ws::select(0, &set, nullptr, nullptr, &t) <= 0) return {};
        Bytes b(2000);
        ws::sockaddr_in a{};
        int len = sizeof a;
        int n = ws::recvfrom(s, reinterpret_cast<char*>(b.data()), 2000, 0, reinterpret_cast<ws::sockaddr*>(&a), &len);
        b.resize(n > 0 ? static_cast<size_t>(n) : 0);
        if (from) *from = ws::ntohs(a.sin_port);
        return b;
    }
};

struct Reports : CReportInterface {
    std::mutex lock;
    std::vector<std::string> texts;
    void report(int level, const char* format, ...) override {
        char text[1024];
        va_list a;
        va_start(a, format);
        vsnprintf(text, sizeof text, format, a);
        va_end(a);
        std::lock_guard<std::mutex> g(lock);
        texts.push_back(std::to_string(level) + " " + text);
    }
    int count(const std::string& part) {
        std::lock_guard<std::mutex> g(lock);
        return static_cast<int>(std::count_if(texts.begin(), texts.end(), [&](const std::string& t) {
            return t.find(part) != std::string::npos;
        }));
    }
};

// The panel side answers each datagram the frame sends with what respond()
// gives (nothing: stays silent), counting what it saw. Its rounds are
// looked at: a responder held up misses the frame's tries.
struct Responder {
    Udp& sock;
    std::function<Bytes(const Bytes&)> respond;
    std::atomic<bool> stop{false};
    int copies;
    std::atomic<int> datas{0}, syncs{0};
    testsupport::Looks looks;
    std::thread t;
    Responder(Udp& s, std::function<Bytes(const Bytes&)> r, int n = 1) : sock(s), respond(std::move(r)), copies(n) {
        t = std::thread([this] {
            while (!stop) {
                looks.look();
                uint16_t from = 0;
                Bytes d = sock.recv(10, &from);
                if (d.size() < 4) continue;
                (rdp::getU16(d.data()) == rdp::kSync ? syncs : datas)++;
                Bytes reply = respond(d);
                for (int i = 0; i < copies && !reply.empty(); ++i) sock.send(from, reply);
            }
        });
    }
    ~Responder() {
        stop = true;
        t.join();
    }
    // What explains a write of the frame's to this responder tried again:
    // the responder or the host held up past a third of the write's tries.
    testsupport::ResendRule missedTries(const std::string& step, int triesMs) const {
        testsupport::ResendRule rule;
        rule.step = step;
        rule.pauseMs = triesMs;
        rule.peer = &looks;
        return rule;
    }
};

// Binds the link's pair on the local even port, fixes its peer on
// 127.0.0.1 and opens it: open's result.
inline int openLink(CRDPConn& link, uint16_t local, uint16_t peer, int sendTimeoutMs) {
    link.setLocalPortNumber(local);
    ws::sockaddr_in to = loopback(peer);
    link.setDestinationInetAddr(&to);
    link.setSendTimeout(sendTimeoutMs);
    return link.open();
}

// A panel that acknowledges SYNC and every data message.
inline Bytes ackAll(const Bytes& d) {
    return rdp::getU16(d.data()) == rdp::kSync ? msg(2, 0) : msg(2, rdp::getU16(d.data() + 2));
}
inline Bytes ackSyncOnly(const Bytes& d) { return rdp::getU16(d.data()) == rdp::kSync ? msg(2, 0) : Bytes{}; }

// Records every slot call as text: "set pid=7 cpid=11", "event 3", ...
struct RecordingHub : ObjMapBase {
    std::vector<std::string> calls;
    void add(std::string s) { calls.push_back(std::move(s)); }
    int16_t processSetMessage(CPISetData* d) override {
        add("set pid=" + std::to_string(d->getPID()) + " cpid=" + std::to_string(d->mControlPoint));
        return 0;
    }
    int32_t getAppEventObject(CpiEventData* d) override {
        add("event " + std::to_string(d->mEventID) + " cpid=" + std::to_string(d->mControlPoint));
        return 1;
    }
    int32_t processListMessage(CListChange*) override {
        add("list");
        return 0;
    }
    int32_t queueFileLoad(CPIFileData*) override {
        add("load");
        return 1;
    }
    int32_t queueFileSave(CPIFileData*) override {
        add("save");
        return 1;
    }
    void queueIssueRequest(CRDPConn* c, CpiSubscriptionData*) override { add(conn("issue", c)); }
    void forceIssueAll(CRDPConn* c) override { add(conn("issueAll", c)); }
    void queueSubscribeRequest(CRDPConn* c, CpiSubscriptionData*) override { add(conn("subscribe", c)); }
    void cancelSubscription(CRDPConn* c, CpiSubscriptionData*) override { add(conn("cancel", c)); }
    void unsubscribeItems(CRDPConn* c, CpiSubscriptionData*) override { add(conn("items", c)); }
    void cancelAllSubscriptions(CRDPConn* c) override { add(conn("cancelAll", c)); }
    static std::string conn(const char* what, CRDPConn* c) { return std::string(what) + (c ? " conn" : " none"); }
};

inline Bytes setMessage(uint16_t pid, uint8_t priority = 1, uint16_t returnID = 0) {
    CPISetData d;
    d.setPID(pid);
    d.setDID(0x01020304);
    d.setUInt16(7);
    d.mPriority = priority;
    d.mReturnID = returnID;
    Bytes b(64);
    b.resize(d.streamOut(b.data(), 64));
    return b;
}

// ---- panels connecting through a connect port ----

// A panel's address on "another host".
constexpr uint32_t kPanelHost = 0x7F000002u;  // 127.0.0.2
// The node a fresh frame knows: suite 1, surface A.
constexpr uint32_t kLocalPanelHost = 0x7F000001u;  // 127.0.0.1

inline Bytes be16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v)}; }
inline Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline std::string hex(const Bytes& b) {
    std::string s;
    char t[4];
    for (uint8_t c : b) {
        std::snprintf(t, sizeof t, "%02X ", c);
        s += t;
    }
    return s;
}

// A standing subscription (action 2, echo 0xAB) of the kind to the entries.
inline CpiSubscriptionData subscription(uint16_t number, int32_t kind, const Bytes& entries) {
    CpiSubscriptionData d;
    d.mTag1 = number;
    d.mTag2 = 0xAB;
    d.mTag3 = kind;
    d.mRequestKind = 2;
    d.setBlock(entries.data(), static_cast<uint32_t>(entries.size()));
    return d;
}

// A connection message (type 31) as a panel streams it.
inline Bytes connectMessage(int32_t requestType, uint16_t port, const std::string& name, bool nul = true,
                     uint16_t returnID = 0) {
    CpiConnectData d(requestType, port);
    d.mReturnID = returnID;
    if (!name.empty() || nul)
        d.setBlock(reinterpret_cast<const uint8_t*>(name.c_str()), static_cast<uint32_t>(name.size() + (nul ? 1 : 0)));
    Bytes b(2000);
    b.resize(d.streamOut(b.data(), static_cast<uint32_t>(b.size())));
    return b;
}

// How long a panel waits for the frame's answer, and for a connect port
// that is still opening (a started program's): only the bounds of a failing
// test, as an answer always comes on a loaded machine too.
constexpr int kAnswerMs = 30000;
constexpr int kOpenMs = 90000;

// A panel on 127.0.0.2: it sends from an even port and receives on the next.
//
// As a real panel, it answers the frame for as long as it lives, not only
// while the test reads: from its first connect request (or take) on, a
// thread of its own reads the receive port, acknowledges each SYNC and data
// message at once and keeps the data for the test's takes (the frame gives
// up a message whose acknowledgement is late, and tears down a connection
// whose reply was not acknowledged in its five 40 ms tries). While the
// panel holds a link, a second thread probes it every second in which the
// test sent nothing, as a panel's keep-alive does: the frame loses a link
// silent for 30 s, which a test's long wait on a loaded machine may reach.
// A link that answers no probe for kLinkAnswerMs is lost: the panel
// connects again as it did (logged in again when it was), and its call then
// going on sends its message again.
//
// The panel asks again only for a cause (tests/support/Resends.h): a SYNC
// when the connect port was not yet open, a connection when the frame said
// it refused or gave it up, a message when the frame said it lost the link;
// or a pause of the host or of the panel's receiver past a third of the
// frame's wait. Where the frame is another process, frameSaid gives its
// output.
struct RawPanel {
    uint16_t sendPort;
    Udp tx, rx;
    uint16_t nextNumber = 1;  // of the panel's data towards its link
    std::atomic<uint16_t> link{0};
    explicit RawPanel(uint16_t s, uint32_t host = kPanelHost)
        : sendPort(s), tx(s, host), rx(uint16_t(s + 1), host) {}
    ~RawPanel() { switchOff(); }
    RawPanel(const RawPanel&) = delete;
    RawPanel& operator=(const RawPanel&) = delete;

    // Quiet, a wrong or missing answer clears answered instead of failing
    // the test: a panel that may connect again judges its connection itself.
    bool quiet = false;
    bool answered = true;
    // The next connect replies (this many) acknowledged that late: a panel
    // thread a loaded machine holds up.
    std::atomic<int> lateReplies{0};
    std::atomic<int> lateReplyMs{0};
    // The frame's output so far, when the frame is another process (its
    // texts explain a connection asked for again).
    std::function<std::string()> frameSaid;

    // How long a link has to answer a probe before it counts as lost, and
    // the probes' interval.
    static constexpr int kLinkAnswerMs = 10000;
    static constexpr int kKeepAliveMs = 1000;
    // The probes' number: an answer to one is told from the other answers.
    static constexpr uint16_t kProbeNumber = 0xFFFF;

    // Whether equal; if not, the test fails with the text (quiet: answered
    // becomes false).
    bool check(bool equal, const std::string& text) {
        if (equal) return true;
        if (quiet)
            answered = false;
        else
            ADD_FAILURE() << text;
        return false;
    }
    static std::string unequal(const std::string& got, const std::string& want) {
        return "got \"" + got + "\", expected \"" + want + "\"";
    }

    // Sends and expects the given answer from the port. An answer to one of
    // the panel's keep-alive probes that came after the probe gave up is
    // passed over.
    void exchange(uint16_t to, const Bytes& out, const Bytes& expected, int ms = kAnswerMs,
                  bool pastSyncAnswers = false) {
        std::lock_guard<std::mutex> g(mSendLock);
        tx.send(to, out);
        sent();
        uint16_t from = 0;
        Bytes got = takeAnswer(ms, &from);
        while (pastSyncAnswers && got == msg(rdp::kAck, 0) && expected != got) got = takeAnswer(ms, &from);
        check(hex(got) == hex(expected), unequal(hex(got), hex(expected)) + " after " + hex(out));
        check(from == to, "answer from port " + std::to_string(from) + ", expected " + std::to_string(to));
    }
    // A running program's connect port, which may still be opening: SYNC
    // until it answers, then the connect request, the reply and the
    // acknowledgement on the new link, which must answer a probe, as a
    // panel connects. The frame may have given the connection up meanwhile
    // (it gives up a reply whose acknowledgement was late, and then the new
    // link, which took the panel's acknowledgement, goes silent), or refused
    // it (no reply, or port 0): the panel then asks again, as a real one
    // does. The port, or 0 when every attempt within kOpenMs failed (the
    // test fails).
    uint16_t connectWhenOpen(uint16_t connectPort, const std::string& name) {
        mConnectPort = connectPort;
        mName = name;
        mLoggedIn = false;
        return connectAgain();
    }
    // The connection requests that took a port pair of the frame (each one
    // the frame handles does, refused or given up too): the pair a panel
    // connected by connectWhenOpen was given is the frame's first after
    // those before it.
    int pairsTaken() const { return mPairsTaken; }
    // The connect request on a connect port, acknowledged by the port.
    void request(uint16_t connectPort, const std::string& name) {
        startReceiver();
        mReplyFrom = uint16_t(connectPort + 1);
        exchange(connectPort, msg(rdp::kSync, 0), msg(rdp::kAck, 0));
        exchange(connectPort, msg(rdp::kData, 1, connectMessage(1, 0, name)), msg(rdp::kAck, 1));
    }
    // The frame's reply from the connect port (acknowledged by the panel's
    // receiver): the port it names, 0 when none came.
    uint16_t takeReply(uint16_t connectPort, const std::string& name, int ms = kAnswerMs) {
        const Bytes data = takeData(uint16_t(connectPort + 1), ms);
        if (data.empty()) return 0;
        if (!check(data.size() >= 20u, "a reply of " + std::to_string(data.size()) + " bytes")) return 0;
        const uint16_t port = rdp::getU16(data.data() + 18);
        const std::string want = hex(msg(rdp::kData, 1, connectMessage(2, port, name)));
        check(hex(data) == want, unequal(hex(data), want));
        // A frame that handed out more pairs would bind ports of the
        // services' part of the slot.
        check(port == 0 || testsupport::isSlotPanelPort(port),
              "port " + std::to_string(port) + " handed out, beyond the slot's " +
                  std::to_string(testsupport::slot::kPanelPairs) + " panel pairs from " +
                  std::to_string(testsupport::panelFirstPort()));
        return port;
    }
    // The acknowledgement on the panel's new link (request type 3). Its
    // answers are awaited as any on the link, which is probed while it keeps
    // silent: a link silent while the panel waits would be lost by the frame,
    // and that loss would seem to explain asking again for a connection
    // whose acknowledgement the frame lost.
    void acknowledge(uint16_t port) {
        link = port;
        mLinkLost = false;
        exchangeOnLink(msg(rdp::kSync, 0), msg(rdp::kAck, 0));
        exchangeOnLink(msg(rdp::kData, nextNumber, connectMessage(3, port, "", false)), msg(rdp::kAck, nextNumber));
        ++nextNumber;
    }
    // Sends on the link and expects the answer, probing meanwhile.
    void exchangeOnLink(const Bytes& out, const Bytes& expected) {
        std::lock_guard<std::mutex> g(mSendLock);
        const uint16_t to = link;
        tx.send(to, out);
        sent();
        uint16_t from = 0;
        const Bytes got = awaitAnswer(&from);
        check(hex(got) == hex(expected), unequal(hex(got), hex(expected)) + " after " + hex(out));
        check(from == to, "answer from port " + std::to_string(from) + ", expected " + std::to_string(to));
    }
    // One request, reply and acknowledgement, each answer as it comes: the
    // port, 0 when the request was refused.
    uint16_t connect(uint16_t connectPort, const std::string& name, bool ack = true) {
        request(connectPort, name);
        const uint16_t port = takeReply(connectPort, name);
        if (ack && port) acknowledge(port);
        return port;
    }
    // Whether the frame answers a keep-alive probe on the link within the
    // time: a link the frame gave up answers none.
    bool linkAnswers(int ms = kLinkAnswerMs) {
        std::lock_guard<std::mutex> g(mSendLock);
        return probe(ms);
    }
    // One data message on the link, acknowledged. A link that answers
    // neither the message nor a probe for kLinkAnswerMs is lost: the panel
    // connects again (see connectWhenOpen) and sends it on the new one.
    void sendOnLink(const Bytes& payload) {
        for (;;) {
            const uint16_t number = nextNumber++;
            std::unique_lock<std::mutex> g(mSendLock);
            tx.send(link, msg(rdp::kData, number, payload));
            sent();
            uint16_t from = 0;
            const Bytes got = awaitAnswer(&from);
            if (got.empty() && mLinkLost && reconnectable()) {
                g.unlock();
                if (linkLossExplained("data " + std::to_string(number)) && connectAgain() != 0) continue;
                g.lock();
            }
            check(hex(got) == hex(msg(rdp::kAck, number)),
                  unequal(hex(got), hex(msg(rdp::kAck, number))) + " after data " + std::to_string(number) + ": " +
                      hex(payload));
            check(from == link, "answer from port " + std::to_string(from) + ", expected " + std::to_string(link));
            return;
        }
    }
    // A panel data object sent on the link, and the frame's answer to it.
    // The EIC login of the connected panel (event 1206 to the resource
    // manager), which lets its sets reach the system configuration; the
    // frame's token-17 answer. A panel that connects again logs in again.
    Bytes loginAsEIC() {
        CpiEventData login(1206, CDeviceID(kDIDSystem, 7, 0, 0));
        login.mReturnID = 0x1206;
        const Bytes answer = call(login);
        mLoggedIn = !answer.empty();
        return answer;
    }
    // The message, and the frame's next message on the link: sent again on
    // a new link when the link was lost before an answer came.
    Bytes call(CpiData& message) {
        for (int attempt = 0;; ++attempt) {
            const uint16_t before = link;
            send(message);
            const Bytes answer = takeFromLink();
            if (!answer.empty() || link == before || link == 0 || attempt == 2) return answer;
        }
    }
    // A panel data object sent on the link (acknowledged), answered or not.
    void send(CpiData& message) {
        Bytes wire(1024);
        wire.resize(message.streamOut(wire.data(), static_cast<uint32_t>(wire.size())));
        sendOnLink(wire);
    }
    // The next data message of the frame on the link: its payload. On a
    // link found lost meanwhile, the panel connects again and the take
    // ends empty.
    Bytes takeFromLink(int ms = kAnswerMs) {
        const Bytes d = takeData(uint16_t(link + 1), ms, true);
        if (d.empty() && mLinkLost && reconnectable() && linkLossExplained("the take of the frame's message"))
            connectAgain();
        return d.size() < 4 ? Bytes{} : Bytes(d.begin() + 4, d.end());
    }
    // The frame's next data message (its copies and SYNCs, which the frame
    // sends again when an acknowledgement is late, taken by the receiver),
    // whole, or what came in its place when shorter than a header (empty
    // when nothing came, or when the link was found lost, if asked to end
    // then).
    Bytes takeData(uint16_t expectedFrom, int ms, bool endAtLoss = false) {
        startReceiver();
        std::unique_lock<std::mutex> lock(mReceived);
        if (!mArrived.wait_for(lock, std::chrono::milliseconds(ms),
                               [&] { return !mQueue.empty() || (endAtLoss && mLinkLost); }) ||
            mQueue.empty())
            return {};
        const Received r = mQueue.front();
        mQueue.pop_front();
        lock.unlock();
        if (r.bytes.size() >= 4) check(r.from == expectedFrom, "data from port " + std::to_string(r.from));
        return r.bytes;
    }
    // Whether nothing at all (not even a SYNC) reached the receive port
    // within the time.
    bool silentFor(int ms) {
        startReceiver();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return mDatagrams.load() == 0;
    }
    // The panel switched off: from now on it answers nothing and probes
    // nothing (its link goes silent).
    void switchOff() {
        mStop = true;
        if (mReceiver.joinable()) mReceiver.join();
        if (mKeeper.joinable()) mKeeper.join();
    }

private:
    struct Received {
        uint16_t from;
        Bytes bytes;
    };

    // Before connecting again: what the frame sent on the connection it gave
    // up is dropped, and its last messages forgotten.
    void forget() {
        link = 0;
        mLinkLost = false;
        {
            std::lock_guard<std::mutex> g(mReceived);
            mQueue.clear();
            mLastNumber.clear();
        }
        std::lock_guard<std::mutex> g(mSendLock);
        while (!tx.recv(0).empty()) {
        }
    }
    bool reconnectable() const { return mConnectPort != 0 && !mStop && !mConnecting; }
    // connectWhenOpen's attempts with its port and name, then the login
    // when the panel was logged in (a link lost meanwhile is not connected
    // again from within).
    uint16_t connectAgain() {
        mConnecting = true;
        const uint16_t port = connectAndLogIn();
        mConnecting = false;
        return port;
    }
    uint16_t connectAndLogIn() {
        const bool wasQuiet = quiet;
        std::string problem = "no connect port answered";
        uint16_t port = 0;
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::withinTestTime(kOpenMs));
        testsupport::Resends tries(connectRule());
        for (int attempt = 0; port == 0 && std::chrono::steady_clock::now() < end; ++attempt) {
            if (attempt > 0) {
                // The frame says what it refused or gave up, perhaps a
                // moment after the panel saw it.
                tries.waited();
                std::string why;
                for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                     (why = tries.cause()).empty() && std::chrono::steady_clock::now() < giveUp;)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (why.empty()) {
                    quiet = wasQuiet;
                    tries.lost(problem);
                    return 0;
                }
                std::fprintf(stderr, "test: %s again: %s (%s)\n", tries.rule().step.c_str(), problem.c_str(),
                             why.c_str());
            }
            if (link != 0 || attempt > 0) forget();
            quiet = true;
            answered = true;
            tries.sending();
            port = connectOnce(mConnectPort, mName, end, problem);
        }
        quiet = wasQuiet;
        if (port == 0) {
            check(false, "the panel could not connect to port " + std::to_string(mConnectPort) + ": " + problem);
            return 0;
        }
        mLinkTries.reset(new testsupport::Resends(linkRule()));
        mLinkTries->sending();
        if (mLoggedIn) {
            CpiEventData login(1206, CDeviceID(kDIDSystem, 7, 0, 0));
            login.mReturnID = 0x1206;
            check(!call(login).empty(), "the panel's login after connecting again went unanswered");
        }
        return port;
    }
    // The frame's texts: its own output where it runs in another process,
    // this process's otherwise.
    std::vector<std::function<std::string()>> frameTexts() const {
        if (frameSaid) return {frameSaid};
        return {};
    }
    // What explains a connection asked for again: the comms manager's
    // refusal or give-up, which it always reports (of the reply, say, whose
    // five 40 ms tries the panel's acknowledgement missed, held up by the
    // host or by the test), the new link lost again, or a datagram dropped.
    testsupport::ResendRule connectRule() {
        testsupport::ResendRule rule;
        rule.step = "the connection of panel " + mName + " on port " + std::to_string(mConnectPort);
        rule.refusals = {"CConnectMonitorTask::run(): cannot make the new connection!",
                         "CCommsMgrTask::makeConnection: ", "Error sending the connect reply to",
                         "]::run(): Connection lost: "};
        rule.said = frameTexts();
        const std::shared_ptr<int> held = std::make_shared<int>(0);
        rule.causes = {testsupport::udpDrops(mConnectPort), testsupport::udpDrops(uint16_t(mConnectPort + 1)),
                       testsupport::udpDrops(sendPort), testsupport::udpDrops(uint16_t(sendPort + 1)),
                       {[this, held] { *held = mRepliesHeld.load(); },
                        [this, held]() -> std::string {
                            return mRepliesHeld.load() > *held ? "the test held the panel's acknowledgement" : "";
                        }}};
        return rule;
    }
    // What explains a link that answers no more: the frame said it lost the
    // panel, or the host or the panel's receiver paused past a third of
    // the time the panel gives a link to answer.
    testsupport::ResendRule linkRule() {
        testsupport::ResendRule rule;
        rule.step = "the link of panel " + mName + " on port " + std::to_string(link);
        rule.refusals = {"]::run(): Connection lost: "};
        rule.pauseMs = kLinkAnswerMs;
        rule.said = frameTexts();
        rule.peer = &mLooks;
        return rule;
    }
    // Whether the lost link has a cause, which the panel's asking again
    // needs: otherwise the test fails, naming what was going on.
    bool linkLossExplained(const std::string& during) {
        if (!mLinkTries) return true;
        mLinkTries->waited();
        std::string why;
        for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
             (why = mLinkTries->cause()).empty() && std::chrono::steady_clock::now() < giveUp;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (why.empty()) {
            mLinkTries->lost("it answered nothing during " + during);
            return false;
        }
        std::fprintf(stderr, "test: %s lost during %s: %s\n", mLinkTries->rule().step.c_str(), during.c_str(),
                     why.c_str());
        return true;
    }
    // One attempt of connectAgain (quiet): the port of a link that answers
    // its probe, or 0 with the problem. The SYNC goes again only while the
    // connect port is not yet open (a program still starting).
    uint16_t connectOnce(uint16_t connectPort, const std::string& name, std::chrono::steady_clock::time_point end,
                         std::string& problem) {
        startReceiver();
        mReplyFrom = uint16_t(connectPort + 1);
        Bytes answer;
        {
            std::lock_guard<std::mutex> g(mSendLock);
            testsupport::ResendRule rule;
            rule.step = "the SYNC of panel " + name + " on connect port " + std::to_string(connectPort);
            rule.causes = {testsupport::udpNotYetOpen(connectPort), testsupport::udpDrops(connectPort),
                           testsupport::udpDrops(sendPort)};
            testsupport::Resends syncs(rule);
            while (answer.empty() && std::chrono::steady_clock::now() < end) {
                syncs.sending();
                tx.send(connectPort, msg(rdp::kSync, 0));
                answer = takeAnswer(100);
                if (!answer.empty()) break;
                syncs.waited();
                while (answer.empty() && syncs.cause().empty() && std::chrono::steady_clock::now() < end)
                    answer = takeAnswer(100);
            }
            if (answer.empty() && syncs.tries() > 0 && !syncs.cause().empty()) {
                problem = "no connect port answered";
                return 0;
            }
            if (answer.empty()) {
                syncs.lost("no answer");
                problem = "the open connect port did not answer its SYNC";
                return 0;
            }
        }
        if (hex(answer) != hex(msg(rdp::kAck, 0))) {
            problem = unequal(hex(answer), hex(msg(rdp::kAck, 0))) + " after a SYNC";
            return 0;
        }
        // A SYNC the port took as it opened may be answered too.
        exchange(connectPort, msg(rdp::kData, 1, connectMessage(1, 0, name)), msg(rdp::kAck, 1), kAnswerMs, true);
        if (!answered) {
            problem = "the connect request was not acknowledged";
            return 0;
        }
        ++mPairsTaken;
        const uint16_t port = takeReply(connectPort, name);
        if (port == 0 || !answered) {
            problem = port == 0 ? "no reply, or port 0 (refused)" : "a wrong reply";
            return 0;
        }
        acknowledge(port);
        if (!answered) {
            problem = "the new link on port " + std::to_string(port) + " did not take the acknowledgement";
            return 0;
        }
        if (!linkAnswers()) {
            problem = "the new link on port " + std::to_string(port) + " went silent (the frame gave it up)";
            return 0;
        }
        return port;
    }

    // The next datagram on the send port within the time, past answers to
    // probes that gave up (the caller holds the send lock).
    Bytes takeAnswer(int ms, uint16_t* from = nullptr) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     end - std::chrono::steady_clock::now())
                                     .count());
            Bytes got = tx.recv(std::max(0, left), from);
            if (got != msg(rdp::kAck, kProbeNumber)) return got;
            if (left <= 0) {
                if (from) *from = 0;
                return {};
            }
        }
    }
    // The link's answer to a data message within kAnswerMs (the caller holds
    // the send lock), or empty. After kLinkAnswerMs without it the link is
    // probed: a link that answers no probe either is lost.
    Bytes awaitAnswer(uint16_t* from) {
        const auto start = std::chrono::steady_clock::now();
        const auto end = start + std::chrono::milliseconds(kAnswerMs);
        auto probeAt = start + std::chrono::milliseconds(kLinkAnswerMs);
        auto answeredAt = start;
        while (std::chrono::steady_clock::now() < end) {
            Bytes got = tx.recv(100, from);
            if (got == msg(rdp::kAck, kProbeNumber)) {
                answeredAt = std::chrono::steady_clock::now();
                continue;
            }
            if (!got.empty()) return got;
            const auto now = std::chrono::steady_clock::now();
            if (now - answeredAt >= std::chrono::milliseconds(2 * kLinkAnswerMs)) {
                mLinkLost = true;
                break;
            }
            if (now >= probeAt) {
                tx.send(link, msg(rdp::kProbe, kProbeNumber));
                probeAt = now + std::chrono::milliseconds(kKeepAliveMs);
            }
        }
        if (from) *from = 0;
        return {};
    }
    // Probes on the link, one a second, until one is answered within the
    // time (the caller holds the send lock).
    bool probe(int ms) {
        const uint16_t to = link;
        if (to == 0) return false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end && !mStop) {
            tx.send(to, msg(rdp::kProbe, kProbeNumber));
            sent();
            const auto wait = std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(1000));
            for (;;) {
                const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         wait - std::chrono::steady_clock::now())
                                         .count());
                if (left <= 0) break;
                if (tx.recv(left) == msg(rdp::kAck, kProbeNumber)) return true;
            }
        }
        return false;
    }

    static int64_t nowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void sent() { mLastSent = nowMs(); }
    void startReceiver() {
        if (mReceiver.joinable() || mStop) return;
        mReceiver = std::thread([this] { receive(); });
        mKeeper = std::thread([this] { keepAlive(); });
    }
    // The receiver: each SYNC and data message acknowledged at once (a copy
    // too, once more), each new data message kept.
    void receive() {
        while (!mStop) {
            mLooks.look();
            uint16_t from = 0;
            Bytes d = rx.recv(20, &from);
            if (d.empty()) continue;
            ++mDatagrams;
            if (d.size() < 4) {
                keep(from, std::move(d));
                continue;
            }
            const uint16_t type = rdp::getU16(d.data());
            const uint16_t number = rdp::getU16(d.data() + 2);
            bool repeat = false;
            {
                std::lock_guard<std::mutex> g(mReceived);
                uint16_t& last = mLastNumber[from];
                if (type == rdp::kSync) last = 0;
                repeat = type == rdp::kData && last != 0 && number == last;
                if (type == rdp::kData) last = number;
            }
            if (type == rdp::kData && !repeat && from == mReplyFrom.load() && lateReplies.load() > 0) {
                --lateReplies;
                ++mRepliesHeld;
                std::this_thread::sleep_for(std::chrono::milliseconds(lateReplyMs.load()));
            }
            rx.send(from, msg(rdp::kAck, type == rdp::kSync ? 0 : number));
            if (type == rdp::kData && !repeat) keep(from, std::move(d));
        }
    }
    // The keep-alive: a probe on the link after each second in which the
    // panel sent it nothing (a test's exchange goes first); a link that
    // answers none for kLinkAnswerMs is lost.
    void keepAlive() {
        int64_t answeredAt = nowMs();
        while (!mStop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (link == 0 || mLinkLost) {
                answeredAt = nowMs();
                continue;
            }
            if (nowMs() - mLastSent.load() < kKeepAliveMs) continue;
            std::unique_lock<std::mutex> g(mSendLock, std::try_to_lock);
            if (!g.owns_lock()) continue;
            if (probe(kKeepAliveMs)) {
                answeredAt = nowMs();
            } else if (nowMs() - answeredAt >= kLinkAnswerMs) {
                {
                    std::lock_guard<std::mutex> r(mReceived);
                    mLinkLost = true;
                }
                mArrived.notify_all();
            }
        }
    }
    void keep(uint16_t from, Bytes d) {
        {
            std::lock_guard<std::mutex> g(mReceived);
            mQueue.push_back({from, std::move(d)});
        }
        mArrived.notify_all();
    }

    uint16_t mConnectPort = 0;  // of connectWhenOpen, for connecting again
    std::string mName;
    bool mLoggedIn = false;
    bool mConnecting = false;
    int mPairsTaken = 0;
    std::atomic<bool> mLinkLost{false};
    std::mutex mSendLock;  // the send port: one exchange or probe at a time
    std::atomic<int64_t> mLastSent{0};
    std::mutex mReceived;
    std::condition_variable mArrived;
    std::deque<Received> mQueue;
    std::map<uint16_t, uint16_t> mLastNumber;  // per sender: its last data number, 0 after a SYNC
    std::atomic<uint16_t> mReplyFrom{0};
    std::atomic<int> mDatagrams{0};
    std::atomic<bool> mStop{false};
    // The receiver's rounds: a receiver held up misses the frame's tries.
    testsupport::Looks mLooks;
    std::atomic<int> mRepliesHeld{0};
    std::unique_ptr<testsupport::Resends> mLinkTries;
    std::thread mReceiver;
    std::thread mKeeper;
};

}  // namespace rdptest
