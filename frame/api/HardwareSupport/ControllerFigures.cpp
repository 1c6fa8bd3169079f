// The temperature code is the crosspoint map block's; the memory size is
// the controller's probe.
#include "frame/api/HardwareSupport/ControllerFigures.h"

#include "frame/api/HardwareSupport/ControlProcessorBoard.h"
#include "frame/api/HardwareSupport/XptMapImage.h"

namespace controllerfigures {

uint16_t temperatureCode() { return CXptMapImage::instance().getTemperatureCode(); }

void probeMemorySize(uint32_t& actual, uint32_t& nominal) { actual = ::probeMemorySize(nominal); }

}  // namespace controllerfigures
