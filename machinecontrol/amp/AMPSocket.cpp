/*
 * Carries one request and reply exchange at a time over a non-blocking TCP socket, with select and
 * short sleeps supplying the bounded waits. The calls go in the order startup, connect, then send
 * and receive in turn, and close. Each send first empties the input, and a receive takes bytes out
 * only once the whole expected length is there, so replies stay aligned with their requests.
 * Failures come back as return values, and their texts are reported only when the trace flags ask
 * for them.
 */
#include "machinecontrol/amp/AMPSocket.h"

#include <vector>

#include "platform/win32.h"

namespace {

struct ErrorTextEntry {
    int error;
    const char* text;
};

// WinSock error codes with their texts. The strings are static, so a pointer from errorText stays
// valid after later socket calls.
constexpr ErrorTextEntry kErrorTexts[] = {
    {10004, "Interrupted function call. "},
    {10013, "Permission denied. "},
    {10014, "Bad address. "},
    {10022, "Invalid argument. "},
    {10035, "Resource temporarily unavailable. "},
    {10036, "Operation now in progress. "},
    {10037, "Operation already in progress. "},
    {10038, "The descriptor is not a socket. "},
    {10042, "Bad protocol option. "},
    {10047, "Protocol family not supported. "},
    {10048, "Address already in use. "},
    {10049, "Cannot assign requested address. "},
    {10050, "Network is down. "},
    {10051, "Network is unreachable. "},
    {10052, "Network dropped connection on reset. "},
    {10053, "Software caused abort. "},
    {10054, "Connection reset by peer. "},
    {10055, "No buffer space available. "},
    {10056, "Socket is already connected. "},
    {10057, "Socket is not connected. "},
    {10060, "Connection timed out. "},
    {10061, "Connection refused. "},
    {10064, "Remote host is down. "},
    {10065, "No Route to remote host. "},
    {10093, "Successful WSAStartup not performed. "},
};

constexpr DWORD kPeekStepMs = 5;

}  // namespace

CAMPSocket::CAMPSocket(uint16_t machineNumber, std::atomic<uint32_t>* traceFlags, CReportInterface* report)
    : mTraceFlags(traceFlags), mMachineNumber(machineNumber), mReport(report ? report : &mNullReport) {}

CAMPSocket::~CAMPSocket() {
    // close resets the handle, so a socket that was already closed isn't closed again here.
    if (mSocket != ws::INVALID_SOCKET) ws::closesocket(mSocket);
}

bool CAMPSocket::traced(uint32_t bit) const {
    // A null flag pointer turns all tracing off. Relaxed order is enough because no other data
    // depends on the flag.
    return mTraceFlags && (mTraceFlags->load(std::memory_order_relaxed) & bit);
}

const char* CAMPSocket::errorText() {
    // The platform keeps one last error per thread, so this has to run before another socket call
    // replaces it.
    const int error = ws::WSAGetLastError();
    for (const ErrorTextEntry& e : kErrorTexts)
        if (e.error == error) return e.text;
    return "Unknown error. ";
}

void CAMPSocket::reportSocketError() {
    if (traced(kTraceErrors)) mReport->report(kReportError, "AMP Ethernet (%u) socket: %s. ", mMachineNumber, errorText());
}

int CAMPSocket::startup() {
    ws::WSADATA data{};
    ws::WSAStartup(ws::MAKEWORD(1, 1), &data);
    // data starts zeroed, so the comparison also fails when the library fills in nothing.
    if (data.wVersion == ws::MAKEWORD(1, 1)) return 0;
    if (traced(kTraceErrors))
        mReport->report(kReportError, "AMP Ethernet (%u) socket: Error: Wrong version or WinSock not loaded. ",
                        mMachineNumber);
    return -1;
}

bool CAMPSocket::noPendingError() {
    int error = 0;
    int size = sizeof(error);
    // Reading SO_ERROR also clears it, so a second call doesn't see the same error again.
    return ws::getsockopt(mSocket, ws::SOL_SOCKET, ws::SO_ERROR, reinterpret_cast<char*>(&error), &size) == 0 &&
           error == 0;
}

int CAMPSocket::connect(const char* /*host*/, uint32_t address, uint16_t port) {
    // The new handle overwrites mSocket, so an earlier connection must be closed before connecting
    // again.
    mSocket = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    if (mSocket == ws::INVALID_SOCKET) {
        if (traced(kTraceErrors))
            mReport->report(kReportError, "AMP Ethernet (%u) socket: Error: Could not create Socket. ", mMachineNumber);
        return -2;
    }
    ws::sockaddr_in to{};
    to.sin_family = ws::AF_INET;
    to.sin_port = ws::htons(port);
    // The address is stored unchanged and must already be in network byte order, while the port
    // comes in host order and is converted above.
    to.sin_addr.s_addr = address;
    ws::u_long nonBlocking = 1;
    // The socket stays non-blocking for its whole life. Connect needs this to keep to its time
    // limit, and discardWaiting needs it to return when no input is left.
    ws::ioctlsocket(mSocket, ws::FIONBIO, &nonBlocking);
    const int result = ws::connect(mSocket, reinterpret_cast<const ws::sockaddr*>(&to), sizeof(to));
    // A non-blocking connect normally returns -1 while the handshake is still running, so -1 isn't
    // yet a failure and the select below settles the outcome.
    if (result != -1) return result;

    // Taken now because the calls below can replace the last error.
    const char* firstError = errorText();
    ws::fd_set readSet, writeSet;
    ws::FD_ZERO(&readSet);
    ws::FD_ZERO(&writeSet);
    ws::FD_SET(mSocket, &readSet);
    ws::FD_SET(mSocket, &writeSet);
    const ws::timeval wait{kWaitSeconds, 0};
    // WinSock ignores the first argument of select. A socket that becomes writable has finished
    // connecting.
    const int ready = ws::select(0, &readSet, &writeSet, nullptr, &wait);
    const char* text;
    const char* reason = firstError;
    if (ready == -1) {
        text = "AMP Ethernet (%u) socket: connect to host select failed %s. ";
        reason = errorText();
    } else if (ready == 0) {
        text = "AMP Ethernet (%u) socket: connect timeout failed %s. ";
    } else if (!ws::__WSAFDIsSet(mSocket, &readSet) && !ws::__WSAFDIsSet(mSocket, &writeSet)) {
        text = "AMP Ethernet (%u) socket: connect failed %s. ";
    } else if (noPendingError()) {
        return 0;
    } else {
        text = "AMP Ethernet (%u) socket: connect to host getsocket failed %s. ";
        reason = errorText();
    }
    if (traced(kTraceErrors)) mReport->report(kReportError, text, mMachineNumber, reason);
    return -1;
}

void CAMPSocket::discardWaiting() {
    char scrap[256];
    // Ends on 0 when the peer has closed, or on -1 when nothing is waiting; a blocking socket
    // would hang here.
    while (ws::recv(mSocket, scrap, sizeof(scrap), 0) > 0) {
    }
}

int CAMPSocket::send(const char* buffer, int length) {
    discardWaiting();
    const int sent = ws::send(mSocket, buffer, length, 0);
    if (sent == -1) reportSocketError();
    return sent;
}

int CAMPSocket::peekWhole(char* buffer, int length) {
    // The unsigned difference of two tick counts stays right when the counter wraps to 0 during
    // the wait.
    const DWORD start = GetTickCount();
    // MSG_PEEK leaves the bytes in the socket. With 4 of 10 bytes there, the loop peeks again
    // every 5 ms until all 10 show, and an error ends it at once.
    int peeked = ws::recv(mSocket, buffer, length, ws::MSG_PEEK);
    while (peeked >= 0 && peeked < length && GetTickCount() - start < DWORD(kWaitSeconds) * 1000) {
        Sleep(kPeekStepMs);
        peeked = ws::recv(mSocket, buffer, length, ws::MSG_PEEK);
    }
    return peeked;
}

int CAMPSocket::receive(char* buffer, int length) {
    if (length == 0) return 0;
    int result = 0;
    // An attempt can spend 2 s in select and another 2 s in peekWhole, so three attempts can hold
    // the send task for about 12 s.
    for (int attempt = 0; attempt < kReceiveAttempts; ++attempt) {
        ws::fd_set readSet;
        ws::FD_ZERO(&readSet);
        ws::FD_SET(mSocket, &readSet);
        const ws::timeval wait{kWaitSeconds, 0};
        const int ready = ws::select(0, &readSet, nullptr, nullptr, &wait);
        if (ready == -1) {
            if (traced(kTraceErrors))
                mReport->report(kReportError, "AMP Ethernet (%u) socket: receive select failed %s. ", mMachineNumber,
                                errorText());
            result = -1;
            continue;
        }
        if (ready == 0) {
            if (traced(kTraceReceive))
                mReport->report(kReportInfo, "AMP Ethernet: select recv just timed out on receive attempt %d.", attempt);
            // The -1 stays for the rest of the call, unless a later attempt finds the whole length
            // and returns from inside the loop.
            result = -1;
            continue;
        }
        if (!ws::__WSAFDIsSet(mSocket, &readSet)) continue;
        if (!noPendingError()) {
            if (traced(kTraceErrors))
                mReport->report(kReportError, "AMP Ethernet (%u) socket: receive getsocket failed %s. ", mMachineNumber,
                                errorText());
            continue;
        }
        // A reply split across segments is waited for, not taken in part.
        const int peeked = peekWhole(buffer, length);
        if (peeked == length) {
            // The peek has shown that length bytes are waiting, so this read takes the complete
            // reply and leaves nothing of it behind.
            const int got = ws::recv(mSocket, buffer, length, 0);
            if (got == -1) {
                if (traced(kTraceErrors))
                    mReport->report(kReportError, "AMP Ethernet (%u) socket: receive failed %s. ", mMachineNumber,
                                    errorText());
                return -1;
            }
            return got;
        }
        if (traced(kTraceReceive))
            mReport->report(kReportInfo, "AMP Ethernet: recv partial %d of %d bytes on receive attempt %d.", peeked,
                            length, attempt);
    }
    return result;
}

int CAMPSocket::close() {
    const int result = ws::closesocket(mSocket);
    mSocket = ws::INVALID_SOCKET;
    return result;
}
