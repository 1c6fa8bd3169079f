// The frame program run as a person runs it: a child process with its own
// drive C, stopped by SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace {

std::string readFor(int fd, int ms, const std::string& until) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end && out.find(until) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
    }
    return out;
}

// CPU time the process has used, in clock ticks.
long cpuTicks(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = fopen(path.c_str(), "r");
    if (!f) return -1;
    char buf[1024] = {};
    size_t n = fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    std::string stat(buf, n);
    size_t p = stat.rfind(')');  // the name may hold blanks
    if (p == std::string::npos) return -1;
    long utime = 0, stime = 0;
    if (sscanf(stat.c_str() + p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld", &utime, &stime) != 2)
        return -1;
    return utime + stime;
}

// Standard input of the child: a pipe that the test writes and then closes,
// or no standard input at all.
void runMain(bool stdinPipe) {
    SCOPED_TRACE(stdinPipe ? "stdin pipe" : "stdin closed");
    testsupport::TempDrive drive;
    int pipefd[2];
    int inpipe[2];
    ASSERT_EQ(pipe(pipefd), 0);
    ASSERT_EQ(pipe(inpipe), 0);
    std::string offset = std::to_string(testsupport::uniquePortOffset());
    std::string requestPort = std::to_string(testsupport::ravelnetRequestPort());
    std::string replyPort = std::to_string(testsupport::ravelnetReplyPort());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        if (stdinPipe)
            dup2(inpipe[0], 0);
        else
            close(0);
        close(inpipe[0]);
        close(inpipe[1]);
        setenv("FRAME_DRIVE_C", drive.hostRoot().c_str(), 1);
        setenv("FRAME_PORT_OFFSET", offset.c_str(), 1);
        setenv("FRAME_RAVELNET_REQUEST_PORT", requestPort.c_str(), 1);
        setenv("FRAME_RAVELNET_REPLY_PORT", replyPort.c_str(), 1);
        unsetenv("FRAME_SETTINGS");
        execl(FRAME_MAIN_PATH, FRAME_MAIN_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipefd[1]);
    close(inpipe[0]);
    std::string out = readFor(pipefd[0], 15000, "[1] Debug");
    EXPECT_NE(out.find("Switcher processing frame"), std::string::npos) << out;
    EXPECT_EQ(out.find("Could not start the console"), std::string::npos) << out;
    if (stdinPipe) {
        ASSERT_EQ(write(inpipe[1], "x\n", 2), 2);
        out += readFor(pipefd[0], 5000, "You are at the top level of the menu");
        EXPECT_NE(out.find("You are at the top level of the menu"), std::string::npos) << out;
    }
    close(inpipe[1]);  // end of input
    // Measure once the application has finished starting, so only the idle
    // console and the steady per-field work are counted.
    out += readFor(pipefd[0], 60000, "FULLY OPERATIONAL");
    EXPECT_NE(out.find("FULLY OPERATIONAL"), std::string::npos) << out;
    out += readFor(pipefd[0], 500, "never printed");
    // At the end of its input the console waits without spinning.
    long before = cpuTicks(pid);
    out += readFor(pipefd[0], 1000, "never printed");
    long used = cpuTicks(pid) - before;
    EXPECT_GE(before, 0);
    EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 3) << "ticks used in 1 s: " << used;
    // Still in its monitor loop.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(pipefd[0]);
}

TEST(MainProcess, PrintsBannerRunsTheConsoleKeepsRunningAndStopsOnSigterm) {
    runMain(true);
    runMain(false);
}

}  // namespace
