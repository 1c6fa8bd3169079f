// The eight status LEDs.
#pragma once

#include <cstdint>

class CStatusLeds {
public:
    virtual ~CStatusLeds() = default;
    // Bit i switches LED i (i = 0 to 7).
    virtual void setLeds(uint32_t mask) = 0;
};

// Does nothing: for users that have no LEDs to show on.
class CNullStatusLeds : public CStatusLeds {
public:
    void setLeds(uint32_t) override {}
};

// The CPU board's LEDs: an 8-bit shadow written to the LED register after
// each change.
class CCpuBoardStatusLeds : public CStatusLeds {
public:
    void setLeds(uint32_t mask) override;
    static uint16_t shadow();
};
