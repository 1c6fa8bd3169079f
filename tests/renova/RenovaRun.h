// Debian's telnet client on the update program's console: shared by the
// process tests of this folder.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/frame/MainChild.h"
#include "tests/renova/BootLoaderRun.h"

namespace renovatest {

// Debian's telnet client on the program's console, its input a pipe.
class StockTelnet {
public:
    // Runs telnet as a child process, its input on one pipe and its output and error text together
    // on another. Lines from send go down the first; until reads the second and adds what it got
    // to the transcript.
    explicit StockTelnet(int port) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        mPid = fork();
        if (mPid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            dup2(out[1], 2);
            close(in[1]);
            close(out[0]);
            execlp("telnet", "telnet", "127.0.0.1", std::to_string(port).c_str(), static_cast<char*>(nullptr));
            // Reached only when execlp fails; _exit keeps the forked copy from running the test
            // process's exit handlers.
            _exit(127);
        }
        close(in[0]);
        // While this process held a write end itself, reading mOut could never reach end of file.
        close(out[1]);
        mIn = in[1];
        mOut = out[0];
    }
    ~StockTelnet() {
        if (mIn >= 0) close(mIn);
        if (mOut >= 0) close(mOut);
        // Without a child mPid is -1, and kill(-1) would signal every process it may reach.
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }
    void send(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(write(mIn, text.data(), text.size()), ssize_t(text.size()));
    }
    std::string until(const std::string& part, int ms = 20000) {
        std::string got = mainchild::readFor(mOut, ms, part);
        mSeen += got;
        return got;
    }
    const std::string& seen() const { return mSeen; }

private:
    pid_t mPid = -1;
    int mIn = -1, mOut = -1;
    std::string mSeen;
};

}  // namespace renovatest
