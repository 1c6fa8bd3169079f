/*
 * Keeps the still store's lists of cached images, reservations and jobs for one suite, and answers
 * messages, events and direct calls on them. Clip edits are not done when asked for: they are
 * queued, posted one per field into the suite's shared record, and applied by the next
 * fieldUpdate, which also takes in the reply to a job and sends out new ones. CImageList adds a
 * lookup by image number, rebuilt on demand when the order of equal numbers is in doubt. Locks
 * nest in the order command mutex, jobs, images, reservations, with the edit lock innermost.
 * Callers elsewhere in the tree use the request functions at the end, which come back to
 * customAction as messages.
 */
#include "stillstore/CacheManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <utility>

#include "api/cpi/ListChange.h"
#include "api/cpi/PIDs.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/ListItems.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

// The image item's fields by what the cache keeps in them.
int32_t& components(CListItemImage& i) { return i.mValueB; }
// These return references, so the same helper reads and assigns the field.
int32_t& freezeMode(CListItemImage& i) { return i.mValueD; }
int32_t& imageState(CListItemImage& i) { return i.mFlagF; }
// Lengths and marks are signed 16-bit counts, so 32767 is the largest a clip can hold.
int16_t& length(CListItemImage& i) { return i.mG[0]; }
int16_t& markIn(CListItemImage& i) { return i.mG[1]; }
int16_t& markOut(CListItemImage& i) { return i.mG[2]; }
int16_t& markThumb(CListItemImage& i) { return i.mG[3]; }
int16_t& loopFrom(CListItemImage& i) { return i.mG[6]; }
int16_t& loopTo(CListItemImage& i) { return i.mG[7]; }

// Takes 64 bits so that no wider value is cut down into the valid range. 0 is no image number;
// fields use it for "none".
bool isImageNumber(uint64_t n) { return n >= 1 && n <= CacheManager::kMaxImage; }

// Every image field and the name (bounded, not cleaned); key, owner and
// change count stay the target's.
void copyImageFields(CListItemImage& to, const CListItemImage& from) {
    to.mItemNumber = from.mItemNumber;
    to.mValueB = from.mValueB;
    to.mVideoStandard = from.mVideoStandard;
    to.mRate = from.mRate;
    to.mValueC = from.mValueC;
    to.mValueD = from.mValueD;
    to.mValueE = from.mValueE;
    to.mFlagF = from.mFlagF;
    to.mG = from.mG;
    to.setName(from.getName().c_str());
}

// The casts are unchecked: they hold only because each list is given items of its own type. A null
// stays null, so the result of a find can be passed straight through.
CListItemImage* asImage(CListItem* item) { return static_cast<CListItemImage*>(item); }
CEssenceJob* asJob(CListItem* item) { return static_cast<CEssenceJob*>(item); }

// Event data is big-endian whatever the host: 00 00 01 02 reads as 258. The caller checks that
// four bytes are there.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The text at [at, end) up to its NUL; false when there is no NUL before end.
bool nulText(const uint8_t* at, const uint8_t* end, std::string& text) {
    // The search stops at end, so text without a terminator is refused instead of read past the
    // data. With at equal to end nothing is searched and the answer is false.
    const void* nul = std::memchr(at, 0, size_t(end - at));
    if (!nul) return false;
    text.assign(reinterpret_cast<const char*>(at), size_t(static_cast<const uint8_t*>(nul) - at));
    return true;
}

class CTreeCacheLinks : public CCacheManagerLinks {
public:
    // Null while there is no resource manager, so callers have to check before they touch the
    // other suite.
    CacheManager* cacheManager(uint32_t suite) override {
        ResourceMgr* resources = ResourceMgr::instance();
        return resources ? resources->hcGetCacheManager(suite) : nullptr;
    }
    // A suite beyond the link state's range has no record; its manager then runs without the link,
    // as fieldUpdate and postNextEdit test for null.
    CImageStoreSuiteRecord* suiteRecord(uint32_t suite) override {
        return suite < CImageStoreLinkState::kSuites ? &CImageStoreLink::instance().suiteRecord(suite) : nullptr;
    }
    // Both managers ask it on the field task only.
    int32_t videoStandard() override { return int32_t(mTable.getStandard()); }

private:
    CVideoStandardTable mTable;
};

}  // namespace

CCacheManagerLinks& CCacheManagerLinks::resources() {
    static CTreeCacheLinks* links = new CTreeCacheLinks();  // lives for the program
    return *links;
}

// ---- the image list ----

CImageList::CImageList(uint16_t listNumber, const CDeviceID& did)
    : CKeyedListObj(kLIDImageList, listNumber, did), mFirst(kMaxImage + 1, nullptr), mCount(kMaxImage + 1, 0) {}

// Has to run while the image still carries its old number. If the first of several equal numbers
// leaves, the next one is unknown: with A and B both 5, taking out A leaves a count of 1 and no
// first, so the index goes stale and the next find rebuilds it.
void CImageList::unindex(CListItemImage& image) {
    const uint32_t n = image.mItemNumber;
    if (mStale || !isImageNumber(n)) return;
    if (mCount[n] > 0) --mCount[n];
    if (mFirst[n] == &image) {
        mFirst[n] = nullptr;
        if (mCount[n] > 0) mStale = true;
    }
}

void CImageList::index(CListItemImage& image, bool atEnd) {
    const uint32_t n = image.mItemNumber;
    // A stale index is not kept up at all, since the rebuild counts from nothing. Images with
    // numbers outside 1 to 9999 stay in the list but can't be found by number.
    if (mStale || !isImageNumber(n)) return;
    ++mCount[n];
    if (!mFirst[n])
        mFirst[n] = &image;
    else if (!atEnd)
        mStale = true;  // which of the two comes first is the list's order
}

// The vectors are emptied and the flag dropped before the visit, because index does nothing while
// mStale is set. Visiting in list order with atEnd true makes the earliest image of a number its
// first.
void CImageList::rebuild() {
    std::fill(mFirst.begin(), mFirst.end(), nullptr);
    std::fill(mCount.begin(), mCount.end(), 0);
    mStale = false;
    visitInOrder([this](CListItem& item) {
        index(static_cast<CListItemImage&>(item), true);
        return false;
    });
}

CListItem* CImageList::insert(uint32_t key, CListItem* source) {
    // Settled before the insert, while the key still tells about the old contents. A key of 0 or
    // one not in the list counts as an append, and only an append is sure to come after the images
    // already indexed.
    const bool atEnd = key == 0 || !findItem(key);
    CListItem* item = CKeyedListObj::insert(key, source);
    if (item) index(*asImage(item), atEnd);
    return item;
}

bool CImageList::modify(uint32_t key, CListItem* source) {
    CListItem* item = source ? findItem(key) : nullptr;
    if (!item) return false;
    // Out of the index under the old number and back in after the change, since the source may
    // bring another number. An image alone under its number comes back as its first without a
    // rebuild.
    unindex(*asImage(item));
    const bool done = CKeyedListObj::modify(key, source);
    // Its place in the list stays: another image of the new number may
    // come before or after it.
    index(*asImage(item), false);
    return done;
}

void CImageList::remove(uint32_t key) {
    // Done before the base class removes the item, while its number can still be read and mFirst
    // doesn't point to a removed item.
    if (CListItem* item = findItem(key)) unindex(*asImage(item));
    CKeyedListObj::remove(key);
}

void CImageList::clear() {
    CKeyedListObj::clear();
    std::fill(mFirst.begin(), mFirst.end(), nullptr);
    std::fill(mCount.begin(), mCount.end(), 0);
    mStale = false;
}

// Gives the first image of the number in list order, or null. A stale index is rebuilt here, so a
// lookup can cost a walk of the whole list, and the list's guard is needed even for reading.
CListItemImage* CImageList::find(uint32_t number) {
    if (!isImageNumber(number)) return nullptr;
    if (mStale) rebuild();
    return mFirst[number];
}

// Changes the number without moving the image in the list or changing its key. If the number is
// already taken, the index goes stale; callers that want numbers unique remove the other image
// first.
void CImageList::renumber(CListItemImage& image, uint32_t number) {
    unindex(image);
    image.mItemNumber = number;
    // Renumbered in place: an image of that number may lie before it.
    CListItemImage* before = isImageNumber(number) && !mStale ? mFirst[number] : nullptr;
    index(image, before == nullptr);
}

void CImageList::exchange(CListItemImage* x, uint32_t nx, CListItemImage* y, uint32_t ny) {
    // Both out of the index first, so that neither meets the other's old
    // number on its way in.
    if (x) unindex(*x);
    if (y) unindex(*y);
    for (auto [image, number] : {std::pair<CListItemImage*, uint32_t>{x, nx}, {y, ny}}) {
        if (!image) continue;
        image->mItemNumber = number;
        // The tests run left to right, so mFirst is read only with a number inside it and an index
        // that is kept up. If a third image already has the number, atEnd is false and the index
        // goes stale.
        index(*image, !isImageNumber(number) || mStale || !mFirst[number]);
        image->touch(false);
    }
}

// ---- construction ----

CacheManager::CacheManager(const CDeviceID& did, const CFrameID& fid, CCacheManagerLinks* links)
    : CFrFeatureXmlContainer(did, fid, "CacheMgr", ""),
      mLinks(links ? *links : CCacheManagerLinks::resources()),
      mSuite((did.getIDValue() >> 4) & 0xFu),
      mJobs(kLIDJobsList, 1, did),
      mImages(1, did),
      mReservations(2, did),
      mCachedFields(kPIDStillStoreCachedFields, true, 0, 0, 32000),
      mReservedFields(kPIDStillStoreReservedFields, true, 0, 0, 32000),
      mPeriod(kPIDStillStorePeriod, false, 32, 32, 320),
      mBlocksAcquired(kPIDStillStoreBlocksAquired, false, 0, 0, 8),
      mMemoryBlocks(kPIDStillStoreMemoryBlocks, true, 0, 0, 8),
      mCommandMutex(false, ("CacheManagerCmdMutex" + std::to_string(((did.getIDValue() >> 4) & 0xFu) + 1)).c_str()) {
    mName = "CacheManager";
    // Prototypes belong to the process-wide factory, so the manager that finds one missing
    // registers them and later ones leave them alone.
    if (!CListItemFactory::getInstance().hasPrototype(kLIDImageList) ||
        !CListItemFactory::getInstance().hasPrototype(kLIDJobsList))
        registerListItemPrototypes();
    // mSuite is bits 4 to 7 of the device ID: an ID ending in 0x10 gives suite 1. The command
    // mutex name counts from 1, so that suite's ends in 2.
    mRecord = mLinks.suiteRecord(mSuite);
    mObjMap.registerEvent(did.getIDValue(), this);
    mObjMap.registerList(&mJobs, this);
    mObjMap.registerList(&mImages, this);
    mObjMap.registerList(&mReservations, this);
    mObjMap.registerFeatureObj(did, &mBlocksAcquired, this);
    mObjMap.registerObj(did, &mCachedFields, this);
    mObjMap.registerObj(did, &mReservedFields, this);
    mObjMap.registerObj(did, &mPeriod, this);
    mObjMap.registerObj(did, &mMemoryBlocks, this);
}

CacheManager::~CacheManager() {
    // The map holds pointers to this object and its members, so they are withdrawn before the
    // members go.
    mObjMap.unregisterEvent(mDID.getIDValue());
    mObjMap.unregisterList(&mJobs);
    mObjMap.unregisterList(&mImages);
    mObjMap.unregisterList(&mReservations);
    mObjMap.unregisterObj(kPIDStillStoreBlocksAquired, mDID);
    std::lock_guard<std::mutex> g(mEditLock);
    mEdits.clear();
}

// ---- messages ----

uint32_t CacheManager::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// Dispatches on the operation type. Some cases also set mHandlerStatus, which is separate from the
// return value: a save or load without an XML element returns success with status 1.
uint32_t CacheManager::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        return setParamValue(msg);
    case kIOCOpTypeSetList: {
        CListChange* change = msg.getListData();
        // Images enter the lists only from the store and the still-store
        // features.
        if (change && change->mListID == int32_t(kLIDImageList) && change->mListCommand == kListCmdInsert)
            return kIOCFail;
        // The change is pointed at this manager's own device, whatever device the sender put in,
        // so that it is looked up among these lists.
        if (change) change->mDeviceID = mDID;
        return setListValue(msg);
    }
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, mDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        // mArg[0] is the list ID and mArg[1] the list number. The number tells images (1) from
        // reservations (2).
        msg.mResultList = mObjMap.findList(int32_t(msg.mArg[0]), uint16_t(msg.mArg[1]), mDID, uint32_t(msg.mCPID));
        return msg.mResultList ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
    case kIOCOpTypeEvent:
        if (msg.mDataType != kMsgDataEventData || !msg.mEventData) {
            msg.mHandlerStatus = 1;
            return kIOCFail;
        }
        enjoyEvent(msg.mEventData);
        return kIOCEventSuccess;
    case kIOCOpTypeOpActionCustom:
        return customAction(msg);
    case kIOCOpTypeNVDirtyQuery:
        msg.mArgType = kMsgDataByte;
        // Reports whether the acquired blocks changed since they were last written or read as XML.
        msg.mArg[0] = mSavePending.load() ? 1 : 0;
        return kIOCSuccess;
    case kIOCOpTypeNVSave:
    case kIOCOpTypeNVLoad:
        if (!msg.mXmlElement) {
            msg.mHandlerStatus = 1;
            return kIOCSuccess;
        }
        if (msg.mOpType == kIOCOpTypeNVSave)
            xmlBeginObject(*msg.mXmlElement, *this);
        else
            xmlFindObject(*msg.mXmlElement, *this);
        msg.mHandlerStatus = 0;
        return kIOCSuccess;
    case kIOCOpTypeIOCReadySet:
        return kIOCSuccess;
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

// With a buffer in mCustomData the answer is a copy, made while customAction holds the list's
// guard, so the caller can use it afterwards. Without one it is a pointer to the item in the list.
// The return fields are cleared first, so "no image" shows as a null mReturnData.
void CacheManager::answerImage(CFrameMsg& msg, CListItemImage* image) {
    msg.mReturnData = nullptr;
    msg.mReturnType = 0;
    if (!image) return;
    if (auto* buffer = static_cast<CListItemImage*>(msg.mCustomData)) {
        copyImageFields(*buffer, *image);
        buffer->setKey(image->getKey());
        image = buffer;
    }
    msg.mReturnData = image;
    msg.mReturnType = kMsgReturnFeature;
}

uint32_t CacheManager::customAction(CFrameMsg& msg) {
    // Held over the whole action, so the image found is still there when answerImage copies it.
    // The lookups take the same guard again, which therefore has to nest.
    CListGuard guard(mImages);
    switch (msg.mCustomAction) {
    case 0:
        answerImage(msg, firstImage());
        break;
    case 1:
        answerImage(msg, previousImage(msg.mArg[0]));
        break;
    case 2:
        answerImage(msg, nextImage(msg.mArg[0]));
        break;
    case 3:
        // Here mReturnData is an input: the caller's vector, filled with the numbers in list
        // order. A null leaves the request without effect, yet it still returns success.
        if (auto* texts = static_cast<std::vector<std::string>*>(msg.mReturnData)) {
            texts->clear();
            mImages.visitInOrder([&](CListItem& item) {
                texts->push_back(imageNumberText(*asImage(&item)));
                return false;
            });
        }
        break;
    case 4:
        msg.mArgType = 1;
        msg.mArg[0] = uint16_t(mImages.count());
        break;
    case 5:
        // The caller's last seen change count goes in and the current one comes out. With 7 seen
        // and 9 now, mArg[0] is 1 and the caller holds 9; asked again without a change, it is 0.
        if (auto* seen = static_cast<uint32_t*>(msg.mReturnData)) {
            const uint32_t count = mImages.getChangeCount();
            msg.mArgType = kMsgDataByte;
            msg.mArg[0] = count != *seen ? 1 : 0;
            *seen = count;
        }
        break;
    default:
        std::cout << "ERROR: " << getName() << "::processMsg() custom action called with un-supported optype '"
                  << msg.mCustomAction << "'." << std::endl;
        break;
    }
    return kIOCSuccess;
}

// ---- memory blocks ----

void CacheManager::setBlocksAcquired(uint32_t blocks) {
    mBlocksAcquired.set(blocks);
    mSavePending.store(true);
}

// Keeps the acquired blocks of both suites adding up to the total. With 8 blocks, a split of 5 and
// 3 stands, while 4 and 2 becomes 8 for the first suite and 0 for the second.
void CacheManager::setMemoryBlocks(uint32_t total) {
    mMemoryBlocks.set(total);
    CacheManager* first = mLinks.cacheManager(0);
    CacheManager* second = mLinks.cacheManager(1);
    // The total is stored even if one of the managers isn't there; only the split is left as it
    // is.
    if (!first || !second) return;
    const uint32_t all = mMemoryBlocks.get();
    if (first->getBlocksAcquired() + second->getBlocksAcquired() == all) return;
    first->setBlocksAcquired(all);
    second->setBlocksAcquired(0);
}

// Sets this suite's share and gives the rest to the other: of 8 blocks, 3 here leave 5 there, and
// a share above the total leaves 0. Returns 0 in every case, also when nothing was set.
uint16_t CacheManager::applyBlocksSet(CPISetData* setData, bool relative) {
    if (!setData || setData->getPID() != kPIDStillStoreBlocksAquired || mSuite > 1) return 0;
    CacheManager* other = mLinks.cacheManager(1 - mSuite);
    if (!other) return 0;
    if (relative)
        mBlocksAcquired.setRel(setData);
    else
        mBlocksAcquired.setAbs(setData);
    const uint32_t total = mMemoryBlocks.get();
    const uint32_t mine = mBlocksAcquired.get();
    // Goes through setBlocksAcquired, not the other manager's setAbs, which would come back here
    // to adjust this one.
    other->setBlocksAcquired(mine > total ? 0 : total - mine);
    mSavePending.store(true);
    return 0;
}

uint16_t CacheManager::setAbs(CPISetData* setData) { return applyBlocksSet(setData, false); }
uint16_t CacheManager::setRel(CPISetData* setData) { return applyBlocksSet(setData, true); }

// Once written, the stored value and the live one agree, so nothing is left to save. readXml
// clears the flag for the same reason.
void CacheManager::writeXml(CNVXmlNodeRef element) {
    writeUInt32ParamXML(element, mBlocksAcquired);
    mSavePending.store(false);
}

void CacheManager::readXml(CNVXmlNodeRef element) {
    readUInt32ParamXML(element, mBlocksAcquired);
    mSavePending.store(false);
}

// ---- direct operations ----

bool CacheManager::addImageLocked(const CListItemImage& item, uint32_t* key) {
    // Replaces any cached image of the same number, so a number stays unique. The insert makes the
    // list's own copy under a key of its own, which is why the item can be a local of the caller.
    CListGuard guard(mImages);
    removeCachedLocked(item.mItemNumber);
    CListItem* added = mImages.insert(0, const_cast<CListItemImage*>(&item));
    if (!added) return false;
    if (key) *key = added->getKey();
    return true;
}

bool CacheManager::addImage(CListItemImage* item) {
    if (!item) return false;
    CSyncGuard command(mCommandMutex, INFINITE);
    uint32_t key = 0;
    if (!addImageLocked(*item, &key)) return false;
    // The caller's item gets the key of the list's copy, so it can find that copy again with
    // findImageByKey.
    item->setKey(key);
    return true;
}

bool CacheManager::addNewImage(CListItemImage* item) {
    if (!item) return false;
    CSyncGuard command(mCommandMutex, INFINITE);
    CListGuard guard(mImages);
    // Downward from where the last search ended, wrapping once to 9999;
    // with every number taken the image gets 0.
    uint32_t n = std::min(mNextImageNumber, kMaxImage);
    while (n > 0 && mImages.find(n)) --n;
    if (n == 0) {
        n = kMaxImage;
        while (n > 0 && mImages.find(n)) --n;
    }
    // The number given is kept, not the one below it, so it is tried first next time and used
    // again if its image has gone. After a full cache this is 0, and the next search starts over
    // from 9999.
    mNextImageNumber = n;
    item->mItemNumber = n;
    item->touch(false);
    CListItem* added = mImages.insert(0, item);
    if (!added) return false;
    item->setKey(added->getKey());
    return true;
}

bool CacheManager::clearImages() {
    CSyncGuard command(mCommandMutex, INFINITE);
    CListGuard guard(mImages);
    // One change, whether or not there was anything to clear.
    const bool empty = mImages.isEmpty();
    mImages.clear();
    if (empty) mImages.touch();
    return true;
}

// The guard ends with the call. A caller that goes on using the pointer has to hold the list's
// guard itself; copyImage hands out a copy instead.
CListItemImage* CacheManager::findImage(uint32_t number) {
    CListGuard guard(mImages);
    return mImages.find(number);
}

CListItemImage* CacheManager::findImageByKey(uint32_t key) {
    if (key == 0) return nullptr;
    CListGuard guard(mImages);
    return asImage(mImages.findItem(key));
}

// The cached image with the item's number takes over the item's values in place, so the pointer
// from find still holds after the modify. Number 0 finds nothing and gives false.
bool CacheManager::updateImage(CListItemImage* item) {
    if (!item || item->mItemNumber > kMaxImage) return false;
    CListGuard guard(mImages);
    CListItemImage* cached = mImages.find(item->mItemNumber);
    if (!cached) return false;
    const uint32_t key = cached->getKey();
    // The given item's key is taken over too, so the key index follows.
    mImages.modify(key, item);
    // The key is taken over only if it is set, differs and is free, since two items under one key
    // would make lookups ambiguous. The reindex is needed because setKey changes the item behind
    // the list's back.
    if (item->getKey() != 0 && item->getKey() != key && !mImages.findItem(item->getKey())) {
        cached->setKey(item->getKey());
        mImages.reindex();
    }
    mImages.touch();
    return true;
}

// Needs the list's guard held by the caller, like the other functions whose names end in Locked. A
// number that isn't cached is no error.
void CacheManager::removeCachedLocked(uint32_t number) {
    if (CListItemImage* image = mImages.find(number)) mImages.remove(image->getKey());
}

void CacheManager::removeReservationLocked(uint32_t number) {
    if (CListItemImage* reservation = mReservations.find(number)) mReservations.remove(reservation->getKey());
}

void CacheManager::removeReservation(uint32_t number) {
    CListGuard guard(mReservations);
    removeReservationLocked(number);
}

// Clears the target number now but leaves the renumbering to a queued edit, which moveImage
// carries out in fieldUpdate. Until then the keyed image has its old number with the new name.
// With key 0 or an unknown key, only the image at the target number is removed.
bool CacheManager::storeImageAs(uint32_t key, uint32_t number, const char* name) {
    if (!isImageNumber(number)) return false;
    CListGuard guard(mImages);
    CListItemImage* keyed = key ? asImage(mImages.findItem(key)) : nullptr;
    CListItemImage* numbered = mImages.find(number);
    // If the keyed image already has the target number it must not be removed as its own
    // predecessor; the edit then has equal source and target, and moveImage ignores it.
    if (numbered && numbered != keyed) mImages.remove(numbered->getKey());
    if (keyed) {
        CImageStoreEditRequest request;
        request.mCode = kEventStoreAs;
        request.mSource = keyed->mItemNumber;
        request.mTarget = number;
        request.buildText();
        queueEdit(request);
        keyed->setName(name ? name : "");
        keyed->touch(false);
    }
    mImages.touch();
    return true;
}

// A reservation takes the number over completely: an earlier reservation and a cached image of it
// both go first.
void CacheManager::reserveImage(uint32_t number, uint32_t lengthInFields, uint32_t lineRate, const char* name) {
    if (!isImageNumber(number)) return;
    CListGuard images(mImages);
    CListGuard reservations(mReservations);
    removeReservationLocked(number);
    removeCachedLocked(number);
    CListItemImage reservation(int32_t(lineRate), 60);
    reservation.mItemNumber = number;
    // The narrowing is exact for requests from reserveEvent, which lets through at most 9999
    // fields.
    length(reservation) = int16_t(lengthInFields);
    freezeMode(reservation) = lineRate == 2 ? 0 : 3;
    components(reservation) = 3;
    CListItem* added = mReservations.insert(0, &reservation);
    // As it arrived: the insert's copy cleaned it.
    if (added) asImage(added)->setName(name ? name : "");
}

CListItemImage* CacheManager::firstImage() {
    CListGuard guard(mImages);
    return asImage(mImages.first());
}

// Next in list order, not in number order. After the last image it wraps to the first; a number
// that isn't cached gives the last image, and an empty list gives null.
CListItemImage* CacheManager::nextImage(uint32_t number) {
    CListGuard guard(mImages);
    CListItemImage* image = mImages.find(number);
    if (!image) return asImage(mImages.last());
    CListItem* next = mImages.next(image);
    return asImage(next ? next : mImages.first());
}

namespace {

// Fills the copy with the fields, name and key but leaves its owner alone, so it does not pass for
// a member of the list. Without an image, out is not touched.
bool copyOut(const CListItemImage* image, CListItemImage& out) {
    if (!image) return false;
    copyImageFields(out, *image);
    out.setKey(image->getKey());
    return true;
}

}  // namespace

// The find and the copy share one guard, so another thread can't remove the image in between. The
// other copy functions work the same way.
bool CacheManager::copyImage(uint32_t number, CListItemImage& out) {
    CListGuard guard(mImages);
    return copyOut(mImages.find(number), out);
}

bool CacheManager::copyImageByKey(uint32_t key, CListItemImage& out) {
    if (key == 0) return false;
    CListGuard guard(mImages);
    return copyOut(asImage(mImages.findItem(key)), out);
}

bool CacheManager::copyFirstImage(CListItemImage& out) {
    CListGuard guard(mImages);
    return copyOut(firstImage(), out);
}

bool CacheManager::copyNextImage(uint32_t number, CListItemImage& out) {
    CListGuard guard(mImages);
    return copyOut(nextImage(number), out);
}

bool CacheManager::hasImage(uint32_t number) {
    CListGuard guard(mImages);
    return mImages.find(number) != nullptr;
}

bool CacheManager::hasImageByKey(uint32_t key) {
    if (key == 0) return false;
    CListGuard guard(mImages);
    return mImages.findItem(key) != nullptr;
}

// Tells a holder of an older copy what became of the image. out is written only for kChanged, so
// it can be the caller's long-lived buffer; key 0 counts as gone.
CacheManager::KeyMatch CacheManager::matchImageByKey(uint32_t key, const CListItemImage& item, CListItemImage& out) {
    if (key == 0) return KeyMatch::kGone;
    CListGuard guard(mImages);
    const CListItemImage* image = asImage(mImages.findItem(key));
    if (!image) return KeyMatch::kGone;
    if (image->isSameAs(item)) return KeyMatch::kSame;
    copyOut(image, out);
    return KeyMatch::kChanged;
}

// The mirror of nextImage: it wraps from the first image to the last, but a number that isn't
// cached gives the first.
CListItemImage* CacheManager::previousImage(uint32_t number) {
    CListGuard guard(mImages);
    CListItemImage* image = mImages.find(number);
    if (!image) return asImage(mImages.first());
    CListItem* previous = mImages.prev(image);
    return asImage(previous ? previous : mImages.last());
}

std::string CacheManager::imageNumberText(const CListItemImage& item) {
    char text[16];
    // At least four digits, so 7 becomes 0007. A larger 32-bit number has at most ten digits and
    // still fits.
    std::snprintf(text, sizeof text, "%04u", item.mItemNumber);
    return text;
}

size_t CacheManager::queuedEdits() {
    std::lock_guard<std::mutex> g(mEditLock);
    return mEdits.size();
}

// ---- the field update ----

void CacheManager::recountFields(CImageList& list, CParamUInt16& param) {
    // An image with components 2 or 3 counts twice its length: 100 fields with components 3 add
    // 200. The guard covers only the sum, so the list isn't locked while the parameter is set.
    uint32_t sum = 0;
    {
        CListGuard guard(list);
        list.visitInOrder([&](CListItem& item) {
            CListItemImage& image = *asImage(&item);
            const int32_t c = components(image);
            sum += uint32_t(int32_t(length(image)) * (c == 2 || c == 3 ? 2 : 1));
            return false;
        });
    }
    // The parameter has 16 bits and takes the low 16 of the sum, so 65546 fields would read as 10.
    param.set(uint16_t(sum & 0xFFFFu));
}

// The step done once per field. The order matters: what stands in the record is used first, then
// the record is cleared, and only then are the next edit and job put into it. Clearing it later
// would wipe out what was just posted.
void CacheManager::fieldUpdate() {
    // At least 1, as the next line divides by it. The counter runs from 0 to period - 1, so with a
    // period of 32 each of the three slots below comes up once in 32 fields.
    const uint16_t period = std::max<uint16_t>(mPeriod.get(), 1);
    mFieldCounter = int16_t((mFieldCounter + 1) % period);
    if (mRecord) {
        applyEdit(mRecord->mEdit);
        processLinkReply();
        mRecord->mQueueFlag = 0;
        CEssenceJob& job = mRecord->mJob;
        // Without a key, processLinkReply passes the record over, so a reply is taken in once. -1
        // as video standard is what scheduleJobs takes for "not set".
        job.setKey(0);
        job.mItemNumber = 0;
        job.mJobKind = 0;
        job.mStatus = kStateFinished;
        job.mVideoStandard = -1;
        job.mRate = 999;
        job.mBitsD = 0;
        job.mNumberE = 0;
        job.mProgress = 0.0f;
        job.mNumberH = 0;
        job.setDescription("");
        for (size_t t = 0; t < 3; ++t) job.setText(t, "");
        job.touch(false);
        CImageStoreEditRequest& edit = mRecord->mEdit;
        // An edit left here would be applied again in each field; a swap, for instance, would undo
        // itself every other time.
        edit.mCode = 0;
        edit.mSource = 0;
        edit.mTarget = 0;
        edit.mMark = 0;
        edit.mSourceName.clear();
        edit.mTargetName.clear();
        edit.mText.clear();
        // Four blocks make one module, rounded down: 8 blocks give 2.
        mRecord->mMemoryModules = mMemoryBlocks.get() / 4;
        CListGuard guard(mJobs);
        mRecord->mQueueFlag = mJobs.isEmpty() ? 0 : 1;
    }
    postNextEdit();
    // The recounts and the job pass walk whole lists, so they get separate fields instead of all
    // falling into one.
    switch (mFieldCounter) {
    case 10:
        recountFields(mImages, mCachedFields);
        break;
    case 20:
        recountFields(mReservations, mReservedFields);
        break;
    case 30:
        scheduleJobs();
        break;
    default:
        break;
    }
}

// Walks the jobs in list order, drops those of kind 0, checks the others, and hands the first one
// with a status of at most 299 to the record. It returns after that one, as the record has room
// for a single job.
void CacheManager::scheduleJobs() {
    CListGuard jobs(mJobs);
    CListItem* item = mJobs.first();
    while (item) {
        CEssenceJob& job = *asJob(item);
        if (job.mJobKind == 0) {
            // The successor is fetched first, because the removed item can't be asked for it
            // afterwards.
            CListItem* next = mJobs.next(item);
            mJobs.remove(job.getKey());
            item = next;
            continue;
        }
        const bool numbered = job.mItemNumber > 0 && uint32_t(job.mItemNumber) <= kMaxImage;
        // A job needs an image number from 1 to 9999 and a first text that isn't empty.
        const bool usable = numbered && !job.getText(0).empty();
        auto setState = [&job](int32_t state) {
            job.mStatus = state;
            job.touch(true);
        };
        if (job.mJobKind == 1 || job.mJobKind == 2) {
            if (!usable) setState(kStateInvalid);
            // Checked after the line above, so a kind 2 job whose image is missing ends as not
            // cached even if it was also unusable. A negative number is raised to 0, which is
            // never found.
            if (job.mJobKind == 2 && !findImage(uint32_t(std::max(job.mItemNumber, 0))))
                setState(kStateNotCached);
        } else {
            setState(kStateInvalid);
        }
        job.normalise();
        job.touch(true);
        if (job.mVideoStandard == -1) {
            job.mVideoStandard = mLinks.videoStandard();
            job.touch(true);
        }
        // Finished with for this pass: a status above 299 keeps the job in the list but out of the
        // record.
        if (job.mStatus > 299) {
            item = mJobs.next(item);
            continue;
        }
        setState(kStateSent);
        if (mRecord) {
            mRecord->mJob.copyFrom(job);
            // The key goes along because processLinkReply uses it to find the job that a reply
            // belongs to.
            mRecord->mJob.setKey(job.getKey());
        }
        return;
    }
}

// Copies the reply in the record to the job with the same key and, once that job is finished,
// turns a kind 1 job into a cached image. A reply without a key, or for a job removed meanwhile,
// is ignored.
void CacheManager::processLinkReply() {
    if (!mRecord) return;
    const CEssenceJob& reply = mRecord->mJob;
    CListGuard jobs(mJobs);
    CEssenceJob* job = reply.getKey() ? asJob(mJobs.findItem(reply.getKey())) : nullptr;
    if (!job) return;
    job->mStatus = reply.mStatus;
    job->touch(false);
    job->mVideoStandard = reply.mVideoStandard;
    job->touch(false);
    job->mBitsD = reply.mBitsD;
    job->touch(false);
    job->mNumberE = reply.mNumberE;
    job->touch(false);
    if (job->getDescription() != reply.getDescription()) job->setDescription(reply.getDescription().c_str());
    job->touch(false);
    job->mProgress = reply.mProgress;
    job->touch(false);
    mJobs.touch();
    // An unfinished job stays in the list with its new status and progress and can be answered
    // again in a later field.
    if (job->mStatus != kStateFinished) return;
    if (job->mJobKind == 1) {
        // Built from the job as reported: mNumberE is both the length and the out mark, so a clip
        // of 50 fields ends at 50.
        CListItemImage image(job->mVideoStandard, job->mRate);
        image.mItemNumber = uint32_t(std::max(job->mItemNumber, 0));
        components(image) = int32_t(job->mBitsD);
        length(image) = job->mNumberE;
        markOut(image) = job->mNumberE;
        markThumb(image) = 1;
        image.setName(job->getDescription().c_str());  // cleaned as the list takes it
        CListGuard images(mImages);
        CListGuard reservations(mReservations);
        // mNumberH is the key of a reservation. If it is still there, its fields replace those set
        // above, the number and name among them, so what was reserved wins over what was reported.
        if (CListItem* reserved = job->mNumberH ? mReservations.findItem(job->mNumberH) : nullptr) {
            copyImageFields(image, *asImage(reserved));
            mReservations.remove(reserved->getKey());
        }
        while (mReservations.find(image.mItemNumber)) removeReservationLocked(image.mItemNumber);
        // By now no reservation of the number is left, and this replaces a cached image that has
        // it, so the number belongs to the new image alone.
        addImageLocked(image, nullptr);
    }
    // Last, because the job's fields are read up to here.
    mJobs.remove(job->getKey());
}

// ---- clip edits ----

void CacheManager::queueEdit(const CImageStoreEditRequest& request) {
    // The queue has a lock of its own, so requests can come from a thread other than the one that
    // runs fieldUpdate. storeImageAs takes it with the image list locked, so no list may be locked
    // while holding it.
    std::lock_guard<std::mutex> g(mEditLock);
    mEdits.push_back(request);
}

// Moves one edit from the queue into the record, where it stays until the next fieldUpdate applies
// it. Three queued edits therefore take three fields, in the order they came.
void CacheManager::postNextEdit() {
    std::lock_guard<std::mutex> g(mEditLock);
    if (mEdits.empty()) return;
    if (mRecord) {
        const CImageStoreEditRequest& next = mEdits.front();
        CImageStoreEditRequest& to = mRecord->mEdit;
        to.mCode = next.mCode;
        to.mSource = next.mSource;
        to.mSourceName = next.mSourceName;
        to.mMark = next.mMark;
        to.mTarget = next.mTarget;
        to.mTargetName = next.mTargetName;
        to.mText = next.mText;
    }
    // Also done without a record: the edit is then dropped, and the queue doesn't grow without
    // end.
    mEdits.pop_front();
}

// Takes the edit from the record, not from the queue. For a marriage the target is the image that
// stays and the source the one that goes, hence the swapped arguments.
void CacheManager::applyEdit(const CImageStoreEditRequest& edit) {
    switch (edit.mCode) {
    case kEventStoreAs: moveImage(edit.mSource, edit.mTarget); break;
    case kEventMove: moveImageRanges(edit.mSourceName, edit.mTargetName); break;
    case kEventSwap: swapImageRanges(edit.mSourceName, edit.mTargetName); break;
    case kEventAppend: appendImage(edit.mSource, edit.mTarget); break;
    case kEventMarry: marryImages(edit.mTarget, edit.mSource); break;
    case kEventHead: cutHead(edit.mSource, edit.mMark, edit.mTarget); break;
    case kEventTail: cutTail(edit.mSource, edit.mMark, edit.mTarget); break;
    default: break;
    }
}

// "7" is 7 to 7, and "9-5" is the same as "5-9". A missing number is 0, so "-5" and "5-" both give
// 0 to 5, and null or empty text gives a valid 0 to 0. Any other character makes the range
// invalid.
CImageRange CacheManager::parseImageRange(const char* text) {
    CImageRange range;
    const char* at = text ? text : "";
    for (const char* c = at; *c; ++c)
        if ((*c < '0' || *c > '9') && *c != '-') return range;
    // A number that is missing reads as 0; one beyond 32 bits is no range.
    auto number = [&at](uint64_t& value) {
        value = 0;
        for (; *at >= '0' && *at <= '9'; ++at) {
            value = value * 10 + uint64_t(*at - '0');
            // Tested after each digit, so the 64-bit value can't overflow however long the text
            // is.
            if (value > UINT32_MAX) return false;
        }
        return true;
    };
    uint64_t a = 0, b = 0;
    if (!number(a)) return range;
    // A single number is a range of one; the second number replaces this if there is a dash.
    b = a;
    if (*at) {
        ++at;
        if (!number(b)) return range;
    }
    range.lowest = uint32_t(std::min(a, b));
    range.highest = uint32_t(std::max(a, b));
    range.valid = true;
    return range;
}

// The image keeps its key and its place in the list; only the number changes. If the source isn't
// cached, nothing is touched, not even an image or reservation at the target.
void CacheManager::moveImage(uint32_t from, uint32_t to) {
    if (from == to || !isImageNumber(from) || !isImageNumber(to)) return;
    CListGuard images(mImages);
    CListGuard reservations(mReservations);
    CListItemImage* image = mImages.find(from);
    if (!image) return;
    removeReservationLocked(from);
    removeReservationLocked(to);
    // Has to come before the renumbering: with both images under one number, find could return the
    // wrong one for removal.
    removeCachedLocked(to);
    mImages.renumber(*image, to);
    imageState(*image) = 0;
    image->touch(false);
    mImages.touch();
}

// The pairs (i, j) of the two ranges in step, upward from their lowest
// numbers or downward from their highest, as long as both lie in their
// ranges. Only numbers 1 to 9999 are images: pairs outside them are passed
// over without a step each, so a range of any size costs at most 9999.
void CacheManager::walkPairs(const CImageRange& a, const CImageRange& b, bool downward, bool swap) {
    // Computed in 64 bits, because a range from 0 to the 32-bit maximum has one pair more than 32
    // bits can count.
    const uint64_t spanA = uint64_t(a.highest) - a.lowest;
    const uint64_t spanB = uint64_t(b.highest) - b.lowest;
    const uint64_t pairs = std::min(spanA, spanB) + 1;
    // Offsets k of the pairs: i = a.lowest + k upward, a.highest - k
    // downward (j alike); both numbers must lie in 1 to 9999.
    uint64_t first = 0, last = pairs - 1;
    bool none = false;
    // Narrows first and last to the offsets where one range stays within 1 to 9999. Moving 0-20 to
    // 9990-10010 upward gives offsets 1 to 9, so 1 goes to 9991 and 9 to 9999. A range wholly
    // outside sets none, as the unsigned subtraction would wrap.
    auto limit = [&](uint64_t low, uint64_t high) {
        if (!downward) {
            if (low < 1) first = std::max<uint64_t>(first, 1 - low);
            if (low > kMaxImage)
                none = true;
            else
                last = std::min<uint64_t>(last, kMaxImage - low);
        } else {
            if (high > kMaxImage) first = std::max<uint64_t>(first, high - kMaxImage);
            if (high < 1)
                none = true;
            else
                last = std::min<uint64_t>(last, high - 1);
        }
    };
    limit(a.lowest, a.highest);
    limit(b.lowest, b.highest);
    for (uint64_t k = first; !none && k <= last; ++k) {
        const uint32_t i = uint32_t(downward ? a.highest - k : a.lowest + k);
        const uint32_t j = uint32_t(downward ? b.highest - k : b.lowest + k);
        // Moving an image onto itself would remove it as its own target a few lines on.
        if (!swap && i == j) continue;
        // Reservations at both numbers go even if no image is found there.
        removeReservationLocked(i);
        removeReservationLocked(j);
        CListItemImage* imageI = mImages.find(i);
        if (!swap) {
            // With nothing to move, the image at the target number stays.
            if (!imageI) continue;
            removeCachedLocked(j);
            mImages.renumber(*imageI, j);
            imageI->touch(false);
            continue;
        }
        CListItemImage* imageJ = mImages.find(j);
        // Equal pointers mean that neither number is cached, or that both are the same image. With
        // only one cached, the exchange simply moves it across.
        if (imageI == imageJ) continue;
        mImages.exchange(imageI, j, imageJ, i);
    }
}

void CacheManager::moveImageRanges(const std::string& source, const std::string& target) {
    const CImageRange a = parseImageRange(source.c_str());
    const CImageRange b = parseImageRange(target.c_str());
    if (!a.valid || !b.valid || (a.lowest == b.lowest && a.highest == b.highest)) return;
    // A target that starts inside the source is walked from the top, so
    // that no image is moved onto one still to move.
    const bool downward = b.lowest > a.lowest && b.lowest <= a.highest;
    CListGuard images(mImages);
    CListGuard reservations(mReservations);
    walkPairs(a, b, downward, false);
    mImages.touch();
}

// Swaps pair by pair, upward from the lowest numbers. With overlapping ranges the steps build on
// each other: 1-3 with 2-4 carries image 1 up to 4 and moves the others down by one.
void CacheManager::swapImageRanges(const std::string& source, const std::string& target) {
    const CImageRange a = parseImageRange(source.c_str());
    const CImageRange b = parseImageRange(target.c_str());
    if (!a.valid || !b.valid || (a.lowest == b.lowest && a.highest == b.highest)) return;
    CListGuard images(mImages);
    CListGuard reservations(mReservations);
    walkPairs(a, b, false, true);
    mImages.touch();
}

void CacheManager::appendImage(uint32_t source, uint32_t target) {
    if (source == target || !isImageNumber(source) || !isImageNumber(target)) return;
    CListGuard images(mImages);
    CListItemImage* from = mImages.find(source);
    CListItemImage* to = mImages.find(target);
    if (!from || !to) return;
    // Before the removal, as the source clip is still needed for the append.
    to->append(from);
    mImages.remove(from->getKey());
    mImages.touch();
}

// Joins two images into the first: it gets bit 2 in its components and the other is removed.
// Components 1 become 3, which recountFields counts double. Numbers outside the image range need
// no check, since find returns null for them.
void CacheManager::marryImages(uint32_t video, uint32_t key) {
    if (video == key) return;
    CListGuard images(mImages);
    CListItemImage* videoImage = mImages.find(video);
    CListItemImage* keyImage = mImages.find(key);
    if (!videoImage || !keyImage) return;
    components(*videoImage) = (components(*videoImage) | 2) & 0xFFFF;
    videoImage->touch(false);
    mImages.remove(keyImage->getKey());
    mImages.touch();
}

// The cut-off part of a clip to the target: a cached target takes the
// source's fields under its own key, an uncached one is a new copy.
void CacheManager::giveCutTo(CListItemImage& from, uint32_t target, int16_t fields) {
    // Target 0 means that the part cut off isn't wanted.
    if (target == 0) return;  // discarded
    if (CListItemImage* to = mImages.find(target)) {
        copyImageFields(*to, from);
        to->mItemNumber = target;  // as it was: the index stays true
        to->touch(false);
        length(*to) = fields;
        to->touch(false);
        return;
    }
    CListItemImage part(from);
    // The copy is a loose item and must not claim to belong to the list its source is in.
    part.setOwner(nullptr);
    part.mItemNumber = target;
    length(part) = fields;
    addImageLocked(part, nullptr);
}

// The checks common to both cuts; the caller holds the image list's guard. A mark from 0 up to the
// length is allowed, so it always fits in 16 signed bits afterwards. Comparing as 32 bits keeps
// marks above 32767 from turning negative.
CListItemImage* CacheManager::cutSource(uint32_t source, uint16_t mark, uint32_t target) {
    if (source == target || source > kMaxImage || target > kMaxImage) return nullptr;
    CListItemImage* from = mImages.find(source);
    return from && int32_t(mark) <= int32_t(length(*from)) ? from : nullptr;
}

// Cuts off the first mark fields. From a clip of 100 with mark 30, the target gets a length of 30,
// and the source keeps 70 with its out mark moved from 100 to 70.
void CacheManager::cutHead(uint32_t source, uint16_t mark, uint32_t target) {
    CListGuard images(mImages);
    CListItemImage* from = cutSource(source, mark, target);
    if (!from) return;
    // Before the source is changed, since the target takes its fields as they are now.
    giveCutTo(*from, target, int16_t(mark));
    for (int16_t* field : {&length(*from), &markIn(*from), &markOut(*from), &markThumb(*from), &loopTo(*from),
                           &loopFrom(*from)}) {
        *field = int16_t(*field - int16_t(mark));
        from->touch(false);
    }
    mImages.touch();
}

// Keeps the first mark fields and gives the rest away: from a clip of 100 with mark 30, the target
// gets a length of 70 and the source keeps 30.
void CacheManager::cutTail(uint32_t source, uint16_t mark, uint32_t target) {
    CListGuard images(mImages);
    CListItemImage* from = cutSource(source, mark, target);
    if (!from) return;
    // Both the fields and the length must be read before the next line shortens the source.
    giveCutTo(*from, target, int16_t(length(*from) - int16_t(mark)));
    length(*from) = int16_t(mark);
    from->touch(false);
    for (int16_t* field : {&markIn(*from), &markOut(*from), &markThumb(*from), &loopTo(*from), &loopFrom(*from)}) {
        // Marks inside the part that stays are kept; those beyond it fall back to the new end, so
        // 80 becomes 30 with mark 30.
        if (*field > int16_t(mark)) *field = int16_t(mark);
        from->touch(false);
    }
    mImages.touch();
}

// ---- events ----

void CacheManager::queueEditEvent(const CpiEventData& event) {
    // Checks the data of an edit event and queues it as a request; data that doesn't fit is
    // dropped without an answer. A null pointer counts as size 0, so the exact size tests below
    // refuse it too.
    const uint8_t* data = event.getData();
    const size_t size = data ? event.getDataSize() : 0;
    CImageStoreEditRequest request;
    request.mCode = event.mEventID;
    switch (event.mEventID) {
    case kEventMove:
    case kEventSwap: {
        // Exactly two texts, each with its NUL, and nothing after them.
        const uint8_t* end = data + size;
        if (!data || !nulText(data, end, request.mSourceName)) return;
        // If the first text fills the data, this equals end and the next search fails without
        // reading anything.
        const uint8_t* second = data + request.mSourceName.size() + 1;
        if (!nulText(second, end, request.mTargetName)) return;
        if (request.mSourceName.size() + request.mTargetName.size() + 2 != size) return;
        break;
    }
    case kEventAppend:
    case kEventMarry: {
        if (size != 8) return;
        const uint32_t a = readU32(data), b = readU32(data + 4);
        if (a == b) return;
        // The image that survives always becomes the target. An append names the source first,
        // while a marriage names the surviving image first, so its two numbers change places.
        request.mSource = event.mEventID == kEventAppend ? a : b;
        request.mTarget = event.mEventID == kEventAppend ? b : a;
        break;
    }
    case kEventHead:
    case kEventTail:
        // Four bytes of source, two of mark and four of target, without padding.
        if (size != 10) return;
        request.mSource = readU32(data);
        request.mMark = readU16(data + 4);
        request.mTarget = readU32(data + 6);
        if (request.mSource == request.mTarget) return;
        break;
    default:
        return;
    }
    request.buildText();
    queueEdit(request);
}

// The data holds number, field count, then the line rate if there are at least 12 bytes, then the
// name. With 8 to 11 bytes the rest is the name: 8 bytes and "AB" with its NUL give line rate 2
// and name "AB".
void CacheManager::reserveEvent(const uint8_t* data, size_t size) {
    if (!data || size < 8) return;
    const uint32_t number = readU32(data);
    const uint32_t fields = readU32(data + 4);
    // The image number's limits also bound the field count, so 1 to 9999 fields can be reserved.
    if (!isImageNumber(number) || !isImageNumber(fields)) return;
    uint32_t lineRate = 2;
    size_t at = 8;
    if (size >= 12) {
        lineRate = readU32(data + 8);
        if (lineRate > 3) lineRate = 2;
        at = 12;
    }
    std::string name;
    if (at < size) {
        const void* nul = std::memchr(data + at, 0, size - at);
        // The name may end at a NUL or simply at the end of the data.
        const size_t n = nul ? size_t(static_cast<const uint8_t*>(nul) - (data + at)) : size - at;
        name.assign(reinterpret_cast<const char*>(data + at), n);
    }
    reserveImage(number, fields, lineRate, name.c_str());
}

// Runs events one at a time under the command mutex, which addImage, addNewImage and clearImages
// take as well. A reservation takes effect at once, while the edits are only queued here and reach
// the lists from fieldUpdate.
void CacheManager::enjoyEvent(CpiEventData* eventData) {
    if (!eventData) return;
    CSyncGuard command(mCommandMutex, INFINITE);
    const uint8_t* data = eventData->getData();
    const size_t size = data ? eventData->getDataSize() : 0;
    switch (eventData->mEventID) {
    case kEventMove:
    case kEventSwap:
    case kEventAppend:
    case kEventMarry:
    case kEventHead:
    case kEventTail:
        queueEditEvent(*eventData);
        break;
    case kEventReserve:
        reserveEvent(data, size);
        break;
    case kEventDumpJobs:
        dumpJobs();
        break;
    case kEventDumpMetadata:
        // Anything but exactly four bytes is ignored, so readU32 never reads beyond the data.
        if (size == 4) dumpMetadata(readU32(data));
        break;
    default:
        break;
    }
}

void CacheManager::dumpJobs() {
    CListGuard jobs(mJobs);
    mJobs.visitInOrder([](CListItem& item) {
        const CEssenceJob& job = *asJob(&item);
        std::cout << " ITEM=" << job.getKey() << " IMAGE=" << job.mItemNumber << " ACTIVITY=" << job.mJobKind
                  << " STATE=" << job.mStatus << " PROGRESS=" << job.mProgress << std::endl;
        return false;
    });
    std::cout << "end of job list" << std::endl;
}

// Prints the cached image if there is one and stops there; only for a number that isn't cached
// does it list the reservations that have it.
void CacheManager::dumpMetadata(uint32_t number) {
    CListGuard images(mImages);
    CListGuard reservations(mReservations);
    // int64_t takes both the signed fields and the unsigned keys and numbers without changing
    // their values.
    auto line = [](const char* name, int64_t value) { std::cout << ' ' << name << '=' << value << std::endl; };
    if (CListItemImage* image = mImages.find(number)) {
        line("ITEM", image->getKey());
        line("IMAGE", image->mItemNumber);
        line("STATE", imageState(*image));
        line("COMPONENTS", components(*image));
        line("LINERATE", image->mVideoStandard);
        line("LENGTH", length(*image));
        line("FREEZE", freezeMode(*image));
        line("MARKIN", markIn(*image));
        line("MARKOUT", markOut(*image));
        line("MARKTHUMB", markThumb(*image));
        return;
    }
    std::cout << "kEIDStillStoreDumpMetadata: " << number << " not found" << std::endl;
    mReservations.visitInOrder([&](CListItem& item) {
        CListItemImage& reservation = *asImage(&item);
        // The visit goes on after a match, so several reservations of one number are all printed.
        if (reservation.mItemNumber != number) return false;
        std::cout << "kEIDStillStoreDumpMetadata: found reservation" << std::endl;
        line("ITEM", reservation.getKey());
        line("IMAGE", reservation.mItemNumber);
        line("COMPONENTS", components(reservation));
        line("LINERATE", reservation.mVideoStandard);
        line("LENGTH", length(reservation));
        return false;
    });
}

// ---- requests through the tree ----

namespace {

// Sends an action through the resource manager to the cache manager that did names, where
// customAction reads the action, mArg[0] and the buffer. Without a resource manager the result is
// the same as for a target that can't be resolved.
uint32_t deliverAction(const CDeviceID& did, int16_t action, uint32_t number, CFrameMsg& msg,
                       CListItemImage* buffer) {
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mTargetDID = did;
    msg.mSenderDID = CDeviceID(kDIDNoneValue);
    msg.mCustomAction = action;
    msg.mArg[0] = number;
    msg.mArgType = 3;
    msg.mCustomData = buffer;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    ResourceMgr* resources = ResourceMgr::instance();
    return resources ? resources->deliver(msg) : kIOCTargetNotResolved;
}

std::optional<CListItemImage> requestImage(const CDeviceID& did, int16_t action, uint32_t number) {
    CFrameMsg msg;
    CListItemImage buffer;
    // answerImage sets mReturnData to the buffer only after filling it and leaves it null when
    // there is no image. Comparing the pointer therefore tells a filled buffer from one never
    // written.
    if (deliverAction(did, action, number, msg, &buffer) != kIOCSuccess || msg.mReturnData != &buffer)
        return std::nullopt;
    return buffer;
}

}  // namespace

// The action numbers here and below are the cases of customAction: 0 first, 1 previous, 2 next, 4
// count.
std::optional<CListItemImage> requestFirstImage(const CDeviceID& did) { return requestImage(did, 0, 0); }
std::optional<CListItemImage> requestPreviousImage(const CDeviceID& did, uint32_t number) {
    return requestImage(did, 1, number);
}
std::optional<CListItemImage> requestNextImage(const CDeviceID& did, uint32_t number) {
    return requestImage(did, 2, number);
}

// 0 stands for an empty cache and for a request that wasn't delivered alike, so a caller can't
// tell them apart.
uint16_t requestImageCount(const CDeviceID& did) {
    CFrameMsg msg;
    if (deliverAction(did, 4, 0, msg, nullptr) != kIOCSuccess) return 0;
    return uint16_t(msg.mArg[0]);
}
