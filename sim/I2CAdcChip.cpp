/*
 * Gives at each read the sample taken at the read before, 0x80 at first, then takes the next.
 */
#include "sim/I2CAdcChip.h"

namespace sim {

bool I2CAdcChip::receive(uint8_t b) {
    mControl = b;
    return true;
}

uint8_t I2CAdcChip::give() {
    uint8_t previous = mLast;
    int channel = mControl & 3;
    mLast = mChannel[channel];
    if (mControl & 4) mControl = static_cast<uint8_t>((mControl & ~3u) | ((channel + 1) & 3));
    return previous;
}

}  // namespace sim
