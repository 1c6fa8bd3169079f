// A temperature sensor chip: register 0 the reading (two bytes), 1 the
// configuration, 2 and 3 (the 9-bit part's) hysteresis and limit. The
// 9-bit part counts 0.5 degC in the top nine bits, the 13-bit part
// 0.0625 degC in the top thirteen. Tests set the reading (25 degC at
// start).
#pragma once

#include "sim/I2CLines.h"

namespace sim {

class I2CTempSensorChip : public I2CChip {
public:
    I2CTempSensorChip(uint8_t address, int bits);
    void setCelsius(float c) { mCelsius = c; }
    uint8_t config() const { return mRegs[1][0]; }
    // A register's two bytes as last written (hysteresis, limit).
    uint16_t reg(int r) const { return static_cast<uint16_t>(mRegs[r & 3][0] << 8 | mRegs[r & 3][1]); }

    uint8_t give() override;

protected:
    void begin(uint8_t addressByte) override;
    bool receive(uint8_t b) override;

private:
    void encode(float c, uint8_t out[2]) const;

    int mBits;
    std::atomic<float> mCelsius{25.0f};
    uint8_t mRegs[4][2] = {};
    int mPointer = 0;
    int mIndex = 0;
    bool mHavePointer = false;
};

}  // namespace sim
