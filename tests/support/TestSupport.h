// Fixtures shared by the tests of every folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/support/PortSlots.h"

namespace testsupport {

// Sets layer settings for one test; when it goes out of scope each key it
// set gets back the value it had before (guards nest).
class SettingsGuard {
public:
    SettingsGuard() = default;
    SettingsGuard(std::initializer_list<std::pair<const char*, const char*>> values);
    ~SettingsGuard();
    void set(const std::string& key, const std::string& value);
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;

private:
    struct Saved {
        std::string key;
        bool had;
        std::string value;
    };
    std::vector<Saved> mSaved;
};

// A fresh host folder that drive C maps to for one test; removed afterwards.
// It also gives the panel link this process's own ports (panelPortSettings),
// so that every system a test starts listens apart from other tests.
class TempDrive {
public:
    TempDrive();
    ~TempDrive();
    const std::string& hostRoot() const { return mRoot; }
    // Host path of a file given relative to the drive root ("logs/log1.txt").
    std::string host(const std::string& relative) const { return mRoot + "/" + relative; }
    // Whole contents of a host file ("" when missing).
    std::string read(const std::string& relative) const;
    void write(const std::string& relative, const std::string& contents) const;
    bool exists(const std::string& relative) const;
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

private:
    std::string mRoot;
    SettingsGuard mSettings;
};

// A console session typed from a script, for the console pages' print and
// read functions (the context is the script): lines are read in turn and
// reads fail once they run out; prints fail after printsLeft of them (a
// connection that drops; -1 never).
struct ConsoleScript {
    std::vector<std::string> lines;
    size_t next = 0;
    std::string out;
    int printsLeft = -1;

    size_t linesLeft() const { return lines.size() - next; }
    uintptr_t context() { return reinterpret_cast<uintptr_t>(this); }
    static bool print(const char* text, uintptr_t context);
    static bool read(const char* prompt, char* buffer, size_t size, uintptr_t context);
};

// Captures what the process writes to stdout (fd 1) between construction
// and text(). A failing assertion's lines still reach the real stdout
// (GtestFailuresShown.cpp), so a failure under a capture shows its text.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    // Stops capturing (once) and answers everything captured.
    std::string text();
    // What was captured so far; capturing goes on.
    std::string sofar();
    // Waits until the captured text holds `part`; false after the time-out.
    bool waitFor(const std::string& part, int timeoutMs = 30000);

private:
    int mSaved = -1;
    int mFile = -1;
    std::string mText;
    bool mDone = false;
};

// While a capture is on: writes text to the stdout that the captures took
// over; false when none is on.
bool writeAroundCapture(const std::string& text);
// What each capture on holds so far, by capture; and, when set, the call
// that is handed each capture's whole text as it ends (the record of the
// process's output keeps it).
std::vector<std::pair<const void*, std::string>> capturesSoFar();
extern void (*captureEnded)(const std::string& text);
// How many captures are on.
int capturesOn();

// How often part occurs in text, without overlaps: a line printed once
// among other threads' lines.
size_t occurrences(const std::string& text, const std::string& part);

// What a shell command writes to its standard output (the command adds
// "2>&1" itself when it wants its errors too).
std::string commandOutput(const std::string& command);

// The time the waits of one test share. ctest ends a test's process after
// its time-out (300 s for a process test, which runs alone in its process),
// and that kill shows nothing of what the test saw; so each wait takes at
// most what is left of kTestTimeMs since the test began, and a stall fails
// by the assertion that prints what came, with time to spare for the
// report and the clean-up. ms itself (negative: no bound) outside a test.
constexpr int kTestTimeMs = 270000;
int withinTestTime(int ms);
// The running test's start (system clock, ms), or -1 between tests: set by
// the object every test program links, so that programs without the test
// framework (the fuzz targets) use the support too and wait ms itself.
extern long long (*currentTestStartMs)();
// The same in whole seconds, at least one: a command's own time-out.
int secondsWithinTestTime(int ms);

// A page as curl fetches it (the URL taken as it is, with its brackets),
// and curl's own messages; within a minute and the test's time.
std::string curlPage(const std::string& url);

// Waits until something accepts TCP connections on 127.0.0.1:port (a
// server whose listener binds on its own thread); false after the time-out.
bool waitForTcpListener(int port, int timeoutMs = 30000);

// Waits until the condition holds, checking every millisecond; false when it
// still does not after the time-out (or the test's time). The default
// time-outs only bound a failing test: a loaded machine may take seconds for
// what takes milliseconds alone.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 30000);

// The calling thread's kernel thread id, for waitUntilBlocked.
int currentThreadId();
// Waits until the thread sleeps in the kernel (a blocking call, a wait);
// false after the time-out.
bool waitUntilBlocked(int threadId, int timeoutMs = 30000);

// Writes a stand-in FPGA image of the given size into the drive's FPGA
// folder ("c:\\FPGA\\<name>"); answers its bytes.
std::string writeStandInImage(const TempDrive& drive, const std::string& name, size_t size);
// The same for each of the names, all of one size.
void writeStandInImages(const TempDrive& drive, const std::vector<std::string>& names, size_t size = 64);

// 32-bit values as a panel's event data carries them, most significant byte
// first.
std::vector<uint8_t> words(std::initializer_list<uint32_t> values);

}  // namespace testsupport
