// The Winsock subset on the host's sockets.
//
// A SOCKET names a slot of a fixed table: slot index + 1 in the low bits and
// the slot's generation above them, so a closed handle never reaches a
// later socket. Callers take a reference on the slot for the length of a
// call; the host descriptor is closed when the last reference goes, which
// lets closesocket wake calls blocked in other threads (by shutting the
// descriptor down) without the descriptor number being reused under them.
//
// Host descriptors are always non-blocking; Winsock's blocking mode is
// ours: a blocking call polls the descriptor together with the calling
// thread's termination descriptor.
#include "platform/sockets.h"

// Winsock values of names that the host headers below define as macros.
namespace {
// These copies must stand above the host headers. Once a header has defined such a name as a
// macro, the preprocessor would replace it after ws:: as well, so code below uses the kWs names.
constexpr int kWsAfInet = ws::AF_INET;
constexpr int kWsSolSocket = ws::SOL_SOCKET;
constexpr int kWsSoReuseAddr = ws::SO_REUSEADDR;
constexpr int kWsSoKeepAlive = ws::SO_KEEPALIVE;
constexpr int kWsSoBroadcast = ws::SO_BROADCAST;
constexpr int kWsSoLinger = ws::SO_LINGER;
constexpr int kWsSoSndBuf = ws::SO_SNDBUF;
constexpr int kWsSoRcvBuf = ws::SO_RCVBUF;
constexpr int kWsSoSndTimeo = ws::SO_SNDTIMEO;
constexpr int kWsSoRcvTimeo = ws::SO_RCVTIMEO;
constexpr int kWsSoError = ws::SO_ERROR;
constexpr int kWsSoType = ws::SO_TYPE;
constexpr int kWsTcpNoDelay = ws::TCP_NODELAY;
// Kept as 32-bit values because ioctlsocket() takes its command as a long: a code with the top bit
// set may arrive sign-extended or not, and both forms compare equal after the cut to 32 bits.
constexpr uint32_t kWsFionRead = static_cast<uint32_t>(ws::FIONREAD);
constexpr uint32_t kWsFionBio = static_cast<uint32_t>(ws::FIONBIO);
}  // namespace

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

// The C library may define these as macros, which would also rewrite ws::htons.
#undef htons
#undef ntohs
#undef htonl
#undef ntohl

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/services.h"
#include "platform/settings.h"
#include "platform/src/cancel.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxSockets = 1024;
// Slot index + 1 runs from 1 to 1024, and 1024 needs 11 bits. The value 0 in these bits names no
// slot.
constexpr unsigned kSlotBits = 11;  // kMaxSockets + 1 values
// 20 bits of generation above 11 bits of slot make a 31-bit handle, so the top bit stays clear and
// no handle equals INVALID_SOCKET, which has all bits set. The count wraps after 1048576 claims of
// one slot.
constexpr uint32_t kGenMask = (1u << 20) - 1;
constexpr uint32_t kLoopback = 0x7F000001u;  // host order
// The largest IPv4 datagram payload: 65535 less 20 bytes of IP header and 8 of UDP header.
constexpr int kMaxUdpDatagram = 65507;

bool isLoopback(uint32_t hostOrder) { return (hostOrder >> 24) == 127; }

// ---- Settings snapshot ---------------------------------------------------
// Taken when a socket is made, so the data paths read no settings.
struct Route {
    // Added to ports 1 to 1023 only, see offsetPort().
    long portOffset = 0;
    uint32_t bindAddr = kLoopback;  // host order, like the rest
    uint32_t broadcastTarget = kLoopback;
    uint32_t subnetBroadcast = 0;  // 0: none
    // Pairs of asked and real address in the order of the setting; the first match wins.
    std::vector<std::pair<uint32_t, uint32_t>> map;
};

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool parseDotted(const std::string& text, uint32_t* hostOrder) {
    ::in_addr a;
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
    *hostOrder = ::ntohl(a.s_addr);
    return true;
}

std::mutex gReportLock;
std::string gReportedMap;  // the address_map text whose faults were reported

// Cuts the text at commas and trims each piece. Empty pieces are skipped, so a trailing comma does
// no harm. A bad entry is collected for the report, while the good ones around it still take
// effect.
void parseAddressMap(const std::string& text, Route& r) {
    std::string bad;
    size_t pos = 0;
    // The test is <= so that the piece after the last comma is read too; for it pos becomes size +
    // 1, which ends the loop.
    while (pos <= text.size()) {
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos) comma = text.size();
        std::string entry = trim(text.substr(pos, comma - pos));
        pos = comma + 1;
        if (entry.empty()) continue;
        size_t eq = entry.find('=');
        uint32_t from, to;
        if (eq == std::string::npos || !parseDotted(trim(entry.substr(0, eq)), &from) ||
            !parseDotted(trim(entry.substr(eq + 1)), &to)) {
            bad += bad.empty() ? entry : ", " + entry;
            continue;
        }
        r.map.emplace_back(from, to);
    }
    if (bad.empty()) return;
    std::lock_guard<std::mutex> g(gReportLock);
    // This runs for each new socket, so without the check one faulty setting would print its
    // message at every socket() call. A changed text is reported again.
    if (gReportedMap == text) return;
    gReportedMap = text;
    std::fprintf(stderr, "sockets: address_map entries not of the form 'a.b.c.d=w.x.y.z' ignored: %s\n",
                 bad.c_str());
}

// Reads the settings once per socket() call. The result is const and shared, so accepted sockets
// use their listener's copy, and a changed setting reaches only sockets made later.
std::shared_ptr<const Route> loadRoute() {
    namespace settings = platform::settings;
    auto r = std::make_shared<Route>();
    r->portOffset = settings::getInt("port_offset");
    r->bindAddr = settings::getIPv4("bind_address");
    r->broadcastTarget = settings::getIPv4("broadcast_target");
    uint32_t ip = settings::getIPv4("ether0_ip");
    uint32_t mask = settings::getIPv4("ether0_mask");
    if (ip != 0 && mask != 0 && mask != 0xFFFFFFFFu) r->subnetBroadcast = ip | ~mask;
    parseAddressMap(settings::get("address_map"), *r);
    return r;
}

uint32_t mapAddress(const Route& r, uint32_t addr) {
    for (const auto& m : r.map)
        if (m.first == addr) return m.second;
    return addr;
}

bool isMapped(const Route& r, uint32_t addr) {
    for (const auto& m : r.map)
        if (m.first == addr) return true;
    return false;
}

// The host port for a documented one; false when the offset leaves the range.
bool offsetPort(const Route& r, uint16_t port, uint16_t* out, int* applied) {
    *out = port;
    *applied = 0;
    // Port 0 passes unchanged, so the host still picks a free port. With an offset of 8000, port
    // 80 becomes 8080 and port 5000 stays 5000.
    if (port < 1 || port > 1023 || r.portOffset == 0) return true;
    // The sum is taken as a long so that it cannot wrap before the range test: offset -100 turns
    // port 80 into -20, which is refused.
    long p = port + r.portOffset;
    if (p < 1 || p > 65535) return false;
    *out = static_cast<uint16_t>(p);
    *applied = static_cast<int>(r.portOffset);
    return true;
}

// ---- Socket table --------------------------------------------------------
enum StreamState : int { kIdle, kListening, kConnecting, kConnected };

// One entry of the socket table. A slot is claimed through `used`, filled, and opened to other
// threads by setting refs to 1. It goes back when refs falls to 0, with `used` cleared last. The
// plain fields are written only while no reference can be taken; the atomic ones may change under
// concurrent calls.
struct Slot {
    std::atomic<bool> used{false};  // claimed by socket() or accept()
    std::atomic<int> refs{0};       // 0 while free; the open socket holds one
    std::atomic<uint32_t> gen{0};
    std::atomic<bool> closing{false};
    // Fixed while the socket is open.
    int fd = -1;
    int type = 0;  // ws::SOCK_STREAM or ws::SOCK_DGRAM
    std::shared_ptr<const Route> route;
    // Changed while open.
    std::atomic<bool> nonBlocking{false};
    std::atomic<bool> broadcast{false};
    std::atomic<bool> reuseAddr{false};
    std::atomic<uint32_t> rcvTimeout{0};  // ms, 0 = none
    std::atomic<uint32_t> sndTimeout{0};
    std::atomic<int> state{kIdle};  // datagram sockets: kIdle or kConnected
    // Set by bind(), by ensureBound() and for accepted sockets. listen(), getsockname() and
    // datagram receives refuse a socket without it.
    std::atomic<bool> bound{false};
    std::atomic<uint32_t> localAsked{0};  // address the caller bound (network order), 0 = any
    std::atomic<int> portOffset{0};       // offset applied to the bound port
    std::atomic<uint64_t> peerAsked{0};   // kPeerSet | address << 16 | port, as connect was given
    std::atomic<bool> shutRecv{false};
    std::atomic<bool> shutSend{false};
};
// Lies just above the 48 bits of address and port, so that a peerAsked of 0 can mean that no
// connect was made.
constexpr uint64_t kPeerSet = 1ull << 48;

// Never destroyed: threads still in a socket call when the process exits
// must not find the table gone.
Slot* const gSlots = new Slot[kMaxSockets];
// Each search starts one slot further, which spreads claims over the table and delays the reuse of
// a slot just freed.
std::atomic<unsigned> gNextSlot{0};
std::atomic<int> gStartups{0};
// Per thread, as in Winsock. A call that succeeds does not clear it, so it means something only
// after a failure.
thread_local int tLastError = 0;

void fail(int error) { tLastError = error; }

bool initialised() {
    if (gStartups.load() > 0) return true;
    fail(ws::WSANOTINITIALISED);
    return false;
}

// fetch_sub answers the count before the subtraction, so 1 marks the last holder. `used` is
// cleared at the very end because claimSlot() in another thread may take the slot at that moment
// and write the same fields.
void release(Slot& sl) {
    if (sl.refs.fetch_sub(1) != 1) return;
    ::close(sl.fd);
    sl.fd = -1;
    sl.route.reset();
    sl.used.store(false);
}

// Takes a reference only while one exists. A plain increment could raise a count of 0 and bring
// back a slot whose descriptor is just being closed.
bool acquire(Slot& sl, uint32_t gen) {
    int r = sl.refs.load();
    do {
        if (r == 0) return false;
    } while (!sl.refs.compare_exchange_weak(r, r + 1));
    // Checked after the reference is taken, because the slot may have been closed and claimed anew
    // since the handle was read. From here on the reference keeps the slot from being reused.
    if (sl.gen.load() == gen && !sl.closing.load()) return true;
    release(sl);
    return false;
}

// A reference on an open socket for the length of a call.
class Ref {
public:
    Ref() = default;
    ~Ref() { reset(); }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    bool take(ws::SOCKET s) {
        reset();
        // Slot 3 in generation 5 has the handle (5 << 11) | 4 = 10244: the low bits give 4 - 1 =
        // 3, the shift gives 5. Low bits of 0 wrap to 0xFFFFFFFF and fail the range test.
        uint32_t idx = (s & ((1u << kSlotBits) - 1)) - 1;
        if (s == ws::INVALID_SOCKET || idx >= static_cast<uint32_t>(kMaxSockets)) return false;
        if (!acquire(gSlots[idx], s >> kSlotBits)) return false;
        mSlot = &gSlots[idx];
        return true;
    }
    // For a walk over the table without handles: it accepts whatever generation the slot holds
    // now, but still refuses a free or closing slot.
    bool takeIndex(int idx) {
        reset();
        if (!acquire(gSlots[idx], gSlots[idx].gen.load())) return false;
        mSlot = &gSlots[idx];
        return true;
    }
    // A fresh slot, claimed and published by the caller.
    void adopt(Slot* s) {
        reset();
        mSlot = s;
    }
    void reset() {
        if (mSlot) release(*mSlot);
        mSlot = nullptr;
    }
    Slot* operator->() const { return mSlot; }
    Slot& operator*() const { return *mSlot; }
    explicit operator bool() const { return mSlot != nullptr; }

private:
    Slot* mSlot = nullptr;
};

// The socket s for one call, or false (last error set).
bool openSocket(Ref& r, ws::SOCKET s) {
    if (!initialised()) return false;
    if (r.take(s)) return true;
    fail(ws::WSAENOTSOCK);
    return false;
}

ws::SOCKET handleOf(int idx) { return (gSlots[idx].gen.load() << kSlotBits) | static_cast<uint32_t>(idx + 1); }

// Claims a free slot for host descriptor fd, copying the settings of `like`
// (accept) or loading them. -1 when the table is full.
int claimSlot(int fd, int type, const Slot* like) {
    // The caller keeps ownership of fd when the answer is -1 and must close it itself.
    unsigned start = gNextSlot.fetch_add(1);
    for (int i = 0; i < kMaxSockets; ++i) {
        int idx = static_cast<int>((start + i) % kMaxSockets);
        Slot& sl = gSlots[idx];
        bool expected = false;
        // The exchange makes one thread the owner of the slot. The fields can then be written
        // without a lock, since refs is still 0 and acquire() refuses the slot.
        if (!sl.used.compare_exchange_strong(expected, true)) continue;
        // The new generation makes the handles of the slot's earlier socket stop matching.
        sl.gen.store((sl.gen.load() + 1) & kGenMask);
        sl.closing.store(false);
        sl.fd = fd;
        sl.type = type;
        sl.route = like ? like->route : loadRoute();
        sl.nonBlocking.store(like ? like->nonBlocking.load() : false);
        sl.broadcast.store(like ? like->broadcast.load() : false);
        sl.reuseAddr.store(like ? like->reuseAddr.load() : false);
        sl.rcvTimeout.store(like ? like->rcvTimeout.load() : 0);
        sl.sndTimeout.store(like ? like->sndTimeout.load() : 0);
        sl.state.store(like ? kConnected : kIdle);
        sl.bound.store(like != nullptr);
        sl.localAsked.store(like ? like->localAsked.load() : 0);
        // An accepted socket has the listener's local port, so getsockname() must take the same
        // offset off again.
        sl.portOffset.store(like ? like->portOffset.load() : 0);
        // An accepted socket has no asked-for peer, so getpeername() answers the host's address
        // for it.
        sl.peerAsked.store(0);
        sl.shutRecv.store(false);
        sl.shutSend.store(false);
        // Must stay last: this store publishes the slot, and a thread that takes a reference may
        // use all the fields above at once.
        sl.refs.store(1);
        return idx;
    }
    return -1;
}

// Marks the socket closed; its descriptor goes with the last reference.
bool closeSlot(Slot& sl) {
    bool expected = false;
    // Of two threads closing the same socket only one gets past this point, so the open reference
    // is dropped once.
    if (!sl.closing.compare_exchange_strong(expected, true)) return false;
    // More than the open reference and the caller's: wake the other users.
    if (sl.refs.load() > 2) ::shutdown(sl.fd, SHUT_RDWR);
    release(sl);
    return true;
}

// ---- Errors --------------------------------------------------------------
struct ErrnoMap {
    int host;
    int ws;
};
// Searched from the top. EINPROGRESS becomes WSAEWOULDBLOCK because that is how Winsock reports a
// connect still under way.
const ErrnoMap kErrnoMap[] = {
    {EINTR, ws::WSAEINTR},
    {EBADF, ws::WSAENOTSOCK},
    {EACCES, ws::WSAEACCES},
    {EPERM, ws::WSAEACCES},
    {EFAULT, ws::WSAEFAULT},
    {EINVAL, ws::WSAEINVAL},
    {EMFILE, ws::WSAEMFILE},
    {ENFILE, ws::WSAEMFILE},
    {EAGAIN, ws::WSAEWOULDBLOCK},
    {EINPROGRESS, ws::WSAEWOULDBLOCK},
    {EALREADY, ws::WSAEALREADY},
    {ENOTSOCK, ws::WSAENOTSOCK},
    {EDESTADDRREQ, ws::WSAEDESTADDRREQ},
    {EMSGSIZE, ws::WSAEMSGSIZE},
    {EPROTOTYPE, ws::WSAEPROTOTYPE},
    {ENOPROTOOPT, ws::WSAENOPROTOOPT},
    {EPROTONOSUPPORT, ws::WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, ws::WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, ws::WSAEOPNOTSUPP},
    {EPFNOSUPPORT, ws::WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, ws::WSAEAFNOSUPPORT},
    {EADDRINUSE, ws::WSAEADDRINUSE},
    {EADDRNOTAVAIL, ws::WSAEADDRNOTAVAIL},
    {ENETDOWN, ws::WSAENETDOWN},
    {ENETUNREACH, ws::WSAENETUNREACH},
    {ENETRESET, ws::WSAENETRESET},
    {ECONNABORTED, ws::WSAECONNABORTED},
    {ECONNRESET, ws::WSAECONNRESET},
    {EPIPE, ws::WSAECONNRESET},
    {ENOBUFS, ws::WSAENOBUFS},
    {ENOMEM, ws::WSAENOBUFS},
    {EISCONN, ws::WSAEISCONN},
    {ENOTCONN, ws::WSAENOTCONN},
    {ESHUTDOWN, ws::WSAESHUTDOWN},
    {ETIMEDOUT, ws::WSAETIMEDOUT},
    {ECONNREFUSED, ws::WSAECONNREFUSED},
    {ELOOP, ws::WSAELOOP},
    {ENAMETOOLONG, ws::WSAENAMETOOLONG},
    {EHOSTDOWN, ws::WSAEHOSTDOWN},
    {EHOSTUNREACH, ws::WSAEHOSTUNREACH},
};

int wsError(int err, const Slot* sl = nullptr) {
    // After the program's own shutdown of the sending side the host answers EPIPE, which the table
    // would report as a reset by the peer.
    if (sl && err == EPIPE && sl->shutSend.load()) return ws::WSAESHUTDOWN;
    // A port-unreachable answer to an earlier datagram, as Winsock reports it.
    if (sl && err == ECONNREFUSED && sl->type == ws::SOCK_DGRAM) return ws::WSAECONNRESET;
    for (const ErrnoMap& m : kErrnoMap)
        if (m.host == err) return m.ws;
    // Host errors without an entry in the table end up here.
    return ws::WSAEINVAL;
}

// Reads errno, so it must directly follow the failed host call.
int failHost(const Slot* sl = nullptr) {
    fail(wsError(errno, sl));
    return ws::SOCKET_ERROR;
}

// ---- Waiting -------------------------------------------------------------
struct Deadline {
    bool infinite = true;
    Clock::time_point at{};

    static Deadline afterMs(int64_t ms) {
        Deadline d;
        d.infinite = false;
        d.at = Clock::now() + std::chrono::milliseconds(ms);
        return d;
    }
    // A socket time-out option: 0 means none.
    static Deadline option(uint32_t ms) { return ms ? afterMs(ms) : Deadline{}; }
    int remainingMs() const {
        if (infinite) return -1;
        // Rounded up: with 0.4 ms left poll gets 1, not 0, which would make the caller give up
        // early.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(at - Clock::now()).count();
        if (left <= 0) return 0;
        return left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
};

// Polls fds[0..n) and the calling thread's termination descriptor (placed at
// fds[n], which must exist). Answers poll's count, or -1 (last error set);
// throws ThreadTerminated when the thread is terminated meanwhile.
int pollCancellable(pollfd* fds, nfds_t n, const Deadline& d) {
    // A negative answer means that there is no descriptor to watch, and only the caller's entries
    // are polled.
    int cancel = platform::detail::cancelFd();
    nfds_t total = n;
    if (cancel >= 0) {
        fds[n] = pollfd{cancel, POLLIN, 0};
        ++total;
    }
    for (;;) {
        int r = ::poll(fds, total, d.remainingMs());
        // Saved at once because checkTerminated() may change errno. That call throws when the
        // thread is to end; the Ref objects of the callers then release their slots as the stack
        // unwinds.
        int err = errno;
        platform::checkTerminated();
        if (r < 0) {
            if (err == EINTR) continue;
            fail(wsError(err));
            return -1;
        }
        // The termination descriptor woke the poll but checkTerminated() returned, so the call
        // ends as an interrupted one.
        if (cancel >= 0 && fds[n].revents) {
            fail(ws::WSAEINTR);
            return -1;
        }
        return r;
    }
}

// Runs op (a host call on the non-blocking descriptor) until it stops
// answering EAGAIN, waiting for `events` in Winsock's blocking mode.
template <typename Op>
ssize_t ioLoop(Slot& sl, short events, const Deadline& d, Op op) {
    // The host call is tried before any wait, so ready data costs no poll. After a wake-up the
    // call may find nothing again, for instance when another thread took the data; the loop then
    // waits on with the same deadline.
    for (;;) {
        ssize_t n = op();
        if (n >= 0) return n;
        int err = errno;
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EWOULDBLOCK) {
            fail(wsError(err, &sl));
            return -1;
        }
        // Read on each pass, so a switch by ioctlsocket() counts at the next try.
        if (sl.nonBlocking.load()) {
            fail(ws::WSAEWOULDBLOCK);
            return -1;
        }
        pollfd p[2] = {{sl.fd, events, 0}, {}};
        int r = pollCancellable(p, 1, d);
        if (r < 0) return -1;
        // closeSlot() wakes the poll by shutting the descriptor down. Without this test the woken
        // call would take that for the end of the stream or for a host error.
        if (sl.closing.load()) {
            fail(ws::WSAEINTR);
            return -1;
        }
        if (r == 0) {
            fail(ws::WSAETIMEDOUT);
            return -1;
        }
    }
}

// ---- Addresses -----------------------------------------------------------
::sockaddr_in hostAddr(uint32_t hostOrder, uint16_t port) {
    ::sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = ::htons(port);
    a.sin_addr.s_addr = ::htonl(hostOrder);
    return a;
}

// Address and port are in network byte order. The caller must have checked the room with outArg(),
// since nothing is tested here.
void putAddr(ws::sockaddr* out, int* outLen, uint32_t addrNet, uint16_t portNet) {
    ws::sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = static_cast<ws::u_short>(kWsAfInet);
    a.sin_port = portNet;
    a.sin_addr.s_addr = addrNet;
    std::memcpy(out, &a, sizeof a);
    *outLen = sizeof a;
}

// An IPv4 address argument, or null (last error set).
const ws::sockaddr_in* inetArg(const ws::sockaddr* name, int len) {
    if (!name || len < static_cast<int>(sizeof(ws::sockaddr_in))) {
        fail(ws::WSAEFAULT);
        return nullptr;
    }
    // Points into the caller's memory and is no copy, so it is good only for the length of the
    // call.
    const auto* in = reinterpret_cast<const ws::sockaddr_in*>(name);
    if (in->sin_family != kWsAfInet) {
        fail(ws::WSAEAFNOSUPPORT);
        return nullptr;
    }
    return in;
}

// Room for an address result: both or neither of name and len.
bool outArg(const ws::sockaddr* name, const int* len, bool optional) {
    // With `optional` a null name is accepted and len is then ignored. Otherwise both are needed,
    // with room for a whole sockaddr_in.
    if ((!name && optional) || (name && len && *len >= static_cast<int>(sizeof(ws::sockaddr_in)))) return true;
    fail(ws::WSAEFAULT);
    return false;
}

// Where a connect or datagram to addr:port goes on this machine (0), or the
// Winsock error.
int resolveDestination(const Slot& sl, const ws::sockaddr_in& to, ::sockaddr_in* out) {
    const Route& r = *sl.route;
    uint32_t addr = ws::ntohl(to.sin_addr.s_addr);
    uint16_t port = ws::ntohs(to.sin_port);
    if (addr == 0 || port == 0) return ws::WSAEADDRNOTAVAIL;
    if (addr == 0xFFFFFFFFu || (r.subnetBroadcast != 0 && addr == r.subnetBroadcast)) {
        if (!sl.broadcast.load()) return ws::WSAEACCES;
        addr = r.broadcastTarget;
    } else if (isMapped(r, addr)) {
        addr = mapAddress(r, addr);
    } else if (!isLoopback(addr)) {
        // Addresses off this machine are reached only through the map; loopback addresses need no
        // entry.
        return ws::WSAENETUNREACH;
    }
    int applied;
    if (isLoopback(addr) && !offsetPort(r, port, &port, &applied)) return ws::WSAEADDRNOTAVAIL;
    *out = hostAddr(addr, port);
    return 0;
}

// Binds a socket that the caller has not bound, so the host never picks
// the wildcard address for it.
bool ensureBound(Slot& sl) {
    if (sl.bound.load()) return true;
    if (sl.type == ws::SOCK_STREAM) {
        // Leaves the choice of the local port to connect, so that connections to different peers
        // can share one. The result is ignored, because without the option bind merely picks the
        // port now.
        int one = 1;
        ::setsockopt(sl.fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    }
    ::sockaddr_in a = hostAddr(sl.route->bindAddr, 0);
    if (::bind(sl.fd, reinterpret_cast<const ::sockaddr*>(&a), sizeof a) != 0) {
        // Two threads may both find the socket unbound. The host refuses the second bind with
        // EINVAL, and the flag tells that case from a real error.
        if (errno == EINVAL && sl.bound.load()) return true;  // bound by another thread meanwhile
        failHost(&sl);
        return false;
    }
    sl.localAsked.store(0);
    sl.portOffset.store(0);
    // Set after the other two, so a thread that sees the flag also sees the values that belong to
    // it.
    sl.bound.store(true);
    return true;
}

// Host flags for Winsock's; false (last error set) for flags outside them.
bool hostFlags(int flags, int allowed, int* out) {
    // A flag not allowed for the call is refused rather than dropped: MSG_PEEK on a send gives
    // WSAEOPNOTSUPP.
    if (flags & ~allowed) {
        fail(ws::WSAEOPNOTSUPP);
        return false;
    }
    *out = ((flags & ws::MSG_OOB) ? MSG_OOB : 0) | ((flags & ws::MSG_PEEK) ? MSG_PEEK : 0) |
           ((flags & ws::MSG_DONTROUTE) ? MSG_DONTROUTE : 0);
    return true;
}

bool bufferArgs(const void* buf, int len) {
    if (len < 0) {
        fail(ws::WSAEINVAL);
        return false;
    }
    // A null buffer is fine for a length of 0.
    if (!buf && len > 0) {
        fail(ws::WSAEFAULT);
        return false;
    }
    return true;
}

// One datagram into buf; a datagram longer than len fills buf and answers
// WSAEMSGSIZE, as Winsock does.
int recvDatagram(Slot& sl, char* buf, int len, int flags, ::sockaddr_in* src) {
    bool truncated = false;
    ssize_t n = ioLoop(sl, POLLIN, Deadline::option(sl.rcvTimeout.load()), [&]() -> ssize_t {
        ::iovec iov{buf, static_cast<size_t>(len)};
        ::msghdr m;
        // Built anew for each try, because recvmsg writes its results into the header, the name
        // length among them.
        std::memset(&m, 0, sizeof m);
        m.msg_name = src;
        m.msg_namelen = sizeof *src;
        m.msg_iov = &iov;
        m.msg_iovlen = 1;
        ssize_t got = ::recvmsg(sl.fd, &m, flags);
        // recvmsg is used because its msg_flags tell of a cut datagram, which a plain count
        // cannot.
        if (got >= 0) truncated = (m.msg_flags & MSG_TRUNC) != 0;
        return got;
    });
    if (n < 0) return ws::SOCKET_ERROR;
    // For a datagram of 100 bytes and len 40, buf holds the first 40 and src the sender, yet the
    // answer is an error. Unless MSG_PEEK was given, the other 60 bytes are gone.
    if (truncated) {
        fail(ws::WSAEMSGSIZE);
        return ws::SOCKET_ERROR;
    }
    return static_cast<int>(n);
}

int sendAll(Slot& sl, const char* buf, int len, int flags, const ::sockaddr_in* to) {
    // One deadline covers the whole buffer, not each piece of it.
    Deadline d = Deadline::option(sl.sndTimeout.load());
    int done = 0;
    // The body runs before the test so that a datagram of length 0 is sent as well.
    do {
        ssize_t n = ioLoop(sl, POLLOUT, d, [&]() -> ssize_t {
            // MSG_NOSIGNAL keeps a connection closed by the peer from raising SIGPIPE, which by
            // default ends the process; the error comes back as EPIPE instead.
            return to ? ::sendto(sl.fd, buf + done, static_cast<size_t>(len - done), flags | MSG_NOSIGNAL,
                                 reinterpret_cast<const ::sockaddr*>(to), sizeof *to)
                      : ::send(sl.fd, buf + done, static_cast<size_t>(len - done), flags | MSG_NOSIGNAL);
        });
        // Bytes already handed to the host are reported, even though the last error is now set.
        // The caller sees a short count and gets the failure at its next call.
        if (n < 0) return done > 0 ? done : ws::SOCKET_ERROR;
        done += static_cast<int>(n);
        // A datagram goes whole or not at all; a non-blocking stream takes what fits.
    } while (done < len && sl.type == ws::SOCK_STREAM && !sl.nonBlocking.load());
    return done;
}

// ---- Options -------------------------------------------------------------
enum class Opt { kHostBool, kHostInt, kLinger, kRcvTimeout, kSndTimeout, kBroadcast, kReuseAddr, kError, kType };

// Ties a Winsock option to its host counterpart. Level and name of the host are 0 where the option
// is answered from the slot and does not reach the host.
struct OptDef {
    int level;
    int name;
    Opt kind;
    int hostLevel;
    int hostName;
    bool streamOnly;
};

const OptDef kOptions[] = {
    {kWsSolSocket, kWsSoReuseAddr, Opt::kReuseAddr, SOL_SOCKET, SO_REUSEADDR, false},
    {kWsSolSocket, kWsSoKeepAlive, Opt::kHostBool, SOL_SOCKET, SO_KEEPALIVE, false},
    {kWsSolSocket, kWsSoBroadcast, Opt::kBroadcast, SOL_SOCKET, SO_BROADCAST, false},
    {kWsSolSocket, kWsSoLinger, Opt::kLinger, SOL_SOCKET, SO_LINGER, false},
    {kWsSolSocket, kWsSoSndBuf, Opt::kHostInt, SOL_SOCKET, SO_SNDBUF, false},
    {kWsSolSocket, kWsSoRcvBuf, Opt::kHostInt, SOL_SOCKET, SO_RCVBUF, false},
    {kWsSolSocket, kWsSoSndTimeo, Opt::kSndTimeout, 0, 0, false},
    {kWsSolSocket, kWsSoRcvTimeo, Opt::kRcvTimeout, 0, 0, false},
    {kWsSolSocket, kWsSoError, Opt::kError, SOL_SOCKET, SO_ERROR, false},
    {kWsSolSocket, kWsSoType, Opt::kType, 0, 0, false},
    {ws::IPPROTO_TCP, kWsTcpNoDelay, Opt::kHostBool, IPPROTO_TCP, TCP_NODELAY, true},
};

// The option's record, or null (last error set).
const OptDef* findOption(const Slot& sl, int level, int name) {
    bool levelKnown = false;
    for (const OptDef& d : kOptions) {
        if (d.level != level) continue;
        levelKnown = true;
        if (d.name != name) continue;
        // The level counts as known by now, so TCP_NODELAY on a datagram socket gives
        // WSAENOPROTOOPT and not WSAEINVAL.
        if (d.streamOnly && sl.type != ws::SOCK_STREAM) break;
        return &d;
    }
    fail(levelKnown ? ws::WSAENOPROTOOPT : ws::WSAEINVAL);
    return nullptr;
}

// ---- Names ---------------------------------------------------------------
struct HostRecord {
    ws::hostent h;
    char name[256];
    char* aliases[1];
    ws::u_long addr;
    char* addrs[2];
};
thread_local HostRecord tHost;

struct ServiceRecord {
    ws::servent s;
    char* aliases[1];
};
thread_local ServiceRecord tService;

thread_local char tNtoa[16];

ws::hostent* hostRecord(const char* name, uint32_t hostOrder) {
    HostRecord& r = tHost;
    // Copied, because the caller's string may be a temporary; names over 255 characters are cut.
    std::snprintf(r.name, sizeof r.name, "%s", name);
    r.aliases[0] = nullptr;
    r.addr = ws::htonl(hostOrder);
    r.addrs[0] = reinterpret_cast<char*>(&r.addr);
    r.addrs[1] = nullptr;
    r.h.h_name = r.name;
    r.h.h_aliases = r.aliases;
    r.h.h_addrtype = static_cast<short>(kWsAfInet);
    r.h.h_length = 4;
    r.h.h_addr_list = r.addrs;
    return &r.h;
}

std::string ownName() {
    char name[256];
    if (::gethostname(name, sizeof name) != 0) return "localhost";
    // gethostname need not terminate a name that it had to cut.
    name[sizeof name - 1] = '\0';
    return name;
}

uint32_t ownAddress() {
    uint32_t a = platform::settings::getIPv4("ether0_ip");
    return a ? a : kLoopback;
}

}  // namespace

namespace ws {

// ---- Start-up ------------------------------------------------------------
int WSAStartup(WORD versionRequested, LPWSADATA data) {
    // Offered versions, highest first, as {major, minor}.
    static const BYTE kVersions[][2] = {{2, 2}, {1, 1}};
    // Errors are returned directly and not left in the last error, as Winsock defines it for this
    // call.
    if (!data) return WSAEFAULT;
    // The request has its major version in the low byte. Swapped, versions compare as numbers: 2.0
    // becomes 0x0200, which is below 2.2 (0x0202), so 1.1 is granted. 1.0 is below both and is
    // refused.
    unsigned asked = (LOBYTE(versionRequested) << 8) | HIBYTE(versionRequested);
    WORD granted = 0;
    for (const auto& v : kVersions) {
        if (static_cast<unsigned>((v[0] << 8) | v[1]) <= asked) {
            granted = MAKEWORD(v[0], v[1]);
            break;
        }
    }
    std::memset(data, 0, sizeof *data);
    data->wVersion = granted ? granted : MAKEWORD(1, 1);
    data->wHighVersion = MAKEWORD(2, 2);
    std::snprintf(data->szDescription, sizeof data->szDescription, "Platform sockets");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    data->iMaxSockets = kMaxSockets;
    data->iMaxUdpDg = kMaxUdpDatagram;
    if (!granted) return WSAVERNOTSUPPORTED;
    // Only a granted start counts, and each one needs its own WSACleanup().
    gStartups.fetch_add(1);
    return 0;
}

int WSACleanup() {
    int n = gStartups.load();
    // The exchange loop keeps the count from falling below 0 when threads clean up at the same
    // time.
    do {
        if (n == 0) {
            fail(WSANOTINITIALISED);
            return SOCKET_ERROR;
        }
    } while (!gStartups.compare_exchange_weak(n, n - 1));
    // The last cleanup closes the sockets still open. Calls blocked on them in other threads wake
    // and fail with WSAEINTR.
    if (n == 1) {
        for (int i = 0; i < kMaxSockets; ++i) {
            Ref r;
            if (gSlots[i].used.load() && r.takeIndex(i)) closeSlot(*r);
        }
    }
    return 0;
}

int WSAGetLastError() { return tLastError; }
void WSASetLastError(int error) { tLastError = error; }

// ---- Sockets -------------------------------------------------------------
SOCKET socket(int af, int type, int protocol) {
    if (!initialised()) return INVALID_SOCKET;
    if (af != kWsAfInet) {
        fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    int hostType;
    if (type == SOCK_STREAM && (protocol == 0 || protocol == IPPROTO_TCP)) {
        hostType = ::SOCK_STREAM;
    } else if (type == SOCK_DGRAM && (protocol == 0 || protocol == IPPROTO_UDP)) {
        hostType = ::SOCK_DGRAM;
    } else {
        fail(type == SOCK_STREAM || type == SOCK_DGRAM ? WSAEPROTONOSUPPORT : WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    // Non-blocking whatever the caller wants, because ioLoop() relies on EAGAIN. The close-on-exec
    // flag keeps the descriptor out of programs started from this process.
    int fd = ::socket(AF_INET, hostType | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        failHost();
        return INVALID_SOCKET;
    }
    if (type == SOCK_STREAM) {
        // Winsock lets a server bind again while old connections linger.
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    int idx = claimSlot(fd, type, nullptr);
    if (idx < 0) {
        ::close(fd);
        fail(WSAEMFILE);
        return INVALID_SOCKET;
    }
    return handleOf(idx);
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    const sockaddr_in* in = inetArg(name, namelen);
    if (!in) return SOCKET_ERROR;
    // ensureBound() sets the flag too, so a bind after a connect or sendto is refused as well.
    if (r->bound.load()) {
        fail(WSAEINVAL);
        return SOCKET_ERROR;
    }
    const Route& route = *r->route;
    uint32_t asked = ntohl(in->sin_addr.s_addr);
    // INADDR_ANY becomes the bind_address setting, so the socket does not open on all interfaces
    // unless that setting is 0.0.0.0. An address that is not mapped goes to the host as it is,
    // which refuses one it does not own.
    uint32_t addr = asked == 0 ? route.bindAddr : mapAddress(route, asked);
    uint16_t port;
    int applied;
    if (!offsetPort(route, ntohs(in->sin_port), &port, &applied)) {
        fail(WSAEADDRNOTAVAIL);
        return SOCKET_ERROR;
    }
    ::sockaddr_in a = hostAddr(addr, port);
    if (::bind(r->fd, reinterpret_cast<const ::sockaddr*>(&a), sizeof a) != 0) return failHost(&*r);
    r->localAsked.store(in->sin_addr.s_addr);
    r->portOffset.store(applied);
    r->bound.store(true);
    return 0;
}

int listen(SOCKET s, int backlog) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    if (r->type != SOCK_STREAM) {
        fail(WSAEOPNOTSUPP);
        return SOCKET_ERROR;
    }
    int state = r->state.load();
    if (state == kConnected || state == kConnecting) {
        fail(WSAEISCONN);
        return SOCKET_ERROR;
    }
    if (!r->bound.load()) {
        fail(WSAEINVAL);
        return SOCKET_ERROR;
    }
    // A second listen on the same socket passes the tests above and changes the backlog.
    if (::listen(r->fd, backlog < 1 ? 1 : backlog) != 0) return failHost(&*r);
    r->state.store(kListening);
    return 0;
}

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
    Ref r;
    if (!openSocket(r, s)) return INVALID_SOCKET;
    if (!outArg(addr, addrlen, true)) return INVALID_SOCKET;
    if (r->state.load() != kListening) {
        fail(WSAEINVAL);
        return INVALID_SOCKET;
    }
    ::sockaddr_in peer;
    socklen_t peerLen = 0;
    // The deadline is infinite: the receive time-out does not apply to accept. On a non-blocking
    // listener ioLoop() answers WSAEWOULDBLOCK.
    ssize_t fd = ioLoop(*r, POLLIN, Deadline{}, [&]() -> ssize_t {
        // Reset for each try because accept4 overwrites it.
        peerLen = sizeof peer;
        // Linux does not pass the listener's non-blocking mode on to the new descriptor, so it is
        // asked for here.
        return ::accept4(r->fd, reinterpret_cast<::sockaddr*>(&peer), &peerLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
    });
    if (fd < 0) return INVALID_SOCKET;
    // The new slot takes route, blocking mode, time-outs and the bound address from the listener,
    // which r keeps open meanwhile.
    int idx = claimSlot(static_cast<int>(fd), SOCK_STREAM, &*r);
    if (idx < 0) {
        ::close(static_cast<int>(fd));
        fail(WSAEMFILE);
        return INVALID_SOCKET;
    }
    if (addr) putAddr(addr, addrlen, peer.sin_addr.s_addr, peer.sin_port);
    return handleOf(idx);
}

int connect(SOCKET s, const sockaddr* name, int namelen) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    const sockaddr_in* in = inetArg(name, namelen);
    if (!in) return SOCKET_ERROR;
    Slot& sl = *r;
    if (sl.state.load() == kListening) {
        fail(WSAEINVAL);
        return SOCKET_ERROR;
    }
    ::sockaddr_in to;
    if (int e = resolveDestination(sl, *in, &to)) {
        fail(e);
        return SOCKET_ERROR;
    }
    // Comes after the destination is resolved, so that a refused address leaves the socket
    // unbound.
    if (!ensureBound(sl)) return SOCKET_ERROR;
    // The address as the caller gave it, before mapping and offset, for getpeername(). Both parts
    // stay in network byte order.
    const uint64_t peer = kPeerSet | (uint64_t(in->sin_addr.s_addr) << 16) | in->sin_port;
    if (::connect(sl.fd, reinterpret_cast<const ::sockaddr*>(&to), sizeof to) == 0) {
        sl.peerAsked.store(peer);
        sl.state.store(kConnected);
        return 0;
    }
    int err = errno;
    // A program with a non-blocking socket may call connect again to see whether it is through.
    // The state then catches up, although the call itself still answers WSAEISCONN.
    if (err == EISCONN) sl.state.store(kConnected);
    if (err != EINPROGRESS || sl.type != SOCK_STREAM) {
        fail(wsError(err, &sl));
        return SOCKET_ERROR;
    }
    sl.peerAsked.store(peer);
    // Stays so until select, a further connect or the wait below learns the outcome.
    sl.state.store(kConnecting);
    if (sl.nonBlocking.load()) {
        fail(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    pollfd p[2] = {{sl.fd, POLLOUT, 0}, {}};
    // No deadline of ours: the host ends an attempt that gets no answer, which also makes the
    // descriptor ready.
    if (pollCancellable(p, 1, Deadline{}) < 0) return SOCKET_ERROR;
    if (sl.closing.load()) {
        fail(WSAEINTR);
        return SOCKET_ERROR;
    }
    int soError = 0;
    socklen_t len = sizeof soError;
    // Ready to write means only that the attempt is over. SO_ERROR tells whether it worked, and
    // reading it clears it.
    if (::getsockopt(sl.fd, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) return failHost(&sl);
    if (soError != 0) {
        sl.state.store(kIdle);
        fail(wsError(soError, &sl));
        return SOCKET_ERROR;
    }
    sl.state.store(kConnected);
    return 0;
}

int recv(SOCKET s, char* buf, int len, int flags) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    int hf;
    if (!bufferArgs(buf, len) || !hostFlags(flags, MSG_OOB | MSG_PEEK, &hf)) return SOCKET_ERROR;
    Slot& sl = *r;
    // Tested here because a datagram socket is not shut down on the host, and on a stream the host
    // would answer 0, which looks like the peer's orderly close.
    if (sl.shutRecv.load()) {
        fail(WSAESHUTDOWN);
        return SOCKET_ERROR;
    }
    if (sl.type == SOCK_DGRAM) {
        if (!sl.bound.load()) {
            fail(WSAEINVAL);
            return SOCKET_ERROR;
        }
        ::sockaddr_in src;
        // Room for the sender, which recv does not report.
        return recvDatagram(sl, buf, len, hf, &src);
    }
    // A result of 0 passes through: the peer has ended its sending side. It is not an error.
    ssize_t n = ioLoop(sl, POLLIN, Deadline::option(sl.rcvTimeout.load()),
                       [&]() -> ssize_t { return ::recv(sl.fd, buf, static_cast<size_t>(len), hf); });
    return n < 0 ? SOCKET_ERROR : static_cast<int>(n);
}

int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    if (r->type == SOCK_STREAM) return recv(s, buf, len, flags);  // Winsock ignores from here
    if (!outArg(from, fromlen, true)) return SOCKET_ERROR;
    int hf;
    if (!bufferArgs(buf, len) || !hostFlags(flags, MSG_OOB | MSG_PEEK, &hf)) return SOCKET_ERROR;
    Slot& sl = *r;
    if (sl.shutRecv.load()) {
        fail(WSAESHUTDOWN);
        return SOCKET_ERROR;
    }
    if (!sl.bound.load()) {
        fail(WSAEINVAL);
        return SOCKET_ERROR;
    }
    ::sockaddr_in src;
    std::memset(&src, 0, sizeof src);
    int n = recvDatagram(sl, buf, len, hf, &src);
    // A cut datagram answers SOCKET_ERROR but still has a sender, so the address is filled in for
    // it too. tLastError is fresh here, since recvDatagram() has just set it.
    if ((n >= 0 || tLastError == WSAEMSGSIZE) && from) putAddr(from, fromlen, src.sin_addr.s_addr, src.sin_port);
    return n;
}

int send(SOCKET s, const char* buf, int len, int flags) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    int hf;
    if (!bufferArgs(buf, len) || !hostFlags(flags, MSG_OOB | MSG_DONTROUTE, &hf)) return SOCKET_ERROR;
    Slot& sl = *r;
    if (sl.shutSend.load()) {
        fail(WSAESHUTDOWN);
        return SOCKET_ERROR;
    }
    // A datagram socket has a default destination only after connect().
    if (sl.type == SOCK_DGRAM && sl.state.load() != kConnected) {
        fail(WSAENOTCONN);
        return SOCKET_ERROR;
    }
    return sendAll(sl, buf, len, hf, nullptr);
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    Slot& sl = *r;
    // For a stream the address is ignored. A connected datagram socket may leave it out and then
    // uses the peer from connect().
    if (sl.type == SOCK_STREAM || (!to && sl.state.load() == kConnected)) return send(s, buf, len, flags);
    if (!to) {
        fail(WSAEDESTADDRREQ);
        return SOCKET_ERROR;
    }
    int hf;
    if (!bufferArgs(buf, len) || !hostFlags(flags, MSG_OOB | MSG_DONTROUTE, &hf)) return SOCKET_ERROR;
    const sockaddr_in* in = inetArg(to, tolen);
    if (!in) return SOCKET_ERROR;
    if (sl.shutSend.load()) {
        fail(WSAESHUTDOWN);
        return SOCKET_ERROR;
    }
    ::sockaddr_in dest;
    // Done per datagram, as each may go elsewhere, but against the route the socket got when it
    // was made.
    if (int e = resolveDestination(sl, *in, &dest)) {
        fail(e);
        return SOCKET_ERROR;
    }
    if (!ensureBound(sl)) return SOCKET_ERROR;
    return sendAll(sl, buf, len, hf, &dest);
}

namespace {

// The order must match the sets array in selectOrEvent(), whose index is cast to this type.
enum SetKind { kRead, kWrite, kExcept };

// What poll should watch for one entry of a set; -1: it can never be ready.
int watchEvents(SetKind set, const Slot& sl) {
    int state = sl.state.load();
    bool dgram = sl.type == SOCK_DGRAM;
    switch (set) {
        case kRead:
            if (dgram || state == kListening || state == kConnecting) return POLLIN;
            // An idle stream has nothing to read. Polling it anyway would report a hang-up at
            // once.
            return state == kConnected ? (POLLIN | POLLRDHUP) : -1;
        case kWrite:
            return dgram || state == kConnected || state == kConnecting ? POLLOUT : -1;
        case kExcept:
            // Asking for no events is enough, since poll reports POLLERR and POLLHUP unasked.
            if (state == kConnecting) return 0;  // a failed connect shows as an error
            return state == kConnected && !dgram ? POLLPRI : -1;
    }
    return -1;
}

// Whether what poll saw makes the entry ready in Winsock's terms.
bool isReady(SetKind set, Slot& sl, short revents) {
    int state = sl.state.load();
    bool failed = (revents & (POLLERR | POLLHUP)) != 0;
    // While a connect is under way, failure shows only in the except set and success only in the
    // others. Success is also recorded in the slot here, because this may be the first place to
    // see it.
    if (state == kConnecting) {
        if (set == kExcept) return failed;
        if (failed || !(revents & (set == kRead ? POLLIN : POLLOUT))) return false;
        sl.state.store(kConnected);
        return true;
    }
    switch (set) {
        // Errors and hang-ups count as readable, so that the caller's next recv runs at once and
        // reports them.
        case kRead: return (revents & (POLLIN | POLLRDHUP | POLLERR | POLLHUP)) != 0;
        case kWrite: return (revents & POLLOUT) != 0;
        case kExcept: return (revents & POLLPRI) != 0;
    }
    return false;
}

}  // namespace

int select(int, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout) {
    return selectOrEvent(readfds, writefds, exceptfds, timeout, nullptr);
}

int selectOrEvent(fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout, HANDLE event) {
    if (!initialised()) return SOCKET_ERROR;
    fd_set* sets[3] = {readfds, writefds, exceptfds};
    u_int total = 0;
    for (fd_set* set : sets) {
        if (!set) continue;
        if (set->fd_count > FD_SETSIZE) {
            fail(WSAEINVAL);
            return SOCKET_ERROR;
        }
        total += set->fd_count;
    }
    // An empty call is refused even when an event is given.
    if (total == 0 || (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0))) {
        fail(WSAEINVAL);
        return SOCKET_ERROR;
    }
    constexpr int kMax = 3 * FD_SETSIZE;
    // Hold each socket for the whole wait, so that a close in another thread cannot free the
    // descriptor number while it is polled. They are released on every way out.
    Ref refs[kMax];
    pollfd fds[kMax + 2];  // the sets' entries, the event's watch, the termination
    SetKind kinds[kMax];
    bool ready[kMax];
    nfds_t n = 0;
    for (int k = 0; k < 3; ++k) {
        if (!sets[k]) continue;
        for (u_int i = 0; i < sets[k]->fd_count; ++i, ++n) {
            if (!refs[n].take(sets[k]->fd_array[i])) {
                fail(WSAENOTSOCK);
                return SOCKET_ERROR;
            }
            kinds[n] = static_cast<SetKind>(k);
            int events = watchEvents(kinds[n], *refs[n]);
            // A descriptor of -1 makes poll skip the entry. Its place is kept, so that index n
            // still lines up with the sets.
            fds[n] = pollfd{events < 0 ? -1 : refs[n]->fd, static_cast<short>(events < 0 ? 0 : events), 0};
        }
    }
    std::optional<platform::detail::EventWatch> watch;
    if (event) {
        watch.emplace(event);
        if (!watch->ok()) {
            fail(WSAEINVAL);
            return SOCKET_ERROR;
        }
        if (watch->fd() >= 0) fds[n] = pollfd{watch->fd(), POLLIN, 0};
    }
    // The event's descriptor sits at n when there is one, and pollCancellable() puts its own
    // behind it at `watched`; hence the two spare entries.
    const nfds_t watched = n + (watch && watch->fd() >= 0 ? 1 : 0);
    Deadline d;
    // Microseconds are rounded up: 1500 becomes 2 ms, so the wait does not end early. A zero
    // timeout gives a deadline of now, which still polls once.
    if (timeout) d = Deadline::afterMs(int64_t(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000);
    int count = 0;
    // An event that is already signalled ends the call before any poll, with all sets emptied and
    // 0 as the answer.
    while (count == 0 && !(watch && watch->signalled())) {
        int r = pollCancellable(fds, watched, d);
        if (r < 0) return SOCKET_ERROR;
        if (r == 0) break;
        for (nfds_t j = 0; j < n; ++j) {
            if (refs[j]->closing.load()) {
                fail(WSAEINTR);  // closed by another thread meanwhile
                return SOCKET_ERROR;
            }
            ready[j] = fds[j].fd >= 0 && fds[j].revents && isReady(kinds[j], *refs[j], fds[j].revents);
            if (ready[j]) {
                ++count;
            } else if (fds[j].revents) {
                // Left in, the entry would make poll return at once each time and turn the wait
                // into a busy loop.
                fds[j].fd = -1;  // a state that stays not ready; wait for the others
            }
        }
        if (watched > n && fds[n].revents) break;  // the event was set: ready sockets still count
    }
    // Runs through the entries in the order in which they were taken above. Each set is packed in
    // place, which works because kept does not pass i. After a time-out the sets come back empty;
    // on the error returns they are left as they were.
    nfds_t j = 0;
    for (fd_set* set : sets) {
        if (!set) continue;
        u_int kept = 0;
        for (u_int i = 0; i < set->fd_count; ++i, ++j)
            if (count > 0 && ready[j]) set->fd_array[kept++] = set->fd_array[i];
        set->fd_count = kept;
    }
    // A socket ready in two sets counts twice.
    return count;
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    if (!argp) {
        fail(WSAEFAULT);
        return SOCKET_ERROR;
    }
    uint32_t c = static_cast<uint32_t>(cmd);
    if (c == kWsFionBio) {
        // Only the flag changes; the host descriptor is non-blocking in either mode.
        r->nonBlocking.store(*argp != 0);
        return 0;
    }
    if (c == kWsFionRead) {
        int n = 0;
        if (::ioctl(r->fd, FIONREAD, &n) != 0) return failHost(&*r);
        *argp = static_cast<u_long>(n);
        return 0;
    }
    fail(WSAEINVAL);
    return SOCKET_ERROR;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    Slot& sl = *r;
    const OptDef* d = findOption(sl, level, optname);
    if (!d) return SOCKET_ERROR;
    // These two can only be read.
    if (d->kind == Opt::kError || d->kind == Opt::kType) {
        fail(WSAENOPROTOOPT);
        return SOCKET_ERROR;
    }
    // Decides the least length: one byte will do for these, the others need four.
    bool isBool = d->kind == Opt::kHostBool || d->kind == Opt::kBroadcast || d->kind == Opt::kReuseAddr;
    if (!optval || optlen < (isBool ? 1 : 4)) {
        fail(WSAEFAULT);
        return SOCKET_ERROR;
    }
    // A BOOL may come as one char.
    uint32_t v = 0;
    if (optlen >= 4)
        std::memcpy(&v, optval, 4);
    else
        v = static_cast<unsigned char>(optval[0]);
    int hostValue = static_cast<int>(v);
    switch (d->kind) {
        // Kept in the slot only. The host's own time-outs would do nothing on non-blocking
        // descriptors, so ioLoop() applies these as deadlines.
        case Opt::kRcvTimeout: sl.rcvTimeout.store(v); return 0;
        case Opt::kSndTimeout: sl.sndTimeout.store(v); return 0;
        // The host is not told. resolveDestination() checks the flag and sends broadcasts to a
        // single address instead.
        case Opt::kBroadcast: sl.broadcast.store(v != 0); return 0;
        case Opt::kReuseAddr:
            sl.reuseAddr.store(v != 0);
            // Stream sockets have it on the host always (see socket()).
            if (sl.type == SOCK_DGRAM) {
                hostValue = v != 0;
                if (::setsockopt(sl.fd, SOL_SOCKET, SO_REUSEADDR, &hostValue, sizeof hostValue) != 0)
                    return failHost(&sl);
            }
            return 0;
        case Opt::kLinger: {
            ws::linger l;
            // Winsock's linger is two 16-bit fields, so the four bytes checked above cover it; the
            // host's has two ints.
            std::memcpy(&l, optval, sizeof l);
            ::linger h{l.l_onoff != 0, l.l_linger};
            if (::setsockopt(sl.fd, SOL_SOCKET, SO_LINGER, &h, sizeof h) != 0) return failHost(&sl);
            return 0;
        }
        // Any nonzero value becomes 1 before it goes to the host.
        case Opt::kHostBool: hostValue = v != 0; break;
        default: break;
    }
    if (::setsockopt(sl.fd, d->hostLevel, d->hostName, &hostValue, sizeof hostValue) != 0) return failHost(&sl);
    return 0;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    Slot& sl = *r;
    const OptDef* d = findOption(sl, level, optname);
    if (!d) return SOCKET_ERROR;
    // Four bytes are asked for and written for each option, the yes-or-no ones included.
    if (!optval || !optlen || *optlen < 4) {
        fail(WSAEFAULT);
        return SOCKET_ERROR;
    }
    uint32_t v = 0;
    switch (d->kind) {
        case Opt::kRcvTimeout: v = sl.rcvTimeout.load(); break;
        case Opt::kSndTimeout: v = sl.sndTimeout.load(); break;
        case Opt::kBroadcast: v = sl.broadcast.load(); break;
        case Opt::kReuseAddr: v = sl.reuseAddr.load(); break;
        case Opt::kType: v = static_cast<uint32_t>(sl.type); break;
        case Opt::kLinger: {
            ::linger h{0, 0};
            socklen_t len = sizeof h;
            if (::getsockopt(sl.fd, SOL_SOCKET, SO_LINGER, &h, &len) != 0) return failHost(&sl);
            ws::linger l{static_cast<u_short>(h.l_onoff != 0), static_cast<u_short>(h.l_linger)};
            // The two 16-bit fields fill v exactly, so linger leaves through the same four-byte
            // copy as the rest.
            std::memcpy(&v, &l, sizeof l);
            break;
        }
        case Opt::kError:
        case Opt::kHostBool:
        case Opt::kHostInt: {
            int h = 0;
            socklen_t len = sizeof h;
            if (::getsockopt(sl.fd, d->hostLevel, d->hostName, &h, &len) != 0) return failHost(&sl);
            if (d->kind == Opt::kError) {
                // A failed connect may be noticed here first. Reading SO_ERROR has cleared it on
                // the host, so the state must go back now, or the slot would stay in kConnecting.
                if (h != 0 && sl.state.load() == kConnecting) sl.state.store(kIdle);
                v = h ? static_cast<uint32_t>(wsError(h, &sl)) : 0;
            } else {
                // A buffer size is the host's own figure. Linux doubles what was set, so 8192
                // usually reads back as 16384.
                v = d->kind == Opt::kHostBool ? (h != 0) : static_cast<uint32_t>(h);
            }
            break;
        }
    }
    std::memcpy(optval, &v, 4);
    *optlen = 4;
    return 0;
}

int shutdown(SOCKET s, int how) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    static const int kHow[] = {SHUT_RD, SHUT_WR, SHUT_RDWR};  // SD_RECEIVE, SD_SEND, SD_BOTH
    if (how < SD_RECEIVE || how > SD_BOTH) {
        fail(WSAEINVAL);
        return SOCKET_ERROR;
    }
    Slot& sl = *r;
    // Datagram sockets are shut down by the flags alone, because the host refuses the call on one
    // that is not connected.
    if (sl.type == SOCK_STREAM) {
        if (sl.state.load() != kConnected) {
            fail(WSAENOTCONN);
            return SOCKET_ERROR;
        }
        if (::shutdown(sl.fd, kHow[how]) != 0) return failHost(&sl);
    }
    // Set only after the host agreed. SD_BOTH sets both flags, as it differs from either single
    // value.
    if (how != SD_SEND) sl.shutRecv.store(true);
    if (how != SD_RECEIVE) sl.shutSend.store(true);
    return 0;
}

int closesocket(SOCKET s) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    // Fails when another thread closed the socket after r was taken. Otherwise the descriptor is
    // closed as r goes, or later when a call in another thread lets go.
    if (!closeSlot(*r)) {
        fail(WSAENOTSOCK);
        return SOCKET_ERROR;
    }
    return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* namelen) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    if (!outArg(name, namelen, false)) return SOCKET_ERROR;
    Slot& sl = *r;
    if (!sl.bound.load()) {
        fail(WSAEINVAL);
        return SOCKET_ERROR;
    }
    ::sockaddr_in h;
    socklen_t len = sizeof h;
    if (::getsockname(sl.fd, reinterpret_cast<::sockaddr*>(&h), &len) != 0) return failHost(&sl);
    // The documented port for an offset one; the address as bound, the
    // host's own only where a bind to any address has become a connection.
    int port = ntohs(h.sin_port) - sl.portOffset.load();
    u_long addr = sl.localAsked.load();
    if (addr == 0 && sl.state.load() == kConnected) addr = h.sin_addr.s_addr;
    putAddr(name, namelen, addr, htons(static_cast<u_short>(port)));
    return 0;
}

int getpeername(SOCKET s, sockaddr* name, int* namelen) {
    Ref r;
    if (!openSocket(r, s)) return SOCKET_ERROR;
    if (!outArg(name, namelen, false)) return SOCKET_ERROR;
    ::sockaddr_in h;
    socklen_t len = sizeof h;
    // Asked even when the stored address will be the answer, because the host knows whether the
    // socket is connected.
    if (::getpeername(r->fd, reinterpret_cast<::sockaddr*>(&h), &len) != 0) return failHost(&*r);
    // A connection made here answers the address it was asked for.
    uint64_t asked = r->peerAsked.load();
    // The casts cut the parts out again: the low 16 bits are the port, and the shift drops it and
    // leaves the address below the marker bit.
    if (asked & kPeerSet)
        putAddr(name, namelen, static_cast<u_long>(asked >> 16), static_cast<u_short>(asked));
    else
        putAddr(name, namelen, h.sin_addr.s_addr, h.sin_port);
    return 0;
}

// ---- Names ---------------------------------------------------------------
hostent* gethostbyaddr(const char* addr, int len, int type) {
    if (!initialised()) return nullptr;
    // Only loopback addresses and this machine's own are known; no name server is asked.
    if (!addr || len < 4) {
        fail(WSAEFAULT);
        return nullptr;
    }
    if (type != kWsAfInet) {
        fail(WSAEAFNOSUPPORT);
        return nullptr;
    }
    u_long net;
    std::memcpy(&net, addr, 4);
    uint32_t a = ntohl(net);
    if (isLoopback(a)) return hostRecord("localhost", a);
    if (a == ownAddress()) return hostRecord(ownName().c_str(), a);
    fail(WSAHOST_NOT_FOUND);
    return nullptr;
}

hostent* gethostbyname(const char* name) {
    if (!initialised()) return nullptr;
    std::string own = ownName();
    // A null or empty name means this machine.
    if (!name || !*name || ::strcasecmp(name, own.c_str()) == 0) return hostRecord(own.c_str(), ownAddress());
    if (::strcasecmp(name, "localhost") == 0) return hostRecord("localhost", kLoopback);
    ::in_addr a;
    // Dotted text has at most 15 characters, so longer names are not tried. inet_aton also takes
    // short forms, so '127.1' answers 127.0.0.1.
    if (std::strlen(name) < 16 && ::inet_aton(name, &a) != 0) return hostRecord(name, ::ntohl(a.s_addr));
    fail(WSAHOST_NOT_FOUND);
    return nullptr;
}

servent* getservbyname(const char* name, const char* proto) {
    if (!initialised()) return nullptr;
    if (!name) {
        fail(WSAEFAULT);
        return nullptr;
    }
    for (const platform::ServicePort& sv : platform::kServicePorts) {
        // A null proto matches any protocol, so the first entry of that name wins.
        if (::strcasecmp(sv.name, name) != 0 || (proto && ::strcasecmp(sv.proto, proto) != 0)) continue;
        ServiceRecord& r = tService;
        r.aliases[0] = nullptr;
        // The strings belong to the shared service table and are not copied; the casts only fit
        // Winsock's types, and callers must not write through them.
        r.s.s_name = const_cast<char*>(sv.name);
        r.s.s_aliases = r.aliases;
        r.s.s_port = static_cast<short>(htons(sv.port));
        r.s.s_proto = const_cast<char*>(sv.proto);
        return &r.s;
    }
    fail(WSANO_DATA);
    return nullptr;
}

u_long inet_addr(const char* cp) {
    ::in_addr a;
    if (!cp || ::inet_aton(cp, &a) == 0) return 0xFFFFFFFFu;
    return a.s_addr;
}

char* inet_ntoa(in_addr in) {
    unsigned char b[4];
    // The bytes of s_addr already lie in network order in memory, so they print from left to right
    // without a swap.
    std::memcpy(b, &in.s_addr, 4);
    // The longest text has 15 characters, which with the terminator fills the 16 bytes. The next
    // call on the same thread overwrites it.
    std::snprintf(tNtoa, sizeof tNtoa, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return tNtoa;
}

}  // namespace ws
