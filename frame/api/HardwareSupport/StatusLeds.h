// The eight status LEDs.
#pragma once

#include <cstdint>

#include "frame/runtime/StatusLedsIface.h"

// The CPU board's LEDs, through the board's registers and their shadow.
class CCpuBoardStatusLeds : public CStatusLeds {
public:
    void setLeds(uint32_t mask) override;
    static uint16_t shadow();
};
