/*
 * Keeps a front and a back source for one bus and tells the crosspoint which input the selected
 * side stands for. Sets from messages and events reach setAbs, which applies them during the
 * router's field switch and queues them otherwise. applySet then sends background buses through
 * the reentry rules, linking and a lock, while other buses go straight to setSourceParam, where
 * converters and transitions are chosen. Register recalls write the parameters first and
 * afterwards put back what the reentry rules refuse. Several tasks work on the same bus, so the
 * state they share is held in atomics.
 */
#include "features/me/FrFeatureBus.h"

#include <iostream>
#include <sstream>

#include "emem/AdtParam.h"
#include "api/cpi/FrameMsg.h"
#include "api/cpi/ObjMap.h"
#include "emem/RegParamXml.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemXml.h"
#include "emem/MemoryCheck.h"
#include "features/me/BusLocks.h"
#include "features/me/BusSetListener.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/BufferReaders.h"
#include "nv/PIEventData.h"
#include "suite/SuiteProfile.h"
#include "suite/SuiteResourceAllocator.h"

namespace {

constexpr uint16_t kDefaultSource = 240;
constexpr uint16_t kStillStoreDefaultSource = 239;

// Still-store input buses start on 239, all other kinds on 240.
uint16_t defaultSourceOf(const CDeviceID& did) {
    return did.getKind() == kDIDStillStoreInputBus ? kStillStoreDefaultSource : kDefaultSource;
}

// Leaving 0 out of the range lets the rest of the code use 0 for "no source".
bool inSourceRange(uint32_t source) { return source >= 1 && source <= xptbus::kMaxLogicalSource; }

}  // namespace

CBusSourceParam::CBusSourceParam(uint16_t pid, uint16_t def)
    : CRegParamTemplate<uint16_t>(pid, false, def, 1, xptbus::kMaxLogicalSource) {
    mValueType = kParamTypeUInt16;
    CMemoryCheck::countUShort104B(sizeof *this);
}

// ---- construction ----

CFrFeatureBus::CFrFeatureBus(const CDeviceID& did, const CFrameID& fid, ObjMap& registry, CFrFeatureBase* owner,
                             int suite)
    : CFrFeatureBase(did, fid),
      CXptBus(suite),
      CRegFeatureIface(did, "Bus"),
      mObjMap(registry),
      mLinkPolicy(did),
      mIsBkgdBus(did.getKind() == kDIDMEBkgd),
      mSourceFront(kPIDBusSourceFront, defaultSourceOf(did)),
      mSourceBack(kPIDBusSourceBack, defaultSourceOf(did)),
      mMEIndex(mIsBkgdBus ? (did.getIDValue() & 0xFu) : kNoME),
      mIsXptOverride(kPIDIsXptOverride, false, false),
      mIsBusHeld(kPIDIsBusHeld, false, false),
      mBusOnAir(kPIDBusOnAir, true, false),
      mBackSourceSelected(kPIDBackSourceSelected, false, false),
      mIsBusUncalibrated(kPIDIsBusUncalibrated, false, false),
      mIsBusAsynchronized(kPIDIsBusAsynchronized, false, false),
      mAuxBusNumber(did.getKind() == kDIDAuxVVKBus ? (did.getIDValue() & 0xFFu) : kNoAuxBus),
      mAuxBusSide(did.getKind() == kDIDAuxVVKBus ? ((did.getIDValue() >> 8) & 0xFu) : kNoAuxSide),
      mpOwner(mIsBkgdBus ? nullptr : owner) {
    mName = "CFrFeatureBus";
    mSecondText = frfeature::idTextOrHex("", did);
    mLastRecalledRegister = gEMemRegNone;
    // Registering gives this object's address to the map, so it comes after the members have their
    // values.
    registerParams(owner);
}

// Background buses take their override and hold sets themselves and leave
// the selected side to the background; other buses hand every set to the
// owner and register their status flags.
void CFrFeatureBus::registerParams(CFrFeatureBase* owner) {
    mObjMap.registerFeatureObj(mDID, &mSourceFront, owner);
    mObjMap.registerFeatureObj(mDID, &mSourceBack, owner);
    if (mIsBkgdBus) {
        mObjMap.registerObj(mDID, &mBackSourceSelected, this);
        mObjMap.registerFeatureObj(mDID, &mIsXptOverride, this);
        mObjMap.registerFeatureObj(mDID, &mIsBusHeld, this);
        // The on-air flag has the bus itself as its target in both branches, whoever the owner is.
        mObjMap.registerObj(mDID, &mBusOnAir, this);
    } else {
        mObjMap.registerFeatureObj(mDID, &mBackSourceSelected, owner);
        mObjMap.registerFeatureObj(mDID, &mIsXptOverride, owner);
        mObjMap.registerFeatureObj(mDID, &mIsBusHeld, owner);
        mObjMap.registerObj(mDID, &mBusOnAir, this);
        mObjMap.registerObj(mDID, &mIsBusUncalibrated, this);
        mObjMap.registerObj(mDID, &mIsBusAsynchronized, this);
    }
    mObjMap.registerEvent(mDID.getIDValue(), this);
}

CFrFeatureBus::~CFrFeatureBus() {
    // These six are registered for every kind of bus. A parameter added to registerParams has to
    // be added here too, or the map keeps a pointer into a destroyed object.
    for (CParam* param : {static_cast<CParam*>(&mSourceFront), static_cast<CParam*>(&mSourceBack),
                          static_cast<CParam*>(&mBackSourceSelected), static_cast<CParam*>(&mIsXptOverride),
                          static_cast<CParam*>(&mIsBusHeld), static_cast<CParam*>(&mBusOnAir)})
        mObjMap.unregisterObj(param->getPID(), mDID);
    // Background buses never registered these two, so the test mirrors the one in registerParams.
    if (!mIsBkgdBus) {
        mObjMap.unregisterObj(kPIDIsBusUncalibrated, mDID);
        mObjMap.unregisterObj(kPIDIsBusAsynchronized, mDID);
    }
    mObjMap.unregisterEvent(mDID.getIDValue());
}

// ---- messages ----

uint32_t CFrFeatureBus::deliver(CFrameMsg& msg) {
    // A bus has no children to route to, hence the null list with a count of 0.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureBus::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeSetParam:
            // A message that carries no set data reaches the map as null. The map answers 0 for
            // success, which is translated to the message codes here.
            return mObjMap.processSetMessage(msg.mDataType == kMsgDataSetData ? msg.mSetData : nullptr) == 0
                       ? kIOCSuccess
                       : kIOCFail;
        case kIOCOpTypeGetParamObject:
            msg.mResultParam =
                mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), static_cast<uint32_t>(msg.mCPID));
            return msg.mResultParam ? kIOCSuccess : kIOCFail;
        case kIOCOpTypeSuiteAssignment:
            setSourceAliasSuite(int(msg.mArg[0]));
            return 0;
        default:
            return framemsg::reportUnsupportedOpType("CFrFeatureBus");
    }
}

// ---- the set road ----

uint16_t CFrFeatureBus::setAbs(CPISetData* setData) {
    if (!setData) return 0;
    ResourceMgr* router = ResourceMgr::instance();
    // Only while the router is switching this bus's field does the set take effect at once;
    // otherwise it is queued and the sides are still unchanged on return. The answer 0 therefore
    // doesn't tell whether anything was stored, and without a router nothing is.
    if (router && router->isSwitchingField(mDID.getIDValue())) return applySet(setData);
    if (router) router->queueDelayedCplSet(*setData);
    return 0;
}

uint16_t CFrFeatureBus::applySet(CPISetData* setData) {
    if (!setData) return 0;
    switch (setData->getPID()) {
        case kPIDIsXptOverride:
            mIsXptOverride.setAbs(setData);
            // Read after the set, so this is the new state. Switching the override on writes the
            // remembered sources back; switching it off forgets them, and the 0 left behind makes
            // a later restore leave the side alone.
            if (mIsXptOverride.get()) {
                restoreLastFrontSource();
                restoreLastBackSource();
            } else {
                mLastFrontSource = 0;
                mLastBackSource = 0;
            }
            return 0;
        case kPIDIsBusHeld:
            mIsBusHeld.setAbs(setData);
            return 0;
        case kPIDBusSourceFront:
        case kPIDBusSourceBack: {
            const bool front = setData->getPID() == kPIDBusSourceFront;
            CBusSourceParam& side = sideParam(setData->getPID());
            std::atomic<uint16_t>& last = front ? mLastFrontSource : mLastBackSource;
            uint16_t result = 0;
            if (!mIsBkgdBus) {
                result = setSourceParam(setData);
            } else {
                // Taken before the store, because both the reentry check and the machine control
                // follow-up compare against the source being replaced.
                const uint16_t old = side.get();
                if (!reentryAllowed(old, setData->getUInt16())) {
                    result = kRefused;
                } else {
                    // The comparison is true when the set hits the selected side: front with back
                    // not selected, or back with back selected. A front set while back is selected
                    // gives true != true, so false.
                    result = guardedStore(*setData, front != mBackSourceSelected.get());
                    if (front) machineControlFollowUp(old);
                }
            }
            // Reads the side again instead of using the requested source, so after a refusal or a
            // converted source the memory matches what the side really holds.
            last.store(side.get(), std::memory_order_relaxed);
            return result;
        }
        default:
            return 0;
    }
}

// Goes around the reentry rules, the last-source memory and machine control, but keeps linking and
// the lock. The pid argument only settles whether the side is the selected one; the side written
// follows from the PID inside setData.
uint16_t CFrFeatureBus::applyUncheckedSet(CPISetData setData, uint16_t pid) {
    const bool back = mBackSourceSelected.get();
    const bool selected = (pid == kPIDBusSourceFront && !back) || (pid == kPIDBusSourceBack && back);
    return guardedStore(setData, selected);
}

uint16_t CFrFeatureBus::guardedStore(CPISetData& setData, bool selectedSide) {
    CPISetData linked;
    CXptBus* slave = nullptr;
    uint16_t result = 0;
    if (linkedSetFor(setData, linked, slave)) {
        CBusLinkingScope linking;
        // Has to come before the slave is touched: a deferred set then changes neither bus, where
        // a later test would leave the slave ahead of its master.
        if (CBusLinkingScope::deferIfFieldPassed(setData)) return 0;
        // Mode 0 sends the slave through its own setAbs, so it obeys the same field timing as a
        // direct set.
        handToSlave(slave, linked, 0);
        result = setSourceParam(&setData);
        if (selectedSide) activeSideHook(setData);
        return result;
    }
    // Which mutex this is depends on the kind of bus, see storeMutex. It is held over the store
    // and the hook, so others taking the same lock don't get between them.
    CSyncGuard store(storeMutex(), kStoreWaitMs);
    result = setSourceParam(&setData);
    if (selectedSide) activeSideHook(setData);
    return result;
}

uint16_t CFrFeatureBus::setSourceParam(CPISetData* setData) {
    if (!setData) return 0;
    const uint16_t source = setData->getUInt16();
    // 0 would be clamped to source 1 and put a live input on air.
    if (!inSourceRange(source)) return 0;
    const bool front = setData->getPID() == kPIDBusSourceFront;
    CBusSourceParam& side = sideParam(setData->getPID());
    const uint16_t old = side.get();
    // Loaded once, so that an unbind on another task can't turn the pointer null between the test
    // and its use.
    CSuiteProfile* profile = mpSuiteProfile.load();
    // Without a profile there is no allocator to ask: the source is stored
    // as it is.
    if (!profile) return side.setAbs(setData);
    CSuiteResourceAllocator& allocator = profile->getResourceAllocator();
    const uint16_t type = mTransitionType.load(std::memory_order_relaxed);
    // Each set keeps the transition it picked to itself: the scheduler's and
    // the field task's sets both come here.
    std::shared_ptr<CAuxTransition> transition =
        mFeedsMappedOutput.load(std::memory_order_relaxed) && type != 0 ? allocator.findAuxTransition(type) : nullptr;
    if (needsConversion(source)) {
        // The converter already held is passed in, and whatever comes back replaces it, null
        // included. The side goes along as well, so when a channel is granted nothing more is
        // stored here.
        CArcChannel* held = allocator.acquireArcChannel(source, mpHeldConverter.load(), side, this);
        mpHeldConverter.store(held);
        // Without a free converter the code falls through, and the source is handled below like
        // one that needs no conversion.
        if (held) {
            // The transition gets the side's value as it stands after the acquisition, not the
            // source that was asked for.
            if (transition) transition->autoTransPressed(old, side.get(), this, type, front);
            return 0;
        }
    } else if (mpHeldConverter.load(std::memory_order_relaxed)) {
        // The source needs no converter any more, so the old one goes back. The exchange makes
        // sure that of two tasks arriving together only one releases it.
        if (CArcChannel* held = mpHeldConverter.exchange(nullptr)) allocator.releaseArcChannel(held, this);
    }
    // With a transition the side is not written here; the old and new source are handed over, and
    // storing is left to it.
    if (transition) {
        transition->autoTransPressed(old, source, this, type, front);
        return 0;
    }
    return side.setAbs(setData);
}

bool CFrFeatureBus::needsConversion(uint16_t source) const { return needsAspectConversion(source); }

bool CFrFeatureBus::reentryAllowed(uint16_t oldSource, uint16_t newSource) {
    CSuiteProfile* profile = mpSuiteProfile.load();
    // Only a bound profile can switch the rules off. Before one is bound the check goes on to the
    // router, and without a router every change is refused.
    if (profile && !profile->getEnforceReentryRules().get()) return true;
    ResourceMgr* router = ResourceMgr::instance();
    return router && router->checkReentrySource(mMEIndex, remapSource(oldSource), remapSource(newSource));
}

void CFrFeatureBus::machineControlFollowUp(uint16_t oldFront) {
    const uint32_t now = remapSource(mSourceFront.get());
    // Compared after remapping, so two logical numbers that lead to the same source count as no
    // change.
    if (remapSource(oldFront) == now) return;
    ResourceMgr* router = ResourceMgr::instance();
    if (!router) return;
    const uint32_t value = mDID.getIDValue();
    // Must precede the next test: a bus made active here passes it at once and selects its machine
    // in the same call.
    if (router->queryMachineControlForBus(value)) router->setActiveMachineControlBus(value, mDID);
    if (router->isActiveMachineControlBus(&value, mDID)) {
        // Remembered globally, because a machine select event with source 0 falls back on this
        // value.
        gMachineControlSource = uint16_t(now);
        router->selectMachineForSource(uint16_t(now), mDID);
    }
}

// ---- linking ----

bool CFrFeatureBus::linkedSetFor(const CPISetData& setData, CPISetData& linked, CXptBus*& slave) const {
    if (!mLinkPolicy.shouldFollow(setData)) return false;
    linked = CBusLinking::evaluateBusLink(mLinkPolicy, setData, 0);
    // A PID of 0 in the evaluated set means that this change has no counterpart on the slave.
    // Callers may use linked and slave only when the answer is true.
    if (linked.getPID() == 0) return false;
    slave = mLinkPolicy.getSlave();
    return slave != nullptr;
}

void CFrFeatureBus::handToSlave(CXptBus* slave, const CPISetData& linked, int mode) {
    // Marks this bus for as long as the slave works. If background buses A and B follow each
    // other, a mode 1 set from A makes B hand one back, and A finds itself in the chain and
    // declines, which ends the loop.
    CLinkChainScope chain(this);
    if (chain.entered()) slave->applyLinkedSourceSet(linked, mode);
}

bool CFrFeatureBus::applyLinkedSourceSet(CPISetData setData, int mode) {
    if (CLinkChainScope::contains(this)) return false;
    if (isXptOverride()) return false;
    ResourceMgr* router = ResourceMgr::instance();
    // A hold alone doesn't stop a linked set; the router must also say that holds inhibit linking
    // for this suite.
    if (router && router->doesBusHoldInhibitLinking(getXptSuite()) && isHeld()) return false;
    if (mode == 1) {
        // An effect running on this bus's own level keeps the bus.
        CEMemSublevel* sublevel = mpSublevel.load();
        if (sublevel && sublevel->isLevelBusy()) return false;
        // Mode 1 comes from recalls and internal selections and is stored now, whereas mode 0 may
        // end up queued. In both modes true means the set was accepted, not that the source
        // changed.
        applySet(&setData);
    } else {
        setAbs(&setData);
    }
    return true;
}

// ---- E-MEM ----

bool CFrFeatureBus::keepOrRestore(CBusSourceParam& side, uint16_t old) {
    // Runs after the side was overwritten, since the new source isn't known before the recall.
    // Buses other than background ones keep whatever was recalled.
    if (!mIsBkgdBus || reentryAllowed(old, side.get())) return true;
    side.set(old);
    return false;
}

void CFrFeatureBus::linkRecalledSide(uint16_t pid, uint16_t source) {
    // A recall writes the parameter directly and so never passes guardedStore. This builds the
    // equivalent absolute set, which lets the link policy judge it like any other.
    CPISetData set(pid, mDID.getIDValue(), kSetCmdAbs, true);
    set.setUInt16(source);
    CPISetData linked;
    CXptBus* slave = nullptr;
    if (linkedSetFor(set, linked, slave)) handToSlave(slave, linked, 1);
}

void CFrFeatureBus::recallFromRequest(const CEMemRecallRequest& request) {
    if (isXptOverride() || isHeld()) return;
    // Saved before the recall because these are the values to return to if the reentry rules
    // refuse the new ones.
    const uint16_t front = mSourceFront.get();
    const uint16_t back = mSourceBack.get();
    mSourceFront.recallFromRequest(request);
    mSourceBack.recallFromRequest(request);
    if (!mIsBkgdBus) return;
    keepOrRestore(mSourceFront, front);
    keepOrRestore(mSourceBack, back);
    // Comes after the restoring, so a refused front source shows up as unchanged and moves no
    // machine.
    machineControlFollowUp(front);
}

void CFrFeatureBus::learnRegister(const CEMemLearnRequest& request) {
    // The sublevel is kept for applyLinkedSourceSet, which asks it whether an effect is running.
    // Other requests leave the pointer as it was.
    if (request.mCode == CEMemLearnRequest::kAttach && request.mSublevel) mpSublevel = request.mSublevel;
    mSourceFront.learnRegister(request);
    mSourceBack.learnRegister(request);
}

void CFrFeatureBus::recallRegister(const CEMemReg& reg) {
    if (isXptOverride() || isHeld()) return;
    const uint16_t front = mSourceFront.get();
    const uint16_t back = mSourceBack.get();
    mSourceFront.recallRegister(reg);
    mSourceBack.recallRegister(reg);
    if (!mIsBkgdBus) return;
    // Only a source that survived the reentry check is passed on; the slave isn't told about a
    // side that was put back. Unlike this method, recallFromRequest doesn't link at all.
    if (keepOrRestore(mSourceFront, front)) linkRecalledSide(kPIDBusSourceFront, mSourceFront.get());
    if (keepOrRestore(mSourceBack, back)) linkRecalledSide(kPIDBusSourceBack, mSourceBack.get());
    machineControlFollowUp(front);
}

void CFrFeatureBus::copyRegister(const CEMemReg& from, const CEMemReg& to) {
    mSourceFront.copyRegister(from, to);
    mSourceBack.copyRegister(from, to);
}

void CFrFeatureBus::swapWithUserDefault(const CEMemReg& reg) {
    mSourceFront.swapWithUserDefault(reg);
    mSourceBack.swapWithUserDefault(reg);
}

void CFrFeatureBus::swapCurrentWithUserDefault() {
    // A hold doesn't block this swap, in contrast to the two recalls above.
    if (isXptOverride()) return;
    const uint16_t front = mSourceFront.get();
    const uint16_t back = mSourceBack.get();
    mSourceFront.swapCurrentWithUserDefault();
    mSourceBack.swapCurrentWithUserDefault();
    keepOrRestore(mSourceFront, front);
    keepOrRestore(mSourceBack, back);
}

void CFrFeatureBus::writeRegisterXml(CNVXmlNodeRef element) {
    saveRegParam<CRegParamTag>(element, mSourceFront);
    saveRegParam<CRegParamTag>(element, mSourceBack);
}

void CFrFeatureBus::readRegisterXml(CNVXmlNodeRef element) {
    loadRegParam<CRegParamTag>(element, mSourceFront);
    loadRegParam<CRegParamTag>(element, mSourceBack);
}

void CFrFeatureBus::writeText(std::ostream& out) {
    writeParamValue(out, mSourceFront) << '\t';
    writeParamValue(out, mSourceBack) << '\n';
}

bool CFrFeatureBus::readText(std::istream& in) {
    // Reads in the order writeText writes, front first. If the front can't be read, the back is
    // not attempted and keeps its value.
    return readStateValue(in, mSourceFront) && readStateValue(in, mSourceBack);
}

// ---- internal selection ----

void CFrFeatureBus::selectFrontSource(uint16_t source, bool raw, bool noLink, bool exchange) {
    const uint16_t old = mSourceFront.get();
    // Follows up only when the source was really stored, and needs the old value from before the
    // call to see a change.
    if (selectSideStore(kPIDBusSourceFront, source, raw, noLink, exchange) && mIsBkgdBus) machineControlFollowUp(old);
}

void CFrFeatureBus::selectBackSource(uint16_t source, bool raw, bool noLink, bool exchange) {
    selectSideStore(kPIDBusSourceBack, source, raw, noLink, exchange);
}

// Answers whether the source was stored.
bool CFrFeatureBus::selectSideStore(uint16_t pid, uint16_t source, bool raw, bool noLink, bool exchange) {
    CBusSourceParam& side = sideParam(pid);
    // Tested before linking, so a refused selection leaves the slave alone as well. The exchange
    // flag skips the rules altogether.
    if (mIsBkgdBus && !exchange && !reentryAllowed(side.get(), source)) return false;
    if (mIsBkgdBus && !noLink) {
        CPISetData set(pid, mDID.getIDValue(), kSetCmdAbs, true);
        set.setUInt16(source);
        CPISetData linked;
        CXptBus* slave = nullptr;
        // The slave is served before this bus's own side is written, the same order as in
        // guardedStore.
        if (linkedSetFor(set, linked, slave)) handToSlave(slave, linked, 1);
    }
    if (raw)
        side.setRaw(source);
    else
        side.setCurrentConstrained(source);
    return true;
}

void CFrFeatureBus::restoreLastFrontSource() {
    // A remembered 0 means there is nothing to restore. The value is written directly, without
    // reentry check or linking.
    if (const uint16_t last = mLastFrontSource.load(std::memory_order_relaxed)) mSourceFront.set(last);
}

void CFrFeatureBus::restoreLastBackSource() {
    if (const uint16_t last = mLastBackSource.load(std::memory_order_relaxed)) mSourceBack.set(last);
}

// ---- events ----

void CFrFeatureBus::enjoyEvent(CpiEventData* eventData) {
    // Events addressed to another device are ignored, so being called with a foreign event does no
    // harm.
    if (!eventData || eventData->mDeviceID.getIDValue() != mDID.getIDValue()) return;
    const uint8_t* data = eventData->getData();
    const size_t size = eventData->getDataSize();
    switch (eventData->mEventID) {
        case kEIDClearWorkingBuffer:
            // Mode 4 clears source memories, of which a bus keeps none.
            if (!data)
                std::cout << "Bus: Invalid data pointer from CpiEventData!\n" << std::flush;
            else if (data[0] != kClearWBSrcMem)
                std::cout << "Bus: Invalid Clear Work Buffer mode!\n" << std::flush;
            return;
        case kEIDBusMachineSelect: {
            if (!data || size < 2) return;
            // Little-endian, unlike the source-select event.
            const uint16_t source = uint16_t(data[0] | (data[1] << 8));
            ResourceMgr* router = ResourceMgr::instance();
            // Source 0 stands for the one machineControlFollowUp stored last.
            if (router) router->selectMachineForSource(source != 0 ? source : gMachineControlSource.load(), mDID);
            return;
        }
        case kEIDBusSourceSelect: {
            // Cleared before any of the early returns, so a short or disallowed event can't leave
            // the mark of the previous one standing.
            mFeedsMappedOutput = false;
            if (!data || size < 4) return;
            if (mpSubBusOwner && !mpSubBusOwner->allowsSourceSelect()) return;
            const uint8_t* cursor = data;
            // Each read moves the cursor on, so the three must stay in the order of the data: two
            // bytes of source, one of type, one of side, which makes the four bytes tested above.
            const uint16_t source = getU16(cursor);
            const uint8_t type = getU8(cursor);
            const uint8_t side = getU8(cursor);
            // Only 1 means front; every other value selects the back side.
            const bool front = side == 1;
            CPISetData set(front ? kPIDBusSourceFront : kPIDBusSourceBack, eventData->mDeviceID.getIDValue(),
                           kSetCmdAbs, true);
            set.setUInt16(source);
            set.mControlPoint = eventData->mControlPoint;
            ResourceMgr* router = ResourceMgr::instance();
            // Buses that are not aux buses carry kNoAuxBus and keep the mark false. For an aux bus
            // with 0x203 in the low identifier bits the number is 3 and the side 2.
            if (mAuxBusNumber < kNoAuxBus)
                mFeedsMappedOutput = router && router->isAuxBusOnMappedOutput(mAuxBusNumber, mAuxBusSide,
                                                                              uint32_t(getXptSuite()));
            const bool selected = front != mBackSourceSelected.get();
            // A transition makes sense only on the side in view, so a set for the other side gets
            // type 0. It is stored in a member because setSourceParam picks it up from there.
            mTransitionType = selected ? type : 0;
            // Type 0 takes the normal road and may wait for the field switch; any other type is
            // applied immediately.
            if (mTransitionType.load() == 0)
                setAbs(&set);
            else
                applySet(&set);
            return;
        }
        default:
            return;
    }
}

// ---- the crosspoint ----

uint16_t CFrFeatureBus::getNearSource() {
    uint16_t value = mBackSourceSelected.get() ? mSourceBack.get() : mSourceFront.get();
    // The mark holds the bad value plus one, so that 0 can mean "nothing reported": a bad source 0
    // is noted as 1. A different bad value is reported anew.
    if (!inSourceRange(value)) {
        // Read every field: a value that stays bad is told once.
        if (mReportedBadNear.exchange(uint32_t(value) + 1, std::memory_order_relaxed) != uint32_t(value) + 1) {
            std::cout << "Bus has bad Near source " << value << std::endl;
            dumpBus();
        }
        // Only the answer falls back to source 1; the stored parameter keeps its bad value.
        value = 1;
    } else if (mReportedBadNear.load(std::memory_order_relaxed) != 0) {
        // A good value resets the mark, so the same bad source is reported again if it returns.
        mReportedBadNear.store(0, std::memory_order_relaxed);
    }
    return uint16_t(remapSource(value));
}

uint16_t CFrFeatureBus::getVideoInput(CSystemConfig* config) {
    return config ? config->getSource(getNearSource())->getVideoInput(config) : 0;
}

uint16_t CFrFeatureBus::getKeyInput(CSystemConfig* config) {
    return config ? config->getSource(getNearSource())->getKeyInput(config) : 0;
}

// ---- other operations ----

bool CFrFeatureBus::isHeld() const {
    // The bus's own flag is enough; otherwise a hold on the whole suite's inputs counts as well.
    if (mIsBusHeld.get()) return true;
    ResourceMgr* router = ResourceMgr::instance();
    return router && router->isSuiteHoldingInputs(getXptSuite());
}

void CFrFeatureBus::bindSuiteProfile(int suite) {
    setXptSuite(suite);
    ResourceMgr* router = ResourceMgr::instance();
    // Without a router the profile is null, and setSourceParam then stores sources without
    // converters or transitions.
    mpSuiteProfile = router ? router->getSuiteProfile(suite) : nullptr;
}

// A held converter goes back to the allocator it came from; kept, it
// would stay taken, and a later release would reach another suite's.
void CFrFeatureBus::unbindSuiteProfile() {
    // Both pointers are swapped out for null first, so a set arriving meanwhile finds no profile
    // and this converter is released once.
    CSuiteProfile* profile = mpSuiteProfile.exchange(nullptr);
    CArcChannel* held = mpHeldConverter.exchange(nullptr);
    if (profile && held) profile->getResourceAllocator().releaseArcChannel(held, this);
}

void CFrFeatureBus::setOwnerTransInProcess(bool on) {
    // The aux bus registers its mark under its registration identifier,
    // which is not its own for suite 2: it takes the mark itself.
    if (mpSubBusOwner) {
        mpSubBusOwner->setTransInProcess(on);
        return;
    }
    // Background buses were built with a null owner, so for them nothing is marked.
    if (!mpOwner) return;
    auto* param = dynamic_cast<CParamValue<bool>*>(
        mObjMap.getAppParamObject(kPIDTransInProcess, mpOwner->getDID().getIDValue(), 0));
    // dynamic_cast gives null for a missing object as well as for one of another type, so this one
    // test covers both.
    if (param) param->set(on);
}

void CFrFeatureBus::dumpBus() {
    // Collected in a string first, so the dump goes to the console in one write instead of many
    // pieces.
    std::ostringstream out;
    out << "CFrFeatureBus: Device " << mDID << " Front Source " << mSourceFront.get() << " Back Source "
        << mSourceBack.get() << "\n"
        << " Back Selected " << int(mBackSourceSelected.get()) << " Xpt Override " << int(mIsXptOverride.get())
        << " Bus Held " << int(mIsBusHeld.get()) << " On Air " << int(mBusOnAir.get()) << "\n";
    std::cout << out.str() << std::flush;
}

CMutex& CFrFeatureBus::storeMutex() { return gKeyDropMutex; }

// ---- the background variant ----

CFrFeatureBkgdBus::CFrFeatureBkgdBus(const CDeviceID& did, const CFrameID& fid, CBusSetListener* listener,
                                     ObjMap& registry, CFrFeatureBase* owner, int suite)
    : CFrFeatureBus(did, fid, registry, owner, suite), mpListener(listener) {}

void CFrFeatureBkgdBus::notifyListener(const CPISetData& setData) {
    // Each pointer is loaded once, so the listener tested is the one called even if another task
    // replaces it. The key drop listener hears of the set second.
    if (CBusSetListener* listener = mpListener.load()) listener->notify(setData);
    if (CBusSetListener* listener = mpKeyDropListener.load()) listener->notify(setData);
}

// Background stores lock a different mutex than the base class names, so they don't wait for
// holders of gKeyDropMutex.
CMutex& CFrFeatureBkgdBus::storeMutex() { return gSourceRulesMutex; }
