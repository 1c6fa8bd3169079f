#include "sim/CpuBoard.h"

#include "sim/SlotBoards.h"

#include "platform/rtos.h"
#include "platform/settings.h"

namespace sim {

CpuBoardControl::CpuBoardControl() : RegisterFile(kSize) { poke(kControllerIdentity, 0x3001); }

void CpuBoardControl::writeWord(uint32_t offset, uint16_t value) {
    if (offset == kControllerIdentity) return;  // read-only
    if (offset != kReset) RegisterFile::writeWord(offset, value);
    if (offset == kReset && value == kResetCode) {
        ++mResets;
        platform::frameReset();
    }
}

void CpuBoardStatus::setPowerSupplyAbsent(int unit, bool absent) {
    if (unit < 0 || unit > 2) return;
    if (absent)
        mSupplyAbsent.fetch_or(static_cast<uint16_t>(1u << (8 + unit)));
    else
        mSupplyAbsent.fetch_and(static_cast<uint16_t>(~(1u << (8 + unit))));
}

uint16_t CpuBoardStatus::readWord(uint32_t offset) {
    switch (offset) {
        case kBootSwitches: {
            uint16_t v = platform::settings::getSwitches("boot_switches");
            v |= mSupplyAbsent;
            if (mLarge) v |= 1u << 11;
            if (!mFanBoard) v |= 1u << 12;
            return v;
        }
        case kSlotStatus:
            return mSlotBoards ? mSlotBoards->statusWord() : SlotBoards::kEmpty;
        case kLeds:
            return 0xFFFF;  // write-only
        default:
            return RegisterFile::readWord(offset);
    }
}

}  // namespace sim
