/*
 * Stores registers as relaxed 16-bit atomics and reduces bus accesses of 8, 16 and 32 bits to word
 * accesses. These go through the readWord and writeWord hooks, while peek and poke reach the
 * storage directly, past any behaviour a derived class adds.
 */
#include "sim/RegisterFile.h"

namespace sim {

RegisterFile::RegisterFile(uint32_t sizeBytes) : mWords(sizeBytes / 2), mFile(new std::atomic<uint16_t>[sizeBytes / 2]) {
    for (uint32_t i = 0; i < mWords; ++i) mFile[i].store(0, std::memory_order_relaxed);
}

uint32_t RegisterFile::read(uint32_t offset, int width) {
    uint32_t word = offset & ~1u;
    // The halves are two separate loads, so a write from another thread can fall between them.
    if (width == 32) return readWord(word) | (static_cast<uint32_t>(readWord(word + 2)) << 16);
    uint16_t v = readWord(word);
    if (width == 8) return (offset & 1) ? (v >> 8) : (v & 0xFF);
    return v;
}

void RegisterFile::write(uint32_t offset, int width, uint32_t value) {
    uint32_t word = offset & ~1u;
    if (width == 32) {
        writeWord(word, static_cast<uint16_t>(value));
        writeWord(word + 2, static_cast<uint16_t>(value >> 16));
    } else if (width == 8) {
        // Merges with the stored word instead of calling readWord, so a read hook is not
        // triggered. Writing 0xAB to the odd byte of 0x1234 gives 0xAB34.
        uint16_t old = stored(word);
        uint16_t v = (offset & 1) ? static_cast<uint16_t>((old & 0x00FF) | ((value & 0xFF) << 8))
                                  : static_cast<uint16_t>((old & 0xFF00) | (value & 0xFF));
        writeWord(word, v);
    } else {
        writeWord(word, static_cast<uint16_t>(value));
    }
}

uint16_t RegisterFile::readWord(uint32_t offset) { return stored(offset); }
void RegisterFile::writeWord(uint32_t offset, uint16_t value) { store(offset, value); }

uint16_t RegisterFile::stored(uint32_t offset) const {
    uint32_t i = offset / 2;
    return i < mWords ? mFile[i].load(std::memory_order_relaxed) : 0;
}

void RegisterFile::store(uint32_t offset, uint16_t value) {
    uint32_t i = offset / 2;
    if (i < mWords) mFile[i].store(value, std::memory_order_relaxed);
}

uint16_t RegisterFile::peek(uint32_t offset) const { return stored(offset); }
void RegisterFile::poke(uint32_t offset, uint16_t value) { store(offset, value); }

}  // namespace sim
