// The CPU board's crosspoint map (0xA08A2000): 144 16-bit entries from the
// start of the block, and a status register at 0x516 whose low bits keep
// what was written and whose bits 4 to 7 read the board's temperature code.
#pragma once

#include <atomic>
#include <cstdint>

#include "sim/RegisterFile.h"

namespace sim {

class XptMapBlock : public RegisterFile {
public:
    static constexpr uint32_t kBase = 0xA08A2000;
    static constexpr uint32_t kSize = 0x600;
    static constexpr uint32_t kEntries = 144;
    static constexpr uint32_t kStatus = 0x516;

    XptMapBlock() : RegisterFile(kSize) {}
    // 0 to 15; set from a test's thread while the program reads it.
    void setTemperatureCode(uint8_t code) { mTemperature.store(code & 0xF); }
    uint16_t entry(uint32_t n) const { return n < kEntries ? peek(2 * n) : 0; }
    // The status register's bits as last written.
    uint16_t control() const { return peek(kStatus); }

protected:
    uint16_t readWord(uint32_t offset) override {
        if (offset != kStatus) return RegisterFile::readWord(offset);
        return static_cast<uint16_t>((stored(offset) & ~0xF0u) | (mTemperature.load() << 4));
    }

private:
    std::atomic<uint8_t> mTemperature{0};
};

}  // namespace sim
