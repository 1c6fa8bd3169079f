// Words 4 and 5 of the host-interface images of the five M/E board
// positions (service 17, keys 0 to 4), which carry the tally relays and the
// GPI outputs; the image transfer takes them to the boards each field.
// Word 4 holds relays 24i + 1 to 24i + 16 of position i, word 5 relays
// 24i + 17 to 24i + 24 in its low byte and GPI outputs 8i + 1 to 8i + 8 in
// its high byte. The tally code and the field task edit the same words, so
// every bit is set and cleared atomically: neither edit can undo the other.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "frame/api/HardwareSupport/FPGAIOServices.h"

class CHostIfWords {
public:
    static constexpr int kNumPositions = 5;
    static constexpr int kService = 17;
    static constexpr uint16_t kWindowSize = 12;
    static constexpr int kWord4 = 8;
    static constexpr int kWord5 = 10;

    // Each window opens on first use once the chassis has made its image
    // (the relay and GPI services may be made before the images are); a
    // position without one stays closed and its edits change nothing.
    CHostIfWords() = default;
    ~CHostIfWords();
    CHostIfWords(const CHostIfWords&) = delete;
    CHostIfWords& operator=(const CHostIfWords&) = delete;

    bool isOpen(int position) const { return window(position) != nullptr; }
    // Word at byte offset 8 or 10 of a position; nothing (0) for a position
    // outside 0 to 4 or a closed one.
    void setBits(int position, int offset, uint16_t mask);
    void clearBits(int position, int offset, uint16_t mask);
    void write(int position, int offset, uint16_t value);
    uint16_t read(int position, int offset) const;

private:
    uint16_t* word(int position, int offset) const;
    uint8_t* window(int position) const;

    mutable std::mutex mOpenLock;
    mutable CFPGA_IOServices mHandles[kNumPositions];
    mutable std::atomic<uint8_t*> mWindows[kNumPositions] = {};
};
