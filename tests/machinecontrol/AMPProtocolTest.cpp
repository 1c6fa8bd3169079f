// The serial AMP client over a port in memory: the client the factory makes
// for protocol 5, the replies its receive steps decode (whole, split, junk,
// oversized), the packets its operations write, clip loading and the ganged
// cue rules before the transport commands.
#include "machinecontrol/amp/AMPProtocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "machinecontrol/physical/SourceMachine.h"
#include "tests/machinecontrol/peers/AmpSerialPeer.h"
#include "tests/machinecontrol/peers/MemoryPort.h"
#include "tests/machinecontrol/peers/RecordingReport.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Texts = std::vector<std::string>;
using amptest::RecordingReport;

// Appends the closing checksum. The packets spelled out in full below show the rule: it is the low
// byte of the sum of the bytes before it, so 0x61 + 0x20 + 0x05 gives 0x86.
Bytes sum(Bytes b) { return AmpSerialPeer::withSum(std::move(b)); }
// Puts a two-byte count, high byte first, between the command bytes and the data, then the
// checksum. For the folder "news" the count is 0x0006: two length bytes and four letters.
Bytes counted(uint8_t cmd1, uint8_t cmd2, const Bytes& data) { return AmpSerialPeer::counted(cmd1, cmd2, data); }
Bytes text(const std::string& t) { return AmpSerialPeer::lengthAndText(t); }
// Takes the left side by value, so appending to it leaves the caller's packet unchanged and chains
// such as folder + cueMode + load can reuse their parts.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
// The parentheses pick the constructor for n copies of c; in braces, n itself would be taken as an
// element.
Bytes chars(size_t n, char c) { return Bytes(n, uint8_t(c)); }

// The flag another channel's ganged cue sets.
struct TestClient : CAMPProtocol {
    using CAMPProtocol::CAMPProtocol;
    // Sets the flag directly, since no second channel exists in these tests to raise it.
    void setGangedCuePending() { mGangedCuePending.store(true); }
};

// Machine 5 without a logical owner and its client on a memory port whose
// receive steps the test drives, without the sleeps of the polls.
struct Rig {
    // The order of these members matters: the client is built from the addresses of the machine
    // and the report, so it comes after them, and it is destroyed before them and before the port.
    MemoryPort port;
    CSourceMachine machine{nullptr, 5, "", "Vtr1", "", 0, 4, 5};
    RecordingReport report;
    TestClient client{&machine, machine.traceWord(), 5, "Vtr1", &report};
    // The receive state lives here and not in the client: WaitState takes the present state and
    // returns the next one. It is kept between calls of receive, and 0 means that a new reply is
    // awaited.
    int state = 0;

    Rig() {
        client.usePort(&port, 4);
        client.setRestPollSleep(0);
    }
    // Each chunk arrives before one receive step; then steps until the line
    // is empty and the state machine waits for a reply.
    void receive(const std::vector<Bytes>& chunks) {
        // One step per chunk is what makes a reply split: with {0x10} and then {0x01, 0x11}, the
        // first step finds a single byte and the returned state carries the reply over to the next
        // chunk.
        for (const Bytes& c : chunks) {
            port.feed(c);
            state = client.WaitState(state);
        }
        // Both conditions are needed. State 0 with bytes waiting means another reply is still to
        // be decoded; an empty line in another state means an incomplete reply is still being
        // polled for. The bound of 200 steps keeps a state machine that never settles from hanging
        // the test.
        for (int i = 0; i < 200 && !(state == 0 && port.waiting() == 0); ++i) state = client.WaitState(state);
    }
};

TEST(AmpSerialClient, TheFactoryMakesItForProtocolFiveWithItsChannel) {
    CSourceMachine machine(nullptr, 5, "", "Vtr3", "", 0, 4, 5);
    ProtocolClientArgs args;
    args.protocolType = 5;
    args.machineNumber = 5;
    args.channelName = "Vtr3";
    std::unique_ptr<CMachineProtocol> made = CMachineProtocolFactory::make(machine, machine.traceWord(), args);
    // The factory returns the base type, so the cast yields null for any other kind of client, and
    // the ASSERT below stops the test before the pointer is used.
    auto* client = dynamic_cast<CAMPProtocol*>(made.get());
    ASSERT_NE(client, nullptr);
    // The machine number is 5, so a 3 can come only from the digit in "Vtr3". Different numbers
    // are used here so that a mix-up of the two would show.
    EXPECT_EQ(client->channelNumber(), 3);
    EXPECT_EQ(client->getMachineNumber(), 5);
    EXPECT_EQ(client->timecodeMode(), 4u);
    EXPECT_FALSE(client->isStarted());
}

// Each row gives the chunks that arrive and a check of what they left in the client or its
// machine. The checks that hold for every row stand in the loop after the table.
TEST(AmpSerialClient, RepliesDecodeIntoTheClientAndItsMachine) {
    const std::string longName(256, 'n');
    const struct Case {
        const char* what;
        std::vector<Bytes> chunks;
        std::function<void(Rig&)> check;
    } cases[] = {
        {"acknowledge", {{0x10, 0x01, 0x11}}, [](Rig& r) { EXPECT_EQ(r.client.timecodeMode(), 4u); }},
        {"acknowledge, then its rest", {{0x10}, {0x01, 0x11}}, [](Rig&) {}},
        {"70 0D: LTC", {{0x70, 0x0D, 0x7D}}, [](Rig& r) { EXPECT_EQ(r.client.timecodeMode(), 1u); }},
        {"device type 4", {sum({0x12, 0x11, 0x00, 0x04})},
         [](Rig& r) {
             EXPECT_EQ(r.client.deviceType(), 4);
             // 12 is 0x0C. A client that has not heard a device type sends 0x04 in its timecode
             // request instead, as the "timecode" row of the operations test shows.
             EXPECT_EQ(r.client.timecodeRequestByte(), 12);
             EXPECT_EQ(r.report.texts(), Texts{"2 AMP Serial Client (5): Received device type: 4"});
         }},
        {"device name", {counted(0x82, 0x2C, Bytes{9} + Bytes{'S', 'E', 'R', 'V', 'E', 'R', '-', '0', '1'})},
         [](Rig& r) { EXPECT_EQ(r.client.getServerName(), "SERVER-01"); }},
        {"a clip name of 256 in a count of 260",
         {counted(0x8A, 0x14, Bytes{0x01, 0x00} + chars(256, 'n') + Bytes{0, 0})},
         [&](Rig& r) {
             // The count of 260 covers two length bytes (0x01 0x00, high byte first, is 256), the
             // 256 letters and two trailing zeros. The name must end by its own length, not by the
             // count, or the zeros would become part of it.
             EXPECT_EQ(r.machine.getClipList(), Texts{longName});
             EXPECT_EQ(r.machine.queuedRequests(), 1u) << "the next name is asked for";
         }},
        {"80 14 ends the clip list", {sum({0x80, 0x14})},
         [](Rig& r) {
             EXPECT_TRUE(r.machine.getClipList().empty());
             // The reply without data is what ends the listing: a name queues a request for the
             // next one, so a request queued here would keep the exchange going without end.
             EXPECT_EQ(r.machine.queuedRequests(), 0u);
         }},
        {"80 15 ends it too", {sum({0x80, 0x15})}, [](Rig& r) { EXPECT_EQ(r.machine.queuedRequests(), 0u); }},
        {"80 16: no clip loaded", {sum({0x80, 0x16})},
         [](Rig& r) {
             // Bit 12 has to be the sole bit set, as the whole word is compared.
             EXPECT_EQ(r.client.getStatusWord(), 1u << 12);
             EXPECT_EQ(r.machine.queuedRequests(), 0u);
             EXPECT_TRUE(r.client.currentClipName().empty());
         }},
        {"current clip", {counted(0x82, 0x16, text("story"))},
         [](Rig& r) { EXPECT_EQ(r.client.currentClipName(), "story"); }},
        {"one folder", {counted(0x82, 0x2A, text("sport"))},
         [](Rig& r) {
             // The list holds an empty first entry ahead of the received names. It is there even
             // when no name was accepted, as the rows for a skipped name and for the end of the
             // list show.
             EXPECT_EQ(r.machine.getFolderList(), (Texts{"", "sport"}));
             EXPECT_EQ(r.machine.queuedRequests(), 1u);
         }},
        {"a folder name of 251 is skipped", {counted(0x82, 0x2A, text(std::string(251, 'f')))},
         [](Rig& r) { EXPECT_EQ(r.machine.getFolderList(), Texts{""}); }},
        {"several folders up to a long one",
         {counted(0x82, 0x2B, text("a") + text("bb") + text(std::string(251, 'x')) + text("c"))},
         [](Rig& r) { EXPECT_EQ(r.machine.getFolderList(), (Texts{"", "a", "bb"})); }},
        {"a folder length beyond the reply", {counted(0x82, 0x2A, Bytes{0x00, 0xF0, 'a', 'b'})},
         [](Rig& r) { EXPECT_EQ(r.machine.getFolderList(), (Texts{"", "ab"})); }},
        {"80 2A and 80 2B end the folder list", {sum({0x80, 0x2A}), sum({0x80, 0x2B})},
         [](Rig& r) {
             EXPECT_EQ(r.machine.getFolderList(), Texts{""});
             EXPECT_EQ(r.machine.queuedRequests(), 0u);
         }},
        {"current folder prefixes clip names",
         {counted(0x82, 0x0F, text("news")), counted(0x8A, 0x14, text("story")), sum({0x80, 0x14})},
         [](Rig& r) { EXPECT_EQ(r.machine.getClipList(), Texts{"news/story"}); }},
        {"clip start 10 s", {sum({0x84, 0x25, 0x00, 0x10, 0x00, 0x00})},
         [](Rig& r) { EXPECT_EQ(r.client.clipStart(), 300u); }},
        {"duration clears the start", {sum({0x84, 0x25, 0x00, 0x10, 0x00, 0x00}), sum({0x84, 0x17, 0, 0x20, 0, 0})},
         [](Rig& r) { EXPECT_EQ(r.client.clipStart(), 0u); }},
        {"gang status", {sum({0x81, 0x33, 0x85})}, [](Rig& r) { EXPECT_EQ(r.client.reportedGangId(), 5); }},
        {"negative acknowledge", {{0x11, 0x12, 0x01, 0x24}},
         [](Rig& r) { EXPECT_TRUE(r.report.texts().empty()); }},
        {"timecode", {sum({0x74, 0x0C, 0x15, 0x30, 0x12, 0x01})},
         [](Rig& r) {
             // The four data bytes are binary-coded decimal, frames first: 0x15, 0x30, 0x12, 0x01
             // is 01:12:30:15. At 30 frames a second that is 130,515 frames, and with two fields
             // to a frame 261,030 fields.
             const int32_t fields = (((1 * 60 + 12) * 60 + 30) * 30 + 15) * 2;
             EXPECT_EQ(r.client.getTimecodeFields(), fields);
             EXPECT_EQ(r.machine.getTimecode().mFieldCount, fields) << "the machine has it";
         }},
        {"a status of 14 bytes reads byte 13",
         {counted(0x82, 0x16, text("story")), sum(Bytes{0x7E, 0x20} + Bytes(13, 0) + Bytes{0x01})},
         [](Rig& r) {
             // The low digit of 0x7E announces 14 data bytes. Thirteen are zero and the last,
             // index 13 counted from zero, is 0x01, which reads as mode 8; a decoder looking at
             // another index would find zero.
             EXPECT_EQ(r.client.reportedTimecodeMode(), 8u);
             EXPECT_EQ(r.client.currentClipName(), "story") << "the status data stays in its room";
         }},
        {"a count of 3000 is dropped",
         {counted(0x82, 0x16, Bytes{0x0B, 0xB4} + chars(2998, 'z')), sum({0x81, 0x33, 0x07})},
         [](Rig& r) {
             // All 3,000 counted bytes must be taken off the line although none is used. Left
             // there, the 'z' bytes would be read as the start of further replies and the gang
             // status behind them would be lost.
             EXPECT_TRUE(r.client.currentClipName().empty());
             EXPECT_EQ(r.client.reportedGangId(), 7) << "the next reply is read";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh rig for each row, since names, lists and queued requests would otherwise carry
        // over and change the counts in the next check.
        Rig rig;
        rig.receive(c.chunks);
        // Shows that receive stopped because the client was idle and not because its 200 steps ran
        // out.
        EXPECT_EQ(rig.state, 0);
        c.check(rig);
        // Follow-up requests, such as the one for the next clip name, are expected in the
        // machine's queue and not on the port, so nothing may be written while replies are
        // decoded.
        EXPECT_TRUE(rig.port.take().empty()) << "nothing is answered";
        // Even the oversized reply is dropped without a port reset; the incomplete reply in the
        // next test is what causes one.
        EXPECT_EQ(rig.port.resets(), 0);
    }
}

TEST(AmpSerialClient, JunkIsThrownAwayAndAnIncompleteReplyGivenUp) {
    // An unexpected short reply: the rest goes and the device is told.
    Rig rig;
    rig.receive({{0x20, 0x99, 0x98, 0x97}});
    // The answer to the device is a packet without data, closed by its checksum: 0x20 + 0x04 =
    // 0x24.
    EXPECT_EQ(rig.port.take(), (Bytes{0x20, 0x04, 0x24}));
    EXPECT_EQ(rig.port.waiting(), 0u);

    // A reply that stays incomplete for ten polls; its second byte is not
    // read yet, so the report shows what the junk left there.
    rig.receive({{0x74, 0x0C, 0x15}});
    // In '7498' the 74 is the first byte of this reply and the 98 comes from the junk received
    // before; had the second byte been read, 0C would stand there.
    EXPECT_EQ(rig.report.texts(), (Texts{"4 AMP Serial Client (5): WaitState: Received a burst of junk data! (6)",
                                         "2 AMP Serial Client (5): Received control response: '7498'"}));
    // Giving up resets the port once. The gang status fed next must then decode from its first
    // byte, which shows that nothing of the abandoned reply is left in the way.
    EXPECT_EQ(rig.port.resets(), 1);
    rig.receive({sum({0x81, 0x33, 0x02})});
    EXPECT_EQ(rig.client.reportedGangId(), 2);
}

// Every operation's packet, as the send task or a direct caller writes it.
TEST(AmpSerialClient, OperationsWriteTheirPackets) {
    Rig rig;
    // A current clip is needed first, because a cue, a mark-in and an out point write nothing
    // without one. The rows share this one client, so what a row leaves behind is still there for
    // the later ones.
    rig.receive({counted(0x82, 0x16, text("story"))});
    // Times are given in frames and travel as frames, seconds, minutes and hours: 31 becomes 1, 1,
    // 0, 0 and 1800 becomes 0, 0, 1, 0. Speed 1.0 is sent as 64 and 10.0 as 96, in either
    // direction. A cue and a mark-in are preceded by the packet 40 41 81, while a cue to
    // 0xFFFFFFFF writes the same bytes as fast forward.
    const struct {
        const char* what;
        std::function<void(CAMPProtocol&)> run;
        Bytes bytes;
    } cases[] = {
        {"play", [](CAMPProtocol& c) { c.sendPlay(); }, {0x20, 0x01, 0x21}},
        {"stop", [](CAMPProtocol& c) { c.sendStop(); }, {0x20, 0x00, 0x20}},
        {"record", [](CAMPProtocol& c) { c.sendRecord(); }, {0x20, 0x02, 0x22}},
        {"fast forward", [](CAMPProtocol& c) { c.sendFastForward(); }, {0x20, 0x10, 0x30}},
        {"rewind", [](CAMPProtocol& c) { c.sendRewind(); }, {0x20, 0x20, 0x40}},
        {"shuttle", [](CAMPProtocol& c) { c.sendShuttleForward(1.0f); }, sum({0x21, 0x13, 64})},
        {"shuttle back", [](CAMPProtocol& c) { c.sendShuttleReverse(10.0f); }, sum({0x21, 0x23, 96})},
        {"variable play", [](CAMPProtocol& c) { c.sendVariablePlayForward(1.0f); }, sum({0x21, 0x12, 64})},
        {"variable play back", [](CAMPProtocol& c) { c.sendVariablePlayReverse(1.0f); }, sum({0x21, 0x22, 64})},
        {"step", [](CAMPProtocol& c) { c.stepForward(); }, sum({0x24, 0x11, 0, 0, 0, 0x02})},
        {"step back", [](CAMPProtocol& c) { c.stepReverse(); }, sum({0x24, 0x21, 0, 0, 0, 0x02})},
        {"cue", [](CAMPProtocol& c) { c.sendCue(30, 0); }, Bytes{0x40, 0x41, 0x81} + sum({0x24, 0x31, 0, 1, 0, 0})},
        {"cue to the end", [](CAMPProtocol& c) { c.sendCue(0xFFFFFFFFu, 0); }, {0x20, 0x10, 0x30}},
        {"mark in", [](CAMPProtocol& c) { c.sendCueToMarkIn(31); },
         Bytes{0x40, 0x41, 0x81} + sum({0x44, 0x14, 1, 1, 0, 0})},
        {"out point", [](CAMPProtocol& c) { c.sendOutPreset(60); }, sum({0x44, 0x15, 0, 2, 0, 0})},
        {"record duration", [](CAMPProtocol& c) { c.sendRecordDuration(1800); }, sum({0xA4, 0x1D, 0, 0, 1, 0})},
        {"loop", [](CAMPProtocol& c) { c.sendLoopMode(true); }, sum({0x41, 0x42, 0x01})},
        {"local disable", [](CAMPProtocol& c) { c.sendLocalDisable(0); }, {0x00, 0x0C, 0x0C}},
        {"timecode mode", [](CAMPProtocol& c) { c.sendTimecodeMode(); }, sum({0x41, 0x36, 0x01})},
        {"status", [](CAMPProtocol& c) { c.sendStatusSense(); }, {0x61, 0x20, 0x05, 0x86}},
        {"timecode", [](CAMPProtocol& c) { c.sendTimecodeRequest(); }, sum({0x61, 0x0C, 0x04})},
        {"device type", [](CAMPProtocol& c) { c.sendDeviceTypeRequest(); }, {0x00, 0x11, 0x11}},
        {"device name", [](CAMPProtocol& c) { c.sendDeviceNameRequest(); }, {0xA0, 0x2C, 0xCC}},
        {"gang status", [](CAMPProtocol& c) { c.sendGangStatusRequest(); }, {0xA0, 0x33, 0xD3}},
        {"gang info", [](CAMPProtocol& c) { c.sendGangInfo(); }, {0xA0, 0x34, 0xD4}},
        {"current folder", [](CAMPProtocol& c) { c.sendCurrentFolderRequest(); }, {0xA0, 0x0F, 0xAF}},
        {"current clip", [](CAMPProtocol& c) { c.sendCurrentClipRequest(); }, {0xA0, 0x16, 0xB6}},
        {"first clip", [](CAMPProtocol& c) { c.sendFirstClipRequest(); }, {0xA2, 0x14, 0x00, 0x00, 0xB6}},
        {"next clip", [](CAMPProtocol& c) { c.sendNextClipRequest(); }, sum({0xA1, 0x15, 0x01})},
        {"first folder", [](CAMPProtocol& c) { c.sendFirstFolderRequest(); }, {0xA0, 0x2A, 0xCA}},
        {"next folder", [](CAMPProtocol& c) { c.sendNextFolderRequest(); }, {0xA0, 0x2B, 0xCB}},
        {"set folder", [](CAMPProtocol& c) { c.sendSetFolder("news"); },
         {0xA2, 0x0E, 0x00, 0x06, 0x00, 0x04, 0x6E, 0x65, 0x77, 0x73, 0x77}},
    };
    for (const auto& c : cases) {
        c.run(rig.client);
        // Taking the bytes also empties the port, so each row is compared with its own packet
        // alone.
        EXPECT_EQ(rig.port.take(), c.bytes) << c.what;
    }
    // The one query comes from the last row; the count also proves that no earlier operation
    // queued anything.
    EXPECT_EQ(rig.client.queuedQueries(), 1u) << "the folder is asked for after it is set";
    // The two command bytes form the value, first byte high. 0xA02B is the next-folder request in
    // the row before "set folder", so the order of the last two rows matters to this check.
    EXPECT_EQ(rig.client.lastCommand(), 0xA02B) << "the direct set-folder packet is not the last command";

    // Without a clip a cue, a mark-in and an out point send nothing.
    Rig empty;
    // This client has received no current clip, and the same three calls wrote packets above once
    // it had one.
    empty.client.sendCue(30, 0);
    empty.client.sendCueToMarkIn(30);
    empty.client.sendOutPreset(30);
    EXPECT_TRUE(empty.port.take().empty());
}

TEST(AmpSerialClient, LoadingSelectsTheFolderThenLoadsAndAsksForTheClipTimes) {
    Rig rig;
    // The part before the slash goes into the folder packet and the part after it into the load,
    // so the folder has to be selected before the bare name "story" can be looked up in it.
    rig.client.sendLoadClipToBeginning("news/story");
    const Bytes story = text("story");
    const Bytes folder = {0xA2, 0x0E, 0x00, 0x06, 0x00, 0x04, 0x6E, 0x65, 0x77, 0x73, 0x77};
    // The count of 8 covers the byte 0x0A, two length bytes and five letters. The bytes before the
    // last add up to 0x2BA, hence the closing 0xBA.
    const Bytes load = {0x4E, 0x14, 0x00, 0x08, 0x0A, 0x00, 0x05, 0x73, 0x74, 0x6F, 0x72, 0x79, 0xBA};
    const Bytes cueMode = {0x40, 0x41, 0x81};
    // The last two packets ask for the clip's start (25) and its duration (17), by the same second
    // bytes under which the decoding test receives them. They follow the load on the port directly
    // and do not pass through the queue.
    EXPECT_EQ(rig.port.take(), folder + cueMode + load + counted(0xA2, 0x25, story) + counted(0xA2, 0x17, story));
    EXPECT_EQ(rig.client.currentClipName(), "story");
    EXPECT_TRUE(rig.client.isCuePending());
    // A direct sendSetFolder queues one such request, as the operations test counts, so the load
    // must select the folder by a path that does not.
    EXPECT_EQ(rig.client.queuedQueries(), 0u) << "no current-folder request in a load";

    // No slash: no folder; to a time: the position in the packet.
    rig.client.sendLoadClipToTime("goal", 30);
    const Bytes goal = text("goal");
    // Here 0x0E is followed by the position: frame 30 is 0 frames and 1 second. The load to the
    // beginning carries 0x0A and no position bytes.
    const Bytes head = {0x0E, 0, 1, 0, 0};
    EXPECT_EQ(rig.port.take(),
              cueMode + counted(0x4E, 0x14, head + goal) + counted(0xA2, 0x25, goal) + counted(0xA2, 0x17, goal));
    EXPECT_EQ(rig.client.inPoint(), 30u);
    // The requested time is taken as the present position at once, without a reply: frame 30 is
    // field 60.
    EXPECT_EQ(rig.client.getTimecodeFields(), 60);

    // Recording selects the folder as a load does, but writes no cue mode packet and asks for no
    // clip times. The 60 frames go out as 2 seconds ahead of the name.
    rig.client.sendRecordData("news/take", 60);
    const Bytes at = {0, 2, 0, 0};
    EXPECT_EQ(rig.port.take(), counted(0xA2, 0x0E, text("news")) + counted(0xAE, 0x02, at + text("take")));
}

// Before a transport command on a stopped device with a cue pending, the
// ganged cue runs when the position stands on the rule's edge.
TEST(AmpSerialClient, GangedCueRulesBeforeTransportCommands) {
    // Forward play, fast forward and step cue at out - 1, here frame 99 for an out point of 100;
    // the reverse commands cue at the in point itself, frame 10. Shuttling does not look at the
    // edge: at frame 50 it is enough that an out point exists going forward, or an in point going
    // back. A device that is not stopped gets no cue even on the edge.
    const struct {
        const char* what;
        std::function<void(CAMPProtocol&)> run;
        uint32_t in, out, at;
        bool stopped, cues;
    } cases[] = {
        {"play at out - 1", [](CAMPProtocol& c) { c.sendPlay(); }, 10, 100, 99, true, true},
        {"play at out - 2", [](CAMPProtocol& c) { c.sendPlay(); }, 10, 100, 98, true, false},
        {"play while playing", [](CAMPProtocol& c) { c.sendPlay(); }, 10, 100, 99, false, false},
        {"fast forward", [](CAMPProtocol& c) { c.sendFastForward(); }, 10, 100, 99, true, true},
        {"variable play", [](CAMPProtocol& c) { c.sendVariablePlayForward(1); }, 10, 100, 99, true, true},
        {"rewind at in", [](CAMPProtocol& c) { c.sendRewind(); }, 10, 100, 10, true, true},
        {"rewind past in", [](CAMPProtocol& c) { c.sendRewind(); }, 10, 100, 11, true, false},
        {"variable play back", [](CAMPProtocol& c) { c.sendVariablePlayReverse(1); }, 10, 100, 10, true, true},
        {"shuttle with an out", [](CAMPProtocol& c) { c.sendShuttleForward(1); }, 10, 100, 50, true, true},
        {"shuttle without", [](CAMPProtocol& c) { c.sendShuttleForward(1); }, 10, 0, 50, true, false},
        {"shuttle back with an in", [](CAMPProtocol& c) { c.sendShuttleReverse(1); }, 10, 0, 50, true, true},
        {"step at out - 1", [](CAMPProtocol& c) { c.stepForward(); }, 10, 100, 99, true, true},
        {"step back at in", [](CAMPProtocol& c) { c.stepReverse(); }, 10, 100, 10, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        // A clip, a stopped or playing device, in and out points, a position.
        rig.receive({counted(0x82, 0x16, text("story")),
                     sum({0x73, 0x20, 0x00, uint8_t(c.stopped ? 0x20 : 0x01), 0x00})});
        // The mark-in and the out point need the clip received just above, otherwise they are
        // ignored and the row would run without its points.
        rig.client.sendCueToMarkIn(c.in);
        // An out of 0 in the table means that no out point is set at all.
        if (c.out) rig.client.sendOutPreset(c.out);
        // Set last, so that the position is the row's own value whatever the calls before it did
        // to it.
        rig.client.setPositionFrames(c.at);
        // The setup's packets have to go: a mark-in itself begins with 40 41 and would be mistaken
        // below for the ganged cue.
        rig.port.take();
        c.run(rig.client);
        const Bytes written = rig.port.take();
        ASSERT_FALSE(written.empty());
        // The cue is recognised by the cue mode packet at the front. Uncued commands begin with
        // their own packet instead, for play 20 01 21; the size is tested before the bytes are
        // indexed.
        const bool cued = written.size() >= 3 && written[0] == 0x40 && written[1] == 0x41;
        EXPECT_EQ(cued, c.cues);
        if (cued) {
            // Three bytes of cue mode and seven of the cue packet (two command bytes, four of time
            // and the checksum) make 10, so indexes 3 and 4 are the cue's command bytes. The
            // transport command's own packet may follow them.
            ASSERT_GE(written.size(), 10u);
            EXPECT_EQ(written[3], 0x24);
            EXPECT_EQ(written[4], 0x31);
            EXPECT_FALSE(rig.client.isCuePending()) << "the cue is done";
        }
    }
}

// A ganged cue flag left by another channel's cue stays across a cue to the
// end and goes with a real cue.
TEST(AmpSerialClient, ACueToTheEndLeavesTheGangedCueFlag) {
    Rig rig;
    // The cue to frame 12 below needs a clip, as it is ignored without one.
    rig.receive({counted(0x82, 0x16, text("story"))});
    rig.client.setGangedCuePending();
    // This value is sent as a fast forward, not as a cue to a position, which is why the flag has
    // to outlast it.
    rig.client.sendCue(0xFFFFFFFFu, 0);
    EXPECT_TRUE(rig.client.gangedCuePending());
    rig.client.sendCue(12, 0);
    EXPECT_FALSE(rig.client.gangedCuePending());
}

}  // namespace
