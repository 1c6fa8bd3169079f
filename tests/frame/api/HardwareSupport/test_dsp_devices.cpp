// The transform-engine DSPs on the simulated host ports: the group's one
// image read reaches both boot FIFOs, the FIFO level paces the load, a
// stalled DSP ends it, and the console page reads the version and steers
// the packet exchange.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame/api/HardwareSupport/DSPDevice.h"
#include "frame/api/HardwareSupport/TEPacketControl.h"
#include "frame/runtime/MenuTree.h"
#include "sim/FrameHardware.h"
#include "tests/support/Resends.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr uint16_t kSlot = 3;
constexpr uint32_t kWindow = 0xA0820000;

// Slot 3's group and its two DSPs, made as the board's table makes them.
struct Dsps : ::testing::Test {
    sim::FrameHardware hw;
    testsupport::TempDrive drive;
    std::unique_ptr<CFPGA> group, first, second;
    sim::DspHostPort& port(int dsp) { return hw.dsp[kSlot - 2][dsp]; }

    void SetUp() override {
        hw.install();
        const CBoardLocation board{kWindow, kSlot};
        group.reset(mefpga::createSharcGroup(&board));
        first.reset(mefpga::createSharc1(&board));
        second.reset(mefpga::createSharc2(&board));
        ASSERT_TRUE(group && first && second);
        group->setConfigurationFileName("c:\\FPGA\\qxsharca.ldr");
        tepackets::resetForTest();
    }
    void TearDown() override {
        second.reset();
        first.reset();
        group.reset();
        tepackets::resetForTest();
    }
    int32_t boot(const std::string& image, std::string* printed = nullptr) {
        drive.write("FPGA/qxsharca.ldr", image);
        testsupport::StdoutCapture out;
        const int32_t status = group->configure();
        if (printed) *printed = out.text();
        return status;
    }
};

TEST_F(Dsps, NamesPlacesAndTheGroupOfTheSlot) {
    EXPECT_EQ(group->getName(), "Sharc Group");
    EXPECT_EQ(group->getBaseAddress(), kWindow + 0xC000);
    EXPECT_EQ(first->getName(), "TEDSPSharc_1-2");
    EXPECT_EQ(first->getBaseAddress(), kWindow + 0xC000);
    EXPECT_EQ(second->getName(), "TEDSPSharc_3-4");
    EXPECT_EQ(second->getBaseAddress(), kWindow + 0xE000);
    EXPECT_EQ(CDSPGroup::find(kSlot), group.get());
    EXPECT_EQ(CDSPGroup::find(kSlot)->memberCount(), 2u);
    EXPECT_EQ(CDSPGroup::find(2), nullptr);
    second.reset();
    EXPECT_EQ(CDSPGroup::find(kSlot)->memberCount(), 1u);
}

// Each word goes in high byte first, to both DSPs; an odd last byte is a
// padded word, read no further than the image (ASan) and reported.
TEST_F(Dsps, BootImageReachesBothFifos) {
    struct Case {
        std::string image;
        std::vector<uint16_t> words;
        bool padded;
    } cases[] = {
        {std::string("\x01\x02", 2), {0x0102}, false},
        {std::string("\x01\x02\x03", 3), {0x0102, 0x0300}, true},
        {std::string("\xAB\xCD\x00\xFF\x10", 5), {0xABCD, 0x00FF, 0x1000}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image.size());
        std::string printed;
        EXPECT_EQ(boot(c.image, &printed), CFPGA::kNoError);
        for (int d : {0, 1}) {
            EXPECT_EQ(port(d).bootWords(), c.words) << d;
            EXPECT_FALSE(port(d).hostControl());
            EXPECT_EQ(port(d).peek(sim::DspHostPort::kBootDataEnable) & 1, 0) << "boot data off again";
            EXPECT_EQ(port(d).peek(sim::DspHostPort::kBootEnable) & 1, 1);
        }
        EXPECT_EQ(testsupport::occurrences(printed, "image of odd length"), c.padded ? 2u : 0u) << printed;
    }
    EXPECT_EQ(port(0).resets(), 3u);
}

// The load writes a word only while fewer than 60 wait.
TEST_F(Dsps, AFullFifoHoldsTheLoad) {
    port(0).setDrainPerRead(1);
    port(0).setLevel(70);
    EXPECT_EQ(boot(std::string(40, '\x11')), CFPGA::kNoError);
    EXPECT_EQ(port(0).bootWords().size(), 20u);
    EXPECT_LT(port(0).highestLevelAtWrite(), dspport::kFifoRoom);
    EXPECT_EQ(port(1).bootWords().size(), 20u);
}

// A DSP that never drains ends the load with status 9 instead of holding the
// start for ever; the other DSP still gets the whole image.
TEST_F(Dsps, AStalledFifoEndsTheLoad) {
    port(0).setLevel(60);
    port(0).setStalled(true);
    std::string printed;
    EXPECT_EQ(boot(std::string("\x01\x02\x03\x04", 4), &printed), CFPGA::kWriteBusyTimedOut);
    EXPECT_EQ(port(0).bootWords().size(), 0u);
    EXPECT_EQ(port(1).bootWords(), (std::vector<uint16_t>{0x0102, 0x0304}));
    EXPECT_NE(printed.find("TEDSPSharc_1-2 boot FIFO did not drain"), std::string::npos) << printed;
}

TEST_F(Dsps, AnEmptyGroupFailsItsStatusLine) {
    first.reset();
    second.reset();
    EXPECT_EQ(boot("\x01\x02"), CFPGA::kDoneNotLowAfterReset);
}

// The console closes a trace file right after swapping it out: the swap
// waits while the field task prints a packet to it.
TEST(TraceOutput, TheSwapWaitsForAPacketBeingPrinted) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    tepackets::setTraceOutput(file);
    std::atomic<int> swapper{0};
    std::atomic<bool> swapped{false};
    std::FILE* previous = nullptr;
    std::thread console;
    {
        tepackets::TraceOutput printing;  // a packet being printed
        EXPECT_EQ(printing.stream(), file);
        console = std::thread([&] {
            swapper.store(testsupport::currentThreadId());
            previous = tepackets::setTraceOutput(nullptr);
            swapped.store(true);
        });
        ASSERT_TRUE(testsupport::waitUntil([&] { return swapper.load() != 0; }));
        EXPECT_TRUE(testsupport::waitUntilBlocked(swapper.load()));
        EXPECT_FALSE(swapped.load());
        std::fputs("(3)Crop/Drop Shadow packet:\n", printing.stream());
    }
    console.join();
    EXPECT_TRUE(swapped.load());
    EXPECT_EQ(previous, file);
    std::fclose(file);
    tepackets::TraceOutput after;
    EXPECT_EQ(after.stream(), stdout);
}

// The page on a branch of the program's menu, driven from the local console.
struct DspPage : Dsps {
    uint32_t branch = 0;
    void SetUp() override {
        Dsps::SetUp();
        // The tree keeps an emptied submenu: a test before this one in the
        // process may have left the page's.
        CMenuTree& tree = CMenuTree::instance();
        branch = tree.findSubMenu("Sharc Page");
        if (branch == 0) branch = tree.addSubMenu(0, "Q", "Sharc Page");
        ASSERT_NE(branch, 0u);
        first->addMenu(branch);
    }
    void TearDown() override {
        CMenuTree::instance().deleteBranches(0, "Sharc Page");
        Dsps::TearDown();
    }
    std::string run(std::vector<std::string> lines) {
        testsupport::ConsoleScript s;
        s.lines = {"Q"};
        s.lines.insert(s.lines.end(), lines.begin(), lines.end());
        CMenuTree::instance().runLocalMenu(testsupport::ConsoleScript::print, testsupport::ConsoleScript::read,
                                            testsupport::ConsoleScript::read, s.context());
        return s.out;
    }
};

TEST_F(DspPage, VersionStatusAndTheVersionRequest) {
    // Release 1, 3.2, month field 10, day field 3, year field 3, 64 steps.
    const uint32_t word = 1u << 30 | 3u << 26 | 2u << 20 | 10u << 16 | 3u << 11 | 3u << 8 | 64u;
    port(0).setVersion(word);
    port(0).setStatus('R' | 'u' << 8 | 'n' << 16 | '!' << 24);
    port(0).setCounter(0x1234);
    port(0).setHeartbeat(0xBEEF);
    std::atomic<bool> seen{false}, stop{false};
    testsupport::Looks fieldLooks;
    std::thread field([&] {
        while (!stop.load()) {
            fieldLooks.look();
            if (tepackets::versionRequested()) seen.store(true);
        }
    });
    // The request stands for the page's 60 ms only. The field thread looks
    // without rest, a look and a load each round, well under a millisecond:
    // it misses the request only when held between two looks for the 60 ms
    // less that, 59 ms as its looks count whole milliseconds. Then V is
    // chosen again, as an operator does whom no version packet reached.
    std::string out;
    testsupport::ResendRule rule;
    rule.step = "the version request (V)";
    rule.pauseMs = 59;
    rule.peer = &fieldLooks;
    const bool requested =
        testsupport::sendUntil([&](int) { out = run({"V"}); }, [&] { return seen.load(); }, rule, 30000, 10);
    stop.store(true);
    field.join();
    char expected[128];
    std::snprintf(expected, sizeof expected, "Sharc Processor version B3.2 on 11/4/2008 6:00  (0x%08lx)\n",
                  static_cast<unsigned long>(word));
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    EXPECT_NE(out.find("   Op Status: \"Run!\", count: 0x00001234, heart beat: 0x0000beef\n"), std::string::npos)
        << out;
    EXPECT_TRUE(requested);
    EXPECT_FALSE(tepackets::versionRequested());
}

// Each toggle names what its next selection does; twice is back to the
// start.
TEST_F(DspPage, TogglesRelabelTheirItems) {
    std::string out = run({"H"});
    EXPECT_NE(out.find("Host control mode active\n"), std::string::npos) << out;
    EXPECT_TRUE(port(0).hostControl());
    EXPECT_FALSE(static_cast<CDSPDevice*>(first.get())->hostModeItemShown());
    out = run({"S"});
    EXPECT_NE(out.find("Sharc Control Mode"), std::string::npos) << out;
    EXPECT_NE(out.find("Sharc control mode active\n"), std::string::npos) << out;
    EXPECT_FALSE(port(0).hostControl());
    EXPECT_TRUE(static_cast<CDSPDevice*>(first.get())->hostModeItemShown());
    out = run({"T"});
    EXPECT_NE(out.find("Transforms disabled\n"), std::string::npos) << out;
    EXPECT_FALSE(tepackets::transformsEnabled());
    out = run({"T"});
    EXPECT_NE(out.find("Enable  Xforms"), std::string::npos) << out;
    EXPECT_NE(out.find("Transforms enabled\n"), std::string::npos) << out;
    EXPECT_TRUE(tepackets::transformsEnabled());
    EXPECT_NE(run({}).find("Disable Xforms"), std::string::npos);
}

// Typed values: numbers take effect, anything else changes nothing, and a
// channel past the last engine is refused.
TEST_F(DspPage, TraceAndTimingValuesFromTheConsole) {
    struct Case {
        std::vector<std::string> lines;
        int32_t request;
        uint32_t timing;
        const char* printed;
    } cases[] = {
        {{"P 305"}, 305, 0, ""},
        {{"P abc"}, 305, 0, ""},
        {{"P 4005"}, 305, 0, "Packet trace 4005 refused: channels are 0 to 39\n"},
        {{"P ?"}, 305, 0, " 99 - All\n"},
        {{"P", "?", "207", "x"}, 207, 0, "  9 - Lighting  10 - Border   11 - Recursive\n"},
        {{"W 12"}, 207, 12, "Sharc timing set to 12\n"},
        {{"W 1x"}, 207, 12, ""},
        {{"W", "0"}, 207, 0, "Sharc timing set to 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        const std::string out = run(c.lines);
        EXPECT_EQ(tepackets::requestedTrace(), c.request);
        EXPECT_EQ(tepackets::timingSelector(), c.timing);
        EXPECT_NE(out.find(c.printed), std::string::npos) << out;
    }
    const std::string out = run({"P 101 >C:\\nofolder\\t.txt"});
    EXPECT_NE(out.find("Unable to open packet trace output file \"C:\\nofolder\\t.txt\"\n"), std::string::npos)
        << out;
    EXPECT_EQ(tepackets::requestedTrace(), 101);
}

}  // namespace
