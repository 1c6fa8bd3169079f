// The M/E boards' IO images as the chassis makes them, the GPI outputs and
// tally relays in their host-interface words, the GPI inputs through the
// HAL's field chores on the simulated frame, and the register blocks' words
// on their way to the boards.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/FPGAIOServices.h"
#include "frame/api/HardwareSupport/GpiServices.h"
#include "frame/api/HardwareSupport/MeBoard.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "frame/api/HardwareSupport/TallyRelayServices.h"
#include "hal/HalStatusWatcher.h"
#include "hal/KeyerRegisterBlock.h"
#include "hal/MainHal.h"
#include "hal/MeBkgdRegisterBlock.h"
#include "hal/MeMixerRegisterBlock.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

struct MeBoards : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    std::unique_ptr<CCorvantaChassis> chassis;
    std::unique_ptr<CHostIfWords> hostIf;  // opened once the chassis made the images
    uint16_t word(int position, int offset) const { return hostIf->read(position, offset); }
    void SetUp() override {
        hw.install();
        testsupport::StdoutCapture quiet;
        chassis.reset(CCorvantaChassis::createInstance());
        ASSERT_NE(chassis, nullptr);
        hostIf.reset(new CHostIfWords());
        // The images live for the program: each test starts with no relay
        // and no output set.
        for (int p = 0; p < CHostIfWords::kNumPositions; ++p)
            for (int off : {CHostIfWords::kWord4, CHostIfWords::kWord5}) hostIf->write(p, off, 0);
    }
    void TearDown() override {
        // The controller's image store loader ends before what it uses.
        EXPECT_TRUE(CControlProcessorBoard::stopImageStoreLoader(10000));
        testsupport::StdoutCapture quiet;
        CHalStatusWatcher::destroy();
        CMainHal::resetInstance();
        chassis.reset();
    }
    // The chassis's quick start with M/E boards in slots 2 to 5, then the
    // images copied by the field task itself.
    void startBoards() {
        for (uint16_t slot = 2; slot <= 5; ++slot) hw.boards.plug(slot, 0x31, 0);
        testsupport::writeStandInImages(drive, meBoardImageFileNames());
        testsupport::StdoutCapture quiet;
        ASSERT_TRUE(chassis->startControlProcessor());
        ASSERT_TRUE(CFPGA_IOServices::setDMAEnable(kAfterVerticalBlanking, false));
        ASSERT_TRUE(CMainHal::createInstance(0));
        ASSERT_NE(CMainHal::getInstance()->halInit(), 0);
    }
    void field() {
        CMainHal* hal = CMainHal::getInstance();
        hal->latchStatus();
        hal->driveGpiOutputs();
        hal->updateStatusAndTransfer();
    }
};

TEST_F(MeBoards, ImagesOfEveryBoardInTheirOrder) {
    // The external DPM's Aux halves on services 18 and 19, key 4.
    for (int unit = 0; unit < 2; ++unit) {
        CFPGA_IOServices handle;
        uint8_t* window = nullptr;
        uint16_t size = 0;
        handle.openImagePtr(18 + unit, 4, window, size);
        EXPECT_NE(window, nullptr);
        EXPECT_EQ(size, 374);
        EXPECT_EQ(CFiMeAuxIO::instance(6, unit)->imageName(0), unit ? "EDPM_Aux_7-12" : "EDPM_Aux_1-6");
    }
    EXPECT_EQ(CFiMeAuxIO::instance(7, 0), nullptr);
    EXPECT_EQ(CFiMeHostIfIO::instance(1), nullptr);

    const char* order[] = {"XptImage",    "HalfMEImage", "BackgroundGenImage0", "BackgroundGenImage1",
                           "ImageStoreInput", "ImageStore", "MEA_HostIf",  "MEA_Aux_1-6", "MEA_Aux_7-12", "MEA_SetDef",    "MEA_Mixer",
                           "MEA_MixerQx", "MEA_Scaler",  "MEA_Auto_1",   "MEA_Auto_2",    "MEA_VidProc_1",
                           "MEA_VPwipes_1", "MEA_VidProc_2", "MEA_VPwipes_2", "MEA_TEDPRam_1-2", "MEA_TEDPRam_3-4",
                           "MEB_HostIf"};
    // The first chassis of the process made them, after any image a test
    // of another part made for itself.
    char line[200];
    ASSERT_TRUE(CFPGA_IOServices::firstImageLine(line, sizeof line));
    while (std::string(line).find(std::string(order[0]) + "\n") == std::string::npos)
        ASSERT_TRUE(CFPGA_IOServices::nextImageLine(line, sizeof line));
    for (const char* name : order) {
        EXPECT_NE(std::string(line).find(std::string(name) + "\n"), std::string::npos) << line;
        ASSERT_TRUE(CFPGA_IOServices::nextImageLine(line, sizeof line));
    }
    // The TE windows: two of 1400 bytes in one image.
    CFPGA_IOServices first, second;
    uint8_t *a = nullptr, *b = nullptr;
    uint16_t sa = 0, sb = 0;
    first.openImagePtr(51, 4, a, sa);
    second.openImagePtr(52, 4, b, sb);
    EXPECT_EQ(sa, 1400);
    EXPECT_EQ(sb, 1400);
    EXPECT_EQ(b - a, 1400);
}

TEST(MeBoardIO, ChannelsAndTimings) {
    struct Split {
        int n;
        bool ok;
        int board, half, channel;
    } splits[] = {{13, true, 1, 0, 0}, {48, true, 3, 1, 5}, {1, true, 0, 0, 0}, {0, false, 9, 9, 9}, {49, false, 9, 9, 9}};
    for (const Split& s : splits) {
        int board = 9, half = 9, channel = 9;
        EXPECT_EQ(CFiMeAuxIO::splitChannelNumber(s.n, board, half, channel), s.ok) << s.n;
        EXPECT_EQ(board, s.board) << s.n;
        EXPECT_EQ(half, s.half) << s.n;
        EXPECT_EQ(channel, s.channel) << s.n;
    }
    struct Timing {
        uint32_t code, rate;
        uint16_t value;
    } timings[] = {{3, 24, 1740}, {2, 50, 1628}, {3, 50, 1960}, {0, 60, 1676}, {1, 50, 1684}, {2, 60, 1464}};
    for (const Timing& t : timings) EXPECT_EQ(CFiMeAuxIO::timingValue(t.code, t.rate), t.value) << t.code << " " << t.rate;
    EXPECT_EQ(meImageName(9, "HostIf", ""), "ME_HostIf");
    // Base and suffix of 31 characters fit with the terminating zero, 32 do not.
    EXPECT_EQ(meImageName(3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_", "_1-2"), "MEB_ABCDEFGHIJKLMNOPQRSTUVWXYZ__1-2");
    EXPECT_EQ(meImageName(3, "ABCDEFGHIJKLMNOPQRSTUVWXYZ_0", "_1-2"), "MEB_");
    EXPECT_STREQ(fpgaName(15), "TEDefoc");
    EXPECT_EQ(fpgaName(16), nullptr);
    EXPECT_EQ(fpgaName(-1), nullptr);
}

// Each number's word and bit; numbers outside the windows change nothing.
TEST_F(MeBoards, OutputAndRelayNumbersReachTheirBits) {
    CGpiOutputServices gpi;
    CTallyRelayServices relays;
    struct Row {
        bool relay;
        int n;
        int position, offset;
        uint16_t bit;
    } rows[] = {
        {false, 1, 0, 10, 0x0100},  {false, 32, 3, 10, 0x8000}, {false, 40, 4, 10, 0x8000},
        {true, 1, 0, 8, 0x0001},    {true, 17, 0, 10, 0x0001},  {true, 25, 1, 8, 0x0001},
        {true, 88, 3, 8, 0x8000},   {true, 96, 3, 10, 0x0080},  {true, 120, 4, 10, 0x0080},
    };
    for (const Row& r : rows) {
        r.relay ? relays.setRelay(r.n) : gpi.setOutput(r.n);
        for (int p = 0; p < 5; ++p)
            for (int off : {8, 10})
                EXPECT_EQ(word(p, off), p == r.position && off == r.offset ? r.bit : 0)
                    << (r.relay ? "relay " : "output ") << r.n << " position " << p << " word " << off;
        r.relay ? relays.clearRelay(r.n) : gpi.clearOutput(r.n);
        EXPECT_EQ(word(r.position, r.offset), 0);
    }
    for (int n : {0, -1, 41}) gpi.setOutput(n);
    for (int n : {0, -1, 121}) relays.setRelay(n);
    for (int p = 0; p < 5; ++p)
        for (int off : {8, 10}) EXPECT_EQ(word(p, off), 0) << p << " " << off;

    // Word 2 is word 5 of position 0: GPI 1 to 8 and relays 17 to 24 go.
    for (int n = 1; n <= 8; ++n) gpi.setOutput(n);
    for (int n = 17; n <= 24; ++n) relays.setRelay(n);
    relays.setRelay(1);
    relays.writeRelayWord(2, 0);
    EXPECT_EQ(word(0, 10), 0);
    EXPECT_TRUE(relays.isRelaySet(1));
    EXPECT_FALSE(gpi.isOutputSet(1));
}

// The tally code's thread and the field task edit one word at once.
struct HostIfWordThreads : MeBoards {};
TEST_F(HostIfWordThreads, RelayAndOutputEditsLoseNothing) {
    CGpiOutputServices gpi;
    CTallyRelayServices relays;
    constexpr int kRounds = 100000;
    std::thread tally([&] {
        for (int i = 0; i < kRounds; ++i) relays.setRelay(17 + i % 8);
    });
    for (int i = 0; i < kRounds; ++i) {
        gpi.setOutput(1 + i % 8);
        if (i % 8 == 7 && i + 1 < kRounds) gpi.clearAllOutputs();
    }
    tally.join();
    EXPECT_EQ(word(0, 10), 0xFFFF);
}

// Through the HAL's field chores: contacts of the boards in slots 2 to 5,
// and an output looped back to its input.
TEST_F(MeBoards, GpiInputsAndOutputsThroughTheFieldChores) {
    startBoards();
    CMainHal* hal = CMainHal::getInstance();
    field();
    EXPECT_EQ(hal->getStatusWord(), 0xFFFFFFFFu);  // all open
    hw.slots.setGpiContacts(3, 0x02);                // slot 3's input 2
    field();
    EXPECT_TRUE(isGpiInputActive(10));
    EXPECT_FALSE(isGpiInputActive(9));
    EXPECT_EQ(hal->getStatusWord(), ~(1u << 9));
    hw.slots.setGpiContacts(3, 0);

    hw.slots.setGpiLoopback(true);
    ASSERT_TRUE(CHalStatusWatcher::create());
    CHalStatusWatcher* watcher = CHalStatusWatcher::instance();
    field();
    watcher->checkForNewBits();
    hal->setGpiOutputPulse(4, 2);
    int activeFields = 0, reported = 0;
    for (int f = 0; f < 6; ++f) {
        field();
        if ((hal->getStatusWord() & (1u << 4)) == 0) ++activeFields;
        if (watcher->checkForNewBits() & (1u << 4)) ++reported;
    }
    EXPECT_EQ(activeFields, 2);
    EXPECT_EQ(reported, 1);  // once, as the output ends (active low)
    EXPECT_EQ(hw.slots.word(0xA0800212) & 0x1000, 0);
}

// A pulse's fields in output 32's host-interface bit (slot 5, word 5,
// bit 15): from the second field boundary after the call, a second pulse
// restarting the count, a pulse of 0 ending one at the next boundary but one.
TEST_F(MeBoards, PulseFieldsInTheHostInterfaceBit) {
    startBoards();
    CMainHal* hal = CMainHal::getInstance();
    struct Step {
        const char* name;
        int before;              // fields of a first pulse of 3 before this one
        uint16_t length;
        std::vector<bool> bits;  // the bit after each following field
    };
    const Step steps[] = {
        {"three", 0, 3, {false, true, true, true, false, false}},
        {"restarted", 2, 3, {true, true, true, true, false}},
        {"ended", 2, 0, {true, false, false}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.before > 0) hal->setGpiOutputPulse(31, 3);
        for (int i = 0; i < s.before; ++i) field();
        hal->setGpiOutputPulse(31, s.length);
        std::vector<bool> bits;
        for (size_t i = 0; i < s.bits.size(); ++i) {
            field();
            bits.push_back((word(3, 10) & 0x8000) != 0);
        }
        EXPECT_EQ(bits, s.bits);
        EXPECT_EQ(word(2, 10) & 0x8000, 0);  // output 24 stays off
    }
}

// A slot whose board has no base reads its eight inputs active.
TEST_F(MeBoards, AnUnboundBoardReadsItsInputsActive) {
    hw.boards.plug(2, 0x31, 0);
    testsupport::StdoutCapture quiet;
    ASSERT_TRUE(chassis->startControlProcessor());
    EXPECT_EQ(readGpiInputs() & 0xFF, 0xFFu);
    EXPECT_EQ(readGpiInputs() >> 8, 0u);
}

// The blocks write into the images the chassis made, and one field's
// transfer carries them to the boards: the mixer image at window + 0x800E,
// the video processors' at + 0x4020 and + 0x6020, the first key store at
// + 0x3008. The blocks read the standard and field bit of the chassis's
// reference.
TEST_F(MeBoards, RegisterBlockWordsReachTheBoards) {
    startBoards();
    hw.fields.stopFreeRunning();  // the field stays the one set here
    hw.genlock.setReference(true, true, 0);  // 525, interlaced
    hw.genlock.setFieldIdentity(1);          // the second field
    constexpr uint32_t kSlotA = sim::SlotWindows::kBase;
    constexpr uint32_t kSlotB = kSlotA + sim::SlotWindows::kSlotSize;

    CMeMixerRegisterBlock mixer(3);  // slot A
    mixer.setKeyerOpacity(0, 0.5f, 0);
    CKeyerRegisterBlock keyer(3, 2);
    keyer.setShadowLevel(0.25f);
    CMeBkgdRegisterBlock background(3, 1);
    background.setPosterize(true, 7, 3);
    CKeyerRegisterBlock pixels(0, 1);  // slot B
    pixels.setPixelatorSizes(7.0f, 0.5f);
    CKeyerRegisterBlock store(0, 0);
    // Request 1 in the second field counts 2: done in the third call.
    EXPECT_FALSE(store.stepKeyStoreFillSave(1, 1));
    EXPECT_FALSE(store.stepKeyStoreFillSave(1, 1));
    EXPECT_TRUE(store.stepKeyStoreFillSave(1, 1));
    EXPECT_EQ(hw.slots.word(kSlotA + 0x800E + 160), 0) << "not before the transfer";

    field();
    EXPECT_EQ(hw.slots.word(kSlotA + 0x800E + 160), 512);
    EXPECT_EQ(hw.slots.word(kSlotA + 0x800E + 152), 512);
    EXPECT_EQ(hw.slots.word(kSlotA + 0x6020 + 116), 256);
    EXPECT_EQ(hw.slots.word(kSlotA + 0x4020 + 314 + 120), 7);
    EXPECT_EQ(hw.slots.word(kSlotA + 0x4020 + 314 + 124), 3);
    // 525's cells: 14 by 7 with phases 9 and 1 (720's would be 14 by 14).
    const uint16_t cells[] = {hw.slots.word(kSlotB + 0x4020 + 174), hw.slots.word(kSlotB + 0x4020 + 178),
                              hw.slots.word(kSlotB + 0x4020 + 306), hw.slots.word(kSlotB + 0x4020 + 310)};
    EXPECT_EQ(std::vector<uint16_t>(cells, cells + 4), (std::vector<uint16_t>{14, 7, 9, 1}));
    EXPECT_EQ(hw.slots.word(kSlotB + 0x3008 + 16), CKeyerRegisterBlock::keyStoreCode(true, 1));

    // The sample box's measurements come from slot A's mixer registers.
    for (uint32_t i = 0; i < 3; ++i) hw.slots.poke(0x8000 + 0x126 + 2 * i, uint16_t(0x111 * (i + 1)));
    uint16_t a = 0, b = 0, c = 0;
    mixer.readSampledColour(a, b, c);
    EXPECT_EQ(a, 0x111);
    EXPECT_EQ(b, 0x222);
    EXPECT_EQ(c, 0x333);
}

}  // namespace
