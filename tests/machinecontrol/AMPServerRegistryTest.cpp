/*
 * Checks how a client gets its channel number from a device name, reads a server's name out of a
 * reply, and shares gang identifiers with other clients of the same server. The first two tests
 * are tables over free functions. The last one follows registrations through their lifetime; they
 * share one registry, so it insists on a count of zero before it starts.
 */
#include "machinecontrol/amp/AMPServerRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Stand-ins for clients: the registry only keeps and compares their
// addresses.
CAMPCommon* client(int n) {
    static int places[16];
    return reinterpret_cast<CAMPCommon*>(&places[n]);
}

// The prefix is matched with its case, the digits after it are read as one number, and text behind
// them is ignored: "Vtr08" gives 8 and "Vtr1x" gives 1, while 18 is out of range and gives 0.
TEST(AmpChannelNumber, TakesVtrOneToEight) {
    const struct {
        const char* name;
        uint16_t number;
    } cases[] = {{"Vtr1", 1}, {"Vtr8", 8}, {"Vtr9", 0}, {"Vtr0", 0}, {"VTR1", 0}, {"Vtr", 0},
                 {"Vtr08", 8}, {"Vtr18", 0}, {"Vtr1x", 1}, {"", 0}, {nullptr, 0}};
    for (const auto& c : cases) EXPECT_EQ(ampChannelNumber(c.name), c.number) << (c.name ? c.name : "null");
}

// The fifth byte states the name's length, but the bytes present and a ceiling of 199 both cut it:
// 9 stated with 2 present gives 2, and 250 gives 199.
TEST(AmpDeviceName, TakesTheNameNeverPastTheReply) {
    std::vector<uint8_t> longReply = {0x82, 0x2C, 0x00, 0xFB, 250};
    longReply.insert(longReply.end(), 250, 'n');
    const struct {
        std::vector<uint8_t> reply;
        bool accepted;
        size_t nameLength;
    } cases[] = {
        {{0x82, 0x2C, 0x00, 0x05, 4, 'S', 'r', 'v', '1'}, true, 4},
        {{0x82, 0x2C, 0x00, 0x05, 9, 'S', 'r'}, true, 2},
        {{0x82, 0x2C, 0x00, 0x01, 0}, true, 0},
        {longReply, true, 199},
        {{0x82, 0x2D, 0x00, 0x05, 4, 'S', 'r', 'v', '1'}, false, 0},
        {{0x82, 0x2C, 0x00, 0x05}, false, 0},
    };
    for (const auto& c : cases) {
        std::string name = "before";
        EXPECT_EQ(ampDeviceName(c.reply.data(), int(c.reply.size()), &name), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(name.size(), c.nameLength);
        }
    }
}

TEST(AmpServerRegistry, SharesGangIdentifiersAndForgetsDestroyedClients) {
    ASSERT_EQ(CAMPServerRegistration::serverCount(), 0u);
    auto first = std::make_unique<CAMPServerRegistration>(client(1), 1);
    auto second = std::make_unique<CAMPServerRegistration>(client(2), 2);
    auto third = std::make_unique<CAMPServerRegistration>(client(3), 3);
    ASSERT_TRUE(first->ensureRegistered("Srv1"));
    ASSERT_TRUE(second->ensureRegistered("Srv1"));
    ASSERT_TRUE(third->ensureRegistered("Srv1"));
    EXPECT_EQ(first->serverNumber(), 1u);
    EXPECT_EQ(third->serverNumber(), 1u);
    EXPECT_EQ(first->allocateGangId(), 1);
    EXPECT_EQ(second->allocateGangId(), 2);
    // Both identifiers are taken, so 0 means none is free; the next call succeeds only because the
    // first client gives 1 back.
    EXPECT_EQ(third->allocateGangId(), 0);
    first->releaseGangId(1);
    EXPECT_EQ(third->allocateGangId(), 1);
    EXPECT_EQ(first->clientOfChannel(2), client(2));

    // The registry mutex may be held around an operation by its owner.
    {
        // The lookup below runs on the thread that already holds this mutex, so locking must be
        // re-entrant.
        CSyncGuard held(CAMPServerRegistration::mutex(), 1000);
        ASSERT_TRUE(held.locked());
        EXPECT_EQ(first->clientOfChannel(3), client(3));
    }

    // A client that never registered leaves the record alone.
    { CAMPServerRegistration unregistered(client(4), 4); }
    // A destroyed client is no longer found by its channel.
    second.reset();
    EXPECT_EQ(first->clientOfChannel(2), nullptr);
    EXPECT_EQ(first->serverNumber(), 1u);

    CAMPServerRegistration unnamed(client(5), 5);
    EXPECT_FALSE(unnamed.ensureRegistered(CAMPServerRegistration::kNoName));
    EXPECT_EQ(unnamed.serverNumber(), 0u);
    EXPECT_EQ(CAMPServerRegistration::serverCount(), 2u);

    first.reset();
    third.reset();
    // A registration refused for want of a name still counts as one server; Srv1's record goes
    // with its last client.
    EXPECT_EQ(CAMPServerRegistration::serverCount(), 1u);  // the unnamed one's
}

}  // namespace
