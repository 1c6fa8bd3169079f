// The archive cycle of a still-store output (status 2): every image of the
// suite's cache in turn, in an endless loop, counting the passes. The
// cursor keeps its own copy of the image shown (the archive item) and, of
// the cached images, only their list keys: a clear, an edit or a finished
// job may free a cached image at any time, so each step looks the image up
// again through the cache manager, which answers copies. An image that has
// gone ends the pass as an empty cache does.
//
// Threads: startCycle and resetCycle run on the panel scheduler, stepCycle
// on the field task; the keys are relaxed atomics, the cursor takes no lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "api/cpi/DeviceID.h"
#include "api/cpi/ParamTypes.h"
#include "nv/ListItemsJobs.h"

class CImageStoreOutputLinks;

class CImageStoreArchiveCursor {
public:
    // position: the output's play position; cycleCount: its archive cycle
    // count (-1 stopped).
    CImageStoreArchiveCursor(int32_t suite, const CDeviceID& output, CParamFloat& position, CParamInt16& cycleCount,
                             CImageStoreOutputLinks& links);
    virtual ~CImageStoreArchiveCursor() = default;
    CImageStoreArchiveCursor(const CImageStoreArchiveCursor&) = delete;
    CImageStoreArchiveCursor& operator=(const CImageStoreArchiveCursor&) = delete;

    // A pass from the suite's first cached image; the archive item.
    CListItemImage& startCycle(int32_t suite, const CDeviceID& output, int32_t standard);
    // The field step in status 2: in play (mode 1) one field on; past the
    // end of the image the next cached one. normalSpeed: set in play.
    CListItemImage& stepCycle(uint16_t transportMode, bool& normalSpeed);
    // Stopped: archive item cleared for standard 0, cycle count -1.
    void resetCycle();
    void clearArchiveItem(int32_t standard);

    CListItemImage& getArchiveItem() { return mItem; }
    bool isCycling() const { return mCurrentKey.load(std::memory_order_relaxed) != 0; }
    uint32_t getCurrentKey() const { return mCurrentKey.load(std::memory_order_relaxed); }
    uint32_t getFirstKey() const { return mFirstKey.load(std::memory_order_relaxed); }
    int32_t getSuite() const { return mSuite.load(std::memory_order_relaxed); }

private:
    void showImage(const CListItemImage* image);
    void stop();

    CListItemImage mItem;
    std::atomic<int32_t> mSuite;
    CDeviceID mOutput;
    CParamFloat& mPosition;
    CParamInt16& mCycleCount;
    CImageStoreOutputLinks& mLinks;
    // List keys of the cached image being played and of the one the pass
    // began with; 0 none.
    std::atomic<uint32_t> mCurrentKey{0};
    std::atomic<uint32_t> mFirstKey{0};
    // Where the cache's answers are copied (reused, so a step allocates
    // nothing once the names fit).
    CListItemImage mLookup;
};
