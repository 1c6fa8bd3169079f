// The E-MEM timing trace: named time stamps taken by the field work and the
// effect commands. Each point keeps the time since the previous one; the
// points go to a small ring that the tests and the timing page read, and
// recording never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

struct CTimingTracePoint {
    const char* mText = nullptr;
    uint32_t mValue = 0;
    // Counter ticks since the previous point (0 for the first).
    int64_t mSincePrevious = 0;
};

// restart: the ring is emptied and the trace enabled first. The text must
// outlive the trace (a literal).
void timingTrace(const char* text, uint32_t value, bool restart);

// The last points, oldest first; answers how many were copied (at most
// kTimingTraceSize and at most capacity).
constexpr size_t kTimingTraceSize = 64;
size_t timingTraceSnapshot(CTimingTracePoint* out, size_t capacity);
// Points recorded since the start (or the last restart).
uint64_t timingTraceCount();
