/*
 * Opens the host-interface images on demand and edits their words with atomic operations. Every
 * access goes through word, which checks the offset, and window, which checks the position and
 * returns the cached address or opens the image. A failed open is not remembered, so the next
 * access tries again.
 */
#include "frame/api/HardwareSupport/HostIfWords.h"

uint8_t* CHostIfWords::window(int position) const {
    if (position < 0 || position >= kNumPositions) return nullptr;
    if (uint8_t* open = mWindows[position].load(std::memory_order_acquire)) return open;
    // Only an image the chassis made: without it the window stays closed,
    // without a report on every edit.
    if (!CFPGA_IOServices::hasInstance(kService, static_cast<uint16_t>(position))) return nullptr;
    std::lock_guard<std::mutex> guard(mOpenLock);
    // Looked up again under the lock: another thread may have opened the window while this one
    // waited.
    if (uint8_t* open = mWindows[position].load(std::memory_order_acquire)) return open;
    uint8_t* at = nullptr;
    uint16_t size = 0;
    mHandles[position].openImagePtr(kService, static_cast<uint16_t>(position), at, size);
    // Word 5 ends at byte 12, so a shorter image is refused; size also stays 0 if the open sets
    // nothing.
    if (size < kWindowSize) {
        if (mHandles[position].isOpen()) mHandles[position].close();
        return nullptr;
    }
    // Release pairs with the acquire loads above, which read the pointer without the lock.
    mWindows[position].store(at, std::memory_order_release);
    return at;
}

CHostIfWords::~CHostIfWords() {
    for (CFPGA_IOServices& h : mHandles)
        if (h.isOpen()) h.close();
}

// The RAM images are 16-bit aligned, so words 4 and 5 are too.
uint16_t* CHostIfWords::word(int position, int offset) const {
    if (offset != kWord4 && offset != kWord5) return nullptr;
    uint8_t* at = window(position);
    return at ? reinterpret_cast<uint16_t*>(at + offset) : nullptr;
}

void CHostIfWords::setBits(int position, int offset, uint16_t mask) {
    if (uint16_t* w = word(position, offset)) __atomic_fetch_or(w, mask, __ATOMIC_RELAXED);
}

void CHostIfWords::clearBits(int position, int offset, uint16_t mask) {
    if (uint16_t* w = word(position, offset)) __atomic_fetch_and(w, static_cast<uint16_t>(~mask), __ATOMIC_RELAXED);
}

// Replaces all 16 bits: on word 5 that includes the GPI outputs in the high byte.
void CHostIfWords::write(int position, int offset, uint16_t value) {
    if (uint16_t* w = word(position, offset)) __atomic_store_n(w, value, __ATOMIC_RELAXED);
}

uint16_t CHostIfWords::read(int position, int offset) const {
    const uint16_t* w = word(position, offset);
    return w ? __atomic_load_n(w, __ATOMIC_RELAXED) : 0;
}
