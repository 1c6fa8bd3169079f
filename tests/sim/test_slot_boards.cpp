/*
 * Plugs simulated boards into a frame and reads back over the bus what the program would see: one
 * word of slot lines and an identity word for each board. Every change is made through hw.boards
 * and is visible at the next read. Board descriptions are parsed separately, without a frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hwio.h"
#include "sim/FrameHardware.h"

namespace {

TEST(SlotBoards, LinesAndIdentityFollowTheBoards) {
    sim::FrameHardware hw;
    hw.install();
    EXPECT_EQ(hw::read16(0xA08F0002), 0x001F);  // five empty slots
    hw.boards.plug(2, 0x31, 0);
    hw.boards.plug(6, 0x61, 0x50, false);
    hw.boards.plug(7, 0x31, 0);  // no such slot
    // Bits 0 to 4 mean slots 2 to 6 are empty, bits 8 to 12 that their boards have power. Slots 2
    // and 6 clear bits 0 and 4 of 0x1F, leaving 0x0E; only slot 2 is powered, adding 0x0100.
    EXPECT_EQ(hw::read16(0xA08F0002), 0x010E);
    EXPECT_EQ(hw::read16(0xA081FFFE), 0x3100);
    // The id is the high byte and the version the low one, readable though slot 6 has no power
    // yet.
    EXPECT_EQ(hw::read16(0xA089FFFE), 0x6150);
    hw.boards.powerUp(6);
    hw.boards.powerLoss(2);
    EXPECT_EQ(hw::read16(0xA08F0002), 0x100E);
    hw.boards.unplug(6);
    EXPECT_EQ(hw::read16(0xA08F0002), 0x001E);
}

TEST(SlotBoards, DescriptionSkipsMalformedEntries) {
    struct Case {
        // Letters A to D name slots 2 to 5 and O slot 6; a space after the comma and a missing
        // version are accepted.
        const char* text;
        std::vector<uint16_t> slots;  // of the entries taken
    } cases[] = {
        {"A=0x31:0,B=0x31:0,C=0x31:0,D=0x31:0,O=0x31:0", {2, 3, 4, 5, 6}},
        {"B=0x61, O=0x31:80", {3, 6}},
        {"", {}},
        {"X=0x31,A=0x131,B=,C=0x31:zz,D0x31,AB=1,O=-1", {}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> slots;
        for (const auto& e : sim::SlotBoards::parseDescription(c.text)) slots.push_back(e.slot);
        EXPECT_EQ(slots, c.slots) << c.text;
    }
    auto entries = sim::SlotBoards::parseDescription("O=0x31:80");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, 0x31);
    EXPECT_EQ(entries[0].version, 80);
}

}  // namespace
