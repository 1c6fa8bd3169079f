/*
 * Runs one auxiliary bus as three sub-buses, Fill, Cut and 2nd Video, where the video-key flag
 * decides whether Cut or 2nd Video supplies the key output. Parameter sets enter through setAbs,
 * which queues them for the bus's switching field or hands them to setAbsNow, and that picks
 * setFill, setCut, setVideo2 or setOwn by identifier. Relative steps, remote panels and linking
 * masters feed the same path. Sets, register recalls and panel calls share one re-entrant entry
 * lock with a limited wait, which is given up while a linked slave is being set. The bus's
 * crosspoint override blocks source sets on the sub-buses.
 */
#include "features/me/FrFeatureAuxVVKBus.h"

#include <pthread.h>

#include <ctime>
#include <iostream>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/NVXmlDoc.h"
#include "nv/PISetData.h"
#include "platform/win32.h"
#include "emem/RegParamXml.h"
#include "emem/EMemXml.h"

namespace {

constexpr uint32_t kSuiteFieldMask = 0x00F00000u;

// Aux buses take their number from the low eight bits. Still-store buses count from 45 with their
// low four bits, so a nibble of 2 gives bus 47.
uint32_t busNumberOf(const CDeviceID& did) {
    if (did.getKind() == kDIDAuxVVK) return did.getIDValue() & 0xFFu;
    if (did.getKind() == kDIDStillStoreInputBus) return 45u + (did.getIDValue() & 0xFu);
    return CFrFeatureAuxVVKBus::kOtherBusNumber;
}

// Suite aux buses register under their identifier with suite field 0, so
// both suites' buses answer the same panel identifier in their own group.
CDeviceID registrationDIDOf(const CDeviceID& did) {
    // Clears bits 20 to 23 only: lower bits of 0x300005 become 0x000005, and the kind stays.
    if (did.getKind() == kDIDAuxVVK) return CDeviceID(did.getIDValue() & ~kSuiteFieldMask);
    if (did.getKind() == kDIDStillStoreInputBus) return did;
    return CDeviceID();
}

// Saving and loading both look the list up by this name. If it changed, lists in existing files
// would no longer be found and loading would leave identity entries.
const char* const kFillListName = "FrontAndBackFillIDList";

// The sub-bus identifiers: instance 1 the Fill, 0 the Cut, 2 the 2nd Video.
CDeviceID subBusDIDOf(const CDeviceID& did, uint32_t instance) {
    // The still-store bus's own identifier has 0 there: the instance moves
    // up by one, so that no sub-bus shares the aux bus's identifier.
    if (did.getKind() == kDIDStillStoreInputBus) return CDeviceID(did.getIDValue() | ((instance + 1) << 16));
    // The instance goes into bits 8 to 15 and the bus number into the low byte: for bus 5 the Cut
    // ends in 0x0005, the Fill in 0x0105 and the 2nd Video in 0x0205.
    return CDeviceID((uint32_t(kDIDAuxVVKBus) << 24) | (instance << 8) | (did.getIDValue() & 0xFFu));
}

// The bus's sublevel is its child 1; the still-store bus's sub-buses hold
// 1 to 3 in that field, so its sublevel takes the next one: sublevels and
// buses are found by identifier, each must name one object.
CDeviceID sublevelDIDOf(const CDeviceID& did) {
    return CDeviceID::makeChildID(did, did.getKind() == kDIDStillStoreInputBus ? 4u : 1u);
}

bool isSource(int32_t source) { return source >= 1 && source <= xptbus::kMaxLogicalSource; }

}  // namespace

// The sub-buses and the sublevel are members, each with a frame identifier derived from this bus's
// own and its tier. The body registers the parameters, creates the two processors and subscribes
// to them. changed() reads both processors, so they have to exist before a status update runs.
CFrFeatureAuxVVKBus::CFrFeatureAuxVVKBus(CDeviceID did, const CFrameID& fid, ObjMap& registry, int suite,
                                         bool videoKeyDefault)
    : CFrFeatureBase(did, fid),
      CXptBus(suite),
      CSublevelFeatureIface(did, "AuxBus"),
      mRegistry(registry),
      mUncalibrated(kPIDIsBusUncalibrated, false, false),
      mAsynchronized(kPIDIsBusAsynchronized, false, false),
      mRefVerticalOffset(kPIDReferenceVerticalOffset, 0, -1124, 1124),
      mRefHorizontalOffset(&mRefVerticalOffset, kPIDReferenceHorizontalOffset, 0.0f, -2749.0f, 2749.0f),
      mSourceHold(kPIDSourceHold, false),
      mBusNumber(busNumberOf(did)),
      mRegistrationDID(registrationDIDOf(did)),
      mFillBus(subBusDIDOf(did, 1), CFrameID(fid, kFillTier), registry, this, suite),
      mVideo2Bus(subBusDIDOf(did, 2), CFrameID(fid, kVideo2Tier), registry, this, suite),
      mCutBus(subBusDIDOf(did, 0), CFrameID(fid, kCutTier), registry, this, suite),
      mIsVideoKey(kPIDAuxBusIsVideoKey, videoKeyDefault),
      mIsXptOverride(kPIDIsXptOverride, false, false),
      mIsBusHeld(kPIDIsBusHeld, false, false),
      mTransInProcess(kPIDTransInProcess, false, false),
      mBusOnAir(kPIDBusOnAir, true, false),
      mSublevel(sublevelDIDOf(did), CFrameID(fid, kSublevelTier), registry, this),
      mBusLink(did) {
    mName = "CFrFeatureAuxVVKBus";
    mIsVideoKey.set(videoKeyDefault);
    mRegisterBlock = std::make_unique<CMeRegisterBlock>();
    mRefHorizontalOffset.addListener(this);
    mRefVerticalOffset.addListener(this);
    mLastRecalledRegister = gEMemRegNone;
    const CDeviceID& under = paramDID();
    // The override and held parameters go through registerFeatureObj, the other eight through
    // registerObj, all under the identifier from paramDID(). The destructor needs the same
    // identifier to find them again.
    for (CParam* param : params()) {
        const uint16_t pid = param->getPID();
        if (pid == kPIDIsXptOverride || pid == kPIDIsBusHeld)
            mRegistry.registerFeatureObj(under, param, this);
        else
            mRegistry.registerObj(under, param, this);
    }
    mVideoProc = std::make_unique<CFrFeatureVideoProc>(under, ResourceMgr::instance(), registry);
    mColorCorrector = std::make_unique<CFrFeatureRGBColorCorrector>(under, registry);
    mVideoProc->addListener(this);
    mColorCorrector->addListener(this);
    resetFillLists();
    mChanged = false;
    for (CFrFeatureBus* bus : {&mFillBus, &mVideo2Bus, &mCutBus}) bus->setSubBusOwner(this);
    // The slots hold plain pointers to members, indexed by the tier numbers that also went into
    // the children's frame identifiers. deliver() passes this table on for routing, so slot and
    // tier have to agree.
    mChildren[kFillTier] = &mFillBus;
    mChildren[kCutTier] = &mCutBus;
    mChildren[kVideo2Tier] = &mVideo2Bus;
    mChildren[kSublevelTier] = &mSublevel;
}

CFrFeatureAuxVVKBus::~CFrFeatureAuxVVKBus() {
    const CDeviceID& under = paramDID();
    // Walks the same list as the constructor, so the registry is not left with pointers to
    // destroyed parameters. A parameter added to params() is covered at both ends.
    for (CParam* param : params()) mRegistry.unregisterObj(param->getPID(), under);
}

// The registration order.
std::array<CParam*, 10> CFrFeatureAuxVVKBus::params() {
    return {&mIsVideoKey,      &mIsXptOverride,  &mSourceHold,          &mIsBusHeld,
            &mBusOnAir,        &mTransInProcess, &mUncalibrated,        &mAsynchronized,
            &mRefHorizontalOffset, &mRefVerticalOffset};
}

// Identity means that a fill source is paired with the key of the same number, 12 with 12. The
// lists are indexed directly by source number, so slot 0 exists as well and the loop includes
// kNumFillSources.
void CFrFeatureAuxVVKBus::resetFillLists() {
    for (int s = 0; s <= kNumFillSources; ++s) {
        mFrontFill[s] = uint16_t(s);
        mBackFill[s] = uint16_t(s);
    }
}

// Pointers to members let saving and loading walk both lists in one loop, with the element tag
// next to the list it belongs to.
const CFrFeatureAuxVVKBus::FillListEntry CFrFeatureAuxVVKBus::kFillLists[2] = {
    {"FrontFill", &CFrFeatureAuxVVKBus::mFrontFill},
    {"BackFill", &CFrFeatureAuxVVKBus::mBackFill},
};

// Both the index and the key have to be in range; otherwise the list stays untouched and the
// caller gets false. The index check also keeps the write inside the array.
bool CFrFeatureAuxVVKBus::setFill(FillList& list, int source, uint16_t key) {
    if (!inFillRange(source) || !inFillRange(key)) return false;
    list[source] = key;
    return true;
}

bool CFrFeatureAuxVVKBus::setFrontFill(int source, uint16_t key) { return setFill(mFrontFill, source, key); }

bool CFrFeatureAuxVVKBus::setBackFill(int source, uint16_t key) { return setFill(mBackFill, source, key); }

// The routing helper gets the child table and, for messages meant for this bus itself, a callback
// into processMsg().
uint32_t CFrFeatureAuxVVKBus::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumChildTiers,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// Handles the messages addressed to the bus itself. Set and list messages need both the matching
// data type and a non-null pointer, and a registry result of -1 becomes kIOCFail.
uint32_t CFrFeatureAuxVVKBus::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeSetParam:
            if (msg.mDataType != kMsgDataSetData || !msg.mSetData) return kIOCFail;
            return mRegistry.processSetMessage(msg.mSetData) == -1 ? kIOCFail : kIOCSuccess;
        case kIOCOpTypeSetList:
            if (msg.mDataType != kMsgDataListData || !msg.mListData) return kIOCFail;
            return mRegistry.processListMessage(msg.mListData) == -1 ? kIOCFail : kIOCSuccess;
        // Both object lookups report success whatever they found, so the result pointer, not the
        // return code, tells the sender whether there is such an object.
        case kIOCOpTypeGetParamObject:
            msg.mResultParam = mRegistry.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(),
                                                           static_cast<uint32_t>(msg.mCPID));
            return kIOCSuccess;
        case kIOCOpTypeGetListObject:
            msg.mResultList = mRegistry.findList(int32_t(msg.mArg[0] & 0xFFFFu), uint16_t(msg.mArg[1]),
                                                 msg.mTargetDID, static_cast<uint32_t>(msg.mCPID));
            return kIOCSuccess;
        case kIOCOpTypeSuiteAssignment:
            suiteAssign(msg.mArg[0] & 0xFFFFu);
            return kIOCSuccess;
        case kIOCOpTypeLogicalDIDAssigned:
            // The release has to come first: suiteRelease() returns at once when mUnassigned is
            // already set, and the sub-buses would keep their profile.
            suiteRelease();
            mUnassigned = true;
            return kIOCSuccess;
        // The IOC-ready notification: mArg[1] the assigned flag, mArg[2] the
        // suite index. The fill lists stay.
        case kIOCOpTypeIOCReadySet:
            if (msg.mArg[1]) {
                const int suite = static_cast<int>(msg.mArg[2] & 0xFFFFu);
                // The source aliases are switched to the suite before the sub-buses bind their
                // profiles, the same order as in suiteAssign() and setSuite().
                rebindAliasSuite(suite);
                mAssignedSuite = suite;
                mUnassigned = false;
                bindSubBuses(suite);
            } else {
                mUnassigned = true;
            }
            // The sublevel gets the same message in either case, and its result is the one
            // returned to the sender.
            return mSublevel.processMsg(msg);
        case kOpTypeFillListFollow: {
            CEntryScope entry(mEntryLock);
            if (!entry.locked()) return kIOCFail;
            const bool on = msg.mArg[0] != 0;
            // Switching the follow mode on also stores the pairing now on the bus. With Fill front
            // on 7 and Cut front on 12, mFrontFill[7] becomes 12, so a later selection of Fill 7
            // brings Cut 12 along. Switching it off leaves the lists as they are.
            setFillListFollow(on);
            if (on) {
                // The current pairing is learnt.
                mBackFill[mFillBus.getBackSource()] = mCutBus.getBackSource();
                mFrontFill[mFillBus.getFrontSource()] = mCutBus.getFrontSource();
                markChanged();
            }
            return kIOCSuccess;
        }
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
}

// ---- suites ----

void CFrFeatureAuxVVKBus::bindSubBuses(int suite) {
    for (CFrFeatureBus* bus : {&mFillBus, &mVideo2Bus, &mCutBus}) bus->bindSuiteProfile(suite);
}

void CFrFeatureAuxVVKBus::rebindAliasSuite(int suite) {
    // The bus has its own alias suite besides those of its sub-buses; all four have to name the
    // same suite for source numbers to be read alike.
    setSourceAliasSuite(suite);
    for (CFrFeatureBus* bus : {&mFillBus, &mCutBus, &mVideo2Bus}) bus->rebindAliasSuite(suite);
}

void CFrFeatureAuxVVKBus::suiteAssign(uint32_t suite) {
    if (suite > 1) {
        // No profile to bind: the assignment stays as it is.
        std::cout << "CFrFeatureAuxVVKBus::processMsg(): suite " << suite << " refused" << std::endl;
        return;
    }
    // Assigning the suite already in force changes nothing, which also spares the fill lists from
    // the reset below.
    if (!mUnassigned && mAssignedSuite == int(suite)) return;
    // suiteRelease() passes mAssignedSuite to the sublevel, so it has to run while that still
    // names the old suite. Going from 0 to 1, the sublevel first releases 0 and is then assigned
    // 1.
    suiteRelease();
    mAssignedSuite = int(suite);
    mUnassigned = false;
    rebindAliasSuite(int(suite));
    // A new suite starts with identity pairings. setSuite() takes otherwise the same steps but
    // keeps the lists.
    resetFillLists();
    bindSubBuses(int(suite));
    mSublevel.suiteAssign(suite);
}

// The direct call for a suite change, with the lists kept. The parameter is signed, so negative
// values are refused here along with those above 1; the cast for the sublevel then cannot wrap.
void CFrFeatureAuxVVKBus::setSuite(int suite) {
    if (suite < 0 || suite > 1) {
        std::cout << "CFrFeatureAuxVVKBus::setSuite(): suite " << suite << " refused" << std::endl;
        return;
    }
    if (!mUnassigned && mAssignedSuite == suite) return;
    suiteRelease();
    mAssignedSuite = suite;
    mUnassigned = false;
    rebindAliasSuite(suite);
    bindSubBuses(suite);
    mSublevel.suiteAssign(uint32_t(suite));
}

// Undoes the binding of the current suite but leaves mUnassigned and mAssignedSuite alone: callers
// set them afterwards. When nothing is assigned it does nothing, so repeated releases are
// harmless.
void CFrFeatureAuxVVKBus::suiteRelease() {
    if (mUnassigned) return;
    for (CFrFeatureBus* bus : {&mFillBus, &mVideo2Bus, &mCutBus}) bus->unbindSuiteProfile();
    mSublevel.suiteRelease(uint32_t(mAssignedSuite));
}

bool CFrFeatureAuxVVKBus::isBusHeld() const {
    // Held means either this bus's own flag or a hold of all inputs of its suite. Without a
    // resource manager only the own flag counts.
    if (mIsBusHeld.get()) return true;
    ResourceMgr* router = ResourceMgr::instance();
    return router && router->isSuiteHoldingInputs(getXptSuite());
}

// ---- status ----

void CFrFeatureAuxVVKBus::changed() {
    // Recomputes the derived status parameters from scratch. It is the listener callback of the
    // processors and offsets, and the set paths call it too after they have changed something.
    updateUncalibrated();
    updateAsynchronized();
}

// An active video effect, colour correction or white level correction makes the bus uncalibrated.
// The flag is shown on the bus and on the Fill only; Cut and 2nd Video are reset to false each
// time.
void CFrFeatureAuxVVKBus::updateUncalibrated() {
    const bool uncalibrated = mVideoProc->isAnyEffectOn() || mColorCorrector->isAnyCorrectionOn() ||
                              mColorCorrector->isWhiteLevelCorrected();
    mUncalibrated.set(uncalibrated);
    mFillBus.getUncalibratedParam().set(uncalibrated);
    mVideo2Bus.getUncalibratedParam().set(false);
    mCutBus.getUncalibratedParam().set(false);
}

void CFrFeatureAuxVVKBus::updateAsynchronized() {
    ResourceMgr* router = ResourceMgr::instance();
    CSystemConfig* config = router ? router->getSystemConfig() : nullptr;
    // Side 1 looks for an output's side A, sides 0 and 2 for its side B.
    const auto test = [&](uint32_t side) {
        // Output 0 stands for no output found, also used when there is no configuration, and makes
        // the test false without asking the register block.
        const uint32_t output = config ? config->findAuxBusOutput(mBusNumber, side == 1, uint32_t(mAssignedSuite)) : 0;
        return output != 0 && mRegisterBlock->isAuxSourceValid(output);
    };
    const bool fill = test(1);
    mAsynchronized.set(fill);
    mFillBus.getAsynchronizedParam().set(fill);
    const bool videoKey = mIsVideoKey.get();
    // Cut and 2nd Video share side B, so only the one chosen by the video-key flag is tested. The
    // other is forced to false, which also clears a flag left from before the choice changed.
    mCutBus.getAsynchronizedParam().set(videoKey ? test(0) : false);
    mVideo2Bus.getAsynchronizedParam().set(videoKey ? false : test(2));
}

void CFrFeatureAuxVVKBus::setKeyless(bool keyless) {
    // With the flag set, getKeyInput() returns kKeylessInput in place of the Cut's input as long
    // as the bus is a video key.
    mKeyless = keyless;
    changed();
}

// ---- source sets ----

uint16_t CFrFeatureAuxVVKBus::setAbs(CPISetData* setData) {
    // The entry for sets from outside. It returns kNoMatch for a null pointer or a set that
    // addresses nothing here, and 0 for a set that was queued, so 0 does not mean that the value
    // is already in force.
    if (!setData) return kNoMatch;
    ResourceMgr* router = ResourceMgr::instance();
    // A set the busy bus turns away waits for the next field, as one outside
    // a switching field does: the field's replay of the bus's own sets (the
    // end of a remote hold's override among them) has nobody to send it
    // again, and a lost override-off would leave the bus overridden.
    CEntryScope entry(mEntryLock, router ? "set waits for the next field" : "call refused");
    if (!entry.locked()) {
        // A copy of the set goes to the resource manager's queue. Without a manager there is no
        // queue, and the refused set is dropped.
        if (router) router->queueDelayedCplSet(*setData);
        return 0;
    }
    // Without a resource manager there is no field to wait for.
    if (!router || router->isSwitchingField(mDID.getIDValue())) {
        // setAbsNow() enters the lock again, which only raises the nesting count because this
        // thread already owns it.
        const uint16_t result = setAbsNow(setData);
        changed();
        return result;
    }
    router->queueDelayedCplSet(*setData);
    return 0;
}

// A sub-bus answers to its own identifier and also to the logical identifier that the resource
// manager maps it to. Without a manager or a mapping only the exact identifier matches.
bool CFrFeatureAuxVVKBus::addresses(const CPISetData& setData, CFrFeatureBus& bus) const {
    if (setData.mDeviceID == bus.getDID()) return true;
    uint32_t logical = 0;
    ResourceMgr* router = ResourceMgr::instance();
    return router && router->mapToLogicalDID(bus.getDID().getIDValue(), logical) &&
           setData.mDeviceID.getIDValue() == logical;
}

// Applies a set at once, without looking at the switching field. setAbs() comes here once the
// field allows it, and so do linked sets with a mode other than 0.
uint16_t CFrFeatureAuxVVKBus::setAbsNow(CPISetData* setData) {
    if (!setData) return kNoMatch;
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return 0;
    // A bus that feeds the other suite's channel swallows the set: the sender gets 0, not
    // kNoMatch, and no parameter changes.
    if (!ownsDveChannel()) return 0;
    if (mFillListFollow) markChanged();
    uint16_t result = kNoMatch;
    // The sub-buses are tried before the bus itself, and the first match takes the set. If none
    // matches, result stays kNoMatch.
    if (addresses(*setData, mFillBus))
        result = setFill(*setData);
    else if (addresses(*setData, mCutBus))
        result = setCut(*setData);
    else if (addresses(*setData, mVideo2Bus))
        result = setVideo2(*setData);
    else if (setData->mDeviceID == mRegistrationDID)
        result = setOwn(*setData);
    changed();
    return result;
}

// An aux bus feeding the other suite's DVE channel is not this suite's.
bool CFrFeatureAuxVVKBus::ownsDveChannel() const {
    // True unless all of the conditions hold: a bus number up to 45, a DVE controlling the bus,
    // and a channel belonging to another suite. Bus 10 of suite 0 on a channel of suite 1 gives
    // false; bus 46 gives true without a lookup.
    ResourceMgr* router = ResourceMgr::instance();
    uint32_t dve = 0, channel = 0;
    return !(mBusNumber <= 45 && router && router->isAuxBusDveControlled(int32_t(mBusNumber), dve, channel) &&
             router->getDveChannelSuite(int(channel)) != mAssignedSuite);
}

bool CFrFeatureAuxVVKBus::allowsSourceSelect() { return !mIsXptOverride.get() && ownsDveChannel(); }

void CFrFeatureAuxVVKBus::reportBadPID(const char* bus, uint16_t pid) {
    std::cout << "CFrFeatureAuxVVKBus::setAbs for " << bus << " called with bad PID " << pid << std::endl;
}

// Remembers where remAuxEndMomentary() has to go back to. While a momentary source is on, the
// stored value stays frozen, or the momentary source itself would become the one to return to.
void CFrFeatureAuxVVKBus::setRestoreSource(uint16_t source) {
    if (!mMomentaryActive.load(std::memory_order_relaxed)) mRestoreSource.store(source, std::memory_order_relaxed);
}

// Spreads the held state from the sub-bus that was set to the other two, so the three agree
// whichever of them was addressed.
void CFrFeatureAuxVVKBus::holdFrom(CFrFeatureBus& from, CFrFeatureBus& first, CFrFeatureBus& second) {
    first.setBusHeld(from.isHeld());
    second.setBusHeld(from.isHeld());
}

// Source 0 (and anything above 250) would be clamped into 1 to 250 by the
// parameter and put a source on air that nobody asked for: refused.
namespace {
bool refusesSource(const CPISetData& setData) {
    const uint16_t pid = setData.getPID();
    return (pid == kPIDBusSourceFront || pid == kPIDBusSourceBack) && !isSource(setData.getUInt16());
}
}  // namespace

// Sets a source parameter of this bus and, if the bus link follows the set, the slave's as well.
// No following, a linked set with PID 0 or a missing slave all end in the plain set. The returned
// value is the own parameter's in each case.
uint16_t CFrFeatureAuxVVKBus::linkedSet(CParam& param, CPISetData& setData) {
    if (!mBusLink.shouldFollow(setData)) return param.setAbs(&setData);
    const CPISetData linked = CBusLinking::evaluateBusLink(mBusLink, setData, 0);
    CXptBus* slave = linked.getPID() != 0 ? mBusLink.getSlave() : nullptr;
    if (!slave) return param.setAbs(&setData);
    // The slave and this bus change as one step under the linking mutex.
    CBusLinkingScope linking;
    {
        // The chain scope marks this bus as part of the running chain, and the slave is called
        // only if it could be entered; this ends links that lead back here. The entry lock is
        // given up for the call, so this thread does not hold it while it waits for the slave's.
        CLinkChainScope chain(this);
        CEntrySuspend unlocked(mEntryLock);
        if (chain.entered()) slave->applyLinkedSourceSet(linked, 0);
    }
    // The inner block has ended, so the entry lock has been asked for again before the own
    // parameter changes, still within the linking scope.
    return param.setAbs(&setData);
}

// Handles sets addressed to the Fill. As the leading sub-bus it carries the Cut along: sources if
// the bus is a video key, the selected side and the override in any case. Refused sets return 0,
// since the address did match.
uint16_t CFrFeatureAuxVVKBus::setFill(CPISetData& setData) {
    const uint16_t pid = setData.getPID();
    const bool blocked = mIsXptOverride.get();
    CFrFeatureBus& fill = mFillBus;
    switch (pid) {
        case kPIDBusSourceFront: {
            if (blocked) return 0;
            if (refusesSource(setData)) return 0;
            const uint16_t result = linkedSet(fill.getFrontSourceParam(), setData);
            if (mIsVideoKey.get()) {
                // The source is read back from the parameter rather than from the set, so the
                // pairing uses what was really stored. With Fill on 7 and mFrontFill[7] at 12, the
                // Cut goes to 12 in follow mode and to 7 otherwise.
                const uint16_t front = fill.getFrontSource();
                mCutBus.getFrontSourceParam().set(mFillListFollow ? mFrontFill[front] : front);
                mCutBus.setLastFrontSource(mCutBus.getFrontSource());
            }
            // The remembered sources are updated after the set, so they hold the last selection
            // that was let through while no override was on.
            setRestoreSource(fill.getFrontSource());
            fill.setLastFrontSource(fill.getFrontSource());
            return result;
        }
        case kPIDBusSourceBack: {
            if (blocked) return 0;
            if (refusesSource(setData)) return 0;
            const uint16_t result = linkedSet(fill.getBackSourceParam(), setData);
            if (mIsVideoKey.get()) {
                // As for the front side, but through the back list. The restore source is left
                // alone: it follows front selections only.
                const uint16_t back = fill.getBackSource();
                mCutBus.getBackSourceParam().set(mFillListFollow ? mBackFill[back] : back);
                mCutBus.setLastBackSource(mCutBus.getBackSource());
            }
            fill.setLastBackSource(fill.getBackSource());
            return result;
        }
        case kPIDBackSourceSelected: {
            if (blocked) return 0;
            const uint16_t result = linkedSet(fill.getBackSelectedParam(), setData);
            mCutBus.setBackSourceSelected(fill.isBackSourceSelected());
            return result;
        }
        case kPIDIsXptOverride:
            // During a remote hold the sub-buses' override flags cannot be changed one by one. The
            // hold ends through remAuxReleaseHold() or by clearing the bus's own override in
            // setOwn().
            if (mRemoteHoldActive.load()) return 0;
            fill.getXptOverrideParam().setAbs(&setData);
            mCutBus.setXptOverride(fill.isXptOverride());
            return 0;
        case kPIDIsBusHeld:
            // The held flag is taken even under an override, because only the source and side
            // selections test blocked.
            fill.getBusHeldParam().setAbs(&setData);
            holdFrom(fill, mCutBus, mVideo2Bus);
            return 0;
        default:
            reportBadPID("Fill", pid);
            return 0;
    }
}

uint16_t CFrFeatureAuxVVKBus::setCut(CPISetData& setData) {
    const uint16_t pid = setData.getPID();
    const bool blocked = mIsXptOverride.get();
    CFrFeatureBus& cut = mCutBus;
    // Setting the Cut by itself never moves the Fill's source. In follow mode of a video key it
    // teaches the list instead: the new key is stored for the fill source now selected.
    const bool learn = mIsVideoKey.get() && mFillListFollow.load();
    switch (pid) {
        case kPIDBusSourceFront:
            if (blocked || refusesSource(setData)) return 0;
            cut.getFrontSourceParam().setAbs(&setData);
            if (learn) {
                // With Fill front on 7, setting the Cut to 15 makes mFrontFill[7] 15, and the next
                // selection of Fill 7 brings 15 back.
                mFrontFill[mFillBus.getFrontSource()] = cut.getFrontSource();
                markChanged();
            }
            // There is one restore source for the whole bus, so the last front selection counts,
            // whether it came on Fill, Cut or 2nd Video.
            setRestoreSource(cut.getFrontSource());
            cut.setLastFrontSource(cut.getFrontSource());
            return 0;
        case kPIDBusSourceBack:
            if (blocked || refusesSource(setData)) return 0;
            cut.getBackSourceParam().setAbs(&setData);
            if (learn) {
                mBackFill[mFillBus.getBackSource()] = cut.getBackSource();
                markChanged();
            }
            cut.setLastBackSource(cut.getBackSource());
            return 0;
        case kPIDBackSourceSelected:
            if (blocked) return 0;
            cut.getBackSelectedParam().setAbs(&setData);
            // Fill and Cut always show the same side; this is the counterpart of the copy made in
            // setFill().
            mFillBus.setBackSourceSelected(cut.isBackSourceSelected());
            return 0;
        case kPIDIsXptOverride:
            if (mRemoteHoldActive.load()) return 0;
            cut.getXptOverrideParam().setAbs(&setData);
            mFillBus.setXptOverride(cut.isXptOverride());
            return 0;
        case kPIDIsBusHeld:
            cut.getBusHeldParam().setAbs(&setData);
            holdFrom(cut, mFillBus, mVideo2Bus);
            return 0;
        default:
            reportBadPID("Cut", pid);
            return 0;
    }
}

// The 2nd Video stands alone: its sources, selected side and override are not copied to Fill or
// Cut. Only the held flag is shared. Its source and side sets go through the bus link as the
// Fill's do, while the Cut's do not.
uint16_t CFrFeatureAuxVVKBus::setVideo2(CPISetData& setData) {
    const uint16_t pid = setData.getPID();
    const bool blocked = mIsXptOverride.get();
    CFrFeatureBus& video2 = mVideo2Bus;
    switch (pid) {
        case kPIDBusSourceFront: {
            if (blocked || refusesSource(setData)) return 0;
            const uint16_t result = linkedSet(video2.getFrontSourceParam(), setData);
            setRestoreSource(video2.getFrontSource());
            video2.setLastFrontSource(video2.getFrontSource());
            return result;
        }
        case kPIDBusSourceBack: {
            if (blocked || refusesSource(setData)) return 0;
            const uint16_t result = linkedSet(video2.getBackSourceParam(), setData);
            video2.setLastBackSource(video2.getBackSource());
            return result;
        }
        case kPIDBackSourceSelected:
            if (blocked) return 0;
            return linkedSet(video2.getBackSelectedParam(), setData);
        case kPIDIsXptOverride:
            if (!mRemoteHoldActive.load()) video2.getXptOverrideParam().setAbs(&setData);
            return 0;
        case kPIDIsBusHeld:
            video2.getBusHeldParam().setAbs(&setData);
            holdFrom(video2, mFillBus, mCutBus);
            return 0;
        default:
            reportBadPID("2nd Video", pid);
            return 0;
    }
}

// Handles sets addressed to the bus's registration identifier. A PID not listed here returns
// kNoMatch, unlike on the sub-buses, where it is reported and answered with 0.
uint16_t CFrFeatureAuxVVKBus::setOwn(CPISetData& setData) {
    switch (setData.getPID()) {
        case kPIDIsBusHeld:
            mIsBusHeld.setAbs(&setData);
            return 0;
        case kPIDIsXptOverride:
            mIsXptOverride.setAbs(&setData);
            for (CFrFeatureBus* bus : {&mFillBus, &mCutBus, &mVideo2Bus}) {
                // The flag is tested after the set. Override on calls the restore of the last
                // front and back sources on each sub-bus; override off resets the remembered ones
                // to 0.
                if (mIsXptOverride.get()) {
                    bus->restoreLastFrontSource();
                    bus->restoreLastBackSource();
                } else {
                    bus->setLastFrontSource(0);
                    bus->setLastBackSource(0);
                }
            }
            // A panel may clear the override during a remote hold: the hold
            // ends with it, or the sub-buses' override sets stay refused and
            // the hold could never be released.
            if (!mIsXptOverride.get()) mRemoteHoldActive = false;
            return 0;
        case kPIDSourceHold:
            mSourceHold.setAbs(&setData);
            return 0;
        case kPIDAuxBusIsVideoKey:
            mIsVideoKey.setAbs(&setData);
            return 0;
        default:
            return kNoMatch;
    }
}

// Turns a relative step into an absolute set, so that refusals, queueing, linking and pairing work
// as for any other set. Only front and back sources can be stepped; another PID on a sub-bus
// returns 0 without effect.
uint16_t CFrFeatureAuxVVKBus::setRel(CPISetData* setData) {
    if (!setData) return kNoMatch;
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return 0;
    uint16_t result = kNoMatch;
    for (CFrFeatureBus* bus : {&mFillBus, &mCutBus, &mVideo2Bus}) {
        if (!addresses(*setData, *bus)) continue;
        result = 0;
        const uint16_t pid = setData->getPID();
        if (pid != kPIDBusSourceFront && pid != kPIDBusSourceBack) break;
        const int current = pid == kPIDBusSourceFront ? bus->getFrontSource() : bus->getBackSource();
        // A signed step, limited to the sources: 2 - 3 is 1, not 65535.
        int target = current + int16_t(setData->getUInt16());
        target = target < 1 ? 1 : target > xptbus::kMaxLogicalSource ? xptbus::kMaxLogicalSource : target;
        CPISetData absolute(*setData);
        absolute.setCommand(kSetCmdAbs);
        absolute.setUInt16(uint16_t(target));
        setAbs(&absolute);
        break;
    }
    changed();
    return result;
}

// Called by a master whose link leads to this bus. The set is taken by value, so the control point
// can be changed without touching the master's copy. The result is false on each path and says
// nothing about whether the set was taken.
bool CFrFeatureAuxVVKBus::applyLinkedSourceSet(CPISetData setData, int mode) {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return false;
    // A control point with the top bit of its low 16 bits set reads as negative, 0xFFFF as -1, and
    // is replaced by 1.
    if (int16_t(setData.mControlPoint) < 0) setData.mControlPoint = 1;
    if (mIsXptOverride.get()) return false;
    ResourceMgr* router = ResourceMgr::instance();
    // A held bus ignores its master only if the suite is configured that way; without a resource
    // manager the hold does not stop linking.
    if (router && router->doesBusHoldInhibitLinking(getXptSuite()) && isBusHeld()) return false;
    // A mode other than 0, as used by register recalls, applies the set now. Mode 0 goes through
    // setAbs() and may wait for the switching field.
    if (mode != 0)
        setAbsNow(&setData);
    else
        setAbs(&setData);
    return false;
}

// ---- the crosspoint ----

uint16_t CFrFeatureAuxVVKBus::getVideoInput(CSystemConfig* config) { return mFillBus.getVideoInput(config); }

uint16_t CFrFeatureAuxVVKBus::getKeyInput(CSystemConfig* config) {
    // The key output comes from the 2nd Video unless the bus is a video key; the keyless flag
    // therefore matters only for a video key. The Cut's input is reduced to its low 16 bits.
    if (!mIsVideoKey.get()) return mVideo2Bus.getVideoInput(config);
    return mKeyless.load() ? kKeylessInput : uint16_t(mCutBus.getKeyInput(config) & 0xFFFFu);
}

uint16_t CFrFeatureAuxVVKBus::getKeySource() {
    return mIsVideoKey.get() ? mCutBus.getKeySource() : mVideo2Bus.getKeySource();
}

void CFrFeatureAuxVVKBus::save(CNVXmlNodeRef parent) {
    SectionXML section{"AuxBus", mXmlIdText, "obj", {}};
    xmlWriteSection(parent, section);
    // The fill lists go inside the bus's own section, so they are written only if that section
    // could be created.
    if (!section.node.isNull()) saveFillLists(section.node);
}

void CFrFeatureAuxVVKBus::load(CNVXmlNodeRef parent) {
    SectionXML section{"AuxBus", mXmlIdText, "obj", {}};
    if (!parent.isNull()) xmlReadSection(parent, section);
    // Called even when the section was not found: a null node still resets the lists to identity,
    // so no pairing from before the load survives.
    loadFillLists(section.node);
}

// Only entries that differ from the identity are written.
void CFrFeatureAuxVVKBus::saveFillLists(CNVXmlNodeRef node) {
    ListXML list{kFillListName, "", 0, "", {}};
    // The list element has to exist before entries can be added; if it could not be written, the
    // lists are left out.
    xmlWriteList(node, list);
    if (list.node.isNull()) return;
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    for (int s = 1; s <= kNumFillSources; ++s) {
        for (const FillListEntry& fill : kFillLists) {
            // The source number becomes the element's identifier and the paired key its text. With
            // mFrontFill[7] at 12, a FrontFill element with identifier 7 and text 12 is written.
            uint16_t entry = (this->*fill.list)[s];
            if (entry == s) continue;
            IdTextXML element{fill.tag, std::to_string(entry), std::to_string(s), false, {}};
            if (!doc.writeIdText(list.node, element))
                std::cout << "error writing SimpleListItemXML - " << fill.tag << ": Index: " << s << std::endl;
        }
    }
}

// Identity first, so a file without the list (or with a bad entry) leaves
// identity entries; an entry outside 1 to 250 is not taken.
void CFrFeatureAuxVVKBus::loadFillLists(CNVXmlNodeRef node) {
    resetFillLists();
    if (node.isNull()) return;
    ListXML list{kFillListName, "", 0, "", {}};
    xmlReadList(node, list);
    if (list.node.isNull()) return;
    CNVXmlDoc& doc = CNVXmlDoc::instance();
    for (int s = 1; s <= kNumFillSources; ++s) {
        for (const FillListEntry& fill : kFillLists) {
            IdTextXML element{fill.tag, "", std::to_string(s), false, {}};
            // A missing element is the normal case for an identity pairing, because saving leaves
            // those out; the reset above has already supplied the value.
            if (!doc.readIdText(list.node, element)) continue;
            uint16_t value = 0;
            if (nvxml::parseUInt16(element.text, value) && inFillRange(value)) (this->*fill.list)[s] = value;
        }
    }
}

// ---- the entry lock ----

// Nested entries of the owning thread only count; the mutex is taken once.
bool CFrFeatureAuxVVKBus::CEntryLock::enter(const char* outcome) {
    // mDepth is not atomic. It may be read and written here because the thread that passes
    // ownedHere() holds the mutex.
    if (ownedHere()) {
        ++mDepth;
        return true;
    }
    // An untimed try comes first, so a free lock costs no clock call. Only a busy one leads to the
    // wait of at most kWaitMs.
    if (!mMutex.try_lock() && !waitMutex()) {
        const uint32_t now = GetTickCount();
        // The first refusal is reported, later ones at most once per 1000 ms. The unsigned
        // difference survives a wrap of the tick count: from 0xFFFFFF00 to 0x00000100 is 512 ms,
        // so no new line is printed.
        if (!mRefusalReported.exchange(true) || now - mLastRefusalReport.load() >= 1000) {
            mLastRefusalReport = now;
            std::cout << "CFrFeatureAuxVVKBus: bus busy for " << kWaitMs << " ms, " << outcome << std::endl;
        }
        return false;
    }
    mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    mDepth = 1;
    return true;
}

// The variant without a time limit, for callers that cannot accept a refusal. It nests like
// enter() and needs the same matching leave().
void CFrFeatureAuxVVKBus::CEntryLock::enterWaiting() {
    if (ownedHere()) {
        ++mDepth;
        return;
    }
    mMutex.lock();
    mOwner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    mDepth = 1;
}

// The timed wait through pthread_mutex_timedlock: the race checker follows
// it, which it does not for the steady-clock wait of try_lock_for.
bool CFrFeatureAuxVVKBus::CEntryLock::waitMutex() {
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    // pthread_mutex_timedlock takes an absolute time on the realtime clock and rejects nanoseconds
    // of 1,000,000,000 or more, hence the carry: a sum of 1,030,000,000 becomes one more second
    // and 30,000,000 ns.
    until.tv_nsec += long(kWaitMs) * 1000000L;
    until.tv_sec += until.tv_nsec / 1000000000L;
    until.tv_nsec %= 1000000000L;
    return pthread_mutex_timedlock(mMutex.native_handle(), &until) == 0;
}

void CFrFeatureAuxVVKBus::CEntryLock::leave() {
    // A level given up for a slave call and not taken back is not ours.
    if (!ownedHere() || mDepth <= 0) return;
    if (--mDepth > 0) return;
    // The owner is cleared before the unlock. Done afterwards, it could wipe out the identifier
    // that the next owner has just stored.
    mOwner.store(std::thread::id(), std::memory_order_relaxed);
    mMutex.unlock();
}

// Gives up all nested levels at once and returns their number for resume(). Lowering the count by
// one would not be enough, since callers further up may hold levels too. A thread that does not
// own the lock gets 0.
int CFrFeatureAuxVVKBus::CEntryLock::suspend() {
    if (!ownedHere()) return 0;
    const int depth = mDepth;
    mDepth = 0;
    mOwner.store(std::thread::id(), std::memory_order_relaxed);
    mMutex.unlock();
    return depth;
}

void CFrFeatureAuxVVKBus::CEntryLock::resume(int depth) {
    // enter() starts again at depth 1, so the saved depth is put back: after suspend() returned 3,
    // three leave() calls are again needed to free the mutex. A depth of 0 takes nothing.
    if (depth > 0 && enter()) mDepth = depth;
}

// ---- E-MEM ----

bool CFrFeatureAuxVVKBus::sourcesLocked() const {
    // Any one of four states keeps register recalls off the sources: the override, a bus or suite
    // hold, a momentary panel source, or the source hold parameter.
    return mIsXptOverride.get() || isBusHeld() || mMomentaryActive.load() || mSourceHold.get();
}

// After a recall has changed a source, sends the resulting value to the linked slave. The set is
// built from the parameter as it stands now, because a recall brings no set of its own.
void CFrFeatureAuxVVKBus::linkRecalled(CFrFeatureBus& bus, CParam& source, int selector) {
    CPISetData set(source.getPID(), bus.getDID().getIDValue(), kSetCmdAbs, true);
    set.setUInt16(uint16_t(static_cast<CBusSourceParam&>(source).get()));
    if (!mBusLink.shouldFollow(set)) return;
    const CPISetData linked = CBusLinking::evaluateBusLink(mBusLink, set, selector);
    if (linked.getPID() == 0) return;
    CXptBus* slave = mBusLink.getSlave();
    if (!slave) return;
    CLinkChainScope chain(this);
    CEntrySuspend unlocked(mEntryLock);
    // Mode 1 makes a slave of this class apply the set at once instead of queueing it for a
    // switching field.
    if (chain.entered()) slave->applyLinkedSourceSet(linked, 1);
}

void CFrFeatureAuxVVKBus::linkRecalledSources(CFrFeatureBus& bus, int selector) {
    linkRecalled(bus, bus.getFrontSourceParam(), selector);
    linkRecalled(bus, bus.getBackSourceParam(), selector);
}

// Names the members that take part in register operations, in one fixed order. A new member has to
// be added here and also in both recall methods and both XML methods, which list them by hand.
template <class Op>
void CFrFeatureAuxVVKBus::forEachRegMember(Op&& op) {
    op(static_cast<CRegOpsIface&>(mSourceHold));
    op(static_cast<CRegOpsIface&>(mFillBus));
    op(static_cast<CRegOpsIface&>(mCutBus));
    op(static_cast<CRegOpsIface&>(mVideo2Bus));
    op(static_cast<CRegOpsIface&>(mIsVideoKey));
    op(static_cast<CRegOpsIface&>(*mVideoProc));
    op(static_cast<CRegOpsIface&>(*mColorCorrector));
}

void CFrFeatureAuxVVKBus::recallFromRequest(const CEMemRecallRequest& request) {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return;
    // The source hold is recalled before sourcesLocked() reads it, so a register that stores the
    // hold as on protects the current sources in this same recall.
    mSourceHold.recallFromRequest(request);
    if (!sourcesLocked()) {
        const CEMemReg& recalled = request.mSource;
        // The slave is driven only when another register or page than last time is recalled, and
        // not by a leaving request. Recalling the same register twice therefore links once.
        const bool follow = !request.mLeave && (recalled.mRegister != mLastRecalledRegister.mRegister ||
                                                recalled.mPage != mLastRecalledRegister.mPage);
        const struct {
            CFrFeatureBus* bus;
            int selector;
        } sides[] = {{&mFillBus, 0}, {&mCutBus, -1}, {&mVideo2Bus, 1}};
        // Fill links with selector 0 and 2nd Video with 1. The Cut's -1 keeps it out of linking,
        // though its sources are recalled.
        for (const auto& side : sides) {
            for (CBusSourceParam* source : {&side.bus->getFrontSourceParam(), &side.bus->getBackSourceParam()}) {
                source->recallFromRequest(request);
                if (follow && side.selector >= 0) linkRecalled(*side.bus, *source, side.selector);
            }
        }
        // Stored only when the sources were open to the recall, so a register met while they were
        // locked still counts as new afterwards.
        if (!request.mLeave) mLastRecalledRegister = recalled;
    }
    mIsVideoKey.recallFromRequest(request);
    mVideoProc->recallFromRequest(request);
    mColorCorrector->recallFromRequest(request);
}

void CFrFeatureAuxVVKBus::learnRegister(const CEMemLearnRequest& request) {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return;
    forEachRegMember([&](CRegOpsIface& member) { member.learnRegister(request); });
}

void CFrFeatureAuxVVKBus::recallRegister(const CEMemReg& reg) {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return;
    // As in recallFromRequest(), the hold comes first because it decides whether the sources may
    // follow.
    mSourceHold.recallRegister(reg);
    if (!sourcesLocked()) {
        for (CFrFeatureBus* bus : {&mFillBus, &mCutBus, &mVideo2Bus}) bus->recallRegister(reg);
        // Here the link runs on each recall, without comparing registers, and after all three
        // sub-buses have their new sources.
        linkRecalledSources(mFillBus, 0);
        linkRecalledSources(mVideo2Bus, 1);
        // The recalled Fill source becomes the one to return to. A direct store is enough, since
        // sourcesLocked() has ruled out an active momentary source.
        mRestoreSource.store(mFillBus.getFrontSource(), std::memory_order_relaxed);
    }
    mIsVideoKey.recallRegister(reg);
    mVideoProc->recallRegister(reg);
    mColorCorrector->recallRegister(reg);
}

void CFrFeatureAuxVVKBus::copyRegister(const CEMemReg& from, const CEMemReg& to) {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return;
    forEachRegMember([&](CRegOpsIface& member) { member.copyRegister(from, to); });
}

void CFrFeatureAuxVVKBus::swapWithUserDefault(const CEMemReg& reg) {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return;
    forEachRegMember([&](CRegOpsIface& member) { member.swapWithUserDefault(reg); });
}

void CFrFeatureAuxVVKBus::swapCurrentWithUserDefault() {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return;
    // An override or a momentary source keeps the sub-buses out of the swap, so the source it put
    // on stays. The other members are swapped regardless.
    const bool buses = !mIsXptOverride.get() && !mMomentaryActive.load();
    forEachRegMember([&](CRegOpsIface& member) {
        // Both sides are compared as CRegOpsIface pointers, because a base part may lie at another
        // address than the object itself.
        const bool bus = &member == static_cast<CRegOpsIface*>(&mFillBus) ||
                         &member == static_cast<CRegOpsIface*>(&mCutBus) ||
                         &member == static_cast<CRegOpsIface*>(&mVideo2Bus);
        if (buses || !bus) member.swapCurrentWithUserDefault();
    });
}

void CFrFeatureAuxVVKBus::workingBuffer(int mode) {
    // Modes outside 0 to 4 are ignored before the lock is taken. The 2nd Video is left out of this
    // operation.
    if (mode < 0 || mode > 4) return;
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return;
    forEachRegMember([&](CRegOpsIface& member) {
        if (&member != static_cast<CRegOpsIface*>(&mVideo2Bus)) member.workingBuffer(mode);
    });
}

// Writes the members in the order of forEachRegMember(): single parameters through saveRegParam,
// composite ones as nodes of their own. readRegisterXml() has to name the same members, or a
// stored value would not be read back.
void CFrFeatureAuxVVKBus::writeRegisterXml(CNVXmlNodeRef element) {
    saveRegParam<CRegParamTag>(element, mSourceHold);
    saveObjNode(element, mFillBus);
    saveObjNode(element, mCutBus);
    saveObjNode(element, mVideo2Bus);
    saveRegParam<CRegParamTag>(element, mIsVideoKey);
    saveObjNode(element, *mVideoProc);
    saveObjNode(element, *mColorCorrector);
}

void CFrFeatureAuxVVKBus::readRegisterXml(CNVXmlNodeRef element) {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return;
    loadRegParam<CRegParamTag>(element, mSourceHold);
    loadObjNode(element, mFillBus);
    loadObjNode(element, mCutBus);
    loadObjNode(element, mVideo2Bus);
    loadRegParam<CRegParamTag>(element, mIsVideoKey);
    loadObjNode(element, *mVideoProc);
    loadObjNode(element, *mColorCorrector);
}

// ---- remote aux panels ----

uint16_t CFrFeatureAuxVVKBus::remAuxSendingSurface() const {
    // Surface 2 stands for suite 0 and surface 4 for the other suite, each passed through the
    // resource manager's mapping.
    return uint16_t(ResourceMgr::mapSurfaceNumber(mAssignedSuite != 0 ? 4 : 2));
}

// Builds an absolute set as if a panel had sent it and passes it to setAbs(), so it obeys the same
// checks and may be queued for the switching field. Only the override carries a bool; the other
// values are 16-bit numbers.
void CFrFeatureAuxVVKBus::setRemote(uint16_t pid, const CDeviceID& did, uint16_t value) {
    CPISetData set(pid, did.getIDValue(), kSetCmdAbs, true);
    if (pid == kPIDIsXptOverride)
        set.setBool(value != 0);
    else
        set.setUInt16(value);
    set.mControlPoint = remAuxSendingSurface();
    setAbs(&set);
}

void CFrFeatureAuxVVKBus::applyRemAuxSource(uint16_t source, bool primary, int side) {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return;
    // Primary means the Fill. Otherwise the target is whichever sub-bus supplies the key output
    // now, Cut or 2nd Video.
    CFrFeatureBus& target = primary ? mFillBus : mIsVideoKey.get() ? mCutBus : mVideo2Bus;
    // Side 0 is the front, 1 the back and 2 both; front is set first.
    if (side == 0 || side == 2) setRemote(kPIDBusSourceFront, target.getDID(), source);
    if (side == 1 || side == 2) setRemote(kPIDBusSourceBack, target.getDID(), source);
    if (&target == &mCutBus) markChanged();
}

void CFrFeatureAuxVVKBus::remAuxHoldSource(uint16_t source, uint16_t panel, uint8_t primary, int mode) {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return;
    // A bus already overridden takes no second hold, so the panel number of a running hold is not
    // overwritten.
    if (mIsXptOverride.get()) return;
    mRemotePrimary = primary;
    const int selected = mFillBus.isBackSourceSelected() ? 1 : 0;
    // Mode 0 takes the selected side, mode 1 the other one, anything else both. With the back
    // selected, mode 1 gives side 0, the front.
    const int side = mode == 0 ? selected : mode == 1 ? 1 - selected : 2;
    // The source goes out before the override, because an overridden bus refuses source sets.
    applyRemAuxSource(source, primary != 0, side);
    mRestoreSource.store(source, std::memory_order_relaxed);
    mHoldPanel = panel;
    setRemote(kPIDIsXptOverride, mRegistrationDID, 1);
    mRemoteHoldActive = true;
}

bool CFrFeatureAuxVVKBus::remAuxReleaseHold(uint16_t panel) {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return false;
    // Only the panel that started the hold can release it, and only while both the override and
    // the hold are still on; otherwise the call changes nothing and returns false.
    if (!mIsXptOverride.get() || mHoldPanel.load() != panel || !mRemoteHoldActive.load()) return false;
    // The override is cleared before a waiting momentary source is sent, the reverse of the order
    // when the hold began.
    setRemote(kPIDIsXptOverride, mRegistrationDID, 0);
    mRemoteHoldActive = false;
    if (mMomentaryActive.load()) applyRemAuxSource(mMomentarySource.load(), mRemotePrimary.load() != 0, 2);
    return true;
}

void CFrFeatureAuxVVKBus::remAuxMomentarySource(uint16_t source, uint16_t panel, uint8_t primary) {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return;
    // A momentary source belongs to one panel until that panel ends it; the same panel may change
    // the source meanwhile.
    if (mMomentaryActive.load() && mMomentaryPanel.load() != panel) return;
    mMomentaryPanel = panel;
    // The flag goes up before the source is sent, so setRestoreSource() no longer stores and the
    // source from before the press is kept.
    mMomentaryActive = true;
    mMomentarySource = source;
    mRemotePrimary = primary;
    // Under an override the source is only remembered; remAuxReleaseHold() sends it if the
    // momentary is still on by then.
    if (!mIsXptOverride.get()) applyRemAuxSource(source, primary != 0, 2);
}

bool CFrFeatureAuxVVKBus::remAuxEndMomentary(uint16_t panel) {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return false;
    if (!mMomentaryActive.load() || mMomentaryPanel.load() != panel) return false;
    // Cleared before the old source goes out, so that setting it counts as a normal selection
    // again. Under an override nothing is sent back.
    mMomentaryActive = false;
    if (!mIsXptOverride.get()) applyRemAuxSource(mRestoreSource.load(), mRemotePrimary.load() != 0, 2);
    return true;
}

void CFrFeatureAuxVVKBus::remAuxSetBusHeld(bool held) {
    CEntryScope entry(mEntryLock);
    if (!entry.locked()) return;
    // Sets the bus's own flag directly, without a queued set; the sub-buses' held flags are not
    // touched.
    mIsBusHeld.set(held);
}
