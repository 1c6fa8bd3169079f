/*
 * Records time stamps into a fixed ring of slots and copies the newest ones out, oldest first. A
 * running count, taken modulo the ring size, picks the slot, and the stamp of the previous call
 * gives the elapsed ticks. Both are advanced by atomic read-modify-write steps, so recorders need
 * no lock.
 */
#include "emem/EMemTimingTrace.h"

#include <atomic>

#include "nv/HiResTimer.h"

namespace {

// Each slot is written field by field from several threads (the field task,
// command threads): its parts are atomics, so a reader sees whole values.
struct Slot {
    std::atomic<const char*> mText{nullptr};
    std::atomic<uint32_t> mValue{0};
    std::atomic<int64_t> mSince{0};
};

Slot gRing[kTimingTraceSize];
std::atomic<uint64_t> gCount{0};
std::atomic<int64_t> gLast{0};

}  // namespace

void timingTrace(const char* text, uint32_t value, bool restart)
{
    const int64_t now = CHiResTimer::now();
    if (restart) {
        gCount.store(0, std::memory_order_relaxed);
        gLast.store(0, std::memory_order_relaxed);
    }
    const int64_t last = gLast.exchange(now, std::memory_order_relaxed);
    const uint64_t n = gCount.fetch_add(1, std::memory_order_acq_rel);
    Slot& slot = gRing[n % kTimingTraceSize];
    slot.mText.store(text, std::memory_order_relaxed);
    slot.mValue.store(value, std::memory_order_relaxed);
    // A last stamp of 0 means there is no previous point, as after a restart, so 0 is stored
    // instead of the raw counter. With last 1000 and now 1250, 250 is stored.
    slot.mSince.store(last == 0 ? 0 : now - last, std::memory_order_release);
}

uint64_t timingTraceCount() { return gCount.load(std::memory_order_acquire); }

size_t timingTraceSnapshot(CTimingTracePoint* out, size_t capacity)
{
    const uint64_t count = timingTraceCount();
    uint64_t n = count < kTimingTraceSize ? count : kTimingTraceSize;
    if (n > capacity) n = capacity;
    for (uint64_t i = 0; i < n; ++i) {
        // With 70 points recorded and room for all 64, n is 64 and copying starts at index 6, the
        // oldest point not yet overwritten. A smaller capacity drops the oldest points first.
        const Slot& slot = gRing[(count - n + i) % kTimingTraceSize];
        out[i].mSincePrevious = slot.mSince.load(std::memory_order_acquire);
        out[i].mText = slot.mText.load(std::memory_order_relaxed);
        out[i].mValue = slot.mValue.load(std::memory_order_relaxed);
    }
    return size_t(n);
}
