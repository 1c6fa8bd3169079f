// The video-standard table and the genlock registers over the simulated
// genlock: what each table answers, and what it writes to block A.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/api/HardwareSupport/ChassisInfoServices.h"
#include "frame/api/HardwareSupport/VideoReferenceRegisters.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "sim/FrameHardware.h"
#include "tests/support/ChassisMemory.h"

namespace {

using Writes = std::vector<sim::Genlock::Write>;

// It has static storage so that the captureless lambda given to setOverrideQuery can read it.
// SetUp puts it back to false, so one test's override does not reach the next.
bool gOverride = false;

// Each test gets its own simulated hardware and fresh chassis memory. A test sets the reference
// code first and then makes its table, because the constructor already reads the reference and may
// program block A.
struct VideoStandard : ::testing::Test {
    sim::FrameHardware hw;
    void SetUp() override {
        hw.install();
        // The tests move the field identity themselves: a free-running field
        // raised after the set-up, late on a loaded machine, would toggle it.
        hw.fields.stopFreeRunning();
        // The starting reference is absent and its code, 10, names no standard, so a table made
        // before a test sets another reference falls back to its default.
        hw.genlock.setReference(false, false, 10);
        hw.genlock.setFieldIdentity(0);
        hw.genlock.clearWrites();
        testsupport::freshChassisMemory(hw);
        gOverride = false;
        // The query belongs to the class and not to a table, so it outlasts the test. TearDown has
        // to take it away again.
        CVideoStandardTable::setOverrideQuery([] { return gOverride; });
    }
    void TearDown() override {
        CVideoStandardTable::setOverrideQuery(nullptr);
        CCorvantaNVConfigurationStorage::forgetForRestart();
    }
    // The writes the reprogramming of a format code makes.
    static Writes lines(uint16_t formatCode, uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
        // The format code goes to 0x06 first and the four line numbers follow. Comparing vectors
        // checks the order too. programFormat differs here: it writes the code last.
        return {{0x06, formatCode}, {0x14, a}, {0x16, b}, {0x18, c}, {0x1A, d}};
    }
};

// The writes are checked before any getter runs, so it is the constructor that programs the lines.
// The getter that follows sees code 4 again and must add nothing to the five writes.
TEST_F(VideoStandard, FreshTableProgramsThePresentReference) {
    hw.genlock.setReference(true, true, 4);
    CVideoStandardTable table;
    EXPECT_EQ(hw.genlock.writesA(), lines(0x0E, 6, 568, 7, 569));
    EXPECT_EQ(table.getStandard(), 3u);
    EXPECT_EQ(hw.genlock.writesA().size(), 5u);  // the same code again programs nothing

    hw.genlock.setReference(false, false, 15);  // loss keeps the last standard
    EXPECT_EQ(table.getStandard(), 3u);
    EXPECT_EQ(table.getScan(), 1u);
    EXPECT_EQ(table.getFrameRate(), 60u);
    EXPECT_EQ(hw.genlock.writesA().size(), 5u);
}

// Samples and lines are the highest numbers counted from 0: 857 stands for 858 samples and 524 for
// 525 lines. For an interlaced standard the rate counts fields, so codes 0 and 2 both answer 60.
// Code 18 is 2 with bit 4 set and answers as 2 does.
TEST_F(VideoStandard, AnswersByReferenceCode) {
    struct Case {
        uint8_t code;
        uint32_t standard, scan, rate;
        uint16_t samples, lines;
    } cases[] = {
        {0, 0, 1, 60, 857, 524},  {1, 1, 1, 50, 863, 624},  {2, 2, 0, 60, 1649, 749},  {3, 2, 0, 50, 1979, 749},
        {6, 3, 1, 50, 2639, 1124}, {8, 3, 2, 48, 2749, 1124}, {18, 2, 0, 60, 1649, 749}, {25, 3, 0, 24, 2749, 1124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.code));
        hw.genlock.setReference(true, true, c.code);
        // A new table for each case: one kept across the loop would carry the standard of the case
        // before it.
        CVideoStandardTable table;
        EXPECT_EQ(table.getStandard(), c.standard);
        EXPECT_EQ(table.getScan(), c.scan);
        EXPECT_EQ(table.getFrameRate(), c.rate);
        EXPECT_EQ(table.getSamplesPerLine(), c.samples);
        EXPECT_EQ(table.getLinesPerFrame(), c.lines);
    }
}

TEST_F(VideoStandard, WithoutAValidReferenceAnswers720p60) {
    for (uint8_t code : {10, 15, 31}) {
        SCOPED_TRACE(int(code));
        // Present and locked are both true here, so it is the code alone that makes the reference
        // invalid.
        hw.genlock.setReference(true, true, code);
        hw.genlock.clearWrites();
        CVideoStandardTable table;
        EXPECT_EQ(table.getStandard(), 2u);
        EXPECT_EQ(table.getFrameRate(), 60u);
        // The index is that of the default standard and not the code read: it stays 10 for codes
        // 15 and 31 as well.
        EXPECT_EQ(table.getStandardIndex(), 10u);
        EXPECT_EQ(table.getSamplePeriod(), CVideoStandardTable::entry(2).mSamplePeriod1);
        EXPECT_TRUE(hw.genlock.writesA().empty());
    }
    // The same loss after a valid reference would keep the last standard. This table has never
    // seen one, so it gives the default.
    hw.genlock.setReference(false, false, 15);  // never a reference
    CVideoStandardTable table;
    EXPECT_EQ(table.getStandard(), 2u);
    EXPECT_EQ(table.getFrameRate(), 60u);
    EXPECT_TRUE(hw.genlock.writesA().empty());
}

// Code 18 answers like code 2, but the format code is looked up with bit 4 included, which gives
// 0x24. For this progressive format both numbers of a pair are equal, 6 and 6, 7 and 7, where
// 1080i has 6 and 568, 7 and 569.
TEST_F(VideoStandard, CodeWithBitFourWritesItsOwnFormatCode) {
    hw.genlock.setReference(true, true, 18);
    CVideoStandardTable table;
    EXPECT_EQ(hw.genlock.writesA(), lines(0x24, 6, 6, 7, 7));
}

// The table remembers a code even when it reads it without a reference. Going from 3 to 1 while
// absent uses up the change, so code 1 arriving as present writes nothing. Only the next step, 1
// to 0 with the reference present, programs the lines.
TEST_F(VideoStandard, ReprogramsOnlyOnAChangeSeenWithTheReferencePresent) {
    hw.genlock.setReference(true, true, 3);
    CVideoStandardTable table;
    // Drops the five writes the constructor made for code 3, so that the empty log below speaks
    // for the later steps only.
    hw.genlock.clearWrites();
    hw.genlock.setReference(false, false, 1);  // seen while absent
    EXPECT_EQ(table.getStandard(), 1u);        // the register still names a valid format
    hw.genlock.setReference(true, true, 1);    // the same code, now present
    table.getStandard();
    EXPECT_TRUE(hw.genlock.writesA().empty());
    hw.genlock.setReference(true, true, 0);
    table.getStandard();
    EXPECT_EQ(hw.genlock.writesA(), lines(0x02, 9, 272, 10, 273));
}

// While the override is on, a 1080i code leaves the table at its last standard, here 720p50 from
// code 3. Code 4 shows this best: by itself it would answer 60, and the default would too, yet the
// rate stays 50.
TEST_F(VideoStandard, OverrideHidesThe1080iFormats) {
    hw.genlock.setReference(true, true, 3);
    CVideoStandardTable table;
    EXPECT_EQ(table.getFrameRate(), 50u);
    gOverride = true;
    hw.genlock.clearWrites();
    for (uint8_t code : {6, 4}) {
        SCOPED_TRACE(int(code));
        hw.genlock.setReference(true, true, code);
        EXPECT_EQ(table.getStandard(), 2u);
        EXPECT_EQ(table.getFrameRate(), 50u);
        EXPECT_EQ(table.getSamplesPerLine(), 1979u);
    }
    EXPECT_TRUE(hw.genlock.writesA().empty());
    gOverride = false;
    // The last code under the override was 4, so 6 is a change whether or not the table took note
    // of the hidden codes.
    hw.genlock.setReference(true, true, 6);
    EXPECT_EQ(table.getStandard(), 3u);
    EXPECT_EQ(hw.genlock.writesA(), lines(0x0D, 6, 568, 7, 569));
}

TEST_F(VideoStandard, SnapshotPresentAndAbsent) {
    hw.genlock.setReference(true, false, 22);  // 1080i 50 with bit 4
    CVideoStandardTable table;
    CReferenceStatus status;
    // Both fields are filled beforehand to show how the snapshot treats them: mReserved is
    // cleared, while mFpgaBits keeps the caller's value.
    status.mFpgaBits = 3;
    status.mReserved = 9;
    table.getSnapshot(status);
    EXPECT_EQ(status.mPresent, 1);
    EXPECT_EQ(status.mLocked, 0);
    // The index is the code as read, 22 = 16 + 6, with bit 4 kept. The standard, scan and rate are
    // those of code 6.
    EXPECT_EQ(status.mStandardIndex, 22);
    EXPECT_EQ(status.mStandard, 3u);
    EXPECT_EQ(status.mScan, 1u);
    EXPECT_EQ(status.mFrameRate, 50u);
    EXPECT_EQ(status.mReserved, 0u);
    EXPECT_EQ(status.mFpgaBits, 3);

    hw.genlock.setReference(false, false, 15);
    table.getSnapshot(status);
    EXPECT_EQ(status.mPresent, 0);
    EXPECT_EQ(status.mStandardIndex, 15);
    EXPECT_EQ(status.mStandard, 2u);  // the code's own standard
    EXPECT_EQ(status.mFrameRate, 50u);  // the table keeps what it saw
}

// With an interlaced standard the answers follow the genlock's field identity: 0 is field one, and
// each nextField turns it over. With a progressive one they come from a counter that moves on with
// each isFieldOne call.
TEST_F(VideoStandard, FieldIdentity) {
    hw.genlock.setReference(true, true, 4);
    CVideoStandardTable table;
    EXPECT_TRUE(table.isFieldOne());
    EXPECT_FALSE(table.isFieldBitSet());
    hw.genlock.nextField(true);
    EXPECT_FALSE(table.isFieldOne());
    EXPECT_TRUE(table.isFieldBitSet());
    hw.genlock.nextField(true);
    EXPECT_TRUE(table.isFieldOne());

    // Progressive: the register is not asked; one counter for all tables.
    hw.genlock.setFieldIdentity(1);
    hw.genlock.setReference(true, true, 2);
    CVideoStandardTable a, b;
    // The register holds 1 at this point, so false shows that it was not used.
    EXPECT_FALSE(a.isFieldBitSet());
    bool previous = a.isFieldOne();
    for (int i = 0; i < 6; ++i) {
        // The calls switch between the tables, b first. If each table had a counter of its own,
        // starting alike, b would repeat the answer a has just given.
        bool now = (i % 2 ? a : b).isFieldOne();
        EXPECT_NE(now, previous) << i;
        previous = now;
    }
}

using VideoStandardThreads = VideoStandard;

// The alias gives this test a suite name of its own with the same fixture, so a test filter can
// select it separately.
TEST_F(VideoStandardThreads, ProgressiveCounterShared) {
    hw.genlock.setReference(true, true, 2);
    // Each thread has its own table, as each caller does; the progressive
    // counter behind them is the one shared thing.
    auto run = [] {
        CVideoStandardTable own;
        for (int i = 0; i < 1000; ++i) own.isFieldOne();
    };
    std::thread first(run), second(run);
    first.join();
    second.join();
    // 2000 calls: the alternation goes on where it was.
    CVideoStandardTable after;
    // The first answer is taken as it comes, since the counter's position depends on all earlier
    // calls. Only the next one has to differ.
    bool previous = after.isFieldOne();
    EXPECT_NE(after.isFieldOne(), previous);
}

TEST_F(VideoStandard, VideoModeAndTiming) {
    CVideoStandardTable table;
    CChassisInfoServices info;
    uint16_t stored = 0;
    hw.genlock.clearWrites();
    // Mode 2 goes both to chassis memory, where info reads it back, and to register 0x00. Mode 7
    // goes to memory only, so the log at the end holds a single write to 0x00.
    table.setVideoMode(2);
    ASSERT_TRUE(info.getVideoModeWord(stored));
    EXPECT_EQ(stored, 2);
    table.setVideoMode(7);  // stored, not written
    ASSERT_TRUE(info.getVideoModeWord(stored));
    EXPECT_EQ(stored, 7);
    table.setHorizontalTiming(0x123);
    table.setVerticalTiming(0x45);
    EXPECT_EQ(hw.genlock.writesA(), (Writes{{0x00, 2}, {0x10, 0x123}, {0x12, 0x45}}));
}

// Nine writes in a fixed order: 0x0A, 0x10 and 0x12 are zeroed, the four line numbers follow, then
// the mode, and the format code comes last. Index 32 has low four bits 0 and gets mode 1; 0xFFFF
// has 15 there and gets mode 0.
TEST_F(VideoStandard, ProgramFormat) {
    struct Case {
        uint16_t index;
        Writes writes;
    } cases[] = {
        {1, {{0x0A, 0}, {0x10, 0}, {0x12, 0}, {0x14, 5}, {0x16, 318}, {0x18, 6}, {0x1A, 319}, {0x00, 1}, {0x06, 0x01}}},
        {6, {{0x0A, 0}, {0x10, 0}, {0x12, 0}, {0x14, 6}, {0x16, 568}, {0x18, 7}, {0x1A, 569}, {0x00, 0}, {0x06, 0x0D}}},
        {20, {{0x0A, 0}, {0x10, 0}, {0x12, 0}, {0x14, 6}, {0x16, 6}, {0x18, 7}, {0x1A, 7}, {0x00, 0}, {0x06, 0x0C}}},
        // Past the format-code table (an erased EEPROM's 0xFFFF among them).
        // The mode follows the low four bits, as the table's standards do.
        {32, {{0x0A, 0}, {0x10, 0}, {0x12, 0}, {0x14, 6}, {0x16, 6}, {0x18, 7}, {0x1A, 7}, {0x00, 1}, {0x06, 0}}},
        {0xFFFF, {{0x0A, 0}, {0x10, 0}, {0x12, 0}, {0x14, 6}, {0x16, 6}, {0x18, 7}, {0x1A, 7}, {0x00, 0}, {0x06, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        hw.genlock.clearWrites();
        CVideoReferenceRegisters().programFormat(c.index);
        EXPECT_EQ(hw.genlock.writesA(), c.writes);
    }
    EXPECT_EQ(CVideoReferenceRegisters::getFormatCode(31), 0);
    EXPECT_EQ(CVideoReferenceRegisters::getFormatCode(24), 0xCC);
}

TEST_F(VideoStandard, ProgramStoredFormat) {
    struct Case {
        bool erased;
        uint16_t stored, formatCode, mode;
    } cases[] = {{true, 0, 0, 0}, {false, 0xFFFF, 0, 0}, {false, 40, 0, 0}, {false, 1, 0x01, 1}, {false, 9, 0xAC, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Done for each case, so the format stored by one case cannot pass for the erased word of
        // another.
        testsupport::freshChassisMemory(hw);  // the word erased
        if (!c.erased) CChassisInfoServices().setStoredVideoFormat(c.stored);
        hw.genlock.clearWrites();
        CVideoReferenceRegisters().programStoredFormat();
        Writes w = hw.genlock.writesA();
        // The assertion stops the test before w[7] and w[8] are read from a shorter log.
        ASSERT_EQ(w.size(), 9u);
        EXPECT_EQ(w[7], (sim::Genlock::Write{0x00, c.mode}));
        EXPECT_EQ(w[8], (sim::Genlock::Write{0x06, c.formatCode}));
    }
}

TEST_F(VideoStandard, BlockB) {
    hw.genlock.setReference(true, true, 2);
    hw.genlock.setMeasurement(0x1234, -3);
    CVideoReferenceRegisters regs;
    EXPECT_TRUE(regs.readBlockBFlag0());
    EXPECT_TRUE(regs.readBlockBFlag1());
    EXPECT_FALSE(regs.readBlockBFlag4());
    EXPECT_EQ(regs.readBlockBValue1(), 0x1234);
    // The value is signed going in and comes back as its 16-bit pattern: 65536 - 3 = 65533, which
    // is 0xFFFD.
    EXPECT_EQ(regs.readBlockBValue2(), 0xFFFD);
}

}  // namespace
