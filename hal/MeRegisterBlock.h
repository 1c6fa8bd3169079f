// A keyer's view of the M/E register images: whether its bus runs
// asynchronously. The M/E register images are not modelled yet, so no bus
// is asynchronous.
#pragma once

#include <cstdint>

class CMeRegisterBlock {
public:
    CMeRegisterBlock() = default;
    bool isBusAsynchronized(uint32_t me, uint32_t keyer, uint32_t third) const
    {
        (void)me;
        (void)keyer;
        (void)third;
        return false;
    }
    // Whether the input of background 0 to 3 of an M/E runs asynchronously
    // (never for the external DPM, M/E 10).
    bool isInputAsynchronous(uint32_t me, uint32_t bkgd) const
    {
        (void)me;
        (void)bkgd;
        return false;
    }
    // Whether mapped output 1 to 54 runs asynchronously (its timing status
    // word); no board reports one yet.
    bool isOutputAsynchronous(uint32_t output) const
    {
        (void)output;
        return false;
    }
};
