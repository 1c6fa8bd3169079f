/*
 * Backs the shared test fixtures: settings that are put back, a temporary drive folder, a stdout
 * capture and polling waits. TempDrive holds a SettingsGuard, so its folder mapping is undone with
 * it. A capture points descriptor 1 at a file of its own and enters a lock-guarded list; the first
 * one also keeps a duplicate of the real stdout, through which writeAroundCapture gets past all of
 * them. Nested captures must end innermost first, since each puts back the descriptor it found.
 * The waits poll, with time-outs cut by withinTestTime to what the running test has left.
 */
#include "tests/support/TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>


#include "platform/settings.h"

namespace testsupport {

// With printsLeft at 2, two prints are kept and the third returns false and adds nothing. A
// negative count is never lowered, so it never reaches 0.
bool ConsoleScript::print(const char* text, uintptr_t context) {
    ConsoleScript& s = *reinterpret_cast<ConsoleScript*>(context);
    if (s.printsLeft == 0) return false;
    if (s.printsLeft > 0) --s.printsLeft;
    s.out += text;
    return true;
}

bool ConsoleScript::read(const char*, char* buffer, size_t size, uintptr_t context) {
    ConsoleScript& s = *reinterpret_cast<ConsoleScript*>(context);
    if (s.next >= s.lines.size()) return false;
    // A line longer than the buffer is cut to size - 1 characters and terminated; the index moves
    // on all the same, so the rest of that line is not read later.
    std::snprintf(buffer, size, "%s", s.lines[s.next++].c_str());
    return true;
}

SettingsGuard::SettingsGuard(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (auto& v : values) set(v.first, v.second);
}

SettingsGuard::~SettingsGuard() {
    // Newest first: a key set twice is saved twice, and the second entry holds the first new
    // value. Going backwards ends on the value from before the guard.
    for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
        if (it->had)
            platform::settings::set(it->key, it->value);
        else
            platform::settings::unset(it->key);
    }
}

void SettingsGuard::set(const std::string& key, const std::string& value) {
    // The old value has to be read before the new one is set. A rejected setting is not recorded,
    // so the destructor leaves that key alone.
    Saved s{key, false, ""};
    s.had = platform::settings::codeValue(key, &s.value);
    if (!platform::settings::set(key, value)) {
        std::fprintf(stderr, "test: setting %s rejected\n", key.c_str());
        return;
    }
    mSaved.push_back(s);
}

TempDrive::TempDrive() {
    char tmpl[] = "/tmp/frame-drive-XXXXXX";
    char* dir = mkdtemp(tmpl);
    mRoot = dir ? dir : "/tmp/frame-drive-fallback";
    std::filesystem::create_directories(mRoot);
    mSettings.set("drive_c", mRoot);
    for (const auto& kv : panelPortSettings()) mSettings.set(kv.first, kv.second);
}

TempDrive::~TempDrive() {
    std::error_code ec;
    // The error_code form reports failure without throwing, as an exception leaving a destructor
    // would end the process.
    std::filesystem::remove_all(mRoot, ec);
}

std::string TempDrive::read(const std::string& relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void TempDrive::write(const std::string& relative, const std::string& contents) const {
    std::filesystem::path p(host(relative));
    // An output stream does not create folders, so a path such as "logs/log1.txt" needs its parent
    // made first.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << contents;
}

bool TempDrive::exists(const std::string& relative) const { return std::filesystem::exists(host(relative)); }

std::string writeStandInImage(const TempDrive& drive, const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    // The seed depends on the size alone, so equal sizes give equal bytes, whatever the name. The
    // high byte is taken because the low bits of such a generator repeat after short periods.
    uint32_t x = 0x2545F491u ^ static_cast<uint32_t>(size);
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 24);
    }
    drive.write("FPGA/" + name, bytes);
    return bytes;
}

void writeStandInImages(const TempDrive& drive, const std::vector<std::string>& names, size_t size) {
    for (const std::string& name : names) writeStandInImage(drive, name, size);
}

namespace {
// The standard output that the first of the captures on took over, kept
// while any is on: the test framework's failure lines go there.
std::mutex gCaptureLock;
int gCapturesOn = 0;
int gUncapturedStdout = -1;
std::vector<StdoutCapture*> gCaptures;
}  // namespace

void (*captureEnded)(const std::string& text) = nullptr;

int capturesOn() {
    std::lock_guard<std::mutex> lock(gCaptureLock);
    return gCapturesOn;
}

std::vector<std::pair<const void*, std::string>> capturesSoFar() {
    // Under the lock: a capture ending on another thread leaves the list
    // before it stops.
    std::lock_guard<std::mutex> lock(gCaptureLock);
    std::vector<std::pair<const void*, std::string>> texts;
    for (StdoutCapture* c : gCaptures) texts.emplace_back(c, c->sofar());
    return texts;
}

bool writeAroundCapture(const std::string& text) {
    std::lock_guard<std::mutex> lock(gCaptureLock);
    // The lock is held through the whole loop, so a capture ending on another thread cannot close
    // this descriptor halfway. A write may take part of the text, and the loop goes on from there.
    if (gUncapturedStdout < 0) return false;
    for (size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(gUncapturedStdout, text.data() + at, text.size() - at);
        if (n <= 0) return false;
        at += static_cast<size_t>(n);
    }
    return true;
}

StdoutCapture::StdoutCapture() {
    // Text still in stdio's buffer belongs to the time before the capture; unflushed, it would
    // land in the file.
    std::fflush(stdout);
    // A file with no name: a process that ends with a capture on (a forked
    // child killed by a kill test, an abort) leaves nothing behind. Where
    // the file system has no such files, one unlinked at once.
    mFile = open("/tmp", O_TMPFILE | O_RDWR, 0600);
    if (mFile < 0) {
        char tmpl[] = "/tmp/frame-stdout-XXXXXX";
        mFile = mkstemp(tmpl);
        unlink(tmpl);
    }
    mSaved = dup(1);
    {
        std::lock_guard<std::mutex> lock(gCaptureLock);
        // Just the first capture sees the real stdout on descriptor 1. For a nested one, mSaved is
        // the outer capture's file.
        if (gCapturesOn++ == 0) gUncapturedStdout = dup(mSaved);
        gCaptures.push_back(this);
    }
    dup2(mFile, 1);
}

StdoutCapture::~StdoutCapture() { text(); }

// The first call ends the capture and later ones return the kept text, so the destructor can call
// it again without harm.
std::string StdoutCapture::text() {
    if (mDone) return mText;
    {
        std::lock_guard<std::mutex> lock(gCaptureLock);
        mDone = true;
        if (--gCapturesOn == 0) {
            close(gUncapturedStdout);
            gUncapturedStdout = -1;
        }
        gCaptures.erase(std::remove(gCaptures.begin(), gCaptures.end(), this), gCaptures.end());
    }
    // Flushed while descriptor 1 is still the file; after the dup2 the buffered tail would go to
    // the restored stdout and be missing from the text.
    std::fflush(stdout);
    dup2(mSaved, 1);
    close(mSaved);
    // Descriptor 1 shared this file's offset, which the writes have left at the end.
    lseek(mFile, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(mFile, buf, sizeof buf)) > 0) mText.append(buf, static_cast<size_t>(n));
    close(mFile);
    if (captureEnded) captureEnded(mText);
    return mText;
}

std::string StdoutCapture::sofar() {
    if (mDone) return mText;
    std::fflush(stdout);
    std::string text;
    char buf[4096];
    ssize_t n;
    // pread takes its own position. Moving the shared offset would make the next output overwrite
    // what was captured.
    for (off_t at = 0; (n = ::pread(mFile, buf, sizeof buf, at)) > 0; at += n) text.append(buf, static_cast<size_t>(n));
    return text;
}

bool StdoutCapture::waitFor(const std::string& part, int timeoutMs) {
    return waitUntil([&] { return sofar().find(part) != std::string::npos; }, timeoutMs);
}

// The search resumes after the whole match: "aa" occurs twice in "aaaa". An empty part counts 0,
// where the loop would otherwise never move on.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

long long (*currentTestStartMs)() = nullptr;

// With a start of 100000 and a present time of 360000, 10000 ms are left: asking for 30000 gives
// 10000, asking for 5000 gives 5000 and a negative ms gives 10000. Once the time is used up the
// answer is 0.
int withinTestTime(int ms) {
    const long long start = currentTestStartMs ? currentTestStartMs() : -1;
    if (start < 0) return ms;
    // The framework stamps a test's start from the system clock, in ms.
    const long long now = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const long long left = std::max(0LL, start + kTestTimeMs - now);
    return ms < 0 ? int(left) : int(std::min<long long>(ms, left));
}

// Whole seconds round down, 2500 to 2 and 400 to 0. The minimum of 1 matters because curl takes a
// limit of 0 as no limit.
int secondsWithinTestTime(int ms) { return std::max(1, withinTestTime(ms) / 1000); }

std::string curlPage(const std::string& url) {
    return commandOutput("curl -s -g --max-time " + std::to_string(secondsWithinTestTime(60000)) + " '" + url +
                         "' 2>&1");
}

bool waitForTcpListener(int port, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinTestTime(timeoutMs));
    for (;;) {
        // Each try takes a new socket, since one whose connect failed cannot be relied on for
        // another.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (up) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        usleep(10000);
    }
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinTestTime(timeoutMs));
    // The condition is tested before the clock, so one that already holds succeeds even with no
    // time left.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        usleep(1000);
    }
    return true;
}

int currentThreadId() { return static_cast<int>(::syscall(SYS_gettid)); }

bool waitUntilBlocked(int threadId, int timeoutMs) {
    const std::string path = "/proc/self/task/" + std::to_string(threadId) + "/stat";
    return waitUntil(
        [&] {
            std::ifstream in(path);
            std::string stat;
            std::getline(in, stat);
            // The state follows the name, which is in parentheses.
            size_t close = stat.rfind(')');
            // In "12 (name) S 1" the state stands two characters after the last ')'; the last one,
            // because the name may contain one itself. A thread that has gone gives an empty line,
            // and the wait runs to its time-out.
            if (close == std::string::npos || close + 2 >= stat.size()) return false;
            char state = stat[close + 2];
            return state == 'S' || state == 'D';
        },
        timeoutMs);
}

// Shifts of 24, 16, 8 and 0 turn 0x01020304 into the bytes 01 02 03 04.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> bytes;
    for (uint32_t v : values)
        for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(v >> shift));
    return bytes;
}

}  // namespace testsupport
