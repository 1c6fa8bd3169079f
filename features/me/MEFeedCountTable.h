// How often each M/E (1 to 5 and the external DPM) feeds each other one.
#pragma once

#include <cstdint>

class CMEFeedCountTable {
public:
    static constexpr int kNumMEs = 6;

    // Whether the source may go to a bus of the M/E without a re-entry
    // loop. No M/E feeds another yet, so every source may.
    bool checkReentrySource(uint32_t source, uint32_t me, uint32_t bus) const;
    uint16_t getCount(int feeder, int fed) const { return mCounts[feeder][fed]; }

private:
    uint16_t mCounts[kNumMEs][kNumMEs] = {};
};
