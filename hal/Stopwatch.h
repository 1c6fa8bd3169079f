// A stopwatch on the performance counter: it measures from its start, or
// holds a duration converted to counter ticks. Tests replace the counter
// with a clock of their own.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/win32.h"

class CStopwatch {
public:
    // The counter in ticks; null: the performance counter.
    using CounterSource = int64_t (*)();

    // Started now, elapsed 0, not measured.
    CStopwatch() : mStart(now()) {}
    // Started now, holding the duration as its elapsed ticks.
    explicit CStopwatch(int64_t microseconds) : mStart(now()), mElapsed(microsecondsToTicks(microseconds)) {}

    void start() { mStart = now(); }
    // Elapsed = ticks since the start; measured from now on.
    void stop()
    {
        mElapsed = now() - mStart;
        mMeasured = true;
    }
    int64_t getElapsed() const { return mElapsed; }
    bool isMeasured() const { return mMeasured; }

    // The duration in ticks, saturated: a duration beyond what 64 bits of
    // ticks hold is the largest tick count (never reached), a negative one 0.
    static int64_t microsecondsToTicks(int64_t microseconds)
    {
        if (microseconds <= 0) {
            return 0;
        }
        const __int128 ticks = static_cast<__int128>(microseconds) * frequency() / 1000000;
        const int64_t most = std::numeric_limits<int64_t>::max();
        return ticks > most ? most : static_cast<int64_t>(ticks);
    }
    static int64_t frequency()
    {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? f.QuadPart : 1;
    }
    // Answers the source it replaces.
    static CounterSource setCounterSource(CounterSource source)
    {
        const CounterSource previous = sSource;
        sSource = source;
        return previous;
    }

private:
    static int64_t now()
    {
        if (sSource != nullptr) {
            return sSource();
        }
        LARGE_INTEGER c;
        QueryPerformanceCounter(&c);
        return c.QuadPart;
    }

    inline static CounterSource sSource = nullptr;

    int64_t mStart;
    int64_t mElapsed = 0;
    bool mMeasured = false;
};
