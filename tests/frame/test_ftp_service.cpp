#include "platform/sockets.h"

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "frame/FtpService.h"
#include "tests/support/TestSupport.h"

namespace {

// Port 21 of the frame lands here (apart from the platform's own FTP tests).
const int kPortOffset = testsupport::uniquePortOffset();

TEST(FtpService, UserCheckAgainstTheAccountSetting) {
    struct Case {
        const char *accountUser, *accountPassword, *accountLevel;
        const char *user, *password;
        int level;
    } cases[] = {
        {"service", "Pa55-word", "3", "service", "Pa55-word", 3},
        {"service", "Pa55-word", "1", "service", "Pa55-word", 1},
        {"service", "Pa55-word", "3", "service", "Pa55-wore", 0},
        {"service", "Pa55-word", "3", "service", "Pa55-word-longer", 0},
        {"service", "Pa55-word", "3", "Service", "Pa55-word", 0},
        {"service", "Pa55-word", "3", "someone", "Pa55-word", 0},
        {"service", "Pa55-word", "9", "service", "Pa55-word", 0},
        {"service", "", "3", "service", "", 0},  // no password configured: nobody
        {"", "", "3", "", "", 0},
    };
    for (const Case& c : cases) {
        testsupport::SettingsGuard g{
            {"ftp_user", c.accountUser}, {"ftp_password", c.accountPassword}, {"ftp_level", c.accountLevel}};
        testsupport::StdoutCapture out;
        EXPECT_EQ(c.level, authenticateFtpUser(c.user, c.password, ws::inet_addr("127.0.0.9"))) << c.password;
        std::string text = out.text();
        EXPECT_NE(std::string::npos, text.find(std::string("\"") + c.user + "\" from 127.0.0.9")) << text;
        for (const char* secret : {c.password, c.accountPassword}) {
            if (*secret) {
                EXPECT_EQ(std::string::npos, text.find(secret)) << text;
            }
        }
    }
}

TEST(FtpService, DefaultAccountLetsNobodyIn) {
    testsupport::SettingsGuard g;
    EXPECT_EQ(0, authenticateFtpUser("admin", "admin", ws::inet_addr("127.0.0.1")));
    EXPECT_EQ(0, authenticateFtpUser("", "", ws::inet_addr("127.0.0.1")));
}

TEST(FtpService, StartsOnceOnPort21AndServesTheAccount) {
    testsupport::SettingsGuard g{{"port_offset", std::to_string(kPortOffset).c_str()},
                                 {"ftp_user", "service"},
                                 {"ftp_password", "Pa55-word"}};
    testsupport::TempDrive drive;
    drive.write("logs/log1.txt", "frame log");
    FtpStopServer();  // a frame started by another test may have started it
    EXPECT_EQ(0, startFtpServer());
    // The frame never stops it; the test leaves nothing running, also when
    // a check below gives up early.
    struct StopsTheServer {
        ~StopsTheServer() { FtpStopServer(); }
    } stops;
    {
        testsupport::StdoutCapture out;
        EXPECT_EQ(1, startFtpServer());  // the server runs already
        EXPECT_EQ("Can't initialize ftpserve.lib\n", out.text());
    }
    std::string command = "curl -s -v --max-time 60 ftp://service:Pa55-word@127.0.0.1:" +
                          std::to_string(21 + kPortOffset) + "/logs/log1.txt 2>&1";
    std::FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string out;
    char buffer[1024];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    EXPECT_EQ(0, WEXITSTATUS(::pclose(p))) << out;
    EXPECT_NE(std::string::npos, out.find("220 FTP Extended Server")) << out;
    EXPECT_NE(std::string::npos, out.find("230 SuperUser logged in, proceed.")) << out;
    EXPECT_NE(std::string::npos, out.find("frame log")) << out;

    testsupport::StdoutCapture events;
    FtpStopServer();
    EXPECT_EQ("The FTP Server has been shut down\n", events.text());
}

}  // namespace
