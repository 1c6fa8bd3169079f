// The eight status LEDs.
#pragma once

#include <cstdint>

#include "frame/runtime/StatusLedsIface.h"

// The CPU board's LEDs: an 8-bit shadow written to the LED register after
// each change.
class CCpuBoardStatusLeds : public CStatusLeds {
public:
    void setLeds(uint32_t mask) override;
    static uint16_t shadow();
};
