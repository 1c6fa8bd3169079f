#include "sim/SlotWindows.h"

namespace sim {

SlotWindows::SlotWindows() : mWords(new std::atomic<uint16_t>[kSize / 2]) {
    for (uint32_t i = 0; i < kSize / 2; ++i) mWords[i].store(0, std::memory_order_relaxed);
}

uint32_t SlotWindows::read(uint32_t offset, int width) {
    auto at = [&](uint32_t o) -> uint32_t {
        return o / 2 < kSize / 2 ? mWords[o / 2].load(std::memory_order_relaxed) : 0xFFFFu;
    };
    uint32_t word = offset & ~1u;
    if (width == 32) return at(word) | (at(word + 2) << 16);
    uint32_t v = at(word);
    if (width == 8) return (offset & 1) ? (v >> 8) : (v & 0xFF);
    return v;
}

void SlotWindows::write(uint32_t offset, int width, uint32_t value) {
    auto put = [&](uint32_t o, uint16_t v) {
        if (o / 2 < kSize / 2) mWords[o / 2].store(v, std::memory_order_relaxed);
    };
    uint32_t word = offset & ~1u;
    if (width == 32) {
        put(word, static_cast<uint16_t>(value));
        put(word + 2, static_cast<uint16_t>(value >> 16));
    } else if (width == 8) {
        uint16_t old = static_cast<uint16_t>(read(word, 16));
        put(word, (offset & 1) ? static_cast<uint16_t>((old & 0x00FF) | ((value & 0xFF) << 8))
                               : static_cast<uint16_t>((old & 0xFF00) | (value & 0xFF)));
    } else {
        put(word, static_cast<uint16_t>(value));
    }
}

uint16_t SlotWindows::word(uint32_t address) const {
    if (address < kBase || address - kBase >= kSize) return 0;
    return mWords[(address - kBase) / 2].load(std::memory_order_relaxed);
}

}  // namespace sim
