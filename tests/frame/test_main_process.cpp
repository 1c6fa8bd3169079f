// The frame program run as a person runs it: a child process with its own
// drive C, stopped by SIGTERM.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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

TEST(MainProcess, PrintsBannerKeepsRunningAndStopsOnSigterm) {
    testsupport::TempDrive drive;
    int pipefd[2];
    ASSERT_EQ(pipe(pipefd), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(pipefd[1], 1);
        dup2(pipefd[1], 2);
        close(pipefd[0]);
        setenv("FRAME_DRIVE_C", drive.hostRoot().c_str(), 1);
        setenv("FRAME_PORT_OFFSET", "20000", 1);
        unsetenv("FRAME_SETTINGS");
        execl(FRAME_MAIN_PATH, FRAME_MAIN_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipefd[1]);
    std::string out = readFor(pipefd[0], 15000, "Could not start the console");
    EXPECT_NE(out.find("Switcher processing frame"), std::string::npos) << out;
    // Still in its monitor loop.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), 0);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    close(pipefd[0]);
}

}  // namespace
