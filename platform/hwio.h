// Register accessors. The system's code never dereferences a hardware
// address: every access goes through these calls to the installed bus (the
// simulated frame hardware in the program, a recording bus in tests).
#pragma once

#include <cstdint>

namespace hw {

class Bus {
public:
    virtual ~Bus() = default;
    // width is 8, 16 or 32 (bits)
    virtual uint32_t read(uint32_t address, int width) = 0;
    virtual void write(uint32_t address, int width, uint32_t value) = 0;
};

// Installs the bus that every access goes to (null: none). Without a bus,
// reads answer all ones and writes are dropped.
void installBus(Bus* bus);
Bus* installedBus();

uint8_t read8(uint32_t address);
uint16_t read16(uint32_t address);
uint32_t read32(uint32_t address);
void write8(uint32_t address, uint8_t value);
void write16(uint32_t address, uint16_t value);
void write32(uint32_t address, uint32_t value);

}  // namespace hw
