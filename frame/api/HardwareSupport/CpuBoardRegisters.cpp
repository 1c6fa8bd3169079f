#include "frame/api/HardwareSupport/CpuBoardRegisters.h"

#include <atomic>
#include <mutex>

#include "platform/hwio.h"

namespace {
std::atomic<uint16_t> gLedShadow{0};

// The shadow changes and its register write are one step, so that two
// threads' changes cannot leave the register behind the shadow.
std::mutex& ledLock() {
    static std::mutex* lock = new std::mutex();  // lives for the program
    return *lock;
}

uint16_t writeLeds(uint16_t setBits, uint16_t clearBits) {
    std::lock_guard<std::mutex> g(ledLock());
    uint16_t v = static_cast<uint16_t>((gLedShadow.load(std::memory_order_relaxed) | setBits) & ~clearBits);
    gLedShadow.store(v, std::memory_order_relaxed);
    uint16_t bits = static_cast<uint16_t>(v & 0xFF);
    hw::write16(cpuboard::kLeds, bits);
    return bits;
}
}  // namespace

void CCpuBoardRegisters::setStatusIndicator() { hw::write16(cpuboard::kStatusIndicator, 1); }
void CCpuBoardRegisters::clearStatusIndicator() { hw::write16(cpuboard::kStatusIndicator, 0); }

uint16_t CCpuBoardRegisters::setLedBit(uint8_t n) { return writeLeds(static_cast<uint16_t>(1u << (n & 15)), 0); }
uint16_t CCpuBoardRegisters::clearLedBit(uint8_t n) { return writeLeds(0, static_cast<uint16_t>(1u << (n & 15))); }

void CCpuBoardRegisters::setLeds(uint32_t mask) {
    for (uint8_t n = 0; n < 8; ++n) {
        if (mask & (1u << n)) {
            setLedBit(n);
        } else {
            clearLedBit(n);
        }
    }
}

uint16_t CCpuBoardRegisters::ledShadow() { return gLedShadow.load(std::memory_order_relaxed); }
