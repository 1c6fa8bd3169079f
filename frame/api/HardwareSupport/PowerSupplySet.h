// The chassis' power supply units (0 left, 1 center, 2 right): presence,
// alarms, sensors and readings. An index of 3 or more is a unit that is
// never present.
#pragma once

#include <cstdint>

struct CPowerSupplyAlarm {
    uint32_t mUnit = 0;
    uint32_t mIndex = 0;
    bool mValid = false;
    bool mActive = false;
    const char* mName = "";
};

struct CPowerSupplySensor {
    uint32_t mUnit = 0;
    uint32_t mIndex = 0;
    bool mValid = false;
    const char* mName = "";
    bool mGood = false;   // sensors 0 to 3
    float mValue = 0.0f;  // sensor 4, degrees Celsius
};

struct CPowerSupplyReading {
    uint32_t mUnit = 0;
    uint32_t mIndex = 0;
    bool mValid = false;
    bool mWithinLimits = true;
    float mExpected = 0.0f;
    float mMeasured = 0.0f;
};

class CPowerSupplySet {
public:
    static constexpr uint32_t kNumUnits = 3;
    static constexpr uint32_t kNumAlarms = 5;

    // Takes the count of units present now.
    CPowerSupplySet();

    uint32_t getNumPresent() const { return mNumPresent; }
    void refresh();
    uint32_t countPresent() const;
    bool isUnitPresent(uint32_t unit) const;
    const char* getUnitName(uint32_t unit) const;
    bool isAlarmActive(uint32_t unit) const;
    bool areReadingsWithinLimits(uint32_t unit) const;
    uint32_t getNumAlarms(uint32_t unit) const { return isUnitPresent(unit) ? kNumAlarms : 0; }
    CPowerSupplyAlarm readAlarm(uint32_t unit, uint32_t alarm) const;
    bool isAlarmReported(uint32_t unit, uint32_t alarm) const;
    void setAlarmReported(uint32_t unit, uint32_t alarm, bool flag);
    CPowerSupplySensor readSensor(uint32_t unit, uint32_t sensor) const;
    uint32_t getNumVoltages(uint32_t unit) const { return isUnitPresent(unit) ? 1 : 0; }
    uint32_t getNumCurrents(uint32_t unit) const { return isUnitPresent(unit) ? 1 : 0; }
    CPowerSupplyReading readVoltage(uint32_t unit, uint32_t index) const;
    CPowerSupplyReading readCurrent(uint32_t unit, uint32_t index) const;
    bool isVoltageReported(uint32_t unit, uint32_t index) const;
    void setVoltageReported(uint32_t unit, uint32_t index, bool flag);
    bool isCurrentReported(uint32_t unit, uint32_t index) const;
    void setCurrentReported(uint32_t unit, uint32_t index, bool flag);
    // A fitted unit that reports a fault.
    bool isUnitFailed(uint32_t unit) const;

private:
    uint32_t mNumPresent = 0;
    bool mPresent[kNumUnits] = {};
    bool mAlarmReported[kNumUnits][kNumAlarms] = {};
    bool mVoltageReported[kNumUnits] = {};
    bool mCurrentReported[kNumUnits] = {};
};
