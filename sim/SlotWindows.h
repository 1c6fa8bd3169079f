// The five processing slots' 128 KB windows on the CPU board's local bus
// (slot 2 at 0xA0800000, each next slot 0x20000 higher): RAM that keeps
// what the register transfers write, for the tests to read.
#pragma once

#include <cstdint>

#include "sim/RegisterFile.h"

namespace sim {

class SlotWindows : public RegisterFile {
public:
    static constexpr uint32_t kBase = 0xA0800000;
    static constexpr uint32_t kSlotSize = 0x20000;
    static constexpr uint32_t kSize = 5 * kSlotSize;

    SlotWindows() : RegisterFile(kSize) {}
    // The word at an absolute address inside the windows (0 outside).
    uint16_t word(uint32_t address) const {
        return address >= kBase && address - kBase < kSize ? peek(address - kBase) : 0;
    }
};

}  // namespace sim
