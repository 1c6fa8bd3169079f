#include "platform/sockets.h"

#include "frame/TftpClient.h"

#include <cstdio>
#include <cstring>

#include "platform/replacefile.h"
#include "platform/settings.h"

namespace {

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
void putBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

const char kMode[] = "octet";

}  // namespace

// ---- the packet step ----

bool CTftpReadSession::fail(const std::string& reason) {
    mState = kFailed;
    mFailure = reason;
    return false;
}

bool CTftpReadSession::error(uint16_t code, const char* message, uint32_t address, uint16_t port, Packet* out) {
    putBe16(out->data, tftp::kERROR);
    putBe16(out->data + 2, code);
    const size_t n = std::strlen(message);
    std::memcpy(out->data + 4, message, n + 1);
    out->length = 4 + n + 1;
    out->address = address;
    out->port = port;
    return true;
}

void CTftpReadSession::ack(uint16_t block, Packet* out) {
    putBe16(mLast.data, tftp::kACK);
    putBe16(mLast.data + 2, block);
    mLast.length = 4;
    mLast.address = mServerAddress;
    mLast.port = mServerPort;
    *out = mLast;
}

bool CTftpReadSession::begin(uint32_t serverAddress, uint16_t serverPort, const char* fileName, Packet* out) {
    mServerAddress = serverAddress;
    mRequestPort = serverPort;
    const size_t name = fileName ? std::strlen(fileName) : 0;
    if (name == 0) return fail("no file name");
    if (2 + name + 1 + sizeof kMode > sizeof mLast.data) return fail("file name too long");
    putBe16(mLast.data, tftp::kRRQ);
    std::memcpy(mLast.data + 2, fileName, name + 1);
    std::memcpy(mLast.data + 2 + name + 1, kMode, sizeof kMode);
    mLast.length = 2 + name + 1 + sizeof kMode;
    mLast.address = serverAddress;
    mLast.port = serverPort;
    *out = mLast;
    return true;
}

bool CTftpReadSession::onDatagram(const uint8_t* data, size_t length, uint32_t fromAddress, uint16_t fromPort,
                                  Packet* out) {
    mHeard = false;
    if (mState != kRunning) return false;
    const uint16_t opcode = length >= 2 ? be16(data) : 0;
    const bool fromServerHost = fromAddress == mServerAddress;
    // Before the first DATA the server's port is open: its first DATA (block
    // 1) or an ERROR from the server's address names it.
    const bool fromServer =
        fromServerHost && (mServerPort != 0 ? fromPort == mServerPort
                                            : length >= 4 && (opcode == tftp::kERROR ||
                                                              (opcode == tftp::kDATA && be16(data + 2) == 1)));
    if (!fromServer) {
        // A stranger, or the server's host from another port: refused, and
        // the transfer goes on as it was.
        if (mServerPort == 0 && fromServerHost) return false;  // not yet a transfer to refuse
        return error(tftp::kUnknownTransferID, "Unknown transfer ID", fromAddress, fromPort, out);
    }
    if (length < 4 || length > tftp::kMaxPacket || (opcode != tftp::kDATA && opcode != tftp::kERROR)) {
        error(tftp::kIllegalOperation, "Illegal TFTP operation", fromAddress, fromPort, out);
        fail("illegal packet from the server");
        return true;
    }
    if (opcode == tftp::kERROR) {
        // The message ends at its NUL or at the end of the datagram.
        const char* text = reinterpret_cast<const char*>(data + 4);
        const size_t n = strnlen(text, length - 4);
        char reason[64 + tftp::kMaxPacket];
        std::snprintf(reason, sizeof reason, "server error %u: %.*s", be16(data + 2), static_cast<int>(n), text);
        fail(reason);
        return false;
    }
    const uint16_t block = be16(data + 2);
    const size_t size = length - 4;
    if (block == mBlocks && mBlocks > 0) {
        // Our ACK was lost: acknowledged again, not written again.
        mHeard = true;
        ack(block, out);
        return true;
    }
    if (block != mBlocks + 1) return false;  // out of order: the server sends it again
    mServerPort = fromPort;
    mHeard = true;
    mTimeouts = 0;
    if (size == tftp::kBlockSize && mBlocks + 1 >= tftp::kMaxBlocks) {
        // A further block would need number 65536.
        error(tftp::kDiskFull, "File too large", fromAddress, fromPort, out);
        fail("file larger than 65535 blocks");
        return true;
    }
    if (size > 0 && !mSink.write(data + 4, size)) {
        error(tftp::kDiskFull, "Disk full or allocation exceeded", fromAddress, fromPort, out);
        fail("cannot write the file");
        return true;
    }
    ++mBlocks;
    ack(block, out);
    if (size < tftp::kBlockSize) mState = kComplete;
    return true;
}

bool CTftpReadSession::onTimeout(Packet* out) {
    if (mState != kRunning) return false;
    if (mTimeouts >= mRetries) return fail("timed out");
    ++mTimeouts;
    *out = mLast;
    return true;
}

// ---- the download thread ----

namespace {

class CFileSink : public CTftpReadSession::Sink {
public:
    explicit CFileSink(platform::CReplacingFile& file) : mFile(file) {}
    bool write(const uint8_t* data, size_t length) override { return mFile.write(data, length); }

private:
    platform::CReplacingFile& mFile;
};

DWORD settingOr(const char* key, long fallback, long least) {
    long v = platform::settings::getInt(key);
    return static_cast<DWORD>(v >= least ? v : fallback);
}

}  // namespace

CTftpDownload::CTftpDownload(uint32_t serverAddress, const std::string& fileName, const std::string& target,
                             const std::string& temporary, Ended ended)
    : CThread("TFTP", -10, 0, kThreadStackSize),
      mServer(serverAddress),
      mFileName(fileName),
      mTarget(target),
      mTemporary(temporary),
      mEnded(std::move(ended)) {
    mStop.create(true);
}

CTftpDownload::~CTftpDownload() {
    stop();
    killAndWait();
}

bool CTftpDownload::stop() {
    mStop.set();
    // The thread looks at the stop at every wait, and no wait is longer
    // than the silence time-out: this bound is generous.
    return joinOrReport(kStopMs);
}

std::string CTftpDownload::failure() const {
    std::lock_guard<std::mutex> lock(mFailureMutex);
    return mFailure;
}

void CTftpDownload::finish(Outcome outcome, const std::string& reason) {
    {
        std::lock_guard<std::mutex> lock(mFailureMutex);
        mFailure = reason;
    }
    mOutcome.store(outcome, std::memory_order_release);
    if (mEnded) mEnded(*this);
}

void CTftpDownload::run() {
    // Its own hold on the socket layer: the download outlives no caller's.
    ws::WSADATA wsa;
    if (ws::WSAStartup(ws::MAKEWORD(2, 2), &wsa) != 0) return finish(kFailed, "no sockets");
    transfer();
    ws::WSACleanup();
}

void CTftpDownload::transfer() {
    const DWORD timeoutMs = settingOr("tftp_timeout_ms", 1000, 1);
    const uint32_t retries = settingOr("tftp_retries", 5, 0);
    platform::CReplacingFile file;
    if (!file.open(mTarget, false, mTemporary)) return finish(kFailed, "cannot create " + mTemporary);
    ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, ws::IPPROTO_UDP);
    if (s == ws::INVALID_SOCKET) return finish(kFailed, "no socket");
    ws::sockaddr_in local{};
    local.sin_family = ws::AF_INET;
    local.sin_addr.s_addr = ws::htonl(ws::INADDR_ANY);
    if (ws::bind(s, reinterpret_cast<const ws::sockaddr*>(&local), sizeof local) != 0) {
        ws::closesocket(s);
        return finish(kFailed, "cannot bind the socket");
    }
    CFileSink sink(file);
    CTftpReadSession session(sink, retries);
    CTftpReadSession::Packet out;
    auto send = [&](const CTftpReadSession::Packet& p) {
        ws::sockaddr_in to{};
        to.sin_family = ws::AF_INET;
        to.sin_port = ws::htons(p.port);
        to.sin_addr.s_addr = p.address;
        return ws::sendto(s, reinterpret_cast<const char*>(p.data), static_cast<int>(p.length), 0,
                          reinterpret_cast<const ws::sockaddr*>(&to), sizeof to) != ws::SOCKET_ERROR;
    };
    Outcome outcome = kFailed;
    std::string reason;
    if (!session.begin(mServer, tftp::kServerPort, mFileName.c_str(), &out)) {
        reason = session.failure();
    } else if (!send(out)) {
        reason = "cannot send the request";
    } else {
        DWORD silentSince = GetTickCount();
        uint8_t buffer[2 * tftp::kMaxPacket];  // room to see a DATA that is too long
        while (session.state() == CTftpReadSession::kRunning) {
            const DWORD waited = GetTickCount() - silentSince;
            const DWORD left = waited < timeoutMs ? timeoutMs - waited : 0;
            ws::fd_set readable;
            ws::FD_ZERO(&readable);
            ws::FD_SET(s, &readable);
            const ws::timeval tv{static_cast<int32_t>(left / 1000), static_cast<int32_t>(left % 1000 * 1000)};
            const int ready = ws::selectOrEvent(&readable, nullptr, nullptr, &tv, mStop.getHandle());
            if (mStop.wait(0)) {
                outcome = kStopped;
                reason = "stopped";
                break;
            }
            if (ready == ws::SOCKET_ERROR) {
                reason = "socket error";
                break;
            }
            if (ready == 0) {
                if (session.onTimeout(&out)) send(out);
                silentSince = GetTickCount();
                continue;
            }
            ws::sockaddr_in from{};
            int fromLength = sizeof from;
            const int got = ws::recvfrom(s, reinterpret_cast<char*>(buffer), sizeof buffer, 0,
                                         reinterpret_cast<ws::sockaddr*>(&from), &fromLength);
            if (got < 0) continue;  // a refused earlier send: the resend tells
            if (session.onDatagram(buffer, static_cast<size_t>(got), from.sin_addr.s_addr, ws::ntohs(from.sin_port),
                                   &out))
                send(out);
            if (session.heardServer()) silentSince = GetTickCount();
        }
        if (session.state() == CTftpReadSession::kComplete) {
            outcome = file.commit() ? kComplete : kFailed;
            if (outcome == kFailed) reason = "cannot rename " + mTemporary + " to " + mTarget;
        } else if (session.state() == CTftpReadSession::kFailed) {
            reason = session.failure();
        }
    }
    ws::closesocket(s);
    if (outcome != kComplete) file.abandon();
    finish(outcome, reason);
}
