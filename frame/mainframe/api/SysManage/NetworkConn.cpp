/*
 * Holds a connection's local and remote IPv4 addresses and copies them in and out by value. Ports
 * stay in network byte order inside the structures; the port accessors convert them from and to
 * host order.
 */
#include "frame/mainframe/api/SysManage/NetworkConn.h"

#include <cstdio>

CNetworkConn::CNetworkConn(bool server) : mServer(server) {
    // The port stays 0 from the member's initialiser, so a bind with this address lets the system
    // choose one.
    mLocalAddr.sin_family = ws::AF_INET;
    mLocalAddr.sin_addr.s_addr = ws::htonl(ws::INADDR_ANY);
}

void CNetworkConn::getLocalInetAddr(ws::sockaddr_in* address) const {
    if (!address) {
        std::printf("CNetworkConn::getLocalInetAddr(): socket address is zero!\n");
        return;
    }
    *address = mLocalAddr;
}

int CNetworkConn::setDestinationInetAddr(const ws::sockaddr_in* address) {
    if (!address) {
        std::printf("CNetworkConn::setDestinationInetAddr(): socket address is zero!\n");
        return -1;
    }
    // Taken over whole, so the port must already be in network order.
    mRemoteAddr = *address;
    return 0;
}

void CNetworkConn::getDestinationInetAddr(ws::sockaddr_in* address) const {
    if (!address) {
        std::printf("CNetworkConn::getDestinationInetAddr(): socket address is zero!\n");
        return;
    }
    *address = mRemoteAddr;
}

uint16_t CNetworkConn::getSinPort(const ws::sockaddr_in* address) {
    if (!address) {
        std::printf("CNetworkConn::getSinPort(): socket address is zero!\n");
        return 0;
    }
    return ws::ntohs(address->sin_port);
}

void CNetworkConn::setSinPort(ws::sockaddr_in* address, uint16_t port) {
    if (!address) {
        std::printf("CNetworkConn::getSinPort(sockaddr_in *, UInt16): socket address is zero!\n");
        return;
    }
    address->sin_port = ws::htons(port);
}

int CNetworkConn::setLocalPortNumber(uint16_t port) {
    // Changes the stored address alone; a socket already bound keeps its port.
    mLocalAddr.sin_family = ws::AF_INET;
    mLocalAddr.sin_addr.s_addr = ws::htonl(ws::INADDR_ANY);
    mLocalAddr.sin_port = ws::htons(port);
    return 0;
}

const char* rdpDotted(const ws::sockaddr_in& address, char* text) {
    const uint32_t a = ws::ntohl(address.sin_addr.s_addr);
    // In host order the first octet is the top byte: 0x7F000001 gives 127.0.0.1. Four three-digit
    // octets, three dots and the terminator make 16.
    std::snprintf(text, 16, "%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return text;
}
