// The five processing slots' 128 KB windows on the CPU board's local bus
// (slot 2 at 0xA0800000, each next slot 0x20000 higher): RAM that keeps
// what the register transfers write, for the tests to read.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "sim/SimBus.h"

namespace sim {

class SlotWindows : public Device {
public:
    static constexpr uint32_t kBase = 0xA0800000;
    static constexpr uint32_t kSlotSize = 0x20000;
    static constexpr uint32_t kSize = 5 * kSlotSize;

    SlotWindows();
    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;
    // The word at an absolute address inside the windows (0 outside).
    uint16_t word(uint32_t address) const;
    std::atomic<uint16_t>* words() { return mWords.get(); }

private:
    std::unique_ptr<std::atomic<uint16_t>[]> mWords;
};

}  // namespace sim
