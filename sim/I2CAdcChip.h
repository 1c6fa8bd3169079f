// A power supply's 4-channel 8-bit A/D converter: channel 0 the output
// voltage (0.24 V a count), channel 1 the current (0.084 A a count). A
// written control byte selects the channel (bits 0 and 1) and
// auto-increment (bit 2); each byte read gives the previous conversion and
// starts the next one. A unit starts at 48.48 V and 10.0 A; tests set the
// counts.
#pragma once

#include <atomic>

#include "sim/I2CLines.h"

namespace sim {

class I2CAdcChip : public I2CChip {
public:
    explicit I2CAdcChip(uint8_t address) : I2CChip(address) {}
    void setChannel(int channel, uint8_t counts) { mChannel[channel & 3] = counts; }
    uint8_t give() override;

protected:
    bool receive(uint8_t b) override;

private:
    std::atomic<uint8_t> mChannel[4] = {{202}, {119}, {0}, {0}};
    uint8_t mControl = 0;
    uint8_t mLast = 0x80;
};

}  // namespace sim
