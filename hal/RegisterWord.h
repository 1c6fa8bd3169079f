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
