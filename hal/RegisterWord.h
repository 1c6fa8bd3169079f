// The one conversion of a computed register value to its 16-bit word:
// truncated toward zero, low 16 bits kept. A plain cast is undefined for a
// value outside the 32-bit range or NaN, so those saturate (NaN as 0).
#pragma once

#include <cmath>
#include <cstdint>

inline uint16_t registerWord(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return static_cast<uint16_t>(0x7FFFFFFFu);
    if (value <= -2147483648.0) return static_cast<uint16_t>(0x80000000u);
    return static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(value)));
}
