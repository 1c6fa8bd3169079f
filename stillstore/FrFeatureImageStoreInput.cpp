/*
 * Steps the record side of a still-store pair once a field through idle, monitoring, grabbing and
 * recording. Panel events and messages do not move the capture themselves: they leave a request
 * word, a store-as slot or changed parameters, which fieldStep() picks up on the field task. That
 * step samples the video state, applies the waiting panel changes, services the input bus, moves
 * the status and reports a change to the attached machines. On the way it edits the image item
 * shared with the outputs and hands it to the cache manager of the assigned suite. A finished
 * capture is left for takePendingItem(), and fillInputRecord() turns the current state into the
 * record for the image-store link.
 */
#include "stillstore/FrFeatureImageStoreInput.h"

#include <iostream>
#include <mutex>

#include "api/cpi/PIDs.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "features/me/FrFeatureAuxVVKBus.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/BufferReaders.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "stillstore/CacheManager.h"
#include "stillstore/ImageStoreAreas.h"
#include "stillstore/ImageStoreLink.h"

// ---- the tree's links ----

namespace {

// Each query looks the resource manager up anew, and a missing manager, configuration or source
// comes back as null or false, so the input needs no checks of its own beyond a null cache
// manager.
class CTreeInputLinks : public CImageStoreInputLinks {
public:
    CacheManager* cacheManager(uint32_t suite) override {
        ResourceMgr* resources = ResourceMgr::instance();
        return resources && suite < 2 ? resources->hcGetCacheManager(suite) : nullptr;
    }
    // One table for the three inputs: the field task and the panel
    // scheduler ask it, and asking may reprogram the genlock lines.
    CImageStoreInputVideo video() override {
        CImageStoreInputVideo video;
        // One lock over all four reads keeps another caller's query from falling between them, so
        // standard, scan, rate and field bit belong together.
        std::lock_guard<std::mutex> lock(mStandardLock);
        video.standard = int32_t(mTable.getStandard());
        video.scan = mTable.getScan();
        video.frameRate = int32_t(mTable.getFrameRate());
        video.fieldBit = mTable.isFieldBitSet();
        return video;
    }
    int32_t videoStandard() override {
        std::lock_guard<std::mutex> lock(mStandardLock);
        return int32_t(mTable.getStandard());
    }
    bool isAspect16x9() override {
        ResourceMgr* resources = ResourceMgr::instance();
        CSystemConfig* config = resources ? resources->getSystemConfig() : nullptr;
        return config && config->getSystemOptions().getVideoAspect() != 0;
    }
    bool sourceShaped(uint16_t source) override {
        CSources* config = sourceOf(source);
        return config && config->getShapedParam().get();
    }
    bool sourceHasKeyType(uint16_t source) override {
        CSources* config = sourceOf(source);
        return config && config->hasKeyType();
    }

private:
    // Sources count from 1 to 146. Zero or a higher number gives null, which the two source
    // queries turn into false.
    static CSources* sourceOf(uint16_t source) {
        ResourceMgr* resources = ResourceMgr::instance();
        return resources && source >= 1 && source <= 146 ? resources->getSource(source) : nullptr;
    }
    std::mutex mStandardLock;
    CVideoStandardTable mTable;
};

// The image item's fields by what the input writes of them.
int32_t& componentsOf(CListItemImage& i) { return i.mValueB; }
int32_t& fenceOf(CListItemImage& i) { return i.mValueC; }
int32_t& freezeOf(CListItemImage& i) { return i.mValueD; }
uint8_t& shapedOf(CListItemImage& i) { return i.mValueE; }
int32_t& stateOf(CListItemImage& i) { return i.mFlagF; }
int16_t& lengthOf(CListItemImage& i) { return i.mG[0]; }
int16_t& markInOf(CListItemImage& i) { return i.mG[1]; }
int16_t& markOutOf(CListItemImage& i) { return i.mG[2]; }
int16_t& markThumbOf(CListItemImage& i) { return i.mG[3]; }

// The capture window's positions by fence size 1 to 3: vertical and
// horizontal limits for the 525/625 and for the 720/1080 standards.
struct CFenceLimits {
    float vertical[2];
    float left[2];
    float right[2];
};
constexpr CFenceLimits kFenceLimits[3] = {
    {{2.0f, 6.0f}, {-2.625f, -10.5f}, {2.8f, 10.5f}},
    {{2.4f, 7.2f}, {-3.2f, -12.8f}, {3.5f, 13.0f}},
    {{1.5f, 4.5f}, {-2.0f, -8.0f}, {2.2f, 8.0f}},
};

float within(float value, float low, float high) { return value < low ? low : value > high ? high : value; }

// The record's area of the whole field raster: bottom and right.
struct CFieldRaster {
    int32_t bottom;
    int32_t right;
};
// Standards 0, 1 and 3 give the lines of a single field (540 for a 1080-line picture). Standard 2
// and any unlisted value take the full 720 by 1280.
CFieldRaster fieldRaster(int32_t standard) {
    switch (standard) {
    case 0: return {243, 720};
    case 1: return {288, 720};
    case 3: return {540, 1920};
    default: return {720, 1280};
    }
}

}  // namespace

CImageStoreInputLinks& CImageStoreInputLinks::resources() {
    static CTreeInputLinks links;
    return links;
}

// ---- construction ----

CFrFeatureImageStoreInput::CFrFeatureImageStoreInput(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                                                     CFrFeatureAuxVVKBus& inputBus, CListItemImage& sharedItem,
                                                     CImageStoreInputLinks* links)
    : CFrFeatureXmlBase(did, fid, "ImageStoreInput", ""),
      mLinks(links ? *links : CImageStoreInputLinks::resources()),
      mRegistry(registry),
      mInputBus(inputBus),
      mItem(sharedItem),
      mRecordStatus(kPIDStillStoreRecordStatus, true, 0, 0, 3),
      mSourceOrientation(kPIDStillStoreSourceOrientation, false, 0, 0, 1),
      mClipLength(kPIDStillStoreClipLength, false, 2, 1, 9999),
      mCaptureVideo(kPIDStillStoreCaptureVideo, false, true),
      mCaptureKey(kPIDStillStoreCaptureKey, false, false),
      mCaptureAudio(kPIDStillStoreCaptureAudio, false, false),
      mFenceSize(kPIDStillStoreFenceSize, false, 0, 0, 4),
      mPosnVert(kPIDStillStorePosnVert, false, 0.0f, -10.0f, 10.0f),
      mPosnHoriz(kPIDStillStorePosnHoriz, false, 0.0f, -17.0f, 17.0f),
      mRecordedClipLength(kPIDStillStoreRecordedClipLength, true, 0, 0, 9999) {
    mName = "ImageStoreInput";
    // Registered under this input's identifier so that processMsg() can find a parameter by PID.
    // The destructor walks the same list, so a parameter added to forEachParam() is both
    // registered and removed.
    forEachParam([&](CParam& p) { mRegistry.registerFeatureObj(did, &p, this); });
    mRegistry.registerEvent(did.getIDValue(), this);
    mVideo = mLinks.video();
    mScan.store(mVideo.scan, std::memory_order_relaxed);
    // enjoyEvent() assigns into one buffer under the store-as lock and the field task swaps the
    // two, so with room reserved in both, a name of up to 64 characters needs no allocation while
    // the lock is held.
    mStoreAsName.reserve(64);
    mStoreAsTaken.reserve(64);
    // The bus is not built yet: shaped starts 0.
    refreshItem(false);
}

// The registry was given plain pointers to this object and its parameters, so they must come out
// before the members are destroyed. The registry therefore has to outlive the input.
CFrFeatureImageStoreInput::~CFrFeatureImageStoreInput() {
    mRegistry.unregisterEvent(mDID.getIDValue());
    forEachParam([&](CParam& p) { mRegistry.unregisterObj(p.getPID(), mDID); });
}

template <class Visit>
void CFrFeatureImageStoreInput::forEachParam(Visit&& visit) {
    CParam* const params[] = {&mRecordStatus, &mSourceOrientation, &mClipLength, &mCaptureVideo,
                              &mCaptureKey,   &mCaptureAudio,      &mFenceSize,  &mPosnVert,
                              &mPosnHoriz,    &mRecordedClipLength};
    for (CParam* p : params) visit(*p);
}

// ---- queries ----

uint32_t CFrFeatureImageStoreInput::getFieldCounter() const { return mFieldCounter.load(std::memory_order_relaxed); }
uint32_t CFrFeatureImageStoreInput::getRecordStatus() const { return uint32_t(mRecordStatus.get()); }
bool CFrFeatureImageStoreInput::isCapturingVideo() const { return mCaptureVideo.get(); }
bool CFrFeatureImageStoreInput::isCapturingKey() const { return mCaptureKey.get(); }
uint32_t CFrFeatureImageStoreInput::getSourceOrientation() const { return uint32_t(mSourceOrientation.get()); }

// A setting of 2 or more is used as it stands; a setting of 1 stays 1 only with scan 0 and
// otherwise becomes 2. It reads the atomic copy of the scan, not mVideo, which the field task
// rewrites every field.
uint16_t CFrFeatureImageStoreInput::effectiveClipLength() const {
    const uint16_t length = mClipLength.get();
    if (length >= 2) return length;
    return mScan.load(std::memory_order_relaxed) == 0 ? uint16_t(1) : uint16_t(2);
}

// Gives 0 for video alone, 1 with audio, 2 with key and 3 with both. With video capture off the
// result is 0 whatever the other two say.
uint32_t CFrFeatureImageStoreInput::componentsValue() const {
    if (!mCaptureVideo.get()) return 0;
    const bool key = mCaptureKey.get();
    const bool audio = mCaptureAudio.get();
    if (key && audio) return 3;
    if (key) return 2;
    return audio ? 1 : 0;
}

// Null for any suite but 0 and 1, and whenever the links have no manager. A capture then does not
// begin, and its request stays in the word to be tried again on the next field.
CacheManager* CFrFeatureImageStoreInput::cacheManager() {
    const int32_t suite = mSuite.load(std::memory_order_relaxed);
    return suite == 0 || suite == 1 ? mLinks.cacheManager(uint32_t(suite)) : nullptr;
}

// ---- requests ----

// The pair asks every field while its E2E output shows the input: a
// request already waiting (a backup's clear-and-record, a grab) goes first.
void CFrFeatureImageStoreInput::requestMonitor() {
    // The swap succeeds only over an empty request word. A test followed by a plain store could
    // wipe out a grab that a panel posts in between.
    uint32_t none = kRequestNone;
    if (getRecordStatus() == kStatusIdle) mRequest.compare_exchange_strong(none, kRequestMonitor);
}

// Nothing stops here: the emptied word makes the next field step store the image and go idle. Idle
// is left out because a request not yet begun may be waiting there, and a recording runs on to its
// clip length.
void CFrFeatureImageStoreInput::cancelMonitor() {
    const uint32_t status = getRecordStatus();
    if (status == kStatusMonitoring || status == kStatusGrabbing) mRequest.store(kRequestNone);
}

void CFrFeatureImageStoreInput::requestGrab() { mRequest.store(kRequestGrab); }
void CFrFeatureImageStoreInput::requestClearAndRecord() { mRequest.store(kRequestClearAndRecord); }

void CFrFeatureImageStoreInput::setClipLength(uint16_t fields) {
    if (mClipLength.get() != fields) mClipLength.set(fields);
}

// The exchange hands each finished capture out once, with 0 meaning that none waits. The number is
// read before the length because storeGrab() writes them the other way round, so a number seen
// here has its length already in place.
bool CFrFeatureImageStoreInput::takePendingItem(uint32_t& imageNumber, uint32_t& length) {
    const uint32_t number = mPendingItem.exchange(0);
    if (number == 0) return false;
    imageNumber = number;
    length = uint32_t(mPendingLength.load(std::memory_order_relaxed));
    return true;
}

// The input bus has to follow the input to the new suite, so both are set here and nowhere else in
// this class.
void CFrFeatureImageStoreInput::assignSuite(int32_t suite) {
    mSuite.store(suite);
    mInputBus.setSuite(suite);
}

// Dropping the request makes a capture under way end at the next field step. The bus keeps its
// suite until the next assignSuite().
void CFrFeatureImageStoreInput::releaseSuite() {
    mSuite.store(kNoSuite);
    mRequest.store(kRequestNone);
}

// The machines are not owned. The slots are atomic because the field task loads them while
// reporting; a null machine empties the slot.
void CFrFeatureImageStoreInput::setMachine(MachineSlot slot, CImageStoreInputMachine* machine) {
    mMachines[slot == kOddChannel ? 1 : 0].store(machine);
}

// ---- the shared item ----

template <class T, class V>
void CFrFeatureImageStoreInput::setItemField(T& field, V value) {
    // The class makes its own writes to the shared item through this helper, so that none goes
    // without the touch() that follows it.
    field = T(value);
    mItem.touch(false);
}

// Writes only what the capture settings decide. Marks, state and the shaped flag are left alone,
// so a grab that starts from a monitored image keeps them.
void CFrFeatureImageStoreInput::writeCaptureSettings() {
    setItemField(componentsOf(mItem), componentsValue());
    setItemField(mItem.mVideoStandard, mVideo.standard);
    setItemField(mItem.mRate, mVideo.frameRate);
    setItemField(fenceOf(mItem), mFenceSize.get());
    setItemField(lengthOf(mItem), effectiveClipLength());
}

// Resets the item for a new capture. With a clip length of 30 the length is 30 and the marks run
// from 1 to 30; the thumb mark stays -1 until storeGrab() or storeAs() sets it to 1.
void CFrFeatureImageStoreInput::refreshItem(bool shaped) {
    writeCaptureSettings();
    const int16_t length = int16_t(effectiveClipLength());
    setItemField(markInOf(mItem), 1);
    setItemField(markOutOf(mItem), length);
    setItemField(markThumbOf(mItem), -1);
    setItemField(freezeOf(mItem), mVideo.standard == 2 ? 0 : 3);
    setItemField(stateOf(mItem), 1);
    setItemField(shapedOf(mItem), shaped ? 1 : 0);
}

// ---- the field ----

void CFrFeatureImageStoreInput::fieldStep() {
    // The video state is sampled first because the steps below rely on mVideo. The panel changes
    // come before the request word is read, so a store-as that cancels the request takes effect in
    // this same field.
    mVideo = mLinks.video();
    mScan.store(mVideo.scan, std::memory_order_relaxed);
    applyPanelChanges();
    const uint32_t countdown = mCountdown.load(std::memory_order_relaxed);
    // Stops at 0 instead of wrapping. A store applied just above loses its first count in this
    // same step.
    if (countdown != 0) mCountdown.store(countdown - 1, std::memory_order_relaxed);
    checkBusKey();
    mInputBus.periodicService();
    const uint32_t before = getRecordStatus();
    // Read once, so the whole step acts on a single request. Whatever a panel posts after this
    // point is seen on the next field.
    const uint32_t request = mRequest.load();
    switch (before) {
    case kStatusIdle:
        stepIdle(request);
        break;
    case kStatusRecording:
    case kStatusGrabbing:
        stepCapturing(request);
        break;
    case kStatusMonitoring:
        stepMonitoring(request);
        break;
    default:
        break;
    }
    const uint32_t after = getRecordStatus();
    if (after != before) reportToMachines(after);
}

// The orientation picks the bus source to be tested: the video source for 0, otherwise the key
// source. It runs ahead of the bus's periodic service, which so finds the flag up to date.
void CFrFeatureImageStoreInput::checkBusKey() {
    const uint16_t source = getSourceOrientation() == 0 ? mInputBus.getVideoSource() : mInputBus.getKeySource();
    const bool noKey = !mLinks.sourceHasKeyType(source);
    // Written only when it changes: the flag's status work need not run
    // every field.
    if (mInputBus.isKeyless() != noKey) mInputBus.setKeyless(noKey);
}

// Recording is reported as 2, idle as 0, monitoring and grabbing both as 1. A move from monitoring
// to grabbing therefore reports 1 a second time.
void CFrFeatureImageStoreInput::reportToMachines(uint32_t status) {
    const uint32_t state = status == kStatusRecording ? 2 : status == kStatusIdle ? 0 : 1;
    for (std::atomic<CImageStoreInputMachine*>& slot : mMachines)
        if (CImageStoreInputMachine* machine = slot.load()) machine->reportRecordState(state);
}

bool CFrFeatureImageStoreInput::sourceShaped() { return mLinks.sourceShaped(mInputBus.getVideoSource()); }

// Interlaced video may start a capture only on the field that has the field bit set. On the other
// field the counter is zeroed and the caller leaves status and request as they are, so the start
// is tried again one field later.
bool CFrFeatureImageStoreInput::startOfFrame() {
    if (!mVideo.interlaced() || mVideo.fieldBit) return true;
    mFieldCounter.store(0, std::memory_order_relaxed);
    return false;
}

// The counter starts at 1, not 0: it numbers the field under way, not the fields completed.
void CFrFeatureImageStoreInput::enterStatus(uint32_t status) {
    mRecordStatus.set(int16_t(status));
    mFieldCounter.store(1, std::memory_order_relaxed);
}

void CFrFeatureImageStoreInput::beginClearAndRecord() {
    refreshItem(sourceShaped());
    CacheManager* cache = cacheManager();
    if (!cache) return;
    // Clearing has to come before adding, or the new image would be cleared with the old ones. If
    // the field cannot start a frame, the status stays put and the whole sequence runs again on
    // the next one.
    cache->clearImages();
    cache->addNewImage(&mItem);
    if (startOfFrame()) enterStatus(kStatusRecording);
}

void CFrFeatureImageStoreInput::stepIdle(uint32_t request) {
    if (request == kRequestClearAndRecord) {
        beginClearAndRecord();
        return;
    }
    if (request != kRequestGrab && request != kRequestMonitor) return;
    refreshItem(sourceShaped());
    CacheManager* cache = cacheManager();
    if (!cache) return;
    // The cache may no longer hold the image of the last capture. Zeroing the number then makes
    // the next line add a new one, while an image still held keeps its number and is captured
    // over.
    if (!cache->hasImageByKey(mItem.getKey())) setItemField(mItem.mItemNumber, 0u);
    if (mItem.mItemNumber == 0) cache->addNewImage(&mItem);
    // Monitoring may begin on either field; only a grab waits for the start of a frame.
    if (request == kRequestMonitor) {
        enterStatus(kStatusMonitoring);
        return;
    }
    writeCaptureSettings();
    if (startOfFrame()) enterStatus(kStatusGrabbing);
}

// With a clip length of 4, enterStatus() sets the counter to 1, the next three steps raise it to
// 2, 3 and 4, and the fourth finds it no longer below 4 and stores the clip. An emptied request
// word stores whatever has been counted so far. The recorded length is noted on each step, held to
// the parameter's limit of 9999, because a later storeAs() depends on it.
void CFrFeatureImageStoreInput::stepCapturing(uint32_t request) {
    const uint32_t counter = getFieldCounter();
    mRecordedClipLength.set(uint16_t(counter > 9999 ? 9999 : counter));
    if (request != kRequestNone && counter < effectiveClipLength()) {
        mFieldCounter.store(counter + 1, std::memory_order_relaxed);
        return;
    }
    storeGrab(counter);
    mFieldCounter.store(0, std::memory_order_relaxed);
    // A complete clip ends the request, unless a newer one came meanwhile.
    uint32_t expected = request;
    if (request != kRequestNone) mRequest.compare_exchange_strong(expected, kRequestNone);
    mRecordStatus.set(int16_t(kStatusIdle));
}

// An empty request stores the monitored image and goes idle. A grab or a clear-and-record takes
// over directly from monitoring, so the machines are not told of an idle state in between.
void CFrFeatureImageStoreInput::stepMonitoring(uint32_t request) {
    const uint32_t counter = getFieldCounter();
    switch (request) {
    case kRequestNone:
        storeGrab(counter);
        mFieldCounter.store(0, std::memory_order_relaxed);
        mRecordStatus.set(int16_t(kStatusIdle));
        return;
    case kRequestGrab:
        // The grab starts from the monitored image.
        writeCaptureSettings();
        if (startOfFrame()) enterStatus(kStatusGrabbing);
        return;
    case kRequestClearAndRecord:
        beginClearAndRecord();
        return;
    // The counter runs from 1 to the clip length and back to 1: with a length of 2 it goes 1, 2,
    // 1, 2.
    case kRequestMonitor:
        // The store writes the input over the same image, cycling.
        mFieldCounter.store(counter < effectiveClipLength() ? counter + 1 : 1, std::memory_order_relaxed);
        return;
    default:
        return;
    }
}

// Publishes a finished capture. With interlaced video one field is taken off, so a count of 4 is
// passed on as 3; a count of 0 is left alone, since the unsigned value would wrap. The number is
// stored last because its arrival tells takePendingItem() that the length is ready. An item
// numbered 0 leaves nothing pending.
void CFrFeatureImageStoreInput::storeGrab(uint32_t fields) {
    if (CacheManager* cache = cacheManager()) {
        setItemField(markThumbOf(mItem), 1);
        cache->updateImage(&mItem);
    }
    if (mVideo.interlaced() && fields > 0) --fields;
    mPendingLength.store(int32_t(fields), std::memory_order_relaxed);
    mPendingItem.store(mItem.mItemNumber);
}

// When idle, the record carries just the standard and the whole field raster, with the capture
// fields zeroed so that nothing of the last capture lingers. The age and the countdown are not
// written in that case.
void CFrFeatureImageStoreInput::fillInputRecord(CImageStoreInputRecord& record) {
    const int32_t standard = mVideo.standard;
    const CFieldRaster raster = fieldRaster(standard);
    record.mStandard = standard;
    record.mSuite = 0;
    record.mImageNumber = 0;
    record.mFieldIndex = 0;
    record.mOrientation = 0;
    record.mComponents = 0;
    record.mCaptureMode = 0;
    record.mArea[0] = 0;
    record.mArea[1] = 0;
    record.mArea[2] = raster.bottom;
    record.mArea[3] = raster.right;
    const uint32_t status = getRecordStatus();
    if (status == kStatusIdle) return;
    record.mCaptureMode = status == kStatusRecording ? 2 : 1;
    record.mOrientation = getSourceOrientation();
    record.mComponents = componentsValue();
    record.mSuite = mSuite.load(std::memory_order_relaxed);
    record.mImageNumber = mItem.mItemNumber;
    // Counts the fields in which a capture runs while the item has no image number, and returns to
    // 0 once it has one.
    record.mAge = record.mImageNumber != 0 ? 0 : record.mAge + 1;
    record.mFieldIndex = getFieldCounter();
    record.mCountdown = mCountdown.load(std::memory_order_relaxed);
    setCaptureArea(record, mVideo.fieldBit, mLinks.isAspect16x9() ? 1 : 0, uint32_t(standard), mFenceSize.get(),
                   mPosnVert.get(), mPosnHoriz.get());
}

// ---- panel changes, applied on the field task ----

void CFrFeatureImageStoreInput::applyPanelChanges() {
    // The flag is cleared before the settings are read, so a change arriving during the update
    // raises it again and is handled on the next field.
    if (mComponentsChanged.exchange(false)) {
        setItemField(componentsOf(mItem), componentsValue());
        if (CacheManager* cache = cacheManager()) cache->updateImage(&mItem);
    }
    uint32_t number = kStoreAsNone;
    uint32_t stopped = kRequestNone;
    {
        // A panel holding the lock leaves its store to the next field.
        std::unique_lock<std::mutex> lock(mStoreAsLock, std::try_to_lock);
        if (!lock.owns_lock() || mStoreAsNumber == kStoreAsNone) return;
        number = mStoreAsNumber;
        stopped = mStoreAsRequest;
        mStoreAsNumber = kStoreAsNone;
        mStoreAsTaken.swap(mStoreAsName);
    }
    // The item's own number is looked up here because only the field task knows it; without a
    // valid one the store is dropped. The swap then ends the request that was in force when the
    // event came, while a newer, different one survives.
    if (number == kStoreAsCurrent) {
        number = mItem.mItemNumber;
        if (number == 0 || number > kMaxImageNumber) return;
        mRequest.compare_exchange_strong(stopped, kRequestNone);
    }
    storeAs(number, mStoreAsTaken.c_str());
}

// The recorded length must be written after writeCaptureSettings(), which puts in the length set
// on the panel. With a clip length of 100 and a recording stopped at 40, the item is stored with
// length 40 and marks 1 to 40.
void CFrFeatureImageStoreInput::storeAs(uint32_t number, const char* name) {
    const int16_t recorded = int16_t(mRecordedClipLength.get());
    writeCaptureSettings();
    setItemField(lengthOf(mItem), recorded);
    setItemField(markInOf(mItem), 1);
    setItemField(markOutOf(mItem), recorded);
    setItemField(markThumbOf(mItem), 1);
    CacheManager* cache = cacheManager();
    if (mItem.mItemNumber != 0 && cache) {
        cache->updateImage(&mItem);
        cache->storeImageAs(mItem.getKey(), number, name);
    }
    mCountdown.store(kStoreCountdown, std::memory_order_relaxed);
    // Number 0 cuts the item loose from the image just stored, so the next capture adds a new one
    // instead of writing over it. The refresh then replaces the recorded length and marks with the
    // panel's settings.
    setItemField(mItem.mItemNumber, 0u);
    refreshItem(sourceShaped());
}

// ---- events ----

void CFrFeatureImageStoreInput::enjoyEvent(CpiEventData* eventData) {
    if (!eventData) return;
    // Stop, grab and monitor overwrite whatever request is waiting, unlike requestMonitor(), which
    // gives way to it.
    switch (eventData->mEventID) {
    case kEventStop:
        mRequest.store(kRequestNone);
        return;
    case kEventGrab:
        mRequest.store(kRequestGrab);
        return;
    case kEventMonitor:
        mRequest.store(kRequestMonitor);
        return;
    case kEventStoreAs:
        break;
    default:
        return;
    }
    // An optional image number, then an optional name, both within the
    // event's data.
    const uint8_t* data = eventData->getData();
    // Fewer than four bytes mean the item's own number and no name. Otherwise the number comes
    // first and the name runs to a zero byte or the end of the data: seven bytes ending in A, B
    // and 0 give "AB", and so do six ending in A and B. A number of 0 or above the maximum drops
    // the event.
    const size_t size = data ? eventData->getDataSize() : 0;
    uint32_t number = kStoreAsCurrent;
    std::string name;
    if (size >= 4) {
        const uint8_t* cursor = data;
        number = getU32(cursor);
        if (number == 0 || number > kMaxImageNumber) return;
        size_t end = 4;
        while (end < size && data[end] != 0) ++end;
        name.assign(reinterpret_cast<const char*>(data) + 4, end - 4);
    }
    // Request, number and name change under one lock, so the field task takes them as a set. A
    // second event before that replaces the first.
    std::lock_guard<std::mutex> lock(mStoreAsLock);
    // A number of its own stops the capture at once; the item's own number
    // is known only to the field task, which stops it there.
    mStoreAsRequest = mRequest.load();
    if (number != kStoreAsCurrent) mRequest.store(kRequestNone);
    mStoreAsNumber = number;
    mStoreAsName = name;
}

// ---- sets ----

void CFrFeatureImageStoreInput::clampPositions() {
    // Outside sizes 1 to 3 there is no movable window, so both positions return to 0. Otherwise
    // they are pulled to the nearest limit: size 1 with standard 0 turns a vertical 5.0 into 2.0
    // and a horizontal -4.0 into -2.625.
    const int16_t fence = mFenceSize.get();
    if (fence < 1 || fence > 3) {
        mPosnVert.set(0.0f);
        mPosnHoriz.set(0.0f);
        return;
    }
    const CFenceLimits& limits = kFenceLimits[fence - 1];
    // Asks the links for the standard instead of reading mVideo, which the field task rewrites
    // while sets arrive on other tasks.
    const int hd = mLinks.videoStandard() >= 2 ? 1 : 0;
    mPosnVert.set(within(mPosnVert.get(), -limits.vertical[hd], limits.vertical[hd]));
    mPosnHoriz.set(within(mPosnHoriz.get(), limits.left[hd], limits.right[hd]));
}

uint16_t CFrFeatureImageStoreInput::applySet(CPISetData* setData, bool relative) {
    if (!setData) return 0;
    // Only a grab blocks the sets that test this flag; monitoring and recording let them through.
    // Positions and clip length may change at any time.
    const bool grabbing = getRecordStatus() == kStatusGrabbing;
    auto apply = [&](CParam& param) { relative ? param.setRel(setData) : param.setAbs(setData); };
    switch (setData->getPID()) {
    case kPIDStillStoreCaptureKey:
        if (grabbing) return 0;
        apply(mCaptureKey);
        if (!relative) {
            CFrFeatureAuxVVKBus::CEntryScope entry(mInputBus.entryLock());
            if (entry.locked()) mInputBus.getVideoKeyParam().set(mCaptureKey.get());
            // Only a flag is raised here, since the item and the cache entry are updated on the
            // field task by applyPanelChanges().
            mComponentsChanged.store(true);
        }
        return 0;
    case kPIDStillStoreCaptureVideo:
    case kPIDStillStoreCaptureAudio:
        if (grabbing) return 0;
        // Video is always captured, audio never.
        if (setData->getPID() == kPIDStillStoreCaptureVideo)
            mCaptureVideo.set(true);
        else
            mCaptureAudio.set(false);
        if (!relative) mComponentsChanged.store(true);
        return 0;
    case kPIDStillStoreFenceSize:
        if (grabbing) return 0;
        apply(mFenceSize);
        // A new size brings new limits, so positions that were valid may have to move: with
        // standard 3, a vertical 6.5 fits size 2 but becomes 4.5 at size 3.
        clampPositions();
        return 0;
    case kPIDStillStorePosnVert:
        apply(mPosnVert);
        clampPositions();
        return 0;
    case kPIDStillStorePosnHoriz:
        apply(mPosnHoriz);
        clampPositions();
        return 0;
    case kPIDStillStoreClipLength:
        // A relative set is ignored, and a value equal to the present one is not written again.
        if (!relative && setData->getUInt16() != mClipLength.get()) mClipLength.setAbs(setData);
        return 0;
    case kPIDStillStoreSourceOrientation:
        if (!relative && !grabbing) mSourceOrientation.setAbs(setData);
        return 0;
    default:
        return 0;
    }
}

uint16_t CFrFeatureImageStoreInput::setAbs(CPISetData* setData) { return applySet(setData, false); }
uint16_t CFrFeatureImageStoreInput::setRel(CPISetData* setData) { return applySet(setData, true); }

// ---- messages ----

uint32_t CFrFeatureImageStoreInput::deliver(CFrameMsg& msg) {
    // The input has no children, so it passes no child table and handles its messages in
    // processMsg().
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureImageStoreInput::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam: {
        if (msg.mDataType != kMsgDataSetData || !msg.mSetData) return kIOCFail;
        // The object is found by PID, target and CPID, and the command selects the member function
        // to call on it. The message fails if either is missing. The outcome of the set itself is
        // not read, so one ignored during a grab still answers success.
        CAppObj* object = mRegistry.find(msg.mSetData->mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        const SetOperation operation = findSetOperation(msg.mSetData->mSetCommand);
        if (!object || !operation) return kIOCFail;
        (object->*operation)(msg.mSetData);
        return kIOCSuccess;
    }
    case kIOCOpTypeSetList:
        if (msg.mDataType != kMsgDataListData || !msg.mListData) return kIOCFail;
        return mRegistry.processListMessage(msg.mListData) == -1 ? kIOCFail : kIOCSuccess;
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mRegistry.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        msg.mResultList = mRegistry.findList(int32_t(msg.mArg[0] & 0xFFFFu), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                             uint32_t(msg.mCPID));
        return msg.mResultList ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
        msg.mResultEvent = mRegistry.findEventObj(msg.mTargetDID.getIDValue());
        return msg.mResultEvent ? kIOCSuccess : kIOCFail;
    // A message without event data is still answered with success; the handler status of 1 is what
    // tells the sender.
    case kIOCOpTypeEvent:
        if (msg.mDataType == kMsgDataEventData && msg.mEventData)
            enjoyEvent(msg.mEventData);
        else
            msg.mHandlerStatus = 1;
        return kIOCSuccess;
    case kIOCOpTypeOpActionCustom:
        return processCustomAction(msg);
    case kIOCOpTypeNVSave:
    case kIOCOpTypeUserFileSave:
        return processNVSave(msg);
    case kIOCOpTypeNVLoad:
        return processNVLoad(msg, false);
    case kIOCOpTypeUserFileLoad:
        return processNVLoad(msg, true);
    case kIOCOpTypeSuiteAssignment:
        return processSuiteAssignment(msg);
    case kIOCOpTypeLogicalDIDAssigned:
        releaseSuite();
        mUnassigned.store(true);
        return kIOCSuccess;
    case kIOCOpTypeIOCReadySet:
        return processIOCReady(msg);
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

uint32_t CFrFeatureImageStoreInput::processCustomAction(CFrameMsg& msg) {
    switch (msg.mCustomAction) {
    case 10: {
        // Both flags are read and cleared, whichever was set.
        const bool busChanged = mInputBus.takeChanged();
        const bool loaded = mLoadedFromFile.exchange(false);
        msg.mArg[0] = busChanged || loaded ? 1 : 0;
        msg.mArgType = kMsgArgTypeBool;
        return kIOCSuccess;
    }
    case 26:
        return kIOCSuccess;
    default:
        return 0;
    }
}

uint32_t CFrFeatureImageStoreInput::processSuiteAssignment(CFrameMsg& msg) {
    const int32_t suite = int32_t(msg.mArg[0] & 0xFFFFu);
    if (suite > 1) {
        std::cout << "ERROR: " << getName() << "::processMsg() suite assignment to bad suite " << suite
                  << " ignored" << std::endl;
        return kIOCFail;
    }
    // A repeated assignment to the same suite does nothing unless the input has been unassigned
    // since. A move from a live suite releases it first, so a request made for the old suite is
    // not carried into the new one.
    if (suite != getAssignedSuite() || isUnassigned()) {
        if (!isUnassigned()) releaseSuite();
        assignSuite(suite);
        mUnassigned.store(false);
    }
    return kIOCSuccess;
}

// The first value slot's byte says assigned, the second slot the suite.
uint32_t CFrFeatureImageStoreInput::processIOCReady(CFrameMsg& msg) {
    const int32_t suite = int32_t(msg.mArg[2] & 0xFFFFu);
    // Unlike a suite assignment, this assigns even when the suite is the same, and a suite above 1
    // is no error but leaves the input unassigned.
    if ((msg.mArg[1] & 0xFFu) != 0 && suite <= 1) {
        assignSuite(suite);
        mUnassigned.store(false);
    } else {
        mUnassigned.store(true);
    }
    return kIOCSuccess;
}

uint32_t CFrFeatureImageStoreInput::processNVSave(CFrameMsg& msg) {
    // Returns before the change flags are cleared, so a save that had nowhere to write leaves the
    // change to be reported later.
    if (!msg.mXmlElement || msg.mXmlElement->isNull()) {
        msg.mHandlerStatus = 1;
        return kIOCSuccess;
    }
    // Cleared before the lists are written: a change made meanwhile is
    // saved now or seen by the next question.
    mInputBus.takeChanged();
    mLoadedFromFile.store(false);
    xmlBeginObject(*msg.mXmlElement, *this);
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

uint32_t CFrFeatureImageStoreInput::processNVLoad(CFrameMsg& msg, bool fromUserFile) {
    if (!msg.mXmlElement) {
        msg.mHandlerStatus = 1;
        return kIOCSuccess;
    }
    xmlFindObject(*msg.mXmlElement, *this);
    // Only a user file counts as a change still to be saved; custom action 10 reports it once,
    // unless a save clears it first.
    if (fromUserFile) mLoadedFromFile.store(true);
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

// A save or load of the lists (the file tasks' messages) waits out a change
// under way rather than reading or writing them beside it, or dropping them.
void CFrFeatureImageStoreInput::writeXml(CNVXmlNodeRef element) {
    CFrFeatureAuxVVKBus::CEntryScope entry(mInputBus.entryLock(), CFrFeatureAuxVVKBus::CEntryScope::Waiting{});
    mInputBus.saveFillLists(element);
}

// Like the save, this covers the bus's fill lists only; the capture parameters are not touched.
void CFrFeatureImageStoreInput::readXml(CNVXmlNodeRef element) {
    CFrFeatureAuxVVKBus::CEntryScope entry(mInputBus.entryLock(), CFrFeatureAuxVVKBus::CEntryScope::Waiting{});
    mInputBus.loadFillLists(element);
}
