// One UDP datagram socket of the platform, bound to the local address when
// that has a port, sending to the remote address. It has no lock of its
// own: its owner serialises readers and writers.
#pragma once

#include <atomic>

#include "frame/mainframe/api/SysManage/NetworkConn.h"

class CUDPSocket : public CNetworkConn {
public:
    CUDPSocket();
    ~CUDPSocket() override;

    // 0; -2 when no socket could be created; -1 when binding failed (the
    // socket stays created until close).
    int open() override;
    // Bytes received, the sender becoming the remote address; 0 on time-out
    // (the receive time-out, negative: none); -1 on error or a length
    // outside 1 to 1500. A datagram longer than the buffer is -1 too,
    // without a report; wasOversized() then answers true and the buffer
    // holds its first bytes.
    int read(void* buffer, int length) override;
    // Bytes sent to the remote address; -4 when its address or port is 0;
    // -1 on error or a length outside 1 to 1500.
    int write(const void* buffer, int length) override;
    int close() override;
    // A new socket, bound as open does; 0 or -1 (then closed).
    int reopen() override;
    bool isReadReady() override;
    bool isWriteReady() override { return mSocket.load() != ws::INVALID_SOCKET; }
    bool isTxEmpty() override { return true; }
    // Takes effect at the next open or reopen.
    int setLocalPortNumber(uint16_t port) override;

    bool wasOversized() const { return mOversized; }
    // The port the socket is bound to (0 while closed).
    uint16_t getBoundPort() const;

    static constexpr int kMaxDatagram = 1500;

private:
    int bindAndArm(ws::SOCKET s);

    std::atomic<ws::SOCKET> mSocket{ws::INVALID_SOCKET};
    // Rebuilt for every wait: select keeps only the ready entries.
    ws::fd_set mReadSet{};
    ws::fd_set mWriteSet{};
    int mMaxDatagram = kMaxDatagram;
    bool mOversized = false;
};
