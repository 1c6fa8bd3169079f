// The delayed panel set queue, emptied by the field task.
#pragma once

#include "frame/SyncObjects.h"

class CDelayedCplQueue {
public:
    CDelayedCplQueue() : mMutex(false, "CplDelayedQueueMutex") {}
    // Applies the queued sets; none is queued yet.
    void process() {}

private:
    CMutex mMutex;
};
