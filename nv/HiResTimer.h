// The time stamp source of the field interrupt: the processor's
// high-resolution counter.
#pragma once

#include <cstdint>

#include "platform/win32.h"

class CHiResTimer {
public:
    // The counter now, in its own ticks (QueryPerformanceFrequency per
    // second).
    static int64_t now() {
        LARGE_INTEGER c;
        QueryPerformanceCounter(&c);
        return c.QuadPart;
    }
};
