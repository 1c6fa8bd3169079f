// The memory size is the controller's probe. Until the temperature is read
// from the crosspoint map image, it comes from the simulated chassis.
#include "frame/api/HardwareSupport/ControllerFigures.h"

#include <mutex>

#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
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

void probeMemorySize(uint32_t& actual, uint32_t& nominal) { actual = ::probeMemorySize(nominal); }

}  // namespace controllerfigures
