/*
 * Runs one background bus of an ME: it applies source selections, gives each logical source its
 * own record of video processing and colour correction, and recalls, learns and saves these
 * settings by E-MEM register. A source set passes through setAbs to applySourceSet, which checks
 * re-entry, changes the bus and then moves both processors to the records of the near source.
 * Register recalls come in two steps: the request or register is noted while the other parts
 * recall, and the bus follows in applyPendingRecall or applyPendingRegister. The processors'
 * indices mMemSource and mStateIndex name the record their live settings belong to, so live
 * settings must be captured before an index or a setting is replaced.
 */
#include "features/me/FrFeatureBkgd.h"

#include <iostream>
#include <istream>
#include <ostream>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "emem/RegParamXml.h"
#include "emem/EMemSublevel.h"
#include "features/me/FrFeatureME.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIEventData.h"
#include "suite/SuiteProfile.h"

namespace {

constexpr int16_t kGroupArg0 = 0, kGroupArg1 = -32768, kGroupArg2 = 32767;
// Serves both as the tier in the bus's frame identifier and as its slot in mChildren; the two must
// agree for frames to reach the bus.
constexpr uint16_t kBusTier = 1;
constexpr uint16_t kEIDColorCorrectorReset = CFrFeatureRGBColorCorrector::kEventResetChannel;

// The unsigned parameter also rejects negative candidates from stepSource: -1 arrives as
// 4294967295 and fails the upper bound.
bool isSource(uint32_t value) { return value >= 1 && value <= xptbus::kMaxLogicalSource; }

// A and B feed the primary partition, the utility backgrounds the second.
int16_t splitDefault(const CDeviceID& did) { return ((did.getIDValue() >> 4) & 0xFu) >= 2 ? 1 : 0; }

// The live settings go into the old source's record and the new source's
// record is applied; the same source only captures.
template <class Feature, class Record>
void switchMemory(Feature& feature, Record* records, uint16_t& live, uint16_t source, uint16_t oldIndex) {
    // Tests only the upper bound; applySourceSet passes a source that nearSourceForMemories has
    // already kept at 1 or above.
    if (source > xptbus::kMaxLogicalSource) return;
    if (source == oldIndex) {
        feature.captureState(records[source]);
        return;
    }
    // Must come before applyState, which replaces the live settings. With old index 5 and new
    // source 8, record 5 takes the live settings and record 8 is then applied. An old index beyond
    // the range has no record, so its settings are not kept.
    if (oldIndex <= xptbus::kMaxLogicalSource) feature.captureState(records[oldIndex]);
    live = source;
    feature.applyState(records[source]);
}

// Unlike switchMemory, this does not capture the outgoing live settings: the given state replaces
// the record of the source and goes live at once. A source out of range changes nothing and
// answers false.
template <class Feature, class Record>
bool loadMemory(Feature& feature, Record* records, uint16_t& live, uint16_t source, const Record& state) {
    if (!isSource(source)) return false;
    records[source] = state;
    live = source;
    feature.applyState(records[source]);
    return true;
}

}  // namespace

// Holds 0 or 1. The bus derives the default from bits 4 to 7 of its identifier: 0x10 gives 1 there
// and so partition 0, 0x20 gives 2 and so partition 1.
CBkgdSplitAssignParam::CBkgdSplitAssignParam(uint16_t pid, int16_t def)
    : CRegParamTemplate<int16_t>(pid, false, def, 0, 1) {
    mValueType = kParamTypeState;
    mWrap = 1;
}

// Keeps references and pointers to parameters it does not own, so both must outlive it; the bus
// hands in two of its own members.
CBkgdSplitAssignOps::CBkgdSplitAssignOps(const CDeviceID& did, CBkgdSplitAssignParam& assign,
                                         CBkgdSplitAssignParam& layered)
    : CRegMemberList(did, "Background"), mAssign(assign), mLayered(layered), mMembers{&assign, &layered} {
    setRegMembers(mMembers, 2);
}

void CBkgdSplitAssignOps::writeRegisterXml(CNVXmlNodeRef element) {
    saveRegParam<CRegHdrTag>(element, mAssign);
    saveRegParam<CRegHdrTag>(element, mLayered);
}

// loadRegisterHeader passes a null node when the section is not found; both assignments then fall
// back to their defaults.
void CBkgdSplitAssignOps::readRegisterXml(CNVXmlNodeRef element) {
    loadRegParam<CRegHdrTag>(element, mAssign);
    loadRegParam<CRegHdrTag>(element, mLayered);
}

// ---- construction ----

CFrFeatureBkgd::CFrFeatureBkgd(CFrFeatureME* me, const CDeviceID& did, const CFrameID& fid,
                               CBusSetListener* listener, ObjMap* registry)
    : CFrFeatureBase(did, fid),
      CRegFeatureIface(did, "Background"),
      mOwnerME(me),
      mOwnerObjMap(registry),
      mBkgdIndex((did.getIDValue() >> 4) & 0xFu),
      mPathGroup(registry ? CKfPathGroup(did, ResourceMgr::instance(), *registry, kGroupArg0, kGroupArg1, kGroupArg2)
                          : CKfPathGroup()),
      mBus(did, CFrameID(fid, kBusTier), listener, *registry, this, ResourceMgr::instance() ? 0 : CXptBus::kNoSuite),
      mEffectsSend(did, ResourceMgr::instance(), *registry),
      mSourceHold(kPIDSourceHold, false),
      mVideoProc(did, ResourceMgr::instance(), *registry),
      mUncalibrated(kPIDIsBusUncalibrated, false, false),
      mAsynchronized(kPIDIsBusAsynchronized, false, false),
      mRefVerticalOffset(kPIDReferenceVerticalOffset, 0, -1124, 1124),
      mRefHorizontalOffset(&mRefVerticalOffset, kPIDReferenceHorizontalOffset, 0.0f, -2749.0f, 2749.0f),
      mColorCorrector(did, *registry),
      mSplitAssign(kPIDMESplitAssign, splitDefault(did)),
      mSplitLayeredAssign(kPIDMESplitLayeredAssign, splitDefault(did)),
      mSplitAssignOps(did, mSplitAssign, mSplitLayeredAssign) {
    mName = "CFrFeatureBkgd";
    mIdText = frfeature::idTextOrHex("", did);
    mSecondText = mIdText;
    mTextSection = TextSection{"Background", mIdText, 0};
    // Points into this object, so the section text lives exactly as long as the bus.
    mSection = &mTextSection;
    // The recall record's own default: a dissolve at its end, registers 0.
    mPendingRecall.mTransition = true;
    mPendingRecall.mCut2 = true;
    mPendingRecall.mSource = CEMemReg{0, 0};
    mPendingRecall.mTarget = CEMemReg{0, 0};
    const std::array<CParam*, kNumParams> order = params();
    for (int i = 0; i < kNumParams; ++i) {
        registry->registerObj(did, order[size_t(i)], this);
        // The register block is made between the second and the third registration; the destructor
        // drops it after the same index of the same list.
        if (i == 1) mRegisterBlock = std::make_unique<CMeRegisterBlock>();
    }
    mChildren[kBusTier] = &mBus;
    mPathGroup.getPathHold()->set(true);
    // Borrowed from the video processor; syncPathGroup copies hold and type from it into the bus's
    // own path group.
    mVideoPathGroup = mVideoProc.getPathGroup();
    // Listening starts last, once the parameters are registered and the register block exists, so
    // a notification finds the object complete.
    mVideoProc.addListener(this);
    mColorCorrector.addListener(this);
    mRefHorizontalOffset.addListener(this);
    mRefVerticalOffset.addListener(this);
}

CFrFeatureBkgd::~CFrFeatureBkgd() {
    // The parameters are members, so they have to leave the registry before they are destroyed, or
    // it would keep pointers to dead objects. The registry must therefore outlive the bus.
    const std::array<CParam*, kNumParams> order = params();
    for (int i = 0; i < kNumParams; ++i) {
        mOwnerObjMap->unregisterObj(order[size_t(i)]->getPID(), getDID());
        if (i == 1) mRegisterBlock.reset();
    }
}

std::array<CParam*, CFrFeatureBkgd::kNumParams> CFrFeatureBkgd::params() {
    // The order matters because constructor and destructor tie the register block to index 1. The
    // list must also fill kNumParams: a shorter one would leave null entries, which the destructor
    // dereferences.
    return {&mSourceHold,          &mUncalibrated, &mAsynchronized,     &mRefHorizontalOffset,
            &mRefVerticalOffset, &mSplitAssign,  &mSplitLayeredAssign};
}

// ---- messages ----

uint32_t CFrFeatureBkgd::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumChildTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureBkgd::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeOpActionCustom: {
            if (msg.mCustomAction != 1 && msg.mCustomAction != 2) return kIOCFail;
            // Without its stream the request is not ours to answer.
            if (msg.mCustomDataType != kMsgCustomTextStream || msg.mCustomData == nullptr) return kIOCFail;
            // The pointer travels untyped, so the sender must have stored it as a std::iostream
            // pointer; the data type tested above is the only evidence of that.
            std::iostream& stream = *static_cast<std::iostream*>(msg.mCustomData);
            // Fills the values in the order writeText and readText use for their nested items: the
            // kind from mArg[3], then the action as op, then the two remaining arguments.
            const CopySwapItem item{this, uint16_t(msg.mArg[3]), uint32_t(msg.mCustomAction), uint16_t(msg.mArg[0]),
                                    uint16_t(msg.mArg[1])};
            if (msg.mCustomAction == 1) {
                copySwapSave(stream, item);
            } else {
                copySwapLoad(stream, item);
            }
            // The cast selects the CFrFeatureBase part of an object with several bases, so a
            // receiver has to read the pointer back as that type.
            msg.mReturnData = static_cast<CFrFeatureBase*>(this);
            msg.mReturnType = kMsgReturnFeature;
            msg.mHandlerStatus = 0;
            return kIOCSuccess;
        }
        case kIOCOpTypeNVDirtyQuery: {
            // Answered once: the flags are taken, so a change is reported in
            // one cycle and not again until the next change.
            const bool video = mVideoProc.mMemChanged.exchange(false);
            // Both flags are taken before they are combined. Exchanging them inside the || would
            // leave the colour flag set whenever the video flag was, and the same change would be
            // reported twice.
            const bool colour = mColorCorrector.mStateCaptured.exchange(false);
            msg.mArg[0] = video || colour ? 1 : 0;
            msg.mArgType = kMsgArgTypeBool;
            return kIOCSuccess;
        }
        // Nonvolatile memory and user files share one format and one path; without an element the
        // request fails and the dirty flags stay as they were.
        case kIOCOpTypeNVSave:
        case kIOCOpTypeUserFileSave:
            if (!msg.mXmlElement) return kIOCFail;
            saveSourceMemories(*msg.mXmlElement);
            msg.mHandlerStatus = 0;
            return kIOCSuccess;
        case kIOCOpTypeNVLoad:
        case kIOCOpTypeUserFileLoad:
            if (!msg.mXmlElement) return kIOCFail;
            loadSourceMemories(*msg.mXmlElement);
            msg.mHandlerStatus = 0;
            return kIOCSuccess;
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
}

// ---- events ----

void CFrFeatureBkgd::enjoyEvent(CpiEventData* eventData) {
    // An event for another device is dropped before anything is read from it, and the status flags
    // are not recalculated.
    if (!eventData || eventData->mDeviceID.getIDValue() != getDID().getIDValue()) return;
    switch (eventData->mEventID) {
        case kEIDClearWorkingBuffer: {
            const uint8_t* data = eventData->getData();
            if (!data) {
                std::cout << "VideoProc: Invalid data pointer from CpiEventData!" << std::endl;
                return;
            }
            // Only the first byte counts, and only the source-memory mode is taken by event; the
            // other modes come through workingBuffer. A refused event returns without touching the
            // status flags.
            if (data[0] != CFrFeatureBus::kClearWBSrcMem) {
                std::cout << "Bkgd: Invalid Clear Work Buffer mode!" << std::endl;
                return;
            }
            // The bus keeps no source memories of its own to clear.
            mVideoProc.workingBuffer(CFrFeatureBus::kClearWBSrcMem);
            mColorCorrector.workingBuffer(CFrFeatureBus::kClearWBSrcMem);
            break;
        }
        case kEIDBusMachineSelect:
            mBus.enjoyEvent(eventData);
            break;
        case kEIDColorCorrectorReset:
            mColorCorrector.enjoyEvent(eventData);
            break;
        default:
            break;
    }
    changed();
}

// ---- status ----

void CFrFeatureBkgd::changed() {
    // White level is asked about separately from the corrections, so a changed white level alone
    // raises the flag.
    mUncalibrated.set(mVideoProc.isAnyEffectOn() || mColorCorrector.isAnyCorrectionOn() ||
                      mColorCorrector.isWhiteLevelCorrected());
    mAsynchronized.set(mRegisterBlock && mRegisterBlock->isBackgroundBusSourceValid(getDID().getIDValue() & 0xFu,
                                                                                     mBkgdIndex));
}

// ---- suites ----

void CFrFeatureBkgd::suiteAssign(uint32_t suite) {
    ResourceMgr* router = ResourceMgr::instance();
    // Without a router the profile is null, and enforcesReentry then answers true.
    mSuiteProfile = router ? router->getSuiteProfile(int(suite)) : nullptr;
    mBus.bindSuiteProfile(int(suite));
    mEffectsSend.setSuite(suite);
}

void CFrFeatureBkgd::suiteRelease(uint32_t) {
    ResourceMgr* router = ResourceMgr::instance();
    // Runs while the profile is still set, because enforcesReentry reads it; with the profile
    // cleared first, the rules would apply even to a suite that has them switched off.
    for (CBusSourceParam* side : {&mBus.getFrontSourceParam(), &mBus.getBackSourceParam()}) {
        if (!enforcesReentry()) continue;
        // Asks for a change from the side's present source to none. If that is granted the side
        // keeps its stored source; if it is refused, or there is no router to ask, the side goes
        // to kReleasedSource.
        const bool allowed = router && router->checkReentrySource(mBus.getMEIndex(), mBus.remapSource(side->get()),
                                                                  xptbus::kNoSource);
        if (!allowed) side->set(kReleasedSource);
    }
    mSuiteProfile = nullptr;
    mBus.unbindSuiteProfile();
}

// Moves only the source aliases; the profile and the effects send keep their suite, unlike in
// suiteAssign.
void CFrFeatureBkgd::assignBusSuite(uint32_t suite) { mBus.rebindAliasSuite(int(suite)); }

// Without a sublevel every register reads empty.
bool CFrFeatureBkgd::isCurrentRegisterEmpty() const {
    return mSublevel == nullptr || mSublevel->isRegisterEmpty(mSublevel->getCurrentRegister());
}

uint32_t CFrFeatureBkgd::storedFrontOfCurrentRegister() {
    // Without a sublevel the lookup uses a default-constructed register instead of failing.
    return mSublevel ? storedFront(mSublevel->getCurrentRegister()) : storedFront(CEMemReg());
}

bool CFrFeatureBkgd::checkNearSource() {
    // The near side is the back while the back source is selected, else the front. This only tests
    // and reports; nearSourceForMemories replaces a bad source with 1.
    const uint16_t near = mBus.isBackSourceSelected() ? mBus.getBackSource() : mBus.getFrontSource();
    if (near >= 1 && near <= kNumSourceMemories - 1) return true;
    std::cout << "Bus has bad Near source" << std::endl;
    return false;
}

bool CFrFeatureBkgd::enforcesReentry() const {
    // The pointer is loaded once, so the null test and the use see the same profile even if a
    // release clears the member in between. No profile means the rules are enforced.
    CSuiteProfile* profile = mSuiteProfile.load();
    return !profile || profile->getEnforceReentryRules().get();
}

// ---- paths ----

void CFrFeatureBkgd::pathChange(const uint8_t& hold) {
    ++mPathChanges;
    const bool isHold = hold != 0;
    // The flag says which setting changed, not its new value: nonzero means the hold, 0 the path
    // type. syncPathGroup reads the value itself from the video path group.
    syncPathGroup(&isHold);
}

void CFrFeatureBkgd::syncPathGroup(const bool* hold) {
    if (!hold || !mVideoPathGroup) return;
    if (*hold) {
        const bool value = mVideoPathGroup->getPathHold()->get();
        // The old value is read before the set so that the ME recalculates its summary only on a
        // real change; the same holds for the path type below.
        const bool old = mPathGroup.getPathHold()->get();
        mPathGroup.getPathHold()->set(value);
        if (value != old && mOwnerME) mOwnerME->summarizePathHolds();
    } else {
        const int16_t value = mVideoPathGroup->getPathType()->get();
        const int16_t old = mPathGroup.getPathType()->get();
        mPathGroup.getPathType()->set(value);
        if (value != old && mOwnerME) mOwnerME->summarizePathTypes();
    }
}

// ---- source selection ----

uint16_t CFrFeatureBkgd::setAbs(CPISetData* setData) {
    if (!setData) return 0;
    ResourceMgr* router = ResourceMgr::instance();
    if (!router) return 0;
    // Outside a switching field the set is queued and answered 0, so 0 does not mean that the
    // source has changed yet. The range test comes afterwards, so a queued set has not been
    // range-tested here.
    if (!router->isSwitchingField(getDID().getIDValue())) {
        router->queueDelayedCplSet(*setData);
        return 0;
    }
    if (!isSource(setData->getUInt16())) return 1;
    // Stays 0 for a parameter that is neither the front nor the back source; nothing but the
    // status flags is then updated.
    uint16_t result = 0;
    if (setData->getPID() == kPIDBusSourceFront)
        result = applySourceSet(setData, true);
    else if (setData->getPID() == kPIDBusSourceBack)
        result = applySourceSet(setData, false);
    changed();
    return result;
}

uint16_t CFrFeatureBkgd::applySourceSet(CPISetData* setData, bool front) {
    CBusSourceParam& side = front ? mBus.getFrontSourceParam() : mBus.getBackSourceParam();
    // Read before the set, since both the re-entry check and the machine control follow-up need
    // the source being left.
    const uint16_t oldSource = side.get();
    uint16_t result = CFrFeatureBus::kRefused;
    ResourceMgr* router = ResourceMgr::instance();
    // The one counting check of this change: the feed-count table counts it
    // here, once, as it is stored.
    const bool allowed = !enforcesReentry() ||
                         (router && router->checkReentrySource(mBus.getMEIndex(), mBus.remapSource(oldSource),
                                                               mBus.remapSource(setData->getUInt16())));
    if (allowed) {
        // The unchecked set is used because the rules were just tested; a second counting check
        // would count the same change twice.
        result = mBus.applyUncheckedSet(*setData, front ? kPIDBusSourceFront : kPIDBusSourceBack);
        if (front) mBus.machineControlFollowUp(oldSource);
    }
    // Runs after a refused set too: the near source is then unchanged, and the switch merely
    // captures the live settings. The same happens when the far side was set. With the front near
    // and changed from 5 to 8, the settings move from record 5 to record 8.
    const uint16_t near = nearSourceForMemories();
    switchVideoSourceMemory(near, mVideoProc.mMemSource);
    switchColorSourceMemory(near, mColorCorrector.mStateIndex);
    if (front)
        mBus.setLastFrontSource(mBus.getFrontSource());
    else
        mBus.setLastBackSource(mBus.getBackSource());
    return result;
}

// Returns a number that is valid as a record index whatever the bus holds: a near source out of
// range is reported and replaced by 1.
uint16_t CFrFeatureBkgd::nearSourceForMemories() {
    const uint16_t near = mBus.isBackSourceSelected() ? mBus.getBackSource() : mBus.getFrontSource();
    if (isSource(near)) return near;
    std::cout << "Bus has bad Near source " << near << std::endl;
    mBus.dumpBus();
    return 1;
}

uint16_t CFrFeatureBkgd::setRel(CPISetData* setData) {
    if (!setData) return 0;
    // Works on a copy, so the caller's set remains a relative one.
    CPISetData absolute(*setData);
    absolute.setCommand(kSetCmdAbs);
    // The low four bits of the identifier are the ME number: 0x21 gives ME 1, while the next four
    // bits, here 2, are the background index.
    const uint32_t me = setData->getDeviceID().getIDValue() & 0xFu;
    const uint16_t pid = setData->getPID();
    if (pid == kPIDBusSourceFront || pid == kPIDBusSourceBack) {
        const uint16_t current = pid == kPIDBusSourceFront ? mBus.getFrontSource() : mBus.getBackSource();
        // The step is signed although it travels as an unsigned value: 0xFFFF becomes -1.
        absolute.setUInt16(stepSource(current, int16_t(setData->getUInt16()), me));
        // Takes the same path as an absolute set, so it may be queued; what is queued is the
        // target worked out from the source selected now.
        setAbs(&absolute);
    }
    changed();
    return 0;
}

// Candidates are range-tested before they are asked about, and asked
// without counting: the set that follows counts the change once.
uint16_t CFrFeatureBkgd::stepSource(uint16_t current, int16_t step, uint32_t me) {
    const bool enforce = enforcesReentry();
    ResourceMgr* router = ResourceMgr::instance();
    const uint32_t from = mBus.remapSource(current);
    const int direction = step > 0 ? 1 : -1;
    // The first candidate lies a full step away, the following ones are single sources further on.
    // From 10 with step 3 it tries 13, 14 and so on to the top, with no wrap. From 2 with step -3
    // the first candidate is -1, so the source stays 2.
    for (int candidate = int(current) + step; isSource(uint32_t(candidate)); candidate += direction) {
        const uint16_t source = uint16_t(candidate);
        if (!enforce || (router && router->isReentrySourceAllowed(me, from, mBus.remapSource(source))))
            return source;
    }
    // Reached when no candidate is in range and allowed, which includes enforced rules without a
    // router: the selection then stays where it is.
    return current;
}

// ---- source memories ----

void CFrFeatureBkgd::switchVideoSourceMemory(uint16_t source, uint16_t oldIndex) {
    switchMemory(mVideoProc, mVideoStates, mVideoProc.mMemSource, source, oldIndex);
}

void CFrFeatureBkgd::switchColorSourceMemory(uint16_t source, uint16_t oldIndex) {
    switchMemory(mColorCorrector, mColorStates, mColorCorrector.mStateIndex, source, oldIndex);
}

bool CFrFeatureBkgd::loadVideoSourceMemory(uint16_t source, const VidProcState& state) {
    return loadMemory(mVideoProc, mVideoStates, mVideoProc.mMemSource, source, state);
}

bool CFrFeatureBkgd::loadColorSourceMemory(uint16_t source, const RgbColorCorrectState& state) {
    return loadMemory(mColorCorrector, mColorStates, mColorCorrector.mStateIndex, source, state);
}

// ---- E-MEM ----

namespace {

// User registers and the working buffer: the registers whose change the
// forecast follows.
bool isUserOrWorkingBuffer(const CEMemReg& reg) {
    return reg.mRegister < kRegUserDefault || reg.mRegister == kRegWorkingBuffer;
}

// The page counts as well: the same register number on another page is a different register.
bool sameRegister(const CEMemReg& a, const CEMemReg& b) { return a.mRegister == b.mRegister && a.mPage == b.mPage; }

}  // namespace

template <class Op>
void CFrFeatureBkgd::forEachMember(Op op) {
    // The split assignments are not in this list: they belong to the register header and are saved
    // by saveRegisterHeader.
    CRegOpsIface* const members[] = {&mPathGroup, &mSourceHold, &mBus, &mEffectsSend, &mVideoProc, &mColorCorrector};
    for (CRegOpsIface* member : members) op(*member);
}

uint32_t CFrFeatureBkgd::storedFront(const CEMemReg& reg) {
    // Comparing remapped sources means that two logical sources leading to the same input count as
    // equal in the forecast.
    return mBus.remapSource(mBus.getFrontSourceParam().registerValue(reg));
}

// Clears the step forecast only; mFrontChangesAtEnd and mFrontSameAtEnd stay, and readRegisterXml
// resets them itself.
void CFrFeatureBkgd::clearForecast() {
    mFrontDiffers = false;
    mFrontSame = false;
    mFrontDiffersFromLast = false;
    mRegisterChanged = false;
}

// Files the live settings under the given source without moving the live indices, unlike a switch.
bool CFrFeatureBkgd::captureIntoMemories(uint16_t source) {
    if (!isSource(source)) return false;
    mVideoProc.captureState(mVideoStates[source]);
    mColorCorrector.captureState(mColorStates[source]);
    return true;
}

void CFrFeatureBkgd::captureLiveState() {
    // Each processor is filed under its own index, since the two can differ, for example after
    // only one of them has loaded a source memory.
    if (mVideoProc.mMemSource < kNumSourceMemories)
        mVideoProc.captureState(mVideoStates[mVideoProc.mMemSource]);
    if (mColorCorrector.mStateIndex < kNumSourceMemories)
        mColorCorrector.captureState(mColorStates[mColorCorrector.mStateIndex]);
}

void CFrFeatureBkgd::recallFromRequest(const CEMemRecallRequest& request) {
    mPathGroup.recallFromRequest(request);
    // Source hold is recalled first because its recalled value decides below whether the effects
    // send follows.
    mSourceHold.recallFromRequest(request);
    // Only noted here; the bus's sources change when applyPendingRecall runs.
    mPendingRecall = request;
    if (request.mTransition) {
        if (request.mCut2) {
            // At the end of a transition the live front is compared with the front stored in the
            // target. Live 5 against stored 8 sets mFrontChangesAtEnd; equal sources set
            // mFrontSameAtEnd.
            mFrontChangesAtEnd = mBus.remapSource(mBus.getFrontSource()) != storedFront(request.mTarget);
            mFrontSameAtEnd = !mFrontChangesAtEnd;
        }
    } else if (request.mLeave) {
        clearForecast();
    } else {
        // Between two registers the stored fronts are compared, not the live one, so the forecast
        // does not depend on what is on the bus now.
        mFrontDiffers = storedFront(request.mSource) != storedFront(request.mTarget);
        mFrontSame = !mFrontDiffers;
        if (isUserOrWorkingBuffer(mLastRecallRegister) && isUserOrWorkingBuffer(request.mSource) &&
            !sameRegister(mLastRecallRegister, request.mSource)) {
            mRegisterChanged = true;
            mFrontDiffersFromLast = storedFront(mLastRecallRegister) != storedFront(request.mSource);
        } else {
            // mFrontDiffersFromLast keeps its earlier value here, so it has a meaning only while
            // mRegisterChanged is true.
            mRegisterChanged = false;
        }
        mLastRecallRegister = request.mSource;
    }
    if (!mSourceHold.get()) mEffectsSend.recallFromRequest(request);
    mVideoProc.recallFromRequest(request);
    mColorCorrector.recallFromRequest(request);
}

void CFrFeatureBkgd::learnRegister(const CEMemLearnRequest& request) {
    forEachMember([&](CRegOpsIface& member) { member.learnRegister(request); });
    // A learn with the code kLoaded does not count as use of the register, so the next forecast
    // still compares with the register used before.
    if (request.mCode != CEMemLearnRequest::kLoaded) mLastRecallRegister = request.mRegister;
}

void CFrFeatureBkgd::recallRegister(const CEMemReg& reg) {
    mPathGroup.recallRegister(reg);
    // Before the processors are recalled, their live settings go into the records of their current
    // sources; afterwards they would be overwritten.
    captureLiveState();
    mSourceHold.recallRegister(reg);
    // The scratch register brings back the effects send even under source hold;
    // applyPendingRegister makes the same exception for the bus.
    if (reg.mRegister == kRegScratch || !mSourceHold.get()) mEffectsSend.recallRegister(reg);
    mVideoProc.recallRegister(reg);
    mPendingRegister = reg;
    mLastRecallRegister = reg;
    mColorCorrector.recallRegister(reg);
}

void CFrFeatureBkgd::copyRegister(const CEMemReg& from, const CEMemReg& to) {
    forEachMember([&](CRegOpsIface& member) { member.copyRegister(from, to); });
}

void CFrFeatureBkgd::swapWithUserDefault(const CEMemReg& reg) {
    forEachMember([&](CRegOpsIface& member) { member.swapWithUserDefault(reg); });
    changed();
}

void CFrFeatureBkgd::swapCurrentWithUserDefault() {
    mPathGroup.swapCurrentWithUserDefault();
    // Has to precede the swap of the processors, which replaces the live settings being captured.
    captureLiveState();
    forEachMember([&](CRegOpsIface& member) {
        // The path group has already been swapped above; a second swap would undo the first.
        if (&member != &mPathGroup) member.swapCurrentWithUserDefault();
    });
    changed();
}

void CFrFeatureBkgd::workingBuffer(int mode) {
    mPathGroup.workingBuffer(mode);
    captureLiveState();
    forEachMember([&](CRegOpsIface& member) {
        // The path group already ran before the capture, so it is left out here.
        if (&member != &mPathGroup) member.workingBuffer(mode);
    });
    changed();
}

void CFrFeatureBkgd::applyPendingRecall() {
    // Source hold or a sublevel disabled in the active level keeps the bus where it is. The
    // pending request is not cleared, so a further call recalls it again.
    if (mSublevel && !mSourceHold.get() && mSublevel->isEnabledInActiveLevel()) mBus.recallFromRequest(mPendingRecall);
}

bool CFrFeatureBkgd::checkRecallEnabled() {
    // Without a sublevel the answer is false but the forecast stays; a disabled sublevel also
    // clears it, since no recall will then change the front.
    if (!mSublevel) return false;
    const bool enabled = mSublevel->isEnabledInActiveLevel();
    if (!enabled) clearForecast();
    return enabled;
}

void CFrFeatureBkgd::applyPendingRegister() {
    if (!mSublevel) return;
    // Scratch skips all three tests: an empty register, source hold and a disabled sublevel stop
    // only the other registers.
    if (mPendingRegister.mRegister != kRegScratch) {
        // None is tested first: it is no position of the empty set.
        if (mPendingRegister.isNone() || mSublevel->isRegisterEmpty(mPendingRegister)) return;
        if (mSourceHold.get() || !mSublevelEnabled) return;
    }
    mBus.recallRegister(mPendingRegister);
    const uint16_t near = nearSourceForMemories();
    // Only the indices move; no record is captured or applied. recallRegister has already filed
    // the old settings and recalled new ones, which from here on belong to the near source the bus
    // has just received.
    mVideoProc.mMemSource = near;
    mColorCorrector.mStateIndex = near;
}

void CFrFeatureBkgd::writeRegisterXml(CNVXmlNodeRef element) {
    saveRegParam<CRegParamTag>(element, mSourceHold);
    saveObjNode(element, mBus);
    saveObjNode(element, mEffectsSend);
    saveObjNode(element, mVideoProc);
    saveObjNode(element, mColorCorrector);
    saveObjNode(element, mPathGroup);
}

void CFrFeatureBkgd::readRegisterXml(CNVXmlNodeRef element) {
    const CEMemReg loading = gRegisterTarget.getRegRef();
    // Compares the register number only, so loading any page of it drops the noted registers. The
    // forecast came from contents that this load replaces.
    if (loading.mRegister == mLastRecallRegister.mRegister || loading.mRegister == mPendingRegister.mRegister) {
        mLastRecallRegister = CEMemReg{0, 0};
        // Register 0 is a user register: pending it would recall register 0
        // into the bus later. Nothing is pending after the load.
        mPendingRegister = gEMemRegNone;
        clearForecast();
        mFrontChangesAtEnd = false;
        mFrontSameAtEnd = false;
    }
    // A missing element (or node) loads the default.
    loadRegParam<CRegParamTag>(element, mSourceHold);
    loadObjNode(element, mBus);
    loadObjNode(element, mEffectsSend);
    loadObjNode(element, mVideoProc);
    loadObjNode(element, mColorCorrector);
    loadObjNode(element, mPathGroup);
    // Follows the processors' load, because the uncalibrated flag is calculated from their new
    // settings.
    changed();
}

void CFrFeatureBkgd::saveRegisterHeader(CNVXmlNodeRef node) {
    if (gRegisterTarget.mMode != 1) return;
    SectionXML section{"Background", mIdText, "obj", {}};
    xmlWriteSection(node, section);
    if (!section.node.isNull()) mSplitAssignOps.writeRegisterXml(section.node);
}

void CFrFeatureBkgd::loadRegisterHeader(CNVXmlNodeRef node) {
    if (gRegisterTarget.mMode != 1) return;
    SectionXML section{"Background", mIdText, "obj", {}};
    // A missing section is turned into a null node instead of returning, so that the assignments
    // are set to defaults rather than keeping values from before the load.
    if (node.isNull() || !CNVXmlDoc::instance().readSection(node, section)) section.node = CNVXmlNodeRef();
    mSplitAssignOps.readRegisterXml(section.node);
}

// ---- source-memory files and copy/swap ----

namespace {

bool isMemorySource(uint16_t source) { return source >= 1 && source < CFrFeatureBkgd::kNumSourceMemories; }

}  // namespace

void CFrFeatureBkgd::saveSourceMemories(CNVXmlNodeRef node) {
    SectionXML section{"Background", mIdText, "obj", {}};
    xmlWriteSection(node, section);
    // Returning here leaves the dirty flags set, so the unsaved memories are still reported by the
    // next dirty query.
    if (section.node.isNull()) {
        std::cout << "Error in FrFeatureBkgd. Could not create node." << std::endl;
        return;
    }
    // The record of the current source can lag behind the live settings; without this capture the
    // file would get the older values.
    captureLiveState();
    for (int s = 1; s < kNumSourceMemories; ++s) {
        const std::string name = std::to_string(s);
        // Both records of a source are written under the same name, its number, and
        // loadSourceMemories looks them up by that name.
        staterecord::writeObject(section.node, mVideoStates[s], name.c_str());
        staterecord::writeObject(section.node, mColorStates[s], name.c_str());
    }
    mVideoProc.mMemChanged = false;
    mColorCorrector.mStateCaptured = false;
}

void CFrFeatureBkgd::loadSourceMemories(CNVXmlNodeRef node) {
    SectionXML section{"Background", mIdText, "obj", {}};
    if (node.isNull() || !CNVXmlDoc::instance().readSection(node, section)) section.node = CNVXmlNodeRef();
    for (int s = 1; s < kNumSourceMemories; ++s) {
        const std::string name = std::to_string(s);
        staterecord::readObject(section.node, mVideoStates[s], name.c_str());
        staterecord::readObject(section.node, mColorStates[s], name.c_str());
        // Only the record of the live source reaches the processor; the others wait until their
        // source is selected.
        if (s == mVideoProc.mMemSource) mVideoProc.applyState(mVideoStates[s]);
        if (s == mColorCorrector.mStateIndex) mColorCorrector.applyState(mColorStates[s]);
    }
    changed();
    // Cleared last, so that applying the records during the load does not leave the memories
    // marked as changed.
    mVideoProc.mMemChanged = false;
    mColorCorrector.mStateCaptured = false;
}

void CFrFeatureBkgd::writeText(std::ostream& out) {
    const uint16_t kind = mValueA;
    const uint32_t op = mValueB;
    const uint16_t source = mValueC;
    // Op 22 writes the bus's present settings; other ops write source memories chosen by kind. The
    // order of the parts must match the op 23 branch of readText, since the stream is read back in
    // sequence.
    if (op == 22) {
        writeParamValue(out, mSourceHold) << '\n';
        // The bus has no section of its own: its line goes inline.
        copySwapParamsOnlySave(out, CopySwapItem{&mBus, kind, op, 0, 0});
        for (CTextStateIface* part : {static_cast<CTextStateIface*>(&mEffectsSend),
                                      static_cast<CTextStateIface*>(&mVideoProc),
                                      static_cast<CTextStateIface*>(&mColorCorrector)})
            copySwapSave(out, CopySwapItem{part, kind, op, 0, 0});
        writeParamValue(out, mSplitAssign) << '\t';
        writeParamValue(out, mSplitLayeredAssign) << '\n';
        copySwapSave(out, CopySwapItem{&mPathGroup, 0, 0, 0, 0});
        return;
    }
    const bool all = kind == 7 || kind == 8;
    // The live settings are captured only if their record is about to be written: for all sources,
    // or when the requested source is the live one.
    if (all || source == mVideoProc.mMemSource) {
        if (mVideoProc.mMemSource < kNumSourceMemories)
            mVideoProc.captureState(mVideoStates[mVideoProc.mMemSource]);
    }
    if (all || source == mColorCorrector.mStateIndex) {
        if (mColorCorrector.mStateIndex < kNumSourceMemories)
            mColorCorrector.captureState(mColorStates[mColorCorrector.mStateIndex]);
    }
    auto writePair = [&](int s) {
        const std::string name = std::to_string(s);
        staterecord::writeSection(out, mVideoStates[s], name.c_str(), 0, 0);
        staterecord::writeSection(out, mColorStates[s], name.c_str(), 0, 0);
    };
    // A source outside 1 to 250 has no memory to write.
    if (kind >= 4 && kind <= 6 && !isMemorySource(source)) return;
    // Kind 4 writes one pair. Kinds 5 and 6 repeat the pair of one source 250 times, which
    // readText spreads over records 1 to 250. Kinds 7 and 8 write each source's own pair, n + 1
    // turning the count 0 to 249 into sources 1 to 250.
    for (int n = 0; out.good() && n < kNumSourceMemories - 1; ++n) {
        if (kind == 4 && n > 0) break;
        if (kind == 4 || kind == 5 || kind == 6) {
            writePair(source);
        } else if (all) {
            writePair(n + 1);
        } else {
            break;
        }
    }
    // A write that failed leaves the memories to be saved; one that went
    // through does not make them saved.
    if (!out.good()) {
        mVideoProc.mMemChanged = true;
        mColorCorrector.mStateCaptured = true;
    }
}

bool CFrFeatureBkgd::readText(std::istream& in) {
    const uint16_t kind = mValueA;
    const uint32_t op = mValueB;
    const uint16_t source = mValueC;
    // With this value the chosen records are set to defaults and nothing is read from the stream
    // for them.
    const bool reset = mValueD == 3;
    if (op == 23) {
        // Skips the separator that writeText puts after the value, so that the next part starts at
        // its own text.
        readParamValue(in, mSourceHold) >> std::ws;
        copySwapParamsOnly(in, CopySwapItem{&mBus, kind, op, 0, 0});
        for (CTextStateIface* part : {static_cast<CTextStateIface*>(&mEffectsSend),
                                      static_cast<CTextStateIface*>(&mVideoProc),
                                      static_cast<CTextStateIface*>(&mColorCorrector)})
            copySwapLoad(in, CopySwapItem{part, kind, op, 0, 0});
        readParamValue(in, mSplitAssign) >> std::ws;
        readParamValue(in, mSplitLayeredAssign) >> std::ws;
        copySwapLoad(in, CopySwapItem{&mPathGroup, 0, 0, 0, 0});
        return !in.fail();
    }
    // Other kinds consume nothing; the answer then only passes on whether the stream had failed
    // already.
    if (kind < 4 || kind > 8) return !in.fail();
    // A source outside 1 to 250 has no memory to read into.
    if (kind == 4 && !isMemorySource(source)) return !in.fail();
    auto readPair = [&](int s) {
        if (reset) {
            mVideoStates[s].resetToDefaults();
            mColorStates[s].resetToDefaults();
            return;
        }
        const std::string name = std::to_string(s);
        staterecord::readSection(in, mVideoStates[s], name.c_str(), 0, 0);
        staterecord::readSection(in, mColorStates[s], name.c_str(), 0, 0);
    };
    if (kind == 4) {
        if (in.good()) readPair(source);
    } else {
        // Stops at the first read after which the stream is no longer good, end of input included;
        // the records not reached keep their contents.
        for (int s = 1; in.good() && s < kNumSourceMemories; ++s) readPair(s);
    }
    // A failed read returns before the live settings are touched.
    if (in.fail()) return false;
    // Kinds 5 to 8 go through all the records, so the live one is affected whatever source was
    // named.
    const bool every = kind >= 5;
    const uint16_t video = mVideoProc.mMemSource;
    const uint16_t color = mColorCorrector.mStateIndex;
    // The live settings must follow their changed record; otherwise the next captureLiveState
    // would overwrite what was just read with the old settings.
    if ((every || source == video) && video < kNumSourceMemories) mVideoProc.applyState(mVideoStates[video]);
    if ((every || source == color) && color < kNumSourceMemories) mColorCorrector.applyState(mColorStates[color]);
    // The memories differ from what was saved.
    mVideoProc.mMemChanged = true;
    mColorCorrector.mStateCaptured = true;
    changed();
    return true;
}
