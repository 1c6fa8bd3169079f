// The frame side of the image store's mailbox: the records that the
// still-store features fill every field, the command texts built from them
// and the store's reply parsed back into the suite records. One link for
// the program; the field task alone writes and reads it, after the three
// channel pairs of the same field have filled their records.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "nv/ListItemsJobs.h"

class CFiImageStoreIO;

// Video standards of the still store: 0 525, 1 625, 2 720, 3 1080; any other
// value is unknown. Field rasters in lines and pixels; 0 for an unknown one.
namespace imagestore {
constexpr int32_t kStandards = 4;
uint32_t fieldLines(int64_t standard);
uint32_t fieldPixels(int64_t standard);
}  // namespace imagestore

// The record input of one channel pair. At construction the area is the
// whole field raster of the standard and everything else is 0.
class CImageStoreInputRecord {
public:
    explicit CImageStoreInputRecord(int32_t standard = 2);
    virtual ~CImageStoreInputRecord() = default;

    int32_t mAge = 0;
    int32_t mStandard;
    int32_t mSuite = 0;  // 0-based; the text sends suite + 1
    uint32_t mImageNumber = 0;
    uint32_t mFieldIndex = 0;
    uint32_t mCountdown = 0;    // non-zero: the pair's slot is held back
    uint32_t mOrientation = 0;  // 0: video on the odd line, key on the even
    uint32_t mComponents = 0;   // bit 1: a key is recorded too
    uint32_t mCaptureMode = 0;  // not sent
    int32_t mArea[4];           // top, left, bottom, right
};

// One playback channel; its line is sent while the age is below 4.
class CImageStoreLayerRecord {
public:
    explicit CImageStoreLayerRecord(int32_t standard = 2);
    virtual ~CImageStoreLayerRecord() = default;

    enum Crop { kCropRight, kCropLeft, kCropTop, kCropBottom };

    int32_t mAge = 0;
    int32_t mStandard;
    int32_t mSuite = 0;
    uint32_t mImageNumber = 0;
    uint32_t mFieldIndex = 0;
    uint8_t mKey = 0;                          // non-zero: the key layer
    int32_t mPosition[4] = {0, 0, 540, 1920};  // top, left, bottom, right
    uint32_t mCrop[4] = {1920, 0, 0, 540};     // right, left, top, bottom (see Crop)
    uint32_t mMaskColour[3] = {512, 512, 512};    // Y, Cb, Cr
    uint32_t mBorderColour[3] = {512, 512, 512};  // Y, Cb, Cr
};

// A clip edit of a suite; code 0 is no edit. The text is built once, when
// the request is made.
class CImageStoreEditRequest {
public:
    CImageStoreEditRequest() { buildText(); }
    // The EDIT items of the code from the fields (empty for a code without
    // a text). Characters below 0x20 of the names are left out, so that a
    // name cannot add items or lines.
    void buildText();

    uint16_t mCode = 0;
    uint32_t mSource = 0;
    std::string mSourceName;
    uint16_t mMark = 0;
    uint32_t mTarget = 0;
    std::string mTargetName;
    std::string mText;
};

// A suite's share: its cache manager fills it each field, the reply parser
// writes the job's report.
class CImageStoreSuiteRecord {
public:
    CImageStoreSuiteRecord() { mJob.setKey(0); }
    virtual ~CImageStoreSuiteRecord() = default;

    uint32_t mMemoryModules = 0;  // suite 1's goes out as DIMM
    uint8_t mQueueFlag = 0;       // suite 1's holds back suite 2's job
    CEssenceJob mJob;             // the file path is text 0
    CImageStoreEditRequest mEdit;
};

class CImageStoreLinkState {
public:
    static constexpr size_t kInputs = 3;
    static constexpr size_t kLayers = 6;
    static constexpr size_t kSuites = 2;
    static constexpr size_t kSlots = 6;
    static constexpr size_t kSlotSize = 512;
    static constexpr uint32_t kPeriod = 99;
    static constexpr uint32_t kOptionsField = 24;
    static constexpr uint32_t kNetworkField = 42;

    CImageStoreLinkState();
    virtual ~CImageStoreLinkState() = default;

    // Interface 1's hardware address, IP address, gateway and mask.
    void readNetworkIdentity();
    // One field's request: the six texts, then (with an IO object) clear,
    // the slots and the post.
    void writeCommands(CFiImageStoreIO* io);
    // The store's reply into the suite records.
    void readReplies(CFiImageStoreIO* io);
    // The reply grammar over [text, text + size): sections stored in turn
    // until one breaks it. Allocates nothing beyond the records' own texts.
    void parseReply(const char* text, size_t size);

    static int32_t parseStandard(const char* word);
    static uint32_t parseParts(const char* word);

    // The slot texts of the last write (channel 1-3, jobs, edits, set-up).
    const char* slotText(size_t slot) const { return mSlots[slot]; }
    size_t slotLength(size_t slot) const { return mSlotLengths[slot]; }
    uint32_t lastMask() const { return mLastMask; }

    std::vector<CImageStoreInputRecord> mInputs;
    std::vector<CImageStoreLayerRecord> mLayers;
    std::vector<CImageStoreSuiteRecord> mSuites;
    uint8_t mHardwareAddress[6] = {};
    uint32_t mIPAddress[4] = {};
    uint32_t mSubnetMask[4] = {};
    uint32_t mGateway[4] = {};
    CVideoStandardTable mStandardTable;
    uint32_t mFieldCounter = 0;

private:
    class Cursor;
    void buildChannelSlot(size_t pair);
    void buildJobsSlot();
    void buildEditsSlot();
    void buildSetUpSlot(uint32_t reduced);
    bool readSuiteRecord(Cursor& in, CImageStoreSuiteRecord& record);

    char mSlots[kSlots][kSlotSize] = {};
    size_t mSlotLengths[kSlots] = {};
    uint32_t mLastMask = 0;
    std::string mReply;  // reserved once: the mailbox's reply area
};

class CImageStoreLink {
public:
    // Made on first use; registers with the IO object's hand-over, or sets
    // itself up at once when the IO object was configured before.
    static CImageStoreLink& instance();

    // The network identity, then ready; the argument is not used.
    void setUp(uint32_t unused);
    bool isReady() const { return mReady.load(std::memory_order_acquire); }
    // While ready, once per field on the field task, write then read.
    void writeField();
    void readField();

    CImageStoreLinkState& state() { return mState; }
    CImageStoreInputRecord& inputRecord(size_t pair) { return mState.mInputs.at(pair); }
    CImageStoreLayerRecord& layerRecord(size_t channel) { return mState.mLayers.at(channel); }
    CImageStoreSuiteRecord& suiteRecord(size_t suite) { return mState.mSuites.at(suite); }

private:
    CImageStoreLink() = default;
    CImageStoreLinkState mState;
    std::atomic<bool> mReady{false};
};
