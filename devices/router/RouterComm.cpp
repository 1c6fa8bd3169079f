#include "platform/sockets.h"

#include "devices/router/RouterComm.h"

#include <chrono>
#include <cstdio>

namespace {

struct ErrorRow {
    int code;
    const char* connect;
    const char* send;
    const char* receive;
};

// Per operation; null where the operation does not list the code.
const ErrorRow kErrors[] = {
    {10004, "The (blocking) call was canceled through WSACancelBlockingCall. No connection was made.",
     "The (blocking) call was canceled through WSACancelBlockingCall. Nothing may have been sent. ",
     "The (blocking) call was canceled through WSACancelBlockingCall. "},
    {10013, "The attempt to connect a datagram socket to the broadcast address failed. SO_BROADCAST is not set.",
     "The requested address is a broadcast address, but the flag for it was not set. ", nullptr},
    {10014, "The name or the namelen argument is not part of the user address space. Or namelen is too small.",
     "The buf argument is not totally contained in a valid part of the user address space. ",
     "The buf argument is not totally contained in a valid part of the user address space. "},
    {10022, "The socket is a listening socket. It cannot also connect.",
     "The socket has not been bound, or an unknown flag was given. ",
     "The socket has not been bound, or an unknown flag was given, or the length was not positive. "},
    {10035, " The socket is marked as nonblocking and the connection cannot be completed immediately.",
     "The socket is marked as nonblocking and the requested operation would block. ",
     "The socket is marked as nonblocking and the receive operation would block. "},
    {10036, "A blocking Windows Sockets call is in progress. The service provider is still processing a callback.",
     "A blocking Windows Sockets call is in progress. The service provider is still processing a callback. ",
     "A blocking Windows Sockets call is in progress. The service provider is still processing a callback. "},
    {10037, "A nonblocking connect call is in progress on the specified socket.", nullptr, nullptr},
    {10038, "The descriptor is not a socket.", "The descriptor is not a socket. ", "The descriptor is not a socket. "},
    {10040, nullptr, "The socket is message oriented, and the message is larger than the transport allows. ",
     "The message was too large to fit into the specified buffer and was truncated. "},
    {10045, nullptr, "MSG_OOB was specified, but the socket is not of a type that supports it. ",
     "MSG_OOB was specified, but the socket is not of a type that supports it. "},
    {10047, "Addresses in the specified family cannot be used with this socket.", nullptr, nullptr},
    {10048, "The specified address is already in use. The socket's local address is taken.", nullptr, nullptr},
    {10049, "The remote address is not a valid address (such as ADDR_ANY).", nullptr, nullptr},
    {10050, "The network subsystem has failed.", "The network subsystem has failed. ",
     "The network subsystem has failed. "},
    {10051, "The network cannot be reached from this host at this time.", nullptr, nullptr},
    {10052, nullptr, "The connection has been broken. Keep-alive activity detected a failure. ",
     "The connection has been broken. Keep-alive activity detected a failure. "},
    {10053, nullptr, "The virtual circuit was terminated. A time-out or another failure aborted it. ",
     "The virtual circuit was terminated. A time-out or another failure aborted it. "},
    {10054, nullptr, "The virtual circuit was reset by the remote side. The socket is no longer usable. ",
     "The remote side reset the connection by a hard or abortive close. The socket is no longer usable. "},
    {10055, "No buffer space is available. The socket cannot be connected.", "No buffer space is available. ",
     nullptr},
    {10056, "The socket is already connected (connection-oriented sockets only).", nullptr, nullptr},
    {10057, nullptr, "The socket is not connected. ", "The socket is not connected. "},
    {10058, nullptr, "The socket has been shut down. No sends are possible after a shutdown for sending. ",
     "The socket has been shut down. No receives are possible after a shutdown for receiving. "},
    {10060, "Attempt to connect timed out without establishing a connection.",
     "The connection has been dropped. The network failed or the peer stopped responding. ",
     "The connection has been dropped. The network failed or the peer stopped responding. "},
    {10061, "The attempt to connect was forcefully rejected.", nullptr, nullptr},
    {10065, nullptr, "The remote host cannot be reached from this host at this time. ", nullptr},
    {10093, "A successful WSAStartup call must occur before using this function.",
     "A successful WSAStartup call must occur before using this function. ",
     "A successful WSAStartup call must occur before using this function. "},
};

}  // namespace

RouterComm::~RouterComm() { close(); }

const char* RouterComm::errorText(Operation op, int code, char* spare, size_t spareSize) {
    for (const ErrorRow& row : kErrors) {
        if (row.code != code) continue;
        const char* text = op == Operation::Connect ? row.connect : op == Operation::Send ? row.send : row.receive;
        if (text) return text;
        break;
    }
    std::snprintf(spare, spareSize, op == Operation::Connect ? "Unknown socket error %d." : "Unknown socket error %d. ",
                  code);
    return spare;
}

bool RouterComm::hasSocket() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mHeld;
}

bool RouterComm::acquire(uint32_t& handle) {
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mHeld || mClosing) return false;
    handle = mHandle;
    ++mUsers;
    return true;
}

void RouterComm::releaseUse() {
    std::lock_guard<std::mutex> lock(mMutex);
    if (--mUsers == 0) mIdle.notify_all();
}

bool RouterComm::connect(const char* address, uint16_t port) {
    ws::sockaddr_in peer{};
    peer.sin_family = ws::AF_INET;
    peer.sin_port = ws::htons(port);
    peer.sin_addr.S_un.S_addr = ws::inet_addr(address);
    ws::WSADATA data;
    const int started = ws::WSAStartup(ws::MAKEWORD(1, 1), &data);
    if (started != 0) {
        std::printf("Router Comm: WSAStartup Failed. Error no. = %d\n", ws::WSAGetLastError());
        return false;
    }
    uint32_t handle = 0;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mHeld) {
            std::printf("Router Comm: Already connected!\n");
            return false;
        }
        const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
        if (s == ws::INVALID_SOCKET) {
            std::printf("Router Comm: Error creating socket.\n");
            return false;
        }
        mHandle = handle = s;
        mHeld = true;
        mClosing = false;
        ++mUsers;
    }
    const int result = ws::connect(handle, reinterpret_cast<const ws::sockaddr*>(&peer), sizeof peer);
    const int error = result == 0 ? 0 : ws::WSAGetLastError();
    releaseUse();
    const bool verbose = isVerboseErrors();
    if (result == 0) {
        if (verbose) std::printf("Router Comm: Connected to %s\n", address);
        return true;
    }
    if (verbose) {
        char spare[48];
        std::printf("Router Comm: %s\n", errorText(Operation::Connect, error, spare, sizeof spare));
    }
    std::printf("Router Comm: Failed to connect to %s\n", address);
    return false;
}

int32_t RouterComm::send(const char* bytes, int32_t length) {
    uint32_t handle = 0;
    if (!acquire(handle)) return 0;
    const int result = ws::send(handle, bytes, length, 0);
    const int error = result == ws::SOCKET_ERROR ? ws::WSAGetLastError() : 0;
    releaseUse();
    if (result != ws::SOCKET_ERROR) return result;
    if (isVerboseErrors()) {
        char spare[48];
        std::printf("Router Comm send error: %s\n", errorText(Operation::Send, error, spare, sizeof spare));
    }
    return -1;
}

int32_t RouterComm::receive(char* buffer, int32_t capacity) {
    uint32_t handle = 0;
    if (!acquire(handle)) return 0;
    const int result = ws::recv(handle, buffer, capacity, 0);
    const int error = result == ws::SOCKET_ERROR ? ws::WSAGetLastError() : 0;
    releaseUse();
    if (result != ws::SOCKET_ERROR) return result;
    if (isVerboseErrors()) {
        char spare[48];
        std::printf("Router Comm rcv error: %s\n", errorText(Operation::Receive, error, spare, sizeof spare));
    }
    return -1;
}

void RouterComm::close() {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mHeld || mClosing) return;
    mClosing = true;
    const uint32_t handle = mHandle;
    ws::shutdown(handle, ws::SD_BOTH);
    // A blocking connect to a silent peer may not notice the shutdown; the
    // close below then fails it.
    mIdle.wait_for(lock, std::chrono::seconds(2), [this] { return mUsers == 0; });
    ws::closesocket(handle);
    mIdle.wait(lock, [this] { return mUsers == 0; });
    mHandle = 0;
    mHeld = false;
    mClosing = false;
}
