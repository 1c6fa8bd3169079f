// The delayed panel-set queue: sets that a feature may not apply in the
// current field wait here and are delivered again by the field task after
// the field's work, as ordinary set-parameter messages.
#pragma once

#include <cstddef>
#include <vector>

#include "api/cpi/FrameMsg.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/PISetData.h"

class CSysDirectory;

class CDelayedCplQueue {
public:
    // Sets that may wait at once; a push beyond that is refused and printed.
    static constexpr size_t kCapacity = 256;

    // The directory holds the panels' views (null: every set is the
    // frame's own).
    explicit CDelayedCplQueue(CSysDirectory* directory = nullptr);
    ~CDelayedCplQueue();
    // Queues a copy of the panel set; false when the queue is full.
    bool push(const CPISetData& set);
    // Copies the oldest set out and removes it; false when there is none.
    bool pop(CPISetData& set);
    size_t size();
    // Delivers as many sets as were queued when it began, oldest first, each
    // as a set-parameter message (no suite mutex, no macro recorder): a set
    // delayed again meanwhile waits for the next field. A panel's set goes
    // through the view that placed it first, checked again, so it reaches
    // the object its panel addressed; when that connection has gone or works
    // under another designator, nowhere. The frame's own sets are placed by
    // the base view as before. A failure prints "Delayed CPL Set of <DID
    // hex>, <PID>, <surface> failed: <result>". Runs on the field task.
    void process();

private:
    CSysDirectory* mDirectory;
    CMutex mMutex;
    // Both hold room for kCapacity sets from the start; the drain trades
    // their storage, so it copies and allocates nothing.
    std::vector<CPISetData> mQueue;
    std::vector<CPISetData> mWork;
    CFrameMsg mMsg;  // the drain's one message, reset before each use
};
