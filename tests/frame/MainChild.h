// One run of the frame program as a child process, for the tests that run
// main: its own drive C and ports, its output read through a pipe.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/MeBoard.h"
#include "tests/support/ChassisMemory.h"
#include "tests/support/Resends.h"
#include "tests/support/TestSupport.h"

namespace mainchild {

// Appends what the descriptor gives to out until out holds `until` (never,
// when empty), the descriptor ends or the time is up (within the test's
// time). What has come already is taken even once the time is up, so that a
// failure shows all that was printed.
inline void readInto(int fd, int ms, const std::string& until, std::string& out) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::withinTestTime(ms));
    // Only the new text, and the end of the old where `until` may begin,
    // is searched.
    size_t from = 0;
    while (until.empty() || out.find(until, from) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        const int wait = int(std::max<long long>(0, std::min<long long>(50, left.count())));
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, wait) > 0) {
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n <= 0) break;
            from = out.size() >= until.size() ? out.size() - until.size() + 1 : 0;
            out.append(buf, static_cast<size_t>(n));
        } else if (wait == 0) {
            break;
        }
    }
}
inline std::string readFor(int fd, int ms, const std::string& until) {
    std::string out;
    readInto(fd, ms, until, out);
    return out;
}

// One run of main: its own drive C and ports, standard output and error
// read through a pipe, standard input a pipe that the test writes or none.
struct MainChild {
    testsupport::TempDrive drive;
    pid_t pid = -1;
    int outFd = -1;
    int inFd = -1;
    std::string out;
    // False: the chassis memory is a started frame's, so the start does
    // not first repair three erased EEPROMs.
    bool firstStart = false;
    // What is run: main itself unless set (the boot loader, tools/run).
    std::string program;

    void start(bool stdinPipe, const std::vector<std::pair<const char*, std::string>>& env = {}) {
        // The boards' image files, as tools/run provides them.
        testsupport::writeStandInImages(drive, meBoardImageFileNames());
        if (!firstStart) testsupport::writeStartedChassisMemoryFiles(drive.host("eeprom"));
        int pipefd[2];
        int inpipe[2];
        ASSERT_EQ(pipe(pipefd), 0);
        ASSERT_EQ(pipe(inpipe), 0);
        const auto ports = testsupport::framePortSettings();
        const pid_t parent = getpid();
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            testsupport::endWithParent(parent);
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
            setenv("FRAME_EEPROM_DIR", drive.host("eeprom").c_str(), 1);
            testsupport::setSettingsEnvironment(ports);
            unsetenv("FRAME_SETTINGS");
            unsetenv("scWriteConsoleOperation");
            for (auto& e : env) setenv(e.first, e.second.c_str(), 1);
            const char* path = program.empty() ? FRAME_MAIN_PATH : program.c_str();
            execl(path, path, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipefd[1]);
        close(inpipe[0]);
        outFd = pipefd[0];
        inFd = inpipe[1];
        if (!stdinPipe) closeInput();
    }
    void closeInput() {
        if (inFd >= 0) close(inFd);
        inFd = -1;
    }
    // Adds what the child prints within the time (or until its output ends)
    // to out.
    void takeOutput(int ms) { readInto(outFd, ms, "", out); }
    // All it printed so far, for a failure's message.
    const std::string& printed() {
        takeOutput(0);
        return out;
    }
    // The same as a source of the frame's texts, for the test's peers
    // (read on the test's thread).
    std::function<std::string()> said() {
        return [this] { return printed(); };
    }
    // Reads until the output holds the text, which may begin in what an
    // earlier wait took; false after the time-out.
    bool waitFor(const std::string& text, int ms) {
        readInto(outFd, ms, text, out);
        return out.find(text) != std::string::npos;
    }
    // The exit status; -1 when it did not end by itself within the time
    // (it is killed then).
    int wait(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::withinTestTime(ms));
        int status = 0;
        bool ended = true;
        while (ended && waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ended = false;
            }
            takeOutput(50);
        }
        pid = -1;
        // All it wrote: the pipe ends once the last writer (the child and
        // what it left running) has gone. Killed, what is there already.
        takeOutput(ended ? 30000 : 0);
        if (!ended) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The lines of the log file, without their CR LF; false when a line
    // did not end in CR LF.
    bool logLines(std::vector<std::string>* lines) const {
        std::string text = drive.read("logs/log1.txt");
        bool crlf = true;
        size_t at = 0;
        while (at < text.size()) {
            size_t nl = text.find('\n', at);
            if (nl == std::string::npos) nl = text.size();
            std::string line = text.substr(at, nl - at);
            if (line.empty() || line.back() != '\r')
                crlf = false;
            else
                line.pop_back();
            lines->push_back(line);
            at = nl + 1;
        }
        return crlf;
    }
    ~MainChild() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        closeInput();
        if (outFd >= 0) close(outFd);
    }
};

// A loopback address of this test process's own on network 127.<net>, for
// a child to bind its services to.
inline std::string ownLoopbackAddress(int net) {
    const int slot = testsupport::portSlot();
    return "127." + std::to_string(net) + "." + std::to_string(slot / 250) + "." + std::to_string(slot % 250 + 1);
}

// A UDP socket bound to the address and port (0: any); -1 when it cannot be.
inline int boundSocket(const std::string& address, uint16_t port, sockaddr_in* at) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    *at = sockaddr_in{};
    at->sin_family = AF_INET;
    at->sin_port = htons(port);
    inet_pton(AF_INET, address.c_str(), &at->sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(at), sizeof *at) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A socket on the address (where the answers come back) and, in to, the
// child's Ravelnet request port there.
inline int ravelnetRequester(const std::string& address, sockaddr_in* to) {
    const int fd = boundSocket(address, 0, to);
    to->sin_port = htons(static_cast<uint16_t>(testsupport::ravelnetRequestPort()));
    return fd;
}

// Sends the datagram from fd to `to` until the child's output holds the
// text, again only while the child's client had not yet bound its port or
// a datagram was dropped there. False after the time-out.
inline bool sendUntilSaid(MainChild& child, int fd, const sockaddr_in& to, const std::string& datagram,
                          const std::string& text, int ms = 120000) {
    testsupport::ResendRule rule;
    const uint16_t port = ntohs(to.sin_port);
    rule.step = "the datagram to port " + std::to_string(port) + " awaiting \"" + text + "\"";
    rule.causes = {testsupport::udpNotYetOpen(port), testsupport::udpDrops(port)};
    return testsupport::sendUntil(
        [&](int) {
            sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        },
        [&] { return child.waitFor(text, 0); }, rule, ms, 250);
}

}  // namespace mainchild
