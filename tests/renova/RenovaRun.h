// The update program as the boot loader runs it, and Debian's telnet client
// on its console: shared by the process tests of this folder.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/frame/MainChild.h"
#include "tests/support/TestSupport.h"

namespace renovarun {

using mainchild::MainChild;

// One run of the boot loader, its switches in a settings file of its own.
struct BootLoaderRun {
    MainChild child;
    std::string settings = child.drive.host("frame.settings");

    void start(const char* switches) {
        setSwitches(switches);
        child.program = FRAME_SOURCE_DIR "/tools/run";
        child.start(false, {{"FRAME_RUN_TREE", FRAME_BINARY_DIR}, {"FRAME_SETTINGS", settings}});
    }
    void setSwitches(const char* switches) { std::ofstream(settings) << "boot_switches = " << switches << "\n"; }
    // The program the loader runs now (its child named comm), or -1.
    pid_t program(const char* comm) const {
        std::ifstream children("/proc/" + std::to_string(child.pid) + "/task/" + std::to_string(child.pid) +
                               "/children");
        for (pid_t pid; children >> pid;) {
            std::string name;
            std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
            if (name == comm) return pid;
        }
        return -1;
    }
    pid_t waitForProgram(const char* comm) const {
        pid_t pid = -1;
        testsupport::waitUntil([&] { return (pid = program(comm)) > 0; }, 60000);
        return pid;
    }
    // The loader's program ends with it: a test that failed half-way leaves
    // no frame running.
    ~BootLoaderRun() {
        for (const char* comm : {"renova", "main"})
            if (pid_t pid = program(comm); pid > 0) kill(pid, SIGKILL);
    }
};

// Debian's telnet client on the program's console, its input a pipe.
class StockTelnet {
public:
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
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        mIn = in[1];
        mOut = out[0];
    }
    ~StockTelnet() {
        if (mIn >= 0) close(mIn);
        if (mOut >= 0) close(mOut);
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

}  // namespace renovarun
