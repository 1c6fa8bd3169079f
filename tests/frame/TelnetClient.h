// Telnet clients of the running program's console (a socket of the test's
// own, Debian's telnet client), the number a menu listing gives an item, and
// walks through the console menu that keep in step with it however slowly
// it answers.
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
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace mainchild {

// How long a console's client waits for one prompt: only the bound of a
// failing test, since a prompt always comes; a loaded machine running the
// sanitized program can take many seconds for one page. Every wait also
// ends with the test's time (testsupport::withinTestTime).
constexpr int kPromptWaitMs = 90000;
// How long a walk may take, its new starts and its prompts' waits included.
constexpr int kWalkWaitMs = 180000;

// What a console sends, read from a descriptor (a socket, a client's pipe):
// each read takes the text up to the prompt it waits for, and what came
// after that prompt stays for the next read.
class ConsoleStream {
public:
    virtual ~ConsoleStream() = default;
    // Sends a line as the console's user types it.
    virtual void sendLine(const std::string& line) = 0;

    // Everything up to and including the first `part`; on a time-out or the
    // end of the stream, all that came (without `part`). What follows the
    // part stays for the next read.
    std::string until(const std::string& part, int ms = kPromptWaitMs) {
        int which = -1;
        return untilFirst({part}, &which, ms);
    }
    // Everything up to and including the earliest of the parts, its index
    // in which (-1 and all that came on a time-out or the end).
    std::string untilFirst(const std::vector<std::string>& parts, int* which, int ms = kPromptWaitMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::withinTestTime(ms));
        for (;;) {
            size_t at = std::string::npos, length = 0;
            *which = -1;
            for (size_t i = 0; i < parts.size(); ++i) {
                const size_t found = mPending.find(parts[i]);
                if (found != std::string::npos && (at == std::string::npos || found < at)) {
                    at = found;
                    length = parts[i].size();
                    *which = int(i);
                }
            }
            if (*which >= 0) {
                std::string text = mPending.substr(0, at + length);
                mPending.erase(0, at + length);
                return text;
            }
            // Once the time is up, what has come already is still read.
            const int left = int(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                       .count()));
            pollfd p{mReadFd, POLLIN, 0};
            char buffer[4096];
            ssize_t n = 0;
            if (mReadFd < 0 || ::poll(&p, 1, left) <= 0 || (n = ::read(mReadFd, buffer, sizeof buffer)) <= 0)
                break;
            mPending.append(buffer, size_t(n));
            mSeen.append(buffer, size_t(n));
        }
        std::string text;
        text.swap(mPending);
        return text;
    }

    // Everything that came so far, for a failure's message.
    const std::string& seen() const { return mSeen; }

protected:
    int mReadFd = -1;

private:
    std::string mPending;
    std::string mSeen;
};

// The text with the telnet line ends made plain.
inline std::string plain(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Whether the running test's time is up (testsupport::withinTestTime): from
// now on every wait of the test ends at once. A wait counts its time in
// whole milliseconds, so one that took all that was left may end a few of
// them before the test's time does: those last ones count as up.
constexpr int kTimeUpWithinMs = 10;
inline bool outOfTestTime() {
    const int left = testsupport::withinTestTime(-1);
    return left >= 0 && left <= kTimeUpWithinMs;
}
// A step of a walk through the console (an answer, a walk, a leave) that
// failed once the test's time was up: every later step would only fail at
// once too, each with the whole exchange. So the step fails, with its text,
// and the test ends there, as at a fatal assertion in the test's body, from
// however deep in the test's helpers and expressions: the framework takes
// testing::AssertionException for a failure reported already (as it catches
// exceptions by default, on the test's own thread, where the walks run), and
// the test's objects (the child, the clients) end on the way out as at a
// return.
[[noreturn]] inline void endOutOfTestTime(const std::string& text) {
    const std::string message = "the test's time is up (testsupport::kTestTimeMs), and the test ends here: " + text;
    GTEST_FAIL_AT(__FILE__, __LINE__) << message;
    throw ::testing::AssertionException(
        ::testing::TestPartResult(::testing::TestPartResult::kFatalFailure, __FILE__, __LINE__, message.c_str()));
}

// What arrives up to the prompt, made plain; a prompt that has not come
// once the test's time is up ends the test (endOutOfTestTime).
inline std::string upTo(ConsoleStream& c, const std::string& prompt) {
    const std::string text = c.until(prompt);
    if (text.find(prompt) == std::string::npos && outOfTestTime())
        endOutOfTestTime("no \"" + prompt + "\"; the exchange:\n" + c.seen());
    return plain(text);
}
// A line typed and the answer up to and including the prompt it ends with;
// a prompt that does not come fails the test, with the whole exchange, and
// once the test's time is up ends it (endOutOfTestTime).
inline std::string answerTo(ConsoleStream& c, const std::string& line, const std::string& prompt) {
    c.sendLine(line);
    const std::string text = c.until(prompt);
    if (text.find(prompt) == std::string::npos && outOfTestTime())
        endOutOfTestTime("no \"" + prompt + "\" after \"" + line + "\"; the exchange:\n" + c.seen());
    EXPECT_NE(text.find(prompt), std::string::npos)
        << "no \"" << prompt << "\" after \"" << line << "\"; the exchange:\n" << c.seen();
    return text;
}

class TelnetClient : public ConsoleStream {
public:
    ~TelnetClient() override {
        if (mFd >= 0) ::close(mFd);
    }
    // Tries until the server takes the connection or the time is up.
    bool connectWithin(int port, int ms, const std::string& host = "127.0.0.1") {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            mFd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(port));
            inet_pton(AF_INET, host.c_str(), &a.sin_addr);
            if (::connect(mFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                mReadFd = mFd;
                return true;
            }
            ::close(mFd);
            mFd = -1;
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 100);
        }
        return false;
    }
    // Goes away without a word, as a client whose connection dropped.
    void close() {
        if (mFd >= 0) ::close(mFd);
        mFd = mReadFd = -1;
    }
    // A server that has closed fails the assertion, not the process.
    void send(const std::string& text) {
        ASSERT_EQ(ssize_t(text.size()), ::send(mFd, text.data(), text.size(), MSG_NOSIGNAL));
    }
    void sendLine(const std::string& line) override { send(line + "\r"); }

private:
    int mFd = -1;
};

// Debian's telnet client on the program's console, its input a pipe.
class StockTelnet : public ConsoleStream {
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
        mReadFd = out[0];
    }
    ~StockTelnet() override {
        if (mIn >= 0) close(mIn);
        if (mReadFd >= 0) close(mReadFd);
        if (mPid > 0) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }
    void sendLine(const std::string& line) override {
        const std::string text = line + "\n";
        ASSERT_EQ(write(mIn, text.data(), text.size()), ssize_t(text.size()));
    }

private:
    pid_t mPid = -1;
    int mIn = -1;
};

// What a menu listing gives an item to be chosen by: its number, or its key.
inline std::string itemNumber(const std::string& listing, const std::string& item) {
    std::smatch m;
    if (std::regex_search(listing, m, std::regex("\\[ *([0-9A-Za-z]+)\\] " + item))) return m[1];
    return "";
}

// The prompt after a menu's listing, as the telnet console sends it: the
// listing's last row ends with its exit item, then the branch's name ("" for
// the top menu) and ">".
inline std::string menuPrompt(const std::string& branch) { return "Exit\n\r" + branch + ">"; }
// The prompt of the telnet session's commands, outside the menu.
constexpr const char* kCommandPrompt = "C:\\>";

// One step of a walk through the console menu: the item of that name in
// the listing the walk stands at (or, for a page's question, a line typed as
// it is), and the text its answer ends with.
struct MenuStep {
    std::string choice;
    std::string prompt;
    // A branch: its prompt is a menu's, which the walk comes back to.
    bool branch = false;
    // Typed as it is, not looked up in the listing.
    bool typed = false;
    // Text the branch's listing must hold before the walk goes on: until the
    // start has added it, the walk leaves the branch and opens it again.
    std::string needs;
};
inline MenuStep branch(const std::string& name, const std::string& needs = "") {
    return {name, menuPrompt(name), true, false, needs};
}
inline MenuStep page(const std::string& name, const std::string& prompt) { return {name, prompt, false, false, ""}; }
inline MenuStep typed(const std::string& line, const std::string& prompt) { return {line, prompt, false, true, ""}; }

// What the console says when it drops a line read after the menu changed
// (or a page the change ended), before it lists the top menu: the one word
// that explains a choice not taken.
constexpr const char* kMenuChanged = "The menu has changed: Please renavigate through your choices";
inline bool saysMenuChanged(const std::string& answer) { return answer.find(kMenuChanged) != std::string::npos; }

// How a walk's answer starts when the walk failed.
constexpr const char* kNoWalk = "No walk: ";
inline bool walkFailed(const std::string& answer) { return answer.rfind(kNoWalk, 0) == 0; }
// A walk's (or a leave's) answer as an assertion: a failed one fails with
// its text, which holds the exchange.
inline ::testing::AssertionResult walked(const std::string& answer) {
    if (!walkFailed(answer)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << answer;
}
// The milliseconds left until end, at least 0.
inline int msLeft(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    return int(std::max<long long>(0, left.count()));
}

// From the telnet prompt through the steps, each waiting for its own
// prompt. The menu changes while the start adds items: a choice read after
// a change is not taken, and the console says so (kMenuChanged) and lists
// the top. Only then does the walk go on from the menu it is back at, so it
// never sends a line into a menu other than the one the line was meant for.
// A choice answered by a menu without that word was dropped, by a console
// that would drop it for a user too: the walk fails, naming the choice. The
// last step's answer; or, when a choice was not taken, a prompt did not
// come or the walk's time ran out, a text that walkFailed knows, with the
// whole exchange (once the test's time is up, that failure ends the test:
// endOutOfTestTime).
inline std::string walkMenu(ConsoleStream& c, const std::vector<MenuStep>& steps, int ms = kWalkWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::withinTestTime(ms));
    // Each prompt is waited for within what is left of the walk's time.
    auto promptWait = [&] { return std::min(kPromptWaitMs, msLeft(end)); };
    std::string transcript;
    // A failure once the test's time is up ends the test (endOutOfTestTime).
    auto failed = [&](const std::string& why) {
        const std::string text = kNoWalk + why + "\n" + transcript;
        if (outOfTestTime()) endOutOfTestTime(text);
        return text;
    };
    c.sendLine("dbg");
    std::string answer = c.until(menuPrompt(""), promptWait());
    transcript += answer;
    if (answer.find(menuPrompt("")) == std::string::npos) return failed("no top menu");
    // The menus reached, the top first, each with the step that leaves it.
    struct Menu {
        size_t next;
        std::string prompt;
    };
    std::vector<Menu> menus{{0, menuPrompt("")}};
    // What an answer ends with: the step's prompt or the prompt of a menu
    // reached; an index into the menus, or -1 for the step's own.
    auto await = [&](const std::string* own) {
        std::vector<std::string> ends;
        if (own) ends.push_back(*own);
        for (const Menu& m : menus) ends.push_back(m.prompt);
        int which = -1;
        answer = c.untilFirst(ends, &which, promptWait());
        transcript += answer;
        return which < 0 ? -2 : which - (own ? 1 : 0);
    };
    auto backAt = [&](int menu) {
        menus.resize(size_t(menu) + 1);
        return menus.back().next;
    };
    size_t next = 0;
    while (next < steps.size()) {
        if (std::chrono::steady_clock::now() > end) return failed("out of time");
        const MenuStep& step = steps[next];
        const std::string line = step.typed ? step.choice : itemNumber(answer, step.choice);
        if (line.empty()) return failed("no item \"" + step.choice + "\"");
        c.sendLine(line);
        const int at = await(&step.prompt);
        if (at == -2) return failed("no prompt \"" + step.prompt + "\"");
        if (at >= 0) {
            if (!saysMenuChanged(answer))
                return failed("the choice \"" + step.choice + "\" (\"" + line +
                              "\") was not taken: a menu came back without \"" + kMenuChanged + "\"");
            next = backAt(at);
            continue;
        }
        if (!step.needs.empty() && answer.find(step.needs) == std::string::npos) {
            // A poll's interval: the start is still adding the branch's items.
            pollfd none{-1, 0, 0};
            ::poll(&none, 0, 100);
            c.sendLine("x");
            // The branch listed again is an "x" the console dropped.
            const int back = await(&step.prompt);
            if (back == -1) return failed("the \"x\" out of \"" + step.choice + "\" was not taken");
            if (back < 0) return failed("no way back from \"" + step.choice + "\"");
            if (size_t(back) + 1 != menus.size() && !saysMenuChanged(answer))
                return failed("the \"x\" out of \"" + step.choice + "\" brought another menu than the one above");
            next = backAt(back);
            continue;
        }
        ++next;
        if (step.branch) menus.push_back({next, step.prompt});
    }
    return answer;
}

// From within the menu (or a page that takes "x" for its exit) back to the
// telnet prompt, each "x" answered before the next is sent: a choice read
// after a change of the menu only lists the top menu again. What came on
// the way, ending with the telnet prompt; or, when an "x" was not taken, a
// prompt did not come or the time ran out, a text that walkFailed knows,
// with what came (once the test's time is up, that failure ends the test:
// endOutOfTestTime).
inline std::string leaveMenu(ConsoleStream& c, int ms = kWalkWaitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::withinTestTime(ms));
    auto promptWait = [&] { return std::min(kPromptWaitMs, msLeft(end)); };
    std::string seen;
    auto failed = [&](const std::string& why) {
        const std::string text = kNoWalk + why + "\n" + seen;
        if (outOfTestTime()) endOutOfTestTime(text);
        return text;
    };
    // The menu the last "x" brought: the next brings the one above it, or
    // the top with the console's word that the menu changed. The same menu
    // again is an "x" the console dropped.
    std::string last;
    for (;;) {
        if (msLeft(end) == 0) return failed("out of time on the way out");
        c.sendLine("x");
        int which = -1;
        std::string menu = c.untilFirst({kCommandPrompt, "Exit\n\r"}, &which, promptWait());
        seen += menu;
        if (which == 0) return seen;
        if (which < 0) return failed("no prompt after \"x\"");
        const std::string prompt = c.until(">", promptWait());
        seen += prompt;
        if (prompt.empty() || prompt.back() != '>') return failed("no menu prompt after its listing");
        menu += prompt;
        if (menu == last && !saysMenuChanged(menu)) return failed("an \"x\" was not taken: its menu came again");
        last = std::move(menu);
    }
}

// Waits on main's console until the frame's start has added its last
// console items, the application's Debug items ("Field Timing" first,
// "DebugStillStore" and its items last): after that the menu changes only
// when a board comes or goes. Back at the telnet prompt; "" or, when the
// walk failed, its exchange.
inline std::string awaitStartedMenu(ConsoleStream& c) {
    const std::string walk = walkMenu(
        c, {branch("Debug", "DebugStillStore"), branch("DebugStillStore", "Trace State Machine Changes")});
    if (walkFailed(walk)) return walk;
    const std::string left = leaveMenu(c);
    return walkFailed(left) ? left : "";
}

// The Debug menu's feature tests of a suite ("1" or "2") open once the
// frame's start has ended; the suite page's text up to its prompt, or the
// walk's exchange when it did not open.
inline std::string openFeatureTests(ConsoleStream& c, const std::string& suite) {
    const std::string started = awaitStartedMenu(c);
    if (!started.empty()) return started;
    return walkMenu(c, {branch("Debug"), page("Feature Tests", "Which Suite? (1, 2) >"),
                        // Over telnet a key is read as a line.
                        typed(suite, "Select Feature>")});
}

}  // namespace mainchild
