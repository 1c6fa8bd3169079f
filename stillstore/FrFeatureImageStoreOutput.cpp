/*
 * Plays a cached still or clip on one output channel of a still store. Panel sets, events and the
 * channel machine choose the image and change speed, position and transport mode; fieldStep then
 * moves the position once a field, and writeLayerRecord turns the position, crops and colours into
 * the layer record. The output status decides through currentItem whether the output's own copy,
 * the shared input item or the archive item is on show. The own copy, mLoaded, is mirrored in the
 * mark, loop and freeze parameters, and playback reads the marks and loop points from those
 * parameters, so both have to change together. Sets, events, stepFrames and the end of a suite
 * release hold mItemLock, a plain mutex, so the methods they call must not take it again.
 */
#include "stillstore/FrFeatureImageStoreOutput.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "api/cpi/PIDs.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "frame/api/HardwareSupport/VideoReferenceRegisters.h"
#include "frame/api/HardwareSupport/VideoStandardTable.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "stillstore/CacheManager.h"
#include "stillstore/ImageStoreAreas.h"
#include "stillstore/ImageStoreLink.h"

// ---- the leaves ----

CStillStoreRegInt16::CStillStoreRegInt16(uint16_t pid, const char* name, bool readOnly, int16_t def, int16_t minimum,
                                         int16_t maximum)
    : CRegParamShort(pid, def, minimum, maximum, kParamTypeInt16) {
    // A null name leaves whatever name the base class gave the parameter.
    if (name) mParamName = name;
    if (readOnly) setReadOnly();
}

CStillStoreRegBool::CStillStoreRegBool(uint16_t pid, bool readOnly, bool def) : CRegParamBool(pid, def) {
    if (readOnly) setReadOnly();
}

CStillStoreRegScreenUnit::CStillStoreRegScreenUnit(uint16_t pid, const char* name, float def, float minimum,
                                                   float maximum)
    : CRegIntrpParamScreenUnit(pid, def, minimum, maximum) {
    mParamName = name;
}

// ---- the tree's links ----

namespace {

// The manager is looked up on each call rather than kept. Without one the answers are neutral: no
// cache, not 16x9, not on air, the store number unchanged, target not resolved.
class CTreeOutputLinks : public CImageStoreOutputLinks {
public:
    CacheManager* cacheManager(uint32_t suite) override {
        ResourceMgr* resources = ResourceMgr::instance();
        // A suite above 1, as an output without a suite has, gets no cache and the manager is not
        // asked. loadImage then shows no still and setPreset stores 0.
        return resources && suite < 2 ? resources->hcGetCacheManager(suite) : nullptr;
    }
    // Asked on the panel scheduler and at construction; one table, so that
    // the genlock lines are written from one place at a time.
    int32_t videoStandard() override {
        std::lock_guard<std::mutex> lock(mStandardLock);
        return int32_t(mTable.getStandard());
    }
    bool isAspect16x9() override {
        ResourceMgr* resources = ResourceMgr::instance();
        CSystemConfig* config = resources ? resources->getSystemConfig() : nullptr;
        return config && config->getSystemOptions().getVideoAspect() != 0;
    }
    CImageStoreFieldVideo fieldVideo() override {
        CImageStoreFieldVideo video;
        // Held over the standard, the scan and the field bit, so that a call of videoStandard on
        // another thread cannot use the table between these reads.
        std::lock_guard<std::mutex> lock(mStandardLock);
        video.standard = int32_t(mTable.getStandard());
        video.scan = mTable.getScan();
        video.fieldIdentity = CVideoReferenceRegisters().readFieldIdentity() != 0;
        return video;
    }
    bool sourceOnAir(uint16_t source) override {
        ResourceMgr* resources = ResourceMgr::instance();
        CSources* config = resources ? resources->getSource(source) : nullptr;
        return config && config->getOnAir();
    }
    uint32_t logicalStore(uint32_t store) override {
        ResourceMgr* resources = ResourceMgr::instance();
        uint32_t logical = 0;
        if (!resources || !resources->mapToLogicalDID(CDeviceID(kDIDStillStore, store).getIDValue(), logical))
            return store;
        // The low four bits of the logical ID are the store number. An ID ending in 2 gives store
        // 2; one ending in 0 or in 4 and above is no store, and the physical number is used
        // instead.
        const uint32_t number = logical & 0xFu;
        return number >= 1 && number <= 3 ? number : store;
    }
    void channelAssigned(uint32_t suite, int logicalChannel, int channel) override {
        if (ResourceMgr* resources = ResourceMgr::instance())
            resources->setImageStoreOutputSource(suite, logicalChannel, channel);
    }
    void channelReleased(int channel) override {
        if (ResourceMgr* resources = ResourceMgr::instance()) resources->clearImageStoreOutputSource(channel);
    }
    uint32_t deliver(CFrameMsg& msg) override {
        ResourceMgr* resources = ResourceMgr::instance();
        return resources ? resources->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    }

private:
    std::mutex mStandardLock;
    CVideoStandardTable mTable;
};

// The picture's full raster edges in screen units, by standard and aspect.
struct CRasterEdges {
    // Distances from the picture's centre, so one value serves both sides: right is h and left is
    // -h, top is v and bottom is -v.
    float h;
    float v;
};

// Half the picture (16 by 9 or 4 by 3 units) scaled by all pixels or lines over those of the
// picture. 525 at 4:3 gives 4 * 720 / 708 = 4.07 by 3 * 486 / 480 = 3.04; 625 wide gives 16.70 by
// 9.16, the largest pair, still inside the crop ranges of 17 and 10. Standards 2 and 3 ignore the
// aspect, and an unknown standard gets the 525 edges.
CRasterEdges rasterEdges(int32_t standard, bool wide) {
    switch (standard) {
    case 1:
        return wide ? CRasterEdges{16.0f * 720.0f / 690.0f, 9.0f * 576.0f / 566.0f}
                    : CRasterEdges{4.0f * 720.0f / 690.0f, 3.0f * 576.0f / 566.0f};
    case 2:
        return {16.0f * 1280.0f / 1248.0f, 9.0f * 720.0f / 702.0f};
    case 3:
        return {16.0f * 1920.0f / 1888.0f, 9.0f * 1080.0f / 1062.0f};
    default:
        return wide ? CRasterEdges{16.0f * 720.0f / 708.0f, 9.0f * 486.0f / 480.0f}
                    : CRasterEdges{4.0f * 720.0f / 708.0f, 3.0f * 486.0f / 480.0f};
    }
}

// Cuts towards zero, 7.9 to 7 and -0.5 to 0. The limits come first because converting a float
// outside the range of int16_t is undefined. NaN and both infinities give 0, not the nearest
// limit.
int16_t truncated(float value) {
    if (!std::isfinite(value)) return 0;
    if (value >= 32767.0f) return 32767;
    if (value <= -32768.0f) return -32768;
    return int16_t(value);
}

std::string hexText(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", unsigned(value));
    return text;
}

// The image item's fields by what the output reads of them.
int16_t lengthOf(const CListItemImage& i) { return i.mG[0]; }
int16_t markInOf(const CListItemImage& i) { return i.mG[1]; }
int16_t markOutOf(const CListItemImage& i) { return i.mG[2]; }
int16_t loopFromOf(const CListItemImage& i) { return i.mG[6]; }
int16_t loopToOf(const CListItemImage& i) { return i.mG[7]; }
int16_t loopCountOf(const CListItemImage& i) { return i.mG[8]; }
int32_t fenceOf(const CListItemImage& i) { return i.mValueC; }

}  // namespace

CImageStoreOutputLinks& CImageStoreOutputLinks::resources() {
    // Made on first use and not deleted, so the links stay valid for an output that still calls
    // them while the program exits.
    static CTreeOutputLinks* links = new CTreeOutputLinks();
    return *links;
}

// ---- construction ----

CFrFeatureImageStoreOutput::CFrFeatureImageStoreOutput(const CDeviceID& did, const CFrameID& fid, ObjMap& registry,
                                                       CListItemImage* e2e, CImageStoreOutputLinks* links)
    : CSublevelFeatureIface(did, "SSOutput"),
      CFrFeatureBase(did, fid),
      mLinks(links ? *links : CImageStoreOutputLinks::resources()),
      mRegistry(registry),
      mSublevel(CDeviceID::makeChildID(did, 1), CFrameID(fid, kSublevelTier), registry, this),
      mOutputNumber((did.getIDValue() >> 4) & 0xFu),
      mStoreNumber(did.getIDValue() & 0xFu),
      mLoaded(-1, 999),
      mE2E(e2e),
      mArchiveCycleCount(kPIDStillStoreArchiveCycleCount, true, -1, -1, 999),
      mOutputStatus(kPIDStillStoreOutputStatus, false, kStatusOwn, 0, 4),
      mMute(kPIDStillStoreMute, false, false),
      mSourceOnAir(kPIDSourceOnAir, true, false),
      mMonitorDelay(kPIDStillStoreMonitorDelay, false, 0, 0, 9999),
      mSpeed(kPIDStillStoreSpeed, false, 0, -9999, 9999),
      mMarksDisabled(kPIDStillStoreMarksDisabled, false, false),
      mDisplayImage(kPIDStillStoreDisplayImageID, 0, 0, 9999),
      mPresetImage(kPIDStillStorePresetImageID, false, 0, 0, 9999),
      mEmemFreeze(0, "EmemFreeze", true, 3, 0, 3),
      mVideoKeyMode(kPIDStillStoreVideoKeyMode, true, false),
      mCropRight(kPIDStillStoreCropRight, "CropRight", rasterEdges(0, false).h, -17.0f, 17.0f),
      mCropLeft(kPIDStillStoreCropLeft, "CropLeft", -rasterEdges(0, false).h, -17.0f, 17.0f),
      mCropTop(kPIDStillStoreCropTop, "CropTop", rasterEdges(0, false).v, -10.0f, 10.0f),
      mCropBottom(kPIDStillStoreCropBottom, "CropBottom", -rasterEdges(0, false).v, -10.0f, 10.0f),
      mMaskY(kPIDStillStoreMaskY, "MaskY", false, 64, 64, 940),
      mMaskCb(kPIDStillStoreMaskCb, "MaskCb", false, 512, 64, 960),
      mMaskCr(kPIDStillStoreMaskCr, "MaskCr", false, 512, 64, 960),
      mKeyY(kPIDStillStoreKeyY, "KeyY", false, 940, 64, 940),
      mKeyCb(kPIDStillStoreKeyCb, "KeyCb", false, 512, 64, 960),
      mKeyCr(kPIDStillStoreKeyCr, "KeyCr", false, 512, 64, 960),
      mUnloadedY(kPIDStillStoreUnloadedY, "UnloadedY", false, 128, 64, 940),
      mUnloadedCb(kPIDStillStoreUnloadedCb, "UnloadedCb", false, 640, 64, 960),
      mUnloadedCr(kPIDStillStoreUnloadedCr, "UnloadedCr", false, 512, 64, 960),
      mPosnVert(kPIDStillStorePosnVert, "PosnVert", 0.0f, -20.0f, 20.0f),
      mPosnHoriz(kPIDStillStorePosnHoriz, "PosnHoriz", 0.0f, -35.0f, 35.0f),
      mSourcesShaped(kPIDSourcesShaped, false, false),
      mEmemPlay(kPIDStillStoreEmemPlay, false, false),
      mCued(kPIDStillStoreCued, true, false),
      mTransportMode(kPIDStillStoreTransportMode, true, kModeStop, 0, 16),
      mPosition(kPIDStillStorePosition, false, 1.0f, 1.0f, 9999.0f),
      mMarkBegin(0, "MarkBegin", true, 0, 0, 9999),
      mMarkEnd(0, "MarkEnd", true, 0, 0, 9999),
      mLoopFrom(0, "LoopFrom", true, 0, 0, 9999),
      mLoopTo(0, "LoopTo", true, 0, 0, 9999),
      mLoopCount(0, "LoopCount", true, 0, -1, 9999),
      mKeyOffset(0, true, 0, -9999, 9999),
      mCursor(0, did, mPosition, mArchiveCycleCount, mLinks),
      mChildren{nullptr, &mSublevel} {
    mName = "CFrFeatureImageStoreOutput";
    mSecondText = hexText(did.getIDValue());
    // The initialisers gave the crops the 525 edges at 4:3. Here the present standard and aspect
    // replace both the values and the defaults.
    setCropDefaults(mLinks.videoStandard(), mLinks.isAspect16x9());
    // The register parameters keep their values in the sublevel's pages.
    CEMemPageStore& pages = mSublevel.getPages();
    mDisplayImage.attach(pages);
    mEmemFreeze.attach(pages);
    mVideoKeyMode.attach(pages);
    for (CStillStoreRegScreenUnit* p : {&mCropRight, &mCropLeft, &mCropTop, &mCropBottom}) p->attach(pages);
    for (CStillStoreRegInt16* p : {&mMaskY, &mMaskCb, &mMaskCr, &mKeyY, &mKeyCb, &mKeyCr, &mUnloadedY, &mUnloadedCb,
                                   &mUnloadedCr})
        p->attach(pages);
    mPosnVert.attach(pages);
    mPosnHoriz.attach(pages);
    mEmemPlay.attach(pages);
    for (CStillStoreRegInt16* p : {&mMarkBegin, &mMarkEnd, &mLoopFrom, &mLoopTo, &mLoopCount}) p->attach(pages);
    // Registered only after the values and pages are in place, because the registry is how
    // messages find these objects.
    mRegistry.registerEvent(did.getIDValue(), this);
    forEachRegistered([&](CParam& p) { mRegistry.registerFeatureObj(did, &p, this); });
    updateMachineLabel(kNoStill);
}

// Undoes the constructor's registrations through the same forEachRegistered, so a parameter added
// to that list is registered and unregistered alike, and the registry keeps no pointer to a
// destroyed one.
CFrFeatureImageStoreOutput::~CFrFeatureImageStoreOutput() {
    mRegistry.unregisterEvent(mDID.getIDValue());
    forEachRegistered([&](CParam& p) { mRegistry.unregisterObj(p.getPID(), mDID); });
}

// The registry's order; the unloaded colours and the parameters without PID
// stay out.
template <class Visit>
void CFrFeatureImageStoreOutput::forEachRegistered(Visit&& visit) {
    CParam* const params[] = {&mOutputStatus, &mMute,          &mSourceOnAir,  &mMonitorDelay, &mSpeed,
                              &mMarksDisabled, &mArchiveCycleCount, &mSourcesShaped, &mCued,     &mTransportMode,
                              &mPosition,     &mDisplayImage,  &mPresetImage,  &mVideoKeyMode, &mCropRight,
                              &mCropLeft,     &mCropTop,       &mCropBottom,   &mPosnVert,     &mPosnHoriz,
                              &mMaskY,        &mMaskCb,        &mMaskCr,       &mKeyY,         &mKeyCb,
                              &mKeyCr,        &mEmemPlay};
    for (CParam* p : params) visit(*p);
}

// The array has the order of getCrop: right, left, top, bottom. setCrops(16, 9, false) gives 16,
// -16, 9 and -9 and leaves the defaults as they were; asDefault moves the defaults too.
void CFrFeatureImageStoreOutput::setCrops(float h, float v, bool asDefault) {
    const float values[4] = {h, -h, v, -v};
    for (int edge = 0; edge < 4; ++edge) {
        CStillStoreRegScreenUnit& crop = getCrop(edge);
        if (asDefault) crop.setDefault(values[edge]);
        crop.set(values[edge]);
    }
}

// A standard above 3 keeps the construction values.
void CFrFeatureImageStoreOutput::setCropDefaults(int32_t standard, bool wide) {
    // Checked here because rasterEdges would answer the 525 edges for an unknown standard.
    if (standard < 0 || standard > 3) return;
    const CRasterEdges edges = rasterEdges(standard, wide);
    setCrops(edges.h, edges.v, true);
}

// Changes only what a later reset returns to; the crops on show stay. There is no range check, so
// an unknown standard gives the 525 edges as defaults.
void CFrFeatureImageStoreOutput::setCropFactoryDefaults(int32_t standard, bool wide) {
    const CRasterEdges edges = rasterEdges(standard, wide);
    const float values[4] = {edges.h, -edges.h, edges.v, -edges.v};
    for (int edge = 0; edge < 4; ++edge) getCrop(edge).setDefault(values[edge]);
}

// Index 0 is right, 1 left, 2 top, 3 bottom. The mask keeps any index inside the array, so 4 is
// right again.
CStillStoreRegScreenUnit& CFrFeatureImageStoreOutput::getCrop(int edge) {
    CStillStoreRegScreenUnit* const crops[4] = {&mCropRight, &mCropLeft, &mCropTop, &mCropBottom};
    return *crops[edge & 3];
}

// ---- identity ----

int CFrFeatureImageStoreOutput::channelOf(uint32_t store, uint32_t output) {
    // Two channels to a store, numbered 1 to 6: store 2 has channel 3 for output 1 and channel 4
    // for output 2. A store outside 1 to 3 counts as store 1, and an output other than 1 as the
    // second.
    if (store < 1 || store > 3) store = 1;
    return int(2 * (store - 1) + (output == 1 ? 1 : 2));
}

// The store number is mapped to its logical one on each call, so a changed assignment shows at the
// next use without anything to refresh here.
int CFrFeatureImageStoreOutput::getLogicalChannel() const {
    return channelOf(mLinks.logicalStore(mStoreNumber), mOutputNumber);
}

// ---- messages ----

uint32_t CFrFeatureImageStoreOutput::deliver(CFrameMsg& msg) {
    // The child table has two entries, null at 0 and the sublevel at 1, the child number its
    // device ID is made with. The 2 passed here is the table's size and has to follow it.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, 2,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// Both the object and the operation must be found before anything changes; otherwise the answer is
// a failure and the output keeps its state.
uint32_t CFrFeatureImageStoreOutput::applySet(CPISetData& data, uint32_t target, int16_t cpid) {
    CAppObj* object = mRegistry.find(data.mPID, target, uint32_t(cpid));
    const SetOperation operation = findSetOperation(data.mSetCommand);
    if (!object || !operation) return kIOCFail;
    // setAbs and setRel replace the loaded item and move the position without a lock of their own;
    // they rely on this one.
    std::lock_guard<std::mutex> lock(mItemLock);
    (object->*operation)(&data);
    return kIOCSuccess;
}

uint32_t CFrFeatureImageStoreOutput::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam: {
        // By the delivered target: a suite's panel names the output as its
        // suite knows it, the delivery the physical one.
        if (msg.mDataType != kMsgDataSetData || !msg.mSetData) return kIOCFail;
        return applySet(*msg.mSetData, msg.mTargetDID.getIDValue(), msg.mCPID);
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
    // Answers success even when the message carries no event data; only mHandlerStatus tells the
    // sender that nothing was done.
    case kIOCOpTypeEvent:
        if (msg.mDataType == kMsgDataEventData && msg.mEventData) {
            std::lock_guard<std::mutex> lock(mItemLock);
            enjoyEvent(msg.mEventData);
        } else
            msg.mHandlerStatus = 1;
        return kIOCSuccess;
    case kIOCOpTypeSuiteAssignment: {
        // The mask leaves 0 to 65535, so the number cannot be negative and the test against 1 is
        // enough.
        const int32_t suite = int32_t(msg.mArg[0] & 0xFFFFu);
        if (suite > 1) {
            std::cout << "ERROR: " << getName() << "::processMsg() suite assignment to bad suite " << suite
                      << " ignored" << std::endl;
            return kIOCFail;
        }
        // A repeated assignment to the same suite changes nothing, so the still on show and the
        // preset stay. A move to the other suite releases the old one first, which clears both,
        // since image numbers are looked up in the assigned suite's cache.
        if (suite != getSuite() || isUnassigned()) {
            if (!isUnassigned()) suiteRelease();
            suiteAssign(suite);
            mUnassigned.store(false);
        }
        return kIOCSuccess;
    }
    // The suite is given up, with the still and the preset, and the output waits for a new
    // assignment. When no suite was assigned only the flag is set again.
    case kIOCOpTypeLogicalDIDAssigned:
        if (!isUnassigned()) suiteRelease();
        mUnassigned.store(true);
        return kIOCSuccess;
    case kIOCOpTypeIOCReadySet:
        return processIOCReady(msg);
    default:
        return framemsg::reportUnsupportedOpType(getName());
    }
}

// The sublevel takes the notice first (its answer is the output's); the
// first value slot's byte says assigned, the second slot the suite.
uint32_t CFrFeatureImageStoreOutput::processIOCReady(CFrameMsg& msg) {
    const uint32_t result = mSublevel.processMsg(msg);
    const int32_t suite = int32_t(msg.mArg[2] & 0xFFFFu);
    // The sublevel has already had the message itself, so suiteAssign, which would tell it a
    // second time, is not called. The attached machine gets no report on this path; machine
    // control gets the announcement instead.
    if ((msg.mArg[1] & 0xFFu) != 0 && suite <= 1) {
        mSuite.store(suite);
        mUnassigned.store(false);
        mLinks.channelAssigned(uint32_t(suite), getLogicalChannel(), getChannel());
        announceToMachineControl();
    } else {
        mUnassigned.store(true);
        mLinks.channelReleased(getChannel());
    }
    return result;
}

// The announcement has the form of a channel machine's suite-assignment
// report; its second slot is 140 + the output number.
void CFrFeatureImageStoreOutput::announceToMachineControl() {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 3;
    msg.mTargetDID = CDeviceID(kDIDMachineControl, 0, 0);
    msg.mSenderDID = mDID;
    // The receiver gets a bare pointer to this output, not a copy of its state.
    msg.mCustomData = this;
    msg.mCustomDataType = 11;
    // Output 1 announces itself as 141, output 2 as 142.
    msg.mArg[1] = 140 + mOutputNumber;
    msg.mArgType = kMsgArgTypeRequest;
    msg.mResolveTarget = 1;
    mLinks.deliver(msg);
}

// Expects an earlier suite to be released already. The unassigned flag is the caller's to change,
// here and in suiteRelease.
void CFrFeatureImageStoreOutput::suiteAssign(int32_t suite) {
    mSuite.store(suite);
    mSublevel.suiteAssign(uint32_t(suite));
    mLinks.channelAssigned(uint32_t(suite), getLogicalChannel(), getChannel());
    if (CImageStoreOutputMachine* machine = getAttachedMachine()) machine->reportSuiteAssignment(true);
}

// Takes mItemLock itself, so it must not be called with the lock held; processMsg calls it outside
// the lock for that reason.
void CFrFeatureImageStoreOutput::suiteRelease() {
    // The exchange yields the old number, which the sublevel needs, and leaves no suite in one
    // step. From here on, cache lookups for this output find nothing.
    const int32_t old = mSuite.exchange(kNoSuite);
    mSublevel.suiteRelease(uint32_t(old));
    mLinks.channelReleased(getChannel());
    if (CImageStoreOutputMachine* machine = getAttachedMachine()) machine->reportSuiteAssignment(false);
    // Locked only now, so the sublevel, the links and the machine's assignment report are called
    // without the lock. The reports that showNoStill makes to the machine do come under it.
    std::lock_guard<std::mutex> lock(mItemLock);
    showNoStill();
    clearPreset();
    leaveArchive();
}

// The output status is not touched. While it still says archive, currentItem answers null after
// this, so callers set the status themselves.
void CFrFeatureImageStoreOutput::leaveArchive() {
    mCursor.resetCycle();
    mArchive.store(nullptr);
}

// ---- sets ----

CParam* CFrFeatureImageStoreOutput::plainSetTarget(uint16_t pid, bool relative) {
    // Parameters that a set can simply be passed on to. Those whose change has to move the
    // transport, load an image or respect the clip length are handled by name in setAbs and
    // setRel.
    CParam* const common[] = {&mMarksDisabled, &mCropRight, &mCropLeft,  &mCropTop,   &mCropBottom,
                              &mPosnVert,      &mPosnHoriz, &mMaskY,     &mMaskCb,    &mMaskCr,
                              &mKeyY,          &mKeyCb,     &mKeyCr,     &mUnloadedY, &mUnloadedCb,
                              &mUnloadedCr,    &mEmemPlay};
    for (CParam* p : common)
        if (p->getPID() == pid) return p;
    // Mute and monitor delay take absolute sets only; a relative one finds no target and is
    // ignored.
    if (!relative && (pid == kPIDStillStoreMute || pid == kPIDStillStoreMonitorDelay))
        return pid == kPIDStillStoreMute ? static_cast<CParam*>(&mMute) : &mMonitorDelay;
    return nullptr;
}

// Drops the fraction and keeps the position between 0 and the item's length, after which the
// parameter's own minimum of 1 applies. With 100 fields, 9999 becomes 100, 12.7 becomes 12, and 0
// is stored as 1.
void CFrFeatureImageStoreOutput::limitPositionToItem(const CListItemImage& item) {
    int32_t p = truncated(mPosition.get());
    if (p > lengthOf(item)) p = lengthOf(item);
    if (p < 0) p = 0;
    mPosition.set(float(p));
}

uint16_t CFrFeatureImageStoreOutput::setAbs(CPISetData* setData) {
    if (!setData) return 0;
    switch (setData->getPID()) {
    case kPIDStillStoreDisplayImageID: {
        const uint32_t number = setData->getUInt32();
        // The status comes before the load because loadImage ends by labelling the machine, and
        // the label depends on the status: with archive still set it would say so instead of
        // naming the image.
        mOutputStatus.set(kStatusOwn);
        leaveArchive();
        loadImage(number);
        return 0;
    }
    case kPIDStillStorePresetImageID:
        setPreset(setData->getUInt32());
        return 0;
    case kPIDStillStoreOutputStatus: {
        // Stored by the State rule of the program's own writes: a value past
        // the range wraps (from the minimum it stops at the maximum).
        const int16_t status = int16_t(setData->getUInt16());
        mOutputStatus.set(status);
        if (status == kStatusE2E) {
            // Starts the hold that fieldStep counts; until it runs out, currentItem goes on
            // answering the own item.
            mE2EHoldCount.store(1);
            leaveArchive();
        } else if (status == kStatusArchive) {
            CListItemImage& archive =
                mCursor.startCycle(getSuite(), mDID, mLinks.videoStandard());
            // Only the pointer is kept, and the item belongs to the cursor. takeItem also copies
            // it into mLoaded, so the own still that was there before is replaced.
            mArchive.store(&archive);
            takeItem(&archive);
        } else {
            leaveArchive();
            // Taking the own item copies nothing, but it sets the freeze, mark and loop parameters
            // from it again.
            takeItem(&mLoaded);
        }
        return 0;
    }
    case kPIDStillStoreSpeed:
        mSpeed.setAbs(setData);
        onSpeedChange();
        return 0;
    case kPIDStillStorePosition:
        // Without a current item the set is dropped, as there is no length to limit it by.
        if (CListItemImage* item = currentItem()) {
            mPosition.setAbs(setData);
            limitPositionToItem(*item);
        }
        return 0;
    default:
        if (CParam* target = plainSetTarget(setData->getPID(), false)) target->setAbs(setData);
        return 0;
    }
}

uint16_t CFrFeatureImageStoreOutput::setRel(CPISetData* setData) {
    if (!setData) return 0;
    if (setData->getPID() == kPIDStillStorePosition) {
        // The 16-bit value is a signed number of fields.
        CPISetData delta(*setData);
        // Done on a copy so that the sender's data stays as it was. The raw value 0xFFFF becomes
        // -1.0, one field back, and 5 becomes 5.0.
        delta.setFloat(float(int16_t(setData->getUInt16())));
        mPosition.setRel(&delta);
        if (CListItemImage* item = currentItem()) limitPositionToItem(*item);
        return 0;
    }
    if (CParam* target = plainSetTarget(setData->getPID(), true)) target->setRel(setData);
    return 0;
}

// ---- events ----

void CFrFeatureImageStoreOutput::enjoyEvent(CpiEventData* eventData) {
    if (!eventData) return;
    switch (eventData->mEventID) {
    case kEventGotoStart:
        // The parameter's minimum turns 0 into field 1. The begin mark is not considered;
        // cueToStart is the one that goes there.
        gotoFrame(0.0f);
        break;
    case kEventReverse:
        // The transport events set the speed directly and do not pass through onSpeedChange, so
        // they neither move the position to the opposite mark nor restart the loop count.
        mSpeed.set(-100);
        setTransportMode(kModePlay);
        break;
    case kEventStop:
        setTransportMode(kModeStop);
        mSpeed.set(0);
        break;
    case kEventPlay:
        mSpeed.set(100);
        setTransportMode(kModePlay);
        break;
    case kEventGotoEnd:
        // The largest position there is; limitPositionToItem brings it back to the clip's last
        // field, so a clip of 120 fields ends at 120 whatever its end mark.
        gotoFrame(9999.0f);
        break;
    case kEventTake:
    case kEventTakeToo:
        takePreset();
        break;
    case kEventCentre:
        centrePosition();
        break;
    case kEventCropPicture:
        // The crops are added to the position when the layer record is written, so the position
        // has to return to the centre for the new edges to land on the picture.
        cropToPicture();
        centrePosition();
        break;
    case kEventCropRaster:
        cropToRaster();
        centrePosition();
        break;
    default:
        break;
    }
}

void CFrFeatureImageStoreOutput::cropToPicture() {
    const int32_t standard = mLinks.videoStandard();
    // Standards 2 and 3 are wide whatever the aspect option says; the option decides only for the
    // others.
    const bool wide = standard == 2 || standard == 3 || mLinks.isAspect16x9();
    setCrops(wide ? 16.0f : 4.0f, wide ? 9.0f : 3.0f, false);
}

// Unlike construction, a standard above 3 takes the 525 values.
void CFrFeatureImageStoreOutput::cropToRaster() {
    const CRasterEdges edges = rasterEdges(mLinks.videoStandard(), mLinks.isAspect16x9());
    setCrops(edges.h, edges.v, false);
}

void CFrFeatureImageStoreOutput::centrePosition() {
    mPosnVert.restoreConstructionDefault();
    mPosnHoriz.restoreConstructionDefault();
}

// ---- images ----

CListItemImage* CFrFeatureImageStoreOutput::currentItem() {
    // The answer points at live state, not a copy, and can be null: for the slaved key status, for
    // the archive status once the archive is left, and for the input status without an input item.
    // Callers have to test it.
    switch (mOutputStatus.get()) {
    case kStatusOwn:
    case kStatusSlavedOwn:
        return &mLoaded;
    case kStatusE2E:
        return mE2EHoldCount.load(std::memory_order_relaxed) != 0 ? &mLoaded : mE2E;
    case kStatusArchive:
        return mArchive.load(std::memory_order_relaxed);
    default:
        return nullptr;
    }
}

// Keeps three things in step: the machine's report and the raw code, both with the flags, and the
// parameter with the plain mode that fieldPlay switches on. Some callers hold mItemLock, so a
// machine must not answer the report by calling stepFrames.
void CFrFeatureImageStoreOutput::setTransportMode(uint16_t code) {
    if (CImageStoreOutputMachine* machine = getAttachedMachine()) machine->reportTransportStatus(code);
    mRawTransportCode.store(code, std::memory_order_relaxed);
    mTransportMode.set(baseAction(code));
}

// Through the State range the flagged codes would become other modes (0x1001
// 0, which the channel machine reads as no transport; 0xA001 8, play between
// the marks; the record code 15): flagged plays and shuttles are plays at
// their speed, the record code a stop.
int16_t CFrFeatureImageStoreOutput::baseAction(uint16_t code) {
    // 0x1001 and 0xA001 both keep the low digit 1, so a flagged play is stored as the same mode as
    // a plain one.
    return code == kModeRecord ? int16_t(kModeStop) : int16_t(code & 0xFu);
}

void CFrFeatureImageStoreOutput::notifyLoopState() {
    // Any value but 0 shows as looping, including the -1 that loopOn stores.
    if (CImageStoreOutputMachine* machine = getAttachedMachine())
        machine->reportLoopIndicator(mLoopPassCount.load(std::memory_order_relaxed) != 0);
}

void CFrFeatureImageStoreOutput::loadImage(uint32_t number) {
    // Number 0 asks for no still and needs no cache. No cache, or an image the cache does not
    // hold, ends the same way, so a failed load blanks the output instead of leaving the old
    // picture.
    CacheManager* cache = number != 0 ? mLinks.cacheManager(uint32_t(getSuite())) : nullptr;
    if (!cache || !cache->copyImage(number, mLookup)) {
        showNoStill();
        return;
    }
    mDisplayImage.set(number);
    setTransportMode(kModeStop);
    mLoopPassCount.store(0);
    takeItem(&mLookup);
    setTransportMode(kModeStop);
    mLoopPassCount.store(0);
    // Has to follow takeItem, which puts the new image's marks into mLoaded; earlier it would
    // start the clip at the old image's mark.
    mPosition.set(float(markInOf(mLoaded)));
    if (getAttachedMachine()) updateMachineLabel(CacheManager::imageNumberText(mLoaded));
    notifyLoopState();
}

// Brings mLoaded and the parameters derived from it to the same item. The position and the
// transport mode are left alone, so an item edited while it plays goes on playing; callers that
// load a new image stop and cue it themselves.
void CFrFeatureImageStoreOutput::takeItem(const CListItemImage* item) {
    if (!item) {
        showNoStill();
        return;
    }
    mEmemFreeze.set(int16_t(item->mValueD));
    mSourcesShaped.set(item->mValueE != 0);
    mEmemPlay.set(false);
    mMarkBegin.set(markInOf(*item));
    mMarkEnd.set(markOutOf(*item));
    mLoopFrom.set(loopFromOf(*item));
    mLoopTo.set(loopToOf(*item));
    mLoopCount.set(loopCountOf(*item));
    // The whole item: its list key, fields and name.
    if (item != &mLoaded) mLoaded = *item;
    // Read from mLoaded after the copy, so the number is right both for a new item and for mLoaded
    // taken again.
    mDisplayImage.set(mLoaded.mItemNumber);
}

// Stops the transport and empties the own item; the preset and the output status stay. Item number
// 0 in mLoaded is the sign of the empty state that writeLayerRecord tests.
void CFrFeatureImageStoreOutput::showNoStill() {
    setTransportMode(kModeStop);
    mSpeed.set(0);
    mPosition.set(float(mMarkBegin.get()));
    mDisplayImage.set(0);
    // All fields reset and list key 0.
    mLoaded = CListItemImage(-1, 999);
    updateMachineLabel(kNoStill);
}

void CFrFeatureImageStoreOutput::setPreset(uint32_t number) {
    CacheManager* cache = number != 0 ? mLinks.cacheManager(uint32_t(getSuite())) : nullptr;
    // Only a number the suite's cache holds is kept; anything else, or no suite, stores 0, which
    // means no preset.
    mPresetImage.set(cache && cache->hasImage(number) ? number : 0);
}

void CFrFeatureImageStoreOutput::clearPreset() { mPresetImage.set(0); }

// The image on air becomes the preset (when still cached), the preset goes
// on air.
void CFrFeatureImageStoreOutput::takePreset() {
    // Read before setPreset overwrites it. With image 12 on show and 30 preset, 30 goes on air and
    // 12 becomes the preset, or 0 if 12 has left the cache. Without a preset the output ends with
    // no still.
    const uint32_t preset = mPresetImage.get();
    setPreset(mDisplayImage.get());
    mOutputStatus.set(kStatusOwn);
    leaveArchive();
    loadImage(preset);
}

// The status decides the text, so it has to be set before this is called. Under the three fixed
// texts the image's own text is ignored and the label's other fields keep their defaults.
void CFrFeatureImageStoreOutput::updateMachineLabel(const std::string& text) {
    CImageStoreOutputMachine* machine = getAttachedMachine();
    if (!machine) return;
    CImageStoreMachineLabel label;
    switch (mOutputStatus.get()) {
    case kStatusE2E:
        label.text = "* MONITOR *";
        break;
    case kStatusArchive:
        label.text = "* ARCHIVE *";
        break;
    case kStatusSlavedKey:
        label.text = "* KEY *";
        break;
    default:
        label.text = text;
        label.flagA = true;
        label.flagB = true;
        label.transportMode = getRawTransportCode();
        label.position = truncated(mPosition.get());
        label.displayImage = mDisplayImage.get();
        break;
    }
    machine->showClipText(label);
}

// Goes to the begin mark of the item taken last, and also starts the loop count afresh and marks
// the output as cued, which gotoFrame does not.
void CFrFeatureImageStoreOutput::cueToStart() {
    setTransportMode(kModeStop);
    mSpeed.set(0);
    mLoopPassCount.store(0);
    mPosition.set(float(mMarkBegin.get()));
    mCued.set(true);
    notifyLoopState();
}

// Stops first, then goes to a whole field, limited by the current item's length. Without an item
// only the position parameter's own range limits it.
void CFrFeatureImageStoreOutput::gotoFrame(float field) {
    setTransportMode(kModeStop);
    mSpeed.set(0);
    mPosition.set(float(truncated(field)));
    if (CListItemImage* item = currentItem()) limitPositionToItem(*item);
}

// Turns a new speed into a transport mode. 0 stops, anything above -1000 plays, and -1000 or less
// is taken as a request to stand at the end.
void CFrFeatureImageStoreOutput::onSpeedChange() {
    const int16_t speed = mSpeed.get();
    if (speed == 0) {
        setTransportMode(kModeStop);
        return;
    }
    const bool marks = !mMarksDisabled.get();
    CListItemImage* item = currentItem();
    if (speed > -1000) {
        if (item) {
            const float p = mPosition.get();
            const float length = float(lengthOf(*item));
            if (marks) {
                // Playing on from an end would stop again at once, so the position first wraps to
                // the other end. With marks at 10 and 50, speed 100 at field 50 starts from 10,
                // and speed -100 at field 10 starts from 50.
                if (speed > 0 && p >= float(mMarkEnd.get())) mPosition.set(float(mMarkBegin.get()));
                if (speed < 0 && p <= float(mMarkBegin.get())) mPosition.set(float(mMarkEnd.get()));
            } else {
                if (speed > 0 && p >= length) mPosition.set(1.0f);
                if (speed < 0 && p <= 1.0f) mPosition.set(length);
            }
        }
        // Asked before the mode becomes play. A speed change during play keeps the passes already
        // made; a start from stop or from a cue begins at none.
        if (mTransportMode.get() == kModeStop || mCued.get()) mLoopPassCount.store(0);
        setTransportMode(kModePlay);
        notifyLoopState();
        return;
    }
    // -1000 or less: cue to the end.
    setTransportMode(kModeStop);
    if (marks)
        mPosition.set(float(mMarkEnd.get()));
    else
        mPosition.set(item ? float(lengthOf(*item)) : 1.0f);
    mCued.set(true);
}

// ---- the field ----

void CFrFeatureImageStoreOutput::fieldStep(uint32_t frame) {
    // Status 1 from a panel sets the count to 1: the own item stays for two
    // more steps, the input shows from the third.
    int16_t hold = mE2EHoldCount.load(std::memory_order_relaxed);
    // The test comes before the increment: a panel's 1 becomes 2, then 3, and at the third step
    // falls to 0 and stays there. currentItem reads the same count, so the item and the way of
    // stepping change over together.
    if (hold > 2) hold = 0;
    if (hold != 0) ++hold;
    mE2EHoldCount.store(hold, std::memory_order_relaxed);
    switch (mOutputStatus.get()) {
    case kStatusE2E:
        if (hold == 0)
            followInput(frame);
        else
            fieldPlay();
        break;
    case kStatusArchive: {
        bool normal = false;
        // In the archive status the cursor does the stepping in place of fieldPlay. Whether it
        // runs at normal speed is passed on for the freeze mode.
        mCursor.stepCycle(uint16_t(mTransportMode.get()), normal);
        mNormalSpeed.store(normal, std::memory_order_relaxed);
        break;
    }
    default:
        fieldPlay();
        break;
    }
    mSourceOnAir.set(mLinks.sourceOnAir(getSourceNumber()));
}

void CFrFeatureImageStoreOutput::followInput(uint32_t frame) {
    // Signed 64-bit values, so that taking the delay from a small frame number gives a negative
    // result instead of wrapping round.
    const int64_t delay = mMonitorDelay.get();
    const int64_t length = mE2E ? lengthOf(*mE2E) : 2;
    int64_t p = frame;
    // The delayed position wraps inside the input's clip: frame 3 with delay 5 and length 10 gives
    // -2, then 8. As the delay is less than the length, one addition is enough. A delay as long as
    // the clip or longer is ignored.
    if (delay < length) {
        p = int64_t(frame) - delay;
        if (p < 0) p += length;
    }
    mPosition.set(float(p));
}

void CFrFeatureImageStoreOutput::fieldPlay() {
    CListItemImage* item = currentItem();
    // Up to two fields is a still with nothing to play. A play mode set on it is undone here at
    // the next field, with speed 0 and position 1.
    if (!item || lengthOf(*item) <= 2) {
        setTransportMode(kModeStop);
        mSpeed.set(0);
        mPosition.set(1.0f);
        return;
    }
    switch (mTransportMode.get()) {
    case kModePlay:
        // With the marks disabled the clip plays once from end to end; the loop points are then
        // ignored along with the marks.
        if (mMarksDisabled.get())
            playStep(0.0f, float(lengthOf(*item)));
        else
            loopPlay();
        break;
    case kModeStop:
        // Standing still is not normal speed, so the item's own freeze mode decides the field
        // shown again.
        mNormalSpeed.store(false, std::memory_order_relaxed);
        break;
    case kModeMarks:
    case kModeMarksToo:
        mNormalSpeed.store(false, std::memory_order_relaxed);
        playStep(float(mMarkBegin.get()), float(mMarkEnd.get()));
        break;
    default:
        break;
    }
}

// A low end below the position's minimum (field 1) counts as that minimum:
// the stored position never goes below it, so backwards play would never
// reach a low end of 0 and never stop.
float CFrFeatureImageStoreOutput::lowEnd(float low) const { return std::max(low, mPosition.getMin()); }

void CFrFeatureImageStoreOutput::playStep(float low, float high) {
    CListItemImage* item = currentItem();
    const int16_t speed = mSpeed.get();
    // Speed 0 would leave the position where it is for good, so it counts as a stop.
    if (!item || lengthOf(*item) <= 2 || speed == 0) {
        setTransportMode(kModeStop);
        return;
    }
    // Speed is in hundredths of a field per step: 100 moves one field, 50 half a field, -200 two
    // back. The end tests use this local value, because the stored one is held inside the
    // parameter's range.
    const float p = mPosition.get() + float(speed) * 0.01f;
    mPosition.set(p);
    // From 1.5 at speed -100 with low 0, p is 0.5, at or under the effective low end of 1, so play
    // stops there.
    if (speed < 0 && p <= lowEnd(low)) {
        mPosition.set(low);
        setTransportMode(kModeStop);
        mLoopPassCount.store(0, std::memory_order_relaxed);
        notifyLoopState();
    } else if (speed > 0 && p >= high) {
        mPosition.set(high);
        setTransportMode(kModeStop);
    }
}

// Forwards the picture jumps from loop from back to loop to, a count of N
// playing the region N times; backwards from loop to to loop from, N jumps;
// -1 without end.
void CFrFeatureImageStoreOutput::loopPlay() {
    const int16_t speed = mSpeed.get();
    if (speed == 0) {
        setTransportMode(kModeStop);
        mPosition.set(1.0f);
        notifyLoopState();
        return;
    }
    const float position = mPosition.get();
    // The whole field before this step. The loop and stop decisions below use it, while next is
    // where the step would lead.
    const int32_t q = truncated(position);
    const int16_t from = mLoopFrom.get(), to = mLoopTo.get();
    const int16_t passes = mLoopPassCount.load(std::memory_order_relaxed);
    float next = position + float(speed) * 0.01f;
    // At the loop's edge and moving past it: an endless count, or a pass
    // still to make, jumps to the other end.
    const auto jump = [&](int16_t count, int16_t target) {
        // A negative count is endless and leaves the pass counter alone. Once the passes are used
        // up, next keeps its value and play runs on towards the mark.
        if (count >= 0 && passes >= count) return;
        if (count >= 0) mLoopPassCount.store(int16_t(passes + 1), std::memory_order_relaxed);
        next = float(target);
    };
    if (speed > 0) {
        if (speed == 100) mNormalSpeed.store(true, std::memory_order_relaxed);
        int16_t count = mLoopCount.get();
        // The first play of the region needs no jump: a count of 3 makes two jumps, 0 and 1 make
        // none, and -1 stays endless.
        if (count > 0) --count;
        if (q < from) {
            // Keeps a fast play from stepping over the loop point. With loop from at 50, a step
            // from 49.5 at speed 300 would reach 52.5; it is held at 50, and the next step,
            // starting on 50, can jump.
            next = std::min(next, float(from));
        } else if (q == from && next > float(from)) {
            jump(count, to);
        }
        mPosition.set(next);
        if (next >= float(mMarkEnd.get())) {
            mPosition.set(float(mMarkEnd.get()));
            // A step that arrives at the end mark from before the loop point does not stop yet.
            // With both at 100, the step from 99 holds at 100 and goes on playing; the next, with
            // q at 100, either jumps back or, with no pass left, stops.
            if (q >= from) {
                mSpeed.set(0);
                setTransportMode(kModeStop);
            }
        }
    } else {
        // Not reduced as it is forwards: a count of 3 jumps three times.
        const int16_t count = mLoopCount.get();
        if (q > to) {
            // As forwards, the step is held at the loop point so that the next one starts exactly
            // on it.
            next = std::max(next, float(to));
        } else if (q == to && next < float(to)) {
            jump(count, from);
        }
        mPosition.set(next);
        if (next <= lowEnd(float(mMarkBegin.get()))) {
            mPosition.set(float(mMarkBegin.get()));
            // The mirror of the forward test. With loop to and the begin mark both at 10, the step
            // from 11 holds at 10 and plays on; the next one jumps to loop from or stops.
            if (q <= to) {
                setTransportMode(kModeStop);
                mSpeed.set(0);
            }
        }
    }
    notifyLoopState();
}

// At normal speed the item's freeze mode does not apply: interlaced video then matches the field
// parity (3) and other scans show the position as it is (0).
int16_t CFrFeatureImageStoreOutput::effectiveFreezeMode(bool interlaced) const {
    if (mNormalSpeed.load(std::memory_order_relaxed)) return interlaced ? 3 : 0;
    return mEmemFreeze.get();
}

// Turns the position into the field to show. In scans 1 and 2 the freeze mode may rule the field
// out, and then a neighbour of the other parity is shown; in other scans the position is used
// unchanged.
uint32_t CFrFeatureImageStoreOutput::displayField(const CImageStoreFieldVideo& video) {
    CListItemImage* item = currentItem();
    if (!item) return 0;
    const int32_t f = std::max<int32_t>(truncated(mPosition.get()), 0);
    if (video.scan != 1 && video.scan != 2) return uint32_t(f);
    const bool normal = mNormalSpeed.load(std::memory_order_relaxed);
    const bool odd = (f & 1) != 0;
    bool stays = true;
    switch (effectiveFreezeMode(video.interlaced())) {
    case 1:
        // Mode 1 shows odd fields and mode 2 even ones, so field 6 in mode 1 becomes 7.
        stays = odd || normal;
        break;
    case 2:
        stays = !odd || normal;
        break;
    case 3:
        // A set field bit asks for an odd field: 7 stays, 8 becomes 9.
        stays = video.fieldIdentity == odd;
        break;
    default:
        break;
    }
    if (stays) return uint32_t(f);
    // Normally the next field, but once the position is past the mark out, the one before. The
    // result is kept from going under 0.
    return uint32_t(std::max(f <= markOutOf(*item) ? f + 1 : f - 1, 0));
}

// Fills the record with neutral values first, so that an output without an item reports image 0.
// Then it checks the item against the cache, and only after that writes the item's own values.
void CFrFeatureImageStoreOutput::writeLayerRecord(CImageStoreLayerRecord& record, bool keyFill) {
    const CImageStoreFieldVideo video = mLinks.fieldVideo();
    const int32_t wide = mLinks.isAspect16x9() ? 1 : 0;
    const uint32_t standard = uint32_t(video.standard);
    record.mStandard = video.standard;
    record.mSuite = 0;
    record.mImageNumber = 0;
    record.mFieldIndex = 0;
    record.mKey = 0;
    const int32_t position[4] = {0, 0, 540, 1920};
    const uint32_t crop[4] = {1920, 0, 0, 540};
    std::copy(position, position + 4, record.mPosition);
    std::copy(crop, crop + 4, record.mCrop);
    for (int c = 0; c < 3; ++c) record.mMaskColour[c] = record.mBorderColour[c] = 512;

    // The cache's copy by list key: gone, the output shows no still; edited,
    // the output takes the cached fields.
    CListItemImage* item = currentItem();
    CacheManager* cache = mLinks.cacheManager(uint32_t(getSuite()));
    if (item == &mLoaded && cache) {
        switch (cache->matchImageByKey(mLoaded.getKey(), mLoaded, mLookup)) {
        case CacheManager::KeyMatch::kGone:
            // An output that is already empty is not blanked again; otherwise the machine would
            // get a stop report and a label every field.
            if (mLoaded.mItemNumber != 0) showNoStill();
            item = nullptr;
            break;
        case CacheManager::KeyMatch::kChanged:
            // item still points at mLoaded, so everything below already uses the edited fields in
            // this same record.
            takeItem(&mLookup);
            break;
        case CacheManager::KeyMatch::kSame:
            break;
        }
    }
    // Once the hold is over, the input's item is only checked for being in the cache; its fields
    // are not copied here. When it is gone the output returns to its own, empty, item.
    if (item && item == mE2E && mE2EHoldCount.load(std::memory_order_relaxed) == 0 && cache &&
        !cache->hasImageByKey(mE2E->getKey())) {
        if (mE2E->mItemNumber != 0) {
            showNoStill();
            mOutputStatus.set(kStatusOwn);
        }
        item = nullptr;
    }

    // Stops counting at the largest value, because adding to it would overflow a signed integer.
    const auto older = [](int32_t age) { return age < INT32_MAX ? age + 1 : age; };
    if (item) {
        record.mSuite = getSuite();
        record.mImageNumber = item->mItemNumber;
        // 0 while an image is shown, otherwise one more than the record held before. The caller
        // therefore has to pass the same record from field to field, with this member untouched.
        record.mAge = item->mItemNumber != 0 ? 0 : older(record.mAge);
        // While the output follows the input, the position is the field index as it stands,
        // without the freeze mode's choice of a neighbour.
        record.mFieldIndex = mOutputStatus.get() == kStatusE2E
                                 ? uint32_t(std::max<int32_t>(truncated(mPosition.get()), 0))
                                 : displayField(video);
        // The position is added to each crop, so the crop window moves with the picture: a left
        // crop of -16 with a horizontal position of 2 is written for -14.
        const float v = mPosnVert.get(), h = mPosnHoriz.get();
        record.mCrop[CImageStoreLayerRecord::kCropTop] = uint32_t(toFieldLines(wide, standard, mCropTop.get() + v, true));
        record.mCrop[CImageStoreLayerRecord::kCropLeft] =
            uint32_t(toFieldPixels(wide, standard, mCropLeft.get() + h, true));
        record.mCrop[CImageStoreLayerRecord::kCropBottom] =
            uint32_t(toFieldLines(wide, standard, mCropBottom.get() + v, true));
        record.mCrop[CImageStoreLayerRecord::kCropRight] =
            uint32_t(toFieldPixels(wide, standard, mCropRight.get() + h, true));
        setLayerArea(record, video.fieldFlag(), wide, standard, fenceOf(*item), v, h);
        for (int c = 0; c < 3; ++c) record.mMaskColour[c] = uint32_t(keyFill ? mKeyColour[c]->get() : mMask[c]->get());
    } else {
        record.mAge = older(record.mAge);
        // With nothing to show the mask takes the unloaded colours, but a key fill keeps its key
        // colours.
        for (int c = 0; c < 3; ++c)
            record.mMaskColour[c] = uint32_t(keyFill ? mKeyColour[c]->get() : mUnloaded[c]->get());
    }

    // Checked every field, so a preset whose image leaves the cache does not stay on offer.
    // Without a cache it is kept.
    const uint32_t preset = mPresetImage.get();
    if (preset != 0 && cache && !cache->hasImage(preset)) clearPreset();
}

// ---- the pair's operations ----

void CFrFeatureImageStoreOutput::leaveE2E(uint32_t number, uint16_t length) {
    // Does nothing in another status, so an output that a panel has already switched away keeps
    // what it shows.
    if (mOutputStatus.get() != kStatusE2E) return;
    if (number != 0)
        loadImage(number);
    else if (mE2E && mE2E->mItemNumber == mLoaded.mItemNumber)
        showNoStill();
    // After loadImage, which puts the position at the mark in: image 25 with length 60 ends up at
    // field 60, not at its start.
    if (length != 0) mPosition.set(float(length));
    mOutputStatus.set(kStatusOwn);
}

void CFrFeatureImageStoreOutput::leaveSlavedOwn() {
    if (mOutputStatus.get() == kStatusSlavedOwn) mOutputStatus.set(kStatusOwn);
}

// Nothing has to be loaded again: mLoaded was kept while the status hid it from currentItem.
void CFrFeatureImageStoreOutput::leaveSlavedKey() {
    if (mOutputStatus.get() == kStatusSlavedKey) mOutputStatus.set(kStatusOwn);
}

void CFrFeatureImageStoreOutput::setVideoKeyMode(bool on) {
    setTransportMode(kModeStop);
    mVideoKeyMode.set(on);
}

void CFrFeatureImageStoreOutput::setKeyOffset(int16_t offset) {
    // An odd offset would swap the field parity between the two pictures, so the low bit is
    // cleared on interlaced video: 5 becomes 4 and -3 becomes -4.
    if (mLinks.fieldVideo().interlaced()) offset = int16_t(offset & ~1);
    mKeyOffset.set(offset);
}

// ---- the channel machine's operations ----

void CFrFeatureImageStoreOutput::setMachineSpeed(float speed) {
    // NaN would pass through the limits below, and converting it to an integer is undefined. The
    // fraction is cut, 12.7 to 12. Only the speed changes here; the callers set the mode.
    if (std::isnan(speed)) speed = 0.0f;
    mSpeed.set(int16_t(std::min(std::max(speed, -9999.0f), 9999.0f)));
}

void CFrFeatureImageStoreOutput::machineStop() {
    setTransportMode(kModeStop);
    mSpeed.set(0);
}

// The flags tell the machine how the clip plays, while the stored mode is play in each case: 100
// has no flag, -100 is backwards, 50 is another speed, and -50 has both.
void CFrFeatureImageStoreOutput::machinePlay(float speed) {
    setMachineSpeed(speed);
    uint16_t code = kModePlay;
    if (speed != 100.0f) {
        if (speed < 0.0f) code |= kFlagBackwards;
        if (speed != -100.0f) code |= kFlagOtherSpeed;
    }
    setTransportMode(code);
}

void CFrFeatureImageStoreOutput::machineShuttle(float speed) {
    setMachineSpeed(speed);
    setTransportMode(uint16_t(kModePlay | kFlagShuttle | (speed < 0.0f ? kFlagBackwards : 0)));
}

// Takes mItemLock itself, unlike its neighbours, so it must not be called from a set or an event.
// From 10.6 a delta of -1 gives 9.6, stored as field 9.
void CFrFeatureImageStoreOutput::stepFrames(float delta) {
    std::lock_guard<std::mutex> lock(mItemLock);
    setTransportMode(kModeStop);
    mSpeed.set(0);
    mPosition.set(float(truncated(mPosition.get() + delta)));
    if (CListItemImage* item = currentItem()) limitPositionToItem(*item);
}

void CFrFeatureImageStoreOutput::loopOn() {
    // Lies below any count, so the indicator lights, and with a limited count loopPlay may jump
    // once more than it would starting from 0.
    mLoopPassCount.store(-1, std::memory_order_relaxed);
    notifyLoopState();
}

void CFrFeatureImageStoreOutput::loopOff() {
    mLoopPassCount.store(0, std::memory_order_relaxed);
    notifyLoopState();
}

void CFrFeatureImageStoreOutput::refreshMachineTransport() {
    CImageStoreOutputMachine* machine = getAttachedMachine();
    if (!machine) return;
    machine->refreshTransport(3);
    // Sends the raw code rather than the transport parameter, which has lost the backwards,
    // shuttle and speed flags.
    machine->reportTransportStatus(getRawTransportCode());
}
