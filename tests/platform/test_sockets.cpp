/*
 * Runs the Winsock-style calls in ws against real sockets on loopback addresses and checks
 * results, error numbers and the rewriting of ports and destinations. The fixture starts the
 * library before a test and cleans up after it, while the startup test does its own counting.
 * Small helpers build addresses, own handles and find the port the system chose. The last tests
 * put a call to sleep in a second thread, wait until it really sleeps, and then end it by closing
 * the socket, by ending the thread or through an event.
 */
#include "platform/sockets.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/win32.h"
#include "tests/support/TestSupport.h"

namespace {

using ws::SOCKET;

ws::sockaddr_in inet(const char* ip, uint16_t port) {
    ws::sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = ws::AF_INET;
    a.sin_port = ws::htons(port);
    a.sin_addr.s_addr = ws::inet_addr(ip);
    return a;
}

// The cast points at the caller's own structure, so calls that return an address write straight
// into it.
ws::sockaddr* sa(ws::sockaddr_in& a) { return reinterpret_cast<ws::sockaddr*>(&a); }

std::string text(const ws::sockaddr_in& a) {
    return std::string(ws::inet_ntoa(a.sin_addr)) + ":" + std::to_string(ws::ntohs(a.sin_port));
}

// A socket of the test, closed at its end.
class Sock {
public:
    // An int argument is a socket type and makes a new socket; a SOCKET argument picks the other
    // constructor. A failure is not reported here but leaves INVALID_SOCKET for the calls that
    // follow.
    explicit Sock(int type) : mS(ws::socket(ws::AF_INET, type, 0)) {}
    // Takes over a handle that exists already, such as one from accept; the caller must not close
    // it as well.
    explicit Sock(SOCKET s) : mS(s) {}
    // Locals of a test body go before TearDown runs, so the library is still started when this
    // closes the handle.
    ~Sock() {
        if (mS != ws::INVALID_SOCKET) ws::closesocket(mS);
    }
    // A copy would close the same handle twice, and the second close could fail or hit a newer
    // socket.
    Sock(const Sock&) = delete;
    Sock& operator=(const Sock&) = delete;
    // Lets a Sock stand wherever a call wants a SOCKET. The handle stays owned here and must not
    // be used after the Sock is gone.
    operator SOCKET() const { return mS; }

private:
    SOCKET mS;
};

ws::sockaddr_in localName(SOCKET s) {
    ws::sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    int len = sizeof a;
    EXPECT_EQ(0, ws::getsockname(s, sa(a), &len)) << ws::WSAGetLastError();
    return a;
}

uint16_t localPort(SOCKET s) { return ws::ntohs(localName(s).sin_port); }

// Port 0 lets the system choose a free port, which localPort then finds out. A failed ASSERT
// leaves only this helper; the calling test goes on.
void bindTo(SOCKET s, const char* ip, uint16_t port) {
    ws::sockaddr_in a = inet(ip, port);
    ASSERT_EQ(0, ws::bind(s, sa(a), sizeof a)) << ws::WSAGetLastError();
}

// The option value is a DWORD of milliseconds handed over as raw bytes, not a timeval.
void setTimeout(SOCKET s, int option, DWORD ms) {
    ASSERT_EQ(0, ws::setsockopt(s, ws::SOL_SOCKET, option, reinterpret_cast<const char*>(&ms), sizeof ms));
}

class SocketsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ws::WSADATA d;
        ASSERT_EQ(0, ws::WSAStartup(ws::MAKEWORD(2, 2), &d));
    }
    void TearDown() override { ws::WSACleanup(); }
};

// Does without the fixture, because it has to see the library before any start and after the last
// cleanup.
TEST(SocketsStartup, GrantsOfferedVersionsAndGuardsUse) {
    struct Case {
        WORD asked;
        int result;
        WORD granted;
    };
    // The version granted is the highest offered one not above the version asked for, with 1.1 and
    // 2.2 on offer. So 2.0 and 1.2 both give 1.1, 3.0 gives 2.2, and 1.0 lies below the lowest and
    // is refused.
    const Case cases[] = {
        {ws::MAKEWORD(1, 1), 0, ws::MAKEWORD(1, 1)}, {ws::MAKEWORD(2, 2), 0, ws::MAKEWORD(2, 2)},
        {ws::MAKEWORD(2, 0), 0, ws::MAKEWORD(1, 1)}, {ws::MAKEWORD(1, 2), 0, ws::MAKEWORD(1, 1)},
        {ws::MAKEWORD(3, 0), 0, ws::MAKEWORD(2, 2)}, {ws::MAKEWORD(1, 0), ws::WSAVERNOTSUPPORTED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        ws::WSADATA d;
        EXPECT_EQ(c.result, ws::WSAStartup(c.asked, &d));
        // The highest version is reported even when the start is refused.
        EXPECT_EQ(ws::MAKEWORD(2, 2), d.wHighVersion);
        // A refused start is not counted, so there is no cleanup to pair with it.
        if (c.result != 0) continue;
        EXPECT_EQ(c.granted, d.wVersion);
        // Pairs each successful start with a cleanup, so that nothing is started when the loop
        // ends.
        EXPECT_EQ(0, ws::WSACleanup());
    }

    // Not started: calls answer WSANOTINITIALISED.
    EXPECT_EQ(ws::INVALID_SOCKET, ws::socket(ws::AF_INET, ws::SOCK_DGRAM, 0));
    EXPECT_EQ(ws::WSANOTINITIALISED, ws::WSAGetLastError());
    EXPECT_EQ(ws::SOCKET_ERROR, ws::WSACleanup());

    // The last WSACleanup closes what is still open.
    ws::WSADATA d;
    ASSERT_EQ(0, ws::WSAStartup(ws::MAKEWORD(1, 1), &d));
    // A plain handle instead of a Sock, since the cleanup below is meant to close it.
    SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
    ASSERT_NE(ws::INVALID_SOCKET, s);
    ASSERT_EQ(0, ws::WSACleanup());
    ASSERT_EQ(0, ws::WSAStartup(ws::MAKEWORD(1, 1), &d));
    // Starting again does not bring the old handle back.
    EXPECT_EQ(ws::SOCKET_ERROR, ws::closesocket(s));
    EXPECT_EQ(ws::WSAENOTSOCK, ws::WSAGetLastError());
    EXPECT_EQ(0, ws::WSACleanup());
}

TEST_F(SocketsTest, ServiceTable) {
    struct Case {
        const char* name;
        const char* proto;
        int port;  // 0: not found
        const char* protoOut;
    };
    // A null protocol takes the entry under whatever protocol it has, so "tftp" is found as udp,
    // while asking for it under tcp finds nothing.
    const Case cases[] = {
        {"telnet", "tcp", 23, "tcp"}, {"http", "tcp", 80, "tcp"},     {"http", nullptr, 80, "tcp"},
        {"ftp", "tcp", 21, "tcp"},    {"ftp-data", "tcp", 20, "tcp"}, {"tftp", "udp", 69, "udp"},
        {"tftp", nullptr, 69, "udp"}, {"tftp", "tcp", 0, nullptr},    {"gopher", nullptr, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + (c.proto ? c.proto : "any"));
        ws::servent* s = ws::getservbyname(c.name, c.proto);
        if (c.port == 0) {
            EXPECT_EQ(nullptr, s);
            continue;
        }
        ASSERT_NE(nullptr, s);
        // s_port holds the port in network order in a wider field, hence the narrowing before the
        // swap.
        EXPECT_EQ(c.port, ws::ntohs(static_cast<ws::u_short>(s->s_port)));
        EXPECT_STREQ(c.name, s->s_name);
        EXPECT_STREQ(c.protoOut, s->s_proto);
    }
}

TEST_F(SocketsTest, AddressTextAndLocalNames) {
    EXPECT_EQ(ws::htonl(0x0A010203u), ws::inet_addr("10.1.2.3"));
    EXPECT_EQ(ws::INADDR_NONE, ws::inet_addr("10.1.2.x"));
    EXPECT_EQ(ws::INADDR_NONE, ws::inet_addr(""));
    ws::in_addr a;
    a.s_addr = ws::inet_addr("192.168.0.5");
    EXPECT_STREQ("192.168.0.5", ws::inet_ntoa(a));
    // The first byte in memory is the first number of the dotted text, because the address is kept
    // in network order.
    EXPECT_EQ(192, a.S_un.S_un_b.s_b1);
    EXPECT_EQ(0x1234, ws::ntohs(ws::htons(0x1234)));

    ws::hostent* h = ws::gethostbyname("localhost");
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(4, h->h_length);
    EXPECT_EQ(0, std::memcmp(h->h_addr, "\x7f\x00\x00\x01", 4));
    EXPECT_EQ(nullptr, ws::gethostbyname("frame.example.com"));  // never asks a resolver
    EXPECT_EQ(ws::WSAHOST_NOT_FOUND, ws::WSAGetLastError());

    // The lookup by address takes the four bytes in network order, so the host-order constant is
    // swapped first.
    ws::u_long loop = ws::htonl(ws::INADDR_LOOPBACK);
    h = ws::gethostbyaddr(reinterpret_cast<const char*>(&loop), 4, ws::AF_INET);
    ASSERT_NE(nullptr, h);
    EXPECT_STREQ("localhost", h->h_name);
    ws::u_long off = ws::inet_addr("10.9.9.9");
    EXPECT_EQ(nullptr, ws::gethostbyaddr(reinterpret_cast<const char*>(&off), 4, ws::AF_INET));
}

// With port_offset set, a bind to 23 listens on 23 plus the offset while the names reported still
// say 23.
TEST_F(SocketsTest, PortOffsetKeepsDocumentedPort) {
    // An offset that puts port 23 on a high port that is free now.
    uint16_t freePort;
    {
        // The probe is closed at the end of the block, which frees its port for the server.
        Sock probe(ws::SOCK_STREAM);
        bindTo(probe, "127.0.0.1", 0);
        freePort = localPort(probe);
    }
    testsupport::SettingsGuard g;
    // If the probe got port 40023, the offset is 40000 and a bind to 23 lands on 40023 again.
    g.set("port_offset", std::to_string(freePort - 23));

    Sock server(ws::SOCK_STREAM);
    bindTo(server, "0.0.0.0", 23);
    ASSERT_EQ(0, ws::listen(server, 5));
    // The offset is taken off again on the way out, so the server sees the number it asked for.
    EXPECT_EQ("0.0.0.0:23", text(localName(server)));

    Sock raw(ws::SOCK_STREAM);
    // The actual port is used as it stands; adding the offset to it as well would miss the server.
    ws::sockaddr_in actual = inet("127.0.0.1", freePort);
    ASSERT_EQ(0, ws::connect(raw, sa(actual), sizeof actual)) << ws::WSAGetLastError();
    // Connecting first and accepting afterwards works in one thread because the listen queue
    // completes the connection.
    Sock accepted(ws::accept(server, nullptr, nullptr));
    ASSERT_NE(ws::INVALID_SOCKET, accepted);
    EXPECT_EQ(23, localPort(accepted));

    // The frame's own clients reach it under the documented number.
    Sock client(ws::SOCK_STREAM);
    ws::sockaddr_in documented = inet("127.0.0.1", 23);
    ASSERT_EQ(0, ws::connect(client, sa(documented), sizeof documented)) << ws::WSAGetLastError();
    ws::sockaddr_in peer;
    int len = sizeof peer;
    ASSERT_EQ(0, ws::getpeername(client, sa(peer), &len));
    EXPECT_EQ("127.0.0.1:23", text(peer));
}

// Sends to addresses outside the machine and checks that they arrive at a loopback receiver or
// fail. The address map is a comma-separated list of from=to pairs, and the broadcast address goes
// to broadcast_target instead.
TEST_F(SocketsTest, DatagramDestinationsStayOnThisMachine) {
    struct Case {
        const char* map;
        const char* broadcastTarget;
        const char* dest;
        bool allowBroadcast;
        int receiver;  // 2: the socket on 127.0.0.2, 3: on 127.0.0.3
        int error;
    };
    // An address without a map entry is unreachable, even when the map has entries for others. A
    // broadcast needs SO_BROADCAST on the sender, else it fails with WSAEACCES although a target
    // is set. A loopback destination needs no entry.
    const Case cases[] = {
        {"", "127.0.0.1", "10.1.1.1", false, 2, ws::WSAENETUNREACH},
        {"10.1.1.1=127.0.0.2", "127.0.0.1", "10.1.1.1", false, 2, 0},
        {"10.1.1.1=127.0.0.2,192.168.0.5=127.0.0.3", "127.0.0.1", "192.168.0.5", false, 3, 0},
        {"10.1.1.1=127.0.0.2", "127.0.0.1", "192.168.0.5", false, 3, ws::WSAENETUNREACH},
        {"", "127.0.0.3", "255.255.255.255", true, 3, 0},
        {"", "127.0.0.3", "255.255.255.255", false, 3, ws::WSAEACCES},
        {"", "127.0.0.1", "127.0.0.2", false, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dest) + " with map '" + c.map + "'");
        testsupport::SettingsGuard g{{"address_map", c.map}, {"broadcast_target", c.broadcastTarget}};
        // Each receiver has its own loopback address, so a datagram sent to the wrong one would
        // not reach the socket that is read.
        Sock rx2(ws::SOCK_DGRAM), rx3(ws::SOCK_DGRAM), tx(ws::SOCK_DGRAM);
        bindTo(rx2, "127.0.0.2", 0);
        bindTo(rx3, "127.0.0.3", 0);
        BOOL on = TRUE;
        if (c.allowBroadcast) {
            ASSERT_EQ(0, ws::setsockopt(tx, ws::SOL_SOCKET, ws::SO_BROADCAST, reinterpret_cast<char*>(&on), sizeof on));
        }
        SOCKET rx = c.receiver == 2 ? rx2 : rx3;
        // Turns a datagram that never arrives into a failure after 30 seconds instead of a hang.
        setTimeout(rx, ws::SO_RCVTIMEO, 30000);

        // Only the address is translated; the port has to be the real one of the receiver
        // expected.
        ws::sockaddr_in to = inet(c.dest, localPort(rx));
        int sent = ws::sendto(tx, "ping", 4, 0, sa(to), sizeof to);
        if (c.error) {
            EXPECT_EQ(ws::SOCKET_ERROR, sent);
            EXPECT_EQ(c.error, ws::WSAGetLastError());
            continue;
        }
        EXPECT_EQ(4, sent) << ws::WSAGetLastError();
        // Zero-filled, so the four bytes received end in a NUL for the string comparison.
        char buf[16] = {};
        ws::sockaddr_in from;
        int fromLen = sizeof from;
        ASSERT_EQ(4, ws::recvfrom(rx, buf, sizeof buf, 0, sa(from), &fromLen)) << ws::WSAGetLastError();
        EXPECT_STREQ("ping", buf);
        EXPECT_EQ("127.0.0.1:" + std::to_string(localPort(tx)), text(from));  // as it is, from bind_address
    }
}

// The buffer of 8 bytes is smaller than the datagram of 10, so the count of pending bytes and the
// cut on receipt can be told apart.
TEST_F(SocketsTest, NonBlockingReceiveAndPendingBytes) {
    Sock rx(ws::SOCK_DGRAM), tx(ws::SOCK_DGRAM);
    bindTo(rx, "127.0.0.1", 0);
    ws::u_long on = 1;
    ASSERT_EQ(0, ws::ioctlsocket(rx, ws::FIONBIO, &on));
    char buf[8];
    EXPECT_EQ(ws::SOCKET_ERROR, ws::recv(rx, buf, sizeof buf, 0));
    EXPECT_EQ(ws::WSAEWOULDBLOCK, ws::WSAGetLastError());
    // Starts at a value the call must overwrite, so the 0 below cannot be a leftover.
    ws::u_long pending = 99;
    ASSERT_EQ(0, ws::ioctlsocket(rx, ws::FIONREAD, &pending));
    EXPECT_EQ(0u, pending);

    ws::sockaddr_in to = inet("127.0.0.1", localPort(rx));
    ASSERT_EQ(10, ws::sendto(tx, "0123456789", 10, 0, sa(to), sizeof to));
    ws::fd_set rd;
    ws::FD_ZERO(&rd);
    ws::FD_SET(rx, &rd);
    ws::timeval tv{30, 0};
    // Waits for the datagram to be there, because the non-blocking calls after it would not wait
    // themselves.
    ASSERT_EQ(1, ws::select(0, &rd, nullptr, nullptr, &tv));
    ASSERT_EQ(0, ws::ioctlsocket(rx, ws::FIONREAD, &pending));
    EXPECT_EQ(10u, pending);

    // A datagram longer than the buffer: the first part and WSAEMSGSIZE; the rest is gone.
    EXPECT_EQ(ws::SOCKET_ERROR, ws::recv(rx, buf, sizeof buf, 0));
    EXPECT_EQ(ws::WSAEMSGSIZE, ws::WSAGetLastError());
    EXPECT_EQ(0, std::memcmp(buf, "01234567", 8));
    // Would return the bytes "89" if the rest of the datagram had been kept.
    EXPECT_EQ(ws::SOCKET_ERROR, ws::recv(rx, buf, sizeof buf, 0));
    EXPECT_EQ(ws::WSAEWOULDBLOCK, ws::WSAGetLastError());
}

TEST_F(SocketsTest, SelectWaitsForTimeoutOrReadiness) {
    Sock rx(ws::SOCK_DGRAM), tx(ws::SOCK_DGRAM);
    bindTo(rx, "127.0.0.1", 0);
    ws::fd_set rd, wr;
    ws::FD_ZERO(&rd);
    ws::FD_SET(rx, &rd);
    // 100000 microseconds are 100 ms; the check below accepts 90 to allow for coarse timers.
    ws::timeval tv{0, 100000};
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(0, ws::select(0, &rd, nullptr, nullptr, &tv));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));  // it did wait
    // A time-out takes out the sockets that are not ready, so the set has to be filled again
    // before its next use.
    EXPECT_EQ(0u, rd.fd_count);

    ws::sockaddr_in to = inet("127.0.0.1", localPort(rx));
    ASSERT_EQ(1, ws::sendto(tx, "x", 1, 0, sa(to), sizeof to));
    ws::FD_SET(rx, &rd);
    ws::FD_SET(tx, &rd);  // nothing for it to read
    ws::FD_ZERO(&wr);
    ws::FD_SET(tx, &wr);
    tv = ws::timeval{30, 0};
    // The result counts ready sockets over all sets: rx to read and tx to write make 2.
    EXPECT_EQ(2, ws::select(0, &rd, &wr, nullptr, &tv));
    EXPECT_TRUE(ws::FD_ISSET(rx, &rd));
    EXPECT_FALSE(ws::FD_ISSET(tx, &rd));
    EXPECT_TRUE(ws::FD_ISSET(tx, &wr));

    ws::FD_ZERO(&rd);
    // With no socket in any set there is nothing to wait for, and the call fails at once instead
    // of sleeping through the time-out.
    EXPECT_EQ(ws::SOCKET_ERROR, ws::select(0, &rd, nullptr, nullptr, &tv));
    EXPECT_EQ(ws::WSAEINVAL, ws::WSAGetLastError());
}

TEST_F(SocketsTest, TcpEchoAcrossAcceptAndConnect) {
    Sock server(ws::SOCK_STREAM);
    bindTo(server, "127.0.0.1", 0);
    ASSERT_EQ(0, ws::listen(server, 5));
    // Written by the echo thread and read only after join(), so it needs no lock.
    std::string peerSeen;
    std::thread echo([&] {
        ws::sockaddr_in peer;
        int len = sizeof peer;
        // Owned inside the thread: when the loop ends at the client's shutdown, leaving the thread
        // closes the connection, and that gives the client its final 0.
        Sock c(ws::accept(server, sa(peer), &len));
        if (c == ws::INVALID_SOCKET) return;
        peerSeen = text(peer);
        char buf[64];
        int n;
        while ((n = ws::recv(c, buf, sizeof buf, 0)) > 0) ws::send(c, buf, n, 0);
    });

    Sock client(ws::SOCK_STREAM);
    ws::sockaddr_in to = inet("127.0.0.1", localPort(server));
    ASSERT_EQ(0, ws::connect(client, sa(to), sizeof to)) << ws::WSAGetLastError();
    BOOL on = TRUE;
    ASSERT_EQ(0, ws::setsockopt(client, ws::IPPROTO_TCP, ws::TCP_NODELAY, reinterpret_cast<char*>(&on), sizeof on));
    // Starts as FALSE, so a TRUE can only come from the call.
    BOOL got = FALSE;
    int len = sizeof got;
    ASSERT_EQ(0, ws::getsockopt(client, ws::IPPROTO_TCP, ws::TCP_NODELAY, reinterpret_cast<char*>(&got), &len));
    EXPECT_EQ(TRUE, got);

    const std::string msg = "hello frame";
    ASSERT_EQ(static_cast<int>(msg.size()), ws::send(client, msg.data(), static_cast<int>(msg.size()), 0));
    std::string back;
    char buf[64];
    // TCP keeps no message limits, so the echo may come back in pieces; they are collected until
    // the length matches.
    while (back.size() < msg.size()) {
        int n = ws::recv(client, buf, sizeof buf, 0);
        ASSERT_GT(n, 0) << ws::WSAGetLastError();
        back.append(buf, static_cast<size_t>(n));
    }
    EXPECT_EQ(msg, back);
    // Ends only the sending side. The server's recv then returns 0 while the client can still
    // read.
    ASSERT_EQ(0, ws::shutdown(client, ws::SD_SEND));
    EXPECT_EQ(0, ws::recv(client, buf, sizeof buf, 0));  // the server closed after our end
    echo.join();
    // The address accept reported must be the client's own local name.
    EXPECT_EQ(text(localName(client)), peerSeen);
}

TEST_F(SocketsTest, ConnectFailuresGiveWinsockNumbers) {
    // A bound socket that does not listen holds a port that refuses.
    Sock holder(ws::SOCK_STREAM);
    bindTo(holder, "127.0.0.1", 0);
    ws::sockaddr_in refused = inet("127.0.0.1", localPort(holder));

    Sock blocking(ws::SOCK_STREAM);
    EXPECT_EQ(ws::SOCKET_ERROR, ws::connect(blocking, sa(refused), sizeof refused));
    EXPECT_EQ(ws::WSAECONNREFUSED, ws::WSAGetLastError());

    // Non-blocking: the failure shows in the exception set and in SO_ERROR.
    Sock nb(ws::SOCK_STREAM);
    ws::u_long on = 1;
    ASSERT_EQ(0, ws::ioctlsocket(nb, ws::FIONBIO, &on));
    // A refusal on loopback may come at once or only after the call returned, so both ways are
    // accepted. The error number is read only if connect failed.
    if (ws::connect(nb, sa(refused), sizeof refused) == ws::SOCKET_ERROR &&
        ws::WSAGetLastError() == ws::WSAEWOULDBLOCK) {
        ws::fd_set rd, wr, ex;
        ws::FD_ZERO(&rd);
        ws::FD_ZERO(&wr);
        ws::FD_ZERO(&ex);
        ws::FD_SET(nb, &rd);
        ws::FD_SET(nb, &wr);
        ws::FD_SET(nb, &ex);
        ws::timeval tv{30, 0};
        // One ready socket in all: a failed connect counts in the exception set but in neither the
        // read nor the write set.
        EXPECT_EQ(1, ws::select(0, &rd, &wr, &ex, &tv));
        EXPECT_TRUE(ws::FD_ISSET(nb, &ex));
        int err = 0, len = sizeof err;
        ASSERT_EQ(0, ws::getsockopt(nb, ws::SOL_SOCKET, ws::SO_ERROR, reinterpret_cast<char*>(&err), &len));
        EXPECT_EQ(ws::WSAECONNREFUSED, err);
    } else {
        EXPECT_EQ(ws::WSAECONNREFUSED, ws::WSAGetLastError());
    }

    Sock off(ws::SOCK_STREAM);
    // Without an entry in the address map a TCP connect off the machine fails just as a datagram
    // does.
    ws::sockaddr_in away = inet("10.1.1.1", 80);
    EXPECT_EQ(ws::SOCKET_ERROR, ws::connect(off, sa(away), sizeof away));
    EXPECT_EQ(ws::WSAENETUNREACH, ws::WSAGetLastError());
}

// Were the 150 taken as seconds, the wait would pass the upper limit of 10 seconds; were it
// ignored, the call would not return.
TEST_F(SocketsTest, ReceiveTimeoutIsMilliseconds) {
    Sock rx(ws::SOCK_DGRAM);
    bindTo(rx, "127.0.0.1", 0);
    setTimeout(rx, ws::SO_RCVTIMEO, 150);
    DWORD ms = 0;
    int len = sizeof ms;
    ASSERT_EQ(0, ws::getsockopt(rx, ws::SOL_SOCKET, ws::SO_RCVTIMEO, reinterpret_cast<char*>(&ms), &len));
    EXPECT_EQ(150u, ms);
    char buf[4];
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(ws::SOCKET_ERROR, ws::recv(rx, buf, sizeof buf, 0));
    EXPECT_EQ(ws::WSAETIMEDOUT, ws::WSAGetLastError());
    auto waited = std::chrono::steady_clock::now() - t0;
    // The 10 ms below the time set allow for a wait that ends slightly early.
    EXPECT_GE(waited, std::chrono::milliseconds(140));
    EXPECT_LT(waited, std::chrono::seconds(10));  // milliseconds, not seconds
}

// Sets each option and reads it back through the same four bytes. Where an error is expected,
// setting and reading must both fail.
TEST_F(SocketsTest, OptionsRoundTrip) {
    struct Case {
        int type;
        int level;
        int name;
        uint32_t set;  // 0xFFFFFFFF: read only
        uint32_t expected;
        int error;
    };
    // The structure is two 16-bit fields, so on a little-endian machine l_onoff is the low half
    // and l_linger the high half: 0x00050001.
    const uint32_t kLinger5 = 1u | (5u << 16);  // {l_onoff 1, l_linger 5}
    // Three ways to fail: a TCP option on a datagram socket and an unknown option name give
    // WSAENOPROTOOPT, an unknown level gives WSAEINVAL.
    const Case cases[] = {
        {ws::SOCK_DGRAM, ws::SOL_SOCKET, ws::SO_BROADCAST, 1, 1, 0},
        {ws::SOCK_DGRAM, ws::SOL_SOCKET, ws::SO_REUSEADDR, 1, 1, 0},
        {ws::SOCK_STREAM, ws::SOL_SOCKET, ws::SO_KEEPALIVE, 1, 1, 0},
        {ws::SOCK_STREAM, ws::SOL_SOCKET, ws::SO_LINGER, kLinger5, kLinger5, 0},
        {ws::SOCK_STREAM, ws::SOL_SOCKET, ws::SO_SNDTIMEO, 2500, 2500, 0},
        {ws::SOCK_DGRAM, ws::SOL_SOCKET, ws::SO_TYPE, 0xFFFFFFFFu, ws::SOCK_DGRAM, 0},
        {ws::SOCK_STREAM, ws::SOL_SOCKET, ws::SO_ERROR, 0xFFFFFFFFu, 0, 0},
        {ws::SOCK_DGRAM, ws::IPPROTO_TCP, ws::TCP_NODELAY, 1, 0, ws::WSAENOPROTOOPT},
        {ws::SOCK_DGRAM, ws::SOL_SOCKET, 0x7777, 1, 0, ws::WSAENOPROTOOPT},
        {ws::SOCK_DGRAM, 0x4242, ws::SO_BROADCAST, 1, 0, ws::WSAEINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sock s(c.type);
        uint32_t v = c.set;
        // Read-only options skip the set, and rc is 0 so that the check below holds for them too.
        int rc = c.set == 0xFFFFFFFFu ? 0 : ws::setsockopt(s, c.level, c.name, reinterpret_cast<char*>(&v), 4);
        // A marker that none of the expected values equals, so an option that was not written
        // shows up.
        uint32_t got = 0xDEAD;
        int len = sizeof got;
        if (c.error) {
            EXPECT_EQ(ws::SOCKET_ERROR, rc);
            EXPECT_EQ(c.error, ws::WSAGetLastError());
            EXPECT_EQ(ws::SOCKET_ERROR, ws::getsockopt(s, c.level, c.name, reinterpret_cast<char*>(&got), &len));
            continue;
        }
        EXPECT_EQ(0, rc) << ws::WSAGetLastError();
        ASSERT_EQ(0, ws::getsockopt(s, c.level, c.name, reinterpret_cast<char*>(&got), &len)) << ws::WSAGetLastError();
        EXPECT_EQ(4, len);
        EXPECT_EQ(c.expected, got);
    }
}

TEST_F(SocketsTest, StaleAndUnknownHandlesAreNotSockets) {
    SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_DGRAM, 0);
    ASSERT_EQ(0, ws::closesocket(s));
    // If the slot is taken again, the old handle must still be refused and not reach this new
    // socket; the last check asks for different numbers for that reason.
    Sock later(ws::SOCK_DGRAM);  // may take the same slot
    char buf[4];
    // Three kinds of bad handle: one closed already, the invalid value itself, and a number that
    // was not handed out.
    for (SOCKET bad : {s, ws::INVALID_SOCKET, SOCKET(12345)}) {
        EXPECT_EQ(ws::SOCKET_ERROR, ws::recv(bad, buf, sizeof buf, 0));
        EXPECT_EQ(ws::WSAENOTSOCK, ws::WSAGetLastError());
        EXPECT_EQ(ws::SOCKET_ERROR, ws::closesocket(bad));
    }
    EXPECT_NE(s, static_cast<SOCKET>(later));
}

// ---- Blocking calls as wait points ---------------------------------------

struct BlockingCall {
    const char* name;
    int type;
    // True if the socket must listen before the call, as accept needs.
    bool listening;
    // Gives SOCKET_ERROR on failure. The lambdas in the table capture nothing, so they convert to
    // this plain pointer.
    int (*call)(SOCKET s);
};

// The calls here have no time-out and no traffic, so they sleep until another thread ends them.
const BlockingCall kBlockingCalls[] = {
    {"recvfrom", ws::SOCK_DGRAM, false,
     [](SOCKET s) {
         char b[16];
         return ws::recvfrom(s, b, sizeof b, 0, nullptr, nullptr);
     }},
    {"accept", ws::SOCK_STREAM, true,
     [](SOCKET s) { return ws::accept(s, nullptr, nullptr) == ws::INVALID_SOCKET ? ws::SOCKET_ERROR : 0; }},
    {"select", ws::SOCK_DGRAM, false,
     [](SOCKET s) {
         ws::fd_set rd;
         ws::FD_ZERO(&rd);
         ws::FD_SET(s, &rd);
         return ws::select(0, &rd, nullptr, nullptr, nullptr);
     }},
    {"selectOrEvent", ws::SOCK_DGRAM, false,
     [](SOCKET s) {
         // Made once, never set and shared by later calls, so only the socket can end this wait.
         static const HANDLE never = CreateEventA(nullptr, TRUE, FALSE, nullptr);
         ws::fd_set rd;
         ws::FD_ZERO(&rd);
         ws::FD_SET(s, &rd);
         return ws::selectOrEvent(&rd, nullptr, nullptr, nullptr, never);
     }},
};

// The caller owns the handle. It is not a Sock because the tests close it themselves as part of
// what they check.
SOCKET blockingSocket(const BlockingCall& c) {
    SOCKET s = ws::socket(ws::AF_INET, c.type, 0);
    bindTo(s, "127.0.0.1", 0);
    if (c.listening) {
        EXPECT_EQ(0, ws::listen(s, 1));
    }
    return s;
}

// Shared by the test and its blocked thread. The flag and the id are atomic because the test polls
// them while the thread runs; result and error are plain and may be read only after the thread was
// joined.
struct Blocked {
    const BlockingCall* call;
    SOCKET s;
    std::atomic<bool> started{false};
    std::atomic<int> threadId{0};
    int result = 0;
    int error = 0;
};

unsigned runBlocked(void* arg) {
    auto* b = static_cast<Blocked*>(arg);
    // Stored before the flag, so whoever sees started also sees a valid id.
    b->threadId = testsupport::currentThreadId();
    b->started = true;
    b->result = b->call->call(b->s);
    // The last error belongs to the calling thread, so it has to be fetched here and carried over.
    b->error = ws::WSAGetLastError();
    return 0;
}

// Until the thread sleeps in its call.
void waitUntilBlocked(const Blocked& b) {
    // The flag only says that the thread is about to call; the second wait makes sure it is
    // asleep, so that what follows meets a call in progress.
    ASSERT_TRUE(testsupport::waitUntil([&] { return b.started.load(); }));
    ASSERT_TRUE(testsupport::waitUntilBlocked(b.threadId));
}

// Closing a socket from another thread must end each waiting call with WSAEINTR, not leave it
// asleep.
TEST_F(SocketsTest, CloseSocketWakesBlockedCalls) {
    for (const BlockingCall& c : kBlockingCalls) {
        SCOPED_TRACE(c.name);
        Blocked b;
        b.call = &c;
        b.s = blockingSocket(c);
        std::thread t(runBlocked, &b);
        waitUntilBlocked(b);
        EXPECT_EQ(0, ws::closesocket(b.s));
        // Joined before result and error are read, and before b goes out of scope under the
        // thread.
        t.join();
        EXPECT_EQ(ws::SOCKET_ERROR, b.result);
        EXPECT_EQ(ws::WSAEINTR, b.error);
    }
}

TEST_F(SocketsTest, TerminateThreadStopsBlockedCalls) {
    for (const BlockingCall& c : kBlockingCalls) {
        SCOPED_TRACE(c.name);
        Blocked b;
        b.call = &c;
        b.s = blockingSocket(c);
        // Started this way because TerminateThread and the waits need a HANDLE.
        HANDLE h = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, runBlocked, &b, 0, nullptr));
        ASSERT_NE(nullptr, h);
        waitUntilBlocked(b);
        EXPECT_TRUE(TerminateThread(h, 42));
        // The record b lies on this stack, so the thread has to be gone before the loop leaves it.
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 30000));
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeThread(h, &code));
        // The code given to TerminateThread, not the 0 that runBlocked returns when it ends
        // normally.
        EXPECT_EQ(42u, code);
        CloseHandle(h);
        EXPECT_EQ(0, ws::closesocket(b.s));  // the unwound call let go of it
    }
}

// The wait without a time-out ends at the event, which it leaves as it is,
// or at a pending connection.
TEST_F(SocketsTest, SelectOrEventEndsAtItsEventOrAReadySocket) {
    Sock listener(ws::SOCK_STREAM);
    bindTo(listener, "127.0.0.1", 0);
    ASSERT_EQ(0, ws::listen(listener, 1));
    struct Case {
        const char* name;
        BOOL manual;
        BOOL (*act)(HANDLE);
        // What a wait of zero length finds afterwards. An event that was set stays set, even an
        // automatic one, as selectOrEvent does not use it up; a pulse resets the event itself, so
        // nothing is left.
        DWORD stateAfter;
    } cases[] = {
        {"manual, set", TRUE, SetEvent, WAIT_OBJECT_0},
        {"automatic, set", FALSE, SetEvent, WAIT_OBJECT_0},
        {"manual, pulsed", TRUE, PulseEvent, WAIT_TIMEOUT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE e = CreateEventA(nullptr, c.manual, FALSE, nullptr);
        ws::fd_set rd;
        ws::FD_ZERO(&rd);
        ws::FD_SET(listener, &rd);
        std::atomic<int> tid{0};
        // Neither 0 nor SOCKET_ERROR, so a result that was never stored is noticed.
        int result = -2;
        std::thread t([&] {
            tid = testsupport::currentThreadId();
            result = ws::selectOrEvent(&rd, nullptr, nullptr, nullptr, e);
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return tid.load() != 0; }));
        // A pulse releases only threads that wait at that moment, so the thread must be asleep
        // before the event is touched.
        ASSERT_TRUE(testsupport::waitUntilBlocked(tid));
        c.act(e);
        t.join();
        EXPECT_EQ(0, result);
        // Ending at the event leaves no socket marked as ready.
        EXPECT_EQ(0u, rd.fd_count);
        EXPECT_EQ(c.stateAfter, WaitForSingleObject(e, 0));
        CloseHandle(e);
    }

    // Manual reset and set from the start.
    HANDLE e = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ws::fd_set rd;
    ws::FD_ZERO(&rd);
    ws::FD_SET(listener, &rd);
    EXPECT_EQ(0, ws::selectOrEvent(&rd, nullptr, nullptr, nullptr, e));  // set already: at once
    EXPECT_EQ(0u, rd.fd_count);
    // With the event reset, only the connection can end the next wait.
    ResetEvent(e);
    Sock client(ws::SOCK_STREAM);
    ws::sockaddr_in to = inet("127.0.0.1", localPort(listener));
    // Completes through the listen queue without an accept, which leaves the listener ready to
    // read.
    ASSERT_EQ(0, ws::connect(client, sa(to), sizeof to));
    // The earlier wait emptied the set, so the listener goes in again.
    ws::FD_SET(listener, &rd);
    EXPECT_EQ(1, ws::selectOrEvent(&rd, nullptr, nullptr, nullptr, e));
    EXPECT_TRUE(ws::FD_ISSET(listener, &rd));
    CloseHandle(e);

    HANDLE notAnEvent = CreateMutexA(nullptr, FALSE, nullptr);
    // The listener is still in the set with its connection pending, yet a handle that is no event
    // makes the call fail.
    EXPECT_EQ(ws::SOCKET_ERROR, ws::selectOrEvent(&rd, nullptr, nullptr, nullptr, notAnEvent));
    EXPECT_EQ(ws::WSAEINVAL, ws::WSAGetLastError());
    CloseHandle(notAnEvent);
}

}  // namespace
