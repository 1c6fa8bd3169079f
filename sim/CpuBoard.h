// The CPU board's own registers: control, reset, status indicator,
// controller identity, interrupt block (0xA08E04xx) and boot switches,
// slot status and LEDs (0xA08F00xx).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "sim/RegisterFile.h"

namespace sim {
class SlotBoards;
}

namespace sim {

class CpuBoardControl : public RegisterFile {
public:
    static constexpr uint32_t kBase = 0xA08E0400;
    static constexpr uint32_t kSize = 0x100;
    static constexpr uint32_t kControl = 0x00;
    static constexpr uint32_t kReset = 0x02;
    static constexpr uint32_t kStatusIndicator = 0x08;
    static constexpr uint32_t kControllerIdentity = 0x0C;
    static constexpr uint16_t kResetCode = 0x1234;

    // The interrupt block: register 0, the enables and the pending bits
    // (write 1 to clear) of the board's sources: bit 0 the vertical
    // blanking, 1-8 the serial controller, 9 power fail, 10 crosspoint
    // over-temperature.
    static constexpr uint32_t kInterruptSetup = 0x10;
    static constexpr uint32_t kInterruptEnable = 0x12;
    static constexpr uint32_t kInterruptStatus = 0x14;
    static constexpr uint16_t kVbi = 0x0001;
    static constexpr uint16_t kSerial = 0x01FE;
    static constexpr uint16_t kPowerFail = 0x0200;
    static constexpr uint16_t kXptOverTemp = 0x0400;

    CpuBoardControl();
    // Number of times the reset code was written.
    int resets() const { return mResets; }

    // A source of the board asks for service.
    void raiseInterrupt(uint16_t bits);
    uint16_t pendingInterrupts() const { return peek(kInterruptStatus); }
    uint16_t enabledInterrupts() const { return peek(kInterruptEnable); }
    // Pending and enabled: the board asserts the PCI line.
    bool interruptAsks() const { return (pendingInterrupts() & enabledInterrupts()) != 0; }
    // Waits until none of the bits is pending; false at the time-out.
    bool waitNotPending(uint16_t bits, int timeoutMs) const;
    // Called after every change of the pending or enable bits (set before
    // any access).
    void setInterruptChanged(std::function<void()> changed) { mInterruptChanged = std::move(changed); }
    // Called with the serial bits of every acknowledgement, so that a UART
    // that still asks raises again (set before any access).
    void setSerialAcknowledged(std::function<void(uint16_t)> acked) { mSerialAcknowledged = std::move(acked); }
    // Called, on the writer's thread, after every write of the enable or
    // the pending bits; empty to clear. Set and cleared at any time: once
    // cleared, no call is under way.
    void setInterruptServiced(std::function<void()> serviced);

protected:
    // Its reads have no behaviour: the reset register keeps 0 and the
    // identity ignores writes.
    void writeWord(uint32_t offset, uint16_t value) override;

private:
    void interruptChanged();
    void interruptServiced();
    int mResets = 0;
    std::function<void()> mInterruptChanged;
    std::function<void(uint16_t)> mSerialAcknowledged;
    mutable std::mutex mPendingLock;
    mutable std::condition_variable mAcknowledged;
    std::mutex mServicedLock;
    std::function<void()> mInterruptServiced;
};

class CpuBoardStatus : public RegisterFile {
public:
    static constexpr uint32_t kBase = 0xA08F0000;
    static constexpr uint32_t kSize = 0x100;
    static constexpr uint32_t kBootSwitches = 0x00;
    static constexpr uint32_t kSlotStatus = 0x02;
    static constexpr uint32_t kLeds = 0x04;

    CpuBoardStatus() : RegisterFile(kSize) {}

    // Frame type and fitting that the boot switch word reports beside S1-S8.
    void setLargeFrame(bool on) { mLarge = on; }
    void setFanBoardFitted(bool on) { mFanBoard = on; }
    void setPowerSupplyAbsent(int unit, bool absent);
    // The boards whose lines the slot status register reads (all slots
    // empty without them).
    void setSlotBoards(const SlotBoards* boards) { mSlotBoards = boards; }
    // The LED register as last written (write-only on the board).
    uint16_t leds() const { return peek(kLeds); }

protected:
    uint16_t readWord(uint32_t offset) override;

private:
    // Set from a test's thread while the program's threads read the word.
    std::atomic<bool> mLarge{false};
    std::atomic<bool> mFanBoard{true};
    std::atomic<uint16_t> mSupplyAbsent{0};
    const SlotBoards* mSlotBoards = nullptr;
};

}  // namespace sim
