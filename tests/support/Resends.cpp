#include "tests/support/Resends.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "tests/support/TestSupport.h"

namespace testsupport {

using Clock = std::chrono::steady_clock;

int msBetween(SteadyTime from, SteadyTime to) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

// ---- looks ----

void Looks::look() {
    const SteadyTime now = Clock::now();
    std::lock_guard<std::mutex> g(mLock);
    if (mLast != SteadyTime{}) {
        const int ms = msBetween(mLast, now);
        // Only pauses worth explaining anything are kept, the newest of them.
        if (ms >= 2) mPauses[mPausesSeen++ % mPauses.size()] = {now, ms};
    }
    mLast = now;
}

void Looks::ended() {
    std::lock_guard<std::mutex> g(mLock);
    mEnded = true;
}

int Looks::longestPauseMs(SteadyTime from, SteadyTime to, SteadyTime since) const {
    std::lock_guard<std::mutex> g(mLock);
    int longest = 0;
    for (size_t i = 0; i < std::min(mPausesSeen, mPauses.size()); ++i) {
        const Pause& p = mPauses[i];
        const SteadyTime start = p.end - std::chrono::milliseconds(p.ms);
        if (p.end > from && start < to) longest = std::max(longest, start < since ? msBetween(since, p.end) : p.ms);
    }
    if (!mEnded && mLast != SteadyTime{} && mLast < to)
        longest = std::max(longest, msBetween(std::max(mLast, since), std::min(to, Clock::now())));
    return longest;
}

const Looks& hostLooks() {
    // Never destroyed: the looking thread runs until the process ends.
    static Looks* looks = [] {
        Looks* l = new Looks;
        std::thread([l] {
            for (;;) {
                l->look();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }).detach();
        return l;
    }();
    return *looks;
}

// ---- the record of the process's output ----

namespace {

// An array in memory of its own, reserved once: the record grows without
// allocating, beside tests that count the program's allocations and tests
// that fork (a fork while the reader held the allocator's lock would leave
// the child's allocator locked). What does not fit is not recorded.
template <class T>
struct Grown {
    T* at = nullptr;
    size_t size = 0;
    size_t room = 0;
    explicit Grown(size_t most) {
        void* m = ::mmap(nullptr, most * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                         -1, 0);
        if (m == MAP_FAILED) return;
        at = static_cast<T*>(m);
        room = most;
    }
    bool fits(size_t n) const { return size + n <= room; }
    void append(const T* items, size_t n) {
        if (n == 0 || !fits(n)) return;
        std::memcpy(at + size, items, n * sizeof(T));
        size += n;
    }
};

// Never destroyed: its reader runs until the process ends.
struct OutputRecord {
    std::mutex lock;
    std::condition_variable read;
    int readFd = -1;
    int realFd = -1;
    bool busy = false;
    Grown<char> text{size_t(1) << 30};
    // When each piece was read, and where it begins in text.
    struct Piece {
        SteadyTime at;
        size_t begin;
    };
    Grown<Piece> pieces{size_t(1) << 24};

    void append(const char* piece, size_t n) {
        if (n == 0 || !text.fits(n) || !pieces.fits(1)) return;
        const Piece p{Clock::now(), text.size};
        pieces.append(&p, 1);
        text.append(piece, n);
    }
};

OutputRecord* gRecord = nullptr;
// Whether the record is to start once no capture holds fd 1.
bool gRecordWanted = false;

void readRecord(OutputRecord* r) {
    char buf[65536];
    for (;;) {
        pollfd p{r->readFd, POLLIN, 0};
        if (poll(&p, 1, -1) <= 0) continue;
        ssize_t n;
        {
            std::lock_guard<std::mutex> g(r->lock);
            r->busy = true;
            n = ::read(r->readFd, buf, sizeof buf);
            if (n > 0) r->append(buf, size_t(n));
            r->busy = false;
        }
        r->read.notify_all();
        for (ssize_t at = 0; n > 0 && at < n;) {
            const ssize_t w = ::write(r->realFd, buf + at, size_t(n - at));
            if (w <= 0) break;
            at += w;
        }
    }
}

size_t pending(int fd) {
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? size_t(n) : 0;
}

// Everything written to fd 1 before the call is in the record (bounded: a
// reader held up past a second leaves the rest for the next look).
void settleRecord() {
    std::fflush(stdout);
    std::cout.flush();
    platform::console::drain();
    OutputRecord* r = gRecord;
    if (!r) return;
    std::unique_lock<std::mutex> g(r->lock);
    r->read.wait_for(g, std::chrono::seconds(1), [&] { return !r->busy && pending(r->readFd) == 0; });
}

void passOnAtExit() {
    settleRecord();
    // What is written after this goes straight out.
    if (gRecord) ::dup2(gRecord->realFd, 1);
}

// A forked child has no reader, and the lock may have been held at the
// fork: what it writes still reaches the parent's record through the pipe.
void forgetRecordInChild() {
    gRecord = nullptr;
    gRecordWanted = false;
    captureEnded = nullptr;
}

}  // namespace

namespace {

void installRecord() {
    std::fflush(stdout);
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return;
    // Room for a burst of output while the reader is held up.
    ::fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
    const int real = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (real < 0 || ::dup2(p[1], 1) < 0) {
        if (real >= 0) ::close(real);
        ::close(p[0]);
        ::close(p[1]);
        return;
    }
    ::close(p[1]);
    ::fcntl(p[0], F_SETFL, O_NONBLOCK);
    OutputRecord* r = new OutputRecord;
    r->readFd = p[0];
    r->realFd = real;
    gRecord = r;
    std::thread(readRecord, r).detach();
    std::atexit(passOnAtExit);
    pthread_atfork(nullptr, nullptr, forgetRecordInChild);
}

// Each capture's text, as it ends, goes into the record; the record itself
// starts when the last capture that held it off has ended.
void keepCaptured(const std::string& text) {
    if (OutputRecord* record = gRecord) {
        std::lock_guard<std::mutex> g(record->lock);
        record->append(text.data(), text.size());
    } else if (gRecordWanted && capturesOn() == 0) {
        installRecord();
    }
}

}  // namespace

void recordProcessOutput() {
    if (gRecord || gRecordWanted) return;
    gRecordWanted = true;
    captureEnded = keepCaptured;
    // A capture on holds fd 1: the record starts as the last one ends.
    if (capturesOn() == 0) installRecord();
}

std::string printedHereSince(SteadyTime from) {
    settleRecord();
    OutputRecord* r = gRecord;
    if (!r) return "";
    std::lock_guard<std::mutex> g(r->lock);
    const OutputRecord::Piece* end = r->pieces.at + r->pieces.size;
    const OutputRecord::Piece* piece = std::lower_bound(
        static_cast<const OutputRecord::Piece*>(r->pieces.at), end, from,
        [](const OutputRecord::Piece& p, SteadyTime t) { return p.at < t; });
    return piece == end ? std::string() : std::string(r->text.at + piece->begin, r->text.size - piece->begin);
}

namespace {

std::mutex gFailuresLock;
std::vector<std::string> gFailures;

// The text without the failure messages shown in it.
std::string withoutFailures(std::string text) {
    std::lock_guard<std::mutex> g(gFailuresLock);
    for (const std::string& f : gFailures)
        for (size_t at = text.find(f); !f.empty() && at != std::string::npos; at = text.find(f, at))
            text.erase(at, f.size());
    return text;
}

}  // namespace

void failureShown(const std::string& message) {
    std::lock_guard<std::mutex> g(gFailuresLock);
    // The newest ones: only those shown since a try matter.
    if (gFailures.size() >= 64) gFailures.erase(gFailures.begin());
    gFailures.push_back(message);
}

// ---- measured causes ----

bool udpBound(uint16_t port, uint32_t hostAddress, uint64_t* drops) {
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line);
    bool bound = false;
    uint64_t dropped = 0;
    while (std::getline(in, line)) {
        // "sl local_address rem_address st tx_queue:rx_queue tr:tm->when
        // retrnsmt uid timeout inode ref pointer drops"; the address in the
        // host's byte order, the port in hexadecimal.
        std::istringstream fields(line);
        std::string slot, local, remote, field, last;
        fields >> slot >> local >> remote;
        const size_t colon = local.find(':');
        if (colon == std::string::npos) continue;
        const uint32_t address = uint32_t(std::stoul(local.substr(0, colon), nullptr, 16));
        const uint16_t localPort = uint16_t(std::stoul(local.substr(colon + 1), nullptr, 16));
        while (fields >> field) last = field;
        const uint32_t wanted = hostAddress == 0 ? 0 : uint32_t(__builtin_bswap32(hostAddress));
        if (localPort != port || (hostAddress != 0 && address != wanted && address != 0)) continue;
        bound = true;
        dropped += std::stoull(last);
    }
    if (drops) *drops = dropped;
    return bound;
}

Cause udpDrops(uint16_t port, uint32_t hostAddress) {
    auto at = std::make_shared<uint64_t>(0);
    return {[=] { udpBound(port, hostAddress, at.get()); },
            [=]() -> std::string {
                uint64_t now = 0;
                udpBound(port, hostAddress, &now);
                if (now <= *at) return "";
                return std::to_string(now - *at) + " datagrams dropped at port " + std::to_string(port);
            }};
}

Cause udpNotYetOpen(uint16_t port) {
    auto open = std::make_shared<bool>(true);
    return {[=] { *open = udpBound(port); },
            [=]() -> std::string { return *open ? "" : "port " + std::to_string(port) + " was not yet open"; }};
}

// ---- the tries of a step ----

namespace {

std::string quoted(const std::vector<std::string>& texts) {
    std::string s;
    for (const std::string& t : texts) s += (s.empty() ? "\"" : ", \"") + t + "\"";
    return s.empty() ? "(no text)" : s;
}

const std::string* refusalIn(const std::string& text, const std::vector<std::string>& refusals) {
    for (const std::string& r : refusals)
        if (text.find(r) != std::string::npos) return &r;
    return nullptr;
}

}  // namespace

Resends::Resends(ResendRule rule) : mRule(std::move(rule)) {
    // Started with the first step only: a program that forks children that
    // run threads must have no threads of the support's before.
    recordProcessOutput();
    hostLooks();
}

void Resends::sending() {
    ++mTries;
    mSent = Clock::now();
    mWaitOver = false;
    mSaidAt.clear();
    for (const auto& said : mRule.said) mSaidAt.push_back(said().size());
    mCapturedAt.clear();
    for (const auto& c : capturesSoFar()) mCapturedAt.emplace_back(c.first, c.second.size());
    for (const Cause& c : mRule.causes)
        if (c.atSend) c.atSend();
}

void Resends::waited() {
    if (mWaitOver) return;
    mWaitOver = true;
    mWaited = Clock::now();
}

std::string Resends::cause() {
    if (!mRule.refusals.empty()) {
        const SteadyTime printedFrom =
            std::max(mSent - std::chrono::milliseconds(mRule.refusalLookbackMs), mRule.after);
        std::string text = printedHereSince(printedFrom);
        for (const auto& c : capturesSoFar()) {
            size_t from = 0;
            for (const auto& at : mCapturedAt)
                if (at.first == c.first) from = std::min(at.second, c.second.size());
            text += c.second.substr(from);
        }
        text = withoutFailures(std::move(text));
        for (size_t i = 0; i < mRule.said.size(); ++i) {
            const std::string all = mRule.said[i]();
            text += all.substr(std::min(i < mSaidAt.size() ? mSaidAt[i] : 0, all.size()));
        }
        if (const std::string* r = refusalIn(text, mRule.refusals)) return "the frame said \"" + *r + "\"";
    }
    for (const Cause& c : mRule.causes) {
        const std::string why = c.since ? c.since() : "";
        if (!why.empty()) return why;
    }
    if (mRule.pauseMs > 0) {
        const SteadyTime from = std::max(mSent, mRule.after);
        const SteadyTime to = mWaitOver ? mWaited : Clock::now();
        int pause = hostLooks().longestPauseMs(from, to, mRule.after);
        if (mRule.peer) pause = std::max(pause, mRule.peer->longestPauseMs(from, to, mRule.after));
        for (const Looks* holder : mRule.holders)
            pause = std::max(pause, holder->longestPauseMs(from, to, mRule.after));
        mLongestPauseMs = pause;
        if (pause >= mRule.pauseMs)
            return "a pause of " + std::to_string(pause) + " ms, as long as the " + std::to_string(mRule.pauseMs) +
                   " ms that lose the step";
    }
    return "";
}

std::string Resends::causeWithin(int ms) {
    const SteadyTime giveUp = Clock::now() + std::chrono::milliseconds(ms);
    std::string why;
    while ((why = cause()).empty() && Clock::now() < giveUp) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return why;
}

void Resends::lost(const std::string& effect) {
    std::ostringstream why;
    why << mRule.step << ": " << effect << " after " << mTries << (mTries == 1 ? " try" : " tries")
        << ", and nothing explains sending it again: the frame said none of " << quoted(mRule.refusals);
    if (mRule.pauseMs > 0)
        why << ", the host's longest pause during the try was " << mLongestPauseMs << " ms (one of "
            << mRule.pauseMs << " ms explains it)";
    if (!mRule.causes.empty()) why << ", and no other measured cause showed";
    why << ": the try was lost";
    ADD_FAILURE() << why.str();
}

bool sendUntil(const std::function<void(int)>& send, const std::function<bool()>& effect, const ResendRule& rule,
               int timeoutMs, int firstWaitMs) {
    const SteadyTime end = Clock::now() + std::chrono::milliseconds(withinTestTime(timeoutMs));
    const auto left = [&] { return std::max(0, msBetween(Clock::now(), end)); };
    Resends tries(rule);
    int wait = firstWaitMs;
    for (int attempt = 0;; ++attempt) {
        tries.sending();
        send(attempt);
        if (waitUntil(effect, std::min(wait, left()))) return true;
        tries.waited();
        // The try may still take (a slow frame): it is waited for while
        // nothing explains sending it again.
        std::string why;
        while ((why = tries.cause()).empty()) {
            if (left() == 0) {
                tries.lost("no effect");
                return false;
            }
            if (waitUntil(effect, std::min(100, left()))) return true;
        }
        if (left() == 0) return false;
        std::fprintf(stderr, "test: %s sent again: %s\n", rule.step.c_str(), why.c_str());
        wait = std::min(wait * 2, 8000);
    }
}

bool tryUntil(const std::function<bool(int)>& attempt, const ResendRule& rule, int timeoutMs) {
    const SteadyTime end = Clock::now() + std::chrono::milliseconds(withinTestTime(timeoutMs));
    Resends tries(rule);
    for (int n = 0;; ++n) {
        tries.sending();
        if (attempt(n)) return true;
        tries.waited();
        const std::string why = tries.cause();
        if (why.empty()) {
            tries.lost("the try failed");
            return false;
        }
        if (Clock::now() >= end) return false;
        std::fprintf(stderr, "test: %s tried again: %s\n", rule.step.c_str(), why.c_str());
    }
}

}  // namespace testsupport
