#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "platform/settings.h"

namespace {

const char kVariable[] = "scWriteConsoleOperation";

// Whether the environment published the screen driver: when the process
// started, or through publishScreenDriver. A variable set later by the
// program itself does not set up the capture behind its back.
std::atomic<bool> gPublished{[] {
    const char* v = std::getenv(kVariable);
    return v && *v;
}()};

// Longest that an operation waits for earlier output to pass, so that a
// thread that never stops printing cannot hold the capture's users.
constexpr auto kDrainLimit = std::chrono::milliseconds(1000);

struct Capture {
    std::mutex installLock;  // serialises install
    std::mutex m;            // guards everything below
    std::condition_variable cv;
    bool installed = false;
    bool eof = false;
    bool busy = false;  // the reader holds bytes it has not yet accounted
    int readFd = -1;
    int realFd = -1;  // the standard output the process started with
    bool copying = true;
    char* buffer = nullptr;
    DWORD capacity = 0;
    DWORD used = 0;
    DWORD lost = 0;
};

// Never destroyed: the reader thread and exit handlers use it to the end.
// Made in static storage, not on the heap: the fault handler drains from
// inside a signal handler, where nothing may allocate.
Capture& capture() {
    alignas(Capture) static unsigned char storage[sizeof(Capture)];
    static Capture* c = new (storage) Capture();
    return *c;
}

void writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // the real output is gone: keep capturing
        p += w;
        n -= static_cast<size_t>(w);
    }
}

int pendingBytes(int fd) {
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0) return 0;
    return n;
}

void readerLoop(Capture* c) {
    char buf[4096];
    for (;;) {
        pollfd p{c->readFd, POLLIN, 0};
        int r = ::poll(&p, 1, -1);
        if (r < 0 && errno == EINTR) continue;
        {
            std::lock_guard<std::mutex> g(c->m);
            c->busy = true;
        }
        ssize_t n = ::read(c->readFd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            std::lock_guard<std::mutex> g(c->m);
            c->busy = false;
            c->cv.notify_all();
            continue;
        }
        if (n <= 0) {
            std::lock_guard<std::mutex> g(c->m);
            c->busy = false;
            c->eof = true;
            c->cv.notify_all();
            return;
        }
        writeAll(c->realFd, buf, static_cast<size_t>(n));
        std::lock_guard<std::mutex> g(c->m);
        if (c->copying && c->buffer && c->capacity > 0) {
            DWORD room = c->capacity - c->used;
            DWORD take = std::min<DWORD>(room, static_cast<DWORD>(n));
            std::memcpy(c->buffer + c->used, buf, take);
            c->used += take;
            c->lost += static_cast<DWORD>(n) - take;
        }
        c->busy = false;
        c->cv.notify_all();
    }
}

void drainAtExit() {
    std::fflush(stdout);
    platform::console::drain();
}

}  // namespace

namespace platform {
namespace console {

bool install() {
    Capture& c = capture();
    std::lock_guard<std::mutex> g(c.installLock);
    if (c.installed) return true;
    std::fflush(stdout);
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    int real = ::fcntl(1, F_DUPFD_CLOEXEC, 3);
    if (real < 0 || ::dup2(p[1], 1) < 0) {
        if (real >= 0) ::close(real);
        ::close(p[0]);
        ::close(p[1]);
        return false;
    }
    ::close(p[1]);
    {
        std::lock_guard<std::mutex> lk(c.m);
        c.readFd = p[0];
        c.realFd = real;
        c.installed = true;
    }
    std::thread(readerLoop, &c).detach();
    std::atexit(drainAtExit);
    return true;
}

bool publishScreenDriver() {
    if (!settings::getBool("console_capture")) {
        ::unsetenv(kVariable);
        gPublished.store(false);
        return false;
    }
    char address[2 + 2 * sizeof(uintptr_t) + 1];
    std::snprintf(address, sizeof address, "0x%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(&scWriteConsoleOperation)));
    if (::setenv(kVariable, address, 1) != 0) return false;
    gPublished.store(true);
    return true;
}

bool isInstalled() {
    Capture& c = capture();
    std::lock_guard<std::mutex> g(c.m);
    return c.installed;
}

void drain() {
    Capture& c = capture();
    std::unique_lock<std::mutex> lk(c.m);
    if (!c.installed) return;
    auto end = std::chrono::steady_clock::now() + kDrainLimit;
    while (!c.eof && (c.busy || pendingBytes(c.readFd) > 0)) {
        if (std::chrono::steady_clock::now() >= end) return;
        c.cv.wait_for(lk, std::chrono::milliseconds(2));
    }
}

}  // namespace console
}  // namespace platform

DWORD scWriteConsoleOperation(DWORD operation, uintptr_t a, uintptr_t b, uintptr_t c) {
    Capture& cap = capture();
    if (gPublished.load() && !platform::console::isInstalled()) platform::console::install();
    switch (operation) {
        case kScreenResume:
        case kScreenSuspend: {
            platform::console::drain();
            std::lock_guard<std::mutex> g(cap.m);
            cap.copying = operation == kScreenResume;
            return 0;
        }
        case kScreenQuery: {
            std::lock_guard<std::mutex> g(cap.m);
            return cap.copying ? 1 : 0;
        }
        case kScreenExchange: {
            char** address = reinterpret_cast<char**>(a);
            DWORD* length = reinterpret_cast<DWORD*>(b);
            DWORD* lost = reinterpret_cast<DWORD*>(c);
            if (!address || !length || !lost) return 1;
            platform::console::drain();
            std::lock_guard<std::mutex> g(cap.m);
            char* oldBuffer = cap.buffer;
            DWORD oldUsed = cap.used;
            DWORD oldLost = cap.lost;
            cap.buffer = *length > 0 ? *address : nullptr;
            cap.capacity = cap.buffer ? *length : 0;
            cap.used = 0;
            cap.lost = 0;
            *address = oldBuffer;
            *length = oldBuffer ? oldUsed : 0;
            *lost = oldBuffer ? oldLost : 0;
            return 0;
        }
        default:
            return 1;
    }
}
