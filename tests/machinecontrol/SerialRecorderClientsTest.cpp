// The disk and tape recorder clients over a port in memory: the clients the
// factory builds for their types, the replies their receive steps decode,
// and the packets their commands send.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hal/ReferenceStatus.h"
#include "machinecontrol/physical/BVWProtocol.h"
#include "machinecontrol/physical/OdeticsProtocol.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "tests/machinecontrol/peers/MemoryPort.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Protocol type numbers. Rig passes the same value to the machine and to the factory arguments, so
// both agree on the kind of recorder; the trace labels of failing cases print it too.
constexpr uint32_t kBvw = 2, kOdetics = 4;

// A packet with its checksum.
Bytes packet(Bytes bytes) {
    // The checksum is the sum of all bytes before it, kept to eight bits. The bytes of the REEL1
    // load further down add up past 0xFF twice and end as 0x15, so the narrowing cast is part of
    // the rule.
    uint8_t sum = 0;
    for (uint8_t b : bytes) sum = uint8_t(sum + b);
    bytes.push_back(sum);
    return bytes;
}

// The left operand is a copy that grows, so named packets can be joined repeatedly without
// changing. A bare brace list cannot be an operand, which is why the tests write Bytes{...} on the
// literal parts.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A status reply of n data bytes, the given ones first, the rest 0.
Bytes status(size_t n, Bytes data) {
    // Pads short data with zeros and would cut longer data to n. The count shares a byte with
    // 0x70, so n must stay within 1 to 15. status(10, {0x00, 0x20}) gives 7A 20, then 00 20 and
    // eight zeros, then the checksum BA.
    data.resize(n, 0);
    return packet(Bytes{uint8_t(0x70 | n), 0x20} + data);
}

// A machine without a logical owner and the client the factory makes for
// it, on a memory port whose receive steps the test drives.
struct Rig {
    // Order matters: members are destroyed from the last to the first, so the client in made goes
    // before the machine and the port it was given.
    MemoryPort port;
    CSourceMachine machine;
    std::unique_ptr<CMachineProtocol> made;
    // A view of the object that made owns, never to be deleted. It stays null if the factory
    // returns nothing or some other kind of client.
    CSerialMachineClient* client = nullptr;
    // The receive state carried from one WaitState call to the next; 0 means waiting for the start
    // of a packet.
    int32_t state = 0;

    explicit Rig(uint32_t type) : machine(nullptr, 7, "", type) {
        ProtocolClientArgs args;
        args.protocolType = type;
        args.machineNumber = 7;
        made = CMachineProtocolFactory::make(machine, machine.traceWord(), args);
        client = dynamic_cast<CSerialMachineClient*>(made.get());
        // The second argument is the timecode mode. Every rig starts in mode 4, and tests that
        // need another mode call usePort again on the same port.
        if (client) client->usePort(&port, 4);
    }
    // Each chunk arrives before one receive step; then steps until the line
    // is empty and the state machine waits for a packet.
    void receive(const std::vector<Bytes>& chunks) {
        // Exactly one step follows each chunk, so a packet split over two chunks is first seen
        // incomplete. An empty chunk gives one step with nothing to read, which is how the silence
        // case gets a count of exactly one.
        for (const Bytes& c : chunks) {
            port.feed(c);
            state = client->WaitState(state);
        }
        // The limit of 200 steps keeps a state machine that never comes to rest from hanging the
        // test; the checks after it then fail instead.
        for (int i = 0; i < 200 && !(state == 0 && port.waiting() == 0); ++i) state = client->WaitState(state);
    }
    // Only for a rig built with kOdetics, since the result of the cast is dereferenced unchecked.
    COdeticsProtocol& odetics() { return *dynamic_cast<COdeticsProtocol*>(client); }
    std::string timecodeText() {
        // The buffer lives only in this call; the returned std::string holds its own copy of the
        // text.
        char text[CTimecode::kTextSize];
        return client->currentTimecode().format(text, sizeof text);
    }
};

TEST(SerialRecorderClients, TheFactoryBuildsOneClientPerSerialType) {
    for (uint32_t type : {kBvw, kOdetics}) {
        Rig rig(type);
        ASSERT_NE(rig.client, nullptr) << type;
        EXPECT_EQ(rig.client->traits().odetics, type == kOdetics);
        // One side is made a std::string so that the texts are compared and not two pointers.
        EXPECT_EQ(std::string(rig.client->traits().taskName), type == kOdetics ? "OdeticsProtocol" : "BVWProtocol");
        EXPECT_EQ(rig.client->getMachineNumber(), 7);
    }
}

// ---- receiving ----

TEST(SerialRecorderClients, TimecodeRepliesAtBothFieldRates) {
    // The four data bytes are frames, seconds, minutes and hours, two decimal digits each: 15 30
    // 12 01 reads 01:12:30 and 15 frames. Bit 0x40 of the frames byte marks drop frame. The field
    // bit is the top bit of the seconds byte at 60 fields and of the hours byte at 50; the rows
    // with the other one set show that it is ignored. In 0x1A the digits are 1 and 10, hence 1 *
    // 10 + 10 = 20.
    struct Case {
        uint32_t fieldRate;
        Bytes reply;
        const char* text;  // the field bit shows as ';' or ',', drop frame as ','
        uint32_t rate;
    } const cases[] = {
        {60, packet({0x74, 0x04, 0x15, 0x30, 0x12, 0x01}), " 01:12:30.15", 30},
        {60, packet({0x74, 0x04, 0x55, 0x30, 0x12, 0x01}), " 01:12:30,15", 30},
        {60, packet({0x74, 0x04, 0x15, 0xB0, 0x12, 0x01}), " 01:12:30:15", 30},
        {60, packet({0x74, 0x04, 0x15, 0x30, 0x12, 0x81}), " 01:12:30.15", 30},
        {50, packet({0x74, 0x04, 0x15, 0x30, 0x12, 0x81}), " 01:12:30:15", 25},
        {50, packet({0x74, 0x04, 0x15, 0xB0, 0x12, 0x01}), " 01:12:30.15", 25},
        // Digits are not checked: 0x1A frames count as 20.
        {60, packet({0x74, 0x04, 0x1A, 0x00, 0x00, 0x00}), " 00:00:00.20", 30},
    };
    // The reference rate is global to the process and has to be put back for later tests. The
    // checks in the loops are EXPECT, not ASSERT, so a failed one still reaches the restoring
    // store.
    const uint32_t saved = gReferenceRate.load();
    for (uint32_t type : {kBvw, kOdetics})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(type) + " " + c.text);
            // Stored before the rig exists, so the client is built and the reply decoded under the
            // same rate. The expected frame rate is half of it: 60 gives 30, 50 gives 25.
            gReferenceRate.store(c.fieldRate);
            Rig rig(type);
            rig.receive({c.reply});
            EXPECT_EQ(rig.timecodeText(), c.text);
            EXPECT_EQ(rig.client->currentTimecode().mRate, c.rate);
            // The first update reaches the machine at once.
            EXPECT_EQ(rig.machine.getTimecode().mFieldCount, rig.client->currentTimecode().mFieldCount);
        }
    gReferenceRate.store(saved);
}

TEST(SerialRecorderClients, OnlyTheTimecodeRepliesOfTheListAreTaken) {
    const uint8_t taken[] = {0x00, 0x01, 0x04, 0x05, 0x06, 0x07, 0x14, 0x15, 0x16, 0x17};
    for (int cmd2 = 0; cmd2 < 0x20; ++cmd2) {
        Rig rig(kOdetics);
        // Starts in mode 8 because an unlisted reply switches the client to mode 4; from the rig's
        // own mode 4 the switch could not be seen.
        rig.client->usePort(&rig.port, 8);
        rig.receive({packet({0x74, uint8_t(cmd2), 0x15, 0x30, 0x12, 0x01})});
        const bool listed = std::find(std::begin(taken), std::end(taken), cmd2) != std::end(taken);
        // The reply carries a time other than zero, so a field count still at 0 means it was not
        // taken as timecode.
        EXPECT_EQ(rig.client->getTimecodeFields() != 0, listed) << cmd2;
        // A foreign one says the device counts tape time.
        EXPECT_EQ(rig.client->getTimecodeMode(), listed ? 8 : 4) << cmd2;
    }
}

TEST(SerialRecorderClients, StatusRepliesOfEveryLength) {
    // Byte 0 local, byte 1 stop, byte 2 cue-up complete, byte 3 bit 0 clear.
    const Bytes data = {0x01, 0x20, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (uint32_t type : {kBvw, kOdetics})
        for (size_t n = 1; n <= 15; ++n) {
            SCOPED_TRACE(std::to_string(type) + " n " + std::to_string(n));
            Rig rig(type);
            // Takes exactly the first n bytes, so status() pads nothing and the reply really ends
            // there.
            rig.receive({status(n, Bytes(data.begin(), data.begin() + long(n)))});
            // A flag may only come from a byte that arrived. With n = 3 the word is local and
            // cue-up complete. The last flag stands for a clear bit in byte 3, so it appears from
            // n = 4 on; a missing byte must not pass for a zero one. With n = 1 the transport code
            // keeps its initial 0.
            uint32_t word = CSerialMachineClient::kStatusLocal;
            if (n > 2) word |= CSerialMachineClient::kStatusCueComplete;
            if (n > 3) word |= CSerialMachineClient::kStatusNotBit3;
            EXPECT_EQ(rig.client->getStatusWord(), word);
            EXPECT_EQ(rig.machine.getTransportStateCode(), n >= 2 ? uint32_t(kMachineStateStopped) : 0u);
        }
    // Bit 0 of byte 0 clear: remote.
    Rig rig(kOdetics);
    // Byte 1 with bit 0 set reports playing, where 0x20 in the replies above reports stopped.
    rig.receive({status(10, {0x00, 0x01})});
    EXPECT_EQ(rig.client->getStatusWord() & CSerialMachineClient::kStatusLocal, 0u);
    EXPECT_EQ(rig.machine.getTransportStateCode(), uint32_t(kMachineStatePlaying));
}

// Packets without data, partial packets and silence, for both clients.
TEST(SerialRecorderClients, ShortPartialAndUnknownPackets) {
    const Bytes timecode = packet({0x74, 0x04, 0x15, 0x30, 0x12, 0x01});
    struct Case {
        const char* what;
        std::vector<Bytes> chunks;
        bool timecodeAfter;  // a timecode reply follows and is decoded
        Bytes sentOdetics, sentBvw;
        int32_t mode;  // the timecode mode afterwards (4 before)
        // Expected counts for the Odetics client: packets not recognised, bursts of junk, and
        // reads that found nothing. The tape client's extra unknown packet is added in the loop.
        uint32_t unknown, junk, silent;
    } const cases[] = {
        {"acknowledge whole", {{0x10, 0x01, 0x11}}, true, {}, {}, 4, 0, 0, 0},
        {"acknowledge in two", {{0x10}, {0x01, 0x11}}, true, {}, {}, 4, 0, 0, 0},
        {"70 0D", {{0x70, 0x0D, 0x7D}}, true, {}, {}, 1, 0, 0, 0},
        {"70 0D in two", {{0x70}, {0x0D, 0x7D}}, true, {}, {}, 1, 0, 0, 0},
        {"70 other", {{0x70, 0x05, 0x75}}, true, {}, {}, 4, 0, 0, 0},
        // Unknown: up to 18 bytes thrown away, the timecode among them.
        {"unknown", {Bytes{0x30, 0x00, 0x30} + timecode}, false, {0x20, 0x04, 0x24}, {0x20, 0x04, 0x24}, 4, 1, 0, 0},
        {"80 14", {{0x80, 0x14, 0x94}}, true, {}, {0x20, 0x04, 0x24}, 4, 0, 0, 0},
        // CMD1 13 and only two bytes: ten polls, then a reset line.
        {"partial", {{0x13, 0x11, 0x00}}, false, {}, {}, 4, 0, 1, 0},
        {"silence", {{}}, false, {}, {}, 4, 0, 0, 1},
    };
    for (uint32_t type : {kBvw, kOdetics})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(type) + " " + c.what);
            Rig rig(type);
            testsupport::StdoutCapture quiet;
            // A copy, because the cases are const and the closing timecode is appended. It comes
            // as a chunk of its own, so it outlives the discarding that follows an unknown packet;
            // in the "unknown" case it sits in the same chunk, ten bytes in all, and is lost.
            std::vector<Bytes> chunks = c.chunks;
            if (c.timecodeAfter) chunks.push_back(timecode);
            rig.receive(chunks);
            // 80 14 ends the clip list for the disk client, but the tape client does not know it:
            // it counts one more unknown packet and answers 20 04 24.
            const bool bvwUnknown = type == kBvw && std::string(c.what) == "80 14";
            EXPECT_EQ(rig.port.take(), type == kOdetics ? c.sentOdetics : c.sentBvw);
            EXPECT_EQ(rig.client->getTimecodeMode(), c.mode);
            EXPECT_EQ(rig.client->getTimecodeFields() != 0, c.timecodeAfter);
            EXPECT_EQ(rig.client->unknownPackets(), c.unknown + (bvwUnknown ? 1u : 0u));
            EXPECT_EQ(rig.client->junkBursts(), c.junk);
            // Each burst of junk resets the port once, so both counters must agree.
            EXPECT_EQ(uint32_t(rig.port.resets()), c.junk);
            EXPECT_EQ(rig.client->silentReads(), c.silent);
            // Whatever came in, the client must be back waiting for a packet, or the next reply
            // would be read from the middle.
            EXPECT_EQ(rig.state, 0);
        }
}

TEST(SerialRecorderClients, ClipNamesAndTheListsEnd) {
    // The low digit of the first byte is the number of name bytes, 8 here and 10 in the next
    // packet. The second byte tells the replies apart: 14 first name, 15 next name, 21 current
    // name.
    const Bytes a = packet(Bytes{0x88, 0x14} + Bytes{'C', 'L', 'I', 'P', '0', '0', '0', '1'});
    const Bytes b = packet(Bytes{0x8A, 0x15} + Bytes{'C', 'L', 'I', 'P', '0', '0', '0', '2', 'X', 'Y'});
    const Bytes current = packet(Bytes{0x83, 0x21, 'C', 'U', 'R'});
    const Bytes short1 = packet(Bytes{0x82, 0x14, 'A', ' '});
    const Bytes end = packet({0x80, 0x14});
    {
        Rig rig(kOdetics);
        // The current name arrives between the second name and the end of the list, yet must not
        // become an entry of it.
        rig.receive({a, b, current, end});
        // Ten name bytes: eight taken.
        EXPECT_EQ(rig.machine.getClipList(), (std::vector<std::string>{"CLIP0001", "CLIP0002"}));
        EXPECT_EQ(rig.machine.queuedRequests(), 2u);
    }
    {
        Rig rig(kBvw);
        // The second 14 reply shows that a first name is added to the list and does not replace
        // it.
        rig.receive({a, b, current, short1});
        // The next and current names are not taken; trailing blanks stay.
        EXPECT_EQ(rig.machine.getClipList(), (std::vector<std::string>{"CLIP0001", "A "}));
    }
}

TEST(SerialRecorderClients, TheDeviceTypeReply) {
    Rig rig(kBvw);
    // The two data bytes form one number, high byte first: 20 25 becomes 0x2025.
    rig.receive({packet({0x12, 0x11, 0x20, 0x25})});
    EXPECT_EQ(rig.client->getDeviceType(), 0x2025);
}

// ---- sending ----

struct Golden {
    const char* what;
    std::function<void(Rig&)> run;
    // Everything the port must have been sent during run, in order and with checksums. An extra
    // packet fails the case just as a missing one does.
    Bytes sent;
};

void checkGoldens(uint32_t type, const std::vector<Golden>& goldens) {
    for (const Golden& g : goldens) {
        SCOPED_TRACE(g.what);
        // A new rig for each case, so points, pending cues and loop mode cannot leak from one
        // command sequence into the next.
        Rig rig(type);
        g.run(rig);
        EXPECT_EQ(rig.port.take(), g.sent);
    }
}

// The pair the disk client sends when it drops its previews, 07 before 06. The tape client's cue
// goes out without it.
const Bytes kResetPreviews = packet({0xA0, 0x07}) + packet({0xA0, 0x06});

// Stopped (status byte 1 bit 5) at the given frame, at 30 frames.
void standAt(Rig& rig, uint8_t seconds, uint8_t frames) {
    // Both arguments are sent as they are, so they must be written as decimal digits in hex:
    // standAt(rig, 0x06, 0x19) is 6 * 30 + 19 = frame 199. The timecode comes before the status.
    rig.receive({packet({0x74, 0x04, frames, seconds, 0x00, 0x00}), status(10, {0x00, 0x20})});
}

TEST(SerialRecorderClients, OdeticsCommands) {
    const Bytes clip = {'C', 'L', 'I', 'P', '0', '0', '0', '1'};
    checkGoldens(kOdetics, {
        {"play", [](Rig& r) { r.client->play(); }, packet({0x20, 0x01})},
        {"stop", [](Rig& r) { r.client->stop(); }, packet({0x20, 0x00})},
        {"local disable", [](Rig& r) { r.client->localDisable(); }, {0x00, 0x0C, 0x0C}},
        {"timecode mode 4", [](Rig& r) { r.client->setTimecodeMode(); }, {0x41, 0x36, 0x01, 0x78}},
        {"timecode mode 8",
         [](Rig& r) {
             // The mode shows in two packets: mode 8 is set with 02 where mode 4 has 01, and the
             // timecode request ends in 08 in place of 04.
             r.client->usePort(&r.port, 8);
             r.client->setTimecodeMode();
             r.client->requestTimecode();
         },
         Bytes{0x41, 0x36, 0x02, 0x79} + packet({0x61, 0x0C, 0x08})},
        {"timecode mode 5 asks 7",
         [](Rig& r) {
             r.client->usePort(&r.port, 5);
             r.client->requestTimecode();
         },
         packet({0x61, 0x0C, 0x07})},
        {"requests", [](Rig& r) { r.client->requestTimecode(), r.client->requestStatus(); },
         Bytes{0x61, 0x0C, 0x04, 0x71} + Bytes{0x61, 0x20, 0x0A, 0x8B}},
        {"clips",
         [](Rig& r) { r.client->requestFirstClip(), r.client->requestNextClip(), r.client->requestCurrentClip(); },
         Bytes{0xA0, 0x14, 0xB4} + packet({0xA0, 0x15}) + Bytes{0xA0, 0x21, 0xC1}},
        {"jog, shuttle, variable play", [](Rig& r) {
             // Speed 1.0 is sent as 40, 10.0 as 60 and 0.0 as 00. In the second byte the high
             // digit is the direction, 1 forward and 2 reverse; the low digit is 1 for jog, 2 for
             // variable play and 3 for shuttle. The comma operator fixes the order of the calls
             // and so of the packets.
             r.client->jogForward(1.0f), r.client->jogReverse(10.0f), r.client->shuttleForward(1.0f),
                 r.client->shuttleReverse(0.0f), r.client->variablePlayForward(1.0f),
                 r.client->variablePlayReverse(1.0f);
         },
         packet({0x21, 0x11, 0x40}) + packet({0x21, 0x21, 0x60}) + packet({0x21, 0x13, 0x40}) +
             packet({0x21, 0x23, 0x00}) + packet({0x21, 0x12, 0x40}) + packet({0x21, 0x22, 0x40})},
        {"rewind, fast forward, eject", [](Rig& r) { r.client->rewind(), r.client->fastForward(), r.client->eject(); },
         packet({0x20, 0x20}) + packet({0x20, 0x10}) + packet({0x20, 0x0F})},
        {"cue to the end", [](Rig& r) { r.client->cueToTimecode(0xFFFFFFFFu); }, {0x20, 0x10, 0x30}},
        {"cue", [](Rig& r) { r.client->cueToTimecode(100); },
         kResetPreviews + packet({0x24, 0x31, 0x10, 0x03, 0x00, 0x00})},
        // The load leaves loop mode, which resets the previews.
        {"load to time", [](Rig& r) { r.client->loadClipToTime("CLIP0001", 100); },
         Bytes{0x40, 0x41, 0x81} + Bytes{0x4C, 0x14, 0x10, 0x03, 0x00, 0x00} + clip + Bytes{0x5C} + kResetPreviews},
        {"load to beginning", [](Rig& r) { r.client->loadClipToBeginning("AB"); },
         Bytes{0x40, 0x41, 0x81} + packet({0x48, 0x14, 'A', 'B', ' ', ' ', ' ', ' ', ' ', ' '}) + kResetPreviews},
        {"load without a name", [](Rig& r) { r.client->loadClipToBeginning(nullptr); }, {}},
        // Re-cue: a cue pending, out point 200, stopped at 199.
        {"re-cue before play",
         [](Rig& r) {
             r.client->loadClipToTime("CLIP0001", 100);
             r.client->setOutPreset(200);
             standAt(r, 0x06, 0x19);
             // take() also empties the record of sent bytes, so only what follows the set-up is
             // compared.
             r.port.take();
             r.client->play();
             // The first play cues to frame 199 (19 06) and uses up the pending cue, so this one
             // sends the play packet alone.
             r.client->play();
         },
         kResetPreviews + packet({0x24, 0x31, 0x19, 0x06, 0x00, 0x00}) + packet({0x20, 0x01}) + packet({0x20, 0x01})},
        // Right after a load to the beginning the out point is 0: no re-cue.
        {"no re-cue without an out point",
         [](Rig& r) {
             r.client->loadClipToBeginning("AB");
             standAt(r, 0x00, 0x00);
             r.port.take();
             r.client->play();
         },
         packet({0x20, 0x01})},
        {"reverse re-cue on the in point",
         [](Rig& r) {
             r.client->cueToMarkIn(50);
             // 1 * 30 + 20 = 50, exactly the in point. The rewind therefore cues to frame 49 (19
             // 01), one before it, and then rewinds.
             standAt(r, 0x01, 0x20);
             r.port.take();
             r.client->rewind();
         },
         kResetPreviews + packet({0x24, 0x31, 0x19, 0x01, 0x00, 0x00}) + packet({0x20, 0x20})},
        {"loop mode with in 50 and out 200",
         [](Rig& r) {
             r.client->cueToMarkIn(50);
             r.client->setOutPreset(200);
             r.port.take();
             // Sends both points as preview addresses: in 50 is 1 second 20 frames (20 01), out
             // 200 is 6 seconds 20 frames (20 06).
             r.client->setLoopMode(true);
         },
         Bytes{0xA4, 0x04, 0x20, 0x01, 0x00, 0x00, 0xC9} + Bytes{0xA4, 0x05, 0x20, 0x06, 0x00, 0x00, 0xCF}},
        {"previews lost",
         [](Rig& r) {
             r.client->setLoopMode(true);
             // Ten zero bytes tell the client in loop mode that the recorder no longer holds the
             // previews. The next status request sends them again, without addresses since no
             // points were set; the request after that does not repeat them.
             r.receive({status(10, {})});
             r.port.take();
             r.client->requestStatus();
             r.client->requestStatus();
         },
         Bytes{0x61, 0x20, 0x0A, 0x8B} + packet({0xA0, 0x04}) + packet({0xA0, 0x05}) + Bytes{0x61, 0x20, 0x0A, 0x8B}},
        {"steps", [](Rig& r) {
             standAt(r, 0x00, 0x05);
             r.port.take();
             r.client->stepForward();
             // Counts from the last timecode received, not from the step before it: no reply came
             // in between, so the result is 5 - 1 = 4 and not 6 - 1 = 5.
             r.client->stepReverse();
         },
         packet({0x44, 0x14, 0x06, 0x00, 0x00, 0x00}) + packet({0x44, 0x14, 0x04, 0x00, 0x00, 0x00})},
        // At frame 0 the step back stays at frame 0.
        {"step back at frame 0", [](Rig& r) { r.client->stepReverse(); }, packet({0x44, 0x14, 0x00, 0x00, 0x00, 0x00})},
    });
}

TEST(SerialRecorderClients, OdeticsLoopModeAndPoints) {
    Rig rig(kOdetics);
    COdeticsProtocol& o = rig.odetics();
    o.loadClipToTime("CLIP0001", 100);
    EXPECT_EQ(o.getInPoint(), 100u);
    EXPECT_TRUE(o.isCuePending());
    // Loading to a time sets the client's own timecode before any reply arrives, counted in two
    // fields a frame: 100 frames are 200 fields.
    EXPECT_EQ(o.getTimecodeFields(), 200);
    o.setLoopMode(true);
    EXPECT_TRUE(o.isPreviewMode());
    // No status reply is received in this test, so the client itself sets and clears the loop flag
    // in the word.
    EXPECT_NE(o.getStatusWord() & CSerialMachineClient::kStatusLoop, 0u);
    // A plain cue cancels the cue left pending by the load, so a later play does not cue again.
    o.cueToTimecode(10);
    EXPECT_FALSE(o.isCuePending());
    o.setLoopMode(false);
    EXPECT_FALSE(o.isPreviewMode());
    EXPECT_EQ(o.getStatusWord() & CSerialMachineClient::kStatusLoop, 0u);
}

TEST(SerialRecorderClients, BvwCommands) {
    // What differs from the disk recorder: a status request asks for 3 bytes, not 10; the current
    // clip is not requested; a load sends the name, padded with blanks to eight, but not the start
    // frame 500; the out point goes out at once as 44 15, and loop mode sends nothing.
    checkGoldens(kBvw, {
        {"play, stop", [](Rig& r) { r.client->play(), r.client->stop(); }, packet({0x20, 0x01}) + packet({0x20, 0x00})},
        {"requests", [](Rig& r) { r.client->requestTimecode(), r.client->requestStatus(); },
         Bytes{0x61, 0x0C, 0x04, 0x71} + Bytes{0x61, 0x20, 0x03, 0x84}},
        {"clips", [](Rig& r) { r.client->requestFirstClip(), r.client->requestCurrentClip(); }, {0xA0, 0x14, 0xB4}},
        {"cue to mark-in 0", [](Rig& r) { r.client->cueToMarkIn(0); },
         Bytes{0x24, 0x31, 0x00, 0x00, 0x00, 0x00, 0x55} + Bytes{0x40, 0x41, 0x81} +
             Bytes{0x44, 0x14, 0x00, 0x00, 0x00, 0x00, 0x58}},
        {"load REEL1", [](Rig& r) { r.client->loadClipToTime("REEL1", 500); },
         Bytes{0x40, 0x41, 0x81} + Bytes{0x48, 0x14, 0x52, 0x45, 0x45, 0x4C, 0x31, 0x20, 0x20, 0x20, 0x15}},
        {"out preset, no previews", [](Rig& r) { r.client->setOutPreset(200), r.client->setLoopMode(true); },
         packet({0x44, 0x15, 0x20, 0x06, 0x00, 0x00})},
        {"transport without re-cue",
         [](Rig& r) {
             r.client->rewind(), r.client->fastForward(), r.client->variablePlayForward(1.0f),
                 r.client->variablePlayReverse(1.0f), r.client->shuttleForward(1.0f), r.client->shuttleReverse(1.0f);
         },
         packet({0x20, 0x20}) + packet({0x20, 0x10}) + packet({0x21, 0x12, 0x40}) + packet({0x21, 0x22, 0x40}) +
             packet({0x21, 0x13, 0x40}) + packet({0x21, 0x23, 0x40})},
        {"cue", [](Rig& r) { r.client->cueToTimecode(100); }, packet({0x24, 0x31, 0x10, 0x03, 0x00, 0x00})},
        {"cue to the end", [](Rig& r) { r.client->cueToTimecode(0xFFFFFFFFu); }, {0x20, 0x10, 0x30}},
        {"steps", [](Rig& r) {
             // No take() is needed after it: the tape client sends nothing in answer to these two
             // replies.
             standAt(r, 0x00, 0x05);
             r.client->stepForward();
             r.client->stepReverse();
         },
         packet({0x24, 0x31, 0x06, 0x00, 0x00, 0x00}) + packet({0x24, 0x31, 0x04, 0x00, 0x00, 0x00})},
        // At frame 0 the step back cues to frame 0, not to the end.
        {"step back at frame 0", [](Rig& r) { r.client->stepReverse(); }, packet({0x24, 0x31, 0x00, 0x00, 0x00, 0x00})},
    });
}

// Each trace bit switches its text on; the tape recorder writes none.
TEST(SerialRecorderClients, TracesFollowTheirBits) {
    struct Case {
        uint32_t bit;
        std::function<void(Rig&)> run;
        // Traces of received packets leave the checksum out, those of sent packets include it: the
        // status reply 71 20 01 92 shows as 712001, the play packet as 200121.
        const char* text;
    } const cases[] = {
        {kTraceStatusReceived, [](Rig& r) { r.receive({status(1, {0x01})}); },
         "Odedics Serial Client (7): Received status response: '712001'"},
        {kTraceStatusSent, [](Rig& r) { r.client->requestStatus(); },
         "Odedics Serial Client (7): Sent status request: '61200a8b'"},
        {kTraceTimecodeReceived, [](Rig& r) { r.receive({packet({0x74, 0x04, 0x15, 0x30, 0x12, 0x01})}); },
         "Odedics Serial Client (7): Received timecode response: '740415301201'"},
        {kTraceTimecodeSent, [](Rig& r) { r.client->requestTimecode(); },
         "Odedics Serial Client (7): Sent timecode request: '610c0471'"},
        {kTraceResponses, [](Rig& r) { r.receive({packet({0x81, 0x21, 'A'})}); },
         "Odedics Serial Client (7): Received control response: '812141'"},
        {kTraceControlSent, [](Rig& r) { r.client->play(); }, "Odedics Serial Client (7): Sent control: '200121'"},
        {kTraceInfo, [](Rig& r) { r.client->setLoopMode(true); }, "Odedics Serial Client (7): Set Loop Mode :ON."},
    };
    for (uint32_t type : {kOdetics, kBvw})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(type) + " " + c.text);
            Rig rig(type);
            // Opens level 2 to the console, where these trace texts are written; the junk report
            // below needs level 4.
            rig.client->reportFacility().setMask(2, kReportToConsole);
            // Two passes: first every one of the low eight bits except the one under test, then
            // that bit alone. The text must be missing from the first and present in the second,
            // which proves that no other bit controls it.
            for (uint32_t flags : {0xFFu & ~c.bit, c.bit}) {
                // The client was built with the machine's trace word, so changing the flags on the
                // machine reaches it without a new rig.
                rig.machine.setDebugFlags(&flags);
                testsupport::StdoutCapture out;
                c.run(rig);
                // The line end belongs to the search, so a trace with further bytes after the
                // expected ones does not match.
                const bool shown = out.text().find(std::string(c.text) + "\n") != std::string::npos;
                EXPECT_EQ(shown, type == kOdetics && flags == c.bit) << out.text();
            }
        }
    // The junk report, at level 4.
    Rig rig(kBvw);
    rig.client->reportFacility().setMask(4, kReportToConsole);
    testsupport::StdoutCapture out;
    rig.receive({{0x13, 0x11, 0x00}});
    EXPECT_NE(out.text().find("CBVWProtocol::WaitState: Received a burst of junk data!\n"), std::string::npos);
}

TEST(SerialRecorderClients, WithoutAPortNothingIsSent) {
    for (uint32_t type : {kBvw, kOdetics}) {
        Rig rig(type);
        rig.client->usePort(nullptr, 4);
        EXPECT_EQ(rig.client->play(), 0);
        EXPECT_EQ(rig.client->requestStatus(), 0);
        EXPECT_EQ(rig.client->setTimecodeMode(), 0);
        // Counts on the rig's first port, to show that nothing went out through the pointer the
        // client held before.
        EXPECT_EQ(rig.port.writes(), 0);
        // No channel for the number: the client stays closed. The serial
        // channels are the process's: once another test has configured them,
        // their own report of the number comes first.
        testsupport::StdoutCapture out;
        rig.client->open(12, 4, nullptr);
        EXPECT_FALSE(rig.client->isStarted());
        std::string text = out.text();
        const std::string channelReport = "SerialInit ERROR: unsupported Channel Type\n";
        if (text.compare(0, channelReport.size(), channelReport) == 0) text.erase(0, channelReport.size());
        // Compares the whole remaining output, so any further message during the failed open fails
        // the test.
        EXPECT_EQ(text, type == kOdetics ? "OdeticsProtocol control task could not open serial port.\n"
                                         : "BVW75Protocol control task could not open serial port.\n");
    }
}

}  // namespace
