#include "platform/conin.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "platform/src/cancel.h"

namespace platform {
namespace conin {

namespace {

// A process started with descriptor 0 closed would hand it to the next file
// or socket it opens, and the console would read that. Keep it on /dev/null.
struct ReserveStdin {
    ReserveStdin() {
        if (fcntl(0, F_GETFD) == -1 && errno == EBADF) {
            int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd > 0) close(fd);  // 0 was taken meanwhile: nothing to keep
        }
    }
} gReserveStdin;

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline for poll (-1: no limit).
int remainingMs(bool infinite, Clock::time_point deadline) {
    if (infinite) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Restores the terminal's mode when the key has been read, also when the
// thread is terminated meanwhile.
class RawMode {
public:
    RawMode() {
        if (tcgetattr(0, &mSaved) != 0) return;
        termios raw = mSaved;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        mActive = tcsetattr(0, TCSANOW, &raw) == 0;
    }
    ~RawMode() {
        if (mActive) tcsetattr(0, TCSANOW, &mSaved);
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

private:
    termios mSaved{};
    bool mActive = false;
};

}  // namespace

int readChar(char* out, DWORD timeoutMs) {
    if (!out) return kConsoleEnd;
    bool infinite = timeoutMs == INFINITE;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);
    int cancel = detail::cancelFd();
    for (;;) {
        pollfd fds[2] = {{0, POLLIN, 0}, {cancel, POLLIN, 0}};
        int r = ::poll(fds, cancel >= 0 ? 2 : 1, remainingMs(infinite, deadline));
        int err = errno;
        checkTerminated();
        if (r < 0) {
            if (err == EINTR) continue;
            return kConsoleEnd;
        }
        if (r == 0) return kConsoleTimeout;
        if (fds[0].revents & POLLNVAL) return kConsoleEnd;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = ::read(0, out, 1);
        if (n == 1) return kConsoleRead;
        if (n == 0) return kConsoleEnd;
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return kConsoleEnd;
    }
}

int readKey(char* out, DWORD timeoutMs) {
    if (!isTerminal()) return readChar(out, timeoutMs);
    RawMode raw;
    return readChar(out, timeoutMs);
}

bool isTerminal() { return isatty(0) == 1; }

struct EchoOff::Saved {
    termios mode;
};

EchoOff::EchoOff() : mSaved(nullptr) {
    termios now{};
    if (!isTerminal() || tcgetattr(0, &now) != 0) return;
    termios quiet = now;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
    if (tcsetattr(0, TCSANOW, &quiet) == 0) mSaved = new Saved{now};
}

EchoOff::~EchoOff() {
    if (!mSaved) return;
    tcsetattr(0, TCSANOW, &mSaved->mode);
    delete mSaved;
}

}  // namespace conin
}  // namespace platform
