// A stopwatch on the performance counter: it measures from its start, or
// holds a duration converted to counter ticks; and the statistics record of
// a repeated measurement (shortest, longest, total, count). Tests replace
// the counter with a clock of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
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

    // Elapsed 0, not measured, running.
    void start() {
        mStart = now();
        mElapsed = 0;
        mMeasured = false;
        mRunning = true;
    }
    // Elapsed = ticks since the start; measured from now on. Answers the
    // elapsed ticks.
    int64_t stop() {
        mElapsed = now() - mStart;
        mMeasured = true;
        mRunning = false;
        return mElapsed;
    }
    int64_t getElapsed() const { return mElapsed; }
    // A completed interval: "%8d" microseconds, "uS, ", the ticks, " units "
    // and "SW"; otherwise "timer invalid SW". Answers the characters
    // written.
    int format(char* buffer, size_t size) const {
        if (!mMeasured || mRunning) return std::snprintf(buffer, size, "timer invalid SW");
        return std::snprintf(buffer, size, "%8duS, %lld units SW", static_cast<int32_t>(ticksToMicroseconds(mElapsed)),
                             static_cast<long long>(mElapsed));
    }
    // Back to a zero interval, not running.
    void clear() {
        mElapsed = 0;
        mMeasured = false;
        mRunning = false;
    }
    int64_t getStart() const { return mStart; }
    bool isMeasured() const { return mMeasured; }
    bool isRunning() const { return mRunning; }

    // The duration in ticks, saturated: a duration beyond what 64 bits of
    // ticks hold is the largest tick count (never reached), a negative one 0.
    static int64_t microsecondsToTicks(int64_t microseconds) {
        if (microseconds <= 0) {
            return 0;
        }
        const __int128 ticks = static_cast<__int128>(microseconds) * frequency() / 1000000;
        const int64_t most = std::numeric_limits<int64_t>::max();
        return ticks > most ? most : static_cast<int64_t>(ticks);
    }
    // Ticks to microseconds, rounded to the nearest.
    static int64_t ticksToMicroseconds(int64_t ticks) {
        const int64_t f = frequency();
        return static_cast<int64_t>((static_cast<__int128>(ticks) * 1000000 + f / 2) / f);
    }
    static int64_t frequency() {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart > 0 ? f.QuadPart : 1;
    }
    // Answers the source it replaces.
    static CounterSource setCounterSource(CounterSource source) {
        const CounterSource previous = sSource;
        sSource = source;
        return previous;
    }

private:
    static int64_t now() {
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
    bool mRunning = false;
};

// The statistics of a repeated measurement: a running minimum, maximum and
// total, no samples. Its owner guards it.
class CStopwatchStats {
public:
    CStopwatchStats() { reset(); }

    // Shortest back to 0x7fffffff microseconds, longest to 0, both numbers,
    // the last start and the count to 0, no data.
    void reset() {
        mMinTicks = CStopwatch::microsecondsToTicks(kNoMinimumMicroseconds);
        mMinNumber = 0;
        mMaxTicks = 0;
        mMaxNumber = 0;
        mLastStart = 0;
        mTotalTicks = 0;
        mCount = 0;
        mValid = false;
    }
    void start() { mCurrent.start(); }
    // Ends a running measurement without taking it in.
    void cancel() {
        if (mCurrent.isRunning()) mCurrent.stop();
    }
    // Off: samples count and add up, the shortest and longest stay.
    void setStatistics(bool on) { mStatistics = on; }
    bool isStatisticsOn() const { return mStatistics; }
    // Stops a running measurement and takes it in, number naming it (the
    // field, for the field task). Nothing when none is running.
    void stop(uint32_t number) {
        if (!mCurrent.isRunning()) return;
        const int64_t elapsed = mCurrent.stop();
        ++mCount;
        if (mStatistics && elapsed < mMinTicks) {
            mMinTicks = elapsed;
            mMinNumber = number;
        }
        if (mStatistics && elapsed > mMaxTicks) {
            mMaxTicks = elapsed;
            mMaxNumber = number;
        }
        mLastStart = mCurrent.getStart();
        mTotalTicks += elapsed;
        mValid = true;
    }

    // "Avg <us>uS, Min <us>uS @ <n>, Max <us>uS @ <n>, <count>", each time
    // as "%8d"; empty times without data. Answers the characters written.
    int format(char* buffer, size_t size) const {
        char average[16] = "";
        char minimum[16] = "";
        char maximum[16] = "";
        if (mValid) {
            formatMicroseconds(average, sizeof average, mCount ? mTotalTicks / mCount : mTotalTicks);
            formatMicroseconds(minimum, sizeof minimum, mMinTicks);
            formatMicroseconds(maximum, sizeof maximum, mMaxTicks);
        }
        return std::snprintf(buffer, size, "Avg %suS, Min %suS @ %u, Max %suS @ %u, %u", average, minimum,
                             static_cast<unsigned>(mMinNumber), maximum, static_cast<unsigned>(mMaxNumber),
                             static_cast<unsigned>(mCount));
    }

    bool isValid() const { return mValid; }
    uint32_t getCount() const { return mCount; }
    int64_t getMinTicks() const { return mMinTicks; }
    int64_t getMaxTicks() const { return mMaxTicks; }
    uint32_t getMinNumber() const { return mMinNumber; }
    uint32_t getMaxNumber() const { return mMaxNumber; }
    int64_t getTotalTicks() const { return mTotalTicks; }
    bool isRunning() const { return mCurrent.isRunning(); }

    static constexpr int64_t kNoMinimumMicroseconds = 0x7fffffff;

private:
    // The low 32 bits of the rounded microseconds, "%8d".
    static void formatMicroseconds(char* buffer, size_t size, int64_t ticks) {
        std::snprintf(buffer, size, "%8d", static_cast<int32_t>(CStopwatch::ticksToMicroseconds(ticks)));
    }

    CStopwatch mCurrent;
    int64_t mMinTicks = 0;
    uint32_t mMinNumber = 0;
    int64_t mMaxTicks = 0;
    uint32_t mMaxNumber = 0;
    int64_t mLastStart = 0;
    int64_t mTotalTicks = 0;
    uint32_t mCount = 0;
    bool mValid = false;
    bool mStatistics = true;
};
