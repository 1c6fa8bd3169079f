#include "frame/api/HardwareSupport/HostIfWords.h"

CHostIfWords::CHostIfWords() {
    for (int i = 0; i < kNumPositions; ++i) {
        uint8_t* window = nullptr;
        uint16_t size = 0;
        mHandles[i].openImagePtr(kService, static_cast<uint16_t>(i), window, size);
        mWindows[i] = size >= kWindowSize ? window : nullptr;
    }
}

CHostIfWords::~CHostIfWords() {
    for (CFPGA_IOServices& h : mHandles)
        if (h.isOpen()) h.close();
}

// The RAM images are 16-bit aligned, so words 4 and 5 are too.
uint16_t* CHostIfWords::word(int position, int offset) const {
    if (!isOpen(position) || (offset != kWord4 && offset != kWord5)) return nullptr;
    return reinterpret_cast<uint16_t*>(mWindows[position] + offset);
}

void CHostIfWords::setBits(int position, int offset, uint16_t mask) {
    if (uint16_t* w = word(position, offset)) __atomic_fetch_or(w, mask, __ATOMIC_RELAXED);
}

void CHostIfWords::clearBits(int position, int offset, uint16_t mask) {
    if (uint16_t* w = word(position, offset)) __atomic_fetch_and(w, static_cast<uint16_t>(~mask), __ATOMIC_RELAXED);
}

void CHostIfWords::write(int position, int offset, uint16_t value) {
    if (uint16_t* w = word(position, offset)) __atomic_store_n(w, value, __ATOMIC_RELAXED);
}

uint16_t CHostIfWords::read(int position, int offset) const {
    const uint16_t* w = word(position, offset);
    return w ? __atomic_load_n(w, __ATOMIC_RELAXED) : 0;
}
