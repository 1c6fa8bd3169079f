// The eight status LEDs as the runtime shows on them (the crash dump's
// progress); the CPU board implements them above.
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
