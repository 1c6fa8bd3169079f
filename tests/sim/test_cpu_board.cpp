#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/hwio.h"
#include "platform/rtos.h"
#include "platform/settings.h"
#include "sim/FrameHardware.h"
#include "tests/support/TestSupport.h"

TEST(CpuBoard, RegistersFollowSettingsAndLogAccesses) {
    sim::FrameHardware hw;
    hw.install();
    testsupport::SettingsGuard g{{"boot_switches", "S2,S5"}, {"reference", "locked 6"}};
    hw.cpuStatus.setLargeFrame(true);
    EXPECT_EQ(hw::read16(0xA08F0000), 0x0812);
    EXPECT_EQ(hw::read16(0xA08A1002) & 3, 3);
    EXPECT_EQ(hw::read16(0xA08A100C), 6);
    hw.bus.setLogging(true);
    hw::write16(0xA08F0004, 0x00A5);
    EXPECT_EQ(hw.cpuStatus.leds(), 0x00A5);
    EXPECT_EQ(hw::read16(0xA08F0004), 0xFFFF);  // write-only
    hw::write16(0xA08E0400, hw::read16(0xA08E0400) | 1);
    auto log = hw.bus.log(0xA08E0400);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], (sim::Access{0xA08E0400, 16, 1, true}));
    hw.bus.scriptRead(0xA08E0400, 0xBEEF);
    EXPECT_EQ(hw::read16(0xA08E0400), 0xBEEF);
    EXPECT_EQ(hw::read16(0xA08E0400), 1);
    EXPECT_EQ(hw::read16(0x52345678), 0xFFFF);  // nothing mapped there (the memory ends at 1 GiB)
}

// The genlock's status and code registers follow the reference setting: a
// change made in code at once, one of the environment by the next field; a
// test's own reference wins over both. The field identity is the genlock's.
TEST(CpuBoard, GenlockFollowsTheReferenceSetting) {
    unsetenv("FRAME_REFERENCE");
    sim::Genlock genlock;
    const auto expect = [&](uint32_t status, uint32_t code, const char* what) {
        for (int read = 0; read < 2; ++read) {
            EXPECT_EQ(genlock.read(sim::Genlock::kStatusA, 16), status) << what;
            EXPECT_EQ(genlock.read(sim::Genlock::kStatusB, 16), status) << what;
            EXPECT_EQ(genlock.read(sim::Genlock::kReferenceCode, 16), code) << what;
        }
    };
    expect(3, 4, "the default");
    {
        testsupport::SettingsGuard g{{"reference", "present 6"}};
        expect(1, 6, "set in code");
        ASSERT_TRUE(platform::settings::set("reference", "locked 9"));
        expect(3, 9, "set again");
    }
    expect(3, 4, "the code's value gone");
    setenv("FRAME_REFERENCE", "absent", 1);
    genlock.nextField(true);
    expect(0, 0, "the environment's, the field after");
    EXPECT_EQ(genlock.read(sim::Genlock::kFieldId, 16), 1u);
    genlock.setReference(true, false, 12);
    expect(1, 12, "the test's own");
    unsetenv("FRAME_REFERENCE");
    genlock.nextField(true);
    expect(1, 12, "the test's own, still");
    EXPECT_EQ(genlock.read(sim::Genlock::kFieldId, 16), 0u);
}

TEST(CpuBoard, ResetCodeResetsTheFrame) {
    sim::FrameHardware hw;
    hw.install();
    int resets = 0;
    platform::setFrameResetHook([&] { ++resets; });
    hw::write16(0xA08E0402, 0x1111);
    EXPECT_EQ(resets, 0);
    hw::write16(0xA08E0402, 0x1234);
    EXPECT_EQ(resets, 1);
    platform::setFrameResetHook(nullptr);
}

// The image store takes a posted message only once booted, however the
// header's halves arrive, and answers with its next scripted reply.
TEST(CpuBoard, ImageStoreAnswersPostedMessagesOnceBooted) {
    sim::FrameHardware hw;
    hw.install();
    const uint32_t base = sim::ImageStoreMailbox::kBase;
    hw.mailbox.scriptReply("pong");
    hw::write32(base + 8, 0x70696E67);  // "ping"
    hw::write32(base, 0x80000004);
    EXPECT_TRUE(hw.mailbox.messages().empty());  // not booted: nobody reads it
    hw::write32(base, 0);
    for (bool tms : {false, true, true, false, false, false, false, true, true, false})  // an IR scan
        hw.jtag.tap.clock(tms, false);
    ASSERT_TRUE(hw.mailbox.booted());
    hw::write16(base, 4);
    hw::write16(base + 2, 0x8000);
    EXPECT_EQ(hw.mailbox.messages(), std::vector<std::string>{"ping"});
    EXPECT_EQ(hw::read32(base + sim::ImageStoreMailbox::kReplyLength), 4u);
    EXPECT_EQ(hw::read32(base + sim::ImageStoreMailbox::kReplyText), 0x706F6E67u);
    hw::write16(base + 2, 0x8000);  // still posted: taken once
    EXPECT_EQ(hw.mailbox.messages().size(), 1u);
    // The memory below the installed size is RAM, above it reads all ones.
    hw.memory.setInstalled(0x1000);
    hw::write8(0xFFF, 0x5A);
    hw::write8(0x1000, 0x5A);
    EXPECT_EQ(hw::read8(0xFFF), 0x5A);
    EXPECT_EQ(hw::read8(0x1000), 0xFF);
}

// Past its request and acknowledge words the mailbox is flat RAM: aligned
// accesses reach its words without the bus (which sees them only while it
// logs), and a post still reaches the store.
TEST(CpuBoard, TheMailboxPastItsHeaderIsFlatRam) {
    sim::FrameHardware hw;
    hw.install();
    const uint32_t base = sim::ImageStoreMailbox::kBase;
    hw.bus.setLogging(true);
    hw::write32(base + 0x1008, 0x41424344);
    EXPECT_EQ(hw.bus.log(base + 0x1008).size(), 1u);
    hw.bus.setLogging(false);
    hw::write32(base + 0x100C, 0x45464748);
    hw::write32(base + 8, 0x494A4B4C);
    EXPECT_EQ(hw.bus.log().size(), 1u);
    EXPECT_EQ(hw.mailbox.word(0x100C), 0x45464748u);
    EXPECT_EQ(hw::read32(base + 0x1008), 0x41424344u);
    EXPECT_EQ(hw::read16(base + 0x100E), 0x4546u);
    EXPECT_EQ(hw::read8(base + 0x100C), 0x48u);
    hw::write32(base, 0x80000002);
    EXPECT_EQ(hw.mailbox.postCount(), 1u);
    EXPECT_EQ(hw.mailbox.requests().back().slots[0], "IJKL");
}
