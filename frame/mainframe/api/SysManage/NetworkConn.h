// The network-connection base: time-outs, the peer and the local IPv4
// socket addresses, and the role (server or client) of the connection.
#pragma once

#include <cstdint>

#include "platform/sockets.h"
#include "frame/mainframe/api/SysManage/CommChannel.h"

class CNetworkConn : public CCommChannel {
public:
    virtual bool isReadReady() = 0;
    virtual bool isWriteReady() = 0;
    // Milliseconds; negative: no time-out.
    virtual void setRecvTimeout(int milliseconds) { mRecvTimeout = milliseconds; }
    virtual void setSendTimeout(int milliseconds) { mSendTimeout = milliseconds; }
    virtual bool isTxEmpty() = 0;

    // A null address is reported on the console; nothing is copied.
    void getLocalInetAddr(ws::sockaddr_in* address) const;
    // 0, or -1 for a null address.
    virtual int setDestinationInetAddr(const ws::sockaddr_in* address);
    virtual void getDestinationInetAddr(ws::sockaddr_in* address) const;
    // The port in host order; 0 for a null address.
    static uint16_t getSinPort(const ws::sockaddr_in* address);
    static void setSinPort(ws::sockaddr_in* address, uint16_t port);
    // The local address becomes any interface with that port.
    virtual int setLocalPortNumber(uint16_t port);

    int getRecvTimeout() const { return mRecvTimeout; }
    int getSendTimeout() const { return mSendTimeout; }
    bool isServer() const { return mServer; }

protected:
    explicit CNetworkConn(bool server);

    int mRecvTimeout = 0;
    int mSendTimeout = 0;
    ws::sockaddr_in mRemoteAddr{};
    ws::sockaddr_in mLocalAddr{};
    bool mServer;
};

// Dotted text of the address (a buffer of at least 16 bytes); the address
// and port of two socket addresses compared.
const char* rdpDotted(const ws::sockaddr_in& address, char* text);
inline bool sameInetAddr(const ws::sockaddr_in& a, const ws::sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}
