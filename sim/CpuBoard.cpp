#include "sim/CpuBoard.h"

#include "sim/SlotBoards.h"

#include <chrono>

#include "platform/rtos.h"
#include "platform/settings.h"

namespace sim {

CpuBoardControl::CpuBoardControl() : RegisterFile(kSize) { poke(kControllerIdentity, 0x3001); }

void CpuBoardControl::writeWord(uint32_t offset, uint16_t value) {
    if (offset == kControllerIdentity) return;  // read-only
    if (offset == kInterruptStatus) {
        words()[kInterruptStatus / 2].fetch_and(static_cast<uint16_t>(~value));
        {
            std::lock_guard<std::mutex> g(mPendingLock);
        }
        mAcknowledged.notify_all();
        interruptChanged();
        if ((value & kSerial) && mSerialAcknowledged) mSerialAcknowledged(value & kSerial);
        interruptServiced();
        return;
    }
    if (offset != kReset) RegisterFile::writeWord(offset, value);
    if (offset == kReset && value == kResetCode) {
        ++mResets;
        platform::frameReset();
    }
    if (offset == kInterruptEnable) {
        interruptChanged();
        interruptServiced();
    }
}

void CpuBoardControl::raiseInterrupt(uint16_t bits) {
    words()[kInterruptStatus / 2].fetch_or(bits);
    interruptChanged();
}

bool CpuBoardControl::waitNotPending(uint16_t bits, int timeoutMs) const {
    std::unique_lock<std::mutex> lk(mPendingLock);
    return mAcknowledged.wait_for(lk, std::chrono::milliseconds(timeoutMs),
                                  [&] { return (pendingInterrupts() & bits) == 0; });
}

void CpuBoardControl::interruptChanged() {
    if (mInterruptChanged) mInterruptChanged();
}

void CpuBoardControl::setInterruptServiced(std::function<void()> serviced) {
    std::lock_guard<std::mutex> g(mServicedLock);
    mInterruptServiced = std::move(serviced);
}

void CpuBoardControl::interruptServiced() {
    std::lock_guard<std::mutex> g(mServicedLock);
    if (mInterruptServiced) mInterruptServiced();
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
