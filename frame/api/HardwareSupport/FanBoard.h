// The fan board: its state and fans as the simulated chassis reports them.
#pragma once

#include <atomic>
#include <cstdint>

class CCorvantaFanBoard {
public:
    static CCorvantaFanBoard& instance();
    // 0 while the status is not yet known, 1 when the board is not fitted,
    // 2 or more when it is.
    uint16_t getStateWord() const;
    uint16_t getFanCount() const;
    // A fan's state: not present, running ok, fast, not running, (4 not
    // used here), unknown.
    enum : uint16_t { kFanNotPresent = 0, kFanRunningOK = 1, kFanFast = 2, kFanStopped = 3, kFanUnknown = 5 };
    uint16_t getFanState(uint16_t fan) const;
    uint16_t getFanSpeed(uint16_t fan) const;  // RPM
    // The speed the chassis temperature asks of the fans.
    enum : uint16_t { kSpeedSlow = 1, kSpeedMedium = 2, kSpeedHigh = 3, kSpeedMaximum = 4 };
    void setDesiredSpeed(uint16_t speed) { mDesiredSpeed.store(speed, std::memory_order_relaxed); }
    uint16_t getDesiredSpeed() const { return mDesiredSpeed.load(std::memory_order_relaxed); }

private:
    CCorvantaFanBoard() = default;
    std::atomic<uint16_t> mDesiredSpeed{0};
};
