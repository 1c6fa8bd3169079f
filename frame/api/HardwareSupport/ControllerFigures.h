// What the chassis information services read of the controller board: the
// temperature code of its crosspoint map image and its memory probe.
#pragma once

#include <cstdint>

namespace controllerfigures {

// 0 to 15; 0 while nothing is known.
uint16_t temperatureCode();
// The processor's memory and the nominal size of its range, in bytes.
void probeMemorySize(uint32_t& actual, uint32_t& nominal);

}  // namespace controllerfigures
