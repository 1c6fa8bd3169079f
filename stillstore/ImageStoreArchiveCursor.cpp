#include "stillstore/ImageStoreArchiveCursor.h"

#include "stillstore/CacheManager.h"
#include "stillstore/ImageStoreOutputLinks.h"

CImageStoreArchiveCursor::CImageStoreArchiveCursor(int32_t suite, const CDeviceID& output, CParamFloat& position,
                                                   CParamInt16& cycleCount, CImageStoreOutputLinks& links)
    : mItem(-1, 999), mSuite(suite), mOutput(output), mPosition(position), mCycleCount(cycleCount), mLinks(links) {
    clearArchiveItem(0);
}

void CImageStoreArchiveCursor::clearArchiveItem(int32_t standard) {
    // Each field a counted change of the item.
    const auto assign = [this](auto& field, auto value) {
        field = value;
        mItem.touch(true);
    };
    assign(mItem.mItemNumber, 0u);
    assign(mItem.mValueB, 0);
    assign(mItem.mVideoStandard, standard);
    assign(mItem.mValueC, 0);
    assign(mItem.mG[0], int16_t(0));
    assign(mItem.mG[1], int16_t(0));
    assign(mItem.mG[2], int16_t(0));
    assign(mItem.mG[3], int16_t(-1));
    assign(mItem.mValueD, standard == 2 ? 0 : 3);
    assign(mItem.mValueE, uint8_t(0));
}

// The archive item takes the image's number and length (0 and 0 without).
void CImageStoreArchiveCursor::showImage(const CListItemImage* image) {
    mItem.mItemNumber = image ? image->mItemNumber : 0;
    mItem.mG[0] = image ? image->mG[0] : int16_t(0);
    mItem.touch(true);
}

void CImageStoreArchiveCursor::stop() {
    mCurrentKey.store(0, std::memory_order_relaxed);
    mFirstKey.store(0, std::memory_order_relaxed);
}

CListItemImage& CImageStoreArchiveCursor::startCycle(int32_t suite, const CDeviceID& output, int32_t standard) {
    mSuite.store(suite, std::memory_order_relaxed);
    mOutput = output;
    clearArchiveItem(standard);
    CacheManager* cache = mLinks.cacheManager(uint32_t(suite));
    const bool found = cache && cache->copyFirstImage(mLookup);
    showImage(found ? &mLookup : nullptr);
    mPosition.set(0.0f);
    const uint32_t key = found ? mLookup.getKey() : 0;
    mCurrentKey.store(key, std::memory_order_relaxed);
    mFirstKey.store(key, std::memory_order_relaxed);
    mCycleCount.set(0);
    return mItem;
}

CListItemImage& CImageStoreArchiveCursor::stepCycle(uint16_t transportMode, bool& normalSpeed) {
    float p = mPosition.get();
    normalSpeed = false;
    if (transportMode == 1) {
        p += 1.0f;
        normalSpeed = true;
    }
    const uint32_t current = mCurrentKey.load(std::memory_order_relaxed);
    const bool pastEnd = p > float(mItem.mG[0]);
    if (pastEnd && current != 0) {
        CacheManager* cache = mLinks.cacheManager(uint32_t(mSuite.load(std::memory_order_relaxed)));
        // The images are found again by key: renumbered by an edit they are
        // followed, gone they end the pass.
        const uint32_t first = mFirstKey.load(std::memory_order_relaxed);
        if (!cache || !cache->copyImageByKey(first, mLookup) || !cache->copyImageByKey(current, mLookup)) {
            stop();
            showImage(nullptr);
        } else if (cache->copyNextImage(mLookup.mItemNumber, mLookup)) {
            showImage(&mLookup);
            mCurrentKey.store(mLookup.getKey(), std::memory_order_relaxed);
            if (mLookup.getKey() == first) mCycleCount.set(int16_t(mCycleCount.get() + 1));
        }
    }
    if (pastEnd) p = 0.0f;
    mPosition.set(p);
    return mItem;
}

void CImageStoreArchiveCursor::resetCycle() {
    clearArchiveItem(0);
    stop();
    mCycleCount.set(-1);
}
