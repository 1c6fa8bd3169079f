// The update program's Ravelnet device with the protocol engine in this
// process: its identity byte for byte, the name into the EEPROM, the NV
// drain on a seeded tree, and the software download against a TFTP server
// of the test's own on loopback that loses, repeats, refuses and stalls.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/Ravelnet.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "frame/network/IPConfig.h"
#include "platform/rtos.h"
#include "renova/RenovaDevice.h"
#include "sim/FrameHardware.h"
#include "tests/support/ChassisMemory.h"
#include "tests/frame/RavelnetBytes.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace ravelnetbytes;

const Bytes kHeader = header();
const Bytes kMac("\x00\x10\xb0\x00\x00\x04", 6);
constexpr uint32_t kSender = 0x0100007F;  // 127.0.0.1, network order
std::atomic<int> gResets{0};

// A file of n bytes that shows any block written twice or out of place.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + i / 512) & 0xFF);
    return s;
}

// A TFTP server of the test's own, one read at a time, on 127.0.0.1 at 69
// plus the port offset; each script says how it misbehaves.
struct Script {
    std::string file;
    unsigned loseOnce = 0;     // this block's first send is lost
    unsigned sendTwice = 0;    // this block goes out twice
    unsigned stallAfter = 0;   // nothing more after this block
    bool refuse = false;       // ERROR 1 in place of the first block
    unsigned strangerAt = 0;   // before this block a stranger sends DATA to the client
};

class ScriptedServer {
public:
    explicit ScriptedServer(uint16_t port) {
        mListen = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mBound = bind(mListen, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    ~ScriptedServer() {
        mStop = true;
        if (mThread.joinable()) mThread.join();
        close(mListen);
    }
    bool bound() const { return mBound; }
    void serve(const Script& s) {
        if (mThread.joinable()) mThread.join();
        mStop = false;
        mDone = false;
        mThread = std::thread([this, s] { run(s); mDone = true; });
    }
    bool done() const { return mDone; }
    std::string requested;             // the RRQ's name and mode (read once done)
    std::atomic<int> strangerError{-1};  // the error code the stranger got

private:
    // A datagram within ms, or "" (the end of the test's patience).
    std::string receive(int fd, int ms, sockaddr_in* from) {
        for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
             !mStop && std::chrono::steady_clock::now() < end;) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char buf[1024];
            socklen_t n = sizeof *from;
            ssize_t got = recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(from), &n);
            if (got >= 0) return std::string(buf, size_t(got));
        }
        return "";
    }
    void run(const Script& s) {
        sockaddr_in client{};
        const std::string rrq = receive(mListen, 30000, &client);
        if (rrq.size() < 4) return;
        requested = rrq.substr(2);
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        auto sendTo = [&](int from, const std::string& d) {
            sendto(from, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&client), sizeof client);
        };
        if (s.refuse) {
            sendTo(fd, u16(5) + u16(1) + text("File not found"));
            close(fd);
            return;
        }
        const unsigned blocks = unsigned(s.file.size() / 512 + 1);
        for (unsigned k = 1; k <= blocks && !mStop; ++k) {
            const std::string data = u16(3) + u16(k) + s.file.substr((k - 1) * 512, 512);
            if (s.strangerAt == k) {
                int stranger = socket(AF_INET, SOCK_DGRAM, 0);
                bind(stranger, reinterpret_cast<sockaddr*>(&local), sizeof local);
                sendTo(stranger, u16(3) + u16(k) + "bogus");
                sockaddr_in from{};
                const std::string answer = receive(stranger, 30000, &from);
                if (answer.size() >= 4 && answer[1] == 5) strangerError = uint8_t(answer[3]);
                close(stranger);
            }
            if (s.loseOnce != k) sendTo(fd, data);
            if (s.sendTwice == k) sendTo(fd, data);
            if (s.stallAfter == k) break;
            // Until its ACK: an ACK of the block before asks for it again.
            for (;;) {
                sockaddr_in from{};
                const std::string ack = receive(fd, 30000, &from);
                if (ack.size() < 4) break;
                const unsigned n = unsigned(uint8_t(ack[2])) << 8 | uint8_t(ack[3]);
                if (n == k) break;
                if (n + 1 == k) sendTo(fd, data);
            }
        }
        // The ACK of a repeated block, if any, is read and dropped.
        sockaddr_in from{};
        receive(fd, 50, &from);
        close(fd);
    }

    int mListen = -1;
    bool mBound = false;
    std::thread mThread;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mDone{false};
};

struct RenovaDeviceTest : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    // The default ravelnet_drain_target: the tool's own 0xFFFFFFFF.
    testsupport::SettingsGuard settings{{"port_offset", std::to_string(testsupport::uniquePortOffset()).c_str()},
                                        {"tftp_timeout_ms", "250"},
                                        {"tftp_retries", "4"}};
    CRenovaRavelnetDevice device{0};
    std::unique_ptr<CRavelnetEngine> engine;

    void SetUp() override {
        hw.install();
        gResets = 0;
        platform::setFrameResetHook([] { ++gResets; });
        CRavelnetChassisDevice::setSleepFunction([](uint32_t) {});
        testsupport::freshChassisMemory(hw);
        CCorvantaNVConfigurationStorage::getInstance()->setMacAddress(1, reinterpret_cast<const uint8_t*>(kMac.data()));
        CIPConfig frame(0);
        frame.saveIPAddress(inet_addr("10.1.0.8"));
        frame.saveSubnetMask(inet_addr("255.255.0.0"));
        frame.saveGateway(inet_addr("10.1.0.1"));
        CChassisInfoServices().setSystemName("Studio A");
        ravelnetregistry::registerDevice(0, &device);
        ravelnetregistry::markActive(0);
        engine.reset(new CRavelnetEngine(0));
    }
    void TearDown() override {
        ravelnetregistry::unregisterDevice(0);
        CRavelnetChassisDevice::setSleepFunction(nullptr);
        platform::setFrameResetHook(nullptr);
        CCorvantaNVConfigurationStorage::forgetForRestart();
    }
    Bytes send(const Bytes& datagram) {
        size_t n = engine->processDatagram(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size(), kSender);
        Bytes reply(reinterpret_cast<const char*>(engine->txBuffer()), n);
        engine->handlePendingReset();
        return reply;
    }
    std::string systemNameInEEPROM() {
        char name[32] = "";
        CChassisInfoServices().getSystemName(name, sizeof name);
        return name;
    }
};

TEST_F(RenovaDeviceTest, IdentityNameAndDrainCommand) {
    testsupport::StdoutCapture out;
    // The identity the tool reads: fixed name, version and folder, the
    // chassis's addresses and MAC.
    const Bytes asked = item(1, types({5, 9, 10, 11, 12, 17}));
    const Bytes identity = item(5, kMac) + item(9, text("Solvane Frame")) + item(10, text("1.0")) +
                           item(11, text(renova::buildDate())) +
                           item(12, text("Switcher\\Solvane\\RENOVA\\Frame\\000")) + item(17, text("RENOVA"));
    EXPECT_EQ(hex(send(asked)), hex(kHeader + item(2, identity)));
    EXPECT_EQ(std::strlen(renova::buildDate()), 11u);

    // A new name goes to the EEPROM; the device still says RENOVA.
    send(item(3, item(5, kMac) + item(17, text("Studio B"))));
    EXPECT_EQ(systemNameInEEPROM(), "Studio B");
    EXPECT_EQ(hex(send(asked)), hex(kHeader + item(2, identity)));

    // Item 65 with the default target: bytes 2 to 5 all 0xFF drain, first
    // byte 1 then resets; anything else does neither.
    struct Case {
        Bytes value;
        bool drains;
        int resets;
    } cases[] = {
        {Bytes("\x00\xFF\xFF\xFF\xFF", 5), true, 0},
        {Bytes("\x01\xFF\xFF\xFF\xFF", 5), true, 1},
        {Bytes("\x01\xFF\xFF\xFF\xFE", 5), false, 0},
        {Bytes("\x01\x4E\x56\x44\x52", 5), false, 0},
        {Bytes("\x01\xFF\xFF\xFF\xFF\xFF", 6), false, 0},
        {Bytes("\x01\xFF\xFF\xFF", 4), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.value));
        drive.write("NV/SysConfg.nva", "<SystemConfig/>");
        gResets = 0;
        testsupport::StdoutCapture drain;
        EXPECT_EQ(send(item(65, c.value)), "");
        EXPECT_EQ(drain.text(), c.drains ? " Draining NV files." : "");
        EXPECT_EQ(drive.exists("NV/SysConfg.nva"), !c.drains);
        EXPECT_EQ(gResets, c.resets);
    }
}

TEST_F(RenovaDeviceTest, DrainEmptiesTheTreeButTheNodeFiles) {
    const char* const deleted[] = {"NV/SysConfg.nva", "NV/suite1/Profile.nvb", "NV/suite1/macros/deep/m001.nva",
                                   "NV/NODES.NVA",     "NV/suite1/Nodes.NVA",   "NV/suite2/nodes.nvat"};
    const char* const kept[] = {"NV/Nodes.nva", "NV/Nodes.nvb", "NV/suite1/nodes.nva", "NV/suite1/macros/nodes.nvb",
                                "NV/suite2/locked.nva", "Other/SysConfg.nva"};
    for (const char* f : deleted) drive.write(f, "x");
    for (const char* f : kept) drive.write(f, "kept");
    ASSERT_EQ(chmod(drive.host("NV/suite2/locked.nva").c_str(), 0444), 0);
    renova::drainFolder("NV");
    for (const char* f : deleted) EXPECT_FALSE(drive.exists(f)) << f;
    for (const char* f : kept) EXPECT_EQ(drive.read(f), "kept") << f;
    for (const char* d : {"NV/suite1/macros/deep", "NV/suite2"}) {
        struct stat st;
        EXPECT_TRUE(stat(drive.host(d).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << d;
    }
    // A folder deeper than a path can name ends the walk there, not the frame.
    std::string deep = "NV";
    for (int i = 0; i < 70; ++i) deep += "/abcd";
    drive.write(deep + "/f.nva", "x");
    renova::drainFolder("NV");
    EXPECT_EQ(drive.read("NV/Nodes.nva"), "kept");
    drive.write("NV/Nodes.nva", "");
    std::filesystem::remove_all(drive.host("NV"));
    renova::drainFolder("NV");  // none: nothing to do
}

TEST_F(RenovaDeviceTest, DownloadsByTftpThroughTheStatusItems) {
    ScriptedServer server(uint16_t(69 + testsupport::uniquePortOffset()));
    ASSERT_TRUE(server.bound());
    const Bytes update = item(25, item(24, u32(0)) + item(33, text("sw/frame.bin")) + item(35, Bytes(1, '\x01')));
    const Bytes status = item(26, item(24, u32(0)));
    struct Case {
        const char* name;
        Script script;
        const char* failure;  // null: the download completes
    } cases[] = {
        {"lost DATA", {pattern(5000), 3}, nullptr},
        {"repeated DATA", {pattern(3000), 0, 2}, nullptr},
        {"a stranger", {pattern(2000), 0, 0, 0, false, 2}, nullptr},
        {"a multiple of 512", {pattern(1024)}, nullptr},
        {"empty", {""}, nullptr},
        {"an ERROR", {pattern(100), 0, 0, 0, true}, "server error 1: File not found"},
        {"a stall", {pattern(4000), 0, 0, 2}, "timed out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive.write("TFTPFile.bin", "old");
        server.serve(c.script);
        testsupport::StdoutCapture out;
        gResets = 0;
        EXPECT_EQ(hex(send(update)), hex(kHeader + item(27, item(24, u32(0)) + item(34, u32(0)))));
        if (c.script.stallAfter) {
            // During the stall a status is answered at once, and with 0.
            ASSERT_TRUE(testsupport::waitUntil([&] { return server.done(); }));
            const DWORD before = GetTickCount();
            EXPECT_EQ(hex(send(status)), hex(kHeader + item(27, item(24, u32(0)) + item(34, u32(0)))));
            EXPECT_LT(GetTickCount() - before, 500u);  // not held by the silence (4 x 250 ms)
        }
        const std::string failed =
            std::string("SoftwareUpdate: download of sw/frame.bin from 127.0.0.1 failed: ") + (c.failure ? c.failure : "");
        Bytes last;
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                last = send(status);
                return c.failure ? out.sofar().find(failed) != std::string::npos
                                 : last == kHeader + item(27, item(24, u32(0)) + item(34, u32(100)));
            }))
            << out.text() << hex(last);
        ASSERT_TRUE(testsupport::waitUntil([&] { return server.done(); }));
        EXPECT_EQ(server.requested, std::string("sw/frame.bin\0octet\0", 19));
        EXPECT_EQ(out.text().rfind("SoftwareUpdate: LoadSoftware()\n", 0), 0u) << out.text();
        EXPECT_FALSE(drive.exists("TFTPFile.part"));
        if (c.failure) {
            EXPECT_EQ(drive.read("TFTPFile.bin"), "old");
            EXPECT_EQ(hex(send(status)), hex(kHeader + item(27, item(24, u32(0)) + item(34, u32(0)))));
            EXPECT_EQ(gResets, 0);
        } else {
            EXPECT_TRUE(drive.read("TFTPFile.bin") == c.script.file) << drive.read("TFTPFile.bin").size();
            EXPECT_EQ(gResets, 1);  // item 35: the reset after the 100
            if (c.script.strangerAt) {
                EXPECT_EQ(server.strangerError, 5);
            }
        }
    }
}

// A new request replaces a running download: the stalled one ends, the
// second completes, and only its file is there.
TEST_F(RenovaDeviceTest, NewRequestReplacesARunningDownload) {
    testsupport::SettingsGuard patient{{"tftp_timeout_ms", "20000"}};
    ScriptedServer server(uint16_t(69 + testsupport::uniquePortOffset()));
    ASSERT_TRUE(server.bound());
    const Bytes update = item(25, item(24, u32(0)) + item(33, text("a.bin")));
    server.serve({pattern(2000), 0, 0, 1});
    send(update);
    ASSERT_TRUE(testsupport::waitUntil([&] { return server.done(); }));
    ASSERT_TRUE(testsupport::waitUntil([&] { return drive.exists("TFTPFile.part"); }));
    server.serve({pattern(700)});
    send(update);
    const Bytes status = item(26, item(24, u32(0)));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return send(status) == kHeader + item(27, item(24, u32(0)) + item(34, u32(100))); }));
    EXPECT_TRUE(drive.read("TFTPFile.bin") == pattern(700));
    EXPECT_FALSE(drive.exists("TFTPFile.part"));
}

}  // namespace
