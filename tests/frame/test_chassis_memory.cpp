// The chassis EEPROMs kept across a restart of the frame program: settings
// made through the console, the status pages and Ravelnet are there after a
// stop and a new start; a bad file of the earlier layout is reported and
// left alone.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/frame/TelnetClient.h"
#include "tests/support/Resends.h"
#include "tests/support/TestSupport.h"

namespace {

// One run of the frame program with its own drive C, EEPROM folder and
// ports; standard input is a pipe the test types into.
class FrameProgram {
public:
    FrameProgram(const std::string& driveRoot, const std::string& eepromDir, const std::string& bindAddress = "")
        : mPortOffset(testsupport::uniquePortOffset()), mAddress(bindAddress.empty() ? "127.0.0.1" : bindAddress) {
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return;
        const auto ports = testsupport::framePortSettings();
        const pid_t parent = getpid();
        mPid = fork();
        if (mPid == 0) {
            testsupport::endWithParent(parent);
            dup2(out[1], 1);
            dup2(out[1], 2);
            dup2(in[0], 0);
            for (int fd : {out[0], out[1], in[0], in[1]}) close(fd);
            setenv("FRAME_DRIVE_C", driveRoot.c_str(), 1);
            setenv("FRAME_EEPROM_DIR", eepromDir.c_str(), 1);
            testsupport::setSettingsEnvironment(ports);
            if (!bindAddress.empty()) setenv("FRAME_BIND_ADDRESS", bindAddress.c_str(), 1);
            unsetenv("FRAME_SETTINGS");
            execl(FRAME_MAIN_PATH, FRAME_MAIN_PATH, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        close(in[0]);
        mOut = out[0];
        mIn = in[1];
    }
    ~FrameProgram() { stop(); }

    // Reads the output until it holds the text (after what earlier waits
    // consumed); false after the time-out.
    bool waitFor(const std::string& text, int ms = mainchild::kPromptWaitMs) { return waitForFirst({text}, ms) == 0; }
    // Reads until one of the texts shows (after what earlier waits consumed)
    // and consumes through the first to show: its index, or -1 after the
    // time-out (within the test's time).
    int waitForFirst(const std::vector<std::string>& texts, int ms = mainchild::kPromptWaitMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::withinTestTime(ms));
        for (;;) {
            int first = -1;
            size_t at = std::string::npos;
            for (size_t k = 0; k < texts.size(); ++k) {
                const size_t found = mOutput.find(texts[k], mSeen);
                if (found < at) at = found, first = int(k);
            }
            if (first >= 0) {
                mSeen = at + texts[size_t(first)].size();
                return first;
            }
            const bool late = std::chrono::steady_clock::now() >= end;
            pollfd p{mOut, POLLIN, 0};
            // Once the time is up, what has come already is still read.
            if (poll(&p, 1, late ? 0 : 50) <= 0) {
                if (late) return -1;
                continue;
            }
            char buf[4096];
            ssize_t n = read(mOut, buf, sizeof buf);
            if (n <= 0) return -1;
            mOutput.append(buf, static_cast<size_t>(n));
        }
    }
    // Types each line at its prompt, from the top of the menu. A page added
    // late changes the menu under the line being read: the console drops
    // the line, says so and shows the top again, where the path starts over.
    // That word alone explains a line not taken: the last prompt again, in
    // place of the next, is a line the console dropped, and the path fails.
    bool navigate(const std::vector<std::pair<std::string, std::string>>& path) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(testsupport::withinTestTime(mainchild::kWalkWaitMs));
        while (std::chrono::steady_clock::now() < end) {
            size_t step = 0;
            for (; step < path.size(); ++step) {
                std::vector<std::string> ends{path[step].first, mainchild::kMenuChanged};
                // The top's "> " ends every prompt: only another is told apart.
                if (step > 0 && path[step].first.find(path[step - 1].first) == std::string::npos)
                    ends.push_back(path[step - 1].first);
                const int seen = waitForFirst(ends);
                if (seen < 0) return false;
                if (seen == 2) {
                    mOutput += "\n[test] the line \"" + path[step - 1].second + "\" was not taken\n";
                    return false;
                }
                if (seen == 1) break;
                if (!typeLine(path[step].second)) return false;
            }
            if (step == path.size()) return true;
        }
        return false;
    }
    // Once the start has added its last console items (seen over the
    // telnet console, which shares the menu): a first line brings the
    // console back to the top of the menu as it now stands, saying so first
    // when the menu changed under it (it need not have: the console may
    // start after the last change).
    bool ready() {
        if (!waitFor("FULLY OPERATIONAL   ")) return false;
        mainchild::TelnetClient telnet;
        if (!telnet.connectWithin(23 + mPortOffset, mainchild::kPromptWaitMs, mAddress)) return false;
        if (telnet.until(mainchild::kCommandPrompt).find(mainchild::kCommandPrompt) == std::string::npos) return false;
        const std::string started = mainchild::awaitStartedMenu(telnet);
        if (!started.empty()) {
            mOutput += "\n[telnet] " + started;
            return false;
        }
        // The session's end, said after all the walk made the program say.
        telnet.sendLine("exit");
        if (!waitFor("Telnet connection closed\n")) return false;
        if (!typeLine("") || !waitFor("> ")) return false;
        mSeen -= 2;  // the prompt is the first type's
        return true;
    }
    // An orderly stop; a program still running after a minute (or at the
    // end of the test's time) is killed.
    void stop() {
        if (mPid <= 0) return;
        kill(mPid, SIGTERM);
        if (!testsupport::waitUntil([&] { return waitpid(mPid, nullptr, WNOHANG) == mPid; }, 60000)) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
        mPid = -1;
        close(mOut);
        close(mIn);
    }
    const std::string& output() const { return mOutput; }

private:
    bool typeLine(const std::string& line) {
        const std::string l = line + "\n";
        return write(mIn, l.data(), l.size()) == static_cast<ssize_t>(l.size());
    }

    int mPortOffset = 0;
    std::string mAddress;
    pid_t mPid = -1;
    int mOut = -1;
    int mIn = -1;
    std::string mOutput;
    size_t mSeen = 0;
};

std::string curl(int portOffset, const std::string& page, const std::string& host = "127.0.0.1") {
    return testsupport::curlPage("http://" + host + ":" + std::to_string(80 + portOffset) + "/" + page);
}

// An address of this process's own on the loopback network, for the
// frame's Ravelnet client.
std::string ownLoopbackAddress(int net) {
    const int slot = testsupport::portSlot();
    return "127." + std::to_string(net) + "." + std::to_string(slot / 250) + "." + std::to_string(slot % 250 + 1);
}

std::string ravelnetItem(unsigned type, const std::string& value) {
    return std::string{char(type >> 8), char(type), char(value.size() >> 8), char(value.size())} + value;
}

struct ChassisMemory : ::testing::Test {
    testsupport::TempDrive drive;
    std::string eepromDir = drive.hostRoot() + "-eeprom";
    int offset = testsupport::uniquePortOffset();
    void TearDown() override { std::system(("rm -rf '" + eepromDir + "'").c_str()); }
};

TEST_F(ChassisMemory, SettingsMadeInOneRunAreThereInTheNext) {
    {
        FrameProgram frame(drive.hostRoot(), eepromDir);
        ASSERT_TRUE(frame.ready()) << frame.output();
        // CPU, IP Config (after the board's four memory items), Frame: the
        // address and the host mask.
        ASSERT_TRUE(frame.navigate({{"> ", "2"},
                                    {"CPU> ", "5"},
                                    {"IP Config> ", "1"},
                                    {"Frame> ", "1"},
                                    {"IP address> ", "10.1.2.3"},
                                    {"Frame> ", "3"},
                                    {"Subnet Mask> ", "255.255.255.255"}}))
            << frame.output();
        ASSERT_TRUE(frame.waitFor("Frame> ")) << frame.output();
        std::string page = curl(offset, "frdesc.htm?FrameName=Studio&AssetTag=Rack7&Location=Hall+B");
        ASSERT_NE(page.find("Rack7"), std::string::npos) << page;
    }
    FrameProgram frame(drive.hostRoot(), eepromDir);
    ASSERT_TRUE(frame.ready()) << frame.output();
    EXPECT_EQ(frame.output().find("EEPROM "), std::string::npos) << frame.output();  // nothing to report
    ASSERT_TRUE(frame.navigate({{"> ", "2"}, {"CPU> ", "5"}, {"IP Config> ", "1"}, {"Frame> ", "4"}}))
        << frame.output();
    EXPECT_TRUE(frame.waitFor("  IP Address:  10.1.2.3\n")) << frame.output();
    EXPECT_TRUE(frame.waitFor("  SubnetMask:  255.255.255.255\n")) << frame.output();
    std::string page = curl(offset, "frdesc.htm");
    EXPECT_NE(page.find("NAME=\"AssetTag\" VALUE=\"Rack7\""), std::string::npos) << page;
    EXPECT_NE(page.find("NAME=\"Location\" VALUE=\"Hall B\""), std::string::npos) << page;
}

TEST_F(ChassisMemory, ASystemNameSetOverRavelnetIsThereAfterARestart) {
    const std::string address = ownLoopbackAddress(79);
    {
        FrameProgram frame(drive.hostRoot(), eepromDir, address);
        ASSERT_TRUE(frame.ready()) << frame.output();
        // From the frame's own address, as the tool on its network asks.
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
        to.sin_port = htons(static_cast<uint16_t>(testsupport::ravelnetRequestPort()));
        const std::string set = ravelnetItem(3, ravelnetItem(17, std::string("Studio Z", 9)));
        // Asked again only while the client had not yet bound its port, or
        // when a datagram was dropped there.
        testsupport::ResendRule rule;
        rule.step = "the name's set";
        const uint16_t port = uint16_t(testsupport::ravelnetRequestPort());
        rule.causes = {testsupport::udpNotYetOpen(port), testsupport::udpDrops(port)};
        const bool named = testsupport::sendUntil(
            [&](int) { sendto(fd, set.data(), set.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to); },
            [&] {
                return curl(offset, "frdesc.htm", address).find("NAME=\"FrameName\" VALUE=\"Studio Z\"") !=
                       std::string::npos;
            },
            rule, 90000, 1000);
        close(fd);
        ASSERT_TRUE(named) << frame.output();
    }
    FrameProgram frame(drive.hostRoot(), eepromDir, address);
    ASSERT_TRUE(frame.ready()) << frame.output();
    EXPECT_EQ(frame.output().find("EEPROM "), std::string::npos) << frame.output();  // valid records
    std::string page = curl(offset, "frdesc.htm", address);
    EXPECT_NE(page.find("NAME=\"FrameName\" VALUE=\"Studio Z\""), std::string::npos) << page;
}

// A garbage chassis-memory file is reported by path and kept beside as
// .bad before the frame writes the part anew; the frame runs on.
TEST_F(ChassisMemory, AGarbageFileIsReportedAndKeptBesideAsBad) {
    const std::string file = eepromDir + "/i2c-identity-A4.eeprom";
    std::system(("mkdir -p '" + eepromDir + "'").c_str());
    std::string garbage;
    for (int i = 0; i < 516; ++i) garbage += static_cast<char>(i * 37 + 11);
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(garbage.data(), 1, garbage.size(), f);
        std::fclose(f);
    }
    FrameProgram frame(drive.hostRoot(), eepromDir);
    EXPECT_TRUE(frame.waitFor("EEPROM file " + file + " is corrupt (checksum)", 90000)) << frame.output();
    EXPECT_TRUE(frame.waitFor("EEPROM file " + file + " as it was is kept as " + file + ".bad", 90000))
        << frame.output();
    ASSERT_TRUE(frame.ready()) << frame.output();
    std::string kept;
    if (FILE* f = std::fopen((file + ".bad").c_str(), "rb")) {
        char buf[1024];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) kept.append(buf, n);
        std::fclose(f);
    }
    EXPECT_EQ(kept, garbage);
    // The part works: a change reaches it and is there.
    curl(offset, "frdesc.htm?FrameName=Studio&AssetTag=Rack4&Location=");
    EXPECT_NE(curl(offset, "frdesc.htm").find("NAME=\"AssetTag\" VALUE=\"Rack4\""), std::string::npos);
}

TEST_F(ChassisMemory, ADamagedFileOfTheEarlierLayoutIsReportedAndLeft) {
    const std::string file = eepromDir + "/frame-identity.eeprom";
    std::system(("mkdir -p '" + eepromDir + "'").c_str());
    const std::string corrupt = "half an EEPROM";
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(corrupt.data(), 1, corrupt.size(), f);
        std::fclose(f);
    }
    auto contents = [](const std::string& path) {
        std::string s;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
            char buf[1024];
            size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
            std::fclose(f);
        }
        return s;
    };
    FrameProgram frame(drive.hostRoot(), eepromDir);
    EXPECT_TRUE(frame.waitFor("Chassis memory file " + file + " of the earlier layout is damaged; it is left as it is",
                              90000))
        << frame.output();
    ASSERT_TRUE(frame.ready()) << frame.output();
    // The new records start empty: no asset tag.
    std::string page = curl(offset, "frdesc.htm");
    EXPECT_NE(page.find("NAME=\"AssetTag\" VALUE=\"\""), std::string::npos) << page;
    EXPECT_EQ(contents(file), corrupt);
    // A change reaches the identity chip; the damaged file stays as it was.
    curl(offset, "frdesc.htm?FrameName=Studio&AssetTag=Rack9&Location=");
    EXPECT_NE(contents(eepromDir + "/i2c-identity-A4.eeprom").find("Rack9"), std::string::npos);
    EXPECT_EQ(contents(file), corrupt);
}

}  // namespace
