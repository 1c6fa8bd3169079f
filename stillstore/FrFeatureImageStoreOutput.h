// One playback channel of the still store: which cached image is on air and
// which is preset, the play position, speed and transport, marks and loops,
// crop and position of the picture, the mask, key and unloaded colours, and
// the output status (its own image, the record input, the archive cycle, or
// slaved to the pair's other output in video-key mode). Its parameters live
// in the pair's registry; it answers panel sets and events, is assigned to
// a suite with its pair, and keeps an E-MEM sublevel (tier 1).
//
// Threads: sets, events and suite messages on the panel scheduler, the
// machine operations on the machine-control threads, the field step and
// layer record on the field task. Parameter values are relaxed atomics, and
// so are the few words both sides read (suite, hold count, loop pass count,
// the raw transport code, the archive item shown, the attached machine).
// The loaded item and the archive item are records of many words and a
// text, written by panel sets and by the field step alike: the item lock
// guards them. Sets, events, suite release and a machine's step take it;
// the field takes it only when it is free (tryHoldForField), so a field
// never waits for a panel. With the lock held the output calls its attached
// machine and its suite's cache manager (whose list lock comes after it).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/EMemSublevel.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"
#include "nv/ListItemsJobs.h"
#include "stillstore/ImageStoreArchiveCursor.h"
#include "stillstore/ImageStoreOutputLinks.h"
#include "transitions/TransitionElements.h"

class CImageStoreLayerRecord;

// A register Int16 leaf with a name of its own (the parameters without PID
// name themselves), counted as the State leaf.
class CStillStoreRegInt16 : public CRegParamShort {
public:
    CStillStoreRegInt16(uint16_t pid, const char* name, bool readOnly, int16_t def, int16_t minimum, int16_t maximum);
};

// A register bool, counted; read-only where panels only see it.
class CStillStoreRegBool : public CRegParamBool {
public:
    CStillStoreRegBool(uint16_t pid, bool readOnly, bool def);
};

// An interpolated register screen unit with its name.
class CStillStoreRegScreenUnit : public CRegIntrpParamScreenUnit {
public:
    CStillStoreRegScreenUnit(uint16_t pid, const char* name, float def, float minimum, float maximum);
};

class CFrFeatureImageStoreOutput : public CSublevelFeatureIface, public CFrFeatureBase {
public:
    using CFrFeatureBase::mDID;
    static constexpr const char* kNoStill = "* NO STILL *";
    static constexpr uint16_t kSublevelTier = 1;
    static constexpr uint16_t kLevelKind = 3;
    static constexpr int32_t kNoSuite = 2;
    // Output status.
    static constexpr int16_t kStatusOwn = 0, kStatusE2E = 1, kStatusArchive = 2, kStatusSlavedOwn = 3,
                             kStatusSlavedKey = 4;
    // Transport codes the output acts on, the machine's record code, and
    // the flagged codes of the machine operations.
    static constexpr uint16_t kModePlay = 1, kModeStop = 2, kModeMarks = 4, kModeMarksToo = 8, kModeRecord = 0x20;
    static constexpr uint16_t kFlagOtherSpeed = 0x1000, kFlagShuttle = 0x2000, kFlagBackwards = 0x8000;
    // Events.
    static constexpr uint16_t kEventGotoStart = 1260, kEventReverse = 1261, kEventStop = 1262, kEventPlay = 1263,
                              kEventGotoEnd = 1264, kEventTake = 1265, kEventTakeToo = 1266, kEventCentre = 1267,
                              kEventCropPicture = 1268, kEventCropRaster = 1269;

    // did: kDIDStillStoreOutput (store number bits 0-3, output 1 or 2 bits
    // 4-7); registry: the pair's, which holds the parameters, the event
    // entry and the sublevel's; e2e: the pair's
    // shared image item (the record input's); links: null for the tree's.
    CFrFeatureImageStoreOutput(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CListItemImage* e2e,
                               CImageStoreOutputLinks* links = nullptr);
    ~CFrFeatureImageStoreOutput() override;
    CFrFeatureImageStoreOutput(const CFrFeatureImageStoreOutput&) = delete;
    CFrFeatureImageStoreOutput& operator=(const CFrFeatureImageStoreOutput&) = delete;

    // Tier 1 is the sublevel.
    uint32_t deliver(CFrameMsg& msg) override;
    // 1, 3 to 8, 17, 18, 20 (the sublevel first); any other type
    // "::processMsg() called with un-supported optype." and 7.
    uint32_t processMsg(CFrameMsg& msg) override;
    // A set applied as a panel's is, by the parameter's own set operation
    // under the item lock: the channel machine's cue and the cache-back
    // recorder's status set.
    uint32_t applyOwnSet(CPISetData& data) { return applySet(data, getDID().getIDValue(), -1); }
    // Every case answers 0.
    uint16_t setAbs(CPISetData* setData) override;
    uint16_t setRel(CPISetData* setData) override;
    // Events 1260 to 1269; others are ignored.
    void enjoyEvent(CpiEventData* eventData) override;

    // ---- identity ----
    uint32_t getStoreNumber() const { return mStoreNumber; }
    uint32_t getOutputNumber() const { return mOutputNumber; }
    // 1 to 6.
    int getChannel() const { return channelOf(mStoreNumber, mOutputNumber); }
    // The channel of the logical store of the pair: 1 to 6.
    int getLogicalChannel() const;
    uint16_t getSourceNumber() const { return uint16_t(140 + getChannel()); }
    static int channelOf(uint32_t store, uint32_t output);

    // ---- suites ----
    void suiteAssign(int32_t suite);
    void suiteRelease();
    int32_t getSuite() const { return mSuite.load(std::memory_order_relaxed); }
    bool isUnassigned() const { return mUnassigned.load(std::memory_order_relaxed); }

    // ---- images (also the channel machine's, the archive's and the
    // cache-back recorder's) ----
    // By status: the loaded item (0, 3; 1 while the hold count runs), the
    // E2E item (1), the archive item (2, none before the cursor has one);
    // none in status 4 and any other.
    CListItemImage* currentItem();
    void loadImage(uint32_t number);
    void takeItem(const CListItemImage* item);
    void showNoStill();
    void setPreset(uint32_t number);
    void clearPreset();
    void takePreset();
    // The code goes to the attached machine as given and is kept as the
    // raw code; the transport mode parameter takes its base action.
    void setTransportMode(uint16_t code);
    // The low four bits; the record code shows as stop.
    static int16_t baseAction(uint16_t code);
    void notifyLoopState();
    void cueToStart();
    void gotoFrame(float field);
    void onSpeedChange();
    void updateMachineLabel(const std::string& text);
    void cropToPicture();
    void cropToRaster();
    void centrePosition();

    // ---- the field (the pair, on the field task, holding the item lock) ----
    // Empty when a panel or machine holds the lock: the output sits this
    // field out.
    std::unique_lock<std::mutex> tryHoldForField() { return std::unique_lock<std::mutex>(mItemLock, std::try_to_lock); }
    // frame: the record input's field counter.
    void fieldStep(uint32_t frame);
    void writeLayerRecord(CImageStoreLayerRecord& record, bool keyFill);
    void followInput(uint32_t frame);
    void fieldPlay();
    void playStep(float low, float high);
    void loopPlay();
    int16_t effectiveFreezeMode(bool interlaced) const;
    // The field of the current item shown (status other than 1).
    uint32_t displayField(const CImageStoreFieldVideo& video);

    // ---- the pair's operations ----
    void leaveE2E(uint32_t number, uint16_t length);
    void setSlavedOwn() { mOutputStatus.set(kStatusSlavedOwn); }
    void setSlavedKey() { mOutputStatus.set(kStatusSlavedKey); }
    void leaveSlavedOwn();
    void leaveSlavedKey();
    // Stops first.
    void setVideoKeyMode(bool on);
    // A whole frame with an interlaced standard (bit 0 cleared).
    void setKeyOffset(int16_t offset);

    // ---- the channel machine's operations (machine-control threads) ----
    void machineStop();
    // Percent: 100 plays (1), others add the other-speed flag, backwards the
    // backwards flag (-100 without the other-speed flag).
    void machinePlay(float speed);
    void machineShuttle(float speed);
    // Stops, then moves by delta fields within the current item.
    void stepFrames(float delta);
    void loopOn();
    void loopOff();
    void refreshMachineTransport();

    // ---- the attached channel machine ----
    void setAttachedMachine(CImageStoreOutputMachine* machine) { mMachine.store(machine); }
    CImageStoreOutputMachine* getAttachedMachine() const { return mMachine.load(); }

    // ---- E-MEM registers ----
    // Each operation goes to the register parameters in register order, the
    // display image first: a load it causes takes the freeze mode, marks,
    // loops and E-MEM play from the item, and the register's values then
    // apply over them. A load holds the item lock (the field step reads the
    // loaded item); the rest are parameter values.
    // An effect step; on a keyframe it reloads the image and, with E-MEM
    // play on, starts playing from mark begin at 100.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    // Reloads the image (no still when it is gone), cues to mark begin and,
    // with E-MEM play on, plays at 100.
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    // Clear modes 0, 1, 2 and 5 only; the crop factory defaults follow the
    // current standard first. Video-key mode, marks and loops stay out.
    void workingBuffer(int mode) override;
    // "RegParam" and "RegIntrp" elements of the target register, in
    // register order.
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    // Whether an effect step lands on a keyframe: the switch or cut of a
    // dissolve, or a timeline step on a keyframe.
    static bool landsOnKeyframe(const CEMemRecallRequest& request);
    CEMemSublevel* getSublevel() override { return &mSublevel; }
    uint16_t getSublevelType() override { return kLevelKind; }
    uint16_t getSublevelInstance() override { return uint16_t(getLogicalChannel()); }
    // "ISChannel " and the logical channel number.
    void getLabel(std::string& label) override { label = "ISChannel " + std::to_string(getLogicalChannel()); }
    ObjMap& getOwnerRegistry() const { return mRegistry; }
    CEMemSublevelKfsByMap& getOutputSublevel() { return mSublevel; }

    // ---- state ----
    CListItemImage& getLoadedItem() { return mLoaded; }
    CListItemImage* getArchiveItem() const { return mArchive.load(std::memory_order_relaxed); }
    CImageStoreArchiveCursor& getArchiveCursor() { return mCursor; }
    int16_t getLoopPassCount() const { return mLoopPassCount.load(std::memory_order_relaxed); }
    int16_t getE2EHoldCount() const { return mE2EHoldCount.load(std::memory_order_relaxed); }
    bool isVideoKeyMode() const { return mVideoKeyMode.get(); }
    bool isNormalSpeed() const { return mNormalSpeed.load(std::memory_order_relaxed); }
    // The last transport code given, flags and all (the channel machine
    // compares it with its record code).
    uint16_t getRawTransportCode() const { return mRawTransportCode.load(std::memory_order_relaxed); }

    CParamInt16& getArchiveCycleCount() { return mArchiveCycleCount; }
    CParamState& getOutputStatus() { return mOutputStatus; }
    CParamBool& getMute() { return mMute; }
    CParamBool& getSourceOnAir() { return mSourceOnAir; }
    CParamUInt16& getMonitorDelay() { return mMonitorDelay; }
    CParamInt16& getSpeed() { return mSpeed; }
    CParamBool& getMarksDisabled() { return mMarksDisabled; }
    CRegParamU32Leaf& getDisplayImage() { return mDisplayImage; }
    CParamUInt32& getPresetImage() { return mPresetImage; }
    CStillStoreRegInt16& getEmemFreeze() { return mEmemFreeze; }
    CStillStoreRegBool& getVideoKeyModeParam() { return mVideoKeyMode; }
    // 0 right, 1 left, 2 top, 3 bottom.
    CStillStoreRegScreenUnit& getCrop(int edge);
    CStillStoreRegInt16& getMask(int component) { return *mMask[component % 3]; }
    CStillStoreRegInt16& getKey(int component) { return *mKeyColour[component % 3]; }
    CStillStoreRegInt16& getUnloaded(int component) { return *mUnloaded[component % 3]; }
    CStillStoreRegScreenUnit& getPosnVert() { return mPosnVert; }
    CStillStoreRegScreenUnit& getPosnHoriz() { return mPosnHoriz; }
    CParamBool& getSourcesShaped() { return mSourcesShaped; }
    CStillStoreRegBool& getEmemPlay() { return mEmemPlay; }
    CStillStoreRegBool& getCued() { return mCued; }
    CParamState& getTransportMode() { return mTransportMode; }
    CParamFloat& getPosition() { return mPosition; }
    CStillStoreRegInt16& getMarkBegin() { return mMarkBegin; }
    CStillStoreRegInt16& getMarkEnd() { return mMarkEnd; }
    CStillStoreRegInt16& getLoopFrom() { return mLoopFrom; }
    CStillStoreRegInt16& getLoopTo() { return mLoopTo; }
    CStillStoreRegInt16& getLoopCount() { return mLoopCount; }
    CParamInt16& getKeyOffset() { return mKeyOffset; }

private:
    template <class Visit>
    void forEachRegistered(Visit&& visit);
    // The parameter a set of the PID applies itself to; null for the PIDs
    // that the output handles or ignores.
    CParam* plainSetTarget(uint16_t pid, bool relative);
    void limitPositionToItem(const CListItemImage& item);
    // A machine's speed in percent: NaN counts as 0, the rest through the
    // speed's range.
    void setMachineSpeed(float speed);
    // The set case of processMsg, by the delivered target.
    uint32_t applySet(CPISetData& data, uint32_t target, int16_t cpid);
    float lowEnd(float low) const;
    void leaveArchive();
    void setCropDefaults(int32_t standard, bool wide);
    // The factory defaults alone; any standard other than 1 to 3 as 525.
    void setCropFactoryDefaults(int32_t standard, bool wide);
    // After a register operation changed the display image's value.
    void reloadIfChanged(uint32_t before);
    // The register parameters first to last (0 to 23) in register order:
    // 0 display image, 1 freeze, 2 video-key mode, 3 to 8 crop and position,
    // 9 to 17 the colours, 18 to 22 marks and loops, 23 E-MEM play.
    template <class Op>
    void forEachRegisterParam(int first, int last, Op&& op);
    void setCrops(float h, float v, bool asDefault);
    uint32_t processIOCReady(CFrameMsg& msg);
    void announceToMachineControl();

    CImageStoreOutputLinks& mLinks;
    ObjMap& mRegistry;
    CEMemSublevelKfsByMap mSublevel;
    std::atomic<int32_t> mSuite{0};
    std::atomic<bool> mUnassigned{true};
    uint32_t mOutputNumber;
    uint32_t mStoreNumber;
    CListItemImage mLoaded;
    std::atomic<CListItemImage*> mArchive{nullptr};
    CListItemImage* mE2E;

    CParamInt16 mArchiveCycleCount;
    CParamState mOutputStatus;
    CParamBool mMute;
    CParamBool mSourceOnAir;
    CParamUInt16 mMonitorDelay;
    CParamInt16 mSpeed;
    CParamBool mMarksDisabled;
    CRegParamU32Leaf mDisplayImage;
    CParamUInt32 mPresetImage;
    CStillStoreRegInt16 mEmemFreeze;
    CStillStoreRegBool mVideoKeyMode;
    CStillStoreRegScreenUnit mCropRight;
    CStillStoreRegScreenUnit mCropLeft;
    CStillStoreRegScreenUnit mCropTop;
    CStillStoreRegScreenUnit mCropBottom;
    CStillStoreRegInt16 mMaskY, mMaskCb, mMaskCr;
    CStillStoreRegInt16 mKeyY, mKeyCb, mKeyCr;
    CStillStoreRegInt16 mUnloadedY, mUnloadedCb, mUnloadedCr;
    CStillStoreRegScreenUnit mPosnVert;
    CStillStoreRegScreenUnit mPosnHoriz;
    CParamBool mSourcesShaped;
    CStillStoreRegBool mEmemPlay;
    CStillStoreRegBool mCued;
    CParamState mTransportMode;
    CParamFloat mPosition;
    CStillStoreRegInt16 mMarkBegin, mMarkEnd, mLoopFrom, mLoopTo, mLoopCount;
    CParamInt16 mKeyOffset;
    CStillStoreRegInt16* const mMask[3] = {&mMaskY, &mMaskCb, &mMaskCr};
    CStillStoreRegInt16* const mKeyColour[3] = {&mKeyY, &mKeyCb, &mKeyCr};
    CStillStoreRegInt16* const mUnloaded[3] = {&mUnloadedY, &mUnloadedCb, &mUnloadedCr};

    std::atomic<int16_t> mLoopPassCount{0};
    std::atomic<int16_t> mE2EHoldCount{0};
    std::atomic<CImageStoreOutputMachine*> mMachine{nullptr};
    std::atomic<bool> mNormalSpeed{false};
    std::atomic<uint16_t> mRawTransportCode{kModeStop};
    std::mutex mItemLock;
    CImageStoreArchiveCursor mCursor;
    // The cache's answers are copied here before the output takes them.
    CListItemImage mLookup;
    CIOCMailBox* mChildren[2];
};
