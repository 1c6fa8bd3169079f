// The fatal-exception handler and the system dump, the faults in a child
// process with its own drive C.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frame/runtime/SystemDump.h"
#include "frame/runtime/Thread.h"
#include "platform/rtos.h"
#include "tests/support/TestSupport.h"

namespace {

struct ChildResult {
    // Raw wait status, not an exit code, so callers test WIFEXITED before WEXITSTATUS. If pipe
    // fails it stays -1, which WIFEXITED reports as false, so that test fails too.
    int status = -1;
    std::string out;
};

// Runs the helper in the given mode on its own drive root and collects stdout and stderr through
// one pipe, so out keeps the order in which the two were written. It returns after end of output
// or after 60 seconds.
ChildResult runHelper(const std::string& driveRoot, const char* mode,
                      const std::vector<std::pair<const char*, const char*>>& env = {}) {
    ChildResult r;
    int fds[2];
    if (pipe(fds) != 0) return r;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        setenv("FRAME_DRIVE_C", driveRoot.c_str(), 1);
        // Settings inherited from the shell that runs the tests must not reach the helper. The
        // entries of env are set last, so a test can still override any of these.
        unsetenv("FRAME_SETTINGS");
        unsetenv("scWriteConsoleOperation");
        for (auto& e : env) setenv(e.first, e.second, 1);
        execl(FRAME_DUMP_HELPER_PATH, FRAME_DUMP_HELPER_PATH, mode, static_cast<char*>(nullptr));
        // Reached only if execl fails. _exit leaves without flushing the stdio buffers copied from
        // the test process or running its exit handlers.
        _exit(127);
    }
    // The parent's copy of the write end has to go, or read would never report end of file after
    // the child has ended.
    close(fds[1]);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        if (std::chrono::steady_clock::now() > end) {
            // A child killed here did not exit by itself, so WIFEXITED is false and the caller's
            // assertion fails, showing the output gathered so far.
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        // The short poll brings a silent child back to the deadline check ten times a second.
        if (poll(&p, 1, 100) <= 0) continue;
        char buf[4096];
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        r.out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    waitpid(pid, &r.status, 0);
    return r;
}

// One THRED file taken apart: the id comes from the file name, the rest from the content, and size
// is the whole file's length.
struct ThreadFile {
    DWORD id;
    std::string name;
    ETS_THREAD_INFO info;
    size_t size;
};

// Reads a file as the thread's name, a NUL, an ETS_THREAD_INFO and, for the current thread,
// blockLength bytes of stack. With ec passed, a missing dump directory gives an empty list instead
// of an exception.
std::vector<ThreadFile> threadFiles(const testsupport::TempDrive& d) {
    std::vector<ThreadFile> files;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(d.host("DUMP/DUMP0"), ec)) {
        std::string fn = e.path().filename().string();
        if (fn.rfind("THRED", 0) != 0) continue;
        std::string bytes = d.read("DUMP/DUMP0/" + fn);
        ThreadFile f{};
        // stoul stops at the first character that is no digit: THRED999.bin gives "999.bin" and so
        // 999.
        f.id = static_cast<DWORD>(std::stoul(fn.substr(5)));
        f.name = bytes.c_str();
        f.size = bytes.size();
        // A file too short for the record keeps the zeroed info, so it counts as not current. The
        // copy is bytewise because the record follows a name of any length and may be unaligned.
        if (bytes.size() >= f.name.size() + 1 + sizeof f.info)
            std::memcpy(&f.info, bytes.data() + f.name.size() + 1, sizeof f.info);
        files.push_back(f);
    }
    return files;
}

TEST(SystemDump, FaultInAThreadWritesTheDumpAndEnds) {
    struct Case {
        const char* mode;
        const char* firstLine;
        const char* interrupt;
    } cases[] = {
        {"segv", "ExceptionHandler: Memory fault\n", "Interrupt  = 0x0000000D"},
        {"ill", "ExceptionHandler: Illegal Instruction\n", "Interrupt  = 0x00000006"},
        {"stack", "ExceptionHandler: Stack Fault\n", "Interrupt  = 0x0000000C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        testsupport::TempDrive d;
        // A leftover of a previous dump, which the new one has to remove.
        d.write("DUMP/DUMP0/THRED999.bin", "an earlier dump");
        ChildResult r = runHelper(d.hostRoot(), c.mode);
        ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
        EXPECT_EQ(WEXITSTATUS(r.status), platform::kExitFault);
        // The later searches start at this position, so they accept only text printed after the
        // handler's first line.
        size_t at = r.out.find(c.firstLine);
        ASSERT_NE(at, std::string::npos) << r.out;
        EXPECT_NE(r.out.find(c.interrupt, at), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("   Ebp        = 0x", at), std::string::npos);
        EXPECT_NE(r.out.find("Dump of system information has started.\nleds 0\n", at), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("System dump completed successfully.\nleds ffffffff\n", at), std::string::npos)
            << r.out;

        EXPECT_FALSE(std::filesystem::exists(d.host("DUMP/DUMP0/THRED999.bin")));
        std::vector<ThreadFile> files = threadFiles(d);
        std::map<std::string, int> names;
        int current = 0;
        for (const ThreadFile& f : files) {
            // Counting by name lets the checks below catch a thread that is missing (0) as well as
            // one dumped twice (2).
            ++names[f.name];
            EXPECT_EQ(f.info.threadId, f.id);
            if (f.info.isCurrent == 1) {
                ++current;
                EXPECT_EQ(f.name, "Faulter");
                EXPECT_EQ(f.size, f.name.size() + 1 + sizeof f.info + f.info.blockLength);
                EXPECT_GT(f.info.blockLength, 0u);  // the interrupted stack, though the handler runs elsewhere
                std::string line = "Current thread is \"Faulter\" (" + std::to_string(f.id) + ")\n";
                EXPECT_EQ(d.read("DUMP/DUMP0/CUR-THR.TXT"), line);
                EXPECT_NE(r.out.find(line), std::string::npos);
            } else {
                // Other threads' files end right after the record, with no stack bytes.
                EXPECT_EQ(f.size, f.name.size() + 1 + sizeof f.info) << f.name;
            }
        }
        EXPECT_EQ(current, 1);
        EXPECT_EQ(names["Idler"], 1);
        EXPECT_EQ(names["ReportLog"], 1);
        // The log was written before the end.
        EXPECT_NE(d.read("logs/log1.txt").find("queued before the fault"), std::string::npos);
    }
}

// The old file is deleted before the free space is checked, so an aborted dump leaves no THRED
// file at all, neither old nor new. The process still ends with the fault's exit code and the
// queued log line is still written.
TEST(SystemDump, LowDiskSpaceAbortsAfterTheOldFilesAreGone) {
    testsupport::TempDrive d;
    d.write("DUMP/DUMP0/THRED999.bin", "an earlier dump");
    ChildResult r = runHelper(d.hostRoot(), "segv", {{"FRAME_DISK_FREE_BYTES", "49999"}});
    ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
    EXPECT_EQ(WEXITSTATUS(r.status), platform::kExitFault);
    EXPECT_NE(r.out.find("SYSTEM DUMP: not enough free disk space to do thread dump!\nAborting system dump!\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("System dump completed"), std::string::npos);
    EXPECT_TRUE(threadFiles(d).empty());
    EXPECT_NE(d.read("logs/log1.txt").find("queued before the fault"), std::string::npos);
}

// The probe's text without any "ExceptionHandler:" line shows that the handler set by the helper
// was still in place when the fault came.
TEST(SystemDump, LaterFacilitiesDoNotReinstallTheHandler) {
    testsupport::TempDrive d;
    ChildResult r = runHelper(d.hostRoot(), "reinstall");
    ASSERT_TRUE(WIFEXITED(r.status)) << r.out;
    EXPECT_EQ(WEXITSTATUS(r.status), 7);
    EXPECT_NE(r.out.find("probe handler"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("ExceptionHandler:"), std::string::npos) << r.out;
}

TEST(SystemDump, DumpDirectoryTable) {
    struct Case {
        const char* name;
        const char* file;  // made as a file first, or null
        const char* subdirectory;
        int expected;
        const char* printed;
    } cases[] = {
        {"made", nullptr, "\\DUMP0", 0, ""},
        {"root only", nullptr, "", 0, ""},
        {"root is a file", "DUMP", "", 2, "SERIOUS ERROR: dump directory is not a directory!\n"},
        {"subdirectory is a file", "DUMP/DUMP0", "\\DUMP0", 2, "SERIOUS ERROR: dump directory is not a directory!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh drive for each row, so a directory made by one row cannot help the next.
        testsupport::TempDrive d;
        if (c.file) d.write(c.file, "x");
        testsupport::StdoutCapture out;
        EXPECT_EQ(makeDumpDirectory(c.subdirectory), c.expected);
        EXPECT_EQ(out.text(), c.printed);
        if (c.expected == 0) {
            // An empty subdirectory means DUMP itself is checked; "\\DUMP0" means DUMP/DUMP0.
            EXPECT_TRUE(std::filesystem::is_directory(d.host(std::string("DUMP") + (*c.subdirectory ? "/DUMP0" : ""))));
        }
    }
}

// A second live thread to dump: it stays blocked in run until go is set.
class Sleeper : public CThread {
public:
    Sleeper() : CThread("Sleeper", 0, 0, 100000) {}
    void run() override { go.wait(INFINITE); }
    CEvent go;
};

TEST(SystemDump, OnlyTheCurrentThreadsFileHoldsItsStack) {
    testsupport::TempDrive d;
    ASSERT_NE(CSystemDump::getInstance(), nullptr);
    ASSERT_EQ(makeDumpDirectory("\\DUMP0"), 0);
    ASSERT_TRUE(CSystemDump::isDirectoryReady());
    Sleeper other;
    // The event must exist before the thread starts, since run waits on it at once.
    other.go.create(true);
    other.start();
    std::string out;
    {
        testsupport::StdoutCapture cap;
        CSystemDump::dumpThread(GetCurrentThreadId(), "Tester");
        CSystemDump::dumpThread(other.getThreadId(), "Sleeper");
        out = cap.text();
    }
    // Released before the first assertion that can leave the test early, so the thread is never
    // left waiting.
    other.go.set();
    std::string line = "Current thread is \"Tester\" (" + std::to_string(GetCurrentThreadId()) + ")\n";
    // Equality, not a search: dumping the Sleeper must print nothing and must leave CUR-THR.TXT
    // naming the Tester.
    EXPECT_EQ(out, line);
    EXPECT_EQ(d.read("DUMP/DUMP0/CUR-THR.TXT"), line);
    std::map<std::string, ThreadFile> files;
    for (auto& f : threadFiles(d)) files[f.name] = f;
    ASSERT_EQ(files.size(), 2u);
    const ThreadFile& mine = files["Tester"];
    EXPECT_EQ(mine.info.isCurrent, 1u);
    EXPECT_GT(mine.info.blockLength, 0u);
    // The 7 is "Tester" plus its NUL; the 8 below is "Sleeper" plus its NUL, with no stack after
    // the record.
    EXPECT_EQ(mine.size, 7 + sizeof mine.info + mine.info.blockLength);
    const ThreadFile& theirs = files["Sleeper"];
    EXPECT_EQ(theirs.info.isCurrent, 0u);
    EXPECT_EQ(theirs.size, 8 + sizeof theirs.info);
    EXPECT_FALSE(CSystemDump::hasDumpFailed());
}

}  // namespace
