// Ravelnet: the protocol engine with the frame device, byte for byte, and
// the client task over real UDP sockets on loopback.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <regex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "api/cpi/ParamTypes.h"
#include "frame/runtime/BuildIdentity.h"
#include "frame/network/IPConfig.h"
#include "frame/Ravelnet.h"
#include "frame/RavelnetFrameDevice.h"
#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/NVConfigurationStorage.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "frame/mainframe/api/SysManage/StartupObject.h"
#include "platform/rtos.h"
#include "sim/FrameHardware.h"
#include "tests/support/ChassisMemory.h"
#include "tests/frame/RavelnetBytes.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace ravelnetbytes;

// The explicit length keeps the zero bytes, which would otherwise end the string early. The last
// byte matters too: the discovery delay is computed from it, so changing 02 changes the 16 ms
// expected further down.
const Bytes kMac("\x00\x10\xb0\x00\x00\x02", 6);
// Each non-empty reply expected below starts with these five bytes, while the requests are built
// without them.
const Bytes kHeader = header();
constexpr uint32_t kSender = 0x0100007F;  // 127.0.0.1 in network order

// Delays asked for through the sleep hook, in order. Tests compare the whole vector, so an extra
// or missing sleep fails them as surely as a wrong length. SetUp empties it.
std::vector<uint32_t> gSleeps;
void fakeSleep(uint32_t ms) { gSleeps.push_back(ms); }
// Atomic because in the loopback test the reset hook runs on the client's thread while the test
// thread polls the count.
std::atomic<int> gResets{0};

uint32_t netAddr(const char* dotted) {
    in_addr a;
    inet_pton(AF_INET, dotted, &a);
    return a.s_addr;
}

// Null: the field erased.
void storeFrameIdentity(const char* systemName) {
    if (systemName) {
        CChassisInfoServices().setSystemName(systemName);
        return;
    }
    // The string setter can't express an erased field, so the raw 0xFF bytes go straight to the
    // storage.
    uint8_t erased[16];
    std::memset(erased, 0xFF, sizeof erased);
    CCorvantaNVConfigurationStorage::getInstance()->setSystemName(erased, sizeof erased);
}

// Fixture with simulated hardware, a stored frame identity, one device at index 0 and an engine
// that is driven directly, without sockets. Members are destroyed in reverse order, so the engine
// goes before the device, and both go before the hardware.
struct RavelnetTest : ::testing::Test {
    sim::FrameHardware hw;
    // The target is the number a drain request (item 65) has to carry: 0x12345678 is accepted
    // below and 0x12345679 is ignored without a message.
    testsupport::SettingsGuard settings{{"ravelnet_drain_target", "0x12345678"}, {"ravelnet_drain_timeout", "3"}};
    CRavelnetFrameDevice device{0};
    std::unique_ptr<CRavelnetEngine> engine;

    // Much of what is set here is process-wide (hooks, storage singleton, device registry), so
    // TearDown has to undo it. The chassis memory is renewed before the MAC address, IP addresses
    // and names are written into it.
    void SetUp() override {
        stopNetworkConfigClient();  // a frame of an earlier test in this process
        hw.install();
        gSleeps.clear();
        gResets = 0;
        platform::setFrameResetHook([] { ++gResets; });
        CRavelnetFrameDevice::setSleepFunction(fakeSleep);
        testsupport::freshChassisMemory(hw);
        CCorvantaNVConfigurationStorage::getInstance()->setMacAddress(1, reinterpret_cast<const uint8_t*>(kMac.data()));
        // These stored addresses don't show in replies at once. The engine reports a block of
        // values that a discovery request or an announcement refreshes, and until then the block
        // holds zeros.
        CIPConfig frame(0);
        frame.saveIPAddress(netAddr("10.1.0.7"));
        frame.saveSubnetMask(netAddr("255.255.0.0"));
        frame.saveGateway(netAddr("10.1.0.1"));
        storeFrameIdentity("Studio A");
        CChassisInfoServices().setAssetTag("");
        CChassisInfoServices().setLocation("");
        ravelnetregistry::registerDevice(0, &device);
        ravelnetregistry::markActive(0);
        engine.reset(new CRavelnetEngine(0));
    }
    void TearDown() override {
        ravelnetregistry::unregisterDevice(0);
        // A root attached by a test is a local of the test body and is already destroyed when
        // TearDown runs, so the pointer to it must not stay behind for the next test.
        ResourceMgr::attach(nullptr);
        CRavelnetFrameDevice::setSleepFunction(nullptr);
        platform::setFrameResetHook(nullptr);
        CCorvantaNVConfigurationStorage::forgetForRestart();
    }
    // The reply to a datagram, then the pending reset (if any) as the loop
    // does it.
    Bytes send(const Bytes& datagram, uint32_t sender = kSender) {
        // The result is the length of the reply in the engine's transmit buffer, and 0 means that
        // nothing is to be sent.
        size_t n = engine->processDatagram(reinterpret_cast<const uint8_t*>(datagram.data()), datagram.size(), sender);
        // The bytes are copied out here because the buffer belongs to the engine, which fills it
        // again for later replies and announcements.
        Bytes reply(reinterpret_cast<const char*>(engine->txBuffer()), n);
        if (n) {
            EXPECT_TRUE(CRavelnetEngine::isWellFormed(engine->txBuffer(), n)) << hex(reply);
        }
        engine->handlePendingReset();
        return reply;
    }
    Bytes addresses(const char* ip, const char* mask, const char* gw) {
        return item(14, u32(ntohl(netAddr(ip))) + u32(ntohl(netAddr(mask))) + u32(ntohl(netAddr(gw))));
    }
};

TEST_F(RavelnetTest, MalformedDatagramsAreDropped) {
    // An item is a two-byte type, a two-byte length and the value. The third case promises two
    // value bytes and has one; in the last, the inner item 5 claims nine bytes and two follow. An
    // empty datagram counts as malformed too.
    const Bytes cases[] = {
        Bytes(),
        Bytes("\x00\x01\x00", 3),
        item(1, types({5})).substr(0, 5),                  // length past the end
        item(1, types({5})) + Bytes("\x00", 1),           // trailing byte
        item(3, Bytes("\x00\x05\x00\x09xx", 6)),           // container with a broken inner item
    };
    for (const Bytes& c : cases) {
        SCOPED_TRACE(hex(c));
        testsupport::StdoutCapture out;
        EXPECT_EQ(send(c), "");
        EXPECT_EQ(out.text(), "ERROR: Rx message discarded - invalid format\n");
    }
    // A malformed datagram is refused before the discovery delay, even when it starts like a
    // discovery request.
    EXPECT_TRUE(gSleeps.empty());
    // A container type inside a container value is walked; an empty one is
    // fine, and so is the deepest nesting that fits the receive buffer.
    EXPECT_EQ(send(item(31, "")), "");
    // The innermost item takes 6 bytes and each container around it adds 4, until one more would
    // exceed kRxSize. No reply is expected either way, so the empty console is what tells
    // acceptance from rejection.
    Bytes deep = item(49, u16(9));
    while (deep.size() + 4 <= ravelnet::kRxSize) deep = item(48, deep);
    testsupport::StdoutCapture out;
    EXPECT_EQ(send(deep), "");
    EXPECT_EQ(out.text(), "");
}

TEST_F(RavelnetTest, DiscoveryStatusAndAnnouncement) {
    testsupport::StdoutCapture out;
    Bytes body = item(5, kMac) + item(17, text("Studio A"));
    // Request item 1 is a list of two-byte types, and reply item 2 holds the matching items in the
    // order they were asked for.
    EXPECT_EQ(hex(send(item(1, types({5, 17})))), hex(kHeader + item(2, body)));
    EXPECT_EQ(gSleeps, std::vector<uint32_t>{16});  // 8 ms per unit of the last MAC byte
    EXPECT_EQ(out.text(), "The MAC Address is         : 00-10-b0-00-00-02\n");

    // Containers, unknown types and an odd byte are not answered.
    EXPECT_EQ(hex(send(item(1, types({2, 23, 99, 24}) + Bytes("\x00", 1)))), hex(kHeader + item(2, item(24, u32(0)))));
    // Status: the values as last refreshed, without a refresh or a sleep.
    gSleeps.clear();
    // The name is changed in storage after the discovery above has refreshed the block. The status
    // reply must therefore still say Studio A, and the announcement, which refreshes, must say
    // Changed.
    storeFrameIdentity("Changed");
    // 0x2D5C5120 is the same value as the decimal 761024800 in the announcement below.
    EXPECT_EQ(hex(send(item(22, types({7, 50, 17, 14})))),
              hex(kHeader + item(23, item(7, u32(0x2D5C5120)) + item(50, u16(7)) + item(17, text("Studio A")) +
                                         addresses("10.1.0.7", "255.255.0.0", "10.1.0.1"))));
    EXPECT_TRUE(gSleeps.empty());

    // The announcement: every identity item, in order, without an application.
    size_t n = engine->buildAnnouncement();
    Bytes a(reinterpret_cast<const char*>(engine->txBuffer()), n);
    ASSERT_TRUE(CRavelnetEngine::isWellFormed(engine->txBuffer(), n));
    // Items stand in ascending type order. The system name appears twice, as item 17 and inside
    // the path of item 12. Item 10 is empty because no application is attached;
    // TextsIndexesAndRenames gets the software version there once one is.
    Bytes expected = item(5, kMac) + item(7, u32(761024800)) + item(9, text("Solvane Frame")) + item(10, text("")) +
                     item(11, text("Dec  4 2009")) + item(12, text("Switcher\\Solvane\\Changed\\Frame\\000")) +
                     item(13, text("")) + addresses("10.1.0.7", "255.255.0.0", "10.1.0.1") +
                     item(17, text("Changed")) + item(18, u32(0)) + item(19, u32(0)) + item(28, text("")) +
                     item(29, text("")) + item(30, text("")) + item(36, text("")) + item(38, text("")) +
                     item(50, u16(7));
    EXPECT_EQ(hex(a), hex(kHeader + item(2, expected)));
}

TEST_F(RavelnetTest, ErasedSystemNameAndOversizedRequests) {
    storeFrameIdentity(nullptr);  // the chassis's default name
    EXPECT_EQ(hex(send(item(1, types({17, 12})))),
              hex(kHeader + item(2, item(17, text("SystemA")) + item(12, text("Switcher\\Solvane\\SystemA\\Frame\\000")))));
    // Asking for far more than fits: the reply stops at the last whole item.
    Bytes many;
    // A type that is repeated is answered again each time, so one short list of types can ask for
    // more than the transmit buffer holds.
    for (int i = 0; i < 500; ++i) many += u16(12);
    Bytes reply = send(item(1, many));
    EXPECT_LE(reply.size(), ravelnet::kTxSize);
    // One more item 12 would take 39 bytes here: 4 for type and length, 34 characters and the
    // terminator. A reply that stops only when the next item no longer fits leaves fewer than 40
    // bytes unused.
    EXPECT_GT(reply.size(), ravelnet::kTxSize - 40);
    ASSERT_GE(reply.size(), 9u);
    // Five header bytes and the two-byte type put the container length at offsets 7 and 8, high
    // byte first, and its value at 9. The length has to match what was really written, not what
    // was asked for.
    EXPECT_EQ(unsigned(uint8_t(reply[7])) << 8 | uint8_t(reply[8]), reply.size() - 9);  // container length
}

TEST_F(RavelnetTest, ConfigurationNeedsTheMacFilterFirst) {
    Bytes newAddresses = addresses("10.2.0.9", "255.255.255.0", "10.2.0.1");
    // Items are handled in order, so here the addresses arrive before the MAC address that would
    // permit them to be changed.
    Bytes late = item(3, newAddresses + item(5, kMac));
    // Reply item 4 repeats the requested types in their order but with the values the device holds
    // afterwards. A refused change is thus visible as an old value, not as an error.
    EXPECT_EQ(hex(send(late)), hex(kHeader + item(24, u32(0)) +
                                  item(4, addresses("0.0.0.0", "0.0.0.0", "0.0.0.0") + item(5, Bytes(6, '\0')))));
    EXPECT_EQ(gResets, 0);  // no refresh yet: the block was empty, and nothing changed

    // A discovery request fills the block with the real MAC and IP addresses. The late request is
    // then tried again, to show that the order alone is enough to refuse it.
    send(item(1, types({5})));
    gSleeps.clear();
    EXPECT_EQ(hex(send(late)), hex(kHeader + item(24, u32(0)) +
                                   item(4, addresses("10.1.0.7", "255.255.0.0", "10.1.0.1") + item(5, kMac))));
    EXPECT_EQ(gResets, 0);

    testsupport::StdoutCapture out;
    // With the MAC address first and matching, the same addresses are taken, and a changed address
    // brings a reset.
    EXPECT_EQ(hex(send(item(3, item(5, kMac) + newAddresses))),
              hex(kHeader + item(24, u32(0)) + item(4, item(5, kMac) + newAddresses)));
    EXPECT_EQ(out.text(), "****** Resetting device. SubIndex=0\n");
    EXPECT_EQ(gResets, 1);
    // Only the 500 ms that go with the reset are recorded: a configuration request has no
    // discovery delay.
    EXPECT_EQ(gSleeps, std::vector<uint32_t>{500});
    uint32_t stored = 0;
    // A new CIPConfig reads the address back, which shows that the change reached the stored
    // configuration and not just the reported block.
    CIPConfig(0).getIPAddress(&stored);
    EXPECT_EQ(stored, netAddr("10.2.0.9"));
    EXPECT_EQ(hex(send(item(1, types({14})))), hex(kHeader + item(2, newAddresses)));
}

TEST_F(RavelnetTest, TextsIndexesAndRenames) {
    // Fills the block, so that refused changes below answer with Studio A and not with an empty
    // name.
    send(item(1, types({5})));
    // The cases share one engine and build on each other. The unterminated text must come before
    // the rename, because its reply still expects Studio A. None of these requests carries a MAC
    // address: unlike the IP addresses, the texts change without it.
    struct Case {
        Bytes request;
        Bytes reply;
        const char* console;
    } cases[] = {
        // Asset tag and location change only the reported text.
        {item(3, item(36, text("T-100")) + item(38, text("Rack 4"))),
         kHeader + item(24, u32(0)) + item(4, item(36, text("T-100")) + item(38, text("Rack 4"))), ""},
        {item(3, item(17, "abc")),
         kHeader + item(24, u32(0)) + item(4, item(17, text("Studio A"))),
         "ERROR: Ravelnet item 17 discarded - text not terminated\n"},
        {item(3, item(17, text("Studio B"))), kHeader + item(24, u32(0)) + item(4, item(17, text("Studio B"))),
         "CRavelnetFrameDevice::setSystemName: no application, frame name not changed\n"},
        {item(3, item(24, Bytes("\x00\x00", 2))), kHeader + item(24, u32(0)) + item(4, item(24, u32(0))),
         "ERROR: Ravelnet item 24 discarded - value too short\n"},
        // An index without a device: no reply, nothing changes.
        {item(24, u32(33)) + item(20, types({5})) + item(3, item(17, text("X"))), "", ""},
        {item(24, u32(0)) + item(20, types({24})), kHeader + item(24, u32(0)) + item(21, item(24, u32(0))), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.request));
        testsupport::StdoutCapture out;
        EXPECT_EQ(hex(send(c.request)), hex(c.reply));
        EXPECT_EQ(out.text(), c.console);
    }
    char tag[32];
    CChassisInfoServices().getAssetTag(tag, sizeof tag);
    EXPECT_STREQ(tag, "");

    // With the application the new name reaches the system configuration.
    CSysResourceMgr root;
    // From here on a rename has an application to go to, so the message about the missing
    // application must no longer appear.
    ResourceMgr::attach(root.getResourceRoot());
    testsupport::StdoutCapture out;
    send(item(3, item(17, text("Studio C"))));
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(ResourceMgr::instance()->getFrameNameParam()->get(), "Studio C");
    EXPECT_EQ(hex(send(item(1, types({10})))), hex(kHeader + item(2, item(10, text(gSoftwareVersionText)))));
}

TEST_F(RavelnetTest, IdentifyAndNVDrain) {
    send(item(1, types({5})));
    Bytes wrongMac("\x00\x10\xb0\x00\x00\x03", 6);
    // Item 48 acts only if its item 5 matches this frame, but unlike in a configuration request
    // the order inside doesn't matter. Item 65 is a flag byte and a 32-bit target, exactly five
    // bytes; a sixth makes it ignored silently. Flag 1 asks for a reset after the drain, and it
    // comes even when nothing could be drained.
    struct Case {
        Bytes request;
        const char* console;
        int resets;
    } cases[] = {
        {item(48, item(5, wrongMac) + item(49, u16(5))), "", 0},
        {item(48, item(49, u16(5)) + item(5, kMac)), "This is a network device\n", 0},
        {item(65, Bytes("\x01", 1) + u32(0x12345679)), "", 0},
        {item(65, Bytes("\x01", 1) + u32(0x12345678) + Bytes("\x00", 1)), "", 0},
        {item(65, Bytes("\x00", 1) + u32(0x12345678)),
         " Draining NV files.\nCRavelnetFrameDevice::drainNV: no application, nothing drained\n", 0},
        {item(65, Bytes("\x01", 1) + u32(0x12345678)),
         " Draining NV files.\nCRavelnetFrameDevice::drainNV: no application, nothing drained\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(hex(c.request));
        // Cleared for each case, so the expected count is that of one request and not a running
        // total.
        gResets = 0;
        testsupport::StdoutCapture out;
        EXPECT_EQ(send(c.request), "");
        EXPECT_EQ(out.text(), c.console);
        EXPECT_EQ(gResets, c.resets);
    }
    EXPECT_EQ(engine->getIdentifyDuration(), 5u);
    // The root takes the drain event and its file task drains every group:
    // the wait ends with the confirmation, whatever its bound.
    testsupport::TempDrive drive;
    drive.write("NV/SysConfg.nva", "<SystemConfig/>");
    drive.write("NV/suite1/macros/macro001.nva", "<Macro/>");
    drive.write("NV/Nodes.nva", "<PersistentNodes/>");
    // Replaces the fixture's limit of 3 for the rest of this test, since a real drain depends on
    // another task being scheduled.
    testsupport::SettingsGuard patient{{"ravelnet_drain_timeout", "600"}};
    CSysResourceMgr root;
    ResourceMgr::attach(root.getResourceRoot());
    // The wait must take real time here because the files are drained by another task; fakeSleep
    // would return at once and give it none.
    CRavelnetFrameDevice::setSleepFunction([](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
    testsupport::StdoutCapture out;
    send(item(65, Bytes("\x00", 1) + u32(0x12345678)));
    std::string text = out.text();
    const std::string drained = "NV RAM has been drained.\n";
    // The confirmation comes from the file task and can land anywhere among the progress dots. It
    // is cut out first so that the remaining text can be matched as a whole. The assertion has to
    // precede the erase, which throws for a position of npos.
    const size_t at = text.find(drained);
    ASSERT_NE(at, std::string::npos) << text;
    text.erase(at, drained.size());
    EXPECT_EQ(text.find(drained), std::string::npos) << "said once";
    // Any dots of the wait, and no time-out.
    EXPECT_TRUE(std::regex_match(text, std::regex(" Draining NV files\\.\\.*\n"))) << text;
    EXPECT_FALSE(drive.exists("NV/SysConfg.nva"));
    EXPECT_FALSE(drive.exists("NV/suite1/macros/macro001.nva"));
    EXPECT_TRUE(drive.exists("NV/Nodes.nva"));
    CRavelnetFrameDevice::setSleepFunction(fakeSleep);
}

// Records the delay like fakeSleep but also lets the time pass, which the flood test needs because
// the engine drops repeats by elapsed time.
void realSleep(uint32_t ms) {
    gSleeps.push_back(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

TEST_F(RavelnetTest, DiscoveryFloodIsAnsweredOnce) {
    CRavelnetFrameDevice::setSleepFunction(realSleep);
    // The last byte 0x19 is 25, and 25 times 8 ms gives a delay of 200 ms, long enough for further
    // requests to pile up behind one answer.
    CCorvantaNVConfigurationStorage::getInstance()->setMacAddress(
        1, reinterpret_cast<const uint8_t*>("\x00\x10\xb0\x00\x00\x19"));
    const Bytes answer = kHeader + item(2, item(24, u32(0)));
    Bytes twice = item(1, types({24})) + item(1, types({24}));
    EXPECT_EQ(hex(send(twice)), hex(answer));  // one per datagram
    EXPECT_EQ(gSleeps, std::vector<uint32_t>{200});
    EXPECT_EQ(send(item(1, types({24}))), "");  // queued while the answer slept
    // This is 127.0.0.2. Repeats are dropped per sender, so a second requester gets its answer
    // although the first was just refused.
    EXPECT_EQ(hex(send(item(1, types({24})), 0x0200007F)), hex(answer));  // another requester
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(hex(send(item(1, types({24})))), hex(answer));
    // The three answers slept once each: the double request, the other requester and the late
    // repeat. The dropped request cost no sleep.
    EXPECT_EQ(gSleeps.size(), 3u);
}

// ---- over sockets ----

struct Peer {
    // Owned by the peer; -1 means no socket was opened and the destructor has nothing to close.
    int fd = -1;
    ~Peer() {
        if (fd >= 0) close(fd);
    }
    // Opens the socket on the reply port, and sendRequest uses the same socket. It has to be
    // called before anything is sent or received.
    bool bindReplies() {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        int on = 1;
        // Has to be set before bind to have an effect on it.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(testsupport::ravelnetReplyPort()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    void sendRequest(const Bytes& b) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(testsupport::ravelnetRequestPort()));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // The next datagram of this test's frame (other frames' announcements
    // carry other MAC addresses); "" after the time-out.
    Bytes receive(int timeoutMs = 30000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            // Waiting in slices of 100 ms brings the loop back to check the deadline; time-outs
            // and interrupted polls just try again.
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[2048];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) continue;
            Bytes b(buf, size_t(n));
            // Five header bytes and type 2 make up the 7 compared. A discovery reply looks just
            // like an announcement, so it is also discarded when it lacks this frame's MAC
            // address. Discovery requests sent through a peer must therefore ask for type 5.
            // Replies that begin with another item pass unchecked.
            bool foreignAnnouncement = b.compare(0, 7, kHeader + u16(2)) == 0 && b.find(item(5, kMac)) == Bytes::npos;
            if (!foreignAnnouncement) return b;
        }
        return "";
    }
};

TEST_F(RavelnetTest, ClientTaskOverLoopback) {
    ravelnetregistry::unregisterDevice(0);
    // The ports of this test process: no other test's frame shares them.
    testsupport::SettingsGuard g{{"bind_address", "127.0.0.1"},
                                 {"broadcast_target", "127.0.0.1"},
                                 {"ravelnet_request_port", std::to_string(testsupport::ravelnetRequestPort()).c_str()},
                                 {"ravelnet_reply_port", std::to_string(testsupport::ravelnetReplyPort()).c_str()}};
    Peer peer;
    // The reply port is bound before the client starts, or the announcement sent at start could be
    // lost.
    ASSERT_TRUE(peer.bindReplies());
    testsupport::StdoutCapture out;
    {
        std::unique_ptr<CRavelnetClientTask> client(new CRavelnetClientTask());
        client->start();
        Bytes announcement = peer.receive();
        EXPECT_STREQ(client->getName(), "Ravelnet");
        EXPECT_EQ(client->getPriority(), -10);
        ASSERT_EQ(announcement.compare(0, 7, kHeader + u16(2)), 0) << hex(announcement);
        EXPECT_NE(announcement.find(item(17, text("Studio A"))), Bytes::npos);

        // The three datagrams up to the nested one get no answer. As the next thing received must
        // be the discovery reply, this also shows that the task keeps running after each of them.
        peer.sendRequest(Bytes("\x00\x01\x00", 3));
        peer.sendRequest(item(1, Bytes(1400, '\x05')));  // longer than the receive buffer
        Bytes deep = item(49, u16(9));
        while (deep.size() + 4 <= ravelnet::kRxSize) deep = item(48, deep);
        peer.sendRequest(deep);  // walked on the client's own stack
        peer.sendRequest(item(1, types({5, 17})));
        EXPECT_EQ(hex(peer.receive()), hex(kHeader + item(2, item(5, kMac) + item(17, text("Studio A")))));
        peer.sendRequest(item(3, item(5, kMac) + addresses("127.0.0.9", "255.0.0.0", "127.0.0.1")));
        EXPECT_EQ(hex(peer.receive()),
                  hex(kHeader + item(24, u32(0)) +
                      item(4, item(5, kMac) + addresses("127.0.0.9", "255.0.0.0", "127.0.0.1"))));
        // The reset follows the answer on the client's thread.
        EXPECT_TRUE(testsupport::waitUntil([] { return gResets != 0; }));
        EXPECT_EQ(gResets, 1);
    }
    // Read after the inner block has destroyed the client, so the task can't add output any more.
    std::string console = out.text();
    EXPECT_NE(console.find("Ravelnet Client starting\n"), std::string::npos);
    EXPECT_NE(console.find("ERROR: Rx message discarded - invalid format\n"), std::string::npos);
    EXPECT_NE(console.find("WSAEMSGSIZE: Message too long\n"), std::string::npos) << console;
    EXPECT_NE(console.find("****** Resetting device. SubIndex=0\n"), std::string::npos);
    EXPECT_EQ(ravelnetregistry::deviceOf(0), nullptr);
}

// Update requests are recorded and answered complete; item 35 asks for the
// restart after the answer, and the recorded update is gone once reported.
TEST_F(RavelnetTest, SoftwareUpdateAndStatus) {
    const Bytes update = item(24, u32(0)) + item(33, text("frame.bin")) + item(37, u32(9));
    // Item 34 is the progress: 100 for a recorded update and 0 when there is none.
    const Bytes complete = kHeader + item(27, item(24, u32(0)) + item(34, u32(100)));
    const Bytes idle = kHeader + item(27, item(24, u32(0)) + item(34, u32(0)));
    // The order of the cases matters. The status after the first update shows that reporting has
    // cleared it, and the last case names no index and gets no reply because index 5, chosen just
    // before, has no device.
    struct Case {
        const char* what;
        Bytes request;
        Bytes reply;
        const char* console;
        int resets;
    } cases[] = {
        {"update with restart", item(25, update + item(35, Bytes(1, '\x01'))), complete,
         "SoftwareUpdate: LoadSoftware()\n****** Resetting device. SubIndex=0\n", 1},
        {"status after it", item(26, item(24, u32(0))), idle, "", 0},
        {"update without restart", item(25, update), complete, "SoftwareUpdate: LoadSoftware()\n", 0},
        {"status asking a restart", item(26, item(35, Bytes(1, '\x01'))), idle, "", 0},
        // A restart flag left from a status request does not outlive the
        // next update request.
        {"update again", item(25, update), complete, "SoftwareUpdate: LoadSoftware()\n", 0},
        {"no device at the index", item(25, item(24, u32(5)) + item(33, text("x.bin")) + item(35, Bytes(1, '\x01'))),
         "", "", 0},
        {"status, no device", item(26, Bytes()), "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gResets = 0;
        gSleeps.clear();
        testsupport::StdoutCapture out;
        EXPECT_EQ(hex(send(c.request)), hex(c.reply));
        EXPECT_EQ(out.text(), c.console);
        EXPECT_EQ(gResets, c.resets);
        if (c.resets) {
            EXPECT_EQ(gSleeps, std::vector<uint32_t>{500});
        }
        // Holds after each case, since the reply to an update request already reports it as
        // complete.
        EXPECT_EQ(device.getCurrentUpdate(), nullptr);
    }
}

TEST(SoftwareUpdate, RecordsTheRequest) {
    SoftwareUpdate u;
    EXPECT_EQ(u.getProgress(), 0);
    testsupport::StdoutCapture out;
    // Progress goes from 0 to 100 within this one call, which records the sender and the file
    // name. The local file name checked last doesn't follow the requested one.
    u.LoadSoftware(kSender, "frame.bin");
    EXPECT_EQ(out.text(), "SoftwareUpdate: LoadSoftware()\n");
    EXPECT_EQ(u.getProgress(), 100);
    EXPECT_EQ(u.getSenderAddress(), kSender);
    EXPECT_EQ(u.getFileName(), "frame.bin");
    EXPECT_EQ(u.getLocalFileName(), "C:\\TFTPFile.bin");
}

}  // namespace
