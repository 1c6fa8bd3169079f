// The chassis information accessor: slots, boot switch functions, reset.
#pragma once

#include <cstdint>

class CChassisInfoServices {
public:
    uint16_t getNumSlots() const;
    // Selector 5: boot switch S2 asks for the factory-default IP settings.
    bool bootSwitchFcnSelected(int selector) const;
    // Writes the reset code to the CPU board; the frame restarts.
    void resetFrame();

    static constexpr uint16_t kNumSlots = 6;
};
