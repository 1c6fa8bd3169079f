/*
 * Serves byte registers through a pointer set by the first byte after a write address. A read
 * address keeps the pointer, and neither reads nor writes advance it.
 */
#include "sim/I2CFanControllerChip.h"

namespace sim {

void I2CFanControllerChip::begin(uint8_t addressByte) {
    if (!(addressByte & 1)) mHavePointer = false;
}

bool I2CFanControllerChip::receive(uint8_t b) {
    if (!mHavePointer) {
        mHavePointer = true;
        mPointer = b & 0x1F;
        return true;
    }
    if (mPointer == 0x0A || (mPointer >= 0x0C && mPointer <= 0x12)) return false;  // read-only
    mRegs[mPointer] = b;
    return true;
}

uint8_t I2CFanControllerChip::give() {
    // Even pointers pick the tachometer: 0x10 gives (0x10 - 0x0C) / 2 = 2.
    if (mPointer >= 0x0C && mPointer <= 0x12 && !(mPointer & 1)) return mTach[(mPointer - 0x0C) / 2];
    return mRegs[mPointer];
}

}  // namespace sim
