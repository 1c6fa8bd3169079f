#include "frame/api/HardwareSupport/PowerSupplySet.h"

#include <mutex>

#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "platform/hwio.h"
#include "sim/ChassisEnvironment.h"

namespace {

const char* const kUnitNames[CPowerSupplySet::kNumUnits] = {"left", "center", "right"};
const char* const kAlarmNames[CPowerSupplySet::kNumAlarms] = {"General", "Temperature", "Fan", "Voltage", "Current"};
const char* const kSensorNames[] = {"Output Power Good", "Fan 1 (left)   Speed Good", "Fan 2 (center) Speed Good",
                                    "Fan 3 (right)  Speed Good", "Temp"};
constexpr uint32_t kNumSensors = sizeof kSensorNames / sizeof kSensorNames[0];

bool fittedNow(uint32_t unit) {
    return unit < CPowerSupplySet::kNumUnits &&
           (hw::read16(cpuboard::kBootSwitches) & (1u << (cpuboard::kSupplyAbsentShift + unit))) == 0;
}

sim::SupplyModel model(uint32_t unit) {
    std::lock_guard<std::mutex> g(sim::chassisEnvironmentLock());
    return sim::chassisEnvironment().supplies[unit];
}

}  // namespace

CPowerSupplySet::CPowerSupplySet() {
    refresh();
    mNumPresent = countPresent();
}

void CPowerSupplySet::refresh() {
    for (uint32_t u = 0; u < kNumUnits; ++u) mPresent[u] = fittedNow(u);
}

uint32_t CPowerSupplySet::countPresent() const {
    uint32_t n = 0;
    for (bool p : mPresent) n += p ? 1 : 0;
    return n;
}

bool CPowerSupplySet::isUnitPresent(uint32_t unit) const { return unit < kNumUnits && mPresent[unit]; }

const char* CPowerSupplySet::getUnitName(uint32_t unit) const {
    return unit < kNumUnits ? kUnitNames[unit] : "not present";
}

bool CPowerSupplySet::isAlarmActive(uint32_t unit) const {
    if (!isUnitPresent(unit)) return false;
    sim::SupplyModel m = model(unit);
    for (bool a : m.alarms)
        if (a) return true;
    return false;
}

bool CPowerSupplySet::areReadingsWithinLimits(uint32_t unit) const {
    if (!isUnitPresent(unit)) return true;
    sim::SupplyModel m = model(unit);
    return m.voltage.withinLimits && m.current.withinLimits;
}

bool CPowerSupplySet::isUnitFailed(uint32_t unit) const { return isUnitPresent(unit) && model(unit).fault; }

CPowerSupplyAlarm CPowerSupplySet::readAlarm(uint32_t unit, uint32_t alarm) const {
    CPowerSupplyAlarm r;
    r.mUnit = unit;
    r.mIndex = alarm;
    if (!isUnitPresent(unit) || alarm >= kNumAlarms) return r;
    r.mValid = true;
    r.mActive = model(unit).alarms[alarm];
    r.mName = kAlarmNames[alarm];
    return r;
}

bool CPowerSupplySet::isAlarmReported(uint32_t unit, uint32_t alarm) const {
    return unit < kNumUnits && alarm < kNumAlarms && mAlarmReported[unit][alarm];
}

void CPowerSupplySet::setAlarmReported(uint32_t unit, uint32_t alarm, bool flag) {
    if (unit < kNumUnits && alarm < kNumAlarms) mAlarmReported[unit][alarm] = flag;
}

CPowerSupplySensor CPowerSupplySet::readSensor(uint32_t unit, uint32_t sensor) const {
    CPowerSupplySensor r;
    r.mUnit = unit;
    r.mIndex = sensor;
    if (!isUnitPresent(unit) || sensor >= kNumSensors) return r;
    sim::SupplyModel m = model(unit);
    r.mValid = true;
    r.mName = kSensorNames[sensor];
    if (sensor == 0) r.mGood = !m.fault;
    else if (sensor <= 3) r.mGood = m.fanGood[sensor - 1];
    else r.mValue = m.temperature;
    return r;
}

CPowerSupplyReading CPowerSupplySet::readVoltage(uint32_t unit, uint32_t index) const {
    CPowerSupplyReading r;
    r.mUnit = unit;
    r.mIndex = index;
    if (!isUnitPresent(unit) || index != 0) return r;
    sim::SupplyReading v = model(unit).voltage;
    r = {unit, index, true, v.withinLimits, v.expected, v.measured};
    return r;
}

CPowerSupplyReading CPowerSupplySet::readCurrent(uint32_t unit, uint32_t index) const {
    CPowerSupplyReading r;
    r.mUnit = unit;
    r.mIndex = index;
    if (!isUnitPresent(unit) || index != 0) return r;
    sim::SupplyReading c = model(unit).current;
    r = {unit, index, true, c.withinLimits, c.expected, c.measured};
    return r;
}

bool CPowerSupplySet::isVoltageReported(uint32_t unit, uint32_t index) const {
    return unit < kNumUnits && index == 0 && mVoltageReported[unit];
}
void CPowerSupplySet::setVoltageReported(uint32_t unit, uint32_t index, bool flag) {
    if (unit < kNumUnits && index == 0) mVoltageReported[unit] = flag;
}
bool CPowerSupplySet::isCurrentReported(uint32_t unit, uint32_t index) const {
    return unit < kNumUnits && index == 0 && mCurrentReported[unit];
}
void CPowerSupplySet::setCurrentReported(uint32_t unit, uint32_t index, bool flag) {
    if (unit < kNumUnits && index == 0) mCurrentReported[unit] = flag;
}
