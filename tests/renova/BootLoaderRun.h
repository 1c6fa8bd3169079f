// The boot loader (tools/run) on this build tree's programs, for the update
// program's process tests.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/frame/MainChild.h"
#include "tests/support/TestSupport.h"

namespace renovatest {

// One run of the boot loader, its switches in a settings file of its own.
struct BootLoaderRun {
    mainchild::MainChild child;
    std::string settings = child.drive.host("frame.settings");
    // Settings lines written after the switches.
    std::string moreSettings;

    void start(const char* switches, std::vector<std::pair<const char*, std::string>> env = {}) {
        setSwitches(switches);
        child.program = FRAME_SOURCE_DIR "/tools/run";
        env.insert(env.end(), {{"FRAME_RUN_TREE", FRAME_BINARY_DIR}, {"FRAME_SETTINGS", settings}});
        child.start(false, env);
    }
    void setSwitches(const char* switches) {
        std::ofstream(settings) << "boot_switches = " << switches << "\n" << moreSettings;
    }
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
    // Waits until the output holds the text n times (the n-th start's).
    bool waitForCount(const std::string& text, size_t n, int ms) {
        return testsupport::waitUntil(
            [&] {
                child.takeOutput(100);
                return testsupport::occurrences(child.out, text) >= n;
            },
            ms);
    }
    // The loader's program ends with it: a test that failed half-way leaves
    // no frame running.
    ~BootLoaderRun() {
        for (const char* comm : {"renova", "main"})
            if (pid_t pid = program(comm); pid > 0) kill(pid, SIGKILL);
    }
};

}  // namespace renovatest
