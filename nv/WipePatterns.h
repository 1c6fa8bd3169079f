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

// A pattern's fields as the wipe generators read them, over its stored
// words: the flags and shape bytes A to D in words 0 and 1, the store index
// in word 2, the mode and shape words in 4 and 5, then thirteen 32-bit
// values (low word first): cosine and sine term 1, words 1 to 5, cosine and
// sine term 2, words 6 to 9.
class CWipePatternDescriptor {
public:
    explicit CWipePatternDescriptor(const CWipePattern& pattern) : mPattern(&pattern) {}

    int32_t number() const { return mPattern->mNumber; }
    uint8_t flags() const { return low(0); }
    uint8_t shapeA() const { return high(0); }
    uint8_t shapeB() const { return low(1); }
    uint8_t shapeC() const { return high(1); }
    uint16_t storeIndex() const { return mPattern->mWords[2]; }
    uint16_t modeWord() const { return mPattern->mWords[4]; }
    uint16_t shapeWord() const { return mPattern->mWords[5]; }
    int32_t cosine1() const { return value(0); }
    int32_t sine1() const { return value(1); }
    // Words 1 to 9.
    int32_t word(int n) const { return value(n <= 5 ? n + 1 : n + 3); }
    int32_t cosine2() const { return value(7); }
    int32_t sine2() const { return value(8); }

private:
    uint8_t low(int w) const { return static_cast<uint8_t>(mPattern->mWords[w] & 0xFF); }
    uint8_t high(int w) const { return static_cast<uint8_t>(mPattern->mWords[w] >> 8); }
    int32_t value(int i) const
    {
        return static_cast<int32_t>(uint32_t(mPattern->mWords[6 + 2 * i]) | uint32_t(mPattern->mWords[7 + 2 * i]) << 16);
    }

    const CWipePattern* mPattern;
};

// The descriptor of the pattern, or of the terminating entry when there is
// none.
inline CWipePatternDescriptor getWipePatternDescriptor(int32_t number)
{
    return CWipePatternDescriptor(*findWipePattern(number));
}
