// Helpers of the RDP and panel-link tests: raw UDP sockets on 127.0.0.1
// playing panels, relays and forgers, the ports of this test process, and a
// report sink that keeps the texts.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/ObjMap.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "nv/PISubscriptionData.h"
#include "tests/support/TestSupport.h"

namespace rdptest {

using Bytes = std::vector<uint8_t>;

inline Bytes msg(uint16_t type, uint16_t number, Bytes payload = {}) {
    Bytes b(4);
    rdp::putHeader(b.data(), type, number);
    b.insert(b.end(), payload.begin(), payload.end());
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
    // The next datagram within the time, and its sender's port; empty and
    // port 0 on time-out.
    Bytes recv(int ms, uint16_t* from = nullptr) const {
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

}  // namespace rdptest
