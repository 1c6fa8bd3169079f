// Console output copied into the log: the line builder, and the task over
// the platform's capture.
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frame/runtime/ConsoleToLog.h"
#include "frame/CorvantaFrame.h"
#include "frame/runtime/ReportFacility.h"
#include "platform/console.h"
#include "tests/support/TestSupport.h"

namespace {

// Feeds characters to CConsoleToLogTask and compares the reports that come out, as pairs of level
// and text. The line builder is tested by handing text straight to writeCaptured; the Capture
// tests print to stdout and let the platform's capture of fd 1 deliver it. Some tests start the
// task and wait for reports, others call its steps themselves in the order setInitialBuffers,
// runPass, removeBuffers. The screen driver's routine address is shared by the tests, so those
// that change it save it first and put it back.
typedef std::vector<std::pair<int, std::string>> Reports;

// Keeps what the task reports.
class Recorder : public CReportInterface {
public:
    // Formats before taking the lock and cuts text beyond 4095 characters. The attribute counts
    // the hidden this as argument 1, which makes the format 3 and the first variable argument 4.
    void report(int level, const char* format, ...) override __attribute__((format(printf, 3, 4))) {
        char text[4096];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::lock_guard<std::mutex> g(mLock);
        mReports.emplace_back(level, text);
    }
    // Sums the values instead of counting calls, so the table's expected 1 means a single call
    // with 1 or calls that add up to it.
    void reservedOperation(int value) override {
        std::lock_guard<std::mutex> g(mLock);
        mBatches += value;
    }
    // Returns a copy, so a caller can walk the list while the task goes on adding to it.
    Reports reports() {
        std::lock_guard<std::mutex> g(mLock);
        return mReports;
    }
    int batches() {
        std::lock_guard<std::mutex> g(mLock);
        return mBatches;
    }
    // Needs an exact match of level and whole text. It must not hold mLock itself, since reports()
    // takes it and std::mutex is not recursive.
    bool has(int level, const std::string& text) {
        for (auto& r : reports())
            if (r.first == level && r.second == text) return true;
        return false;
    }
    // Waits for a report to arrive.
    bool waitFor(int level, const std::string& text) {
        // The lock is taken afresh for each look and released between them, which lets the task's
        // thread add its report.
        return testsupport::waitUntil([&] { return has(level, text); });
    }

private:
    // Guards mReports and mBatches, which the task's thread writes while the test reads.
    std::mutex mLock;
    Reports mReports;
    int mBatches = 0;
};

// Expected reports at level 0, the level at which copied console lines arrive.
Reports lines(std::initializer_list<std::string> texts) {
    Reports r;
    for (auto& t : texts) r.emplace_back(0, t);
    return r;
}

// Tab stops lie at columns 7, 15, 23 and so on: after 9 characters a tab adds 6 spaces, after 7 it
// adds none. Lines break at 129 characters, so 280 become 129 + 129 + 22. With 128 characters and
// a tab, the stop is at 135: one space fills the line and the other six open the next. A backspace
// on an empty line does nothing, and text without a line end is held back.
TEST(ConsoleLineBuilder, Table) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t lost;
        Reports expected;
    } cases[] = {
        {"CR LF", "abc\r\n", 0, lines({"abc"})},
        {"280 characters", std::string(280, 'x') + "\n", 0,
         lines({std::string(129, 'x'), std::string(129, 'x'), std::string(22, 'x')})},
        {"no line end yet", "held", 0, {}},
        {"tab at the start", "\tX\n", 0, lines({"       X"})},
        {"tab after 7", "abcdefg\tX\n", 0, lines({"abcdefgX"})},
        {"tab after 9", "abcdefghi\tX\n", 0, lines({"abcdefghi      X"})},
        {"tab at the line's end", std::string(128, 'y') + "\tX\n", 0,
         lines({std::string(128, 'y') + " ", "      X"})},
        {"backspace", "\bab\bc\n", 0, lines({"ac"})},
        {"form feed", "one\ftwo\n", 0, lines({"one", "two"})},
        {"empty line", "\n", 0, lines({""})},
        {"high bytes and VT", "\xe9t\xe9\v\n", 0, lines({"\xe9t\xe9\v"})},
        {"lost count", "a\n", 5, {{0, "a"}, {0, ""}, {0, ""}, {2, "5 characters lost from standard I/O"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder rec;
        // A new task for each case, because held text and the column would otherwise carry over
        // into the next.
        auto task = std::make_unique<CConsoleToLogTask>(&rec);
        task->writeCaptured(c.text.data(), static_cast<uint32_t>(c.text.size()), c.lost);
        EXPECT_EQ(rec.reports(), c.expected);
        // One batch is signalled even where no line was completed, as with "held".
        EXPECT_EQ(rec.batches(), 1);
    }
}

TEST(ScreenDriver, NothingIsCalledWithoutAnAddress) {
    uintptr_t saved = getScreenDriverRoutine();
    setScreenDriverRoutine(0);
    bool done = true;
    uint32_t result = 77;
    // The preset 77 shows that result is left untouched when there is no driver to call.
    EXPECT_FALSE(callScreenDriver(&done, &result, kScreenQuery, 0, 0, 0));
    EXPECT_EQ(result, 77u);
    EXPECT_FALSE(isConsoleCaptureSuspended());
    setScreenDriverRoutine(1);
    // The return value tells that a driver was there to call; done tells whether it knew the
    // operation. Operation 7 gives true and false.
    EXPECT_TRUE(callScreenDriver(&done, &result, 7, 0, 0, 0));
    EXPECT_FALSE(done);  // not an operation of the driver
    setScreenDriverRoutine(saved);
}

TEST(ConsoleToLogTask, EndsWhenTheDriverIsMissing) {
    uintptr_t saved = getScreenDriverRoutine();
    setScreenDriverRoutine(0);
    Recorder rec;
    auto task = std::make_unique<CConsoleToLogTask>(&rec);
    EXPECT_EQ(task->getName(), std::string("ConsoleToLog"));
    EXPECT_EQ(task->getPriority(), 7);
    task->setPassInterval(1);
    task->start();
    ASSERT_TRUE(rec.waitFor(2, "Stdio logging terminated"));
    task->stop();
    // The whole list is compared, so the order counts and a repeated error from a further pass
    // would fail.
    EXPECT_EQ(rec.reports(), (Reports{{4, "Initial buffers not set, interface does not exist"},
                                      {2, "Custom screen driver interface not present"},
                                      {2, "Stdio logging terminated"}}));
    setScreenDriverRoutine(saved);
}

// The task over the platform's real capture of fd 1.
struct Capture : ::testing::Test {
    uintptr_t saved = 0;
    void SetUp() override {
        // Saved before anything that can fail, because TearDown also runs after a failed SetUp and
        // would otherwise store 0.
        saved = getScreenDriverRoutine();
        // The program's own task must not hold the driver's buffers.
        if (CCorvantaFrame::sConsoleToLogTask) CCorvantaFrame::sConsoleToLogTask->stop();
        ASSERT_TRUE(platform::console::install());
        setScreenDriverRoutine(1);
    }
    void TearDown() override { setScreenDriverRoutine(saved); }
};

TEST_F(Capture, ConsoleLinesReachTheLogButReportsDoNot) {
    Recorder rec;
    auto task = std::make_unique<CConsoleToLogTask>(&rec);
    task->setPassInterval(5);
    task->start();
    // Printed until the task has handed the driver its first buffer.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        std::printf("captured line one\n");
        // The capture sits on fd 1, below the C library's buffer, so text must be flushed to reach
        // it.
        std::fflush(stdout);
        Sleep(10);
        return rec.has(0, "captured line one");
    }));

    CReportFacility f("Probe");
    f.setMask(kReportInfo, kReportToConsole);
    f.report(kReportInfo, "reported, not copied");
    EXPECT_FALSE(isConsoleCaptureSuspended());  // copying runs again
    std::printf("captured line two\n");
    std::fflush(stdout);
    // Line two was printed after the report. Once it has arrived, the report's absence is a real
    // result and not just a matter of waiting longer.
    EXPECT_TRUE(rec.waitFor(0, "captured line two"));
    EXPECT_FALSE(rec.has(0, "reported, not copied"));

    task->stop();
    EXPECT_TRUE(rec.has(2, "Stdio logging terminated"));
    for (auto& r : rec.reports()) EXPECT_NE(r.first, 4) << r.second;  // no driver errors
}

TEST_F(Capture, CharactersBeyondTheBufferAreCountedLost) {
    Recorder rec;
    auto task = std::make_unique<CConsoleToLogTask>(&rec);
    task->setInitialBuffers();
    // Carriage returns fill the buffer without showing on the console.
    std::string text = "lost test\n" + std::string(CConsoleToLogTask::kCaptureBufferSize + 2, '\r');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    task->runPass();
    task->removeBuffers();
    EXPECT_EQ(rec.reports(), (Reports{{0, "lost test"},
                                      {0, ""},
                                      {0, ""},
                                      {2, std::to_string(text.size() - CConsoleToLogTask::kCaptureBufferSize) +
                                              " characters lost from standard I/O"}}));
}

// What was printed after the last pass, an unended line too, is written
// out when the buffers are taken back at the stop.
TEST_F(Capture, TheLastLinesAreWrittenOutWhenTheBuffersGoBack) {
    Recorder rec;
    auto task = std::make_unique<CConsoleToLogTask>(&rec);
    task->setInitialBuffers();
    // This pass comes before the printing, so the text below can reach the recorder only through
    // removeBuffers.
    task->runPass();
    std::fputs("after the last pass\nno line end", stdout);
    std::fflush(stdout);
    task->removeBuffers();
    EXPECT_EQ(rec.reports(), (Reports{{0, "after the last pass"}, {0, "no line end"}}));
}

// Reports printed from several threads at once leave the copying running:
// one report must not take another's suspension for the state before.
TEST_F(Capture, ConcurrentReportsLeaveTheCopyingRunning) {
    CReportFacility f("Probe");
    f.setMask(kReportInfo, kReportToConsole);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&f] {
            for (int i = 0; i < 300; ++i) f.report(kReportInfo, "concurrent report %d", i);
        });
    // All 1200 reports must be finished before the query, since a report in progress may rightly
    // have the capture suspended.
    for (auto& t : threads) t.join();
    EXPECT_FALSE(isConsoleCaptureSuspended());
}

TEST_F(Capture, SuspendQueryResume) {
    EXPECT_EQ(scWriteConsoleOperation(kScreenQuery, 0, 0, 0), 1u);
    suspendConsoleCapture(true);
    EXPECT_TRUE(isConsoleCaptureSuspended());
    suspendConsoleCapture(false);
    EXPECT_FALSE(isConsoleCaptureSuspended());
    // An unknown operation returns 1 just as the query above does, so this value does not tell
    // whether the operation exists.
    EXPECT_EQ(scWriteConsoleOperation(12, 0, 0, 0), 1u);  // unknown
}

}  // namespace
