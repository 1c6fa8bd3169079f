// The wipe pattern table of the M/E wipe register calculation: one entry
// per pattern number, each holding the 32 register words of the pattern.
#pragma once

#include <cstdint>

struct CWipePattern {
    int32_t mNumber;  // -1 ends the table
    uint16_t mWords[32];
};
static_assert(sizeof(CWipePattern) == 68, "a wipe pattern entry is 68 bytes");

constexpr int kNumWipePatterns = 66;  // with the terminating entry
extern const CWipePattern kWipePatterns[kNumWipePatterns];

// The entry of the pattern, or the terminating entry (number -1) when there
// is none.
const CWipePattern* findWipePattern(int32_t number);
