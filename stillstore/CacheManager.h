// A suite's still-store cache: the images the store holds for the suite
// (list 20/1), the numbers reserved for recordings in progress (20/2), the
// load and save jobs (7/1), the suite's share of the store's memory blocks
// and the clip edits waiting for the store. Once per field the field task's
// update hands a job and an edit to the image-store link's suite record and
// takes the store's reply from it.
//
// Threads and locks: "FieldRate" runs fieldUpdate and alone writes the
// suite record; the suite's "CPLScheduler" delivers events, list messages
// and sets. The command mutex ("CacheManagerCmdMutex" and the suite number,
// no time limit) is held for a whole event and by addImage, addNewImage and
// clearImages, never on the field task. Every list access takes that list's
// own mutex, the field task's included, in the order job list, cache list,
// reservation list; the edit queue's lock comes last and is held alone.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/cpi/FrFeatureXmlContainer.h"
#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ParamTypes.h"
#include "frame/runtime/SyncObjects.h"
#include "nv/ListItemsJobs.h"
#include "stillstore/ImageStoreLink.h"

class CacheManager;
class CpiEventData;

// An image list that finds its images by number at once: the first item
// in list order of each number 1 to 9999, kept with every change the list
// or its owner makes.
class CImageList : public CKeyedListObj {
public:
    static constexpr uint32_t kMaxImage = 9999;

    CImageList(uint16_t listNumber, const CDeviceID& did);

    CListItem* insert(uint32_t key, CListItem* source) override;
    bool modify(uint32_t key, CListItem* source) override;
    void remove(uint32_t key) override;
    void clear() override;

    // The first image with the number; none for 0 and above 9999.
    CListItemImage* find(uint32_t number);
    // Gives a listed image another number.
    void renumber(CListItemImage& image, uint32_t number);
    // x takes number nx and y number ny, either may be none; each taken
    // image is marked changed.
    void exchange(CListItemImage* x, uint32_t nx, CListItemImage* y, uint32_t ny);

private:
    void unindex(CListItemImage& image);
    void index(CListItemImage& image, bool atEnd);
    void rebuild();

    std::vector<CListItemImage*> mFirst;
    std::vector<uint16_t> mCount;
    // A change the index cannot follow in place (an item put in front of
    // others, a second image of one number): rebuilt at the next lookup.
    bool mStale = false;
};

// What the cache manager reaches outside itself; the tree's by default, a
// test's own otherwise.
class CCacheManagerLinks {
public:
    virtual ~CCacheManagerLinks() = default;
    // The suite's manager (0 or 1), or none.
    virtual CacheManager* cacheManager(uint32_t suite) = 0;
    // The image-store link's record of the suite, or none.
    virtual CImageStoreSuiteRecord* suiteRecord(uint32_t suite) = 0;
    // The frame's video standard: 0 525, 1 625, 2 720, 3 1080.
    virtual int32_t videoStandard() = 0;
    static CCacheManagerLinks& resources();
};

// A manager on its own: a record of its own, no other suite, a fixed
// standard (for benchmarks and fuzz targets).
class CStandaloneCacheLinks : public CCacheManagerLinks {
public:
    explicit CStandaloneCacheLinks(int32_t standard = 2) : mStandard(standard) {}
    CacheManager* cacheManager(uint32_t) override { return nullptr; }
    CImageStoreSuiteRecord* suiteRecord(uint32_t) override { return &record; }
    int32_t videoStandard() override { return mStandard; }
    CImageStoreSuiteRecord record;

private:
    int32_t mStandard;
};

// {highest, lowest, valid} of a range text ("12", "12-15", "" is 0 to 0).
struct CImageRange {
    uint32_t highest = 0;
    uint32_t lowest = 0;
    bool valid = false;
};

class CacheManager : public CFrFeatureXmlContainer {
public:
    static constexpr uint32_t kMaxImage = CImageList::kMaxImage;
    static constexpr uint16_t kEventStoreAs = 1254;
    static constexpr uint16_t kEventMove = 1271;
    static constexpr uint16_t kEventSwap = 1272;
    static constexpr uint16_t kEventAppend = 1273;
    static constexpr uint16_t kEventMarry = 1274;
    static constexpr uint16_t kEventHead = 1275;
    static constexpr uint16_t kEventTail = 1276;
    static constexpr uint16_t kEventReserve = 1279;
    static constexpr uint16_t kEventDumpJobs = 1290;
    static constexpr uint16_t kEventDumpMetadata = 1291;
    static constexpr int32_t kStateFinished = 200;
    static constexpr int32_t kStateSent = 202;
    static constexpr int32_t kStateInvalid = 400;
    static constexpr int32_t kStateNotCached = 404;

    // did: kDIDCacheManager (0, suite). links: null for the tree's.
    CacheManager(const CDeviceID& did, const CFrameID& fid, CCacheManagerLinks* links = nullptr);
    ~CacheManager() override;
    CacheManager(const CacheManager&) = delete;
    CacheManager& operator=(const CacheManager&) = delete;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    // Sets of the acquired blocks (the parameter's delegate); answer 0.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureContainer::enjoyEvent;
    // The acquired blocks only; clears save pending.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // ---- direct operations ----
    bool addImage(CListItemImage* item);
    bool addNewImage(CListItemImage* item);
    bool clearImages();
    CListItemImage* findImage(uint32_t number);
    CListItemImage* findImageByKey(uint32_t key);
    bool updateImage(CListItemImage* item);
    bool storeImageAs(uint32_t key, uint32_t number, const char* name);
    void reserveImage(uint32_t number, uint32_t length, uint32_t lineRate, const char* name);
    void removeReservation(uint32_t number);
    CListItemImage* firstImage();
    CListItemImage* nextImage(uint32_t number);
    CListItemImage* previousImage(uint32_t number);
    // Copies answered under the cache list's lock, for callers on other
    // threads than the list's writers: the image's fields, name and list
    // key into out; false, out unchanged, when there is none.
    bool copyImage(uint32_t number, CListItemImage& out);
    bool copyImageByKey(uint32_t key, CListItemImage& out);
    bool copyFirstImage(CListItemImage& out);
    bool copyNextImage(uint32_t number, CListItemImage& out);
    bool hasImage(uint32_t number);
    bool hasImageByKey(uint32_t key);
    // The cached image of the key against an item (image fields only, not
    // the name): gone, the same, or changed, then copied into out. Copies
    // nothing while they match.
    enum class KeyMatch { kGone, kSame, kChanged };
    KeyMatch matchImageByKey(uint32_t key, const CListItemImage& item, CListItemImage& out);
    static std::string imageNumberText(const CListItemImage& item);
    uint32_t getBlocksAcquired() const { return mBlocksAcquired.get(); }
    void setBlocksAcquired(uint32_t blocks);
    void setMemoryBlocks(uint32_t total);
    void fieldUpdate();

    // ---- the field update's parts ----
    void scheduleJobs();
    void processLinkReply();
    void postNextEdit();
    void applyEdit(const CImageStoreEditRequest& edit);
    static CImageRange parseImageRange(const char* text);
    void moveImage(uint32_t from, uint32_t to);
    void moveImageRanges(const std::string& source, const std::string& target);
    void swapImageRanges(const std::string& source, const std::string& target);
    void appendImage(uint32_t source, uint32_t target);
    void marryImages(uint32_t video, uint32_t key);
    void cutHead(uint32_t source, uint16_t mark, uint32_t target);
    void cutTail(uint32_t source, uint16_t mark, uint32_t target);

    // ---- for watchers ----
    uint32_t getSuite() const { return mSuite; }
    CKeyedListObj& getJobs() { return mJobs; }
    CImageList& getImages() { return mImages; }
    CImageList& getReservations() { return mReservations; }
    CParamUInt16& getCachedFields() { return mCachedFields; }
    CParamUInt16& getReservedFields() { return mReservedFields; }
    CParamUInt16& getPeriod() { return mPeriod; }
    CParamUInt32& getBlocksAcquiredParam() { return mBlocksAcquired; }
    CParamUInt32& getMemoryBlocks() { return mMemoryBlocks; }
    CMutex& getCommandMutex() { return mCommandMutex; }
    bool isSavePending() const { return mSavePending.load(); }
    uint32_t getNextImageNumber() const { return mNextImageNumber; }
    int16_t getFieldCounter() const { return mFieldCounter; }
    size_t queuedEdits();

private:
    uint16_t applyBlocksSet(CPISetData* setData, bool relative);
    bool addImageLocked(const CListItemImage& item, uint32_t* key);
    void removeReservationLocked(uint32_t number);
    void removeCachedLocked(uint32_t number);
    void queueEdit(const CImageStoreEditRequest& request);
    void queueEditEvent(const CpiEventData& event);
    void reserveEvent(const uint8_t* data, size_t length);
    void recountFields(CImageList& list, CParamUInt16& param);
    void dumpJobs();
    void dumpMetadata(uint32_t number);
    uint32_t customAction(CFrameMsg& msg);
    // Answers the image (a copy in the caller's buffer when one came in
    // mCustomData) as the message's result object.
    void answerImage(CFrameMsg& msg, CListItemImage* image);
    CListItemImage* cutSource(uint32_t source, uint16_t mark, uint32_t target);
    void giveCutTo(CListItemImage& from, uint32_t target, int16_t fields);
    void walkPairs(const CImageRange& a, const CImageRange& b, bool downward, bool swap);

    CCacheManagerLinks& mLinks;
    uint32_t mSuite;
    uint32_t mNextImageNumber = kMaxImage;
    CKeyedListObj mJobs;
    CImageList mImages;
    CImageList mReservations;
    CParamUInt16 mCachedFields;
    CParamUInt16 mReservedFields;
    CParamUInt16 mPeriod;
    CParamUInt32 mBlocksAcquired;
    CParamUInt32 mMemoryBlocks;
    CMutex mCommandMutex;
    CImageStoreSuiteRecord* mRecord = nullptr;
    int16_t mFieldCounter = 0;
    std::atomic<bool> mSavePending{false};
    std::mutex mEditLock;
    std::deque<CImageStoreEditRequest> mEdits;
};

// Custom actions to the manager of the identifier through the tree; each
// answers a copy of the image, or none when delivery failed or found none.
std::optional<CListItemImage> requestFirstImage(const CDeviceID& did);
std::optional<CListItemImage> requestPreviousImage(const CDeviceID& did, uint32_t number);
std::optional<CListItemImage> requestNextImage(const CDeviceID& did, uint32_t number);
// 0 when delivery failed.
uint16_t requestImageCount(const CDeviceID& did);
