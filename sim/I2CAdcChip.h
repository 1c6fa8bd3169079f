// A power supply's 4-channel 8-bit A/D converter: channel 0 the output
// voltage (0.24 V a count), channel 1 the current (0.084 A a count), from
// the unit's model in the chassis environment. A written control byte
// selects the channel (bits 0 and 1) and auto-increment (bit 2); each byte
// read gives the previous conversion and starts the next one.
#pragma once

#include "sim/I2CLines.h"

namespace sim {

class I2CAdcChip : public I2CChip {
public:
    I2CAdcChip(uint8_t address, int unit) : I2CChip(address), mUnit(unit) {}
    uint8_t give() override;

protected:
    bool receive(uint8_t b) override;

private:
    uint8_t convert(int channel);
    int mUnit;
    uint8_t mControl = 0;
    uint8_t mLast = 0x80;
};

}  // namespace sim
