/*
 * Adds status words and two paged pattern stores to a plain register file. Reads and writes try
 * the status range first, then the windows, where pattern turns an offset and the current page
 * register into a cell, and the rest goes to the register file.
 */
#include "sim/HalfMeBlock.h"

namespace sim {

HalfMeBlock::HalfMeBlock()
    : RegisterFile(kSize),
      mLuma(new std::atomic<uint16_t>[kPages * kPageWords]),
      mChroma(new std::atomic<uint16_t>[kPages * kPageWords]) {
    // Before C++20 new[] leaves these atomics without a value, so each one is stored before a read
    // can reach it.
    for (uint32_t i = 0; i < kPages * kPageWords; ++i) {
        mLuma[i].store(0, std::memory_order_relaxed);
        mChroma[i].store(0, std::memory_order_relaxed);
    }
    for (auto& s : mStatus) s.store(0, std::memory_order_relaxed);
}

void HalfMeBlock::setStatus(int n, uint16_t value) {
    if (n >= 0 && n < 16) mStatus[n].store(value);
}

// A page past the last reaches nothing.
std::atomic<uint16_t>* HalfMeBlock::pattern(uint32_t offset) {
    const bool luma = offset >= kLumaWindow && offset < kLumaWindow + 2 * kPageWords;
    const bool chroma = offset >= kChromaWindow && offset < kChromaWindow + 2 * kPageWords;
    if (!luma && !chroma) return nullptr;
    const uint32_t page = stored(kPageRegister);
    if (page >= kPages) return nullptr;
    // On page 2, chrominance offset 0x3004 is word 2 of the page and element 2 * 2048 + 2 = 4098
    // of the store.
    const uint32_t word = (offset - (luma ? kLumaWindow : kChromaWindow)) / 2;
    return &(luma ? mLuma : mChroma)[page * kPageWords + word];
}

uint16_t HalfMeBlock::readWord(uint32_t offset) {
    if (offset >= kStatusFirst && offset < kStatusEnd) return mStatus[(offset - kStatusFirst) / 2].load();
    if (std::atomic<uint16_t>* w = pattern(offset)) return w->load(std::memory_order_relaxed);
    return RegisterFile::readWord(offset);
}

void HalfMeBlock::writeWord(uint32_t offset, uint16_t value) {
    if (offset >= kStatusFirst && offset < kStatusEnd) return;
    // Writes from 0x2000 up end here even when the page is out of range, so they neither reach the
    // register file nor count.
    if (offset >= kLumaWindow) {
        if (std::atomic<uint16_t>* w = pattern(offset)) {
            w->store(value, std::memory_order_relaxed);
            ++mPatternWrites;
        }
        return;
    }
    RegisterFile::writeWord(offset, value);
}

}  // namespace sim
