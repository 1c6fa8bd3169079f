#include "sim/I2CPortChip.h"

#include "sim/ChassisEnvironment.h"

namespace sim {

uint8_t I2CPortChip::give() {
    std::lock_guard<std::mutex> g(chassisEnvironmentLock());
    const SupplyModel& s = chassisEnvironment().supplies[mUnit];
    uint8_t p = 0;
    if (s.fault) p |= 0x03;
    if (s.alarms[1]) p |= 0x04;
    for (int f = 0; f < 3; ++f)
        if (s.fanGood[f]) p |= static_cast<uint8_t>(0x08 << f);
    if (!s.alarms[0]) p |= 0x80;
    return p;
}

}  // namespace sim
