#include "sim/RegisterFile.h"

namespace sim {

uint32_t RegisterFile::read(uint32_t offset, int width) {
    uint32_t word = offset & ~1u;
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
    std::lock_guard<std::mutex> g(mLock);
    auto it = mWords.find(offset);
    return it == mWords.end() ? 0 : it->second;
}

void RegisterFile::store(uint32_t offset, uint16_t value) {
    std::lock_guard<std::mutex> g(mLock);
    mWords[offset] = value;
}

uint16_t RegisterFile::peek(uint32_t offset) const { return stored(offset); }
void RegisterFile::poke(uint32_t offset, uint16_t value) { store(offset, value); }

}  // namespace sim
