/*
 * Sends and receives single datagrams over a Winsock socket whose handle sits in the atomic
 * mSocket. open() or reopen() makes the handle, read() and write() take one copy of it per call,
 * and close() swaps it for INVALID_SOCKET. read() stores the sender in mRemoteAddr, which is where
 * write() sends, so an answer goes to whoever was heard last unless that address is set in
 * between.
 */
#include "frame/mainframe/api/SysManage/UDPSocket.h"

#include "frame/runtime/ReportFacility.h"

CUDPSocket::CUDPSocket() : CNetworkConn(false) {}

CUDPSocket::~CUDPSocket() { close(); }

int CUDPSocket::bindAndArm(ws::SOCKET s) {
    // A local port of 0 skips the bind; Winsock then picks a port at the first sendto.
    if (mLocalAddr.sin_port != 0 &&
        ws::bind(s, reinterpret_cast<const ws::sockaddr*>(&mLocalAddr), sizeof mLocalAddr) != 0)
        return -1;
    ws::FD_ZERO(&mReadSet);
    ws::FD_SET(s, &mReadSet);
    ws::FD_ZERO(&mWriteSet);
    ws::FD_SET(s, &mWriteSet);
    return 0;
}

int CUDPSocket::open() {
    const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
    if (s == ws::INVALID_SOCKET) {
        gGlobalReportFacility->report(kReportError, "Error creating UDP server socket.");
        return -2;
    }
    // Stored before binding, so after a failed bind close() still finds the handle; reopen()
    // closes its own instead.
    mSocket = s;
    if (bindAndArm(s) != 0) {
        gGlobalReportFacility->report(kReportError, "Error binding to UDP server port.");
        return -1;
    }
    return 0;
}

int CUDPSocket::read(void* buffer, int length) {
    mOversized = false;
    const ws::SOCKET s = mSocket.load();
    if (s == ws::INVALID_SOCKET || !buffer || length < 1 || length > mMaxDatagram) return -1;
    // A negative time-out skips select, leaving any wait to recvfrom. Otherwise the milliseconds
    // are split: 2500 becomes 2 s and 500000 microseconds, and 0 only polls.
    if (mRecvTimeout >= 0) {
        ws::FD_ZERO(&mReadSet);
        ws::FD_SET(s, &mReadSet);
        const ws::timeval wait{mRecvTimeout / 1000, (mRecvTimeout % 1000) * 1000};
        const int ready = ws::select(0, &mReadSet, nullptr, nullptr, &wait);
        if (ready < 0) return -1;
        if (ready == 0) return 0;
    }
    ws::sockaddr_in from{};
    int fromLength = sizeof from;
    const int n = ws::recvfrom(s, static_cast<char*>(buffer), length, 0, reinterpret_cast<ws::sockaddr*>(&from),
                               &fromLength);
    if (n < 0) {
        const int error = ws::WSAGetLastError();
        // Winsock has put the start of the datagram in the buffer and dropped the rest. The sender
        // is recorded all the same, so the owner can still answer it.
        if (error == ws::WSAEMSGSIZE) {
            mRemoteAddr = from;
            mOversized = true;
            return -1;
        }
        gGlobalReportFacility->report(kReportError, "Error reading data from socket. %d", error);
        return -1;
    }
    mRemoteAddr = from;
    return n;
}

int CUDPSocket::write(const void* buffer, int length) {
    const ws::SOCKET s = mSocket.load();
    if (s == ws::INVALID_SOCKET || !buffer || length < 1 || length > mMaxDatagram) return -1;
    if (mRemoteAddr.sin_addr.s_addr == 0 || mRemoteAddr.sin_port == 0) return -4;
    ws::FD_ZERO(&mWriteSet);
    ws::FD_SET(s, &mWriteSet);
    // No time-out: this waits until the socket can take data.
    if (ws::select(0, nullptr, &mWriteSet, nullptr, nullptr) < 0) return -1;
    const int n = ws::sendto(s, static_cast<const char*>(buffer), length, 0,
                             reinterpret_cast<const ws::sockaddr*>(&mRemoteAddr), sizeof mRemoteAddr);
    if (n < 0) {
        gGlobalReportFacility->report(kReportError, "Error writing data to socket. %d", ws::WSAGetLastError());
        return -1;
    }
    return n;
}

int CUDPSocket::close() {
    // The exchange hands the handle to one caller, so a second close, such as the destructor's,
    // finds INVALID_SOCKET and does not close it twice.
    const ws::SOCKET s = mSocket.exchange(ws::INVALID_SOCKET);
    if (s != ws::INVALID_SOCKET) ws::closesocket(s);
    return 0;
}

int CUDPSocket::reopen() {
    close();
    const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
    if (s == ws::INVALID_SOCKET) {
        gGlobalReportFacility->report(kReportError, "Error creating UDP server socket. Error no. = %d",
                                      ws::WSAGetLastError());
        return -1;
    }
    if (bindAndArm(s) != 0) {
        gGlobalReportFacility->report(kReportError, "Error binding to UDP server port");
        ws::closesocket(s);
        return -1;
    }
    // Stored only once bound, so a failed reopen leaves mSocket invalid.
    mSocket = s;
    return 0;
}

bool CUDPSocket::isReadReady() {
    const ws::SOCKET s = mSocket.load();
    ws::u_long waiting = 0;
    if (s == ws::INVALID_SOCKET || ws::ioctlsocket(s, ws::FIONREAD, &waiting) != 0) {
        gGlobalReportFacility->report(kReportError, "Error determining if socket has data.");
        return false;
    }
    return waiting > 0;
}

int CUDPSocket::setLocalPortNumber(uint16_t port) { return CNetworkConn::setLocalPortNumber(port); }

uint16_t CUDPSocket::getBoundPort() const {
    const ws::SOCKET s = mSocket.load();
    ws::sockaddr_in a{};
    int length = sizeof a;
    // An unbound socket makes getsockname fail, which gives 0 as well.
    if (s == ws::INVALID_SOCKET || ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&a), &length) != 0) return 0;
    return ws::ntohs(a.sin_port);
}
