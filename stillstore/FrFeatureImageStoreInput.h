// The record input of a still-store channel pair: the capture settings that
// panels set, the grab and monitor state machine stepped once per field, the
// pair's input record of the image-store link, and the pair's shared image
// item, kept so that the suite's cache manager always knows the image being
// captured. The source grabbed is chosen on the pair's input bus; the input
// stores that bus's fill lists in the NV files on the bus's behalf.
//
// Threads: the field step and the record fill run on the field task; sets,
// events and messages on the panel scheduler (NV saves and loads on the file
// task). The capture request is the hand-over: panels and machines write
// it, the field step reads it once a field and clears it when a clip
// completes. The shared item has one writer, the field task: what panels
// change of it (the components, a store as N) waits in a word or, for the
// store's name, under a small lock that the field only tries, and is applied
// at the start of the next field step. Parameters and the words both sides
// read are relaxed atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/ParamTypes.h"
#include "nv/ListItemsJobs.h"

class CacheManager;
class CFrFeatureAuxVVKBus;
class CImageStoreInputRecord;

// A channel machine as the input tells it of its record state: 0 idle, 1
// monitoring or grabbing, 2 recording after a cache clear.
class CImageStoreInputMachine {
public:
    virtual void reportRecordState(uint32_t state) = 0;

protected:
    CImageStoreInputMachine() = default;
    ~CImageStoreInputMachine() = default;
};

// The video of the current field as the input records it.
struct CImageStoreInputVideo {
    int32_t standard = 2;     // 0 525, 1 625, 2 720, 3 1080
    uint32_t scan = 0;        // 0 progressive, 1 interlaced, 2 segmented frame
    int32_t frameRate = 60;   // the integer frame rate
    bool fieldBit = false;    // interlaced and the genlock's second field
    bool interlaced() const { return scan == 1; }
};

// What the input reaches outside itself; the tree's by default, a test's
// own otherwise.
class CImageStoreInputLinks {
public:
    virtual ~CImageStoreInputLinks() = default;
    // Suite 0 or 1 (the input asks with no other).
    virtual CacheManager* cacheManager(uint32_t suite) = 0;
    // Once a field on the field task, and at construction.
    virtual CImageStoreInputVideo video() = 0;
    // 0 525, 1 625, 2 720, 3 1080; asked on the panel scheduler.
    virtual int32_t videoStandard() = 0;
    virtual bool isAspect16x9() = 0;
    // Source 1 to 146; false for any other.
    virtual bool sourceShaped(uint16_t source) = 0;
    virtual bool sourceHasKeyType(uint16_t source) = 0;

    static CImageStoreInputLinks& resources();
};

class CFrFeatureImageStoreInput : public CFrFeatureXmlBase {
public:
    using CFrFeatureBase::mDID;
    static constexpr int32_t kNoSuite = 2;
    // Record status.
    static constexpr uint32_t kStatusIdle = 0, kStatusRecording = 1, kStatusMonitoring = 2, kStatusGrabbing = 3;
    // Capture request.
    static constexpr uint32_t kRequestNone = 0, kRequestGrab = 1, kRequestClearAndRecord = 2, kRequestMonitor = 3;
    // Events.
    static constexpr uint16_t kEventStop = 1250, kEventGrab = 1251, kEventMonitor = 1252, kEventStoreAs = 1254;
    // Fields the record input holds back after a store.
    static constexpr uint32_t kStoreCountdown = 6;
    static constexpr uint32_t kMaxImageNumber = 9999;
    enum MachineSlot { kEvenChannel = 0, kOddChannel = 1 };

    // did: kDIDStillStoreInput (store, 1); fid: tier 2 under the pair;
    // registry: the pair's. The bus is a member of the pair made after the
    // input: the constructor does not touch it (shaped starts 0). links:
    // null for the tree's.
    CFrFeatureImageStoreInput(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                              CFrFeatureAuxVVKBus& inputBus, CListItemImage& sharedItem,
                              CImageStoreInputLinks* links = nullptr);
    ~CFrFeatureImageStoreInput() override;
    CFrFeatureImageStoreInput(const CFrFeatureImageStoreInput&) = delete;
    CFrFeatureImageStoreInput& operator=(const CFrFeatureImageStoreInput&) = delete;

    // ---- the field task ----
    void fieldStep();
    // After fieldStep.
    void fillInputRecord(CImageStoreInputRecord& record);

    // ---- the pair's, the machines' and the cache-back recorder's ----
    void requestMonitor();
    void cancelMonitor();
    void requestGrab();
    void requestClearAndRecord();
    void setClipLength(uint16_t fields);
    uint32_t getFieldCounter() const;
    // The just-stored image number and its length; true, and cleared, when
    // one is pending.
    bool takePendingItem(uint32_t& imageNumber, uint32_t& length);
    void assignSuite(int32_t suite);
    void releaseSuite();
    int32_t getAssignedSuite() const { return mSuite.load(std::memory_order_relaxed); }
    bool isUnassigned() const { return mUnassigned.load(std::memory_order_relaxed); }
    uint32_t getRecordStatus() const;
    uint32_t getCaptureRequest() const { return mRequest.load(std::memory_order_relaxed); }
    bool isCapturingVideo() const;
    bool isCapturingKey() const;
    // 0 normal, 1 swapped.
    uint32_t getSourceOrientation() const;
    uint32_t getCountdown() const { return mCountdown.load(std::memory_order_relaxed); }
    // The clip length in fields that grabs and items use (at least 2 on an
    // interlaced or segmented-frame standard, 1 on a progressive one).
    uint16_t effectiveClipLength() const;
    // 0 video only, 2 video and key, 1 video and audio, 3 all three.
    uint32_t componentsValue() const;

    // A channel machine on connect (null on disconnect).
    void setMachine(MachineSlot slot, CImageStoreInputMachine* machine);

    // ---- panels and messages ----
    uint32_t deliver(CFrameMsg& msg) override;
    // 1, 3 to 9, 12 to 15, 17, 18, 20; any other "::processMsg() called with
    // un-supported optype." and 7.
    uint32_t processMsg(CFrameMsg& msg) override;
    // Every case answers 0.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    // Events 1250 to 1252 and 1254; others are ignored.
    void enjoyEvent(CpiEventData* eventData) override;
    // The input bus's fill lists under the element.
    void writeXml(CNVXmlNodeRef element) override;
    void readXml(CNVXmlNodeRef element) override;

    // ---- parameters ----
    CParamState& getRecordStatusParam() { return mRecordStatus; }
    CParamState& getSourceOrientationParam() { return mSourceOrientation; }
    CParamUInt16& getClipLengthParam() { return mClipLength; }
    CParamBool& getCaptureVideoParam() { return mCaptureVideo; }
    CParamBool& getCaptureKeyParam() { return mCaptureKey; }
    CParamBool& getCaptureAudioParam() { return mCaptureAudio; }
    CParamState& getFenceSizeParam() { return mFenceSize; }
    CParamScreenUnit& getPosnVertParam() { return mPosnVert; }
    CParamScreenUnit& getPosnHorizParam() { return mPosnHoriz; }
    CParamUInt16& getRecordedClipLengthParam() { return mRecordedClipLength; }

private:
    // The suite's cache manager; none, unasked, while no suite is assigned.
    CacheManager* cacheManager();
    // The state handlers of the field step.
    void stepIdle(uint32_t request);
    void stepCapturing(uint32_t request);
    void stepMonitoring(uint32_t request);
    // False, with the field counter 0, in an interlaced field whose
    // field-identity bit is clear: the capture starts a field later.
    bool startOfFrame();
    // The status, with the field counter 1.
    void enterStatus(uint32_t status);
    // Refresh, clear the cache and record into a new image from the next
    // start of frame; nothing without a cache.
    void beginClearAndRecord();
    // The shaped flag of the bus's selected source.
    bool sourceShaped();
    // Stores the capture of n fields and hands it to the pair.
    void storeGrab(uint32_t fields);
    // The item's capture settings and clip, as before a new capture.
    void refreshItem(bool shaped);
    // Components, line rate, frame rate, fence and length (the clip length).
    void writeCaptureSettings();
    // Every field written counts a change of the item.
    template <class T, class V>
    void setItemField(T& field, V value);
    // What panels changed of the item since the last field, applied on the
    // field task: the components, and a store as N (event 1254).
    void applyPanelChanges();
    void storeAs(uint32_t number, const char* name);
    // The source the key check looks at, then the bus's no-key flag.
    void checkBusKey();
    void reportToMachines(uint32_t status);
    // Brings both positions within the fence's window.
    void clampPositions();
    uint16_t applySet(CPISetData* setData, bool relative);
    uint32_t processCustomAction(CFrameMsg& msg);
    uint32_t processSuiteAssignment(CFrameMsg& msg);
    uint32_t processIOCReady(CFrameMsg& msg);
    uint32_t processNVSave(CFrameMsg& msg);
    uint32_t processNVLoad(CFrameMsg& msg, bool fromUserFile);
    template <class Visit>
    void forEachParam(Visit&& visit);

    CImageStoreInputLinks& mLinks;
    ObjMap& mRegistry;
    CFrFeatureAuxVVKBus& mInputBus;
    CListItemImage& mItem;
    std::atomic<int32_t> mSuite{kNoSuite};
    std::atomic<bool> mUnassigned{true};

    CParamState mRecordStatus;
    CParamState mSourceOrientation;
    CParamUInt16 mClipLength;
    CParamBool mCaptureVideo;
    CParamBool mCaptureKey;
    CParamBool mCaptureAudio;
    CParamState mFenceSize;
    CParamScreenUnit mPosnVert;
    CParamScreenUnit mPosnHoriz;
    CParamUInt16 mRecordedClipLength;

    // The field task's view of the current field.
    CImageStoreInputVideo mVideo;
    std::atomic<uint32_t> mScan{0};
    std::atomic<uint32_t> mFieldCounter{0};
    std::atomic<uint32_t> mCountdown{0};
    std::atomic<bool> mLoadedFromFile{false};
    std::atomic<uint32_t> mRequest{kRequestNone};
    std::atomic<CImageStoreInputMachine*> mMachines[2] = {};
    std::atomic<uint32_t> mPendingItem{0};
    std::atomic<int32_t> mPendingLength{0};

    // Panel changes waiting for the field task. A store as N: the number
    // (kStoreAsCurrent for the item's own), its name, and the request it
    // stopped when the number was the item's (reset then only if no newer
    // request came).
    static constexpr uint32_t kStoreAsNone = 0xFFFFFFFFu, kStoreAsCurrent = 0;
    std::atomic<bool> mComponentsChanged{false};
    std::mutex mStoreAsLock;
    uint32_t mStoreAsNumber = kStoreAsNone;
    uint32_t mStoreAsRequest = kRequestNone;
    std::string mStoreAsName;
    std::string mStoreAsTaken;
};
