// A fan board's speed controller: byte registers behind a pointer (0x00
// speed, 0x02 configuration, 0x04 pin functions, 0x06 DAC, 0x08 alarm
// enable, 0x0A alarm, 0x0C to 0x12 the four tachometers, 0x14 pin status,
// 0x16 count time). Its fans spin at their nominal speed (a healthy frame)
// until a test sets the tachometers; tests watch the pin functions, which
// drive the fan LEDs.
#pragma once

#include "sim/I2CLines.h"

namespace sim {

class I2CFanControllerChip : public I2CChip {
public:
    // A fan at nominal speed: above the running threshold of every speed.
    static constexpr uint8_t kNominalTach = 120;

    explicit I2CFanControllerChip(uint8_t address) : I2CChip(address) {}
    void setTach(int n, uint8_t count) { mTach[n & 3] = count; }
    uint8_t pinFunctions() const { return mRegs[0x04]; }
    uint8_t reg(int r) const { return mRegs[r & 0x1F]; }

    uint8_t give() override;

protected:
    void begin(uint8_t addressByte) override;
    bool receive(uint8_t b) override;

private:
    std::atomic<uint8_t> mTach[4] = {kNominalTach, kNominalTach, kNominalTach, kNominalTach};
    std::atomic<uint8_t> mRegs[0x20] = {};
    int mPointer = 0;
    bool mHavePointer = false;
};

}  // namespace sim
