// The simulated PCI bridge: its windows size themselves by the all-ones
// probe, and enable plus start runs the descriptor chain from the arena.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/hwio.h"
#include "sim/FrameHardware.h"

namespace {

TEST(PlxBridge, WindowsAnswerTheProbeWithTheirSizes) {
    sim::FrameHardware hw;
    struct Case {
        int bar;
        uint32_t readBack;
    } cases[] = {{0, 0xFFFFFE00}, {1, 0xFFFFFF01}, {2, 0xFFF00000}, {3, 0xFF000000}, {4, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bar);
        hw.plx.configWrite(0x10 + 4 * c.bar, 32, 0xFFFFFFFF);
        EXPECT_EQ(hw.plx.configRead(0x10 + 4 * c.bar, 32), c.readBack);
    }
    EXPECT_EQ(hw.plx.configRead(0x3C, 8), 9u);
    EXPECT_EQ(hw.plx.configRead(0x08, 32) >> 8, 0x068000u);
}

// One descriptor in the arena, copied to slot 2's window; a second start
// with a descriptor outside the arena stops at it.
TEST(PlxBridge, ChainRunsFromTheArenaOnly) {
    sim::FrameHardware hw;
    hw.install();
    hw.plx.configWrite(0x10, 32, 0xE1000000);
    hw.plx.configWrite(0x04, 16, 2);
    auto* source = static_cast<uint8_t*>(hw::dmaAlloc(16));
    auto* descriptor = static_cast<uint32_t*>(hw::dmaAlloc(16));
    ASSERT_NE(source, nullptr);
    ASSERT_NE(descriptor, nullptr);
    for (int i = 0; i < 4; ++i) source[i] = static_cast<uint8_t>(0x10 + i);
    const uint32_t words[4] = {hw::busAddress(source), 0xA0800010, 4, 3};
    std::memcpy(descriptor, words, sizeof words);

    struct Case {
        const char* name;
        uint32_t mode;
        uint32_t pointer;
        int faults;
        bool interrupt;
    } cases[] = {
        {"from the arena, done interrupt on", 1u << 10, hw::busAddress(descriptor), 0, true},
        {"outside the arena", 0, 0x00100000, 1, false},
    };
    int chains = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hw::write32(0xE1000000 + 0x68, 0);
        hw::write32(0xE1000000 + 0x80, c.mode);
        hw::write32(0xE1000000 + 0x90, c.pointer | 1);
        hw::write8(0xE1000000 + 0xA8, 1);
        hw::write8(0xE1000000 + 0xA8, 3);
        ASSERT_TRUE(hw.plx.waitForChains(++chains, 30000));
        EXPECT_EQ(hw.plx.faults(), c.faults);
        EXPECT_EQ((hw.plx.reg(0x68) >> 21) & 1, c.interrupt ? 1u : 0u);
        EXPECT_NE(hw::read8(0xE1000000 + 0xA8) & 0x10, 0);  // done
    }
    EXPECT_EQ(hw.slots.word(0xA0800010), 0x1110);
    EXPECT_EQ(hw.slots.word(0xA0800012), 0x1312);
    hw::dmaFree(source);
    hw::dmaFree(descriptor);
}

}  // namespace
