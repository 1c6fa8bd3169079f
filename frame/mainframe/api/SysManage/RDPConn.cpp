#include "frame/mainframe/api/SysManage/RDPConn.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "frame/runtime/MenuTree.h"

namespace {

const uint8_t kSyncMessage[rdp::kHeaderSize] = {0, rdp::kSync, 0, 0};

// The connections that the state dump walks.
std::mutex& listLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}
std::vector<CRDPConn*>& connections() {
    static std::vector<CRDPConn*>* list = new std::vector<CRDPConn*>();
    return *list;
}

std::atomic<int> sConnInstances{0};
std::atomic<int> sRequestInstances{0};

ws::sockaddr_in withPort(const ws::sockaddr_in& address, uint16_t port) {
    ws::sockaddr_in a = address;
    a.sin_port = ws::htons(port);
    return a;
}

bool isZero(const ws::sockaddr_in& a) { return a.sin_addr.s_addr == 0 || a.sin_port == 0; }

// "m/d/yyyy h:m:s.ms" in UTC, numbers without leading zeros.
void utcStamp(char* text, size_t size) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm t{};
    gmtime_r(&seconds, &t);
    std::snprintf(text, size, "%d/%d/%d %d:%d:%d.%ld", t.tm_mon + 1, t.tm_mday, t.tm_year + 1900, t.tm_hour,
                  t.tm_min, t.tm_sec, ms);
}

}  // namespace

// ---- The shared link ---------------------------------------------------------

CRDPLink::CRDPLink(bool server, eVariant variant) : CNetworkConn(server), mVariant(variant) {
    mInstance = variant == kConn ? sConnInstances++ : sRequestInstances++;
}

CRDPLink::~CRDPLink() {
    mSendSock.close();
    mRecvSock.close();
}

void CRDPLink::say(int level, const char* operation, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    mReport->report(level, "%s[%d]::%s(): %s", className(), mInstance, operation, text);
}

void CRDPLink::resetSequences() {
    mSendSeq = 0;
    mForgetRecv = true;
}

void CRDPLink::setRecvTimeout(int milliseconds) {
    CNetworkConn::setRecvTimeout(milliseconds);
    mRecvSock.setRecvTimeout(milliseconds);
}

void CRDPLink::setSendTimeout(int milliseconds) {
    CNetworkConn::setSendTimeout(milliseconds);
    mSendSock.setRecvTimeout(milliseconds);
}

int CRDPLink::setLocalPortNumber(uint16_t port) {
    if (port % 2 != 0) {
        say(kReportError, "setLocalPortNumber", "portNum (%d) is not even!", port);
        return -1;
    }
    CNetworkConn::setLocalPortNumber(port);
    const uint16_t recvPort = mServer ? port : static_cast<uint16_t>(port + 1);
    const uint16_t sendPort = mServer ? static_cast<uint16_t>(port + 1) : port;
    mRecvSock.setLocalPortNumber(recvPort);
    mSendSock.setLocalPortNumber(sendPort);
    return 0;
}

int CRDPLink::open() {
    int r = mSendSock.open();
    if (r != 0) {
        say(kReportError, "open", "cannot open the send port!");
        return r;
    }
    r = mRecvSock.open();
    if (r != 0) {
        say(kReportError, "open", "cannot open the receive port!");
        resetSequences();
        if (mRecvSock.close() != 0) say(kReportError, "open", "cannot close the receive port!");
        return r;
    }
    mOpen = true;
    return 0;
}

int CRDPLink::close() {
    // Marked first, so that a latched write in progress gives up.
    mOpen = false;
    resetSequences();
    int result = 0;
    if (mSendSock.close() != 0) {
        say(kReportError, "close", "cannot close the send port!");
        result = -1;
    }
    if (mRecvSock.close() != 0) {
        say(kReportError, "close", "cannot close the receive port!");
        result = -1;
    }
    return result;
}

int CRDPLink::reopen() {
    resetSequences();
    int r = mRecvSock.reopen();
    if (r == 0) r = mSendSock.reopen();
    mOpen = r == 0;
    return r;
}

void CRDPLink::recordRecvTimer() {
    std::lock_guard<std::mutex> g(mTimerLock);
    mRecvTimer.stop(mRecvTimer.getCount() + 1);
    mRecvTimer.start();
}

void CRDPLink::recordSendTimer() {
    std::lock_guard<std::mutex> g(mTimerLock);
    mSendTimer.stop(mSendTimer.getCount() + 1);
    mSendTimer.start();
}

int CRDPLink::write(const void* payload, int length) {
    if (!payload) {
        say(kReportError, "write", "buffer address is zero!");
        return -4;
    }
    if (length > rdp::kMaxWrite) {
        say(kReportError, "write", "too much data!");
        return -2;
    }
    char dotted[16];
    if (mVariant == kConn) {
        if (mRemoteAddr.sin_port == 0) {
            say(kReportError, "write", "remote port is zero!");
            return -1;
        }
        if (mRemoteAddr.sin_addr.s_addr == 0) {
            say(kReportError, "write", "remote address is zero!");
            return -1;
        }
    }
    CSyncGuard guard(mSendLock, INFINITE);
    if (mSendSeq == 0) {
        int synced = rdpSync();
        // Latched, the SYNC that opens the exchange is delivered at any
        // price too: a write that gave up here would lose its message.
        while (synced != 0 && mLatched && mOpen) synced = rdpSync();
        if (synced != 0) {
            if (mVariant == kConn)
                say(kReportError, "write", "Unable to deliver SYNC to %s:%d", rdpDotted(mSendAddr, dotted),
                    getSinPort(&mRemoteAddr));
            return -1;
        }
        mSendSeq = 1;
        mAckedSinceSync = 0;
    }
    int r = rdpSendTo(payload, length);
    // A latched connection delivers at any price, while it stays open.
    while (r < 0 && mLatched && mOpen) r = rdpSendTo(payload, length);
    if (r < 0) {
        mSendSeq = 0;
        const ws::sockaddr_in& to = mVariant == kConn ? mRemoteAddr : mSendAddr;
        say(kReportError, "write", "Error sending to %s:%d", rdpDotted(to, dotted), getSinPort(&to));
        return r;
    }
    mSendSeq = rdp::nextSequence(mSendSeq);
    if (mAckedSinceSync < kRecentWindow) ++mAckedSinceSync;
    return length;
}

int CRDPLink::awaitReply(CRDPReply& reply) {
    const DWORD start = GetTickCount();
    bool lastLook = false;
    for (;;) {
        int wait = mSendTimeout;
        if (mSendTimeout >= 0) {
            // Past the deadline the socket is still looked at once: a reply
            // that came in time is not lost to a thread that ran late.
            const int spent = static_cast<int>(GetTickCount() - start);
            if (spent >= mSendTimeout) {
                if (lastLook) return 0;
                lastLook = true;
            }
            wait = std::max(0, mSendTimeout - spent);
        }
        mSendSock.setRecvTimeout(wait);
        const int n = mSendSock.read(mReplyBuf, sizeof mReplyBuf);
        const bool oversized = mSendSock.wasOversized();
        ws::sockaddr_in from{};
        mSendSock.getDestinationInetAddr(&from);
        // The read aimed the socket at the replier: back to the peer.
        mSendSock.setDestinationInetAddr(&mSendAddr);
        if (n == 0) return 0;
        if (n < 0 && !oversized) return -1;
        reply = rdpCheckReply(mReplyBuf, n, oversized, sameInetAddr(from, mSendAddr));
        if (reply.kind != CRDPReply::kForeign) return oversized ? rdp::kMaxDatagram + 1 : n;
    }
}

bool CRDPLink::isRecentlyAcked(uint16_t candidate, uint16_t current) const {
    uint16_t n = current;
    for (int k = 0; k < mAckedSinceSync; ++k) {
        n = n <= 1 ? 65535 : static_cast<uint16_t>(n - 1);
        if (n == candidate) return true;
    }
    return false;
}

int CRDPLink::rdpSendTo(const void* payload, int length) {
    if (!payload) {
        say(kReportError, "rdpSendTo", "buffer address is zero!");
        return -4;
    }
    if (length < 0) {
        say(kReportError, "rdpSendTo", "size of data is negative!");
        return -2;
    }
    if (length > rdp::kMaxPayload) {
        say(kReportError, "rdpSendTo", "too much data!");
        return -2;
    }
    rdp::putHeader(mSendBuf, rdp::kData, mSendSeq);
    std::memcpy(mSendBuf + rdp::kHeaderSize, payload, static_cast<size_t>(length));
    uint16_t number = mSendSeq;
    const int r = sendReliably(mSendBuf, length + rdp::kHeaderSize, number, false);
    mSendSeq = number;
    return r < 0 ? r : length;
}

int CRDPLink::rdpSync() {
    if (mRemoteAddr.sin_addr.s_addr == 0) {
        say(kReportError, "rdpSync", "local IP address is zero!");
        return -1;
    }
    uint16_t number = 0;
    return sendReliably(kSyncMessage, rdp::kHeaderSize, number, true) < 0 ? -1 : 0;
}

// The exchange of rdpSendTo (sync false) and of rdpSync: transmit, wait for
// the reply from the send address, act on it, until acknowledged or out of
// tries. number is the message's; a NAK of another number replaces it.
int CRDPLink::sendReliably(const uint8_t* message, int size, uint16_t& number, bool sync) {
    const bool request = mVariant == kRequest;
    const char* op = sync ? "rdpSync" : "rdpSendTo";
    char dotted[16];
    const char* to = rdpDotted(mSendAddr, dotted);
    const int port = getSinPort(&mRemoteAddr);
    int tries = mRetryCount;
    int holdoffs = 4 * mRetryCount;
    bool transmit = true;
    for (;;) {
        if (transmit) {
            const int w = mSendSock.write(message, size);
            if (w < 0 && !(sync && request)) {
                if (sync)
                    say(kReportError, op, "Error sending SYNC message to %s:%d", to, port);
                else
                    say(kReportError, op, "Error writing to %s:%d", to, port);
                return sync ? -1 : w;
            }
            if (w == 0) {
                say(kReportError, op, "cannot write to port!");
            } else if (w < size) {
                say(kReportError, op, "not all the data was written!");
                transmit = false;
            } else {
                --tries;
                recordSendTimer();
                transmit = false;
            }
        }
        if (!transmit) {
            CRDPReply reply;
            int n = awaitReply(reply);
            if (n < 0 && sync && request) {
                n = 1;  // a failed read counts as a reply of the wrong size
                reply.kind = CRDPReply::kWrongSize;
            }
            if (n < 0) {
                if (request)
                    say(kReportError, op, "Could not perform a read (%s)", to);
                else if (sync)
                    say(kReportError, op, "Error reading the RDP Ack from %s:%d", to, port);
                else
                    say(kReportError, op, "Error reading RDP acknowledge from %s:%d", to, port);
                return -1;
            }
            if (n == 0) {
                transmit = true;
                if (request)
                    say(kReportError, op, "Timeout from remote end (%s)", to);
                else if (sync)
                    say(kReportError, op, "Timeout reading Ack from %s:%d, %s", to, port,
                        tries > 0 ? "retrying" : "retries exhausted!");
                else if (tries < mRetryCount - 1)
                    say(kReportError, op, "Timeout reading Ack #%d from %s:%d, %s", number, to, port,
                        tries > 0 ? "retrying" : "retries exhausted!");
            } else if (reply.kind == CRDPReply::kWrongSize) {
                say(kReportError, op, "Received data is not the size of an Ack from %s:%d", to, port);
            } else if (reply.kind == CRDPReply::kAck && reply.number == number) {
                break;
            } else if (reply.kind == CRDPReply::kAck) {
                say(kReportError, op, "Ack sequence number is incorrect: Expected %d, Received %d from %s:%d", number,
                    reply.number, to, port);
            } else if (sync) {
                say(kReportError, op, "Unrecognized message from %s:%d", to, port);
            } else if (reply.kind == CRDPReply::kHoldoff && reply.number == number) {
                ++tries;
                if (--holdoffs <= 0) {
                    tries = 0;
                    say(kReportWarning, op, "Holdoff count has reached zero for %s:%d", to, port);
                }
            } else if (reply.kind == CRDPReply::kHoldoff) {
                if (!request)
                    say(kReportError, op, "Holdoff sequence number is incorrect: Expected %d, Received %d from %s:%d",
                        number, reply.number, to, port);
            } else if (reply.kind == CRDPReply::kNak && reply.number == number) {
                say(kReportWarning, op, "An RDP Nak was received from %s:%d", to, port);
                transmit = true;
            } else if (reply.kind == CRDPReply::kNak && reply.number == rdp::nextSequence(number)) {
                // The receiver expects the next one: it holds this message,
                // whose ACK was lost.
                break;
            } else if (reply.kind == CRDPReply::kNak && isRecentlyAcked(reply.number, number)) {
                // A late NAK about an earlier message (the network reordered
                // it): adopting it would send this message under a number
                // the receiver already holds, and lose it.
            } else if (reply.kind == CRDPReply::kNak) {
                say(kReportError, op, "Nak sequence number is incorrect: Expected %d, Received %d from %s:%d", number,
                    reply.number, to, port);
                number = reply.number;
                mAckedSinceSync = 0;
                rdp::putHeader(mSendBuf, rdp::kData, number);
                transmit = true;
            } else {
                say(kReportError, op, "Unrecognized message from %s:%d", to, port);
            }
        }
        if (tries <= 0) {
            if (sync || request) say(kReportError, op, "The retries have expired (%s)", to);
            return -1;
        }
    }
    if (sync) {
        recordRecvTimer();
        return 0;
    }
    if (mServer && !request) {
        mKeepAlive = rdp::kKeepAliveCount;
        recordRecvTimer();
    }
    if (!request) {
        const int retransmissions = mRetryCount - tries - 1;
        if (retransmissions == 0)
            ++mSuccesses;
        else if (retransmissions > 0)
            mRetries += static_cast<uint32_t>(retransmissions);
    }
    return size;
}

int CRDPLink::read(void* buffer, int length) {
    if (!buffer) {
        say(kReportError, "read", "buffer address is zero!");
        return -4;
    }
    if (mLocalAddr.sin_port == 0) {
        say(kReportError, "read", "local port is zero!");
        return -1;
    }
    int result = 0;
    {
        CSyncGuard guard(mRecvLock, INFINITE);
        // The receive time-out bounds the whole wait: datagrams that take
        // nothing (above all foreign ones) never extend it.
        const DWORD start = GetTickCount();
        for (;;) {
            int wait = mRecvTimeout;
            if (mRecvTimeout >= 0) wait = std::max(0, mRecvTimeout - static_cast<int>(GetTickCount() - start));
            mRecvSock.setRecvTimeout(wait);
            int n = mRecvSock.read(mRecvBuf, sizeof mRecvBuf);
            const bool oversized = mRecvSock.wasOversized();
            if (oversized) n = rdp::kMaxDatagram;
            if (mForgetRecv.exchange(false)) forgetReceived();
            if (n <= 0) {
                result = n;
                break;
            }
            ws::sockaddr_in sender{};
            mRecvSock.getDestinationInetAddr(&sender);
            const bool fromPeer = acceptSender(sender, mRecvBuf, n);
            Received& received = receivedFor(sender);
            const CRDPReceiveStep step = rdpReceiveStep(received.last, mRecvHoldoff, mRecvBuf, n, oversized, fromPeer,
                                                        length, &received.beforeSync);
            if (step.action == CRDPReceiveStep::kDrop) continue;
            if (step.latch) {
                mLatched = true;
                char dotted[16];
                std::printf("****** RDP_LATCH received by %s from %s port:%d\n", className(),
                            rdpDotted(sender, dotted), getSinPort(&sender));
                std::fflush(stdout);
            }
            if (step.report) say(kReportError, "read", "%s", step.report);
            if (step.reply) {
                if (mRecvSock.write(step.replyBytes, rdp::kHeaderSize) != rdp::kHeaderSize) {
                    say(kReportError, "read", "error sending response!");
                    return -1;
                }
                if (mVariant == kConn) recordSendTimer();
            }
            if (step.action == CRDPReceiveStep::kContinue) continue;
            if (step.action == CRDPReceiveStep::kTooSmall) return -2;
            if (step.action == CRDPReceiveStep::kHeldOff) return 0;
            std::memcpy(buffer, mRecvBuf + rdp::kHeaderSize, static_cast<size_t>(step.payloadLength));
            return step.payloadLength;
        }
    }
    return emptyRead(result);
}

// ---- CRDPConn ----------------------------------------------------------------

std::atomic<bool> CRDPConn::sReportConnects{false};

CRDPConn::CRDPConn(bool server) : CRDPLink(server, kConn) {
    std::lock_guard<std::mutex> g(listLock());
    connections().push_back(this);
}

CRDPConn::~CRDPConn() {
    std::lock_guard<std::mutex> g(listLock());
    auto& list = connections();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

int CRDPConn::getConnectionCount() {
    std::lock_guard<std::mutex> g(listLock());
    return static_cast<int>(connections().size());
}

int CRDPConn::open() {
    const int r = CRDPLink::open();
    if (r != 0 || !mServer) return r;
    {
        std::lock_guard<std::mutex> g(mTimerLock);
        mRecvTimer.reset();
        mSendTimer.reset();
    }
    mKeepAlive = rdp::kKeepAliveCount;
    reportConnect(" RDP Conn opened\n");
    return 0;
}

int CRDPConn::close() {
    const int r = CRDPLink::close();
    if (mServer) {
        {
            std::lock_guard<std::mutex> g(mTimerLock);
            mRecvTimer.stop(mRecvTimer.getCount() + 1);
        }
        reportConnect(" RDP Conn closed\n");
    }
    return r;
}

void CRDPConn::reportConnect(const char* what) {
    if (!sReportConnects) return;
    char stamp[48];
    utcStamp(stamp, sizeof stamp);
    const std::string state = stateText();
    std::printf("%s%s%s", stamp, what, state.c_str());
    std::fflush(stdout);
}

int CRDPConn::setDestinationInetAddr(const ws::sockaddr_in* address) {
    if (!address) {
        say(kReportError, "setDestinationInetAddr", "socket address is zero!");
        return -1;
    }
    if (CNetworkConn::setDestinationInetAddr(address) != 0) {
        say(kReportError, "setDestinationInetAddr", "cannot set the destination address!");
        return -1;
    }
    const uint16_t port = getSinPort(address);
    const ws::sockaddr_in plusOne = withPort(*address, static_cast<uint16_t>(port + 1));
    if (mServer) {
        if (mRecvSock.setDestinationInetAddr(address) != 0) {
            say(kReportError, "setDestinationInetAddr", "cannot set the receive address for server!");
            return -1;
        }
        mSendAddr = plusOne;
        if (mSendSock.setDestinationInetAddr(&mSendAddr) != 0) {
            say(kReportError, "setDestinationInetAddr", "cannot set the send address for server!");
            return -1;
        }
    } else {
        mSendAddr = *address;
        if (mSendSock.setDestinationInetAddr(&mSendAddr) != 0) {
            say(kReportError, "setDestinationInetAddr", "cannot set the send address for client!");
            return -1;
        }
        mRecvFrom = plusOne;
        if (mRecvSock.setDestinationInetAddr(&mRecvFrom) != 0) {
            say(kReportError, "setDestinationInetAddr", "cannot set the receive address for client!");
            return -1;
        }
    }
    resetSequences();
    return 0;
}

void CRDPConn::getDestinationInetAddr(ws::sockaddr_in* address) const {
    if (!address) {
        const_cast<CRDPConn*>(this)->say(kReportError, "getDestinationInetAddr", "socket address is zero!");
        return;
    }
    *address = mServer ? mRemoteAddr : mSendAddr;
}

bool CRDPConn::acceptSender(const ws::sockaddr_in& sender, const uint8_t* datagram, int length) {
    char dotted[16];
    if (!mServer) {
        if (sameInetAddr(sender, mRecvFrom)) return true;
        if (length >= rdp::kHeaderSize && rdp::getU16(datagram) == rdp::kData)
            mReport->report(kReportWarning,
                            "WARNING: CRDPConn[%d]::read(): Received data from port %d, listening for port %d",
                            mInstance, getSinPort(&sender), getSinPort(&mRemoteAddr));
        return false;
    }
    // The peer is the one the connect exchange named; anyone else is
    // dropped without changing anything, and reported at most once a second.
    if (isZero(mRemoteAddr) || !sameInetAddr(sender, mRemoteAddr)) {
        const DWORD now = GetTickCount();
        if (!mDropReported || now - mLastDropReport >= 1000) {
            mDropReported = true;
            mLastDropReport = now;
            say(kReportWarning, "read", "datagram from %s:%d dropped", rdpDotted(sender, dotted),
                getSinPort(&sender));
        }
        return false;
    }
    mKeepAlive = rdp::kKeepAliveCount;
    recordRecvTimer();
    if (getSinPort(&sender) % 2 != 0)
        say(kReportWarning, "read", "Client's send port (%d) is not even-numbered!", getSinPort(&sender));
    return true;
}

int CRDPConn::emptyRead(int n) {
    if (isConnected()) {
        mConnected = true;
        return n;
    }
    if (mConnected) {
        say(kReportWarning, "read", "device not connected!");
        mConnected = false;
    }
    return -3;
}

bool CRDPConn::isConnected() {
    if (mLatched) return true;
    if (isZero(mRemoteAddr)) return false;
    char dotted[16];
    if (mServer) {
        int count = mKeepAlive.load();
        if (count > 0) {
            // The writer may restart the count meanwhile; that wins.
            if (mKeepAlive.compare_exchange_strong(count, count - 1)) --count;
            if (count == 0)
                say(kReportWarning, "isConnected", "Keep-alive check expired (%s:%d)",
                    rdpDotted(mRemoteAddr, dotted), getSinPort(&mRemoteAddr));
        }
        return count != 0;
    }
    // Client role: probe the server with the current send number.
    CSyncGuard guard(mSendLock, INFINITE);
    const char* to = rdpDotted(mSendAddr, dotted);
    const int port = getSinPort(&mRemoteAddr);
    const uint16_t number = mSendSeq;
    uint8_t probe[rdp::kHeaderSize];
    rdp::putHeader(probe, rdp::kProbe, number);
    int tries = mRetryCount;
    bool transmit = true;
    bool connected = false;
    bool firstTimeout = true;
    while (!connected) {
        if (transmit) {
            const int w = mSendSock.write(probe, rdp::kHeaderSize);
            if (w < 0) {
                say(kReportError, "isConnected", "Write failed on %s:%d", to, port);
                break;
            }
            if (w == 0) {
                say(kReportError, "isConnected", "cannot write to port!");
                if (tries <= 0) break;
                continue;
            }
            if (w < rdp::kHeaderSize) {
                say(kReportError, "isConnected", "not all the data was written!");
            } else {
                --tries;
                recordSendTimer();
            }
            transmit = false;
        }
        CRDPReply reply;
        const int n = awaitReply(reply);
        if (n < 0) {
            say(kReportError, "isConnected", "Error while reading Ack from %s:%d", to, port);
            break;
        }
        if (n == 0) {
            if (mRecvSock.isReadReady()) {
                say(kReportInfo, "isConnected", "Detected new read data from %s:%d", to, port);
                connected = true;
                break;
            }
            if (!firstTimeout && mReportTimeouts)
                say(kReportError, "isConnected", "Timeout reading Ack from %s:%d, %s", to, port,
                    tries > 0 ? "retrying" : "retries exhausted!!");
            firstTimeout = false;
            if (tries <= 0) break;
            transmit = true;
        } else if (reply.kind == CRDPReply::kWrongSize) {
            say(kReportError, "isConnected", "Received data is not the size of an Ack from %s:%d", to, port);
        } else if (reply.kind == CRDPReply::kAck && reply.number == number) {
            recordRecvTimer();
            connected = true;
        } else if (reply.kind == CRDPReply::kAck) {
            say(kReportError, "isConnected", "The Ack sequence number is incorrect from %s:%d", to, port);
        } else {
            say(kReportError, "isConnected", "Unexpected message from %s:%d", to, port);
        }
    }
    mReportTimeouts = tries > 0;
    return connected;
}

std::string CRDPConn::stateText() {
    char line[400];
    char local[16], remote[16], send[16];
    std::string text;
    std::snprintf(line, sizeof line, "CRDPConn[%d] %slatched.\n", mInstance, mLatched ? "" : " not ");
    text += line;
    std::snprintf(line, sizeof line, "--LocIPAdrs= %s RemotIPAdrs= %s SendIPAdrs= %s.\n", rdpDotted(mLocalAddr, local),
                  rdpDotted(mRemoteAddr, remote), rdpDotted(mSendAddr, send));
    text += line;
    char sendTimer[200], recvTimer[200];
    {
        std::lock_guard<std::mutex> g(mTimerLock);
        mSendTimer.format(sendTimer, sizeof sendTimer);
        mRecvTimer.format(recvTimer, sizeof recvTimer);
        mSendTimer.reset();
        mRecvTimer.reset();
    }
    std::snprintf(line, sizeof line, "----Send Timer: %s.\n", sendTimer);
    text += line;
    std::snprintf(line, sizeof line, "--Send retry count = %d Holdoffs Send:%s. Rec: %s.\n", mRetryCount,
                  mSendHoldoff ? "on" : "off", mRecvHoldoff ? "on" : "off");
    text += line;
    std::snprintf(line, sizeof line, "--Keep-alive check count = %d/%d\n", mKeepAlive.load(), rdp::kKeepAliveCount);
    text += line;
    std::snprintf(line, sizeof line, "----Timer: %s.\n\n", recvTimer);
    text += line;
    return text;
}

void CRDPConn::printAllStates(CConsoleIO* console) {
    std::lock_guard<std::mutex> g(listLock());
    for (CRDPConn* c : connections()) {
        const std::string text = c->stateText();
        if (console)
            console->print(text.c_str());
        else
            std::printf("%s", text.c_str());
    }
    if (!console) std::fflush(stdout);
}

bool CRDPConn::testMenu(CConsoleIO* console) {
    if (!console) return true;
    for (;;) {
        console->print("\nRDP Connection Tests\n");
        console->print(" [1] Dump State Info     [2] Toogle Report On Dis/Con: ");
        console->print(sReportConnects ? "Off\n" : "On\n");
        console->print(" [x] Exit\n");
        char answer[3] = "";
        if (!console->getString("Select Test", answer, sizeof answer)) return true;
        if (answer[0] == '1') {
            printAllStates(console);
        } else if (answer[0] == '2') {
            sReportConnects = !sReportConnects;
        } else if (answer[0] == 'x' || answer[0] == 'X') {
            return true;
        }
    }
}

// ---- CRDPRequestConn ---------------------------------------------------------

CRDPRequestConn::CRDPRequestConn(uint16_t port) : CRDPLink(true, kRequest) {
    mRetryCount = rdp::kDefaultRetries;
    setLocalPortNumber(port);
    setRecvTimeout(-1);
    setSendTimeout(40);
}

int CRDPRequestConn::setDestinationInetAddr(const ws::sockaddr_in* address) {
    if (!address) {
        say(kReportError, "setDestinationInetAddr", "socket address is zero!");
        return -1;
    }
    CNetworkConn::setDestinationInetAddr(address);
    mSendAddr = withPort(*address, static_cast<uint16_t>(getSinPort(address) + 1));
    if (mSendSock.setDestinationInetAddr(&mSendAddr) != 0) {
        say(kReportError, "setDestinationInetAddr", "cannot set the send address for server!");
        return -1;
    }
    mSendSeq = 0;
    return 0;
}

void CRDPRequestConn::getDestinationInetAddr(ws::sockaddr_in* address) const {
    if (!address) {
        const_cast<CRDPRequestConn*>(this)->say(kReportError, "getDestinationInetAddr", "socket address is zero!");
        return;
    }
    mRecvSock.getDestinationInetAddr(address);
}

void CRDPRequestConn::getLocalInetAddr(ws::sockaddr_in* address) const {
    if (!address) {
        const_cast<CRDPRequestConn*>(this)->say(kReportError, "getLocalInetAddr", "socket address is zero!");
        return;
    }
    mRecvSock.getLocalInetAddr(address);
}

bool CRDPRequestConn::acceptSender(const ws::sockaddr_in& sender, const uint8_t*, int) {
    if (getSinPort(&sender) % 2 != 0)
        mReport->report(kReportWarning, "RDP Server: Client's send port (%d) is not even-numbered!",
                        getSinPort(&sender));
    return true;
}

CRDPLink::Received& CRDPRequestConn::receivedFor(const ws::sockaddr_in& sender) {
    ++mUseCounter;
    Sender* oldest = &mSenders[0];
    for (Sender& s : mSenders) {
        if (s.used != 0 && s.address == sender.sin_addr.s_addr && s.port == sender.sin_port) {
            s.used = mUseCounter;
            return s.received;
        }
        if (s.used < oldest->used) oldest = &s;
    }
    // A new sender starts unsynchronised, in the least recently used entry.
    *oldest = Sender{sender.sin_addr.s_addr, sender.sin_port, Received{}, mUseCounter};
    return oldest->received;
}

void CRDPRequestConn::forgetReceived() {
    for (Sender& s : mSenders) s = Sender{};
}

int CRDPRequestConn::emptyRead(int n) {
    if (n == 0) {
        say(kReportWarning, "read", "Nothing to read");
        return -3;
    }
    say(kReportError, "read", "Read error");
    return n;
}
