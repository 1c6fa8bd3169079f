// The simulated disk recorders' description: the entries taken and those
// reported, and the channels of a server made from one.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/DdrServers.h"

namespace {

TEST(DdrServers, EntriesTakenAndEntriesReported) {
    struct Case {
        const char* text;
        bool taken;
        uint32_t channels;
        size_t clips;
        uint32_t page;
    } const cases[] = {
        {"10.0.0.7=Deck:2", true, 2, 0, 0},
        {"10.0.0.7=Deck:2:Alpha|Bravo|Charlie:2", true, 2, 3, 2},
        {"10.0.0.7=Deck:8::5", true, 8, 0, 5},
        {"10.0.0.7=Deck:9", false, 0, 0, 0},            // at most eight channels
        {"10.0.0.7=Deck:0", false, 0, 0, 0},
        {"10.0.0.7=Deck", false, 0, 0, 0},
        {"10.0.0.7=ABCDEFGHIJKLMN:1", false, 0, 0, 0},  // 14 characters and "-1" pass 15
        {"10.0.0.7=:1", false, 0, 0, 0},
        {"10.0.0=Deck:1", false, 0, 0, 0},
        {"0.0.0.0=Deck:1", false, 0, 0, 0},
        {"Deck:1", false, 0, 0, 0},
        {"10.0.0.7=Deck:1:Alpha||Bravo", false, 0, 0, 0},
        {"10.0.0.7=Deck:1:Alpha:x", false, 0, 0, 0},
        {"10.0.0.7=Deck:1:Alpha:2:3", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> bad;
        const std::vector<sim::DdrServerEntry> entries = sim::parseDdrServers(c.text, &bad);
        ASSERT_EQ(entries.size(), c.taken ? 1u : 0u);
        // A refused entry is reported by its whole text, not just the field that was wrong.
        EXPECT_EQ(bad, c.taken ? std::vector<std::string>() : std::vector<std::string>{c.text});
        if (!c.taken) continue;
        EXPECT_EQ(entries[0].ipv4, inet_addr("10.0.0.7"));
        EXPECT_EQ(entries[0].name, "Deck");
        EXPECT_EQ(entries[0].channels, c.channels);
        EXPECT_EQ(entries[0].clips.size(), c.clips);
        EXPECT_EQ(entries[0].pageSize, c.page);
    }
    // A bad entry among good ones is the only one left out.
    std::vector<std::string> bad;
    // Three entries parted by commas: the parser goes on after "bad" and still returns both A and
    // B.
    EXPECT_EQ(sim::parseDdrServers("10.0.0.7=A:1,bad,10.0.0.8=B:2", &bad).size(), 2u);
    EXPECT_EQ(bad, std::vector<std::string>{"bad"});
    EXPECT_TRUE(sim::parseDdrServers("", &bad).empty());
}

TEST(DdrServers, AServerOffersItsNamedChannels) {
    // The caller may pass nullptr when it does not want the refused entries.
    const std::vector<sim::DdrServerEntry> entries = sim::parseDdrServers("10.0.0.9=Srv:2:A|B|C:2", nullptr);
    std::vector<std::unique_ptr<CSimDdrServer>> servers = sim::makeDdrServers(entries, false);
    ASSERT_EQ(servers.size(), 1u);
    // Channel names are the server's name, a dash and a number counted from 1, so two channels
    // give "Srv-1" and "Srv-2", and the instance is that same number.
    const DzLocation second = servers[0]->locationOf("Srv-2");
    EXPECT_STREQ(second.name, "Srv-2");
    EXPECT_EQ(second.type, 8u);
    EXPECT_EQ(second.instance, 2u);
    EXPECT_EQ(ddrkit::ipv4Of(second.address), inet_addr("10.0.0.9"));
    // A request is taken without a log kept.
    EXPECT_EQ(servers[0]->action(60, 0, 3, second), 0);
    // The slot is the 3 given as the action's third argument, now found again by the channel's
    // name.
    EXPECT_EQ(servers[0]->slotOf("Srv-2"), 3);
    EXPECT_TRUE(servers[0]->log().empty()) << "the program's servers keep no log";
}

}  // namespace
