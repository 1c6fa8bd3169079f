#include "frame/api/HardwareSupport/FanBoard.h"

#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "platform/hwio.h"
#include "sim/ChassisEnvironment.h"

CCorvantaFanBoard& CCorvantaFanBoard::instance() {
    static CCorvantaFanBoard* board = new CCorvantaFanBoard();  // lives for the program
    return *board;
}

uint16_t CCorvantaFanBoard::getStateWord() const {
    if (hw::read16(cpuboard::kBootSwitches) & cpuboard::kNoFanBoard) return 1;
    std::lock_guard<std::mutex> g(sim::chassisEnvironmentLock());
    return sim::chassisEnvironment().fanBoardState;
}

uint16_t CCorvantaFanBoard::getFanCount() const {
    std::lock_guard<std::mutex> g(sim::chassisEnvironmentLock());
    uint16_t n = sim::chassisEnvironment().fanCount;
    return n > sim::ChassisEnvironment::kMaxFans ? sim::ChassisEnvironment::kMaxFans : n;
}

uint16_t CCorvantaFanBoard::getFanState(uint16_t fan) const {
    std::lock_guard<std::mutex> g(sim::chassisEnvironmentLock());
    if (fan >= sim::ChassisEnvironment::kMaxFans) return kFanNotPresent;
    const sim::FanModel& f = sim::chassisEnvironment().fans[fan];
    return !f.present ? kFanNotPresent : f.ok ? kFanRunningOK : kFanStopped;
}

uint16_t CCorvantaFanBoard::getFanSpeed(uint16_t fan) const {
    std::lock_guard<std::mutex> g(sim::chassisEnvironmentLock());
    return fan < sim::ChassisEnvironment::kMaxFans ? sim::chassisEnvironment().fans[fan].rpm : 0;
}
