// Register accessors. The system's code never dereferences a hardware
// address: every access goes through these calls to the installed bus (the
// simulated frame hardware in the program, a recording bus in tests).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

namespace hw {

class Bus {
public:
    virtual ~Bus() = default;
    // width is 8, 16 or 32 (bits)
    virtual uint32_t read(uint32_t address, int width) = 0;
    virtual void write(uint32_t address, int width, uint32_t value) = 0;
};

// Installs the bus that every access goes to (null: none). Without a bus,
// reads answer all ones and writes are dropped. Clears the direct RAM.
void installBus(Bus* bus);
Bus* installedBus();

// Words of the installed bus that aligned 16-bit and 32-bit accesses reach
// without it, one relaxed atomic each: RAM, and register blocks whose reads have no
// behaviour (their writes still go to the bus when not writable). The bus
// publishes them (null: none) and takes them back while it must see every
// access (a test's log or scripted reads).
struct RamWindow {
    uint32_t base;
    uint32_t size;
    std::atomic<uint16_t>* words;
    bool writable;
};
struct DirectWindows {
    static constexpr int kMax = 4;
    int count;
    RamWindow windows[kMax];
};
void setDirectWindows(const DirectWindows* windows);

namespace detail {
extern std::atomic<const DirectWindows*> gDirect;
uint16_t busRead16(uint32_t address);
void busWrite16(uint32_t address, uint16_t value);
uint32_t busRead32(uint32_t address);
void busWrite32(uint32_t address, uint32_t value);
}  // namespace detail

uint8_t read8(uint32_t address);
void write8(uint32_t address, uint8_t value);

inline uint16_t read16(uint32_t address) {
    const DirectWindows* d = detail::gDirect.load(std::memory_order_acquire);
    if (d && (address & 1) == 0) {
        for (int i = 0; i < d->count; ++i) {
            const RamWindow& w = d->windows[i];
            if (address - w.base < w.size) return w.words[(address - w.base) / 2].load(std::memory_order_relaxed);
        }
    }
    return detail::busRead16(address);
}

inline void write16(uint32_t address, uint16_t value) {
    const DirectWindows* d = detail::gDirect.load(std::memory_order_acquire);
    if (d && (address & 1) == 0) {
        for (int i = 0; i < d->count; ++i) {
            const RamWindow& w = d->windows[i];
            if (address - w.base >= w.size) continue;
            if (!w.writable) break;
            w.words[(address - w.base) / 2].store(value, std::memory_order_relaxed);
            return;
        }
    }
    detail::busWrite16(address, value);
}

// An aligned 32-bit access inside a window takes its two words, the lower
// address the less significant half, as the bus's register blocks do.
inline uint32_t read32(uint32_t address) {
    const DirectWindows* d = detail::gDirect.load(std::memory_order_acquire);
    if (d && (address & 3) == 0) {
        for (int i = 0; i < d->count; ++i) {
            const RamWindow& w = d->windows[i];
            if (address - w.base >= w.size) continue;
            if (address - w.base + 4 > w.size) break;
            const uint32_t at = (address - w.base) / 2;
            return w.words[at].load(std::memory_order_relaxed) |
                   static_cast<uint32_t>(w.words[at + 1].load(std::memory_order_relaxed)) << 16;
        }
    }
    return detail::busRead32(address);
}

inline void write32(uint32_t address, uint32_t value) {
    const DirectWindows* d = detail::gDirect.load(std::memory_order_acquire);
    if (d && (address & 3) == 0) {
        for (int i = 0; i < d->count; ++i) {
            const RamWindow& w = d->windows[i];
            if (address - w.base >= w.size) continue;
            if (!w.writable || address - w.base + 4 > w.size) break;
            const uint32_t at = (address - w.base) / 2;
            w.words[at].store(static_cast<uint16_t>(value), std::memory_order_relaxed);
            w.words[at + 1].store(static_cast<uint16_t>(value >> 16), std::memory_order_relaxed);
            return;
        }
    }
    detail::busWrite32(address, value);
}

// ---- memory the bus masters reach ----
// A process-wide arena whose blocks have 32-bit bus addresses (below 4 GB):
// what a DMA engine reads must come from here. dmaAlloc answers null when the
// arena is exhausted; the block is zero-filled and aligned to 16 bytes (and so
// is its bus address). dmaFree takes back a block of dmaAlloc (null: nothing).
void* dmaAlloc(uint32_t size);
void dmaFree(void* block);
// The bus address of a byte in the arena; 0 for anything outside it.
uint32_t busAddress(const void* p);
// The arena bytes [address, address + size) as seen by a bus master; null
// when any of them lies outside the arena.
void* hostPointer(uint32_t address, uint32_t size);

// ---- the processor's interrupt flag ----
// Clearing it keeps interrupt delivery (which takes interruptLock()) out
// until it is set again on the same thread; a thread that has cleared it
// may clear it again (nothing more happens). Setting it on a thread that did
// not clear it does nothing.
std::recursive_mutex& interruptLock();

}  // namespace hw

// Clears (FALSE) or sets (TRUE) the calling thread's interrupt flag; answers
// the flag as it was (TRUE: interrupts were enabled), so that a caller
// restores it with the answer.
int EtsSetInterruptFlag(int enable);
