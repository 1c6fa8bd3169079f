// The boards in the five processing slots (2 to 6): each one present or
// not, with its power good line and the identity word at the last address
// of its window. The CPU board's slot status register reads their lines:
// present is active low in bit s - 2, power good high in bit s + 6.
// Tests and the frame description plug, pull and power the boards from any
// thread while the program reads the register.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

class SlotWindows;

class SlotBoards {
public:
    static constexpr uint16_t kFirstSlot = 2;
    static constexpr uint16_t kLastSlot = 6;
    // No board in any slot.
    static constexpr uint16_t kEmpty = 0x001F;

    explicit SlotBoards(SlotWindows& windows) : mWindows(windows) {}

    // A board of this identity into the slot, its power good at once or not.
    // Slots outside 2 to 6 are ignored.
    void plug(uint16_t slot, uint8_t id, uint8_t version, bool powered = true);
    void unplug(uint16_t slot);
    void powerUp(uint16_t slot);
    void powerLoss(uint16_t slot);

    // The slot status register's value.
    uint16_t statusWord() const { return mStatus.load(); }

    struct Entry {
        uint16_t slot;
        uint8_t id;
        uint8_t version;
    };
    // Entries "S=ID[:VERSION]" separated by commas, S a slot letter of
    // "ABCDO", ID and VERSION numbers (hex with 0x): each good entry is
    // added, each malformed one is reported on standard error by its text and
    // skipped.
    static std::vector<Entry> parseDescription(const std::string& text);

private:
    void setBits(uint16_t set, uint16_t clear);

    SlotWindows& mWindows;
    std::atomic<uint16_t> mStatus{kEmpty};
};

}  // namespace sim
