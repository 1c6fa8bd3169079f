// The millisecond key by which effect times compare: times within one
// millisecond are equal.
#pragma once

#include <cstdint>
#include <limits>

// trunc((t + 0.0005) * 1000) in double precision; saturates, NaN counts
// as 0.
inline int64_t eMemWholeMs(float t)
{
    const double ms = (double(t) + 0.0005) * 1000.0;
    if (!(ms == ms)) return 0;
    if (ms >= 9.0e18) return std::numeric_limits<int64_t>::max();
    if (ms <= -9.0e18) return std::numeric_limits<int64_t>::min();
    return int64_t(ms);
}
