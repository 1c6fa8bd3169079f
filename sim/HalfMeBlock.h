// One half-M/E FPGA of the CPU board (HalfME0 at 0xA08C0000, HalfME1 at
// 0xA08D0000): its register images (control at 0, the half-M/E image from
// 2, the background generator's from 0x1000), status words at 0x200 to
// 0x21E that read what the board reports (set by tests, not by writes),
// and the test-pattern windows: the luminance window at 0x2000 and the
// chrominance window at 0x3000, each 2048 words, reach the page (0 to 11)
// last written to the page register at 0x106E.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "sim/RegisterFile.h"

namespace sim {

class HalfMeBlock : public RegisterFile {
public:
    static constexpr uint32_t kBase0 = 0xA08C0000;
    static constexpr uint32_t kBase1 = 0xA08D0000;
    static constexpr uint32_t kSize = 0x4000;
    static constexpr uint32_t kPageRegister = 0x106E;
    static constexpr uint32_t kLumaWindow = 0x2000;
    static constexpr uint32_t kChromaWindow = 0x3000;
    static constexpr uint32_t kPages = 12;
    static constexpr uint32_t kPageWords = 2048;
    static constexpr uint32_t kStatusFirst = 0x200, kStatusEnd = 0x220;

    HalfMeBlock();
    // The status word at offset 0x200 + 2n (n 0 to 15).
    void setStatus(int n, uint16_t value);
    // Pattern word i (0 to 12 * 2048 - 1) of the luminance or chrominance
    // store.
    uint16_t lumaWord(uint32_t i) const { return patternWord(mLuma.get(), i); }
    uint16_t chromaWord(uint32_t i) const { return patternWord(mChroma.get(), i); }
    // Pattern words written since the start.
    uint32_t patternWrites() const { return mPatternWrites.load(); }

protected:
    uint16_t readWord(uint32_t offset) override;
    void writeWord(uint32_t offset, uint16_t value) override;

private:
    static uint16_t patternWord(const std::atomic<uint16_t>* store, uint32_t i) {
        return i < kPages * kPageWords ? store[i].load(std::memory_order_relaxed) : 0;
    }
    std::atomic<uint16_t>* pattern(uint32_t offset);

    std::unique_ptr<std::atomic<uint16_t>[]> mLuma;
    std::unique_ptr<std::atomic<uint16_t>[]> mChroma;
    std::atomic<uint16_t> mStatus[16];
    std::atomic<uint32_t> mPatternWrites{0};
};

}  // namespace sim
