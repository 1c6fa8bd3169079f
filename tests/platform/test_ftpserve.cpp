#include "platform/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ftpserve.h"
#include "platform/replacefile.h"
#include "tests/support/KillTest.h"
#include "tests/support/TestSupport.h"

namespace {

// Port 21 of the frame lands here.
const int kPortOffset = testsupport::uniquePortOffset();
const int kFtpPort = 21 + kPortOffset;

struct Account {
    const char* user;
    const char* password;
    int level;
};
const Account kAccounts[] = {{"super", "s3cret-super", 3}, {"writer", "s3cret-writer", 2}, {"reader", "s3cret-reader", 1}};

// While watched, the login check (it runs on the session's thread) marks
// the session's thread, so that the thread's end is seen: whether it ended
// with the alternate signal stack its runtime gave it in place.
std::atomic<bool> gWatchSessions{false};
stack_t gRuntimeAltStack{};
std::atomic<int> gEndedSessions{0}, gDisplacedAltStacks{0};
pthread_key_t gSessionKey;
bool sameStack(const stack_t& a, const stack_t& b) {
    return (a.ss_flags & SS_DISABLE) == (b.ss_flags & SS_DISABLE) &&
           ((a.ss_flags & SS_DISABLE) != 0 || (a.ss_sp != nullptr && a.ss_size == b.ss_size));
}
void sessionThreadEnded(void*) {
    stack_t now{};
    sigaltstack(nullptr, &now);
    if (!sameStack(now, gRuntimeAltStack)) ++gDisplacedAltStacks;
    ++gEndedSessions;
}
void watchThisThread() {
    static const bool made = pthread_key_create(&gSessionKey, &sessionThreadEnded) == 0;
    if (made && gWatchSessions.load()) pthread_setspecific(gSessionKey, &gSessionKey);
}

std::atomic<int> gShutdowns{0};
int checkUser(const char* user, const char* password, uint32_t) {
    watchThisThread();
    for (const Account& a : kAccounts)
        if (!std::strcmp(user, a.user) && !std::strcmp(password, a.password)) return a.level;
    return 0;
}
void onEvent(int code) {
    if (code == 1) ++gShutdowns;
}

CFtpConfig config(uint32_t idleTimeout) {
    CFtpConfig c;
    std::memset(&c, 0, sizeof c);
    std::strcpy(c.rootDirectory, "C:\\");
    std::strcpy(c.serverName, "FTP Extended Server");
    c.idleTimeout = idleTimeout;
    c.userCheck = &checkUser;
    c.eventFunction = &onEvent;
    return c;
}

bool start(uint32_t idleTimeout) {
    testsupport::SettingsGuard g{{"port_offset", std::to_string(kPortOffset).c_str()}};
    CFtpConfig c = config(idleTimeout);
    return FtpStartServerEx(&c) != 0;
}

// A raw control connection on the host's own sockets.
class Control {
public:
    Control() {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kFtpPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(mFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(mFd);
            mFd = -1;
        }
    }
    ~Control() {
        if (mFd >= 0) ::close(mFd);
    }
    // One reply line ("" when the server closed or nothing came in time).
    std::string line(int timeoutMs = 30000) {
        std::string got;
        while (got.size() < 2 || got.compare(got.size() - 2, 2, "\r\n") != 0) {
            pollfd p{mFd, POLLIN, 0};
            char c;
            if (mFd < 0 || ::poll(&p, 1, timeoutMs) <= 0 || ::read(mFd, &c, 1) != 1) return "";
            got += c;
        }
        mTranscript += got;
        return got.substr(0, got.size() - 2);
    }
    // Whether the server closes the connection, nothing more coming first.
    bool closed(int timeoutMs = 30000) {
        pollfd p{mFd, POLLIN, 0};
        char c;
        return mFd >= 0 && ::poll(&p, 1, timeoutMs) > 0 && ::read(mFd, &c, 1) == 0;
    }
    std::string ask(const std::string& command) {
        std::string bytes = command + "\r\n";
        if (::write(mFd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return "";
        return line();
    }
    bool login(const char* user, const char* password) {
        return line().rfind("220 ", 0) == 0 && ask(std::string("USER ") + user).rfind("331", 0) == 0 &&
               ask(std::string("PASS ") + password).rfind("230", 0) == 0;
    }
    const std::string& transcript() const { return mTranscript; }

private:
    int mFd = -1;
    std::string mTranscript;
};

struct Outcome {
    int status;
    std::string out;
};
Outcome run(const std::string& command) {
    std::FILE* p = ::popen((command + " 2>&1").c_str(), "r");
    Outcome r{-1, ""};
    if (!p) return r;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) r.out.append(buffer, n);
    int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string url(const Account& a, const std::string& path) {
    return std::string("ftp://") + a.user + ":" + a.password + "@127.0.0.1:" + std::to_string(kFtpPort) + path;
}

class FtpServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(start(120));
    }
    // Leaves the sockets layer as the other tests expect it.
    static void TearDownTestSuite() { FtpStopServer(); }
    testsupport::TempDrive mDrive;
};

TEST_F(FtpServer, StockClientAtEachLevel) {
    mDrive.write("logs/log1.txt", "first log line\r\n");
    mDrive.write("keep.bin", std::string("\0\x01\xff binary", 10));
    // Beside the drive and named after it: other test programs running at
    // the same time have drives of their own, and their files must not meet.
    const std::string upload = mDrive.hostRoot() + ".upload.txt";
    {
        std::FILE* f = std::fopen(upload.c_str(), "wb");
        std::fputs("uploaded through curl\n", f);
        std::fclose(f);
    }
    struct Case {
        const Account& account;
        std::string curlArgs;
        int status;        // curl's exit status
        std::string seen;  // in curl's output
    } cases[] = {
        {kAccounts[0], "-s " + url(kAccounts[0], "/"), 0, "logs"},
        {kAccounts[0], "-s " + url(kAccounts[0], "/logs/log1.txt"), 0, "first log line"},
        {kAccounts[0], "-s --disable-epsv " + url(kAccounts[0], "/keep.bin") + " | od -An -c", 0, "001 377"},
        {kAccounts[0], "-s --disable-eprt -P 127.0.0.1 " + url(kAccounts[0], "/logs/"), 0, "log1.txt"},
        {kAccounts[0], "-s -T " + upload + " " + url(kAccounts[0], "/logs/up.txt"), 0, ""},
        {kAccounts[0], "-s -Q 'RNFR logs/up.txt' -Q 'RNTO logs/renamed.txt' " + url(kAccounts[0], "/"), 0, ""},
        {kAccounts[0], "-s -Q 'DELE keep.bin' " + url(kAccounts[0], "/"), 0, ""},
        {kAccounts[1], "-s -T " + upload + " " + url(kAccounts[1], "/w.txt"), 0, ""},
        {kAccounts[1], "-s -Q 'DELE w.txt' " + url(kAccounts[1], "/"), 21, ""},
        {kAccounts[1], "-s --append -T " + upload + " " + url(kAccounts[1], "/w.txt"), 25, ""},
        {kAccounts[0], "-s --append -T " + upload + " " + url(kAccounts[0], "/w.txt"), 0, ""},
        {kAccounts[2], "-s " + url(kAccounts[2], "/logs/renamed.txt"), 0, "uploaded through curl"},
        {kAccounts[2], "-s -T " + upload + " " + url(kAccounts[2], "/r.txt"), 25, ""},
        {kAccounts[2], "-s -Q 'RNFR w.txt' -Q 'RNTO x.txt' " + url(kAccounts[2], "/"), 21, ""},
    };
    for (const Case& c : cases) {
        Outcome r = run("curl --max-time 20 " + c.curlArgs);
        EXPECT_EQ(c.status, r.status) << c.curlArgs << "\n" << r.out;
        EXPECT_NE(std::string::npos, r.out.find(c.seen)) << c.curlArgs << "\n" << r.out;
    }
    EXPECT_EQ("uploaded through curl\n", mDrive.read("logs/renamed.txt"));
    EXPECT_EQ("", mDrive.read("logs/up.txt"));
    EXPECT_EQ("", mDrive.read("keep.bin"));
    // Appended once: by the level 3 account, not the level 2 one.
    EXPECT_EQ("uploaded through curl\nuploaded through curl\n", mDrive.read("w.txt"));
    EXPECT_EQ("", mDrive.read("r.txt"));
    std::remove(upload.c_str());
}

// An upload replaces its file only once the last byte is in: one cut off
// (the data connection reset) leaves the old file whole and no temporary
// behind; STOR and APPE that complete replace or extend it.
TEST_F(FtpServer, AnUploadCutOffLeavesTheOldFileWhole) {
    mDrive.write("show.nva", "old contents\n");
    Control c;
    ASSERT_TRUE(c.login(kAccounts[0].user, kAccounts[0].password)) << c.transcript();
    // A passive data connection from the PASV reply's address.
    const auto data = [&]() {
        const std::string reply = c.ask("PASV");
        unsigned h1, h2, h3, h4, p1, p2;
        const size_t open = reply.find('(');
        if (open == std::string::npos ||
            std::sscanf(reply.c_str() + open, "(%u,%u,%u,%u,%u,%u)", &h1, &h2, &h3, &h4, &p1, &p2) != 6)
            return -1;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(p1 << 8 | p2));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    };
    struct Case {
        const char* command;
        bool cutOff;
        const char* after;
    };
    const Case cases[] = {
        {"STOR show.nva", true, "old contents\n"},
        {"APPE show.nva", true, "old contents\n"},
        {"STOR show.nva", false, "new contents\n"},
        {"APPE show.nva", false, "new contents\nnew contents\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.command) + (k.cutOff ? " cut off" : " whole"));
        const int fd = data();
        ASSERT_GE(fd, 0) << c.transcript();
        ASSERT_EQ(c.ask(k.command).rfind("150", 0), 0u) << c.transcript();
        const std::string bytes = "new contents\n";
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        if (k.cutOff) {
            // Half a file, then a reset rather than an orderly end.
            linger hard{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        ::close(fd);
        EXPECT_EQ(c.line().substr(0, 3), k.cutOff ? "426" : "226") << c.transcript();
        EXPECT_EQ(mDrive.read("show.nva"), k.after);
        EXPECT_FALSE(mDrive.exists("show.nva.~nv"));
    }
}

// The upload's writer killed at random bytes: the file it replaces holds
// the old upload or the new one, whole. Written a receive buffer at a time,
// as the session writes what the data connection brings.
TEST(FtpUploadKills, AKilledUploadLeavesTheOldFileOrTheNew) {
    testsupport::TempDrive drive;
    const std::string versions[2] = {std::string(300000, 'a'), std::string(200000, 'b') + "end\n"};
    const testsupport::StoredFileKind upload{"upload", {"upload.nva"}, [&](int version) {
        platform::CReplacingFile file;
        if (!file.open("C:\\upload.nva", version == 1)) return false;
        const std::string& bytes = versions[version];
        for (size_t at = 0; at < bytes.size(); at += 4096)
            if (!file.write(bytes.data() + at, std::min<size_t>(4096, bytes.size() - at))) return false;
        return file.commit();
    }};
    testsupport::expectKillsLeaveOldOrNew(drive, upload, {40, 120, 4, 21});
}

TEST_F(FtpServer, WrongLoginIsRefusedAndThePasswordNeverEchoed) {
    testsupport::StdoutCapture out;
    Outcome r = run("curl -s -S --max-time 20 ftp://super:guess-pw@127.0.0.1:" + std::to_string(kFtpPort) + "/");
    EXPECT_EQ(67, r.status) << r.out;  // login denied

    Control c;
    EXPECT_EQ("220 FTP Extended Server ready.", c.line());
    EXPECT_EQ("530 Please login with USER and PASS.", c.ask("LIST"));
    EXPECT_EQ("503 Login with USER first.", c.ask("PASS s3cret-super"));
    EXPECT_EQ("331 Password required for super.", c.ask("USER super"));
    EXPECT_EQ("530 Not logged in.", c.ask("PASS other-guess-pw"));
    EXPECT_EQ("530 Please login with USER and PASS.", c.ask("RETR x"));
    EXPECT_EQ("530 Please login with USER and PASS.", c.ask("CWD /"));
    // The client may try again.
    EXPECT_EQ("331 Password required for super.", c.ask("USER super"));
    EXPECT_EQ("230 SuperUser logged in, proceed.", c.ask("PASS s3cret-super"));
    EXPECT_EQ("221 Goodbye.", c.ask("QUIT"));
    std::string all = c.transcript() + out.text();
    for (const char* secret : {"guess-pw", "other-guess-pw", "s3cret"})
        EXPECT_EQ(std::string::npos, all.find(secret)) << secret;
}

TEST_F(FtpServer, PathsStayInsideDriveC) {
    mDrive.write("a/b/inside.txt", "x");
    Control c;
    ASSERT_TRUE(c.login("super", "s3cret-super"));
    struct Case {
        const char* command;
        const char* reply;  // the reply's beginning
    } cases[] = {
        {"CWD a/b", "250"},
        {"PWD", "257 \"/a/b\""},
        {"CWD ../../../../..", "250"},
        {"PWD", "257 \"/\""},
        {"SIZE ../../a/b/inside.txt", "213 1"},
        {"RETR ../../../etc/passwd", "550"},
        {"SIZE /etc/passwd", "550"},
        {"SIZE C:\\a\\b\\inside.txt", "550"},
        {"CWD D:\\", "550"},
        {"MKD ../../escape", "257 \"/escape\""},
        {"RMD /", "550"},
        {"DELE ..", "550"},
        {"PORT 10,0,0,1,4,1", "500"},
        {"PORT 127,0,0,1,0,21", "500"},
        {"PORT 1,2,3", "501"},
        {"LIST", "425"},
        {"RNTO x", "503"},
        {"TYPE E", "504"},
        {"MODE B", "504"},
        {"FROB", "500"},
        {"NOOP", "200"},
    };
    for (const Case& k : cases) EXPECT_EQ(0u, c.ask(k.command).rfind(k.reply, 0)) << k.command;
    EXPECT_EQ("x", mDrive.read("a/b/inside.txt"));
    EXPECT_EQ(0, ::access(mDrive.host("escape").c_str(), F_OK));
    // A line far beyond the limit is refused and the session goes on.
    EXPECT_EQ("500 Command line too long.", c.ask("STOR " + std::string(5000, 'n')));
    EXPECT_EQ("200 NOOP command successful.", c.ask("NOOP"));
}

TEST_F(FtpServer, ManyClientsAtOnce) {
    std::vector<std::unique_ptr<Control>> clients;
    for (int i = 0; i < 24; ++i) clients.emplace_back(new Control);
    int served = 0, busy = 0;
    for (auto& c : clients) {
        std::string greeting = c->line();
        served += greeting.rfind("220 ", 0) == 0;
        busy += greeting.rfind("421 ", 0) == 0;
    }
    EXPECT_EQ(24, served + busy);
    EXPECT_GE(served, 1);
    clients.clear();
    // The closed clients' sessions end on their own threads: a login is
    // served again once they have.
    EXPECT_TRUE(testsupport::waitUntil([] { return Control().login("reader", "s3cret-reader"); }));
}

// A sanitizer runtime gives every thread an alternate signal stack of its
// own and frees it when the thread ends; a session thread that kept it
// displaced would leak one per session.
TEST_F(FtpServer, SessionThreadsEndWithTheirRuntimesAlternateSignalStack) {
    std::thread([] { sigaltstack(nullptr, &gRuntimeAltStack); }).join();
    gWatchSessions = true;
    constexpr int kSessions = 20;
    for (int i = 0; i < kSessions; ++i) {
        Control c;
        ASSERT_TRUE(c.login("reader", "s3cret-reader")) << i;
        EXPECT_EQ(c.ask("QUIT").rfind("221", 0), 0u) << i;
        EXPECT_TRUE(c.closed()) << i;
    }
    EXPECT_TRUE(testsupport::waitUntil([] { return gEndedSessions.load() >= kSessions; }));
    gWatchSessions = false;
    EXPECT_EQ(gEndedSessions.load(), kSessions);
    EXPECT_EQ(gDisplacedAltStacks.load(), 0) << "runtime alternate stack "
                                             << ((gRuntimeAltStack.ss_flags & SS_DISABLE) ? "none" : "present");
}

TEST_F(FtpServer, IdleClientsAreDisconnectedAndRestartTellsTheEvent) {
    int shutdowns = gShutdowns.load();
    FtpStopServer();
    EXPECT_EQ(shutdowns + 1, gShutdowns.load());
    ASSERT_TRUE(start(1));
    CFtpConfig again = config(1);
    EXPECT_EQ(0, FtpStartServerEx(&again));  // already running
    {
        Control c;
        EXPECT_TRUE(c.login("reader", "s3cret-reader"));
        auto before = std::chrono::steady_clock::now();
        EXPECT_EQ("550 client timed out", c.line());
        EXPECT_TRUE(c.closed());
        // The idle time-out counts seconds, not minutes.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
    }
    FtpStopServer();
    ASSERT_TRUE(start(120));
}

}  // namespace
