// The fan board: its state and fans as the simulated chassis reports them.
#pragma once

#include <cstdint>

class CCorvantaFanBoard {
public:
    static CCorvantaFanBoard& instance();
    // 0 while the status is not yet known, 1 when the board is not fitted,
    // 2 or more when it is.
    uint16_t getStateWord() const;
    uint16_t getFanCount() const;
    // The chassis temperature level, for the fans' speed.
    void setTemperatureLevel(int level) { mTemperatureLevel = level; }

private:
    CCorvantaFanBoard() = default;
    int mTemperatureLevel = 0;
};
