// Helpers of the RDP and panel-link tests: raw UDP sockets on 127.0.0.1
// playing panels, relays and forgers, the ports of this test process, and a
// report sink that keeps the texts.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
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
// gives (nothing: stays silent), counting what it saw.
struct Responder {
    Udp& sock;
    std::function<Bytes(const Bytes&)> respond;
    std::atomic<bool> stop{false};
    int copies;
    std::atomic<int> datas{0}, syncs{0};
    std::thread t;
    Responder(Udp& s, std::function<Bytes(const Bytes&)> r, int n = 1) : sock(s), respond(std::move(r)), copies(n) {
        t = std::thread([this] {
            while (!stop) {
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
struct RawPanel {
    uint16_t sendPort;
    Udp tx, rx;
    uint16_t nextNumber = 1;  // of the panel's data towards its link
    uint16_t link = 0;
    explicit RawPanel(uint16_t s, uint32_t host = kPanelHost)
        : sendPort(s), tx(s, host), rx(uint16_t(s + 1), host) {}

    // Quiet, a wrong or missing answer clears answered instead of failing
    // the test: a panel that may connect again judges its connection itself.
    bool quiet = false;
    bool answered = true;
    // The next connect replies (this many) acknowledged that late: a panel
    // thread a loaded machine holds up.
    int lateReplies = 0;
    int lateReplyMs = 0;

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

    // Sends and expects the given answer from the port.
    void exchange(uint16_t to, const Bytes& out, const Bytes& expected, int ms = kAnswerMs) {
        tx.send(to, out);
        uint16_t from = 0;
        const std::string got = hex(tx.recv(ms, &from));
        check(got == hex(expected), unequal(got, hex(expected)) + " after " + hex(out));
        check(from == to, "answer from port " + std::to_string(from) + ", expected " + std::to_string(to));
    }
    // A running program's connect port, which may still be opening: SYNC
    // until it answers, then the connect request; the port it hands out,
    // acknowledged, or 0.
    uint16_t connectWhenOpen(uint16_t connectPort, const std::string& name) {
        Bytes answer;
        const auto end =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::withinTestTime(kOpenMs));
        while (answer.empty() && std::chrono::steady_clock::now() < end) {
            tx.send(connectPort, msg(rdp::kSync, 0));
            answer = tx.recv(100);
        }
        check(hex(answer) == hex(msg(rdp::kAck, 0)), unequal(hex(answer), hex(msg(rdp::kAck, 0))) + " after a SYNC");
        exchange(connectPort, msg(rdp::kData, 1, connectMessage(1, 0, name)), msg(rdp::kAck, 1));
        const uint16_t port = takeReply(connectPort, name);
        if (port != 0) acknowledge(port);
        return port;
    }
    // connectWhenOpen, quiet: the port, or 0 when an answer was wrong or
    // missing.
    uint16_t connectQuietly(uint16_t connectPort, const std::string& name) {
        quiet = true;
        answered = true;
        const uint16_t port = connectWhenOpen(connectPort, name);
        quiet = false;
        return answered ? port : 0;
    }
    // Before connecting again: what the frame sent on the connection it gave
    // up is dropped, and its last message forgotten.
    void forget() {
        while (!rx.recv(0).empty()) {
        }
        while (!tx.recv(0).empty()) {
        }
        lastDataFrom = lastDataNumber = 0;
        link = 0;
    }
    // The connect request on a connect port, acknowledged by the port.
    void request(uint16_t connectPort, const std::string& name) {
        exchange(connectPort, msg(rdp::kSync, 0), msg(rdp::kAck, 0));
        exchange(connectPort, msg(rdp::kData, 1, connectMessage(1, 0, name)), msg(rdp::kAck, 1));
    }
    // The frame's reply on the receive port (SYNC, then the data), each
    // acknowledged: the port it names, 0 when none came.
    uint16_t takeReply(uint16_t connectPort, const std::string& name, int ms = kAnswerMs) {
        uint16_t from = 0;
        Bytes sync = rx.recv(ms, &from);
        if (sync.empty()) return 0;
        check(hex(sync) == hex(msg(rdp::kSync, 0)), unequal(hex(sync), hex(msg(rdp::kSync, 0))));
        check(from == connectPort + 1, "reply from port " + std::to_string(from));
        rx.send(from, msg(rdp::kAck, 0));
        int ackDelayMs = 0;
        if (lateReplies > 0) {
            --lateReplies;
            ackDelayMs = lateReplyMs;
        }
        const Bytes data = takeData(connectPort + 1, ms, ackDelayMs);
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
    // The acknowledgement on the panel's new link (request type 3).
    void acknowledge(uint16_t port) {
        link = port;
        exchange(port, msg(rdp::kSync, 0), msg(rdp::kAck, 0));
        exchange(port, msg(rdp::kData, nextNumber, connectMessage(3, port, "", false)), msg(rdp::kAck, nextNumber));
        ++nextNumber;
    }
    uint16_t connect(uint16_t connectPort, const std::string& name, bool ack = true) {
        request(connectPort, name);
        const uint16_t port = takeReply(connectPort, name);
        if (ack && port) acknowledge(port);
        return port;
    }
    // One data message on the link, acknowledged.
    void sendOnLink(const Bytes& payload) {
        exchange(link, msg(rdp::kData, nextNumber, payload), msg(rdp::kAck, nextNumber));
        ++nextNumber;
    }
    // A panel data object sent on the link, and the frame's answer to it.
    // The EIC login of the connected panel (event 1206 to the resource
    // manager), which lets its sets reach the system configuration; the
    // frame's token-17 answer.
    Bytes loginAsEIC() {
        CpiEventData login(1206, CDeviceID(kDIDSystem, 7, 0, 0));
        login.mReturnID = 0x1206;
        return call(login);
    }
    Bytes call(CpiData& message) {
        send(message);
        return takeFromLink();
    }
    // A panel data object sent on the link (acknowledged), answered or not.
    void send(CpiData& message) {
        Bytes wire(1024);
        wire.resize(message.streamOut(wire.data(), static_cast<uint32_t>(wire.size())));
        sendOnLink(wire);
    }
    // The next data message of the frame on the receive port (a SYNC before
    // it is answered), acknowledged: its payload.
    Bytes takeFromLink(int ms = kAnswerMs) {
        const Bytes d = takeData(link + 1, ms);
        return d.size() < 4 ? Bytes{} : Bytes(d.begin() + 4, d.end());
    }
    // The frame's next data message on the receive port, whole, or what came
    // in its place when shorter than a header (empty when nothing came). The
    // frame sends a SYNC or a message again when its acknowledgement is late,
    // as a loaded machine makes it: each is acknowledged again and passed over.
    Bytes takeData(uint16_t expectedFrom, int ms, int ackDelayMs = 0) {
        for (;;) {
            uint16_t from = 0;
            Bytes d = rx.recv(ms, &from);
            if (d.size() < 4) return d;
            const uint16_t type = rdp::getU16(d.data());
            const uint16_t number = rdp::getU16(d.data() + 2);
            const bool repeat = type == rdp::kData && from == lastDataFrom && number == lastDataNumber;
            if (!repeat) check(from == expectedFrom, "data from port " + std::to_string(from));
            if (type == rdp::kData && !repeat && ackDelayMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(ackDelayMs));
            rx.send(from, msg(rdp::kAck, type == rdp::kSync ? 0 : number));
            if (type == rdp::kSync && from == lastDataFrom) lastDataNumber = 0;
            if (type != rdp::kData || repeat) continue;
            lastDataFrom = from;
            lastDataNumber = number;
            return d;
        }
    }
    uint16_t lastDataFrom = 0, lastDataNumber = 0;  // the data message last taken
};

}  // namespace rdptest
