#include "sim/I2CTempSensorChip.h"

#include <cmath>

namespace sim {

I2CTempSensorChip::I2CTempSensorChip(uint8_t address, int bits) : I2CChip(address), mBits(bits) {
    encode(75.0f, mRegs[2]);
    encode(80.0f, mRegs[3]);
}

void I2CTempSensorChip::encode(float c, uint8_t out[2]) const {
    if (c < 0) c = 0;
    int raw = static_cast<int>(std::floor(c * (mBits == 9 ? 2.0f : 16.0f)));
    int word = raw << (16 - mBits);
    out[0] = static_cast<uint8_t>(word >> 8);
    out[1] = static_cast<uint8_t>(word & 0xFF);
}

void I2CTempSensorChip::begin(uint8_t addressByte) {
    mIndex = 0;
    if (!(addressByte & 1)) mHavePointer = false;
    if (mPointer == 0) encode(mCelsius.load(), mRegs[0]);
}

bool I2CTempSensorChip::receive(uint8_t b) {
    if (!mHavePointer) {
        mHavePointer = true;
        mPointer = b & 3;
        if (mBits == 13 && mPointer > 1) return false;
        return true;
    }
    if (mPointer == 0 || mIndex > 1) return false;
    mRegs[mPointer][mIndex++] = b;
    return true;
}

uint8_t I2CTempSensorChip::give() {
    uint8_t b = mRegs[mPointer][mIndex & 1];
    ++mIndex;
    return b;
}

}  // namespace sim
