// The report log: record lines, the ring of files, buffer limits, stop.
#include <atomic>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/runtime/ReportLogTask.h"
#include "tests/support/TestSupport.h"

namespace {

// Splits at LF only, so each line of the log keeps its CR and expected lines end in "\r". The
// final LF adds no empty line: "a\r\nb\r\n" gives two.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l)) out.push_back(l);
    return out;
}

// Tests call open() themselves, so they can first prepare the drive that the log finds. The log is
// declared after the drive and therefore destroyed before it.
struct ReportLog : ::testing::Test {
    testsupport::TempDrive drive;
    std::unique_ptr<CReportLogTask> log;

    void open() { log.reset(new CReportLogTask("ReportLog", -14, false)); }
    std::string file(int n) const { return drive.read("logs/log" + std::to_string(n) + ".txt"); }
    int currentNumber() const { return log->getLogFileNumber(log->getCurrentFileName().c_str()); }
    std::string current() const { return file(currentNumber()); }
};

TEST_F(ReportLog, RecordLinesRepeatsAndLineEnds) {
    open();
    // Equal reports waiting together merge into one record whose count leaves out the first: three
    // give "Repeats:2".
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(log->queueReport(3, "Fan speed low"));
    log->requestFlush(true);
    ASSERT_TRUE(log->queueReport(3, "Fan speed low"));  // after a write: a new record
    // Level 9 has no letter of its own and is written as "?".
    const int levels[] = {0, 1, 2, 4, 5, 9};
    for (int level : levels) log->queueReport(level, ("level " + std::to_string(level)).c_str());
    log->requestFlush(true);

    std::string text = current();
    std::vector<std::string> got = lines(text);
    // One merged record, the same text again after the write, and six levels.
    ASSERT_EQ(got.size(), 8u) << text;
    const std::string stamp = R"( \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d \(0\) )";
    EXPECT_TRUE(std::regex_match(got[0], std::regex("W" + stamp + "Repeats:2 Fan speed low\r"))) << got[0];
    EXPECT_TRUE(std::regex_match(got[1], std::regex("W" + stamp + "Fan speed low\r"))) << got[1];
    const char* letters[] = {"-", "D", "I", "E", "F", "\\?"};
    for (size_t i = 0; i < 6; ++i)
        EXPECT_TRUE(std::regex_match(got[2 + i], std::regex(std::string(letters[i]) + stamp + "level " +
                                                                std::to_string(levels[i]) + "\r")))
            << got[2 + i];
    // Every line break is CR LF, none bare.
    EXPECT_EQ(std::regex_search(text, std::regex("[^\r]\n")), false);
}

// The index names the file used last. If that file has content the ring moves on, from 20 back to
// 1; if it is empty or missing it is used again. A name without a number counts as file 1, which
// has content here, so 2 follows. An empty, overlong or unreadable index, or a number outside the
// ring, starts at 1.
TEST_F(ReportLog, NextFileFromTheIndex) {
    struct Case {
        const char* name;
        const char* index;  // null: no index file
        std::vector<std::pair<int, std::string>> files;
        int expected;
    } cases[] = {
        {"no index", nullptr, {}, 1},
        {"non-empty log20 wraps", "c:\\logs\\log20.txt", {{20, "x\r\n"}}, 1},
        {"non-empty log3", "c:\\logs\\log3.txt", {{3, "x\r\n"}}, 4},
        {"empty log7 is reused", "c:\\logs\\log7.txt", {{7, ""}}, 7},
        {"missing log7 is used", "c:\\logs\\log7.txt", {}, 7},
        {"empty index", "", {{1, "x\r\n"}}, 1},
        {"no number", "c:\\logs\\other.txt", {{1, "x\r\n"}}, 2},
        {"outside the ring", "c:\\logs\\log99.txt", {}, 1},
        {"longer than a name", nullptr, {}, 1},
        {"unreadable", nullptr, {{1, "x\r\n"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDrive d;
        for (auto& f : c.files) d.write("logs/log" + std::to_string(f.first) + ".txt", f.second);
        if (c.index) d.write("logs/current.log", c.index);
        std::string special = c.name;
        if (special == "longer than a name") d.write("logs/current.log", std::string(300, 'x') + "log5.txt");
        // Writing below current.log makes it a folder, so the index can be neither read nor
        // replaced, and its content is not checked further down.
        if (special == "unreadable") d.write("logs/current.log/inside", "");  // a folder
        CReportLogTask t("ReportLog", -14, false);
        std::string expectedName = "c:\\logs\\log" + std::to_string(c.expected) + ".txt";
        EXPECT_EQ(t.getCurrentFileName(), expectedName);
        if (special != "unreadable") {
            EXPECT_EQ(d.read("logs/current.log"), expectedName);
        }
        // The first file of a start has neither marker; the old one is not
        // closed with a line.
        t.queueReport(2, "first");
        t.requestFlush(true);
        std::string text = d.read("logs/log" + std::to_string(c.expected) + ".txt");
        // One line means no continuation marker, and also that a chosen file which already held
        // text, such as log1 in the "empty index" case, was started afresh.
        EXPECT_EQ(lines(text).size(), 1u) << text;
        for (auto& f : c.files) {
            if (f.first != c.expected) {
                EXPECT_EQ(d.read("logs/log" + std::to_string(f.first) + ".txt"), f.second);
            }
        }
    }
}

// The entry count turns the file here, not its size: a line takes at most 48 bytes, so 800 lines
// stay under 38400, below the 40000 byte limit.
TEST_F(ReportLog, ThousandEntriesOpenTheNextFile) {
    open();
    ASSERT_EQ(currentNumber(), 1);
    // Repeats count as one entry: each text is queued twice.
    for (int i = 0; i < 1000; ++i) {
        std::string text = "entry " + std::to_string(i);
        ASSERT_TRUE(log->queueReport(2, text.c_str()));
        ASSERT_TRUE(log->queueReport(2, text.c_str()));
        // Writes happen after entries 399 and 799 and once more after the loop. The last 200
        // entries, which include the thousandth, go together into the second file.
        if (i % 400 == 399) log->requestFlush(true);
    }
    log->requestFlush(true);
    std::vector<std::string> first = lines(file(1));
    std::vector<std::string> second = lines(file(2));
    // 800 records and the closing line; the second file has its continuation line and 200 records.
    ASSERT_EQ(first.size(), 801u);
    EXPECT_NE(first[799].find("entry 799"), std::string::npos);
    EXPECT_EQ(first.back(), "Closing this log and opening next.\r");
    ASSERT_EQ(second.size(), 201u);
    EXPECT_EQ(second.front(), "... continuation log ...\r");
    EXPECT_NE(second[1].find("Repeats:1 entry 800"), std::string::npos);
    EXPECT_EQ(drive.read("logs/current.log"), "c:\\logs\\log2.txt");
}

TEST_F(ReportLog, FileOfFortyThousandBytesIsLeft) {
    open();
    const std::string big(1000, 'x');
    std::vector<size_t> sizes;
    for (int write = 0; write < 4; ++write) {
        // The leading number keeps the texts different, so none is merged as a repeat. A record
        // takes about 1030 bytes: three writes give some 30900, the fourth some 41200 and so
        // passes the limit.
        for (int i = 0; i < 10; ++i) log->queueReport(2, (std::to_string(write * 10 + i) + big).c_str());
        log->requestFlush(true);
        sizes.push_back(file(1).size());
    }
    EXPECT_LT(sizes[2], 40000u);
    EXPECT_GE(sizes[3], 40000u);
    EXPECT_EQ(lines(file(1)).back(), "Closing this log and opening next.\r");
    EXPECT_EQ(currentNumber(), 2);
    // The next file is opened by the write that passed the limit, before any record is waiting for
    // it.
    EXPECT_EQ(file(2), "... continuation log ...\r\n");
}

TEST_F(ReportLog, RecordThatExactlyFitsAndOneByteMore) {
    open();
    // The longest text an empty buffer accepts; one character more is refused and remembered as a
    // loss.
    const size_t room = CReportLogTask::kBufferSize - CReportLogTask::kHeaderSize - 1;
    EXPECT_FALSE(log->queueReport(2, nullptr));
    EXPECT_FALSE(log->queueReport(2, std::string(room + 1, 'b').c_str()));
    // A full buffer wakes the task, which may write it before this thread
    // does: either write takes the record and the loss together.
    EXPECT_TRUE(log->queueReport(2, std::string(room, 'a').c_str()));
    log->requestFlush(true);
    log->queueReport(2, "after");
    log->requestFlush(true);
    std::string text = current();
    std::vector<std::string> got = lines(text);
    // The record, an empty line, the loss notice and "after". The notice comes once, behind the
    // records of the write that reports it, and the later write does not repeat it.
    ASSERT_EQ(got.size(), 4u) << text.substr(0, 200);
    EXPECT_NE(got[0].find(std::string(room, 'a') + "\r"), std::string::npos);
    EXPECT_EQ(got[1], "\r");
    EXPECT_EQ(got[2], "--> One or more messages were discarded <--\r");
    EXPECT_NE(got[3].find("after"), std::string::npos);
}

TEST_F(ReportLog, NoFileNextFileIsTriedBeforeDropping) {
    // A plain file named "logs" keeps the folder from existing, so no log file can be opened.
    drive.write("logs", "a file where the folder belongs");
    std::string out;
    {
        // Capturing starts before open(), because constructing the log already prints the first
        // message.
        testsupport::StdoutCapture cap;
        open();
        log->queueReport(2, "dropped");
        log->requestFlush(true);
        out = cap.text();
    }
    EXPECT_NE(out.find("CReportLogTask: Can't open log file c:\\logs\\log1.txt\n"), std::string::npos) << out;
    // Compared only up to the second "0x", as the address after it differs from run to run.
    EXPECT_NE(out.find("Report::run: We should not encounter this condition: mpLogFile:0x0  pReportData:0x"),
              std::string::npos)
        << out;

    // Once the folder can hold files, the very next write makes one.
    std::remove(drive.host("logs").c_str());
    drive.write("logs/keep", "");
    log->queueReport(2, "kept");
    log->requestFlush(true);
    std::vector<std::string> got = lines(file(1));
    ASSERT_EQ(got.size(), 4u);
    // This file was opened by a write and not at the start of the log, so it carries the
    // continuation line. The loss of "dropped" is reported behind "kept".
    EXPECT_EQ(got[0], "... continuation log ...\r");
    EXPECT_NE(got[1].find("kept"), std::string::npos);
    EXPECT_EQ(got[3], "--> One or more messages were discarded <--\r");
}

// Numbers without a file are skipped and both directions wrap: after 2 comes 5, after 20 comes 1,
// and before 1 comes 20.
TEST_F(ReportLog, PreviousAndNextExistingFiles) {
    open();  // log1.txt
    for (int n : {2, 5, 20}) drive.write("logs/log" + std::to_string(n) + ".txt", "x");
    struct Case {
        bool next;
        const char* from;
        const char* expected;
    } cases[] = {
        {true, "c:\\logs\\log1.txt", "c:\\logs\\log2.txt"},
        {true, "c:\\logs\\log2.txt", "c:\\logs\\log5.txt"},
        {true, "c:\\logs\\log20.txt", "c:\\logs\\log1.txt"},
        {false, "c:\\logs\\log1.txt", "c:\\logs\\log20.txt"},
        {false, "c:\\logs\\log5.txt", "c:\\logs\\log2.txt"},
        {false, "c:\\logs\\log2.txt", "c:\\logs\\log1.txt"},
    };
    for (const Case& c : cases) {
        char name[64];
        // The name is both input and result, so every case works on a writable copy.
        std::snprintf(name, sizeof name, "%s", c.from);
        if (c.next)
            log->getNextLogFile(name, sizeof name);
        else
            log->getPreviousLogFile(name, sizeof name);
        EXPECT_STREQ(name, c.expected) << c.from << (c.next ? " next" : " previous");
    }
    // Alone in the ring, a file has no neighbours.
    for (int n : {2, 5, 20}) std::remove(drive.host("logs/log" + std::to_string(n) + ".txt").c_str());
    char name[64] = "c:\\logs\\log1.txt";
    log->getNextLogFile(name, sizeof name);
    EXPECT_STREQ(name, "c:\\logs\\log1.txt");
    log->getPreviousLogFile(name, sizeof name);
    EXPECT_STREQ(name, "c:\\logs\\log1.txt");
}

TEST_F(ReportLog, StopWritesAndConfirms) {
    open();
    ASSERT_TRUE(log->isRunning());
    // Not flushed here: the stop itself has to write what is still queued.
    log->queueReport(4, "last words");
    EXPECT_TRUE(log->stopLogging(false));
    // The stop is confirmed from inside the task; its thread ends just after.
    testsupport::waitUntil([&] { return !log->isRunning(); });
    EXPECT_FALSE(log->isRunning());
    EXPECT_NE(current().find("last words"), std::string::npos);
}

TEST_F(ReportLog, FullBufferWakesTheTask) {
    open();
    const std::string text(1000, 'q');
    // Numbered texts do not merge, so each one adds to the fill until it reaches the threshold. No
    // flush is requested, which leaves the writing to the task.
    for (int i = 0; log->getFillLength() < log->getFlushThreshold(); ++i)
        log->queueReport(2, (std::to_string(i) + text).c_str());
    // The task writes without being asked.
    testsupport::waitUntil([&] { return !current().empty(); });
    EXPECT_FALSE(current().empty());
}

// Another thread reads the name while the ring turns: every read is one
// whole name, also across the turns that change its length (9 to 10, 20 to 1).
TEST_F(ReportLog, TheNameIsWholeWhileTheRingTurns) {
    open();
    std::atomic<bool> turning{true};
    std::thread ring([&] {
        // 400 turns go round the ring of 20 files twenty times, passing each change of name length
        // every time.
        for (int i = 0; i < 400; ++i) log->openNextLogFile();
        turning = false;
    });
    const std::regex whole(R"(c:\\logs\\log([1-9]|1[0-9]|20)\.txt)");
    int reads = 0, torn = 0;
    std::string last;
    while (turning) {
        std::string name = log->getCurrentFileName();
        ++reads;
        // Counts every torn name but keeps only the first one for the failure message.
        if (!std::regex_match(name, whole) && ++torn == 1) last = name;
    }
    ring.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads, first: " << last;
}

}  // namespace
