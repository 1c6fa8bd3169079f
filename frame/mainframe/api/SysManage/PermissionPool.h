// A pool of interchangeable processing resources (internal DPMs, chroma
// keyers, transform engines) shared by the two suites: a capacity, a free
// count, and per suite an allotment and the units it holds.
#pragma once

#include <cstdint>

#include "frame/SyncObjects.h"

class PermissionPool {
public:
    explicit PermissionPool(const char* mutexName) : mMutex(false, mutexName) {}

    // A capacity is only ever raised; the free count grows by as much.
    void setCapacity(uint16_t capacity) {
        if (capacity <= mCapacity) return;
        mFree = uint16_t(mFree + (capacity - mCapacity));
        mCapacity = capacity;
    }
    // Suite index 0 or 1; others are ignored.
    void setAllotment(int suite, uint16_t units) {
        if (validSuite(suite)) mAllotted[suite] = units;
    }
    // One unit for the suite when one is free and, unless forced, the suite
    // is within its allotment.
    bool acquire(int suite, bool force = false) {
        if (!validSuite(suite) || mFree == 0 || (!force && mUsed[suite] >= mAllotted[suite])) return false;
        --mFree;
        ++mUsed[suite];
        return true;
    }
    // Gives back one unit of the suite; false when it holds none.
    bool release(int suite) {
        if (!validSuite(suite) || mUsed[suite] == 0) return false;
        --mUsed[suite];
        ++mFree;
        return true;
    }
    bool hasFree() const { return mFree != 0; }

    uint16_t getCapacity() const { return mCapacity; }
    uint16_t getFree() const { return mFree; }
    uint16_t getAllotment(int suite) const { return validSuite(suite) ? mAllotted[suite] : 0; }
    uint16_t getUsed(int suite) const { return validSuite(suite) ? mUsed[suite] : 0; }
    // The pool's own lock, taken while it saves or loads.
    CMutex& getMutex() { return mMutex; }

private:
    static bool validSuite(int suite) { return suite == 0 || suite == 1; }

    CMutex mMutex;
    uint16_t mCapacity = 0;
    uint16_t mFree = 0;
    uint16_t mAllotted[2] = {0, 0};
    uint16_t mUsed[2] = {0, 0};
};
