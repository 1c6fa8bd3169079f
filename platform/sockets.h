// The Winsock 1.1 subset that the system's code calls, implemented on the
// host's sockets. Everything lives in namespace ws so that it never meets
// the host's own socket names.
//
// Structures have the Winsock layout: sockaddr_in is {u16 family, u16 port
// in network order, u32 address in network order, 8 zero bytes}; fd_set is
// a count and an array of up to FD_SETSIZE (64) handles. The descriptor-set
// helpers are inline functions (ws::FD_SET etc.), not macros; this header
// removes the host C library's FD_* macros so that those names reach them.
//
// Errors are the Winsock numbers (WSAGetLastError), per thread. The socket
// and name calls answer WSANOTINITIALISED until WSAStartup has succeeded and
// after the last WSACleanup, which also closes the sockets still open; the
// byte-order and address-text helpers work at any time.
//
// Blocking calls (accept, connect, recv, recvfrom, send, sendto, select) are
// wait points of the layer: TerminateThread stops a layer thread blocked in
// them, and closesocket from another thread makes them fail with WSAEINTR.
// SO_RCVTIMEO and SO_SNDTIMEO take milliseconds (a DWORD); a timed-out call
// answers WSAETIMEDOUT.
//
// Keeping the frame on this machine (settings, read when a socket is made):
// - `port_offset` is added to every bind of a port from 1 to 1023, so that
//   an ordinary user can run the services under their documented numbers;
//   getsockname answers the documented port. Connects and datagrams to such
//   ports on loopback destinations are offset alike, so the frame's own
//   clients reach its offset services.
// - A bind to INADDR_ANY binds to `bind_address` (default 127.0.0.1).
// - `address_map` ("10.1.1.1=127.0.0.2,...") maps destinations (and binds
//   to a mapped address); 255.255.255.255 and the ether0 subnet broadcast go
//   to `broadcast_target` at the same port (SO_BROADCAST is required, as in
//   Winsock). Other destinations outside 127.0.0.0/8 fail with
//   WSAENETUNREACH. Peer addresses (recvfrom, accept) are reported as they
//   are.
// - Name look-ups never ask the host's resolver: gethostbyname knows
//   "localhost", this machine's name and dotted addresses; getservbyname
//   answers from the layer's own table.
//
// Include this header before any host socket header (those define several
// of these names as macros).
#pragma once

#include <cstdint>
#include <cstdlib>

#include "platform/win32.h"

#if defined(AF_INET) || defined(INADDR_ANY) || defined(SOL_SOCKET)
#error "platform/sockets.h must be included before the host's socket headers"
#endif

// The C library's <sys/select.h> (pulled in by <cstdlib>) defines these as
// macros over its own fd_set; the Winsock ones below replace them.
#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO

namespace ws {

typedef uint8_t u_char;
typedef uint16_t u_short;
typedef uint32_t u_int;
typedef uint32_t u_long;

typedef uint32_t SOCKET;
constexpr SOCKET INVALID_SOCKET = ~SOCKET(0);
constexpr int SOCKET_ERROR = -1;

// ---- Version words -------------------------------------------------------
constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }
constexpr BYTE LOBYTE(WORD w) { return static_cast<BYTE>(w & 0xFF); }
constexpr BYTE HIBYTE(WORD w) { return static_cast<BYTE>(w >> 8); }

// ---- Error numbers -------------------------------------------------------
constexpr int WSABASEERR = 10000;
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETOOMANYREFS = 10059;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAELOOP = 10062;
constexpr int WSAENAMETOOLONG = 10063;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// ---- Families, types, protocols, flags -----------------------------------
constexpr int AF_UNSPEC = 0;
constexpr int AF_INET = 2;
constexpr int PF_INET = AF_INET;
constexpr int SOCK_STREAM = 1;
constexpr int SOCK_DGRAM = 2;
constexpr int SOCK_RAW = 3;
constexpr int IPPROTO_IP = 0;
constexpr int IPPROTO_TCP = 6;
constexpr int IPPROTO_UDP = 17;

constexpr int MSG_OOB = 0x1;
constexpr int MSG_PEEK = 0x2;
constexpr int MSG_DONTROUTE = 0x4;

constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

constexpr int SOMAXCONN = 5;

constexpr u_long INADDR_ANY = 0x00000000u;
constexpr u_long INADDR_LOOPBACK = 0x7F000001u;
constexpr u_long INADDR_BROADCAST = 0xFFFFFFFFu;
constexpr u_long INADDR_NONE = 0xFFFFFFFFu;

// ---- Options and controls ------------------------------------------------
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_DEBUG = 0x0001;
constexpr int SO_ACCEPTCONN = 0x0002;
constexpr int SO_REUSEADDR = 0x0004;
constexpr int SO_KEEPALIVE = 0x0008;
constexpr int SO_DONTROUTE = 0x0010;
constexpr int SO_BROADCAST = 0x0020;
constexpr int SO_LINGER = 0x0080;
constexpr int SO_OOBINLINE = 0x0100;
constexpr int SO_SNDBUF = 0x1001;
constexpr int SO_RCVBUF = 0x1002;
constexpr int SO_SNDTIMEO = 0x1005;
constexpr int SO_RCVTIMEO = 0x1006;
constexpr int SO_ERROR = 0x1007;
constexpr int SO_TYPE = 0x1008;
constexpr int TCP_NODELAY = 0x0001;

constexpr long FIONREAD = 0x4004667FL;
constexpr long FIONBIO = 0x8004667EL;

struct linger {
    u_short l_onoff;
    u_short l_linger;  // seconds
};

// ---- Addresses -----------------------------------------------------------
struct in_addr {
    union {
        u_long s_addr;  // network order
        union {
            struct {
                u_char s_b1, s_b2, s_b3, s_b4;
            } S_un_b;
            struct {
                u_short s_w1, s_w2;
            } S_un_w;
            u_long S_addr;
        } S_un;
    };
};

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    u_short sin_family;
    u_short sin_port;  // network order
    in_addr sin_addr;
    char sin_zero[8];
};

static_assert(sizeof(in_addr) == 4, "Winsock in_addr layout");
static_assert(sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16, "Winsock sockaddr layout");

// ---- Descriptor sets and select ------------------------------------------
constexpr u_int FD_SETSIZE = 64;

struct fd_set {
    u_int fd_count;
    SOCKET fd_array[FD_SETSIZE];
};

struct timeval {
    int32_t tv_sec;
    int32_t tv_usec;
};

inline int __WSAFDIsSet(SOCKET s, fd_set* set) {
    for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
        if (set->fd_array[i] == s) return 1;
    return 0;
}
inline void FD_ZERO(fd_set* set) { set->fd_count = 0; }
inline bool FD_ISSET(SOCKET s, fd_set* set) { return __WSAFDIsSet(s, set) != 0; }
// Adds s once; a full set is left as it is.
inline void FD_SET(SOCKET s, fd_set* set) {
    if (!__WSAFDIsSet(s, set) && set->fd_count < FD_SETSIZE) set->fd_array[set->fd_count++] = s;
}
inline void FD_CLR(SOCKET s, fd_set* set) {
    for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; ++i) {
        if (set->fd_array[i] != s) continue;
        for (u_int j = i + 1; j < set->fd_count; ++j) set->fd_array[j - 1] = set->fd_array[j];
        --set->fd_count;
        return;
    }
}

// ---- Database records (per-thread results, valid until the next call) -----
struct hostent {
    char* h_name;
    char** h_aliases;
    short h_addrtype;
    short h_length;
    char** h_addr_list;
};
#ifndef h_addr
#define h_addr h_addr_list[0]
#endif

struct servent {
    char* s_name;
    char** s_aliases;
    short s_port;  // network order
    char* s_proto;
};

// ---- Start-up ------------------------------------------------------------
constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;

struct WSAData {
    WORD wVersion;      // the version the caller is to use
    WORD wHighVersion;  // the highest this layer offers (2.2)
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};
typedef WSAData WSADATA;
typedef WSAData* LPWSADATA;

// 0 or the error number (not through WSAGetLastError). Grants 1.1 or 2.2
// when asked for exactly that, else the highest of them below the request;
// below 1.1: WSAVERNOTSUPPORTED.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

// ---- Sockets -------------------------------------------------------------
SOCKET socket(int af, int type, int protocol);
int bind(SOCKET s, const sockaddr* name, int namelen);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen);
int connect(SOCKET s, const sockaddr* name, int namelen);
int recv(SOCKET s, char* buf, int len, int flags);
int send(SOCKET s, const char* buf, int len, int flags);
int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen);
int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen);
// nfds is ignored; a null timeout waits without limit. Answers the number of
// ready entries over the three sets, which keep only their ready sockets.
int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout);
// This layer's own: select that also ends once `event` (an event handle) is
// set or pulsed, answering 0 with the sets emptied, as at a time-out. The
// event is only watched: its state stays as it is (an automatic event is
// not reset). An event that is set already answers 0 at once; a handle that
// is no event fails with WSAEINVAL.
int selectOrEvent(fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout, HANDLE event);
int ioctlsocket(SOCKET s, long cmd, u_long* argp);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
int getsockname(SOCKET s, sockaddr* name, int* namelen);
int getpeername(SOCKET s, sockaddr* name, int* namelen);

// ---- Names ---------------------------------------------------------------
hostent* gethostbyaddr(const char* addr, int len, int type);
hostent* gethostbyname(const char* name);
// Services: "telnet" 23, "http" 80, "ftp" 21, "ftp-data" 20 over "tcp";
// "tftp" 69 over "udp". A null protocol matches any.
servent* getservbyname(const char* name, const char* proto);

// Network order; INADDR_NONE for text that is not an address.
u_long inet_addr(const char* cp);
// Dotted text in a per-thread buffer.
char* inet_ntoa(in_addr in);

// ---- Byte order ----------------------------------------------------------
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr u_short htons(u_short v) { return v; }
constexpr u_long htonl(u_long v) { return v; }
#else
constexpr u_short htons(u_short v) { return static_cast<u_short>((v >> 8) | (v << 8)); }
constexpr u_long htonl(u_long v) {
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}
#endif
constexpr u_short ntohs(u_short v) { return htons(v); }
constexpr u_long ntohl(u_long v) { return htonl(v); }

}  // namespace ws
