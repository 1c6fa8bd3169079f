/*
 * Carries bytes between simulated UARTs and pseudo-terminals or TCP peers outside the process,
 * with one thread per configured channel. parseFarEnds turns the setting's text into entries,
 * start launches run for each of them, and stop raises mStop and joins the threads. Each pass of
 * run first takes what the peer sent, through a TelnetDecoder on a telnet line, and then drains
 * the UART's output and passes it on if a peer is there. Sockets, link path and decoder are local
 * to run, so the threads share only mStop and the UART block.
 */
#include "sim/UartFarEnds.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/settings.h"
#include "sim/Uart16550.h"

namespace sim {

namespace {
constexpr uint8_t kIac = 0xFF, kSb = 0xFA, kSe = 0xF0, kBrk = 0xF3;
constexpr uint8_t kWill = 0xFB, kWont = 0xFC, kDo = 0xFD, kDont = 0xFE;

// Digits only, so no sign or blank gets through, and at most six of them, which keeps atoi clear
// of overflow. Ranges are the caller's business: 70000 passes here and is refused as a port.
bool parseNumber(const std::string& s, int& out) {
    if (s.empty() || s.size() > 6) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::atoi(s.c_str());
    return true;
}

// Returns the listening socket, or -1 with nothing left open. The address must be numeric IPv4,
// since inet_pton resolves no host names.
int listenOn(int port) {
    std::string address = platform::settings::get("bind_address");
    if (address.empty()) address = "127.0.0.1";
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int one = 1;
    // Lets the port be bound again right after a restart, while connections of the last run still
    // linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Asks without waiting, so that run calls accept only when a connection is queued and the loop
// isn't held up.
bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// The peer closed its end and left nothing unread.
bool hungUp(int fd) {
    char c;
    // The peek leaves the byte for the read in run. EAGAIN, EWOULDBLOCK and EINTR say nothing
    // about the peer's end, so they don't count as a hang-up.
    const ssize_t n = recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
}

void writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return;  // a peer that went away loses the rest
        data += n;
        size -= static_cast<size_t>(n);
    }
}
}  // namespace

// What must outlast a byte is in mState and mVerb, so a command cut between two reads goes on with
// the next byte. FF FF gives kNone and then one data byte 0xFF.
TelnetDecoder::Event TelnetDecoder::feed(uint8_t b) {
    Event e;
    switch (mState) {
        case kText:
            if (b == kIac)
                mState = kCommand;
            else
                e = {kData, b, 0};
            break;
        case kCommand:
            mState = kText;
            if (b == kIac) {
                e = {kData, kIac, 0};
            } else if (b == kBrk) {
                e.kind = kBreak;
            } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
                // WONT and DONT wait for their option byte too, or it would come out as data; only
                // WILL and DO lead to an answer.
                mVerb = b;
                mState = kOption;
            } else if (b == kSb) {
                mState = kSub;
            }
            break;
        case kOption:
            mState = kText;
            // Every option is refused; refusals are not answered.
            if (mVerb == kWill) e = {kRefuse, b, kDont};
            if (mVerb == kDo) e = {kRefuse, b, kWont};
            break;
        case kSub: mState = b == kIac ? kSubCommand : kSub; break;
        // Only IAC SE ends a subnegotiation. After any other byte, a doubled IAC included, it goes
        // on, and nothing in it becomes data.
        case kSubCommand: mState = b == kSe ? kText : kSub; break;
    }
    return e;
}

std::vector<FarEndEntry> parseFarEnds(const std::string& text, std::vector<std::string>* errors) {
    std::vector<FarEndEntry> out;
    std::stringstream ss(text);
    std::string entry;
    while (std::getline(ss, entry, ',')) {
        if (entry.empty()) continue;
        FarEndEntry s;
        // "4=pty:var/uart4" has eq at 1 and colon at 5, giving channel 4, kind "pty" and the path
        // after the colon. The path may hold further colons but no comma.
        const size_t eq = entry.find('='), colon = entry.find(':');
        bool ok = eq != std::string::npos && colon != std::string::npos && colon > eq &&
                  parseNumber(entry.substr(0, eq), s.channel) && s.channel >= 2 && s.channel <= 9;
        if (ok) {
            const std::string kind = entry.substr(eq + 1, colon - eq - 1), arg = entry.substr(colon + 1);
            if (kind == "pty" && !arg.empty()) {
                s.kind = FarEndEntry::kPty;
                s.path = arg;
            } else if ((kind == "tcp" || kind == "telnet") && parseNumber(arg, s.port) && s.port > 0 &&
                       s.port < 65536) {
                s.kind = kind == "tcp" ? FarEndEntry::kTcp : FarEndEntry::kTelnet;
            } else {
                ok = false;
            }
        }
        // The first valid entry of a channel wins and a later one goes to errors, so one UART
        // never gets two threads.
        for (const FarEndEntry& o : out)
            if (ok && o.channel == s.channel) ok = false;
        if (ok)
            out.push_back(s);
        else if (errors)
            errors->push_back(entry);
    }
    return out;
}

void UartFarEnds::start(const std::vector<FarEndEntry>& entries) {
    mStop = false;
    for (const FarEndEntry& s : entries) mThreads.emplace_back([this, s] { run(s); });
}

// The flag comes before the joins, as run ends only when it sees it. Clearing the list lets the
// destructor call this again after an explicit stop.
void UartFarEnds::stop() {
    mStop = true;
    for (std::thread& t : mThreads)
        if (t.joinable()) t.join();
    mThreads.clear();
}

void UartFarEnds::run(FarEndEntry entry) {
    // parseFarEnds admits channels 2 to 9, which gives UARTs 0 to 7 here.
    Uart16550::FarEnd& far = mUarts.uart(entry.channel - 2).farEnd();
    int listener = -1, peer = -1;
    std::string linkPath;
    if (entry.kind == FarEndEntry::kPty) {
        peer = posix_openpt(O_RDWR | O_NOCTTY);
        if (peer >= 0 && grantpt(peer) == 0 && unlockpt(peer) == 0) {
            termios t{};
            if (tcgetattr(peer, &t) == 0) {
                cfmakeraw(&t);
                tcsetattr(peer, TCSANOW, &t);
            }
            // symlink fails on an existing name, so a link left from an earlier run has to go
            // first.
            unlink(entry.path.c_str());
            if (const char* name = ptsname(peer)) {
                // The slave side raw too, whoever opens it.
                const int slave = ::open(name, O_RDWR | O_NOCTTY);
                if (slave >= 0) {
                    termios st{};
                    if (tcgetattr(slave, &st) == 0) {
                        cfmakeraw(&st);
                        tcsetattr(slave, TCSANOW, &st);
                    }
                    ::close(slave);
                }
                if (symlink(name, entry.path.c_str()) == 0) linkPath = entry.path;
            }
        }
        if (linkPath.empty()) {
            std::fprintf(stderr, "uart_far_ends: channel %d: no pseudo-terminal at %s\n", entry.channel,
                         entry.path.c_str());
            if (peer >= 0) ::close(peer);
            return;
        }
    } else {
        listener = listenOn(entry.port);
        if (listener < 0) {
            std::fprintf(stderr, "uart_far_ends: channel %d: cannot listen on port %d\n", entry.channel, entry.port);
            return;
        }
    }
    TelnetDecoder decoder;
    const bool telnet = entry.kind == FarEndEntry::kTelnet;
    while (!mStop) {
        if (peer < 0) {
            pollfd p{listener, POLLIN, 0};
            poll(&p, 1, 20);
        } else if (pollfd p{peer, POLLIN, 0}; poll(&p, 1, 5) > 0) {
            uint8_t buf[512];
            const ssize_t n = ::read(peer, buf, sizeof buf);
            if (n <= 0) {
                if (entry.kind == FarEndEntry::kPty) {  // no one has the terminal open
                    // The UART's output is drained and dropped. The sleep keeps the loop from
                    // spinning, as poll returns at once on a terminal in hang-up.
                    far.read();
                    usleep(5000);
                    continue;
                }
                ::close(peer);
                peer = -1;
                continue;
            }
            if (!telnet) {
                far.write(buf, static_cast<size_t>(n));
            } else {
                std::vector<uint8_t> data;
                for (ssize_t i = 0; i < n; ++i) {
                    const TelnetDecoder::Event e = decoder.feed(buf[i]);
                    if (e.kind == TelnetDecoder::kData) data.push_back(e.value);
                    if (e.kind == TelnetDecoder::kBreak) {
                        // Data received before the break goes to the UART first, so the break
                        // keeps its place in the stream.
                        far.write(data);
                        data.clear();
                        far.sendBreak();
                    }
                    if (e.kind == TelnetDecoder::kRefuse) {
                        const uint8_t answer[3] = {kIac, e.command, e.value};
                        writeAll(peer, answer, 3);
                    }
                }
                far.write(data);
            }
        }
        // The line's bytes are taken before the peer is looked at, so a peer
        // whose connect completed before they were sent gets them, however
        // late this thread comes to its accept or to the hang-up of those
        // queued before it (a port probe's). With no peer they are lost.
        std::vector<uint8_t> out = far.read();
        // Hung-up peers are closed and queued connections accepted in turn until a live peer is
        // found or the queue is empty. A pseudo-terminal has no listener and skips this.
        while (listener >= 0 && (peer < 0 || hungUp(peer))) {
            if (peer >= 0) ::close(peer);
            peer = readable(listener) ? accept(listener, nullptr, nullptr) : -1;
            if (peer < 0) break;
        }
        if (peer < 0 || out.empty()) continue;
        if (telnet) {
            std::vector<uint8_t> framed;
            for (uint8_t b : out) {
                framed.push_back(b);
                // A data byte 0xFF is sent twice, or the peer would take it for the start of a
                // command.
                if (b == kIac) framed.push_back(kIac);
            }
            out.swap(framed);
        }
        writeAll(peer, out.data(), out.size());
    }
    if (peer >= 0) ::close(peer);
    if (listener >= 0) ::close(listener);
    if (!linkPath.empty()) unlink(linkPath.c_str());
}

}  // namespace sim
