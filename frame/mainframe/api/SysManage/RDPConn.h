// The reliable datagram link to the control panels (RDP) over a pair of UDP
// sockets: every data message carries a 16-bit number and is acknowledged,
// resent a bounded number of times, refused or held off by the receiver.
// Stop-and-wait: one message in flight per direction.
//
// Server role (every connection of the frame): the receive socket is bound
// to the even port N, the send socket to N + 1. The peer is fixed by
// setDestinationInetAddr: its data arrives on N and is acknowledged from N;
// the frame's data leaves N + 1 for the peer's port + 1, whose replies come
// back to N + 1. Datagrams from anywhere else are dropped unanswered.
// Client role (the panel's side): send socket on even P, receive on P + 1.
//
// No thread of its own: read runs on the owner's task and write on others;
// the receive lock covers a whole read with its replies, the send lock a
// whole reliable send.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "frame/runtime/ReportFacility.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/mainframe/api/SysManage/RDPMessage.h"
#include "frame/mainframe/api/SysManage/UDPSocket.h"
#include "frame/runtime/Stopwatch.h"

class CConsoleIO;

// The mechanism both connection classes share; its variant says which
// class it is (their reports and behaviour differ in small points).
class CRDPLink : public CNetworkConn {
public:
    ~CRDPLink() override;

    int open() override;
    int close() override;
    // The payload length; -4 null payload, -2 over 1024 bytes, -1 failure.
    int write(const void* payload, int length) override;
    // The payload length of the next data message, 0 when nothing was taken,
    // negative on failure (-3 peer lost, -2 caller's buffer too small).
    int read(void* buffer, int length) override;
    int reopen() override;
    bool isReadReady() override { return mRecvSock.isReadReady(); }
    bool isWriteReady() override { return mSendSock.isWriteReady(); }
    void setRecvTimeout(int milliseconds) override;
    void setSendTimeout(int milliseconds) override;
    bool isTxEmpty() override { return true; }

    // Even ports only: -1 and "portNum (%d) is not even!" for an odd one.
    int setLocalPortNumber(uint16_t port) override;
    void setRetryCount(int count) { mRetryCount = count; }
    int getRetryCount() const { return mRetryCount; }

    // One data message with retransmission, no SYNC; the caller holds the
    // send lock. Up to 1496 payload bytes.
    int rdpSendTo(const void* payload, int length);
    // The SYNC exchange; 0 or -1. The caller holds the send lock.
    int rdpSync();

    // Where the connection's failure reports go; null: nowhere (the default).
    void setReportInterface(CReportInterface* sink) { mReport = sink ? sink : &mNoReports; }
    int getInstance() const { return mInstance; }
    bool isLatched() const { return mLatched.load(); }
    // A pooled connection forgets the latch of its last peer.
    void clearLatch() { mLatched = false; }
    // A latched write in progress gives up after its current try (as after
    // close), so that its owner can return the connection.
    void endLatchedWrites() { mOpen = false; }
    // The ports the two sockets are bound to (0 while closed).
    uint16_t getRecvPort() const { return mRecvSock.getBoundPort(); }
    uint16_t getSendPort() const { return mSendSock.getBoundPort(); }

protected:
    enum eVariant { kConn, kRequest };
    CRDPLink(bool server, eVariant variant);

    const char* className() const { return mVariant == kConn ? "CRDPConn" : "CRDPRequestConn"; }
    void say(int level, const char* operation, const char* format, ...) __attribute__((format(printf, 4, 5)));
    void resetSequences();
    // Waits up to the send time-out for a datagram from the send address on
    // the send socket, dropping others: its size (oversized: more than the
    // buffer), 0 on time-out, -1 on a read error.
    int awaitReply(CRDPReply& reply);
    int sendReliably(const uint8_t* message, int size, uint16_t& number, bool sync);
    bool isRecentlyAcked(uint16_t candidate, uint16_t current) const;
    void recordRecvTimer();
    void recordSendTimer();
    virtual bool isConnected() { return true; }
    // A read that brought no datagram (n: 0 time-out, or the socket's
    // error): what read answers. Called without the receive lock.
    virtual int emptyRead(int n) = 0;
    // What the receiver keeps of a sender's sequence (rdpReceiveStep): the
    // last accepted number, and the one before the last SYNC.
    struct Received {
        uint16_t last = 0;
        uint16_t beforeSync = 0;
    };
    // This datagram's sender's sequence; forgetting starts every sender
    // again (both under the receive lock).
    virtual Received& receivedFor(const ws::sockaddr_in& sender) = 0;
    virtual void forgetReceived() { mReceived = Received{}; }
    // Server role of a connection: whether the datagram is from the peer.
    virtual bool acceptSender(const ws::sockaddr_in& sender, const uint8_t* datagram, int length) = 0;

    const eVariant mVariant;
    int mRetryCount = rdp::kDefaultRetries;
    bool mSendHoldoff = false;
    bool mRecvHoldoff = false;
    uint8_t mSendBuf[rdp::kMaxDatagram] = {};
    uint8_t mRecvBuf[rdp::kMaxDatagram] = {};
    uint8_t mReplyBuf[rdp::kMaxDatagram] = {};
    // The peer's sequence (CRDPConn), touched under the receive lock; a
    // reset from another task is passed on through mForgetRecv.
    Received mReceived;
    std::atomic<bool> mForgetRecv{false};
    std::atomic<uint16_t> mSendSeq{0};
    // Data messages acknowledged since the last SYNC, up to the window in
    // which a NAK naming one of them is taken as late (send lock).
    static constexpr int kRecentWindow = 64;
    int mAckedSinceSync = 0;
    CSemaphore mRecvLock{1, 1};
    CSemaphore mSendLock{1, 1};
    CUDPSocket mRecvSock;
    CUDPSocket mSendSock;
    std::atomic<bool> mLatched{false};
    std::atomic<bool> mOpen{false};
    std::atomic<int> mKeepAlive{rdp::kKeepAliveCount};
    ws::sockaddr_in mSendAddr{};
    CReportInterface mNoReports;
    CReportInterface* mReport = &mNoReports;
    int mInstance = 0;
    std::atomic<uint32_t> mSuccesses{0};
    std::atomic<uint32_t> mRetries{0};
    std::mutex mTimerLock;
    CStopwatchStats mRecvTimer;
    CStopwatchStats mSendTimer;
};

class CRDPConn : public CRDPLink {
public:
    // server: true for the frame's side.
    explicit CRDPConn(bool server);
    ~CRDPConn() override;

    int open() override;
    int close() override;

    // Fixes the peer (the panel's even send port): replies and data go to
    // it, and datagrams from anywhere else are dropped. Resets both numbers.
    int setDestinationInetAddr(const ws::sockaddr_in* address) override;
    // The fixed peer (server role) or the send socket's destination.
    void getDestinationInetAddr(ws::sockaddr_in* address) const override;
    bool isConnected() override;

    uint32_t getSuccesses() const { return mSuccesses.load(); }
    uint32_t getRetries() const { return mRetries.load(); }
    void clearStatistics() {
        mSuccesses = 0;
        mRetries = 0;
    }
    int getKeepAliveCount() const { return mKeepAlive.load(); }

    // The state text; both timers' statistics start again after it.
    std::string stateText();

    // Every connection's state text on the console.
    static void printAllStates(CConsoleIO* console);
    // "RDP Connection Tests": 1 dumps the states, 2 flips the connect and
    // disconnect reports, x leaves (true).
    static bool testMenu(CConsoleIO* console);
    static bool getReportOnConnect() { return sReportConnects.load(); }
    static void setReportOnConnect(bool on) { sReportConnects = on; }
    static int getConnectionCount();

private:
    Received& receivedFor(const ws::sockaddr_in&) override { return mReceived; }
    bool acceptSender(const ws::sockaddr_in& sender, const uint8_t* datagram, int length) override;
    int emptyRead(int n) override;
    void reportConnect(const char* what);

    bool mConnected = true;
    bool mReportTimeouts = true;
    DWORD mLastDropReport = 0;
    bool mDropReported = false;
    ws::sockaddr_in mRecvFrom{};  // client role: the server's port + 1

    static std::atomic<bool> sReportConnects;
};

// The reduced link of the connect ports: blocking reads, replies to every
// sender, one last accepted number per sender; no keep-alive, no timers.
class CRDPRequestConn : public CRDPLink {
public:
    // The even local port; 40 ms acknowledgement wait, 5 tries.
    explicit CRDPRequestConn(uint16_t port);

    // The send socket is aimed at the peer's port + 1; the next write
    // synchronises.
    int setDestinationInetAddr(const ws::sockaddr_in* address) override;
    // The sender of the last datagram read.
    void getDestinationInetAddr(ws::sockaddr_in* address) const override;
    void getLocalInetAddr(ws::sockaddr_in* address) const;

    static constexpr int kSenders = 8;

private:
    Received& receivedFor(const ws::sockaddr_in& sender) override;
    void forgetReceived() override;
    bool acceptSender(const ws::sockaddr_in& sender, const uint8_t* datagram, int length) override;
    int emptyRead(int n) override;

    struct Sender {
        uint32_t address = 0;
        uint16_t port = 0;
        Received received;
        uint32_t used = 0;  // 0: free
    };
    Sender mSenders[kSenders];
    uint32_t mUseCounter = 0;
};
