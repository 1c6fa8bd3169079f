#include "platform/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "frame/TelnetServer.h"
#include "frame/runtime/MenuTree.h"
#include "platform/fileapi.h"
#include "tests/frame/TelnetClient.h"
#include "tests/support/TestSupport.h"

namespace {

// Port 23 of the frame lands here.
const int kPortOffset = testsupport::uniquePortOffset();
const int kTelnetPort = 23 + kPortOffset;

const std::string kHelp =
    "\r\nList of supported commands:\r\n\r\n"
    "DIR    - Show directory   : dir  [path][file]\r\n"
    "CD     - Change directory : cd   [path]\r\n"
    "TYPE   - Display file     : type [path][file]\r\n"
    "DBG    - Switcher hardware debug and trace\r\n"
    "HELP   - This menu\r\n"
    "EXIT   - Exit this telnet session\r\n\r\n";
const std::string kGreeting = std::string("\xff\xfb\x01", 3) + "\r\nWelcome to the Solvane switcher family console...\r\n";

// A raw TCP client on the host's own sockets, so the server is seen from
// outside the layer it runs on.
class Client {
public:
    Client() {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kTelnetPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mConnected = ::connect(mFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Client() { ::close(mFd); }
    bool connected() const { return mConnected; }
    // A server that has closed fails the assertion, not the process.
    void send(const std::string& bytes) {
        ASSERT_EQ(ssize_t(bytes.size()), ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    }
    // Everything received until the text ends with `end` (or the time-out);
    // the returned text includes `end`.
    std::string until(const std::string& end, int timeoutMs = 30000) {
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (got.size() < end.size() || got.compare(got.size() - end.size(), end.size(), end) != 0) {
            int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                   std::chrono::steady_clock::now())
                               .count());
            pollfd p{mFd, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
            char c;
            if (::read(mFd, &c, 1) != 1) {
                mClosed = true;
                break;
            }
            got += c;
        }
        return got;
    }
    // True when the server closes the connection within the time-out.
    bool closedWithin(int timeoutMs) {
        until(std::string(1, '\0') + "never", timeoutMs);
        return mClosed;
    }

private:
    int mFd = -1;
    bool mConnected = false;
    bool mClosed = false;
};

void setTime(const std::string& hostPath, time_t t) {
    utimbuf times{t, t};
    ::utime(hostPath.c_str(), &times);
}

class Telnet : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static CTelnetServer* server = [] {
            testsupport::SettingsGuard g{{"port_offset", std::to_string(kPortOffset).c_str()}};
            CTelnetServer* s = new CTelnetServer();
            if (s->initialize()) s->start();
            return s;
        }();
        ASSERT_EQ(23, server->getPort());  // the layer keeps the documented number
    }

    // The next test's client is served: a session whose client went without
    // a word may still be open, and a client that comes meanwhile is
    // declined. A probe comes until it is served, and leaves.
    void TearDown() override {
        testsupport::StdoutCapture quiet;
        EXPECT_TRUE(testsupport::waitUntil([] {
            Client probe;
            const bool served = probe.until("C:\\>").find("C:\\>") != std::string::npos;
            if (served) probe.send("exit\r");
            return probe.closedWithin(30000) && served;
        }));
    }

    // Connects and reads the greeting up to the first prompt.
    std::string open(Client& c, const std::string& prompt = "C:\\>") {
        EXPECT_TRUE(c.connected());
        return c.until(prompt);
    }
    // A command and what follows its echo up to the next prompt.
    std::string command(Client& c, const std::string& line, const std::string& prompt = "C:\\>") {
        c.send(line + "\r");
        return c.until(prompt);
    }

    testsupport::TempDrive mDrive;
};

TEST_F(Telnet, TranscriptOfASession) {
    // 2026-03-04 05:06 UTC for everything DIR shows.
    const time_t when = 1772600760;
    mDrive.write("FIX/a.txt", "hello");
    ::mkdir(mDrive.host("FIX/Sub").c_str(), 0755);
    for (const char* p : {"FIX/a.txt", "FIX/Sub", "FIX", ""}) setTime(mDrive.host(p), when);

    testsupport::StdoutCapture out;
    Client c;
    EXPECT_EQ(kGreeting + kHelp + "C:\\>", open(c));
    EXPECT_EQ("cd fix\r\n\r\nC:\\FIX>", command(c, "cd fix", "C:\\FIX>"));
    EXPECT_EQ("dir\r\n"
              "\r\n Volume in drive C has no label."
              "\r\n Volume Serial Number is N/A\r\n"
              "\r\n Directory of C:\\FIX\\*.*\r\n\r\n"
              ".                    <DIR>      03/04/2026  05:06\r\n"
              "..                   <DIR>      03/04/2026  05:06\r\n"
              "a.txt                5          03/04/2026  05:06\r\n"
              "Sub                  <DIR>      03/04/2026  05:06\r\n"
              "              4 File(s)     5 bytes\r\n\r\n"
              "C:\\FIX>",
              command(c, "dir", "C:\\FIX>"));
    c.send("exit\r");
    EXPECT_EQ("exit\r\n", c.until("\r\n"));
    EXPECT_TRUE(c.closedWithin(30000));
    EXPECT_TRUE(out.waitFor("Telnet connection closed\n"));
}

TEST_F(Telnet, OptionNegotiationAndLineEditing) {
    Client c;
    open(c);
    struct Case {
        std::vector<std::string> sends;  // sent one after another, 50 ms apart
        std::string reply;
    } cases[] = {
        {{"\xff\xfd\x01"}, "\xff\xfb\x01"},
        {{"\xff\xfd\x03"}, "\xff\xfb\x03"},
        {{"\xff\xfd\x18"}, "\xff\xfc\x18"},
        {{"\xff\xfb\x18"}, "\xff\xfe\x18"},
        {{"\xff\xf6"}, "\r\n[Yes]\r\n"},
        {{"\xff", "\xfd", "\x01"}, "\xff\xfb\x01"},  // split across reads
        // Doubled IAC, WONT, NUL, LF and bytes above 127 leave no trace; BS at the
        // start erases nothing; BS, DEL and EC erase.
        {{std::string("\xff\xff\xff\xfc\x01\x00\n\xe9\x08" "abx\x08" "c\x7f" "d\xff\xf7" "E\r", 20)},
         std::string("ab") + "x\b" + "c\b" + "d\b" + "E\r\n\r\nUnknown console command 'ABE'\r\nC:\\>"},
        {{"   \r"}, "   \r\nC:\\>"},
    };
    for (const Case& k : cases) {
        for (size_t i = 0; i < k.sends.size(); ++i) {
            if (i) Sleep(50);
            c.send(k.sends[i]);
        }
        EXPECT_EQ(k.reply, c.until(k.reply)) << testing::PrintToString(k.sends);
    }
    // A line longer than 260 characters keeps (and echoes) its first 260.
    std::string longLine(300, 'q');
    std::string kept(260, 'q'), keptUpper(260, 'Q');
    EXPECT_EQ(kept + "\r\n\r\nUnknown console command '" + keptUpper + "'\r\nC:\\>", command(c, longLine));
}

TEST_F(Telnet, CommandsStayInsideDriveC) {
    mDrive.write("notes.txt", "line 1\r\nline 2\xe9 hidden");
    mDrive.write("logs/log1.txt", "log");
    struct Case {
        const char* line;
        const char* expected;  // found in the reply
        const char* prompt;
    } cases[] = {
        {"Type notes.txt", "\r\n\r\nline 1\r\nline 2\r\nC:\\>", "C:\\>"},
        {"type missing.txt", "\r\nThe system cannot find the file specified.\r\n\r\nC:\\>", "C:\\>"},
        {"type ..\\..\\..\\etc\\passwd", "The system cannot find the file specified.", "C:\\>"},
        {"type /etc/passwd", "The system cannot find the file specified.", "C:\\>"},
        {"cd logs", "\r\n\r\nC:\\logs>", "C:\\logs>"},
        {"type log1.txt", "\r\nlog\r\nC:\\logs>", "C:\\logs>"},
        {"DIRC:", " Directory of C:\\*.*\r\n", "C:\\logs>"},
        {"cd ..\\..\\..", "\r\n\r\nC:\\>", "C:\\>"},
        {"dir ..\\..\\*.*", " Directory of C:\\..\\..\\*.*\r\n", "C:\\>"},
        {"frobnicate", "\r\nUnknown console command 'FROBNICATE'\r\n", "C:\\>"},
        {"dbg", "\r\n", "C:\\>"},
    };
    Client c;
    open(c);
    for (const Case& k : cases) {
        if (std::string(k.line) == "dbg") {
            c.send("dbg\r");
            c.until(mainchild::menuPrompt(""));
            c.send("x\r");
        } else {
            c.send(std::string(k.line) + "\r");
        }
        std::string reply = c.until(k.prompt);
        EXPECT_NE(std::string::npos, reply.find(k.expected)) << k.line << " -> " << testing::PrintToString(reply);
        EXPECT_EQ(std::string::npos, reply.find("root:")) << k.line;
    }
    // A drive that does not exist ends the connection after its message.
    EXPECT_NE(std::string::npos, command(c, "q:", "specified.\r\n\r\n").find("The system cannot find the path specified."));
    EXPECT_TRUE(c.closedWithin(30000));
}

TEST_F(Telnet, SecondClientIsRefusedFirstIsUndisturbed) {
    Client first;
    open(first);
    Client second;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ("Telnet already connected to 127.0.0.1.\r\nDeclining new telnet request from 127.0.0.1\r\n",
              second.until("127.0.0.1\r\n"));
    EXPECT_TRUE(second.closedWithin(30000));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_EQ("help\r\n" + kHelp + "C:\\>", command(first, "help"));
    // An abrupt disconnect frees the server for the next client.
}

// CD moves the session, never the process (whose other threads rely on its
// current directory), and the next session starts where the program is.
TEST_F(Telnet, ChangeDirectoryIsTheSessionsOwn) {
    mDrive.write("logs/log1.txt", "log");
    char before[MAX_PATH] = {}, during[MAX_PATH] = {};
    ASSERT_GT(GetCurrentDirectoryA(sizeof before, before), 0u);
    testsupport::StdoutCapture out;
    {
        Client first;
        open(first);
        EXPECT_EQ("cd logs\r\n\r\nC:\\logs>", command(first, "cd logs", "C:\\logs>"));
        GetCurrentDirectoryA(sizeof during, during);
        EXPECT_STREQ(before, during);
        first.send("exit\r");
        EXPECT_TRUE(first.closedWithin(30000));
    }
    ASSERT_TRUE(out.waitFor("Telnet connection closed\n"));
    out.text();
    Client second;
    EXPECT_EQ(kGreeting + kHelp + std::string(before) + ">", open(second, std::string(before) + ">"));
    EXPECT_NE(std::string::npos, command(second, "dir", std::string(before) + ">").find("logs                 <DIR>"));
}

TEST_F(Telnet, AbruptDisconnectFreesTheServer) {
    testsupport::StdoutCapture out;
    { Client gone; open(gone); }
    ASSERT_TRUE(out.waitFor("Telnet connection closed\n"));
    out.text();
    Client next;
    EXPECT_EQ(kGreeting + kHelp + "C:\\>", open(next));
}

// A client whose n-th line the console reads after a change of the menu:
// an item is added just before the line goes.
class ChangingMenuClient : public mainchild::TelnetClient {
public:
    explicit ChangingMenuClient(int changedBefore) : mChangedBefore(changedBefore) {}
    void sendLine(const std::string& line) override {
        if (++mLines == mChangedBefore) {
            static std::deque<CMenuCallback> fillers;
            fillers.emplace_back([](CConsoleIO*, intptr_t) { return true; }, 0);
            CMenuTree::instance().addMenu(0, CMenuItem("", ("Late " + std::to_string(fillers.size())).c_str(),
                                                       &fillers.back()));
        }
        mainchild::TelnetClient::sendLine(line);
    }

private:
    int mChangedBefore;
    int mLines = 0;
};

// The page of the walk: asks until "x", and says what it was told.
bool askPage(CConsoleIO* io, intptr_t) {
    char answer[16] = {};
    while (io->getString("Which one", answer, sizeof answer) && answer[0] != 'x')
        if (!io->printFormat("told %s\n", answer)) break;
    return true;
}

// A walk through the menu while it changes under the walk's lines: the
// console drops a choice read after a change, says so and lists the top,
// and the walk goes on from there: its line reaches the page it was meant
// for, whether the change came before the branch or the page. A change
// before the answer, which the page reads, ends the page without a word,
// back at its menu: nothing the console said explains the answer lost, and
// the walk fails, naming it, as at a console that dropped the line.
TEST_F(Telnet, AWalkKeepsInStepWithAMenuThatChangesUnderItsLines) {
    static CMenuCallback ask(askPage, 0);
    CMenuTree& tree = CMenuTree::instance();
    static const uint32_t walked = [&] {
        const uint32_t branch = tree.addSubMenu(0, "", "Walked");
        tree.addMenu(branch, CMenuItem("", "Ask", &ask));
        return branch;
    }();
    ASSERT_NE(walked, 0u);
    // The lines are "dbg", the branch, the page and the answer: a change
    // before the branch or the page has the console list the top again; one
    // before the answer, which the page reads, ends the page without a word.
    for (int changedBefore = 2; changedBefore <= 4; ++changedBefore) {
        SCOPED_TRACE(changedBefore);
        testsupport::StdoutCapture quiet;
        ChangingMenuClient c(changedBefore);
        ASSERT_TRUE(c.connectWithin(kTelnetPort, 30000));
        ASSERT_NE(c.until(mainchild::kCommandPrompt).find(mainchild::kCommandPrompt), std::string::npos) << c.seen();
        const std::string told = mainchild::walkMenu(
            c, {mainchild::branch("Walked"), mainchild::page("Ask", "Which one>"), mainchild::typed("7", "Which one>")});
        if (changedBefore < 4) {
            EXPECT_NE(told.find("told 7\n"), std::string::npos) << c.seen();
            EXPECT_EQ(testsupport::occurrences(c.seen(), "told 7"), 1u) << c.seen();
            EXPECT_EQ(testsupport::occurrences(c.seen(), mainchild::kMenuChanged), 1u) << c.seen();
        } else {
            EXPECT_EQ(told.rfind(std::string(mainchild::kNoWalk) + "the choice \"7\" (\"7\") was not taken", 0), 0u)
                << told;
            EXPECT_EQ(testsupport::occurrences(c.seen(), "told 7"), 0u) << c.seen();
            EXPECT_EQ(testsupport::occurrences(c.seen(), mainchild::kMenuChanged), 0u) << c.seen();
        }
        EXPECT_TRUE(mainchild::walked(mainchild::leaveMenu(c))) << c.seen();
        c.sendLine("exit");
        ASSERT_TRUE(quiet.waitFor("Telnet connection closed\n"));
    }
}

// The tests' console stream over one end of a socket pair, the test
// writing the console's end.
class PairedStream : public mainchild::ConsoleStream {
public:
    PairedStream() {
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, mEnds) == 0) mReadFd = mEnds[0];
    }
    ~PairedStream() override {
        for (int fd : mEnds)
            if (fd >= 0) ::close(fd);
    }
    void sendLine(const std::string&) override {}
    // What the console sends, in one write.
    bool console(const std::string& text) {
        return ::write(mEnds[1], text.data(), text.size()) == ssize_t(text.size());
    }
    // The console goes: a read finds the end of the stream at once.
    void hangUp() {
        if (mEnds[1] >= 0) ::close(mEnds[1]);
        mEnds[1] = -1;
    }

private:
    int mEnds[2] = {-1, -1};
};

// What follows a prompt stays for the next read: a console that sends the
// texts of several prompts in one write is read prompt by prompt, each read
// after the first answered at once from what was kept, and the earliest of
// several parts ends a read whichever of them is listed first.
TEST(ConsoleStream, KeepsWhatFollowsThePromptForTheNextRead) {
    PairedStream c;
    ASSERT_TRUE(c.console("one>two>three>four>"));
    EXPECT_EQ(c.until("one>"), "one>");
    // Nothing more comes: only what the first read kept answers a read that
    // does not wait.
    EXPECT_EQ(c.until("two>", 0), "two>");
    int which = -1;
    EXPECT_EQ(c.untilFirst({"four>", "three>"}, &which, 0), "three>");
    EXPECT_EQ(which, 1);
    EXPECT_EQ(c.untilFirst({"four>", "five>"}, &which, 0), "four>");
    EXPECT_EQ(which, 0);
    EXPECT_EQ(c.until(">", 0), "") << "all was taken";
    EXPECT_EQ(c.seen(), "one>two>three>four>");
}

// A walk and a leave go again only for the console's own word that the menu
// changed, or for the walk's own need unmet: a menu listed again without
// the word is a line the console dropped, and fails them, naming the line.
// The console's part is written ahead: each read takes its prompt's text.
TEST(ConsoleStream, AWalkGoesAgainOnlyForTheConsolesWord) {
    const std::string top = "  [1] Debug               [x] Exit\n\r>";
    const std::string debug = "  [1] Status              [x] Exit\n\rDebug>";
    const std::string debugFull = "  [1] Status              [2] Done\n  [x] Exit\n\rDebug>";
    const std::string changed = std::string(mainchild::kMenuChanged) + "\n\r";
    struct Case {
        const char* name;
        std::string console;
        // Whether the walk (true) or a leave from the Debug menu runs.
        bool walk;
        std::string needs;
        // What the answer starts with.
        std::string answer;
    } cases[] = {
        {"the changed menu's word", top + changed + top + debug, true, "", debug},
        {"a choice dropped", top + top + debug, true, "", "No walk: the choice \"Debug\" (\"1\") was not taken"},
        {"a need unmet", top + debug + top + debugFull, true, "Done", debugFull},
        {"an x out of a need dropped", top + debug + debug + top, true, "Done",
         "No walk: the \"x\" out of \"Debug\" was not taken"},
        {"the way out", top + "C:\\>", false, "", top},
        {"an x dropped", top + top + "C:\\>", false, "", "No walk: an \"x\" was not taken"},
        {"an x read after a change", top + changed + top + "C:\\>", false, "", top + changed + top},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PairedStream c;
        ASSERT_TRUE(c.console(k.console));
        const std::string answer =
            k.walk ? mainchild::walkMenu(c, {mainchild::branch("Debug", k.needs)}, 5000) : mainchild::leaveMenu(c, 5000);
        EXPECT_EQ(answer.rfind(k.answer, 0), 0u) << answer;
    }
}

// The running test's time as up already, while it is in scope: the test
// began at the start of the system clock.
class TestTimeUp {
public:
    TestTimeUp() : mSaved(testsupport::currentTestStartMs) { testsupport::currentTestStartMs = [] { return 0LL; }; }
    ~TestTimeUp() { testsupport::currentTestStartMs = mSaved; }
    TestTimeUp(const TestTimeUp&) = delete;
    TestTimeUp& operator=(const TestTimeUp&) = delete;

private:
    long long (*mSaved)();
};

// Within the test's time, a prompt that does not come fails its step alone,
// with the exchange, and the test goes on.
TEST(ConsoleStream, APromptThatDoesNotComeFailsItsStepAndTheTestGoesOn) {
    PairedStream c;
    ASSERT_TRUE(c.console("menu\n"));
    c.hangUp();
    std::string answer = "(none)";
    EXPECT_NONFATAL_FAILURE(answer = mainchild::answerTo(c, "x", "Prompt>"),
                            "no \"Prompt>\" after \"x\"; the exchange:\nmenu\n");
    EXPECT_EQ(answer, "menu\n");
    EXPECT_EQ(mainchild::walkMenu(c, {mainchild::branch("Debug")}), "No walk: no top menu\n");
    EXPECT_EQ(mainchild::leaveMenu(c), "No walk: no prompt after \"x\"\n");
}

// Once the test's time is up, the first step whose prompt has not come fails
// with the exchange and ends the test (a failure reported already, which the
// framework takes as the test's end); a prompt that came before is still
// read.
bool gAnswerReturned = false;
bool gTestEnded = false;
// The step on a console that has shown the text (none: nothing), with the
// test's time up; whether it returned or ended the test.
void stepPastTheTime(const char* shown, void (*step)(PairedStream&)) {
    gAnswerReturned = gTestEnded = false;
    PairedStream c;
    if (shown) {
        ASSERT_TRUE(c.console(shown));
    }
    const TestTimeUp timeUp;
    try {
        step(c);
        gAnswerReturned = true;
    } catch (const ::testing::AssertionException&) {
        gTestEnded = true;
    }
}
void answerTwo(PairedStream& c) {
    EXPECT_EQ(mainchild::answerTo(c, "1", "Prompt>"), "menu\nPrompt>") << "what came is read";
    mainchild::answerTo(c, "2", "Prompt>");
}
void walkToDebug(PairedStream& c) { mainchild::walkMenu(c, {mainchild::branch("Debug")}); }
void leave(PairedStream& c) { mainchild::leaveMenu(c); }
void upToPage(PairedStream& c) { mainchild::upTo(c, "Page>"); }
TEST(ConsoleStream, AStepPastTheTestsTimeFailsOnceAndEndsTheTest) {
    EXPECT_FATAL_FAILURE(stepPastTheTime("menu\nPrompt>", answerTwo),
                         "the test ends here: no \"Prompt>\" after \"2\"; the exchange:\nmenu\nPrompt>");
    EXPECT_TRUE(gTestEnded);
    EXPECT_FALSE(gAnswerReturned);
    EXPECT_FATAL_FAILURE(stepPastTheTime("Exit\n\r>", walkToDebug), "the test ends here: No walk: ");
    EXPECT_TRUE(gTestEnded);
    EXPECT_FALSE(gAnswerReturned);
    EXPECT_FATAL_FAILURE(stepPastTheTime(nullptr, leave), "the test ends here: No walk: out of time on the way out\n");
    EXPECT_TRUE(gTestEnded);
    EXPECT_FALSE(gAnswerReturned);
    EXPECT_FATAL_FAILURE(stepPastTheTime("page\r\n", upToPage),
                         "the test ends here: no \"Page>\"; the exchange:\npage\r\n");
    EXPECT_TRUE(gTestEnded);
    EXPECT_FALSE(gAnswerReturned);
}

TEST_F(Telnet, StockTelnetClient) {
    mDrive.write("motd.txt", "served through a real client");
    mainchild::StockTelnet telnet(kTelnetPort);
    EXPECT_NE(telnet.until("C:\\>").find("Welcome to the Solvane switcher family console..."), std::string::npos)
        << telnet.seen();
    telnet.sendLine("type motd.txt");
    EXPECT_NE(telnet.until("C:\\>").find("served through a real client"), std::string::npos) << telnet.seen();
    telnet.sendLine("exit");
    EXPECT_NE(telnet.until("Connection closed by foreign host").find("Connection closed by foreign host"),
              std::string::npos)
        << telnet.seen();
}

}  // namespace
