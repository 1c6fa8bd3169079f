// A power supply's status port: an 8-bit input port read by address alone.
// Bit 0 shutdown warning (1), bit 1 output not good (1), bit 2 temperature
// not good (1), bits 3 to 5 the left, centre and right fans good (1), bit 7
// no general alarm (1). The bits come from the unit's model in the chassis
// environment; a healthy unit reads 0xB8.
#pragma once

#include "sim/I2CLines.h"

namespace sim {

class I2CPortChip : public I2CChip {
public:
    I2CPortChip(uint8_t address, int unit) : I2CChip(address), mUnit(unit) {}
    uint8_t give() override;

protected:
    bool receive(uint8_t) override { return true; }

private:
    int mUnit;
};

}  // namespace sim
