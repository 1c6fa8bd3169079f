/*
 * Passes transport commands to one output while its transport mode is not 0, and keeps a browse
 * cursor into the suite's cached images. The cursor is a list key with a position counted from 1:
 * browsing and the output's clip labels set it, and a suite assignment or release clears the key.
 * A cue by name is checked against that cursor, so a browse or a clip label has to come before
 * loadClip can select an image. open() hooks the machine into the output and the input, and the
 * destructor unhooks it through close().
 */
#include "stillstore/ImageStoreMachine.h"

#include <algorithm>
#include <cstring>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "nv/PISetData.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreOutput.h"

namespace {

// The cache manager's custom actions the machine asks.
constexpr int16_t kCacheFirst = 0, kCachePrevious = 1, kCacheNext = 2, kCacheCount = 4;
// The machine-control object's channel notices.
constexpr int16_t kChannelAssigned = 3, kChannelReleased = 4;
constexpr uint32_t kTypeObject = CFrFeatureSrcMachinePool::kTypeObjectPointer;

// The clamp comes before the doubling so that the result fits 16 bits: 100 frames give 200 fields,
// while 40000 frames are cut to 32767 and give 65534.
uint16_t fieldsOf(uint32_t frames) { return uint16_t(std::min<uint32_t>(frames, 0x7FFFu) * 2); }

}  // namespace

CImageStoreMachine::CImageStoreMachine(CFrFeatureImageStoreOutput& output, CFrFeatureImageStoreInput& input,
                                       uint16_t channel, CImageStoreOutputLinks* links)
    : CStillStoreSourceMachine(nullptr, kProtocolType),
      mOutput(output),
      mInput(input),
      mLinks(links ? *links : CImageStoreOutputLinks::resources()),
      mChannel(channel) {}

// The output and the input must not call a machine that is gone.
CImageStoreMachine::~CImageStoreMachine() { close(); }

// ---- names ----

std::string CImageStoreMachine::displayName(const CListItemImage& item) {
    // A four-character number fills exactly the part that sameClip compares, so a display name can
    // come back through loadClip and still match its image.
    std::string name = CacheManager::imageNumberText(item).substr(0, 4);
    if (!item.getName().empty()) name += " " + item.getName();
    return name;
}

bool CImageStoreMachine::sameClip(const std::string& a, const std::string& b) {
    // The comparison ends at a terminator or after four characters, so "0012 Logo" matches "0012",
    // and two empty texts match as well.
    return std::strncmp(a.c_str(), b.c_str(), 4) == 0;
}

std::string CImageStoreMachine::getCurrentClipName() const {
    std::lock_guard<std::mutex> lock(mClipNameLock);
    return mCurrentClipName;
}

// ---- connection ----

CFrFeatureImageStoreInput::MachineSlot CImageStoreMachine::inputSlot() const {
    // Channels 0, 2 and 4 take the even slot, 1, 3 and 5 the odd one, so the two machines of a
    // pair do not displace each other on their common input.
    return mChannel % 2 == 0 ? CFrFeatureImageStoreInput::kEvenChannel : CFrFeatureImageStoreInput::kOddChannel;
}

int32_t CImageStoreMachine::open() {
    mOutput.setAttachedMachine(this);
    mInput.setMachine(inputSlot(), this);
    mConnected.store(true, std::memory_order_relaxed);
    return 1;
}

int32_t CImageStoreMachine::close() {
    // The output is detached only while it still points here, so a late close, such as the one
    // from the destructor, does not cut off another machine attached since.
    if (mOutput.getAttachedMachine() == this) mOutput.setAttachedMachine(nullptr);
    mInput.setMachine(inputSlot(), nullptr);
    mConnected.store(false, std::memory_order_relaxed);
    return 0;
}

int32_t CImageStoreMachine::refreshStatus() {
    mOutput.refreshMachineTransport();
    return 0;
}

int32_t CImageStoreMachine::refreshClipList() {
    // Without a current item no label is sent.
    if (const CListItemImage* item = mOutput.currentItem())
        mOutput.updateMachineLabel(CacheManager::imageNumberText(*item));
    return 0;
}

// ---- transport ----

template <class Op>
int32_t CImageStoreMachine::gated(Op&& op) {
    // In transport mode 0 the operation is dropped, not queued, and the output is asked to refresh
    // its transport instead. The result is 0 either way, so a caller cannot tell from it whether
    // the command was carried out.
    if (mOutput.getTransportMode().get() == 0)
        refreshStatus();
    else
        op();
    return 0;
}

int32_t CImageStoreMachine::varPlay(float speed) {
    return gated([&] { mOutput.machinePlay(speed); });
}
int32_t CImageStoreMachine::play() {
    return gated([&] { mOutput.machinePlay(100.0f); });
}
int32_t CImageStoreMachine::shuttle(float speed) {
    return gated([&] { mOutput.machineShuttle(speed); });
}
int32_t CImageStoreMachine::stop() {
    return gated([&] { mOutput.machineStop(); });
}
int32_t CImageStoreMachine::rewind() {
    // Speeds are on the scale where play() is 100, so this is ten times play speed, backwards.
    return gated([&] { mOutput.machinePlay(-1000.0f); });
}
int32_t CImageStoreMachine::fastForward() {
    return gated([&] { mOutput.machinePlay(1000.0f); });
}
int32_t CImageStoreMachine::jogReverse() {
    return gated([&] { mOutput.stepFrames(-1.0f); });
}
int32_t CImageStoreMachine::jogForward() {
    return gated([&] { mOutput.stepFrames(1.0f); });
}

int32_t CImageStoreMachine::setRecordDuration(uint32_t frames) {
    // The length goes to the input before the grab is requested. It is not gated, so it stays set
    // even when record() ends in a mere status refresh.
    presetRecordDuration(frames);
    return record();
}

int32_t CImageStoreMachine::record() {
    return gated([&] { mInput.requestGrab(); });
}

int32_t CImageStoreMachine::presetRecordDuration(uint32_t frames) {
    mInput.setClipLength(fieldsOf(frames));
    return 0;
}

int32_t CImageStoreMachine::setLoopMode(bool on) {
    if (on)
        mOutput.loopOn();
    else
        mOutput.loopOff();
    return 0;
}

void CImageStoreMachine::setMachineState(uint32_t state) {
    const CListItemImage* item = mOutput.currentItem();
    // Item number 0 counts as no image, just like a missing item; the given state is then replaced
    // by 16 whatever it was.
    CSourceMachineBase::setMachineState(!item || item->mItemNumber == 0 ? kModeNoStill : state);
}

void CImageStoreMachine::reportRecordState(uint32_t state) {
    // Only an output that still shows the record code is put to stop, so the end of a recording
    // does not halt an output that has gone on to another mode.
    if (state == 1)
        mOutput.setTransportMode(CFrFeatureImageStoreOutput::kModeRecord);
    else if (mOutput.getRawTransportCode() == CFrFeatureImageStoreOutput::kModeRecord)
        mOutput.setTransportMode(CFrFeatureImageStoreOutput::kModeStop);
}

// ---- messages ----

void CImageStoreMachine::registerWithPool() {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 1;
    msg.mTargetDID = CDeviceID(kDIDSystem, 9, 0, 0);
    // The pool takes the object as the base it drives.
    msg.mCustomData = static_cast<CSourceMachineBase*>(this);
    msg.mCustomDataType = kTypeObject;
    msg.mArg[0] = kPoolMachineKind;
    // The pool gets the channel counted from 1: channel 0 registers as 1 and channel 5 as 6.
    msg.mArg[3] = uint32_t(mChannel) + 1;
    msg.mArgType = kMsgArgTypeRequest;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    mLinks.deliver(msg);
    // The loop state follows the registration; a pass count other than 0 counts as looping.
    reportLoopMode(mOutput.getLoopPassCount() != 0);
}

// A cursor of one suite's list means nothing in the other's.
void CImageStoreMachine::reportSuiteAssignment(bool assigned) {
    // The key is dropped on assignment and release alike, so the next browse starts from the image
    // the output shows.
    mCursorKey.store(0, std::memory_order_relaxed);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = assigned ? kChannelAssigned : kChannelReleased;
    msg.mTargetDID = CDeviceID(kDIDMachineControl, 0, 0);
    msg.mSenderDID = mOutput.getDID();
    // The notice carries the owning logical machine, not this object as in registerWithPool.
    msg.mCustomData = getOwner();
    msg.mCustomDataType = kTypeObject;
    msg.mArg[1] = getGangId();
    msg.mArgType = kMsgArgTypeRequest;
    msg.mResolveTarget = 1;
    mLinks.deliver(msg);
}

// ---- the cache ----

std::optional<CListItemImage> CImageStoreMachine::request(int16_t action, uint32_t number) {
    CacheManager* cache = mLinks.cacheManager(uint32_t(mOutput.getSuite()));
    if (!cache) return std::nullopt;
    CFrameMsg msg;
    CListItemImage buffer;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mTargetDID = cache->getDID();
    msg.mSenderDID = CDeviceID(kDIDNoneValue);
    msg.mCustomAction = action;
    msg.mArg[0] = number;
    msg.mArgType = 3;
    msg.mCustomData = &buffer;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    // Success alone is not enough: the item counts only if the reply points back at the buffer
    // handed in. An untouched buffer would otherwise pass for an image.
    if (mLinks.deliver(msg) != kIOCSuccess || msg.mReturnData != &buffer) return std::nullopt;
    return buffer;
}

// A missing cache and a failed delivery both read as 0, the same as an empty list.
uint16_t CImageStoreMachine::requestCount() {
    CacheManager* cache = mLinks.cacheManager(uint32_t(mOutput.getSuite()));
    if (!cache) return 0;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mTargetDID = cache->getDID();
    msg.mSenderDID = CDeviceID(kDIDNoneValue);
    msg.mCustomAction = kCacheCount;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    return mLinks.deliver(msg) == kIOCSuccess ? uint16_t(msg.mArg[0]) : 0;
}

uint16_t CImageStoreMachine::clipCount() { return requestCount(); }

std::optional<CListItemImage> CImageStoreMachine::cursorItem() {
    const uint32_t key = mCursorKey.load(std::memory_order_relaxed);
    if (key == 0) return std::nullopt;
    CacheManager* cache = mLinks.cacheManager(uint32_t(mOutput.getSuite()));
    CListItemImage item;
    if (cache && cache->copyImageByKey(key, item)) return item;
    uint32_t expected = key;
    // The exchange clears the cursor only if it still holds the key looked up above, so a cursor
    // that another thread has set meanwhile survives.
    mCursorKey.compare_exchange_strong(expected, 0, std::memory_order_relaxed);
    return std::nullopt;
}

void CImageStoreMachine::setCursor(const CListItemImage& item, uint16_t index) {
    mCursorKey.store(item.getKey(), std::memory_order_relaxed);
    mBrowseIndex.store(index, std::memory_order_relaxed);
}

// Walks the list from its first image, asking for each next one by the number of the last. With
// images 2, 7 and 9 cached, a text starting with the number text of 7 gives position 2. The
// position is written only on a match.
std::optional<CListItemImage> CImageStoreMachine::findClip(const std::string& text, uint16_t& position) {
    const uint16_t count = requestCount();
    std::optional<CListItemImage> item = count != 0 ? request(kCacheFirst, 0) : std::nullopt;
    for (uint16_t n = 1; item && n <= count; ++n) {
        if (sameClip(CacheManager::imageNumberText(*item), text)) {
            position = n;
            return item;
        }
        // The count bounds the walk, and no request is made past the last image.
        if (n < count) item = request(kCacheNext, item->mItemNumber);
    }
    return std::nullopt;
}

std::string CImageStoreMachine::browse(bool next) {
    std::optional<CListItemImage> start = cursorItem();
    // Only the number of the output's item is read: panels and the field
    // write the item under the output's lock, and its cached copy has the rest.
    const CListItemImage* current = start ? nullptr : mOutput.currentItem();
    // Without a cursor the browse starts at the shown image. If the cache does not have it, only
    // its number is known and the browse index stays as it was.
    if (const uint32_t shown = current ? current->mItemNumber : 0) {
        start.emplace();
        start->mItemNumber = shown;
        uint16_t position = 0;
        if (std::optional<CListItemImage> cached = findClip(CacheManager::imageNumberText(*start), position)) {
            start = cached;
            mBrowseIndex.store(position, std::memory_order_relaxed);
        }
    }
    // Number 0 asks the cache for a neighbour of no image; this is the start when there is neither
    // a cursor nor a shown image.
    const uint32_t number = start ? start->mItemNumber : 0;
    const std::string standing = number == 0 ? kNoStill : displayName(*start);
    const std::optional<CListItemImage> step = request(next ? kCacheNext : kCachePrevious, number);
    if (!step) return standing;
    const uint16_t index = getBrowseIndex();
    // The index stops the browse at both ends, whatever neighbour the cache returned. At index 3
    // of 3, next gives the standing name again and the cursor stays; at index 1, previous does the
    // same.
    if (next && index < requestCount()) {
        setCursor(*step, uint16_t(index + 1));
        return displayName(*step);
    }
    if (!next && index > 1) {
        setCursor(*step, uint16_t(index - 1));
        return displayName(*step);
    }
    return standing;
}

std::string CImageStoreMachine::nextClipName() { return browse(true); }
std::string CImageStoreMachine::previousClipName() { return browse(false); }

// ---- cue and clip text ----

int32_t CImageStoreMachine::loadClip(const char* name) {
    const std::optional<CListItemImage> cursor = cursorItem();
    // Only the image under the cursor can be cued. A null name is compared as an empty text, and a
    // mismatch also returns 0, with nothing set.
    if (!cursor || !sameClip(name ? name : "", CacheManager::imageNumberText(*cursor))) return 0;
    CPISetData data(kPIDStillStoreDisplayImageID, mOutput.getDID().getIDValue(), kSetCmdAbs, true);
    data.setUInt32(cursor->mItemNumber);
    mOutput.applyOwnSet(data);
    // Cued, to the panel side of an active channel.
    if (CMachineStatusListener* listener = getStatusListener())
        if (mOwner && channelActive()) listener->cueStatusReport(0, mOutput.getRawTransportCode(), 1);
    return 0;
}

void CImageStoreMachine::showClipText(const CImageStoreMachineLabel& label) {
    // The listener gets every label, before the checks below that only concern the cursor.
    if (CMachineStatusListener* listener = getStatusListener())
        listener->clipStatusReport(getGangId(), label.text.c_str(), label.flagA, label.flagB, label.transportMode,
                                   uint16_t(label.position));
    if (label.displayImage == 0) return;
    if ((label.transportMode == 0 || label.transportMode == kModeNoStill) && label.position == 0) return;
    {
        std::lock_guard<std::mutex> lock(mClipNameLock);
        // A repeated text ends here, so the cache is not walked again and a cursor moved by
        // browsing since is kept. The lock covers just the name and is released before the cache
        // requests go out.
        if (label.text == mCurrentClipName) return;
        mCurrentClipName = label.text;
    }
    uint16_t position = 0;
    const std::optional<CListItemImage> found = findClip(label.text, position);
    if (!found) {
        // An image that is not cached is reported as a blank name, and the cursor stays where it
        // was.
        reportCurrentClipName(" ");
        return;
    }
    setCursor(*found, position);
    reportCurrentClipName(displayName(*found).c_str());
}
