#include "sim/I2CAdcChip.h"

#include <cmath>

#include "sim/ChassisEnvironment.h"

namespace sim {

static uint8_t counts(float value, float step) {
    float n = std::round(value / step);
    if (!(n >= 0)) return 0;
    return n > 255 ? 255 : static_cast<uint8_t>(n);
}

uint8_t I2CAdcChip::convert(int channel) {
    std::lock_guard<std::mutex> g(chassisEnvironmentLock());
    const SupplyModel& s = chassisEnvironment().supplies[mUnit];
    if (channel == 0) return counts(s.voltage.measured, 0.24f);
    if (channel == 1) return counts(s.current.measured, 0.084f);
    return 0;
}

bool I2CAdcChip::receive(uint8_t b) {
    mControl = b;
    return true;
}

uint8_t I2CAdcChip::give() {
    uint8_t previous = mLast;
    int channel = mControl & 3;
    mLast = convert(channel);
    if (mControl & 4) mControl = static_cast<uint8_t>((mControl & ~3u) | ((channel + 1) & 3));
    return previous;
}

}  // namespace sim
