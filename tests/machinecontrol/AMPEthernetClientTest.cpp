// The AMP Ethernet client against a channel model: its connection over TCP
// (texts, posts, flags, descriptors), the traced exchange, the polls, the
// transport, cue and folder commands with their status waits, and the clip
// and folder lists with the current names, in memory.
#include "machinecontrol/amp/AMPEthernetClient.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hal/MainHal.h"
#include "hal/ReferenceStatus.h"
#include "machinecontrol/amp/AMPClipName.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "peers/AmpChannelModel.h"
#include "peers/AmpEthernetMemory.h"
#include "peers/FakeAmpServer.h"
#include "peers/RecordingReport.h"
#include "peers/TestEthernetClient.h"
#include "tests/support/TestSupport.h"

namespace {

using amptest::AmpChannelModel;
using amptest::TestEthernetClient;
using Texts = std::vector<std::string>;

// The tests use this mask as kAll & ~0x3F, which is 0xC0: bits 6 and 7 stay on, while bits 0 to 5,
// which trace the exchanged commands and replies, are off. The texts that a command itself reports
// can then be compared without traced exchanges among them.
constexpr uint32_t kAll = 0xFF;

// The count includes the "." and ".." entries and the descriptor that opendir itself holds, so it
// is not the true number of open files. That surplus is the same on each call, so two results can
// be compared with each other. If the directory can't be opened the result is 0.
int openDescriptors() {
    int count = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++count;
        closedir(d);
    }
    return count;
}

// Matches a whole text, so a caller has to give the level digit and the "AMP Ethernet Client (5):
// " prefix as well.
bool contains(const Texts& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// ---- over TCP ----

class AmpEthernetTcp : public ::testing::Test {
protected:
    // Members are initialised in the order they are declared: map is built from own, and settings
    // takes its pointer from map. Moving any of the three above the one it needs would read an
    // unconstructed string.
    std::string own = amptest::ownLoopback();
    std::string map = "10.0.0.50=" + own;
    testsupport::SettingsGuard settings{{"address_map", map.c_str()}};
    // Bit 6 alone lets the "Connected to AMP Server" text through and leaves the exchange tracing
    // of bits 0 to 5 off.
    std::atomic<uint32_t> trace{1u << 6};
    amptest::RecordingReport report;
    // Shared, because the handler installed by serve() keeps its own reference to the model.
    std::shared_ptr<AmpChannelModel> model = std::make_shared<AmpChannelModel>();

    // Each client over TCP starts the socket library once.
    void TearDown() override {
        // Runs after the test body has returned, so the clients held in its local variables are
        // already destroyed when the library is released. The number of cleanups has to equal the
        // number of clients made, which is why tests create them through tcpClient().
        for (int i = 0; i < clients; ++i) ws::WSACleanup();
    }
    int clients = 0;
    std::unique_ptr<TestEthernetClient> tcpClient(const char* address, CReportInterface* texts) {
        ++clients;
        return std::make_unique<TestEthernetClient>(&trace, ws::inet_addr(address), texts);
    }
    // The handler captures the pointer at the time of the call. Later changes made through model,
    // such as a new deviceType or a queued reply, reach the server, but assigning another object
    // to model would not. The ASSERT returns from this helper alone; the calling test goes on.
    void serve(amptest::FakeAmpServer& server) {
        ASSERT_TRUE(server.bound());
        server.respond([m = model](const std::string& line) { return m->reply(line); });
    }
};

// Device type 4 makes the client ask for timecode with 610C0c, and type 1 with 610C04. On the wire
// the four digits after the verb count the characters that follow: CMDS0006 precedes "610C0c",
// CRAT0007 precedes "204Vtr1", and STOP0000 has nothing after it.
TEST_F(AmpEthernetTcp, ConnectsAnnouncesOnceAndDerivesTheTimecodeRequest) {
    const struct {
        uint8_t deviceType;
        const char* timecodeRequest;
    } cases[] = {{4, "CMDS0006610C0c\n"}, {1, "CMDS0006610C04\n"}};
    for (const auto& c : cases) {
        amptest::FakeAmpServer server(own);
        serve(server);
        model->deviceType = c.deviceType;
        amptest::RecordingReport texts;
        auto made = tcpClient("10.0.0.50", &texts);
        TestEthernetClient& client = *made;
        client.connectToServer();
        EXPECT_TRUE(client.serverConnected() && client.channelOpen());
        client.sendTimecodeRequest();
        // Connecting opens the channel with CRAT and then asks for the device type with 0011. That
        // answer has to be in before the timecode request, whose last byte depends on it.
        EXPECT_EQ(server.requests(), (Texts{"CRAT0007204Vtr1\n", "CMDS00040011\n", c.timecodeRequest}));
        // A second connect closes first and does not announce again.
        client.connectToServer();
        // Three requests from before, then STOP, CRAT and the device type request again, which
        // makes six.
        const Texts requests = server.requests();
        ASSERT_EQ(requests.size(), 6u);
        EXPECT_EQ(requests[3], "STOP0000\n");
        EXPECT_EQ(requests[4], "CRAT0007204Vtr1\n");
        EXPECT_EQ(texts.texts(), Texts{"2 AMP Ethernet Client (5): Connected to AMP Server - srv:Vtr1"});
        // The posts, unlike the report text, are made on each change: connected, disconnected by
        // the second connect, connected again.
        EXPECT_EQ(client.posts(), (Texts{"Connected to AMP Server", "Disconnected from AMP Server",
                                         "Connected to AMP Server"}));
        client.disconnectFromServer();
        EXPECT_FALSE(client.serverConnected() || client.channelOpen());
        // The count is taken after the first disconnect, so the second one must add no STOP, and
        // the posts stay at four: two connects and two disconnects.
        const size_t sent = server.requests().size();
        client.disconnectFromServer();
        EXPECT_EQ(server.requests().size(), sent) << "nothing to close";
        EXPECT_EQ(client.posts().size(), 4u);
    }
}

TEST_F(AmpEthernetTcp, ConnectionFailuresLeaveNoSocketAndSayWhy) {
    const std::string videoServer = "4 AMP Ethernet Client(5): Error connecting to Video Server. ErrNo:-1";
    const std::string could = "4 AMP Ethernet Client (5): Could not connect to the Server. ";
    // The error number tells the failures apart and is carried through the texts: a channel reply
    // of 1111 gives -2, while 2222 and a server that never accepts both give -1. Only the silent
    // case names the Video Server, since there the TCP connection itself fails.
    const struct {
        const char* name;
        const char* address;
        const char* channelReply;  // null: no server there
        int result;
        Texts texts;
    } cases[] = {
        // Never accepted (2 s): the listener's backlog is full.
        {"silent", "10.0.0.50", nullptr, -1,
         {videoServer, "4 AMP Ethernet Client(5): Error connecting AMP channel srv:Vtr1:. ErrNo:-1", could}},
        {"1111", "10.0.0.50", "1111", -2,
         {"4 AMP Ethernet Client(5): Error connecting to AMP Server. ErrNo:-2",
          "4 AMP Ethernet Client(5): Error connecting AMP channel srv:Vtr1:. ErrNo:-2", could}},
        {"2222", "10.0.0.50", "2222", -1,
         {"4 AMP Ethernet Client(5): Error connecting to AMP Server. ErrNo:-1",
          "4 AMP Ethernet Client(5): Error connecting AMP channel srv:Vtr1:. ErrNo:-1", could}},
    };
    for (const auto& c : cases) {
        // Without a channel reply the server listens with a backlog of 0 and accepts nothing; the
        // eight filler connections then use up the queue, so the client's own attempt is left
        // hanging.
        amptest::FakeAmpServer server(own, c.channelReply ? 4 : 0, c.channelReply != nullptr);
        ASSERT_TRUE(server.bound());
        std::vector<int> filler;
        if (c.channelReply)
            server.script({{c.channelReply, "", 0, false}});
        else
            for (int i = 0; i < 8; ++i) filler.push_back(amptest::connectWithoutWaiting(own));
        // Counted once the server and the fillers have their descriptors, so a difference later
        // can come only from what the client opened.
        const int before = openDescriptors();
        amptest::RecordingReport texts;
        {
            auto made = tcpClient(c.address, &texts);
            TestEthernetClient& client = *made;
            client.connectToServer();
            EXPECT_FALSE(client.serverConnected()) << c.name;
            EXPECT_FALSE(client.channelOpen()) << c.name;
            // A failed connect raises bit 20 of the status word.
            EXPECT_NE(client.getStatusWord() & (1u << 20), 0u) << c.name;
            EXPECT_EQ(client.posts(), Texts{"Failed to connect to AMP Server"}) << c.name;
            // Checked while the client still exists, so it is the failed connect that has to close
            // the socket and not the destructor. The wait allows for descriptors that are closed a
            // little later.
            EXPECT_TRUE(amptest::waitFor([&] { return openDescriptors() == before; })) << c.name;
        }
        const Texts got = texts.texts();
        // The socket's own texts come between.
        Texts mine;
        // Keeps the client's own texts in their order, so the comparison still covers sequence and
        // number.
        for (const std::string& t : got)
            if (t.find("AMP Ethernet Client") != std::string::npos) mine.push_back(t);
        EXPECT_EQ(mine, c.texts) << c.name;
        for (int s : filler) ::close(s);
    }
}

TEST_F(AmpEthernetTcp, AStopRefusedIsTriedTwiceThenTheSocketCloses) {
    amptest::FakeAmpServer server(own);
    serve(server);
    auto made = tcpClient("10.0.0.50", &report);
    TestEthernetClient& client = *made;
    client.connectToServer();
    // One refusal is queued for each of the two tries. With a single entry the second STOP would
    // get the model's normal answer and the disconnect would succeed.
    model->queue("STOP", "1111");
    model->queue("STOP", "1111");
    client.disconnectFromServer();
    const Texts requests = server.requests();
    EXPECT_EQ(Texts(requests.end() - 2, requests.end()), (Texts{"STOP0000\n", "STOP0000\n"}));
    const Texts texts = report.texts();
    // Each refused try reports its own error, so exactly two equal texts are expected.
    EXPECT_EQ(std::count(texts.begin(), texts.end(),
                         "4 AMP Ethernet Client(5): Error disconnecting from AMP Server. ErrNo:-2"),
              2);
    EXPECT_FALSE(contains(texts, "4 AMP Ethernet Client(5): Error disconnecting channel  srv:Vtr1: ErrNo:-2"))
        << "the socket's close succeeded: the last result is 0";
    EXPECT_TRUE(client.channelOpen()) << "a refused stop leaves the flag for the next try";
    EXPECT_FALSE(client.serverConnected());
}

// ---- in memory ----

using AmpEthernetMemory = amptest::AmpEthernetMemory;

// A command can belong to more than one class. 612003 is traced both as control and as status
// request, control first, while 2001 yields one text though bits 5 and 1 are both on. 610C04 is
// timecode only: with bit 5 also set, no control text appears.
TEST_F(AmpEthernetMemory, TracesByClassAndCountsMisses) {
    const struct {
        const char* command;
        uint32_t bits;
        Texts texts;
    } cases[] = {
        {"612003", (1u << 5) | (1u << 1),
         {"2 AMP Ethernet Client (5): Sent control: '612003'", "2 AMP Ethernet Client (5): Sent status request: '612003'"}},
        {"612003", (1u << 4) | (1u << 0),
         {"2 AMP Ethernet Client (5): Received control response: '7320002001'",
          "2 AMP Ethernet Client (5): Received status response: '7320002001'"}},
        {"610C04", (1u << 3) | (1u << 2) | (1u << 5),
         {"2 AMP Ethernet Client (5): Sent timecode request: '610C04'",
          "2 AMP Ethernet Client (5): Received timecode response: '740400000000'"}},
        {"2001", (1u << 5) | (1u << 1), {"2 AMP Ethernet Client (5): Sent control: '2001'"}},
    };
    for (const auto& c : cases) {
        amptest::RecordingReport texts;
        client->setReport(&texts);
        // The client reads the trace word at the time of the exchange, so storing new bits here
        // takes effect without making a new client.
        trace = c.bits;
        int length = 0;
        uint8_t* reply = nullptr;
        ASSERT_EQ(client->executeCommand(int(std::strlen(c.command)), c.command, &length, &reply), 0);
        // The reply comes back as an array that the caller owns, so each successful executeCommand
        // has to be paired with delete[].
        delete[] reply;
        EXPECT_EQ(texts.texts(), c.texts) << c.command;
    }
    // The last local report went out of scope with the loop, so the client must be pointed back at
    // the fixture's report before it sends again.
    client->setReport(&report);
    // An empty queued reply plays the part of a missing response, and each entry is used once. Two
    // stops therefore raise the counter to 2, and the third, answered normally, sets it back to 0
    // rather than lowering it by one.
    model->queue("2000", "");
    model->queue("2000", "");
    client->sendStop();
    client->sendStop();
    EXPECT_EQ(client->missedResponses(), 2u);
    client->sendStop();
    EXPECT_EQ(client->missedResponses(), 0u);
}

TEST_F(AmpEthernetMemory, StatusSenseReadsMissingBytesAsZero) {
    // After the header 7220 the reply has just two data bytes, 00 and 01. The state is worked out
    // from 01 and the byte after it, which isn't there and counts as 00.
    model->queue("61200f", "722000" "01");
    client->sendStatusSense();
    EXPECT_EQ(sent(), Texts{"61200f"});
    EXPECT_EQ(client->getTransportState(), serialpacket::transportState(0x01, 0x00));
    model->queue("61200f", "");
    client->sendStatusSense();
    EXPECT_EQ(errors().back(), "4 AMP Ethernet Client (5): Status - Error executing command ErrNo:'-5'");
}

TEST_F(AmpEthernetMemory, TimecodeRepliesAtBothRatesWithTheClipWrap) {
    // The reference rate is global to the process, so it is put back at the end; otherwise later
    // tests would run at the rate of the last case.
    const uint32_t saved = gReferenceRate.load();
    const struct {
        uint32_t fieldRate;
        // Packed decimal digits with flags in the spare high bits. In 05900000 the seconds byte
        // 0x90 is 0x80 plus 10 seconds, so at 30 the count is 2 * 305 + 1 = 611 fields. In
        // 45100000 the frames byte 0x45 is 0x40, the drop-frame flag, plus 5 frames.
        const char* digits;  // ff ss mm hh
        uint32_t start, duration;
        uint32_t rate, dropFrame;
        // Here fields is the count the client keeps, and position is the one handed to the owner
        // after the clip wrap. A value of -1 leaves that check out.
        int32_t fields, position;
        bool asksClip;
    } cases[] = {
        // 00:00:10:05 at 30, field bit in the seconds byte.
        {60, "05900000", 0, 0, 30, 0, 2 * (10 * 30 + 5) + 1, 2 * (10 * 30 + 5) + 1, false},
        {60, "45100000", 0, 0, 30, 1, -1, -1, false},
        // At 50 the rate becomes 25 (asking the clip again) and the hours byte holds the field bit.
        {50, "05100080", 0, 0, 25, 0, 2 * (10 * 25 + 5) + 1, 2 * (10 * 25 + 5) + 1, true},
        // 00:00:32:00 at 25 is 1600 fields, wrapped into 1000 + 500.
        {50, "00320000", 1000, 500, 25, 0, 1600, 1100, false},
    };
    for (const auto& c : cases) {
        gReferenceRate.store(c.fieldRate);
        // Declared before the client, which holds its address, so that it is destroyed after it.
        CSourceMachine owner(nullptr, 5, "srv", "Vtr1", "", 0, 4, 6);
        TestEthernetClient one(&trace, std::make_unique<amptest::ModelSocket>(model), &report, &owner);
        // With the rate already at 25 the reply changes nothing, so no clip request follows. A
        // change of rate would bring out A016, as in the case before.
        if (c.fieldRate == 50 && !c.asksClip) one.setRate(25, 0);
        one.setClipRange(c.start, c.duration);
        model->timecode = c.digits;
        // The call returns the commands recorded since the previous call and moves past them; here
        // it discards whatever construction and setup sent.
        sent();
        one.sendTimecodeRequest();
        const CTimecode now = one.currentTimecode();
        EXPECT_EQ(now.mRate, c.rate) << c.digits;
        EXPECT_EQ(now.mDropFrame, c.dropFrame) << c.digits;
        if (c.fields >= 0) { EXPECT_EQ(now.mFieldCount, c.fields) << c.digits; }
        // In the last case the client keeps 1600 fields, but the owner gets 1100: 1600 lies beyond
        // the range from 1000 to 1500, and one duration of 500 is taken off.
        if (c.position >= 0) { EXPECT_EQ(owner.getTimecode().mFieldCount, c.position) << c.digits; }
        EXPECT_EQ(contains(sent(), "A016"), c.asksClip) << c.digits;
    }
    gReferenceRate.store(saved);
}

TEST_F(AmpEthernetMemory, CommandsGoOutAsTheirTextsWithTheirEntryTexts) {
    trace = kAll & ~0x3Fu;
    client->setClipRange(0, 3000);  // mClipEnd 3000 fields
    // The first status poll then finds the operation finished, so each waiting command is followed
    // by exactly one status request.
    model->busyPolls = 0;
    // Times go out as frames, seconds, minutes, hours: frame 90 at 30 is 3 seconds, 00030000. A
    // cue beyond the clip goes to its end, 3000 fields or 50 seconds. For shuttle, speed 1.0 gives
    // 40 and ten times that gives 60, an addition of 0x20, while 0 gives 00. In the folder command
    // 0004 is the length of "news" and 0006 counts that length word plus the four characters.
    const struct {
        std::function<void(TestEthernetClient&)> run;
        Texts commands;
        const char* entry;
    } cases[] = {
        {[](TestEthernetClient& c) { c.sendPlay(); }, {"2001"}, "Play Clip"},
        {[](TestEthernetClient& c) { c.sendRecord(); }, {"2002"}, "Record"},
        {[](TestEthernetClient& c) { c.sendStop(); }, {"2000"}, "Stop"},
        {[](TestEthernetClient& c) { c.sendFastForward(); }, {"2010"}, "Fast Forward"},
        {[](TestEthernetClient& c) { c.sendRewind(); }, {"2020"}, "Rewind"},
        {[](TestEthernetClient& c) { c.sendShuttleForward(1.0f); }, {"211340"}, "Shuttle"},
        {[](TestEthernetClient& c) { c.sendShuttleForward(0.0f); }, {"211300"}, "Shuttle"},
        {[](TestEthernetClient& c) { c.sendShuttleReverse(10.0f); }, {"212360"}, "Shuttle Reverse"},
        {[](TestEthernetClient& c) { c.sendVariablePlayForward(1.0f); }, {"211240"}, "Variable Play Forward"},
        {[](TestEthernetClient& c) { c.sendVariablePlayReverse(1.0f); }, {"212240"}, "Variable Play Reverse"},
        {[](TestEthernetClient& c) { c.setTimecodeModeValue(2), c.sendTimecodeMode(); }, {"413602"},
         "Set Timecode Mode"},
        {[](TestEthernetClient& c) { c.setTimecodeModeValue(8), c.sendTimecodeMode(); }, {"413601"},
         "Set Timecode Mode"},
        {[](TestEthernetClient& c) { c.setTimecodeModeValue(3), c.sendTimecodeMode(); }, {"413600"},
         "Set Timecode Mode"},
        {[](TestEthernetClient& c) { c.sendCue(90, 0); }, {"243100030000", "612003"}, "Cue Clip"},
        {[](TestEthernetClient& c) { c.sendCue(0, 0); }, {"2031", "612003"}, "Cue Clip"},
        {[](TestEthernetClient& c) { c.sendCue(0xFFFFFFFFu, 0); }, {"243100500000", "612003"}, "Cue Clip"},
        {[](TestEthernetClient& c) { c.sendCueToMarkIn(90); }, {"4041", "441400030000", "612003"},
         "Cue Clip to mark-in"},
        {[](TestEthernetClient& c) { c.sendSetFolder("news"); }, {"A20E000600046e657773", "612001"}, "Set Folder"},
        {[](TestEthernetClient& c) { c.sendEject(); }, {"200f", "612001"}, "Eject"},
        {[](TestEthernetClient& c) { c.sendGangStatusRequest(); }, {"A033"}, "Get Gang Status"},
        {[](TestEthernetClient& c) { c.sendGangInfoRequest(); }, {"A035"}, "Get Gang Info"},
        {[](TestEthernetClient& c) { c.sendDeviceNameRequest(); }, {"A02C"}, "Get Device Name"},
    };
    for (const auto& c : cases) {
        amptest::RecordingReport texts;
        client->setReport(&texts);
        sent();
        c.run(*client);
        EXPECT_EQ(sent(), c.commands) << c.entry;
        ASSERT_FALSE(texts.texts().empty()) << c.entry;
        // The entry text has to be the first one, ahead of anything the command reports later.
        EXPECT_EQ(texts.texts().front(), std::string("2 AMP Ethernet Client (5): ") + c.entry);
    }
    client->setReport(&report);
    // Replies that the gang and name requests read.
    model->queue("A033", "813305");
    model->queue("A035", "83350000");
    client->sendGangStatusRequest();
    client->sendGangInfoRequest();
    client->sendDeviceNameRequest();
    EXPECT_EQ(client->reportedGangId(), 5);
    EXPECT_EQ(client->gangInfo(), 3);
    EXPECT_EQ(client->getServerName(), "srv");
    // A failed command names its operation.
    model->queue("2000", "");
    client->sendStop();
    EXPECT_EQ(errors().back(), "4 AMP Ethernet Client (5): Stop - Error executing command ErrNo:'-5'");
}

// Runs each waiting operation against three outcomes. Completion and time-out count alike as an
// end, and neither reports a text; only a failed poll is reported, and it leaves the state that
// depends on the end unchanged.
TEST_F(AmpEthernetMemory, StatusWaitsCompleteTimeOutOrFail) {
    amptest::SteppedFields fields;
    client->fields = &fields;
    // The field counter is advanced by the client's pauses instead of real time, ten fields a
    // pause, so the time-out is reached without waiting for it.
    client->fieldsPerPause = 10;
    enum Outcome { kThirdPoll, kNever, kPollFails };
    const struct {
        const char* name;
        std::function<void(TestEthernetClient&)> run;
        const char* pollError;
    } operations[] = {
        {"eject", [](TestEthernetClient& c) { c.sendEject(); }, "Eject status"},
        {"cue", [](TestEthernetClient& c) { c.sendCue(90, 0); }, "Status 1"},
        {"cue to mark-in", [](TestEthernetClient& c) { c.sendCueToMarkIn(90); }, "Status 1"},
        {"set folder", [](TestEthernetClient& c) { c.sendSetFolder("news"); }, "Status 1"},
    };
    for (const auto& op : operations)
        for (Outcome outcome : {kThirdPoll, kNever, kPollFails}) {
            const std::string what = std::string(op.name) + " " + std::to_string(outcome);
            model = std::make_shared<AmpChannelModel>();
            // Two busy answers make the third poll the last. The value 1 << 30 is more than the
            // wait can use up, so there the time-out ends it, or the failure set for the second
            // poll.
            model->busyPolls = outcome == kThirdPoll ? 2 : 1 << 30;
            model->failPollAt = outcome == kPollFails ? 2 : 0;
            // The model was replaced, so a client tied to the new one is needed, and its field
            // counter and step have to be set again.
            client = make();
            client->fields = &fields;
            client->fieldsPerPause = 10;
            // Starts with the cue pending, so that the check below can tell a cue that ended,
            // which clears it, from one whose poll failed.
            client->setArmed(0, 0, true, 2, 0);
            mSeen = 0;
            amptest::RecordingReport texts;
            client->setReport(&texts);
            op.run(*client);
            const int polls = model->polls();
            if (outcome == kThirdPoll) { EXPECT_EQ(polls, 3) << what; }
            // At ten fields a pause, 29 polls lie about 280 fields apart from first to last; the
            // lower bound leaves room for the exact poll at which the wait gives up.
            if (outcome == kNever) { EXPECT_GE(polls, 29) << what; }
            if (outcome == kPollFails) {
                EXPECT_EQ(polls, 2) << what;
                EXPECT_EQ(texts.texts(), Texts{std::string("4 AMP Ethernet Client (5): ") + op.pollError +
                                               " - Error executing command ErrNo:'-5'"})
                    << what;
            } else {
                EXPECT_TRUE(texts.texts().empty()) << what;
            }
            EXPECT_FALSE(client->waitTimerPending()) << what;
            const bool ended = outcome != kPollFails;
            EXPECT_TRUE(client->clipReportEnabled()) << what;
            // Only a set folder whose poll failed leaves the folder reports off. The clip reports
            // come back on in all cases, even after a failed poll.
            EXPECT_EQ(client->folderReportEnabled(), std::string(op.name) != "set folder" || ended) << what;
            if (std::string(op.name) == "cue") { EXPECT_EQ(client->cuePending(), !ended) << what; }
            if (std::string(op.name) == "cue to mark-in") {
                // Marks are held in frames and the timecode in fields, so a cue to mark-in at 90
                // that ended shows 90 here and 180 in the timecode.
                EXPECT_EQ(client->inPoint(), ended ? 90u : 0u) << what;
                EXPECT_EQ(client->currentTimecode().mFieldCount, ended ? 180 : 0) << what;
            }
        }
    // A refused eject leaves the clip reports off.
    client->setReport(&report);
    model->queue("200f", "");
    client->sendEject();
    EXPECT_FALSE(client->clipReportEnabled());
}

TEST_F(AmpEthernetMemory, AFolderNameTooLongIsRefusedWithNothingSent) {
    // 93 characters is the longest name accepted. Its command has 12 hex digits for the command
    // and the two length words, then two digits per character: 12 + 186 = 198.
    const std::string longest(93, 'f'), tooLong(94, 'f');
    model->busyPolls = 0;
    client->sendSetFolder(longest.c_str());
    EXPECT_EQ(sent().front().size(), 12u + 2 * 93);
    client->sendSetFolder(tooLong.c_str());
    EXPECT_TRUE(sent().empty());
    // The refusal comes before the folder reports are switched off, so nothing has to switch them
    // back on.
    EXPECT_TRUE(client->folderReportEnabled());
    EXPECT_EQ(errors(), Texts{"4 AMP Ethernet Client (5): Folders - Error executing command ErrNo:'-6'"});
}

// With a cue pending, play cues first at the last frame of the range, 99 of 0 to 100, but not at
// 98. Rewind does so at the in point, and shuttle forward even at frame 10. The cue goes to the
// current frame: 09030000 is 3 * 30 + 9 = 99.
TEST_F(AmpEthernetMemory, AMoveFromTheEndOfAnArmedRangeCuesFirst) {
    model->busyPolls = 0;
    const struct {
        std::function<void(TestEthernetClient&)> run;
        uint32_t in, out;
        bool pending;
        int32_t frame;
        Texts commands;
    } cases[] = {
        {[](TestEthernetClient& c) { c.sendPlay(); }, 0, 100, true, 99, {"243109030000", "612003", "2001"}},
        {[](TestEthernetClient& c) { c.sendPlay(); }, 0, 100, true, 98, {"2001"}},
        {[](TestEthernetClient& c) { c.sendPlay(); }, 0, 100, false, 99, {"2001"}},
        {[](TestEthernetClient& c) { c.sendRewind(); }, 50, 0, true, 50, {"243120010000", "612003", "2020"}},
        {[](TestEthernetClient& c) { c.sendShuttleForward(1.0f); }, 0, 100, true, 10,
         {"243110000000", "612003", "211340"}},
        {[](TestEthernetClient& c) { c.sendShuttleReverse(1.0f); }, 0, 100, true, 10, {"212340"}},
    };
    for (const auto& c : cases) {
        // Armed anew for each case, because a cue that ends clears the pending flag. The position
        // is given in fields, hence twice the frame.
        client->setArmed(c.in, c.out, c.pending, 2, 2 * c.frame);
        sent();
        c.run(*client);
        EXPECT_EQ(sent(), c.commands) << c.commands.back() << " at " << c.frame;
    }
}

TEST_F(AmpEthernetMemory, ClipListsOfAnySize) {
    // A026 opens the fetch, A2140000 brings one name, and A115 asks for the rest, at most 8 at a
    // time. With 20 clips, 19 remain: 8, 8 and 3. An empty list stops after A026.
    const struct {
        size_t count;
        const char* folder;
        Texts commands;
    } cases[] = {
        {0, "", {"A026"}},
        {1, "", {"A026", "A2140000"}},
        {20, "news", {"A026", "A2140000", "A11508", "A11508", "A11503"}},
        {260, "", {}},
    };
    for (const auto& c : cases) {
        model->clips.clear();
        for (size_t i = 0; i < c.count; ++i) model->clips.push_back("clip" + std::to_string(i));
        client->setCurrentFolder(c.folder);
        // A leftover entry shows that the fetch replaces the list, also when there are no clips
        // and the result is empty.
        machine.setClipList({"old"});
        sent();
        client->sendFirstClipRequest();
        const Texts commands = sent();
        if (!c.commands.empty()) { EXPECT_EQ(commands, c.commands) << c.count; }
        // After the first name 259 remain, which takes 32 requests of 8 and one of 3, so 33 follow
        // the two opening commands.
        if (c.count == 260) { EXPECT_EQ(commands.size(), 2u + 33u); }
        const Texts list = machine.getClipList();
        ASSERT_EQ(list.size(), c.count);
        if (c.count) { EXPECT_EQ(list.back(), (*c.folder ? std::string(c.folder) + "/" : "") + model->clips.back()); }
    }
    // The next clip: every name of the reply, one at a time.
    model->queue("A11501", "8a14" + amptest::entries({"x", "y"}));
    machine.setClipList({});
    client->setCurrentFolder("");
    client->sendNextClipRequest();
    EXPECT_EQ(machine.getClipList(), (Texts{"x", "y"}));
}

TEST_F(AmpEthernetMemory, BadClipRepliesEndTheFetchWithNothingHandedOn) {
    for (int i = 0; i < 20; ++i) model->clips.push_back("c" + std::to_string(i));
    // The first word, 4, covers the length word and two characters, but the name claims 50
    // characters. Reading it as announced would run past the end of the reply.
    const std::string past = "8a14" + amptest::word(4) + amptest::word(50) + "6161";
    const struct {
        const char* command;
        std::string reply;
        std::string error;  // empty: none
        // Counts the commands up to the point where the fetch stops. A full fetch of these 20
        // clips takes five, so 3 means that the first bad follow-up ended it.
        size_t exchanges;
    } cases[] = {
        {"A026", "1030", "Clip List 1 - Bad response:'0x10.30'", 1},
        {"A2140000", "8a15" + amptest::word(2) + amptest::word(0), "Clip List 2 - Bad response:'0x8A.15'", 2},
        {"A2140000", "8a14" + amptest::word(2) + amptest::word(0), "Clip List 2 - Bad length in response:'0x00.00'(0)",
         2},
        {"A2140000", "8a14" + amptest::word(2) + amptest::word(200), "Clip List 2 - Bad length in response:'0x00.C8'(200)",
         2},
        {"A11508", "8a15" + amptest::word(0), "Clip List 3 - Bad response:'0x8A.15'", 3},
        // A follow-up with no complete name: truncated, empty, too long.
        {"A11508", past, "", 3},
        {"A11508", "8a14" + amptest::word(0), "", 3},
        {"A11508", "8a14" + amptest::entries({std::string(100, 'n')}), "", 3},
    };
    for (const auto& c : cases) {
        machine.setClipList({"old"});
        model->queue(c.command, c.reply);
        sent();
        // Errors add up over the cases, so a case that expects none compares the count before and
        // after.
        const size_t before = errors().size();
        client->sendFirstClipRequest();
        EXPECT_EQ(sent().size(), c.exchanges) << c.reply;
        EXPECT_EQ(machine.getClipList(), Texts{"old"}) << c.reply;
        const Texts now = errors();
        if (c.error.empty())
            EXPECT_EQ(now.size(), before) << c.reply;
        else
            EXPECT_EQ(now.back(), "4 AMP Ethernet Client (5): " + c.error);
    }
}

TEST_F(AmpEthernetMemory, FolderListsUntilAReplyOtherThan82) {
    model->folders = {"a", std::string(199, 'b'), std::string(200, 'c'), std::string(201, 'd'), "e"};
    model->foldersPerReply = 2;
    // A reply that starts with 82 but holds no names does not end the list; the fetch asks again.
    // Names of up to 200 characters are kept, and the one of 201 is dropped without losing the "e"
    // after it.
    model->queue("A02B", "822b" + amptest::word(0));
    client->sendFirstFolderRequest();
    EXPECT_EQ(sent(), (Texts{"A02A", "A02B", "A02B", "A02B", "A02B"}));
    EXPECT_EQ(client->folderList(), (Texts{"a", std::string(199, 'b'), std::string(200, 'c'), "e"}));
    // A first folder too long or another reply adds nothing; the list goes on.
    model->queue("A02A", "802a");
    client->sendFirstFolderRequest();
    EXPECT_EQ(sent(), (Texts{"A02A", "A02B"}));
    // The names of the previous fetch must be gone too, so a new fetch starts from an empty list.
    EXPECT_TRUE(client->folderList().empty());
    // A server that answers 82 for ever is capped: on the send task, a
    // request queued behind the fetch goes out once the cap is reached.
    model->foldersPerReply = 0;
    client->connect();
    client->requestFirstFolder();
    client->requestCurrentFolder();
    auto count = [&] {
        const Texts c = model->commands();
        return std::count(c.begin(), c.end(), "A02B");
    };
    // A00F is the current folder request. Requests go out in order, so seeing it last proves that
    // the folder fetch before it has ended.
    EXPECT_TRUE(amptest::waitFor([&] { return model->commands().back() == "A00F"; }));
    // The count runs over the model's whole history: four A02B from the first fetch and one from
    // the second make the 5.
    EXPECT_EQ(count(), 5 + CAMPEthernetClient::kMaxFolderRequests);
    client.reset();
}

TEST_F(AmpEthernetMemory, CurrentFolderAndClipWithTheClipsRange) {
    trace = kAll & ~0x3Fu;
    model->folder = "news";
    client->sendCurrentFolderRequest();
    EXPECT_EQ(client->currentFolder(), "news");
    model->folder = "";
    client->sendCurrentFolderRequest();
    EXPECT_EQ(client->currentFolder(), "");
    EXPECT_TRUE(contains(report.texts(), "4 AMP Ethernet Client (5): Current Folder - No folder loaded."));
    // The lengths agree with each other: 202 is the length word plus 200 characters, and 400
    // digits are 200 bytes. The name is therefore refused for its length alone, and the folder set
    // before it stays.
    model->queue("A00F", "820f" + amptest::word(202) + amptest::word(200) + std::string(400, '6'));
    client->setCurrentFolder("kept");
    client->sendCurrentFolderRequest();
    EXPECT_EQ(client->currentFolder(), "kept");
    EXPECT_TRUE(contains(report.texts(), "4 AMP Ethernet Client (5): Current Folder - Folder length too long:'200'"));
    // The first byte is read as signed, so 0xF0 appears as -16 in the text. Unlike a name that is
    // too long, this reply clears the folder.
    model->queue("A00F", "f000");
    client->sendCurrentFolderRequest();
    EXPECT_EQ(client->currentFolder(), "");
    EXPECT_TRUE(
        contains(report.texts(), "4 AMP Ethernet Client (5): Current Folder - Error, unexpected return value:'-16'"));

    // 00:00:10:00 and 00:00:05:00 at 25.
    client->setRate(25, 0);
    client->setCurrentFolder("news");
    model->clip = "story";
    model->clipStart = "00100000";
    model->clipDuration = "00050000";
    sent();
    client->sendCurrentClipRequest();
    // The clip name goes out without its folder, which is added only to the stored name. In both
    // requests 0007 is the length word plus the five characters of "story".
    EXPECT_EQ(sent(), (Texts{"A016", "A21700070005" + amptest::hexOf("story"), "A22500070005" + amptest::hexOf("story")}));
    EXPECT_EQ(client->currentClip(), "news/story");
    // Ten seconds at 25 are 250 frames or 500 fields; the duration of 5 seconds adds 250 fields,
    // which puts the end at 750.
    EXPECT_EQ(client->clipStart(), 500u);
    EXPECT_EQ(client->clipEnd(), 750u);
    EXPECT_EQ(client->clipDurationFields(), 250u);
    model->clip = "";
    client->sendCurrentClipRequest();
    EXPECT_EQ(client->currentClip(), "");
    EXPECT_TRUE(contains(report.texts(), "4 AMP Ethernet Client (5): Current Clip - No clip loaded'"));
    // While a load or eject runs the clip is kept but not handed on.
    model->queue("A016", "f016");
    client->setCurrentClip("x");
    client->sendCurrentClipRequest();
    EXPECT_EQ(client->currentClip(), "x");
}

TEST_F(AmpEthernetMemory, DeviceTypeIsSignedAndNamesAreCutAt79) {
    model->deviceCode = 0xF0;
    model->deviceType = 0x05;
    client->sendDeviceTypeRequest();
    // The byte 0xF0 is extended with its sign to 16 bits, giving 0xFFF0. A byte below 0x80, such
    // as the type 0x05, keeps its value.
    EXPECT_EQ(client->deviceCode(), 0xFFF0);
    EXPECT_EQ(client->deviceType(), 5);
    const std::string longName(120, 's');
    auto named = make(longName.c_str());
    EXPECT_EQ(std::string(named->serverName()), longName.substr(0, 79));
}

TEST_F(AmpEthernetMemory, DestroyedWhileConnectedItDisconnectsAndLeavesTheServer) {
    // The registry is shared by the whole process, so the test compares with the count at its
    // start instead of expecting zero.
    const size_t servers = CAMPServerRegistration::serverCount();
    client->connect();
    // The connection is made in the background, so the channel must be seen open first; otherwise
    // the destructor might have nothing to stop.
    ASSERT_TRUE(amptest::waitFor([&] { return client->channelOpen(); }));
    // This is the call that enters the server in the registry; destroying the client has to take
    // it out again.
    client->allocateGangId();
    EXPECT_EQ(CAMPServerRegistration::serverCount(), servers + 1);
    client.reset();
    EXPECT_EQ(model->commands().back(), "STOP");
    EXPECT_EQ(CAMPServerRegistration::serverCount(), servers);
}

TEST(AmpClipName, SplitsAtSlashesSkippingEmptyTokens) {
    // The table keeps a pointer into this string, so it has to outlive the cases.
    const std::string longName(250, 'x');
    // The first two tokens count and a third is dropped. A slash makes the first token the folder
    // even when it is the only one: "/story" gives the folder "story" and an empty clip. A name
    // made of slashes alone has no token and so no folder, and a clip is cut at 199 characters.
    const struct {
        const char* name;
        bool hasFolder;
        std::string folder, clip;
    } cases[] = {
        {"news/story", true, "news", "story"}, {"story", false, "", "story"},  {"a/b/c", true, "a", "b"},
        {"news/", true, "news", ""},           {"/story", true, "story", ""},  {"//x//y", true, "x", "y"},
        {"/", false, "", ""},                  {longName.c_str(), false, "", longName.substr(0, 199)},
    };
    for (const auto& c : cases) {
        const AMPClipName parts = ampSplitClipName(c.name);
        EXPECT_EQ(parts.hasFolder, c.hasFolder) << c.name;
        EXPECT_EQ(parts.folder, c.folder) << c.name;
        EXPECT_EQ(parts.clip, c.clip) << c.name;
    }
}

}  // namespace
