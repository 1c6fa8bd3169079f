// The one conversion of a computed register value to its integer: truncated
// toward zero, and for a register word the low 16 bits kept. A plain cast
// is undefined for a value outside the 32-bit range or NaN, so those
// saturate (NaN as 0).
#pragma once

#include <cmath>
#include <cstdint>

inline int32_t registerInt(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

inline uint16_t registerWord(double value) { return static_cast<uint16_t>(static_cast<uint32_t>(registerInt(value))); }

// A gain or matrix coefficient in 1024ths; exactly 2.0 is written as 2047,
// the largest value its field holds.
inline uint16_t coefficientWord(double value)
{
    const uint16_t word = registerWord(value * 1024.0);
    return word == 2048 ? 2047 : word;
}

// A value in 1024ths held to 0..2047.
inline uint16_t limitedWord(double value)
{
    const int32_t v = registerInt(value * 1024.0);
    return static_cast<uint16_t>(v < 0 ? 0 : v > 2047 ? 2047 : v);
}

// One channel of an RGB colour corrector from its gain, lift and gamma: the
// sign (gamma not negative), the two gain words and the lift in 876ths.
struct SCorrectorChannel {
    bool positive;
    uint16_t first;
    uint16_t second;
    uint16_t lift;
};

inline SCorrectorChannel correctorChannel(float gain, float lift, float gamma)
{
    const int32_t k = registerInt(gain * std::fabs(static_cast<double>(gamma)) * 1024.0);
    return {gamma >= 0.0f,
            gain >= 2.0f && k == 0 ? uint16_t{2047} : registerWord(gain * 1024.0 - static_cast<double>(k)),
            k > 2047 ? uint16_t{2047} : registerWord(k),
            static_cast<uint16_t>(registerWord(lift * 876.0) & 0x7FFu)};
}
