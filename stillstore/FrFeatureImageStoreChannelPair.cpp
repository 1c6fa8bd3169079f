#include "stillstore/FrFeatureImageStoreChannelPair.h"

#include <algorithm>
#include <climits>
#include <iostream>
#include <new>

#include "api/cpi/PIDs.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIEventData.h"
#include "stillstore/ImageStoreLink.h"
#include "stillstore/ImageStoreTovelBack.h"

// ---- the tree's links ----

namespace {

class CTreePairLinks : public CImageStorePairLinks {
public:
    bool sourceKey(uint16_t source, uint16_t& keyInput, bool& keyed) override {
        ResourceMgr* resources = ResourceMgr::instance();
        CSources* config = resources ? resources->getSource(source) : nullptr;
        if (!config) return false;
        keyInput = config->getSourceKey().getKeyInputParam().get();
        keyed = config->hasKeyType();
        return true;
    }
    void setSourceKey(uint16_t source, uint16_t keyInput, bool keyed) override {
        ResourceMgr* resources = ResourceMgr::instance();
        if (CSystemConfig* config = resources ? resources->getSystemConfig() : nullptr)
            config->setSourceKeyInputAndType(source, keyInput, keyed ? 1 : 0);
    }
};

constexpr int32_t kNoSuite = 2;

// A big-endian u16 event value as the signed offset it carries; false for a
// payload of any other length.
bool offsetOf(const CpiEventData& event, int16_t& offset) {
    if (event.getDataSize() != 2) return false;
    const uint8_t* bytes = event.getData();
    offset = int16_t(uint16_t(bytes[0] << 8 | bytes[1]));
    return true;
}

int32_t older(int32_t age) { return age < INT32_MAX ? age + 1 : age; }

bool hasKeyPart(const CListItemImage& item) { return (item.mValueB & 2) != 0; }

uint32_t numberOf(const CListItemImage* item) { return item ? item->mItemNumber : 0; }

}  // namespace

CImageStorePairLinks& CImageStorePairLinks::resources() {
    static CTreePairLinks* links = new CTreePairLinks();
    return *links;
}

// ---- construction ----

// Built in this order: outputs, then the input (which fills the shared item and
// must not touch the bus, made after it), then the bus; the child table and
// the constructed flag last.
CFrFeatureImageStoreChannelPair::CFrFeatureImageStoreChannelPair(const CDeviceID& did, const CFrameID& fid,
                                                                 int pairIndex, int firstChannel, int secondChannel,
                                                                 CImageStoreOutputLinks* links,
                                                                 CImageStoreInputLinks* inputLinks,
                                                                 CImageStorePairLinks* pairLinks)
    : CFrFeatureXmlContainer(did, fid, "IMAGESTORE_CHANNELPAIR", ""),
      mSharedItem(-1, 999),
      mOutput1(CDeviceID::makeStillStoreOutputID(did, 1), CFrameID(fid, kOutput1Tier), mObjMap, &mSharedItem, links),
      mOutput2(CDeviceID::makeStillStoreOutputID(did, 2), CFrameID(fid, kOutput2Tier), mObjMap, &mSharedItem, links),
      mInput(CDeviceID::makeStillStoreInputID(did, 1), CFrameID(fid, kInputTier), mObjMap, mInputBus, mSharedItem,
             inputLinks),
      mInputBus(CDeviceID::makeStillStoreInputBusID(did, kInputBusNumber), CFrameID(fid, kInputBusTier), mObjMap, 0,
                false),
      mMachineA(mOutput1, mInput, uint16_t(firstChannel), links),
      mMachineB(mOutput2, mInput, uint16_t(secondChannel), links),
      mLinks(pairLinks ? *pairLinks : CImageStorePairLinks::resources()),
      mPairIndex(pairIndex),
      mChannelA(uint32_t(firstChannel)),
      mChannelB(uint32_t(secondChannel)) {
    mName = "CFrFeatureImageStoreChannelPair";
    mObjMap.registerEvent(did.getIDValue(), this);
    // Without it the pair works on and ignores its events.
    mTovelBack.reset(new (std::nothrow) CImageStoreTovelBack(did, fid, mOutput1, mOutput2, mInput, &mObjMap));
    mChildren[kInputBusTier] = &mInputBus;
    mChildren[kInputTier] = &mInput;
    mChildren[kOutput1Tier] = &mOutput1;
    mChildren[kOutput2Tier] = &mOutput2;
    mConstructed.store(true, std::memory_order_release);
}

CFrFeatureImageStoreChannelPair::~CFrFeatureImageStoreChannelPair() {
    mConstructed.store(false, std::memory_order_release);
    mObjMap.unregisterEvent(mDID.getIDValue());
}

// ---- messages ----

uint32_t CFrFeatureImageStoreChannelPair::deliver(CFrameMsg& msg) {
    const uint16_t depth = getTierDepth();
    const uint32_t result = routeFrameMsg<CIOCMailBox>(msg, depth, getName(), mChildren, kNumChildTiers,
                                                       [this](CFrameMsg& m) { return processMsg(m); });
    if (msg.mOpType == kIOCOpTypeRegister && result == kIOCSuccess && depth < kFrameIDTiers &&
        msg.mTargetFID.mTier[depth] != 0) {
        std::lock_guard<std::mutex> lock(mRouteLock);
        mRouteMap[msg.mTargetDID.getIDValue()] = msg.mTargetFID;
        return kIOCRegisterSubMapOnly;
    }
    return result;
}

bool CFrFeatureImageStoreChannelPair::findRoute(uint32_t did, CFrameID& fid) const {
    std::lock_guard<std::mutex> lock(mRouteLock);
    const auto it = mRouteMap.find(did);
    if (it == mRouteMap.end()) return false;
    fid = it->second;
    return true;
}

CFrFeatureImageStoreOutput* CFrFeatureImageStoreChannelPair::outputOf(const CDeviceID& target) {
    for (CFrFeatureImageStoreOutput* output : {&mOutput1, &mOutput2})
        if (target.getIDValue() == output->getDID().getIDValue()) return output;
    return nullptr;
}

uint32_t CFrFeatureImageStoreChannelPair::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam:
        if (CFrFeatureImageStoreOutput* output = outputOf(msg.mTargetDID)) return output->processMsg(msg);
        return setParamValue(msg);
    case kIOCOpTypeSetList:
        return setListValue(msg);
    case kIOCOpTypeGetParamObject:
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        msg.mResultList = mObjMap.findList(int32_t(msg.mArg[0] & 0xFFFFu), uint16_t(msg.mArg[1]), msg.mTargetDID,
                                           uint32_t(msg.mCPID));
        return msg.mResultList ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
        msg.mResultEvent = mObjMap.findEventObj(msg.mTargetDID.getIDValue());
        return msg.mResultEvent ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeEvent:
        if (msg.mDataType != kMsgDataEventData || !msg.mEventData) {
            msg.mHandlerStatus = 1;
            return kIOCSuccess;
        }
        // The event object registered for the target: the pair, the input or
        // an output (which takes its item lock).
        if (CFrFeatureImageStoreOutput* output = outputOf(msg.mTargetDID)) return output->processMsg(msg);
        if (CAppObj* object = mObjMap.findEventObj(msg.mTargetDID.getIDValue()))
            object->enjoyEvent(msg.mEventData);
        else
            enjoyEvent(msg.mEventData);
        return kIOCSuccess;
    case kIOCOpTypeSuiteAssignment:
        return assignSuite(msg);
    case kIOCOpTypeLogicalDIDAssigned:
        return releaseSuite(msg);
    case kIOCOpTypeIOCReadySet:
        return notifyIOCReady(msg);
    default:
        return reroute(msg);
    }
}

// Suite s from the first value slot. The same suite while assigned changes
// nothing; otherwise the old suite is released (outputs, then the input)
// and the new one assigned in the same order.
uint32_t CFrFeatureImageStoreChannelPair::assignSuite(CFrameMsg& msg) {
    const int32_t suite = int32_t(msg.mArg[0] & 0xFFFFu);
    if (suite >= kNoSuite) {
        std::cout << "ERROR: " << getName() << "::processMsg() suite assignment to bad suite " << suite
                  << " ignored" << std::endl;
        return kIOCFail;
    }
    if (suite == getAssignedSuite() && !isUnassigned()) return kIOCSuccess;
    if (!isUnassigned()) {
        CFrameMsg release = msg;
        release.mOpType = kIOCOpTypeLogicalDIDAssigned;
        mOutput1.processMsg(release);
        mOutput2.processMsg(release);
        mInput.processMsg(release);
    }
    mAssignedSuite.store(suite, std::memory_order_relaxed);
    mUnassigned.store(false, std::memory_order_relaxed);
    mOutput1.processMsg(msg);
    mOutput2.processMsg(msg);
    mInput.processMsg(msg);
    return kIOCSuccess;
}

uint32_t CFrFeatureImageStoreChannelPair::releaseSuite(CFrameMsg& msg) {
    if (!isUnassigned()) {
        mOutput1.processMsg(msg);
        mOutput2.processMsg(msg);
        mInput.processMsg(msg);
    }
    mUnassigned.store(true, std::memory_order_relaxed);
    return kIOCSuccess;
}

// The first value slot's byte says assigned, the second slot the suite.
// The input bus hears it too, before the input: its E-MEM sublevel starts
// on this notice, and the input then assigns a bus that the master E-MEM
// knows.
uint32_t CFrFeatureImageStoreChannelPair::notifyIOCReady(CFrameMsg& msg) {
    mAssignedSuite.store(int32_t(msg.mArg[2] & 0xFFFFu), std::memory_order_relaxed);
    mUnassigned.store((msg.mArg[1] & 0xFFu) == 0, std::memory_order_relaxed);
    mOutput1.processMsg(msg);
    mOutput2.processMsg(msg);
    mInputBus.processMsg(msg);
    mInput.processMsg(msg);
    mMachineA.registerWithPool();
    mMachineB.registerWithPool();
    return kIOCSuccess;
}

// A message addressed by identifier only: the child it registered through.
uint32_t CFrFeatureImageStoreChannelPair::reroute(CFrameMsg& msg) {
    CFrameID fid;
    if (!findRoute(msg.mTargetDID.getIDValue(), fid)) {
        std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported '" << msg.mOpType
                  << "' optype." << std::endl;
        return kIOCOpTypeNotSupported;
    }
    return deliverAtRecordedFrameID<CIOCMailBox>(msg, fid, getTierDepth(), mChildren, kNumChildTiers);
}

void CFrFeatureImageStoreChannelPair::enjoyEvent(CpiEventData* eventData) {
    if (!eventData) return;
    int16_t offset = 0;
    switch (eventData->mEventID) {
    case kEventVideoKeyOn:
    case kEventVideoKeyOff:
        mOutput1.setVideoKeyMode(eventData->mEventID == kEventVideoKeyOn);
        mOutput2.setVideoKeyMode(eventData->mEventID == kEventVideoKeyOn);
        break;
    case kEventSetKeyOffset:
        if (!offsetOf(*eventData, offset)) break;
        mOutput1.setKeyOffset(offset);
        mOutput2.setKeyOffset(offset);
        break;
    case kEventAddKeyOffset:
        if (!offsetOf(*eventData, offset)) break;
        // Each keeps its own: the difference between the outputs stays. The
        // sum is held within the offset's range before it narrows.
        for (CFrFeatureImageStoreOutput* output : {&mOutput1, &mOutput2}) {
            const int32_t sum = int32_t(output->getKeyOffset().get()) + offset;
            output->setKeyOffset(int16_t(std::min(std::max(sum, -9999), 9999)));
        }
        break;
    default:
        if (eventData->mEventID >= kEventFirstRecorder && eventData->mEventID <= kEventLastRecorder && mTovelBack)
            mTovelBack->enjoyEvent(eventData);
        break;
    }
}

// ---- the field ----

void CFrFeatureImageStoreChannelPair::fieldUpdate() {
    CImageStoreLink& link = CImageStoreLink::instance();
    fieldUpdate(link.inputRecord(size_t(mPairIndex)), link.layerRecord(mChannelA), link.layerRecord(mChannelB));
}

void CFrFeatureImageStoreChannelPair::fieldUpdate(CImageStoreInputRecord& input, CImageStoreLayerRecord& layerA,
                                                  CImageStoreLayerRecord& layerB) {
    if (!isConstructed()) return;
    std::unique_lock<std::mutex> hold1 = mOutput1.tryHoldForField();
    std::unique_lock<std::mutex> hold2 = mOutput2.tryHoldForField();
    if (!hold1 || !hold2) {
        // A panel holds an output: the outputs sit this field out, the input
        // keeps its timing, and a stored item waits for the next field.
        mInput.fieldStep();
        mInput.fillInputRecord(input);
        return;
    }

    // E2E coupling: by orientation one output shows the input, the other
    // never does.
    const bool swapped = mInput.getSourceOrientation() == 1;
    CFrFeatureImageStoreOutput& e2e = swapped ? mOutput2 : mOutput1;
    CFrFeatureImageStoreOutput& other = swapped ? mOutput1 : mOutput2;
    if (e2e.getOutputStatus().get() == CFrFeatureImageStoreOutput::kStatusE2E) {
        mInput.requestMonitor();
        // The image the other output shows is being recorded over.
        if (mSharedItem.mItemNumber == numberOf(other.currentItem()) &&
            other.getOutputStatus().get() == CFrFeatureImageStoreOutput::kStatusOwn)
            other.showNoStill();
    } else {
        mInput.cancelMonitor();
    }
    if (other.getOutputStatus().get() == CFrFeatureImageStoreOutput::kStatusE2E) other.leaveE2E(0, 0);

    mInput.fieldStep();
    mInput.fillInputRecord(input);
    uint32_t stored = 0, length = 0;
    if (mInput.takePendingItem(stored, length)) e2e.leaveE2E(stored, uint16_t(length));

    const uint32_t frame = mInput.getFieldCounter();
    mOutput1.fieldStep(frame);
    mOutput1.writeLayerRecord(layerA, false);
    const uint32_t fieldA = layerA.mFieldIndex;
    const bool videoKey = mOutput1.isVideoKeyMode();
    updateKeySourceLink(videoKey);
    if (!videoKey) {
        mOutput2.leaveSlavedKey();
        mOutput2.leaveSlavedOwn();
        mOutput2.fieldStep(frame);
        mOutput2.writeLayerRecord(layerB, false);
        layerB.mKey = 0;
        return;
    }

    // Video-key mode: channel B follows channel A at A's timing shifted by
    // the key offset, carrying A's key part, else output 2's own image.
    const uint32_t fieldB = uint16_t(uint16_t(mOutput1.getKeyOffset().get()) + uint16_t(fieldA));
    const CListItemImage* item1 = mOutput1.currentItem();
    if (item1 && hasKeyPart(*item1)) {
        mOutput2.leaveSlavedOwn();
        mOutput2.setSlavedKey();
        mOutput1.writeLayerRecord(layerB, item1->mItemNumber == 0);
        layerB.mFieldIndex = fieldB;
        layerB.mKey = 1;
        return;
    }
    mOutput2.leaveSlavedKey();
    mOutput2.setSlavedOwn();
    const uint32_t number2 = numberOf(mOutput2.currentItem());
    mOutput1.writeLayerRecord(layerB, number2 == 0);
    layerB.mImageNumber = number2;
    layerB.mAge = number2 != 0 ? 0 : older(layerB.mAge);
    layerB.mFieldIndex = fieldB;
    layerB.mKey = 0;
}

// Channel A's source keys with channel B's key source: type 2 in video-key
// mode, none otherwise. Written only when it differs.
void CFrFeatureImageStoreChannelPair::updateKeySourceLink(bool videoKeyMode) {
    const uint16_t source = uint16_t(kChannelSourceBase + mOutput1.getChannel());
    const uint16_t keySource = uint16_t(kChannelKeySourceBase + mOutput2.getChannel());
    uint16_t keyInput = 0;
    bool keyed = false;
    if (!mLinks.sourceKey(source, keyInput, keyed)) return;
    if (keyInput != keySource || keyed != videoKeyMode) mLinks.setSourceKey(source, keySource, videoKeyMode);
}

// ---- what tally and the root read ----

uint16_t CFrFeatureImageStoreChannelPair::getInputBusFillSource() const {
    return isConstructed() ? const_cast<CFrFeatureAuxVVKBus&>(mInputBus).getVideoSource() : 0;
}

uint16_t CFrFeatureImageStoreChannelPair::getInputBusKeySource() const {
    return isConstructed() ? const_cast<CFrFeatureAuxVVKBus&>(mInputBus).getKeySource() : 0;
}

bool CFrFeatureImageStoreChannelPair::isRecording() const {
    return isConstructed() && mInput.getRecordStatus() != CFrFeatureImageStoreInput::kStatusIdle;
}

bool CFrFeatureImageStoreChannelPair::isCapturingKey() const {
    return isConstructed() && mInput.isCapturingVideo() && mInput.isCapturingKey();
}

bool CFrFeatureImageStoreChannelPair::isGrabbing() const {
    return isConstructed() && mInput.getRecordStatus() == CFrFeatureImageStoreInput::kStatusGrabbing;
}

bool CFrFeatureImageStoreChannelPair::isVideoKeyMode() const { return isConstructed() && mOutput1.isVideoKeyMode(); }
