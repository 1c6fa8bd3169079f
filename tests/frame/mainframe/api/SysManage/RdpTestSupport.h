// Helpers of the RDP and panel-link tests: raw UDP sockets on 127.0.0.1
// playing panels, relays and forgers, the ports of this test process, and a
// report sink that keeps the texts.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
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
#include "frame/mainframe/api/SysManage/CPLConnection.h"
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
    explicit Udp(uint16_t p, uint32_t address = ws::INADDR_LOOPBACK);
    ~Udp() { ws::closesocket(s); }
    void send(uint16_t to, const Bytes& b) const;
    // The next datagram within the time (and the test's), and its sender's
    // port; empty and port 0 on time-out.
    Bytes recv(int ms, uint16_t* from = nullptr) const;
};

struct Reports : CReportInterface {
    std::mutex lock;
    std::vector<std::string> texts;
    void report(int level, const char* format, ...) override;
    int count(const std::string& part);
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
    // Between two looks the responder waits this long for a datagram.
    static constexpr int kLookMs = 10;
    Responder(Udp& s, std::function<Bytes(const Bytes&)> r, int n = 1);
    ~Responder();
    // What explains a write of the frame's to this responder tried again:
    // the responder or the host held up for the write's tries (triesMs, all
    // of them) less the responder's own wait between looks.
    testsupport::ResendRule missedTries(const std::string& step, int triesMs) const;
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

Bytes setMessage(uint16_t pid, uint8_t priority = 1, uint16_t returnID = 0);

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
std::string hex(const Bytes& b);

// A standing subscription (action 2, echo 0xAB) of the kind to the entries.
CpiSubscriptionData subscription(uint16_t number, int32_t kind, const Bytes& entries);

// A connection message (type 31) as a panel streams it.
Bytes connectMessage(int32_t requestType, uint16_t port, const std::string& name, bool nul = true,
                     uint16_t returnID = 0);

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
// The panel asks again only for a cause (tests/support/Resends.h), and only
// for one that the lost try could not itself have brought about: a SYNC
// when the connect port was not yet open, a connection when the comms
// manager said it refused or gave it up, a datagram dropped, the panel's
// own silence on its link for as long as the frame keeps a silent link, or
// a stall of the host as long as the wait the step missed. Where the frame
// is another process, frameSaid gives its output.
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
    // How long the frame keeps a link it hears nothing from (its 20 empty
    // reads): a test that shortens the frame's reads says so here.
    int frameKeepsSilentMs = rdp::kKeepAliveCount * CCPLConnection::kReadTimeoutMs;

    // How long a link has to answer a probe before it counts as lost, and
    // the probes' interval.
    static constexpr int kLinkAnswerMs = 10000;
    static constexpr int kKeepAliveMs = 1000;
    // The probes' number: an answer to one is told from the other answers.
    static constexpr uint16_t kProbeNumber = 0xFFFF;

    // Whether equal; if not, the test fails with the text (quiet: answered
    // becomes false).
    bool check(bool equal, const std::string& text);
    static std::string unequal(const std::string& got, const std::string& want) {
        return "got \"" + got + "\", expected \"" + want + "\"";
    }

    // Sends and expects the given answer from the port. An answer to one of
    // the panel's keep-alive probes that came after the probe gave up is
    // passed over.
    void exchange(uint16_t to, const Bytes& out, const Bytes& expected, int ms = kAnswerMs,
                  bool pastSyncAnswers = false);
    // A running program's connect port, which may still be opening: SYNC
    // until it answers, then the connect request, the reply and the
    // acknowledgement on the new link, which must answer a probe, as a
    // panel connects. The frame may have given the connection up meanwhile
    // (it gives up a reply whose acknowledgement was late, and then the new
    // link, which took the panel's acknowledgement, goes silent), or refused
    // it (no reply, or port 0): the panel then asks again, as a real one
    // does. The port, or 0 when every attempt within kOpenMs failed (the
    // test fails).
    uint16_t connectWhenOpen(uint16_t connectPort, const std::string& name);
    // The connection requests that took a port pair of the frame (each one
    // the frame handles does, refused or given up too): the pair a panel
    // connected by connectWhenOpen was given is the frame's first after
    // those before it.
    int pairsTaken() const { return mPairsTaken; }
    // The connect request on a connect port, acknowledged by the port.
    void request(uint16_t connectPort, const std::string& name);
    // The frame's reply from the connect port (acknowledged by the panel's
    // receiver): the port it names, 0 when none came.
    uint16_t takeReply(uint16_t connectPort, const std::string& name, int ms = kAnswerMs);
    // The acknowledgement on the panel's new link (request type 3). Its
    // answers are awaited as any on the link, which is probed while it keeps
    // silent: a link silent while the panel waits would be lost by the frame,
    // and that loss would seem to explain asking again for a connection
    // whose acknowledgement the frame lost.
    void acknowledge(uint16_t port);
    // Sends on the link and expects the answer, probing meanwhile.
    void exchangeOnLink(const Bytes& out, const Bytes& expected);
    // One request, reply and acknowledgement, each answer as it comes: the
    // port, 0 when the request was refused.
    uint16_t connect(uint16_t connectPort, const std::string& name, bool ack = true);
    // Whether the frame answers a keep-alive probe on the link within the
    // time: a link the frame gave up answers none.
    bool linkAnswers(int ms = kLinkAnswerMs);
    // One data message on the link, acknowledged. A link that answers
    // neither the message nor a probe for kLinkAnswerMs is lost: the panel
    // connects again (see connectWhenOpen) and sends it on the new one.
    void sendOnLink(const Bytes& payload);
    // A panel data object sent on the link, and the frame's answer to it.
    // The EIC login of the connected panel (event 1206 to the resource
    // manager), which lets its sets reach the system configuration; the
    // frame's token-17 answer. A panel that connects again logs in again.
    Bytes loginAsEIC();
    // The message, and the frame's next message on the link: sent again on
    // a new link when the link was lost before an answer came.
    Bytes call(CpiData& message);
    // A panel data object sent on the link (acknowledged), answered or not.
    void send(CpiData& message);
    // The next data message of the frame on the link: its payload. On a
    // link found lost meanwhile, the panel connects again and the take
    // ends empty.
    Bytes takeFromLink(int ms = kAnswerMs);
    // The frame's next data message (its copies and SYNCs, which the frame
    // sends again when an acknowledgement is late, taken by the receiver),
    // whole, or what came in its place when shorter than a header (empty
    // when nothing came, or when the link was found lost, if asked to end
    // then).
    Bytes takeData(uint16_t expectedFrom, int ms, bool endAtLoss = false);
    // Whether nothing at all (not even a SYNC) reached the receive port
    // within the time.
    bool silentFor(int ms);
    // The panel switched off: from now on it answers nothing and probes
    // nothing (its link goes silent).
    void switchOff();

private:
    struct Received {
        uint16_t from;
        Bytes bytes;
    };
    // What the panel and its link last said to each other: the frame drops
    // a link it heard nothing from for frameKeepsSilentMs, and a try that
    // met a link dropped so is no fault of the frame's. The frame last heard
    // the panel at its last datagram before the link's last answer (or, for
    // a new link, when the panel heard the reply: the link was made before
    // it); the panel's first datagram after that answer is the first that
    // can have found the link dropped.
    class LinkTalk {
    public:
        // The reply that names a new link came: the frame made the link
        // before, and has heard nothing on it since.
        void made();
        // The link's answer came (a message of the frame's on it too).
        void answered();
        // The panel sent on its link (its acknowledgements of the frame's
        // messages too: they keep the link alive in the frame).
        void sent();
        // When the link last answered (the epoch: not yet).
        testsupport::SteadyTime answeredAt() const;
        // How long the frame had heard nothing when the panel's first
        // datagram after the last answer went (0: none went yet).
        int silenceBeforeFirstTryMs() const;

    private:
        void answeredLocked();
        mutable std::mutex mLock;
        testsupport::SteadyTime mAnswered{};
        testsupport::SteadyTime mLastSent{};
        testsupport::SteadyTime mHeardUntil{};
        testsupport::SteadyTime mFirstTry{};
    };

    // Before connecting again: what the frame sent on the connection it gave
    // up is dropped, and its last messages forgotten.
    void forget();
    bool reconnectable() const { return mConnectPort != 0 && !mStop && !mConnecting; }
    // connectWhenOpen's attempts with its port and name, then the login
    // when the panel was logged in (a link lost meanwhile is not connected
    // again from within).
    uint16_t connectAgain();
    uint16_t connectAndLogIn();
    // The frame's texts: its own output where it runs in another process,
    // this process's otherwise.
    std::vector<std::function<std::string()>> frameTexts() const;
    // The panel's silence on its link, as long as the frame keeps a silent
    // link, before its first datagram after the link last answered: the
    // frame may have dropped the link before that datagram came.
    testsupport::Cause linkDroppedSilent();
    // What explains a connection asked for again; made to fit the attempt
    // that failed by connectFailed.
    testsupport::ResendRule connectRule();
    void connectFailed(testsupport::ResendRule& rule) const;
    // What explains a link that answers no more.
    testsupport::ResendRule linkRule();
    // Whether the lost link has a cause, which the panel's asking again
    // needs: otherwise the test fails, naming what was going on.
    bool linkLossExplained(const std::string& during);
    // One attempt of connectAgain (quiet): the port of a link that answers
    // its probe, or 0 with the problem. The SYNC goes again only while the
    // connect port is not yet open (a program still starting).
    uint16_t connectOnce(uint16_t connectPort, const std::string& name, std::chrono::steady_clock::time_point end,
                         std::string& problem);
    // The next datagram on the send port within the time, past answers to
    // probes that gave up (the caller holds the send lock).
    Bytes takeAnswer(int ms, uint16_t* from = nullptr);
    // The link's answer to a data message within kAnswerMs (the caller holds
    // the send lock), or empty. After kLinkAnswerMs without it the link is
    // probed: a link that answers no probe either is lost.
    Bytes awaitAnswer(uint16_t* from);
    // Probes on the link, one a second, until one is answered within the
    // time (the caller holds the send lock).
    bool probe(int ms);
    // The link found lost: the pause that explains it is the wait that
    // found it (see linkRule).
    void linkLost(int stallMs);

    static int64_t nowMs();
    // A datagram sent from the send port (to the link, when onLink).
    void sent(bool onLink = true);
    void startReceiver();
    // The receiver: each SYNC and data message acknowledged at once (a copy
    // too, once more), each new data message kept.
    void receive();
    // The keep-alive: a probe on the link after each second in which the
    // panel sent it nothing (a test's exchange goes first); a link that
    // answers none for kLinkAnswerMs is lost.
    void keepAlive();
    void keep(uint16_t from, Bytes d);

    uint16_t mConnectPort = 0;  // of connectWhenOpen, for connecting again
    std::string mName;
    bool mLoggedIn = false;
    bool mConnecting = false;
    int mPairsTaken = 0;
    std::atomic<bool> mLinkLost{false};
    // The stall of the host that explains the loss: the wait that found it.
    std::atomic<int> mLossStallMs{0};
    std::mutex mSendLock;  // the send port: one exchange or probe at a time
    std::atomic<int64_t> mLastSent{0};
    std::mutex mReceived;
    std::condition_variable mArrived;
    std::deque<Received> mQueue;
    std::map<uint16_t, uint16_t> mLastNumber;  // per sender: its last data number, 0 after a SYNC
    std::atomic<uint16_t> mReplyFrom{0};
    std::atomic<int> mDatagrams{0};
    std::atomic<bool> mStop{false};
    std::atomic<int> mRepliesHeld{0};
    LinkTalk mTalk;
    // Of the last connect attempt: when its request went (the epoch: it did
    // not), whether the reply came, and the stall of the host that explains
    // the wait it failed in.
    testsupport::SteadyTime mRequestSent{};
    bool mHeardReply = false;
    int mAttemptStallMs = 0;
    std::vector<testsupport::Cause> mLinkDrops;
    std::unique_ptr<testsupport::Resends> mLinkTries;
    std::thread mReceiver;
    std::thread mKeeper;
};

}  // namespace rdptest
