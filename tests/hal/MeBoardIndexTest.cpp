// The slot, M/E identifier and M/E board index conversions and the names
// formed from slots and channel suffixes.
#include <gtest/gtest.h>

#include <string>

#include "hal/MeBoardIndex.h"

namespace {

// Pins each conversion's own failure value: 65535, -1 or -2, so a caller testing for -1 alone
// misses some. The checked form tells M/E 4 (-1) from other unmapped inputs (-2), and M/E 10
// counts as unmapped there although the unchecked form gives 4. The conversions agree: M/E 1 has
// board index 2 and slot 4, and slot 4 gives 2 again.
TEST(MeBoardIndex, ConversionsAtAndPastTheirRanges) {
    struct Case {
        int32_t in;
        int boardIndex, slotToMe, meSlot, slotToBoard, checked;
    } cases[] = {
        // in, meIdToBoardIndex, slotToMEBoardIndex, meIndexToSlot, slotToBoardIndex, meIdToBoardIndexChecked
        {0, 1, 65535, 3, -2, 1},   {1, 2, 65535, 4, -2, 2}, {2, 3, 0, 5, 0, 3},      {3, 0, 1, 2, 1, 0},
        {4, 65535, 2, 1, 2, -1},   {5, 65535, 3, -1, 3, -2}, {6, 65535, 4, -1, 4, -2}, {7, 65535, 65535, -1, 5, -2},
        {8, 65535, 65535, -1, -2, -2}, {10, 4, 65535, -1, -2, -2}, {-1, 65535, 65535, -1, -2, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        // The cast turns -1 into 4294967295, testing the far end of the unsigned range.
        EXPECT_EQ(meIdToBoardIndex(static_cast<uint32_t>(c.in)), c.boardIndex);
        EXPECT_EQ(slotToMEBoardIndex(static_cast<uint32_t>(c.in)), c.slotToMe);
        EXPECT_EQ(meIndexToSlot(c.in), c.meSlot);
        EXPECT_EQ(slotToBoardIndex(static_cast<uint32_t>(c.in)), c.slotToBoard);
        EXPECT_EQ(meIdToBoardIndexChecked(c.in), c.checked);
    }
}

TEST(MeBoardIndex, NamesFromSlotsAndSuffixes) {
    EXPECT_EQ(meSlotNamePrefix("HostIf", 2), "MEA_HostIf");
    EXPECT_EQ(meSlotNamePrefix("Aux", 6), "EDPM_Aux");
    EXPECT_EQ(meSlotNamePrefix("Mixer", 1), "ME_Mixer");
    const std::string thirty(30, 'n'), twentySeven(27, 'n');
    struct Case {
        std::string name;
        uint32_t index;
        // The limit counts the closing zero: "Auto_2" needs 7, so 6 yields an empty string, not a
        // cut one.
        size_t max;
        std::string out;
    } cases[] = {
        {"Aux", 0, 32, "Aux_1"},
        {"XformAddrGen", 3, 32, "XformAddrGen_4"},
        {"Aux", 10, 32, "Aux_7-12"},
        {"Aux", 11, 32, ""},
        {thirty, 6, 32, ""},                    // "_1-4" and the zero do not fit
        {twentySeven, 6, 32, twentySeven + "_1-4"},  // exactly 32 with the zero
        {"Auto", 1, 6, ""},
        {"Auto", 1, 7, "Auto_2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.index));
        // Old text in the buffer shows that a rejected suffix empties it.
        char out[40] = "left over";
        // This compares addresses: the caller's own buffer is returned, even on failure.
        EXPECT_EQ(appendChannelSuffix(out, c.name.c_str(), c.index, c.max), out);
        EXPECT_EQ(std::string(out), c.out);
    }
}

}  // namespace
