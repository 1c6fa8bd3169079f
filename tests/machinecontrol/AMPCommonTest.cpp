// The AMP common layer over recording clients: channel names, status sense
// and device-name replies, the request byte of the timecode modes, the
// server registry with gang identifiers and destruction, and the gang waits
// with stepped fields.
#include "machinecontrol/amp/AMPCommon.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "tests/machinecontrol/peers/RecordingAmpClient.h"

namespace {

using amptest::RecordingAmpClient;
using amptest::RecordingReport;
using amptest::SteppedFields;
using amptest::waitFor;
using Texts = std::vector<std::string>;

// Clients made here keep using the fixture's trace bits and report, so they have to be gone before
// the fixture is. The tests hold them in locals, which end with the test body.
class AmpCommon : public ::testing::Test {
protected:
    std::atomic<uint32_t> trace{kTraceErrors | kTraceInfo};
    RecordingReport report;

    // Without a server name the client stays nameless, which the tests of name requests and of
    // server number 0 depend on. The null owner means that no machine stands behind the client.
    std::unique_ptr<RecordingAmpClient> make(uint16_t machine, const char* channel, const char* server = nullptr) {
        auto client = std::make_unique<RecordingAmpClient>(machine, trace, channel, nullptr, &report);
        if (server) client->setName(server);
        return client;
    }
    // The server registry is static and outlives a single test. An entry left behind would shift
    // the numbers expected below, where the first server registered gets 1 and the second 2.
    void SetUp() override { ASSERT_EQ(CAMPServerRegistration::serverCount(), 0u); }
};

// A channel name has to be "Vtr", in that case, and one digit from 1 to 8. Everything else gives
// channel 0, including the empty name and a 303-character one that starts like a good name.
TEST_F(AmpCommon, ChannelNamesGiveOneToEight) {
    const std::string longName = "Vtr" + std::string(300, '1');
    const struct {
        const char* name;
        uint16_t channel;
    } cases[] = {{"Vtr8", 8}, {"Vtr1", 1}, {"Vtr9", 0}, {"Vtr0", 0}, {"VTR1", 0}, {"", 0}, {longName.c_str(), 0}};
    for (const auto& c : cases) {
        auto texts = report.texts().size();
        EXPECT_EQ(make(5, c.name)->channelNumber(), c.channel) << c.name;
        // A good name adds no text and a bad one adds exactly one. The five bad rows therefore
        // leave five texts in table order, and index 2 below belongs to "VTR1".
        EXPECT_EQ(report.texts().size(), texts + (c.channel ? 0 : 1)) << c.name;
    }
    EXPECT_EQ(report.texts()[2], "3 AMP Protocol Client I/F (5): Channel number (VTR1) is out of range.");
    trace = 0;
    make(5, "VTR1");
    EXPECT_EQ(report.texts().size(), 5u) << "the report is under bit 6";
}

TEST_F(AmpCommon, StatusSenseFollowsLocalControlAndReadsOnlyTheCountGiven) {
    auto client = make(5, "Vtr1");
    const uint8_t local[] = {0x01};
    const uint8_t remote[] = {0x00};
    // Each reply is decoded twice because only a change is reported: four replies leave one
    // offline and one online text. Bit 0 of the first byte becomes bit 20 of the status word.
    client->decodeStatusSense(local, 1);
    client->decodeStatusSense(local, 1);
    EXPECT_EQ(client->getStatusWord(), 1u << 20);
    client->decodeStatusSense(remote, 1);
    client->decodeStatusSense(remote, 1);
    EXPECT_EQ(client->getStatusWord(), 0u);
    EXPECT_EQ(report.texts(), (Texts{"3 AMP Protocol Client I/F (5): Channel is offline. Status = 0x01",
                                     "2 AMP Protocol Client I/F (5): Channel is online."}));
    EXPECT_EQ(client->queuedQueries(), 2u) << "a name request for each remote reply while unnamed";
    client->setName("Server");
    client->decodeStatusSense(remote, 1);
    EXPECT_EQ(client->queuedQueries(), 2u);

    // Every count from 0 to 15 of a reply whose bytes all have every bit
    // set: each bit is read only once its byte is within the count.
    uint8_t all[16];
    // The buffer is one byte longer than the largest count, and bytes beyond the count are set
    // too. A read past the count would therefore show up as an extra bit instead of passing
    // unnoticed.
    std::fill(std::begin(all), std::end(all), 0xFF);
    for (int count = 0; count <= 15; ++count) {
        // A new client for each count, since status bits stay in the client between replies. With
        // count 4, for example, bits 20 and 0 are set, while bit 19 has to wait for the fifth
        // byte.
        auto fresh = make(6, "Vtr1", "Server");
        fresh->decodeStatusSense(all, count);
        uint32_t word = 0;
        if (count >= 1) word |= 1u << 20;
        if (count >= 3) word |= 1u << 0;
        if (count >= 5) word |= 1u << 19;
        EXPECT_EQ(fresh->getStatusWord(), word) << count;
        EXPECT_EQ(fresh->reportedTimecodeMode(), count >= 14 ? 8u : 0u) << count;
        EXPECT_EQ(fresh->getTransportState() != 0, count >= 3) << count;
    }
}

TEST_F(AmpCommon, DeviceNameRepliesNameTheServer) {
    auto client = make(5, "Vtr1");
    // The byte at index 4 is the name's length, here 250, and the name follows it. The name is
    // kept to its first 199 characters.
    std::vector<uint8_t> reply = {0x82, 0x2C, 0x00, 0xFB, 250};
    reply.insert(reply.end(), 250, 'a');
    EXPECT_TRUE(client->acceptDeviceName(reply.data(), int(reply.size())));
    EXPECT_EQ(client->getServerName(), std::string(199, 'a'));

    // The length byte claims 9 characters but only 4 follow, so the name ends with the reply.
    const std::vector<uint8_t> cut = {0x82, 0x2C, 0x00, 0x05, 9, 'D', 'i', 's', 'k'};
    EXPECT_TRUE(client->acceptDeviceName(cut.data(), int(cut.size())));
    EXPECT_EQ(client->getServerName(), "Disk") << "never past the reply";
    const std::vector<uint8_t> other = {0x82, 0x2D, 0x00, 0x01, 1, 'X'};
    EXPECT_FALSE(client->acceptDeviceName(other.data(), int(other.size())));
    // Four bytes end just before the length byte, so the reply is refused. Neither refused reply
    // changes the name already stored.
    EXPECT_FALSE(client->acceptDeviceName(cut.data(), 4));
    EXPECT_EQ(client->getServerName(), "Disk");
}

// Modes 1 and 3 ask with 1 and mode 2 with 2, here with device type 4. In the other rows the
// device type decides: 3, 4 and 5 give 12, while 0, 2 and 6 give 4.
TEST_F(AmpCommon, TimecodeRequestByteByModeAndDeviceType) {
    auto client = make(5, "Vtr1");
    const struct {
        uint32_t mode;
        uint16_t deviceType;
        uint16_t byte;
    } cases[] = {{1, 4, 1}, {3, 4, 1}, {2, 4, 2}, {4, 0, 4}, {4, 3, 12}, {8, 5, 12},
                 {7, 4, 12}, {8, 6, 4}, {0, 4, 12}, {5, 2, 4}};
    for (const auto& c : cases) {
        client->setModes(c.mode, c.deviceType);
        // The same client goes through all rows, so the byte has to follow the new modes at each
        // connect and keep nothing from the row before.
        client->connectToServer();
        EXPECT_EQ(client->timecodeRequestByte(), c.byte) << c.mode << " " << c.deviceType;
    }
}

TEST_F(AmpCommon, ClientsOfOneServerShareTwoGangIdentifiers) {
    auto first = make(1, "Vtr1", "Disk");
    auto second = make(2, "Vtr2", "Disk");
    auto third = make(3, "Vtr3", "Disk");
    auto other = make(4, "Vtr1", "Tape");
    for (auto* c : {first.get(), second.get(), other.get()}) c->setSupported(true);
    EXPECT_EQ(first->getGangInfo(), 1);
    EXPECT_EQ(second->getGangInfo(), 1);
    EXPECT_EQ(other->getGangInfo(), 2);
    EXPECT_EQ(first->allocateGangId(), 1);
    EXPECT_EQ(second->allocateGangId(), 2);
    // Both identifiers of the server are taken, and 0 means that none was free.
    EXPECT_EQ(third->allocateGangId(), 0);
    first->releaseGangId(1);
    // Identifier 7 was never handed out. Releasing it has no effect and is not reported, and the
    // next allocation gets the 1 released before it.
    first->releaseGangId(7);
    EXPECT_EQ(third->allocateGangId(), 1);
    EXPECT_TRUE(report.texts().empty());

    // Unsupported ganging: the server number is withheld and identifier 0
    // queued. A nameless server gets number 0.
    EXPECT_EQ(third->getGangInfo(), 0);
    EXPECT_EQ(third->queuedCommands(), 1u);
    // No send task has been started, so the queued command runs only here, on the test's own
    // thread.
    third->pass();
    EXPECT_EQ(third->calls(), Texts{"sendGangId 0"});
    auto nameless = make(9, "Vtr4");
    auto alsoNameless = make(10, "Vtr5");
    nameless->setSupported(true);
    alsoNameless->setSupported(true);
    EXPECT_EQ(nameless->getGangInfo(), 0);
    EXPECT_EQ(alsoNameless->getGangInfo(), 0);
    // Two nameless clients asked, but only the first one, machine 9, is reported.
    EXPECT_EQ(report.texts(), (Texts{"4 AMP Protocol Client I/F (3): Server ganging not supported on server 'Disk'.",
                                     "4 AMP Protocol Client I/F (9): No server name"}));
}

TEST_F(AmpCommon, DestroyedClientsLeaveTheRegistryAndUnregisteredOnesLeaveItAlone) {
    auto first = make(1, "Vtr1", "Disk");
    auto second = make(2, "Vtr2", "Disk");
    first->setSupported(true);
    EXPECT_EQ(first->getGangInfo(), 1);
    EXPECT_EQ(second->allocateGangId(), 1);
    {
        // Construction and naming alone do not register a client. When this one is destroyed, the
        // entry for its server name must stay, with its number 1 and the clients that did
        // register.
        auto neverRegistered = make(3, "Vtr3", "Disk");
        EXPECT_FALSE(neverRegistered->isRegistered());
    }
    EXPECT_EQ(CAMPServerRegistration::serverCount(), 1u);
    EXPECT_EQ(first->getGangInfo(), 1);

    // The destroyed channel 2 is no longer found: the ganged cue reaches
    // no freed client and waits for nobody.
    second.reset();
    // Bit 1 of the mask stands for channel 2, whose client has just been destroyed.
    first->setMask(0x02);
    first->setPositionFields(20);
    EXPECT_TRUE(first->gangCue());
    // The cue position is half the field count: 20 fields give 10, and below 61 give 30 with the
    // remainder dropped.
    EXPECT_EQ(first->calls(), Texts{"sendCue 10 0"});
    // The last registered client takes the server's entry with it.
    first.reset();
    EXPECT_EQ(CAMPServerRegistration::serverCount(), 0u);
}

TEST_F(AmpCommon, GangCueQueuesTheGangedChannelsAndWaitsForThem) {
    // Declared before the clients so that it outlives them.
    SteppedFields fields;
    auto own = make(1, "Vtr1", "Disk");
    auto ganged = make(2, "Vtr2", "Disk");
    auto notInMask = make(3, "Vtr3", "Disk");
    for (auto* c : {own.get(), ganged.get(), notInMask.get()}) c->allocateGangId();
    own->setMask(0x03);  // itself and channel 2
    own->setPositionFields(61);
    ganged->setPositionFields(400);

    // The ganged client finishes its cue: success.
    auto done = std::async(std::launch::async, [&] { return own->gangCue(); });
    // A pass made before the cue is queued would find nothing to run, and the wait would go on.
    ASSERT_TRUE(waitFor([&] { return ganged->queuedCommands() == 1; }));
    EXPECT_TRUE(ganged->gangedCuePending());
    EXPECT_EQ(notInMask->queuedCommands(), 0u);
    ganged->pass();
    EXPECT_TRUE(done.get());
    EXPECT_EQ(own->calls(), Texts{"sendCue 30 0"});
    EXPECT_EQ(ganged->calls(), Texts{"sendCue 200 0"});

    // It does not within 60 fields: failure at the 60th.
    auto late = std::async(std::launch::async, [&] { return own->gangCue(); });
    // The timer has to be pending before any field is stepped, as earlier fields would not count
    // towards its 60.
    ASSERT_TRUE(waitFor([&] { return pendingFieldTimers() == 1; }));
    fields.step(59);
    EXPECT_EQ(pendingFieldTimers(), 1u) << "still waiting";
    fields.step(1);
    EXPECT_FALSE(late.get());
    // The failed wait does not withdraw the cue: no pass ran on the ganged client, so it is still
    // pending there.
    EXPECT_TRUE(ganged->gangedCuePending());
}

TEST_F(AmpCommon, WaitForGangIdAsksUntilTheServerReportsIt) {
    SteppedFields fields;
    auto client = make(1, "Vtr1", "Disk");
    client->gangAnswer = 5;
    EXPECT_TRUE(client->waitForGangId(5));
    EXPECT_EQ(client->count("sendGangStatusRequest"), 1u);
    EXPECT_EQ(pendingFieldTimers(), 0u) << "the timer was cancelled";

    client->gangAnswer = 0;
    auto wait = std::async(std::launch::async, [&] { return client->waitForGangId(5); });
    // The count still includes the request of the first wait, so 3 means that this wait has asked
    // at least twice without getting identifier 5. Only then do the 60 fields pass that end it.
    ASSERT_TRUE(waitFor([&] { return client->count("sendGangStatusRequest") >= 3; }));
    fields.step(60);
    EXPECT_FALSE(wait.get());
}

}  // namespace
