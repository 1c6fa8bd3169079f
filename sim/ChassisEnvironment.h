// What the chassis' I2C devices would report: the fan board and the power
// supplies' alarms and readings. The simulated frame starts with nothing
// known (fan board status not known, no fans) and supplies that report no
// fault; tests script the rest. Which supplies are fitted is the CPU board's
// status word (CpuBoardStatus); the chassis temperature is the code of the
// crosspoint map block (XptMapBlock).
#pragma once

#include <cstdint>
#include <mutex>

namespace sim {

struct FanModel {
    bool present = false;
    bool ok = false;
    uint16_t rpm = 0;
};

struct SupplyReading {
    float expected = 0.0f;
    float measured = 0.0f;
    bool withinLimits = true;
};

struct SupplyModel {
    bool fault = false;                // the unit reports a failure
    bool alarms[5] = {};               // General, Temperature, Fan, Voltage, Current
    bool fanGood[3] = {true, true, true};
    float temperature = 0.0f;
    SupplyReading voltage{12.0f, 12.0f, true};
    SupplyReading current{20.0f, 10.0f, true};
};

struct ChassisEnvironment {
    static constexpr int kMaxFans = 8;
    uint16_t fanBoardState = 0;  // 0 not yet known, 1 not present, 2 present
    uint16_t fanCount = 0;
    FanModel fans[kMaxFans];
    SupplyModel supplies[3];

    // Back to the start state.
    void reset() { *this = ChassisEnvironment(); }
};

// The program's model; callers that change it from several threads take
// chassisEnvironmentLock().
ChassisEnvironment& chassisEnvironment();
std::mutex& chassisEnvironmentLock();

}  // namespace sim
