// The PCI bridge to the boards: its configuration header (found as vendor
// 0x10B5, device 0x19E6, class 0x068000, IRQ 9; windows of 512 bytes for its
// registers, an I/O range, 1 MB for the video bus and 16 MB for the RAMREC
// bus) and its local registers behind the first window, with DMA channel 0.
// Enable and start run the descriptor chain at the descriptor pointer on the
// DMA worker: each descriptor and each source block must lie in the bus
// masters' arena (hw::dmaAlloc); each block is written to its local address
// as ascending 16-bit words through the bus; then the channel is done and,
// while the done interrupt is enabled in the mode register, INTCSR bit 21 is
// set. Tests can delay or stall the worker and read the chain log.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/PciConfigSpace.h"

namespace sim {

class Plx9056 : public PciFunction, public Device {
public:
    static constexpr uint16_t kVendor = 0x10B5;
    static constexpr uint16_t kDevice = 0x19E6;
    static constexpr uint32_t kClass = 0x068000;
    static constexpr uint8_t kIrq = 9;
    static constexpr uint32_t kRegisterBytes = 0x200;
    static constexpr uint32_t kIntcsr = 0x68;
    static constexpr uint32_t kDmaMode0 = 0x80;
    static constexpr uint32_t kDmaDpr0 = 0x90;
    static constexpr uint32_t kDmaCsr0 = 0xA8;
    static constexpr uint32_t kDmaArb = 0xAC;
    static constexpr uint32_t kDmaDac0 = 0xB4;

    // One descriptor as the worker ran it.
    struct Run {
        uint32_t descriptor;
        uint32_t pciAddress;
        uint32_t localAddress;
        uint32_t size;
        uint32_t next;
    };

    // Local-bus writes go to the bus.
    explicit Plx9056(SimBus& bus);
    ~Plx9056() override;

    // The local registers (the first window).
    uint32_t read(uint32_t offset, int width) override;
    void write(uint32_t offset, int width, uint32_t value) override;
    uint32_t reg(uint32_t offset) const;

    // The bridge asks for its PCI interrupt: INTCSR's PCI interrupt enable
    // (bit 8) and a channel's done interrupt enabled (bit 18, 19) and active
    // (bit 21, 22).
    bool interruptAsks() const;
    // Called after every change of INTCSR or a channel's done state (set
    // before any access), outside the bridge's lock.
    void setInterruptChanged(std::function<void()> changed) { mInterruptChanged = std::move(changed); }

    // A stalled channel starts no chain (and stays busy) until released.
    void setStalled(bool stalled);
    // The worker waits this long before running a chain.
    void setDelayMs(int ms);
    // Chains completed, the descriptors of the last chain (in order) and
    // chains that stopped at a descriptor or block outside the arena.
    int chainsRun() const;
    std::vector<Run> chainLog() const;
    int faults() const;
    void clearChainLog();
    // Waits until the channel is done and at least n chains have run.
    bool waitForChains(int n, int timeoutMs) const;

private:
    void startChain(std::unique_lock<std::mutex>& lock);
    void workerLoop();
    void runChain(uint32_t first);
    void interruptChanged();
    SimBus& mBus;
    std::function<void()> mInterruptChanged;
    mutable std::mutex mLock;
    mutable std::condition_variable mChanged;
    uint8_t mRegs[kRegisterBytes] = {};
    bool mBusy = false;
    bool mPending = false;
    bool mStalled = false;
    bool mQuit = false;
    int mDelayMs = 0;
    int mChains = 0;
    int mFaults = 0;
    std::vector<Run> mLog;
    std::thread mWorker;
};

}  // namespace sim
