// Until the controller board maps its crosspoint image and probes its
// memory, the figures come from the simulated chassis and the setting
// frame_memory_bytes.
#include "frame/api/HardwareSupport/ControllerFigures.h"

#include <mutex>

#include "platform/settings.h"
#include "sim/ChassisEnvironment.h"

namespace controllerfigures {

uint16_t temperatureCode() {
    // The lowest code of each level.
    static const uint16_t kCodes[] = {0, 3, 5, 6, 7};
    int level;
    {
        std::lock_guard<std::mutex> g(sim::chassisEnvironmentLock());
        level = sim::chassisEnvironment().temperatureLevel;
    }
    return level >= 0 && level <= 4 ? kCodes[level] : 0;
}

void probeMemorySize(uint32_t& actual, uint32_t& nominal) {
    const long bytes = platform::settings::getInt("frame_memory_bytes");
    nominal = bytes > 0 && bytes <= 0xFFFFFFFFL ? static_cast<uint32_t>(bytes) : 0;
    actual = nominal;
}

}  // namespace controllerfigures
