/*
 * Checks the AMP link's exchanges, opening a channel, running a command and closing the channel,
 * by comparing the exact text sent and the result code for each answer. Most cases go over
 * loopback TCP: a reply is scripted on the fake server, one call is made on the link, and the last
 * request is read back. The script must be in place before the call that consumes it. Short sends
 * use a socket in memory, and the hex conversions need no link.
 */
#include "machinecontrol/amp/AMPEthernetLink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "peers/FakeAmpServer.h"
#include "peers/BareAmpLink.h"
#include "peers/MemorySocket.h"
#include "tests/support/TestSupport.h"

namespace {

using amptest::FakeAmpServer;
using amptest::Reply;

std::string hex(const uint8_t* bytes, int count) {
    std::string text(size_t(2 * count), '\0');
    bytesToHex(count, bytes, &text[0]);
    return text;
}

// Against a server on port 3811, reached through the configured address.
class AmpLinkTest : public ::testing::Test {
protected:
    // The order of these members matters: the map's text is built from own, the settings take the
    // map's text, and the server is given the same address.
    std::string own = amptest::ownLoopback();
    std::string map = "10.0.0.50=" + own;
    testsupport::SettingsGuard settings{{"address_map", map.c_str()}};
    std::atomic<uint32_t> trace{0};
    FakeAmpServer server{own};
    std::unique_ptr<amptest::BareAmpLink> link;

    void SetUp() override {
        ASSERT_TRUE(server.bound());
        link = std::make_unique<amptest::BareAmpLink>(5, &trace);
        ASSERT_EQ(link->connectTransport("unused", ws::inet_addr("10.0.0.50")), 0);
    }
    void TearDown() override {
        link->closeTransport();
        link.reset();
        ws::WSACleanup();
    }
    std::string lastRequest() {
        const auto r = server.requests();
        return r.empty() ? "" : r.back();
    }
};

TEST_F(AmpLinkTest, OpensChannelsAndClassifiesTheAnswer) {
    // A request is CRAT, a four-digit decimal length, a digit telling which names follow, then
    // each name behind its two-digit length. The second name goes first: Clip with Vtr1 makes 1 +
    // 2 + 4 + 2 + 4 = 13 characters, hence 0013.
    const struct {
        const char* first;
        const char* second;
        const char* reply;
        const char* request;
        int result;
    } cases[] = {
        {"Vtr1", "", "1001", "CRAT0007204Vtr1\n", 0},
        {nullptr, nullptr, "1111", "CRAT00014\n", -2},
        {"Vtr1", "Clip", "2222", "CRAT0013104Clip04Vtr1\n", -1},
        {"", "Clip", "0000", "CRAT0007304Clip\n", -1},
        {"Vtr2", "", "10", "CRAT0007204Vtr2\n", -1},  // never completed
        {"Vtr3", "", "", "CRAT0007204Vtr3\n", -5},    // silence
    };
    for (const auto& c : cases) {
        server.script({{c.reply, "", 0, false}});
        EXPECT_EQ(link->openChannel(c.first, c.second), c.result) << c.request;
        EXPECT_EQ(lastRequest(), c.request);
    }
}

TEST_F(AmpLinkTest, RefusesNamesTooLongForTheRequestWithNothingSent) {
    const std::string hundred(100, 'a'), sixty(60, 'b'), ninetyNine(99, 'c');
    // A name's length field has two decimal digits, so 99 characters pass and 100 do not. Two
    // names of 60 would each fit alone but are refused together.
    const struct {
        std::string first, second;
        int result;
    } cases[] = {{hundred, "", -6}, {"", hundred, -6}, {sixty, sixty, -6}, {ninetyNine, "", 0}};
    for (const auto& c : cases) {
        if (c.result == 0) server.script({{"1001", "", 0, false}});
        const size_t before = server.received().size();
        EXPECT_EQ(link->openChannel(c.first.c_str(), c.second.c_str()), c.result) << c.first.size();
        if (c.result == -6) {
            EXPECT_EQ(server.received().size(), before);
        }
    }
    EXPECT_EQ(lastRequest(), "CRAT01022" "99" + ninetyNine + "\n");
}

TEST_F(AmpLinkTest, ExchangesCommandsAndReadsEachReplyByItsShape) {
    const std::string page(0x200 * 2, 'e');
    // The low digit of the first reply byte counts the data bytes: 1001 has none, 7120 one, 2211
    // two. A first digit of 8 puts a two-byte count before the data instead, so 8214, 0005 and
    // five bytes make 9.
    const struct {
        std::string reply;
        int length;
        std::string bytes;  // the reply handed over, as hex
    } cases[] = {
        {"1001", 2, "1001"},
        {"712000", 3, "712000"},
        {"7120Ab", 3, "7120ab"},
        {"7120zz", 3, "712000"},
        {"821400050102030405", 9, "821400050102030405"},
        {"22110102", 4, "22110102"},
        {"82140200" + page, 516, "82140200" + page},
    };
    for (const auto& c : cases) {
        server.script({{c.reply, "", 0, false}});
        int length = 0;
        uint8_t* reply = nullptr;
        ASSERT_EQ(link->executeCommand(4, "2001", &length, &reply), 0) << c.reply;
        EXPECT_EQ(lastRequest(), "CMDS00042001\n");
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(hex(reply, length), c.bytes);
        // The reply is handed over as an array that the caller must free.
        delete[] reply;
    }
    // A reply that stops after CMD1 hands over nothing.
    server.script({{"71", "", 0, true}});
    int length = 0;
    uint8_t* reply = nullptr;
    EXPECT_EQ(link->executeCommand(6, "612003", &length, &reply), -5);
    EXPECT_EQ(reply, nullptr);
}

TEST_F(AmpLinkTest, ClosesChannels) {
    // Closing accepts 0000 as success, whereas openChannel turns the same answer into -1.
    const struct {
        const char* reply;
        int result;
    } cases[] = {{"1001", 0}, {"0000", 0}, {"1111", -2}};
    for (const auto& c : cases) {
        server.script({{c.reply, "", 0, false}});
        EXPECT_EQ(link->closeChannel(), c.result) << c.reply;
        EXPECT_EQ(lastRequest(), "STOP0000\n");
    }
}

TEST(AmpLinkMemory, AFrameNotSentWholeFailsAndTransportModeIsChecked) {
    auto memory = std::make_unique<amptest::MemorySocket>();
    // The link takes ownership of the socket below, so this pointer is good only while the link
    // lives.
    amptest::MemorySocket* socket = memory.get();
    std::atomic<uint32_t> trace{0};
    amptest::BareAmpLink link(1, &trace, std::move(memory));
    socket->sendShortBy = 1;
    int length = 0;
    uint8_t* reply = nullptr;
    EXPECT_EQ(link.executeCommand(4, "2001", &length, &reply), -6);
    EXPECT_EQ(link.openChannel("Vtr1", nullptr), -6);
    EXPECT_EQ(link.closeChannel(), -6);
    EXPECT_EQ(link.createTransport(1), -4);
}

TEST(AmpHex, ConvertsEitherWay) {
    const uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    EXPECT_EQ(hex(bytes, 4), "000fa5ff");
    // A pair is read up to its first character that is not a hex digit, so 7g gives 07 rather than
    // 70, and g7 gives 00. An odd last digit stands alone: abc gives ab and 0c.
    const struct {
        const char* text;
        int count;
        std::vector<uint8_t> bytes;
    } cases[] = {{"000FA5ff", 8, {0x00, 0x0f, 0xa5, 0xff}}, {"7g", 2, {0x07}}, {"g7", 2, {0x00}}, {"abc", 3, {0xab, 0x0c}}};
    for (const auto& c : cases) {
        // The 0x55 filling exposes a byte that the conversion fails to write.
        std::vector<uint8_t> out(c.bytes.size(), 0x55);
        hexToBytes(c.count, c.text, out.data());
        EXPECT_EQ(out, c.bytes) << c.text;
    }
}

}  // namespace
