// How often each M/E (1 to 5 and the external DPM) feeds each other one.
#pragma once

#include <cstdint>

class CMEFeedCountTable {
public:
    static constexpr int kNumMEs = 6;

    // Whether a bus of the M/E (0 to 4, 10) may change from the current to
    // the new physical source without closing a re-entry loop. No M/E
    // output is counted as feeding another M/E yet, so every change may.
    bool checkReentry(uint32_t me, uint32_t currentSource, uint32_t newSource) const;
    uint16_t getCount(int feeder, int fed) const { return mCounts[feeder][fed]; }

private:
    uint16_t mCounts[kNumMEs][kNumMEs] = {};
};
