// SVF files played through the JTAG layer: a recording pin writer with a
// simulated TAP behind it shows each scan the file shifted in, and the
// printed texts show what the player reported.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/BscPort.h"
#include "frame/api/HardwareSupport/Jtag.h"
#include "frame/api/HardwareSupport/SvfPlayer.h"
#include "sim/FrameHardware.h"
#include "sim/JtagTap.h"
#include "tests/support/TestSupport.h"

namespace {

// The pins as a device sees them: each rising TCK edge clocks the TAP; the
// TAP's state is noted when TRST rises ("TRST ON;" probes a file's state
// before the player's closing clocks).
struct Pins {
    struct Edge {
        int tms, tdi;
        // Lets whole edge lists be compared with EXPECT_EQ.
        bool operator==(const Edge& o) const { return tms == o.tms && tdi == o.tdi; }
    };
    // One entry per rising TCK edge, so its size is the number of clocks the device has seen.
    std::vector<Edge> edges;
    sim::JtagTap tap;
    // Stays -1 as long as TRST never rises; a later rise replaces an earlier one.
    int probed = -1;
    // Both start low, so a first call with a pin already high counts as a rising edge.
    int lastTck = 0, lastTrst = 0;
    // Static, to fit the plain function pointer in SvfConfig; the Pins object comes back through
    // context.
    static void write(int trst, int tck, int tms, int tdi, void* context) {
        auto* p = static_cast<Pins*>(context);
        // Only the change from low to high counts. A call that repeats a high TCK, perhaps to move
        // another pin, must not clock the TAP twice.
        if (tck && !p->lastTck) {
            p->edges.push_back({tms, tdi});
            p->tap.clock(tms != 0, tdi != 0);
        }
        // Stands after the clock, so if TCK and TRST rise in the same call the state noted is the
        // one that clock led to.
        if (trst && !p->lastTrst) p->probed = p->tap.state();
        p->lastTck = tck;
        p->lastTrst = trst;
    }
};

// Writes by length rather than as a C string, so NUL bytes in a case reach the player. The rewind
// is required between writing and reading one stream. The caller closes the file, which also
// deletes it.
std::FILE* fileOf(const std::string& text) {
    std::FILE* f = std::tmpfile();
    if (!f) return nullptr;
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

// Plays text; answers what it printed.
std::string play(const std::string& text, Pins* pins, int verbose = 0, int* result = nullptr) {
    std::FILE* f = fileOf(text);
    EXPECT_NE(f, nullptr);
    // The null second member is the TDO reader: these cases only shift out and compare nothing
    // read back.
    SvfConfig config{Pins::write, nullptr, pins, verbose};
    testsupport::StdoutCapture out;
    int r = svfPlayFile(f, &config);
    if (result) *result = r;
    std::fclose(f);
    return out.text();
}

// Edges of opening (eight clocks to Run-Test/Idle) and closing from
// Run-Test/Idle (its one-clock path to itself and 32 idle clocks).
constexpr size_t kOpenEdges = 8;
constexpr size_t kCloseEdges = 33;

struct ScanCase {
    bool ir;
    uint32_t bits;
    // Bit 0 is the first bit shifted. Header a, data c3 and trailer 5 therefore read 0x5C3A: the
    // header goes out first and takes the lowest four bits.
    uint64_t value;
};

struct PlayCase {
    const char* name;
    std::string svf;
    // At 1 the player prints the running byte count, at 2 it echoes each command it understood; at
    // 0 only complaints appear.
    int verbose;
    std::string printed;         // exactly
    std::vector<ScanCase> scans;  // completed scans, in order
    int probed;                   // state at "TRST ON;" (-1: no probe)
    // RUNTEST 100 TCK costs one clock for the path from idle to itself and 100 more, so 101 here
    // and 8 + 33 + 101 = 142 edges in all.
    long extraEdges;              // beyond opening and closing (-1: not checked)
};

// Far beyond 64 bits; as a number it saturates at 9223372036854775807, which is 2^63 - 1.
const std::string k40Digits = "1234567890123456789012345678901234567890";

// Bad input is reported and skipped, and playing still succeeds. Hex digits count from the right:
// 123 into 8 bits leaves 0x23. The last bit string is kept across commands, even from an
// instruction scan to a data scan, so SDR 8 without TDI sends a5 again. In the case with binary
// bytes, NULs are added as single characters because a literal converted to a string would end
// there, and "\xfe" "5" is split because the escape would otherwise swallow the 5.
const std::vector<PlayCase> kCases = {
    {"right-aligned bit string", "SDR 12 TDI (abc);", 2, "SDR 12 TDI (0abc) ;\n", {{false, 12, 0xABC}}, -1, -1},
    {"digits past the length dropped", "SDR 8 TDI (123);", 0, "", {{false, 8, 0x23}}, -1, -1},
    {"reset from idle", "STATE RESET; TRST ON;", 0, "", {}, kJtagTestLogicReset, -1},
    {"reset from pause-DR", "ENDDR DRPAUSE; SDR 4 TDI (1); STATE RESET; TRST ON;", 0, "",
     {{false, 4, 1}}, kJtagTestLogicReset, -1},
    {"reset from shift-IR path", "SIR 4 TDI (3); STATE IDLE RESET; TRST ON;", 0, "", {{true, 4, 3}},
     kJtagTestLogicReset, -1},
    {"state that is not a state", "STATE IRPAUSE;", 0,
     "svfFuncSTATE() : invalid param \nUnrecognized SVF input: \"\", ignored\n", {}, -1, -1},
    {"end state of DR scans", "ENDDR DRPAUSE; SDR 8 TDI (5a); TRST ON;", 0, "", {{false, 8, 0x5A}},
     kJtagPauseDR, -1},
    {"end state that is no state", "ENDIR TCK; SIR 8 TDI (a5); TRST ON;", 0,
     "svfFuncENDIR() : invalid param TCK\nUnrecognized SVF input: \"\", ignored\n", {{true, 8, 0xA5}},
     kJtagRunTestIdle, -1},
    {"unknown keyword echoed", "FOO 1 2;", 0,
     "Unrecognized SVF input: \"FOO\", ignored\nSVF input also ignored: \"1 2\"\n", {}, -1, 0},
    {"comments inside a command", "SDR 8 ! a note\n TDI (c3) // more\n;", 0, "", {{false, 8, 0xC3}}, -1, -1},
    {"run test count", "RUNTEST 100 TCK;", 0, "", {}, -1, 1 + 100},  // the path to itself, then 100
    {"run test in seconds", "RUNTEST 1.0E-03 SEC;", 2, "RUNTEST 1 0  3  ;\n", {}, -1, 1 + 1},
    {"header, data and trailer as one scan", "HDR 4 TDI (a); TDR 4 TDI (5); SDR 8 TDI (c3);", 0, "",
     {{false, 16, 0x5C3A}}, -1, -1},
    {"twelve arguments keep ten", "FREQUENCY 1 2 3 4 5 6 7 8 9 10 11 12;", 2, "FREQUENCY 1 2 3 4 5 6 7 8 9 10 ;\n",
     {}, -1, 0},
    {"no final semicolon", "SIR 8 TDI (a5); SDR 8 TDI (ff)", 0, "", {{true, 8, 0xA5}}, -1, -1},
    {"a scan without TDI shifts the last one", "SIR 8 TDI (a5); SDR 8;", 0, "", {{true, 8, 0xA5}, {false, 8, 0xA5}},
     -1, -1},
    {"bit string without a length", "SDR TDI (ff);", 0, "", {{false, 1, 0}}, -1, -1},
    {"a long number saturates", "FREQUENCY " + k40Digits + ";", 2, "FREQUENCY 9223372036854775807 ;\n", {}, -1, 0},
    {"over-long word cut", std::string(300, 'A') + " 1;", 0,
     "Unrecognized SVF input: \"" + std::string(255, 'A') + "\", ignored\nSVF input also ignored: \"1\"\n", {}, -1, 0},
    {"NUL and binary bytes", std::string("SIR 8 ") + '\0' + "\x80\xff TDI (a" + '\0' + "\xfe" "5);", 0, "", {{true, 8, 0xA5}}, -1, -1},
    {"unterminated comment", "SIR 8 TDI (a5); ! SDR 8 TDI (ff);", 0, "", {{true, 8, 0xA5}}, -1, -1},
    {"empty command", ";", 0, "Unrecognized SVF input: \"\", ignored\n", {}, -1, 0},
    {"bytes read so far", "SIR 8 TDI (a5);", 1, "        15 bytes\r", {{true, 8, 0xA5}}, -1, -1},
};

TEST(SvfPlayer, CasesAsTheDevicesSeeThem) {
    for (const PlayCase& c : kCases) {
        SCOPED_TRACE(c.name);
        Pins pins;
        int result = -1;
        std::string printed = play(c.svf, &pins, c.verbose, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(printed, c.printed);
        auto scans = pins.tap.scans();
        // Ends the whole test, not only this case, because the loop below indexes both lists with
        // one counter.
        ASSERT_EQ(scans.size(), c.scans.size());
        for (size_t i = 0; i < scans.size(); ++i) {
            EXPECT_EQ(scans[i].ir, c.scans[i].ir) << i;
            EXPECT_EQ(scans[i].bits, c.scans[i].bits) << i;
            EXPECT_EQ(scans[i].value(), c.scans[i].value) << i;
        }
        EXPECT_EQ(pins.probed, c.probed);
        EXPECT_EQ(pins.tap.state(), sim::JtagTap::kRunTestIdle);  // every playing ends idle
        if (c.extraEdges >= 0) {
            EXPECT_EQ(static_cast<long>(pins.edges.size()), static_cast<long>(kOpenEdges + kCloseEdges) + c.extraEdges);
        }
    }
}

// 0xA5 is 10100101, sent lowest bit first as 1, 0, 1, 0, 0, 1, 0, 1. Seven bits go with TMS 0; the
// eighth goes with TMS 1, since the clock that leaves Shift-IR still shifts a bit.
TEST(SvfPlayer, InstructionScanClockByClock) {
    Pins pins;
    play("SIR 8 TDI (A5);", &pins);
    using E = Pins::Edge;
    std::vector<E> expected = {{1, 0}, {1, 0}, {0, 0}, {0, 0},  // Run-Test/Idle to Shift-IR
                               {0, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 0}, {0, 1}, {0, 0},
                               {1, 1},                          // the last bit leaves Shift-IR
                               {1, 0}, {0, 0}};                 // Exit1-IR to Run-Test/Idle
    // Must hold before the slice below: with 4 + 8 + 2 = 14 command edges the list has 8 + 14 + 33
    // = 55, and a shorter one could put the slice's end before its start.
    ASSERT_EQ(pins.edges.size(), kOpenEdges + expected.size() + kCloseEdges);
    std::vector<E> command(pins.edges.begin() + kOpenEdges, pins.edges.end() - kCloseEdges);
    EXPECT_EQ(command, expected);
    auto scans = pins.tap.scans();
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_TRUE(scans[0].ir);
    EXPECT_EQ(scans[0].bits, 8u);
    EXPECT_EQ(scans[0].tdi, std::vector<uint8_t>{0xA5});
}

TEST(SvfPlayer, ShortestPathsTmsZeroFirst) {
    struct P {
        int from, to;
        // Bit i is TMS on clock i, lowest first: 0x3 with count 4 means 1, 1, 0, 0, which leads
        // from Run-Test/Idle to Shift-IR.
        uint16_t tms;
        int count;
    };
    // A state's path to itself is never empty. Select-DR shows the tie-break: 0, 1, 1, 1 through
    // Capture, Exit1 and Update returns in four clocks, and so does 1, 1, 0, 1 through Select-IR,
    // reset and idle. The path that takes TMS 0 first wins, giving 0xE.
    const P kPaths[] = {
        {kJtagRunTestIdle, kJtagRunTestIdle, 0x0, 1}, {kJtagTestLogicReset, kJtagTestLogicReset, 0x1, 1},
        {kJtagRunTestIdle, kJtagShiftIR, 0x3, 4},     {kJtagExit1IR, kJtagRunTestIdle, 0x1, 2},
        {kJtagPauseDR, kJtagRunTestIdle, 0x3, 3},     {kJtagShiftDR, kJtagTestLogicReset, 0x1F, 5},
        {kJtagSelectDR, kJtagSelectDR, 0xE, 4},       {kJtagRunTestIdle, kJtagPauseDR, 0x5, 4},
    };
    for (const P& p : kPaths) {
        JtagPath path = jtagPath(p.from, p.to);
        EXPECT_EQ(path.count, p.count) << p.from << "->" << p.to;
        EXPECT_EQ(path.tms, p.tms) << p.from << "->" << p.to;
    }
    // Walks the path for every pair of states through jtagNextState, which proves that it arrives;
    // its being shortest is checked only for the table above.
    for (int from = 0; from < kJtagNumStates; ++from)
        for (int to = 0; to < kJtagNumStates; ++to) {
            JtagPath path = jtagPath(from, to);
            ASSERT_GT(path.count, 0);
            int s = from;
            for (int i = 0; i < path.count; ++i) s = jtagNextState(s, (path.tms >> i) & 1);
            EXPECT_EQ(s, to) << from << "->" << to;
        }
}

// Lets small requests through and refuses larger ones, among them the player's 2097152 byte read
// buffer.
void* refuseOver64(size_t bytes) { return bytes > 64 ? nullptr : std::calloc(1, bytes); }

TEST(SvfPlayer, BitStringThatCannotBeAllocatedIsDroppedAndPlayGoesOn) {
    // The allocator is not part of SvfConfig but shared by all playing, so it must be put back
    // with nullptr or later tests would run with it.
    svfSetAllocator(refuseOver64);
    Pins pins;
    int result = -1;
    // The read buffer is refused too: plays nothing.
    std::string printed = play("SIR 8 TDI (a5);", &pins, 0, &result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(printed, "svfPlayFile(): Could not allocate 2097152 byte buffer\n");
    EXPECT_TRUE(pins.tap.scans().empty());
    svfSetAllocator(nullptr);

    struct Bounded {
        static void* alloc(size_t bytes) {
            // Grants the read buffer by its exact size so that playing can start; among the bit
            // strings only those up to 64 bytes get memory.
            return bytes == kSvfBlockSize || bytes <= 64 ? std::calloc(1, bytes) : nullptr;
        }
    };
    svfSetAllocator(Bounded::alloc);
    Pins pins2;
    // 1000 bits need 125 bytes, over the limit. The 40 digits saturate at 2^63 - 1 bits, which
    // round up to 2^60 = 1152921504606846976 bytes. The one byte of the SIR is granted.
    printed = play("SDR 1000 TDI (1); SDR " + k40Digits + " TDI (2); SIR 8 TDI (a5);", &pins2, 0, &result);
    // Restored before the checks, because a failing ASSERT would leave the test at once and skip
    // it.
    svfSetAllocator(nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(printed,
              "svfPlayFile(): Could not allocate 125 byte bit string, dropped\n"
              "svfPlayFile(): Could not allocate 1152921504606846976 byte bit string, dropped\n");
    auto scans = pins2.tap.scans();
    // A dropped bit string does not cancel its command: both SDRs still pass through Shift-DR and
    // count as scans.
    ASSERT_EQ(scans.size(), 3u);
    EXPECT_EQ(scans[0].bits, 1u);  // nothing stored: only the clock that leaves Shift-DR
    EXPECT_EQ(scans[1].bits, 1u);
    EXPECT_TRUE(scans[2].ir);
    EXPECT_EQ(scans[2].value(), 0xA5u);
}

TEST(SvfPlayer, MissingFileOrConfiguration) {
    Pins pins;
    SvfConfig config{Pins::write, nullptr, &pins, 0};
    EXPECT_EQ(svfPlayFile(nullptr, &config), -1);
    std::FILE* f = fileOf("SIR 8 TDI (a5);");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(svfPlayFile(f, nullptr), -1);
    SvfConfig noWriter{nullptr, nullptr, nullptr, 0};
    EXPECT_EQ(svfPlayFile(f, &noWriter), -1);
    // A refused call leaves the file with the caller, as a played one does.
    std::fclose(f);
    // Only the first call had a usable writer. With no file, not even the opening clocks may go
    // out.
    EXPECT_TRUE(pins.edges.empty());
}

// The CPU board's port on the simulated frame: eight TCK cycles per write.
struct BoundaryScan : ::testing::Test {
    sim::FrameHardware hw;
    void SetUp() override { hw.install(); }
};

TEST_F(BoundaryScan, InstructionScanReachesTheTapBehindThePort) {
    BscPort* port = bscportOpen(cpuboard::kBoundaryScanData, 0);
    ASSERT_NE(port, nullptr);
    std::FILE* f = fileOf("SIR 8 TDI (A5);\n");
    ASSERT_NE(f, nullptr);
    // Both callbacks get the port as their context, in the place where the other tests pass a Pins
    // object.
    SvfConfig config{bscportWritePins, bscportReadTdo, port, 0};
    EXPECT_EQ(svfPlayFile(f, &config), 0);
    std::fclose(f);
    // Comes before the checks, since closing sends the cycles still held: 55 = 6 * 8 + 7, and the
    // last seven would otherwise never reach the TAP.
    bscportClose(port);
    auto scans = hw.jtag.tap.scans();
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_TRUE(scans[0].ir);
    EXPECT_EQ(scans[0].bits, 8u);
    EXPECT_EQ(scans[0].value(), 0xA5u);
    EXPECT_EQ(hw.jtag.tap.state(), sim::JtagTap::kRunTestIdle);
    // 8 + 14 + 33 cycles: six full writes and the rest at the close.
    EXPECT_EQ(hw.jtag.dataWrites(), 7u);
}

TEST_F(BoundaryScan, WritesOnlyEveryEightRisingEdgesOrAtTheClose) {
    hw.bus.setLogging(true);
    BscPort* port = bscportOpen(cpuboard::kBoundaryScanData, 0);
    ASSERT_NE(port, nullptr);
    // Cycle n: TMS = n odd, TDI = n % 3 == 0; TCK held high or low between
    // edges adds none.
    for (int n = 0; n < 11; ++n) {
        // The arguments are TRST, TCK, TMS, TDI. Each round sets TCK low, raises it, then calls
        // again with TCK still high and TRST changed, which must not add a cycle.
        bscportWritePins(1, 0, n & 1, n % 3 == 0, port);
        bscportWritePins(1, 1, n & 1, n % 3 == 0, port);
        bscportWritePins(0, 1, n & 1, n % 3 == 0, port);
        // The eighth cycle, n = 7, fills the word and triggers the write; before it the bus has to
        // stay quiet.
        if (n < 7) {
            EXPECT_TRUE(hw.bus.log(cpuboard::kBoundaryScanData).empty()) << n;
        }
    }
    auto writes = hw.bus.log(cpuboard::kBoundaryScanData);
    ASSERT_EQ(writes.size(), 1u);
    // The low byte holds TDI and the high byte TMS, with bit n for cycle n: TDI on 0, 3 and 6
    // gives 0x49, TMS on the odd cycles gives 0xAA.
    EXPECT_EQ(writes[0].value, 0xAA49u);  // TMS 1 on cycles 1, 3, 5, 7; TDI on 0, 3, 6
    bscportClose(port);
    writes = hw.bus.log(cpuboard::kBoundaryScanData);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].value, 0x0202u);  // cycles 8 to 10: TDI and TMS on 9 (its cycle 1)
    // Address 0 is refused with a null port.
    EXPECT_EQ(bscportOpen(0, 0), nullptr);
}

TEST_F(BoundaryScan, BusyBitIsReadElevenTimesThenWrittenAnyway) {
    struct Busy {
        // How many reads of the control register still show busy. With 10 the eleventh read finds
        // the port free; with 11 all the permitted reads are used up and the timeout is printed.
        int reads;
        bool timeout;
    };
    for (Busy b : {Busy{0, false}, Busy{10, false}, Busy{11, true}, Busy{12, true}}) {
        SCOPED_TRACE(b.reads);
        hw.jtag.setBusyReads(b.reads);
        // The hardware is shared by the four cases, so its counters are compared as differences.
        uint64_t readsBefore = hw.jtag.controlReads(), writesBefore = hw.jtag.dataWrites();
        BscPort* port = bscportOpen(cpuboard::kBoundaryScanData, 0);
        ASSERT_NE(port, nullptr);
        testsupport::StdoutCapture out;
        bscportWritePins(0, 0, 0, 1, port);
        // A single rising edge leaves one cycle waiting, far from a full word, so the one write
        // and its busy polling happen in bscportClose.
        bscportWritePins(0, 1, 0, 1, port);
        bscportClose(port);
        EXPECT_EQ(out.text(), b.timeout ? "timeout !!\n" : "");
        EXPECT_EQ(hw.jtag.dataWrites() - writesBefore, 1u);
        // A free port costs one read more than its busy ones, 0 giving 1 and 10 giving 11; from 11
        // busy reads on the count stops at 11.
        EXPECT_EQ(hw.jtag.controlReads() - readsBefore, static_cast<uint64_t>(b.reads < 11 ? b.reads + 1 : 11));
    }
}

}  // namespace
