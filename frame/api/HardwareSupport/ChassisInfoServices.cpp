#include "frame/api/HardwareSupport/ChassisInfoServices.h"

#include "frame/api/HardwareSupport/CpuBoardRegisters.h"
#include "platform/hwio.h"

uint16_t CChassisInfoServices::getNumSlots() const { return kNumSlots; }

bool CChassisInfoServices::bootSwitchFcnSelected(int selector) const {
    uint16_t switches = hw::read16(cpuboard::kBootSwitches);
    switch (selector) {
        case 5: return (switches & 0x0002) != 0;
        default: return false;
    }
}

void CChassisInfoServices::resetFrame() { hw::write16(cpuboard::kReset, cpuboard::kResetCode); }
