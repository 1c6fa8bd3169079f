// The M/E boards' FPGA IO objects on a bound board of the simulated frame:
// the matrix file, format changes that act only on a change, the set
// definition modes and the "SetDef" task.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/Chassis.h"
#include "frame/api/HardwareSupport/MeBoardIO.h"
#include "platform/hwio.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint32_t kBase = 0xA0820000;  // slot 3
constexpr uint16_t kBoard = 3;

struct BoundBoard : ::testing::Test {
    sim::FrameHardware hw;
    // The boards' images as the program has them: made by its first chassis.
    void SetUp() override {
        hw.install();
        testsupport::StdoutCapture quiet;
        std::unique_ptr<CCorvantaChassis> chassis(CCorvantaChassis::createInstance());
        ASSERT_NE(chassis, nullptr);
    }
    std::vector<sim::Access> writesTo(uint32_t offset) {
        std::vector<sim::Access> out;
        for (const sim::Access& a : hw.bus.log(kBase + offset))
            if (a.isWrite) out.push_back(a);
        return out;
    }
};

struct MatrixFile : BoundBoard {
    testsupport::TempDrive drive;
};

TEST_F(MatrixFile, PagesOfTheFileThenPageZero) {
    struct Case {
        size_t bytes;
        std::vector<uint32_t> pages;  // page register writes
        size_t windowWrites;
    } cases[] = {
        {70000, {}, 64 * 512},
        {1500, {0, 1, 0}, 512 + 238},
        {1501, {0, 1, 0}, 512 + 238},  // an odd last byte is no word
    };
    for (uint32_t p = 0; p < 64; ++p) cases[0].pages.push_back(p);
    cases[0].pages.push_back(0);
    CFiMeVideoProcIO* io = CFiMeVideoProcIO::instance(kBoard, 0);
    ASSERT_NE(io, nullptr);
    io->init(kBase);
    for (const Case& c : cases) {
        std::string bytes(c.bytes, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
        drive.write("FPGA/matrix.pak", bytes);
        hw.bus.clearLog();
        hw.bus.setLogging(true);
        EXPECT_TRUE(io->loadMatrix());
        hw.bus.setLogging(false);
        std::vector<uint32_t> pages;
        for (const sim::Access& a : writesTo(CFiMeVideoProcIO::kMatrixPageRegister)) pages.push_back(a.value);
        EXPECT_EQ(pages, c.pages) << c.bytes;
        size_t window = 0;
        for (const sim::Access& a : hw.bus.log())
            if (a.isWrite && a.address >= kBase + 0x1800 && a.address < kBase + 0x1C00) ++window;
        EXPECT_EQ(window, c.windowWrites) << c.bytes;
        // The first word, little-endian.
        auto first = writesTo(CFiMeVideoProcIO::kMatrixWindow);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first[0].value, 0x0700u);
    }
}

TEST_F(MatrixFile, MissingFileIsReportedAndSetUpGoesOn) {
    // The second video processor's window: the window's first word is the
    // board's configuration block.
    const uint32_t base = kBase + 0x6000;
    CFiMeVideoProcIO* io = CFiMeVideoProcIO::instance(kBoard, 1);
    io->init(base);
    testsupport::StdoutCapture out;
    io->setUp(CReferenceStatus{});
    EXPECT_EQ(out.text(), " CFiMeVideoProcIO::*** ERROR *** opening c:\\FPGA\\matrix.pak\n");
    // Unit 1's bit 3, running bit 0 and the 720 standard field.
    EXPECT_EQ(hw.slots.word(base), 0x1009);
    EXPECT_EQ(hw.slots.word(base + 0x1000), 1);
    CFPGA_IOServices h;
    uint8_t* w = nullptr;
    uint16_t size = 0;
    h.openImagePtr(27, kBoard - 2, w, size);  // VidProc_2
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w[0] | w[1] << 8, 0x1508);
}

// Only a changed {code, rate, fifth word} touches a control register.
TEST_F(BoundBoard, FormatsActOnlyOnAChange) {
    CFiMeAutoIO* autoIo = CFiMeAutoIO::instance(kBoard, 0);
    CFiMeMixerIO* mixer = CFiMeMixerIO::instance(kBoard);
    autoIo->init(kBase);
    mixer->init(kBase);
    CReferenceStatus same;  // {2, 60, 0}: the Auto object's start
    CReferenceStatus other;
    other.mStandard = 3;
    other.mFrameRate = 50;
    hw.bus.setLogging(true);
    autoIo->applyFormat(same);
    EXPECT_TRUE(writesTo(0).empty());
    mixer->applyFormat(same);  // the mixer starts with no format
    EXPECT_EQ(writesTo(0).size(), 1u);
    mixer->applyFormat(same);
    EXPECT_EQ(writesTo(0).size(), 1u);
    autoIo->applyFormat(other);
    EXPECT_EQ(writesTo(0).size(), 2u);
    EXPECT_EQ(hw.slots.word(kBase) & 0x3000, 0);
    hw.bus.setLogging(false);

    // Without a base nothing is written and status reads answer 0.
    CFiMeAutoIO* unbound = CFiMeAutoIO::instance(2, 1);
    hw.bus.clearLog();
    hw.bus.setLogging(true);
    unbound->setDefaults(0);
    EXPECT_TRUE(unbound->pulseBoth() == false);
    EXPECT_EQ(unbound->readStatus(1), 0);
    hw.bus.setLogging(false);
    EXPECT_TRUE(hw.bus.log().empty());
}

TEST_F(BoundBoard, SetDefinitionModes) {
    CFiMeSetDefIO* io = CFiMeSetDefIO::instance(kBoard);
    io->init(kBase);
    CReferenceStatus r;
    r.mStandard = 3;
    r.mStandardIndex = 1;
    io->setVideoStandard(r);
    EXPECT_EQ(io->getMode(), -1);  // no mode before the defaults
    io->setDefaults(3);
    EXPECT_EQ(io->getMode(), 3);
    EXPECT_EQ(hw.slots.word(kBase + 0x402), 0x7545);
    EXPECT_EQ(hw.slots.word(kBase + 0x308), 0);

    hw.bus.clearLog();
    hw.bus.setLogging(true);
    io->setMode(3);  // the current mode: nothing written
    hw.bus.setLogging(false);
    EXPECT_TRUE(hw.bus.log().empty());
    io->setMode(0);
    EXPECT_EQ(io->getMode(), 0);
    EXPECT_EQ(hw.slots.word(kBase + 0x402), 0x7575);

    struct Row {
        uint16_t index;
        int mode;
        uint16_t format;
    } rows[] = {{0x12, 3, 0x14}, {0x10, 1, 0x10}, {0x03, 2, 0x03}, {0x06, 1, 0x01}, {0x07, 2, 0x07}};
    for (const Row& row : rows) {
        r.mStandardIndex = row.index;
        io->setVideoStandard(r);
        EXPECT_EQ(io->modeFormat(row.mode), row.format) << row.index << " " << row.mode;
    }
}

TEST_F(BoundBoard, SetDefTaskPulsesAndEnds) {
    EXPECT_FALSE(CFiMeSetDefIO::post(kBoard));  // no task before the first init
    CFiMeSetDefIO* io = CFiMeSetDefIO::instance(kBoard);
    io->init(kBase);
    ASSERT_TRUE(testsupport::waitUntil([] { return CFiMeSetDefIO::isTaskRunning(); }));
    hw.bus.setLogging(true);
    ASSERT_TRUE(CFiMeSetDefIO::post(kBoard));
    // Bit 13 on and off, then bits 11 and 12 together on and off.
    ASSERT_TRUE(testsupport::waitUntil([&] { return writesTo(0).size() >= 4; }));
    hw.bus.setLogging(false);
    auto w = writesTo(0);
    EXPECT_EQ(w[0].value, 0x2000u);
    EXPECT_EQ(w[2].value, 0x1800u);
    EXPECT_TRUE(CFiMeSetDefIO::stopTask(5000));
    EXPECT_FALSE(CFiMeSetDefIO::isTaskRunning());
}

// As at a restart: the same objects, at their start-up state, and the task
// made again by the next init.
TEST_F(BoundBoard, ARestartMakesTheObjectsAnewAndEndsTheTask) {
    CFiMeSetDefIO* setDef = CFiMeSetDefIO::instance(kBoard);
    CFiMeMixerIO* mixer = CFiMeMixerIO::instance(kBoard);
    setDef->init(kBase);
    mixer->init(kBase);
    CReferenceStatus r;
    setDef->setVideoStandard(r);
    setDef->setDefaults(2);
    mixer->applyFormat(r);
    ASSERT_TRUE(testsupport::waitUntil([] { return CFiMeSetDefIO::isTaskRunning(); }));

    ASSERT_TRUE(CFiMeIO::forgetForRestart(5000));
    EXPECT_FALSE(CFiMeSetDefIO::isTaskRunning());
    EXPECT_FALSE(CFiMeSetDefIO::post(kBoard));
    EXPECT_EQ(CFiMeSetDefIO::instance(kBoard), setDef);
    EXPECT_EQ(CFiMeMixerIO::instance(kBoard), mixer);
    EXPECT_EQ(setDef->getBaseAddress(), 0u);
    EXPECT_EQ(setDef->getMode(), -1);
    EXPECT_EQ(setDef->window(0), nullptr);
    mixer->init(kBase);
    hw.bus.setLogging(true);
    mixer->applyFormat(r);  // no format again: it acts
    hw.bus.setLogging(false);
    EXPECT_EQ(writesTo(0).size(), 1u);

    setDef->init(kBase);
    EXPECT_TRUE(testsupport::waitUntil([] { return CFiMeSetDefIO::isTaskRunning(); }));
    EXPECT_TRUE(CFiMeSetDefIO::post(kBoard));
    EXPECT_TRUE(CFiMeSetDefIO::stopTask(5000));  // its pulses end before the frame does
}

TEST_F(BoundBoard, HostInterfaceRegisters) {
    CFiMeHostIfIO* io = CFiMeHostIfIO::instance(kBoard);
    io->init(kBase);
    struct Sync {
        uint32_t code;
        bool flag;
        uint16_t word204, word206;
    } rows[] = {{0, true, 0x7567, 12}, {1, false, 0x7767, 8}, {2, true, 0x4545, 3}, {3, false, 0x4545, 7}};
    for (const Sync& r : rows) {
        io->setSyncWords(r.code, r.flag);
        EXPECT_EQ(hw.slots.word(kBase + 0x204), r.word204) << r.code;
        EXPECT_EQ(hw.slots.word(kBase + 0x206), r.word206) << r.code;
    }
    CReferenceStatus sd;
    sd.mStandard = 1;
    sd.mFrameRate = 50;
    io->setDefaults(sd);
    EXPECT_EQ(hw.slots.word(kBase + 0x200), 1);
    EXPECT_EQ(hw.slots.word(kBase + 0x204), 0x7767);
    EXPECT_EQ(hw.slots.word(kBase + 0x208), 0x0100);
    io->setActive(false);
    EXPECT_EQ(hw.slots.word(kBase + 0x200), 0x11);
    io->setActive(true);
    EXPECT_EQ(hw.slots.word(kBase + 0x200), 0x01);
    // The image's first word follows the format once bound.
    io->applyFormat(sd);
    EXPECT_EQ(io->window(0)[0] | io->window(0)[1] << 8, 1684);
    hw.slots.setGpiContacts(kBoard, 0x81);
    EXPECT_EQ(io->readStatus(), 0x7E);
}

// The set definition's standard: main gives the second aux IO the standard
// before the set definition's registers and pulses; the update program
// sets the timing IO up first and the second aux IO only after it. Every
// register write is seen with the aux word as it stood then.
TEST_F(BoundBoard, SetDefinitionStandardOrderOfTheTwoPrograms) {
    struct Watching : hw::Bus {
        hw::Bus* inner = nullptr;
        const uint8_t* auxWindow = nullptr;
        std::vector<std::pair<uint32_t, uint16_t>> writes;  // address, aux word then
        uint32_t read(uint32_t address, int width) override { return inner->read(address, width); }
        void write(uint32_t address, int width, uint32_t value) override {
            uint16_t word = 0;
            std::memcpy(&word, auxWindow + 30, sizeof word);
            writes.push_back({address, word});
            inner->write(address, width, value);
        }
    };
    CFiMeSetDefIO* setDef = CFiMeSetDefIO::instance(kBoard);
    CFiMeAuxIO* aux = CFiMeAuxIO::instance(kBoard, 1);
    setDef->init(kBase);
    aux->init(kBase);
    setDef->setDefaults(2);
    ASSERT_NE(aux->window(0), nullptr);
    for (bool secondLast : {false, true}) {
        SCOPED_TRACE(secondLast ? "update program" : "main");
        CFiMeSetDefIO::sSecondIOLast = secondLast;
        CReferenceStatus r;
        r.mStandard = secondLast ? 3 : 2;
        r.mFrameRate = secondLast ? 50 : 60;
        r.mStandardIndex = secondLast ? 7 : 3;
        std::memset(aux->window(0) + 30, 0, 2);
        const uint16_t applied = CFiMeAuxIO::timingValue(r.mStandard, r.mFrameRate);
        ASSERT_NE(applied, 0);
        Watching watching;
        watching.inner = &hw.bus;
        watching.auxWindow = aux->window(0);
        hw::installBus(&watching);
        setDef->setVideoStandard(r);
        hw.bus.install();
        CFiMeSetDefIO::sSecondIOLast = false;
        ASSERT_GE(watching.writes.size(), 10u);  // the registers and five pulses
        EXPECT_EQ(watching.writes.back().first, kBase);  // the last pulse's clear
        for (const auto& w : watching.writes) EXPECT_EQ(w.second, secondLast ? 0 : applied) << std::hex << w.first;
        uint16_t after = 0;
        std::memcpy(&after, aux->window(0) + 30, 2);
        EXPECT_EQ(after, applied);
    }
}

}  // namespace
