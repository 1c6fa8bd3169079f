// The CPU board's own registers: control, reset, status indicator,
// controller identity, interrupt block (0xA08E04xx) and boot switches,
// slot status and LEDs (0xA08F00xx).
#pragma once

#include <atomic>
#include <cstdint>

#include "sim/RegisterFile.h"

namespace sim {
class SlotBoards;
}

namespace sim {

class CpuBoardControl : public RegisterFile {
public:
    static constexpr uint32_t kBase = 0xA08E0400;
    static constexpr uint32_t kSize = 0x100;
    static constexpr uint32_t kControl = 0x00;
    static constexpr uint32_t kReset = 0x02;
    static constexpr uint32_t kStatusIndicator = 0x08;
    static constexpr uint32_t kControllerIdentity = 0x0C;
    static constexpr uint16_t kResetCode = 0x1234;

    CpuBoardControl();
    // Number of times the reset code was written.
    int resets() const { return mResets; }

protected:
    // Its reads have no behaviour: the reset register keeps 0 and the
    // identity ignores writes.
    void writeWord(uint32_t offset, uint16_t value) override;

private:
    int mResets = 0;
};

class CpuBoardStatus : public RegisterFile {
public:
    static constexpr uint32_t kBase = 0xA08F0000;
    static constexpr uint32_t kSize = 0x100;
    static constexpr uint32_t kBootSwitches = 0x00;
    static constexpr uint32_t kSlotStatus = 0x02;
    static constexpr uint32_t kLeds = 0x04;

    CpuBoardStatus() : RegisterFile(kSize) {}

    // Frame type and fitting that the boot switch word reports beside S1-S8.
    void setLargeFrame(bool on) { mLarge = on; }
    void setFanBoardFitted(bool on) { mFanBoard = on; }
    void setPowerSupplyAbsent(int unit, bool absent);
    // The boards whose lines the slot status register reads (all slots
    // empty without them).
    void setSlotBoards(const SlotBoards* boards) { mSlotBoards = boards; }
    // The LED register as last written (write-only on the board).
    uint16_t leds() const { return peek(kLeds); }

protected:
    uint16_t readWord(uint32_t offset) override;

private:
    // Set from a test's thread while the program's threads read the word.
    std::atomic<bool> mLarge{false};
    std::atomic<bool> mFanBoard{true};
    std::atomic<uint16_t> mSupplyAbsent{0};
    const SlotBoards* mSlotBoards = nullptr;
};

}  // namespace sim
