// A keyer's view of the M/E register images: whether its bus runs
// asynchronously. The M/E register images are not modelled yet, so no bus
// or input is asynchronous; outputs answer from their timing status words.
#pragma once

#include <atomic>
#include <cstdint>

// The timing status words of mapped outputs 1 to 54 (1 to 48 from their
// board channels, 49 to 54 from the boards' extra outputs), as the board
// reader stores them; the field work and the aux buses read them, relaxed.
// Until a board reports, every output reads timed.
class COutputTimingStatus {
public:
    static constexpr uint32_t kNumOutputs = 54;
    static constexpr uint16_t kStatusValid = 0x1000;
    static constexpr uint16_t kTimed = kStatusValid | 1;

    static void store(uint32_t output, uint16_t word)
    {
        if (output >= 1 && output <= kNumOutputs) words().mWords[output].store(word, std::memory_order_relaxed);
    }
    static uint16_t load(uint32_t output)
    {
        return output >= 1 && output <= kNumOutputs ? words().mWords[output].load(std::memory_order_relaxed) : kTimed;
    }

private:
    struct Words {
        Words()
        {
            for (auto& word : mWords) word.store(kTimed, std::memory_order_relaxed);
        }
        std::atomic<uint16_t> mWords[kNumOutputs + 1];
    };
    static Words& words()
    {
        static Words table;
        return table;
    }
};

class CMeRegisterBlock {
public:
    CMeRegisterBlock() = default;
    bool isBusAsynchronized(uint32_t me, uint32_t keyer, uint32_t third) const
    {
        (void)me;
        (void)keyer;
        (void)third;
        return false;
    }
    // Whether the input of background 0 to 3 of an M/E runs asynchronously
    // (never for the external DPM, M/E 10).
    bool isInputAsynchronous(uint32_t me, uint32_t bkgd) const
    {
        (void)me;
        (void)bkgd;
        return false;
    }
    // Whether mapped output 1 to 54 runs asynchronously: unless its timing
    // status word says timed (bit 0x1000 with 1 in the low 12 bits).
    bool isOutputAsynchronous(uint32_t output) const
    {
        if (output < 1 || output > COutputTimingStatus::kNumOutputs) return false;
        const uint16_t word = COutputTimingStatus::load(output);
        return !((word & COutputTimingStatus::kStatusValid) != 0 && (word & 0x0FFFu) == 1);
    }
};
