#include <gtest/gtest.h>

#include "platform/hwio.h"
#include "platform/rtos.h"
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
    EXPECT_EQ(hw::read16(0x12345678), 0xFFFF);  // nothing mapped there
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
