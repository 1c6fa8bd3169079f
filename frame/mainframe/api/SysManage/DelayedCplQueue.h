// The delayed panel set queue, emptied by the field task.
#pragma once

#include <cstddef>
#include <vector>

#include "frame/SyncObjects.h"
#include "nv/PISetData.h"

class CDelayedCplQueue {
public:
    // Sets that may wait at once; a push beyond that is refused.
    static constexpr size_t kCapacity = 256;

    CDelayedCplQueue();
    // Queues a copy of the panel set; false when the queue is full.
    bool push(const CPISetData& set);
    // Applies the queued sets through the frame message router, in their
    // order; a set that is not taken prints "Delayed CPL Set of <PID>
    // failed: <result>". Runs in the field task; the sets are applied
    // outside the queue's mutex. The queue and the work list trade their
    // storage, so the drain copies and allocates nothing.
    void process();
    size_t size();

private:
    CMutex mMutex;
    // Both hold room for kCapacity sets from the start.
    std::vector<CPISetData> mQueue;
    std::vector<CPISetData> mWork;
};
