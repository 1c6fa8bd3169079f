/*
 * Runs a partition's background transition: it holds the settings, steps the auto-transition
 * machine and carries out the swaps when the end is reached. fieldStep() hands the rate to the
 * machine, settles the preview request, ticks, and at an end calls endOfTransition(); a keyframe
 * recall sets a flag that makes the step leave the position alone. Eight transition points mirror
 * the selected user map: setting a user type through setAbs() loads them from the map, and recalls
 * write them back to it. Register, XML and text operations go over the members in fixed orders.
 */
#include "transitions/MainRamp.h"

#include <iostream>
#include <new>

#include "api/cpi/FrameMsg.h"
#include "emem/MemoryCheck.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "emem/AdtParam.h"
#include "emem/RegParamXml.h"
#include "emem/EMemXml.h"
#include "nv/PISetData.h"
#include "transitions/KeyRamp.h"

namespace {

const uint32_t kIdentityOrder[CPriorityKeyList::kNumLayers] = {0, 1, 2, 3, 4, 5};
// Has to match the constructor's registrations, since the destructor unregisters by this list.
const uint16_t kRegisteredPIDs[] = {kPIDAutoTransitionRate, kPIDTransitionType, kPIDPstBlkOn, kPIDPvwTransOn};
// Bits 1-4 and 7-8: bit 5 is the key priority, bit 6 no element.
const uint16_t kKeyElementBits[CMainRamp::kNumKeys] = {0x0002, 0x0004, 0x0008, 0x0010, 0x0080, 0x0100};

bool inside(float value) { return value > 0.0f && value < 1.0f; }

}  // namespace

std::atomic<int32_t> gLeverArmSmoothingPeriod{3};

CTransPointRegParam::CTransPointRegParam(const char* name, float def, uint32_t valueType)
    : CRegRangeParamTemplate<float>(0, false, def, 0.0f, 1.0f)
{
    mParamName = name;
    mValueType = valueType;
    // Counted as the rates are.
    CMemoryCheck::count(CMemoryCheck::kFloatRanged, sizeof *this);
}

CMainRamp::CMainRamp(const CDeviceID& did, uint32_t partition, ObjMap* registry, ResourceMgr* resourceMgr,
                     const CFrameID& fid)
    : CFrFeatureBase(did, fid),
      CMainRampRegs(did, "MainRamp"),
      mPartition(partition),
      mMENumber(did.getIDValue() & 0xFu),
      mRegistry(registry != nullptr ? *registry : mOwnRegistry),
      mTransPt1("Trans_Pt_1", 0.33f),
      mTransPt2("Trans_Pt_2", 0.66f),
      mFadeThruMatteFullBkgd("Fade_Thru_Matte_Full_Bkgd"),
      mFamTransPt1("FAM_Trans_Pt_1", 0.4f),
      mFamTransPt2("FAM_Trans_Pt_2", 0.6f),
      mNamTransPt1("NAM_Trans_Pt_1", 0.5f),
      mNamTransPt2("NAM_Trans_Pt_2", 0.5f),
      mNamTransSoftness("NAM_Trans_Softness", 0.0f, kParamTypePercent),
      mPvwTransOn(kPIDPvwTransOn, false, false),
      mPstBlkOn(kPIDPstBlkOn, false, false),
      mRate(kPIDAutoTransitionRate, 1.0f, 0.0f, 999.0f),
      mAutoSM(did, resourceMgr, mRegistry, mMENumber),
      mPstBlk(did, resourceMgr, mRegistry),
      mCurrentPriority(did, resourceMgr, mRegistry, kPIDCurrentKeyPriority, kIdentityOrder),
      mNextPriority(did, resourceMgr, mRegistry, kPIDNextKeyPriority, kIdentityOrder),
      mElements(did, resourceMgr, mRegistry),
      mTransitionType(kPIDTransitionType, 0, 0, kMaxType),
      mRulesHold(kPIDSourceRulesHold, false, false)
{
    // The initializers pass mRegistry and mMENumber on to mAutoSM, so both have to be built before
    // it. When the caller gives no registry, the ramp registers in its own.
    mName = "CMainRamp";
    // The register values live in the ramp's own pages.
    mTransPt1.attach(mPages);
    mTransPt2.attach(mPages);
    mFadeThruMatteFullBkgd.attach(mPages);
    mFamTransPt1.attach(mPages);
    mFamTransPt2.attach(mPages);
    mNamTransPt1.attach(mPages);
    mNamTransPt2.attach(mPages);
    mNamTransSoftness.attach(mPages);
    mRate.attach(mPages);
    mTransitionType.attach(mPages);
    mAutoSM.attach(mPages);
    // The two lists' register nodes are told apart by their role.
    mCurrentPriority.setXmlNodeDID(CDeviceID(1));
    mNextPriority.setXmlNodeDID(CDeviceID(2));
    for (uint32_t n = 0; n < uint32_t(kNumUserMaps); ++n) {
        // The two low nibbles of the ramp's identifier go into the map's: a value of 0x23 gives
        // M/E number 3 and then 2.
        const CDeviceID mapID(kDIDMEPartitionUserTrans, mMENumber, (did.getIDValue() >> 4) & 0xFu, n);
        // A failed allocation leaves a null entry instead of throwing, which is why the loops over
        // the maps test the pointer. A new map starts with the ramp's default points.
        mUserMaps[n].reset(new (std::nothrow) CUserTransitionKeyMap(this, n, mapID, mRegistry));
        if (mUserMaps[n]) copyPointsTo(*mUserMaps[n]);
    }
    CRegXmlNode::mRegName = "MainRamp";
    // Has to follow the creation of the maps, because it also hands each map its section.
    nameSections();
    mRegistry.registerObj(did, &mRate, this);
    mRegistry.registerFeatureObj(did, &mTransitionType, this);
    mRegistry.registerObj(did, &mPstBlkOn, this);
    mRegistry.registerObj(did, &mPvwTransOn, this);
}

CMainRamp::~CMainRamp()
{
    for (uint16_t pid : kRegisteredPIDs) mRegistry.unregisterObj(pid, CFrFeatureBase::mDID);
}

// ---- queries ----

CUserTransitionKeyMap* CMainRamp::getSelectedUserMap() const
{
    // Built-in types answer null, and so does a user type whose map could not be allocated. The
    // first user type is map 0.
    const int16_t type = mTransitionType.get();
    if (type < kFirstUserType || type > kMaxType) return nullptr;
    return getUserMap(uint32_t(type - kFirstUserType));
}

int CMainRamp::getRampInfo() const
{
    const int16_t type = mTransitionType.get();
    // A user type is reported as the type stored in its map; without a map the selected number
    // itself is the answer.
    if (type >= kFirstUserType && type <= kMaxType) {
        const CUserTransitionKeyMap* map = getSelectedUserMap();
        return map != nullptr ? int(map->getUserTransitionType().get()) : int(type);
    }
    return type;
}

bool CMainRamp::getRampFlag() const
{
    // Asking also refreshes the parameter. cancel() reads that stored value and doesn't ask
    // mPstBlk again.
    mPstBlkOn.set(mPstBlk.isArmed() || mPstBlk.isInBlack());
    return mPstBlkOn.get();
}

// A key out of range gives 0, so adding or removing it changes no element. Key 3 has 0x0010 and
// key 4 jumps to 0x0080, past bits 5 and 6.
uint16_t CMainRamp::keyElementBit(uint32_t key) { return key < uint32_t(kNumKeys) ? kKeyElementBits[key] : 0; }

void CMainRamp::unpackNibbleWord(CKeyRecordTable& current, CKeyRecordTable& next) const
{
    // Each record takes four bits, record 0 the lowest: the word 0x543201 gives 1 to record 0, 0
    // to record 1 and 2 to record 2. When priority isn't part of the transition, both tables get
    // the current order.
    const uint32_t now = mCurrentPriority.getWord();
    const uint32_t after = mElements.isPriorityElement() ? mNextPriority.getWord() : now;
    for (uint32_t i = 0; i < CKeyRecordTable::kNumRecords; ++i) {
        current.mRecords[i]->mValue = (now >> (4 * i)) & 0xFu;
        next.mRecords[i]->mValue = (after >> (4 * i)) & 0xFu;
    }
}

bool CMainRamp::anyRampInProgress() const
{
    if (isInProgress()) return true;
    if (mME == nullptr) return false;
    for (uint32_t k = 0; k < uint32_t(kNumKeys); ++k) {
        const CKeyRamp* ramp = mME->getKeyRampOf(k);
        if (ramp != nullptr && ramp->isInProgress()) return true;
    }
    return false;
}

bool CMainRamp::keyerQuery(uint32_t key, bool showKeyOn) const
{
    if (key >= uint32_t(kNumKeys) || mME == nullptr) return false;
    // Both keyer answers are held at false during a recall or while a ramp, this one or a key's,
    // is in progress.
    if (isRecallFlag() || anyRampInProgress()) return false;
    return showKeyOn ? mME->isNonKeyframableShowKeyOn(key) : mME->isPreviewHoldToPreviewOn(key);
}

bool CMainRamp::isPreviewHoldActive(uint32_t key) const { return keyerQuery(key, false); }

bool CMainRamp::isShowKeyOnActive(uint32_t key) const { return keyerQuery(key, true); }

// ---- settings ----

void CMainRamp::setTransitionType(uint16_t type)
{
    // The limit is applied before the cast: 40000 as a signed 16-bit number would be -25536 and
    // slip under the maximum. Unlike setAbs(), this doesn't load the user map's points.
    mTransitionType.set(int16_t(type > uint16_t(kMaxType) ? kMaxType : type));
}

void CMainRamp::addTransitionElementKey(uint32_t key)
{
    mElements.setElements(uint32_t(mElements.getElements()) | keyElementBit(key));
}

void CMainRamp::removeTransitionElementKey(uint32_t key)
{
    mElements.setElements(uint32_t(mElements.getElements()) & ~uint32_t(keyElementBit(key)));
}

void CMainRamp::loadUserTransitionPoints(uint32_t n)
{
    CUserTransitionKeyMap* map = getSelectedUserMap();
    // Only the selected map may overwrite the ramp's points. The load loop in processMsg() can
    // therefore call this for each map in turn.
    if (map == nullptr || map->getIndex() != n) return;
    mTransPt1.set(map->getPoint1().get());
    mTransPt2.set(map->getPoint2().get());
    mFadeThruMatteFullBkgd.set(map->getFullBkgd().get());
    mFamTransPt1.set(map->getFamPoint1().get());
    mFamTransPt2.set(map->getFamPoint2().get());
    mNamTransPt1.set(map->getNamPoint1().get());
    mNamTransPt2.set(map->getNamPoint2().get());
    mNamTransSoftness.set(map->getNamSoftness().get());
}

void CMainRamp::storeUserTransitionPoints()
{
    // With a built-in type selected there is no map, and nothing is written.
    if (CUserTransitionKeyMap* map = getSelectedUserMap()) copyPointsTo(*map);
}

// The list of points here has to agree with loadUserTransitionPoints(), forEachPoint() and the
// constructor's attach calls; a point left out of one of them isn't carried along there.
void CMainRamp::copyPointsTo(CUserTransitionKeyMap& map)
{
    map.getPoint1().set(mTransPt1.get());
    map.getPoint2().set(mTransPt2.get());
    map.getFullBkgd().set(mFadeThruMatteFullBkgd.get());
    map.getFamPoint1().set(mFamTransPt1.get());
    map.getFamPoint2().set(mFamTransPt2.get());
    map.getNamPoint1().set(mNamTransPt1.get());
    map.getNamPoint2().set(mNamTransPt2.get());
    map.getNamSoftness().set(mNamTransSoftness.get());
}

// ---- the feature part ----

uint16_t CMainRamp::setAbs(CPISetData* setData)
{
    if (setData == nullptr) return 0;
    if (setData->getPID() != kPIDTransitionType) {
        std::cout << "CMainRamp::setAbs: Unhandled PID:" << setData->getPID() << "\n";
        return 0;
    }
    const uint16_t result = mTransitionType.setAbs(setData);
    // The type is read back from the parameter, so the points follow the value it really holds.
    // The range test keeps the map index from going negative for a built-in type.
    const int16_t type = mTransitionType.get();
    if (type >= kFirstUserType && type <= kMaxType) loadUserTransitionPoints(uint32_t(type - kFirstUserType));
    return result;
}

uint32_t CMainRamp::deliver(CFrameMsg& msg)
{
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), "CMainRamp", nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CMainRamp::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
        case kIOCOpTypeRegister: return processRegister(msg);
        case kIOCOpTypeNVDirtyQuery: {
            // The key maps' own changes are the partition's user
            // transitions: each map is asked (and forgets) too.
            uint32_t changed = mChanged;
            for (std::unique_ptr<CUserTransitionKeyMap>& map : mUserMaps) {
                if (!map) continue;
                // Each map gets a message of its own, so one answer can't be taken for another's.
                // The loop doesn't stop at the first change, because a map passed over would
                // report its change again at the next query.
                CFrameMsg query;
                query.mOpType = kIOCOpTypeNVDirtyQuery;
                map->processMsg(query);
                if (query.mArg[0] != 0) changed = 1;
            }
            msg.mArg[0] = changed;
            msg.mArgType = kMsgArgTypeBool;
            // Asking clears the flag: a second query with no change in between answers 0.
            mChanged = 0;
            return kIOCSuccess;
        }
        case kIOCOpTypeNVSave:
        case kIOCOpTypeUserFileSave:
        case kIOCOpTypeNVLoad:
        case kIOCOpTypeUserFileLoad: {
            // Without a node nothing is written or read: not done.
            if (msg.mXmlElement == nullptr) {
                // The message counts as handled, so the return value is still success;
                // mHandlerStatus carries the outcome, 1 here and 0 after the loop.
                msg.mHandlerStatus = 1;
                return kIOCSuccess;
            }
            const bool save = msg.mOpType == kIOCOpTypeNVSave || msg.mOpType == kIOCOpTypeUserFileSave;
            for (std::unique_ptr<CUserTransitionKeyMap>& map : mUserMaps) {
                if (!map) continue;
                if (save) {
                    xmlBeginObject(*msg.mXmlElement, *map);
                } else {
                    xmlFindObject(*msg.mXmlElement, *map);
                    // If this map is the selected one, the ramp takes over its points. Otherwise
                    // the old points would be written over the loaded map at the next store.
                    loadUserTransitionPoints(map->getIndex());
                }
            }
            // An operator's file replaces what the NV copy holds.
            if (msg.mOpType == kIOCOpTypeUserFileLoad) mChanged = 1;
            msg.mHandlerStatus = 0;
            return kIOCSuccess;
        }
        default:
            std::cout << "ERROR: CMainRamp::processMsg() called with un-supported optype." << std::endl;
            return kIOCOpTypeNotSupported;
    }
}

// ---- the field step ----

CRateRegParam* CMainRamp::rateSource()
{
    // Element 0 means the ramp's own rate, and 1 up to kNumKeys a key ramp counted from 1, so
    // element 3 takes the rate of key ramp 2. Null tells fieldStep() to leave the effective rate
    // as it is.
    const uint32_t element = mElements.getRateElement();
    if (element == 0) return &mRate;
    if (element > uint32_t(kNumKeys) || mME == nullptr) return nullptr;
    CKeyRamp* ramp = mME->getKeyRampOf(element - 1);
    return ramp != nullptr ? &ramp->getRateParam() : nullptr;
}

bool CMainRamp::fieldStep()
{
    if (CRateRegParam* rate = rateSource()) mAutoSM.setRate(*rate);
    bool result = false;
    if (isRecallFlag()) {
        // The recall has already placed the position, so the machine isn't ticked, and a preview
        // is dropped together with its request.
        setPreviewTransition(false);
        mPvwTransOn.set(false);
    } else {
        // mPvwTransOn is what has been asked for, isPreviewTransition() what is under way; the two
        // branches act only where they differ.
        if (isPreviewTransition() && !mPvwTransOn.get()) {
            // The operator switched the preview off during the transition.
            mAutoSM.cancel();
            setPreviewTransition(false);
        } else if (!isPreviewTransition() && mPvwTransOn.get()) {
            // A preview may begin only with the ramp at 0.0 and mPstBlk neither armed nor in
            // black. Otherwise the request is taken back, so it doesn't start by itself later.
            if (getValue() == 0.0f && !mPstBlk.isArmed() && !mPstBlk.isInBlack()) {
                setPreviewTransition(true);
            } else {
                mPvwTransOn.set(false);
            }
        }
        mAutoSM.tick();
    }
    // Asked after the tick, so the swaps fall in the same step in which the end was reached.
    if (mAutoSM.isEOT()) endOfTransition(result);
    // Cleared last, because endOfTransition() still passes the flag to isBkgdElement(). One recall
    // thus covers one step.
    setRecallFlag(false);
    return result;
}

void CMainRamp::endOfTransition(bool& result)
{
    // The reset has to come before done(), since the end state decides what it covers: state 7
    // also resets the levers at the top, while state 0 would reset only the position.
    mAutoSM.resetRamp();
    if (isPreviewTransition()) {
        // A preview transition leaves the program output as it was.
        mPvwTransOn.set(false);
        mPstBlk.bkgdTransComplete();
        mAutoSM.done();
        return;
    }
    // done() isn't called on this path, so the machine stays at its end. That event has to arrive
    // before the next fieldStep(), or the work below would run a second time.
    result = true;
    // With mPstBlk armed the end is still reported, but backgrounds, wipe directions and
    // priorities keep their places.
    if (mPstBlk.isArmed()) return;
    if (mME != nullptr) {
        if (mElements.isBkgdElement(isRecallFlag()) && !mME->isPartitionSwapSuppressed(mPartition))
            mME->swapBackgroundPair(mPartition);
        // The directions flip even when the background isn't an element or its swap is suppressed.
        mME->flipWipeDirections(mPartition);
    }
    if (mElements.isPriorityElement()) {
        // The orders trade places, so a second priority transition brings the first order back.
        const uint32_t current = mCurrentPriority.getWord();
        mCurrentPriority.setWord(mNextPriority.getWord());
        mNextPriority.setWord(current);
    }
}

void CMainRamp::cancel()
{
    // toggle() gets true when the ramp rests at 0.0 or 1.0 and false in between, say at 0.4. This
    // comes before the machine's cancel, which can set the position to 0.0.
    if (mPstBlkOn.get() && !isPreviewTransition()) mPstBlk.toggle(!inside(getValue()));
    mAutoSM.cancel();
    mTransitionType.set(0);
    mElements.resetElements();
}

// ---- register operations ----

template <class F>
void CMainRamp::forEachFront(F&& f)
{
    // mAutoSM is in this list for the register operations. A recall request is handled member by
    // member in recallFromRequest() instead, because the machine's own version does nothing.
    f(static_cast<CRegOpsIface&>(mElements));
    f(static_cast<CRegOpsIface&>(mTransitionType));
    f(static_cast<CRegOpsIface&>(mRate));
    f(static_cast<CRegOpsIface&>(mAutoSM));
    f(static_cast<CRegOpsIface&>(mCurrentPriority));
    f(static_cast<CRegOpsIface&>(mNextPriority));
}

template <class F>
void CMainRamp::forEachPoint(F&& f)
{
    // The callback gets each point under its own type. writeText() counts on exactly eight calls
    // and readText() on this order.
    f(mTransPt1);
    f(mTransPt2);
    f(mFadeThruMatteFullBkgd);
    f(mFamTransPt1);
    f(mFamTransPt2);
    f(mNamTransPt1);
    f(mNamTransPt2);
    f(mNamTransSoftness);
}

void CMainRamp::recallFromRequest(const CEMemRecallRequest& request)
{
    const bool keyframes = !request.mLeave;
    // Makes the next fieldStep() skip the machine's tick. A leave request doesn't set it, so the
    // machine can tick its way out of state 8.
    if (keyframes) setRecallFlag(true);
    mElements.recallFromRequest(request);
    mTransitionType.recallFromRequest(request);
    mRate.recallFromRequest(request);
    bool direct = false;
    // Direct needs a keyframe request, an M/E that asks for it, a stored target value of 0.0 and
    // no mCut2. The position then runs up towards 1.0 instead of to the stored 0.0.
    if (keyframes && mME != nullptr && mME->isRecallDirect(mPartition)) {
        direct = getStoredRampValue(request.mTarget) == 0.0f && !request.mCut2;
    }
    CMainAutoShared& shared = mAutoSM.getShared();
    // Has to be renewed with each request, since state 8 uses the flag up in one tick.
    shared.mInterpolatePending = true;
    mAutoSM.interpolate(direct ? 1 : 0);
    shared.getPathGroup().recallFromRequest(request);
    stepPosition(request, shared.mInterpolateDirect != 0);
    shared.getLeverArm().updateRampStatus(shared.getPosition());
    mCurrentPriority.recallFromRequest(request);
    mNextPriority.recallFromRequest(request);
    forEachPoint([&](auto& p) { p.recallFromRequest(request); });
    storeUserTransitionPoints();
}

void CMainRamp::stepPosition(const CEMemRecallRequest& request, bool direct)
{
    CRegIntrpParamPercent& position = mAutoSM.getShared().getPositionParam();
    if (!direct) {
        position.recallFromRequest(request);
        return;
    }
    if (!request.mLeave) {
        // With mix factors 0.5, 0.0 and 0.5 a position of 0.4 becomes 0.2 - 0.0 + 0.5 = 0.7, and
        // at the next step 0.85.
        if (request.mTransition) {
            // Towards 1.0, also at the segment's end.
            position.set(request.mMix[0] * position.get() - request.mMix[1] + request.mMix[2]);
        } else {
            const CKeyframeRecord from = position.record(request.mSource);
            // With hold on, the position stays at the source keyframe's value and the weights are
            // not used.
            if (mAutoSM.getShared().getPathGroup().isHoldOn()) {
                position.set(from.mValue);
            } else {
                const float* w = request.mWeights;
                // The last weight counts in full, as if multiplied by a target of 1.0: value 0.0,
                // tangent 0.0 and a third weight of 0.25 give 0.25.
                position.set(w[0] * from.mValue + w[1] * from.mOutTangent + w[2]);
            }
        }
    }
    // A direct leave request comes here too: it keeps the position and only clears the set state.
    position.clearSetState();
}

void CMainRamp::learnRegister(const CEMemLearnRequest& request)
{
    forEachFront([&](CRegOpsIface& m) { m.learnRegister(request); });
    forEachPoint([&](auto& p) { p.learnRegister(request); });
}

void CMainRamp::recallRegister(const CEMemReg& reg)
{
    forEachFront([&](CRegOpsIface& m) { m.recallRegister(reg); });
    // A scratch recall with avatar value 2 keeps the ramp's present points, while the front
    // members are recalled all the same. The selected user map is rewritten from the points in
    // both cases.
    const bool externalScratch =
        reg.mRegister == kRegScratch && mME != nullptr && mME->getMEAvatarValue() == 2;
    if (!externalScratch) forEachPoint([&](auto& p) { p.recallRegister(reg); });
    storeUserTransitionPoints();
}

void CMainRamp::copyRegister(const CEMemReg& from, const CEMemReg& to)
{
    forEachFront([&](CRegOpsIface& m) { m.copyRegister(from, to); });
    forEachPoint([&](auto& p) { p.copyRegister(from, to); });
}

void CMainRamp::swapWithUserDefault(const CEMemReg& reg)
{
    forEachFront([&](CRegOpsIface& m) { m.swapWithUserDefault(reg); });
    forEachPoint([&](auto& p) { p.swapWithUserDefault(reg); });
}

void CMainRamp::swapCurrentWithUserDefault()
{
    forEachFront([&](CRegOpsIface& m) { m.swapCurrentWithUserDefault(); });
    forEachPoint([&](auto& p) { p.swapCurrentWithUserDefault(); });
    // The swap has replaced the current points, so the selected map is brought into line with
    // them.
    storeUserTransitionPoints();
}

void CMainRamp::workingBuffer(int mode)
{
    forEachFront([&](CRegOpsIface& m) { m.workingBuffer(mode); });
    forEachPoint([&](auto& p) { p.workingBuffer(mode); });
    storeUserTransitionPoints();
}

void CMainRamp::writeRegisterXml(CNVXmlNodeRef element)
{
    // The order differs from forEachFront(): type and rate come first. readRegisterXml() goes
    // through the same sequence.
    saveRegParam<CRegParamTag>(element, mTransitionType);
    saveRegParam<CRegParamTag>(element, mRate);
    saveObjNode(element, mAutoSM);
    saveObjNode(element, mElements);
    saveObjNode(element, mCurrentPriority);
    saveObjNode(element, mNextPriority);
    forEachPoint([&](auto& p) { saveRegParam<CRegParamTag>(element, p); });
}

void CMainRamp::readRegisterXml(CNVXmlNodeRef element)
{
    loadRegParam<CRegParamTag>(element, mTransitionType);
    loadRegParam<CRegParamTag>(element, mRate);
    loadObjNode(element, mAutoSM);
    loadObjNode(element, mElements);
    loadObjNode(element, mCurrentPriority);
    loadObjNode(element, mNextPriority);
    forEachPoint([&](auto& p) { loadRegParam<CRegParamTag>(element, p); });
}

void CMainRamp::nameSections()
{
    mSection = &mTextSection;
    CTextStateIface* members[] = {&mElements, &mCurrentPriority, &mNextPriority};
    const char* tags[] = {"TransElements", "KeyPriority", "KeyPriority"};
    for (int i = 0; i < 3; ++i) {
        // The members keep pointers into mMemberSections, so the entries have to stay in place as
        // long as the members use them. The two priority lists share a tag and differ only by the
        // names 1 and 2.
        mMemberSections[i] = TextSection{tags[i], i == 0 ? "" : std::to_string(i), 0};
        members[i]->mSection = &mMemberSections[i];
    }
    for (int n = 0; n < kNumUserMaps; ++n) {
        // The text counts the maps from 1, so map 0 is written as UserTrans 1.
        mMapSections[n] = TextSection{"UserTrans", std::to_string(n + 1), 0};
        if (mUserMaps[n]) mUserMaps[n]->mSection = &mMapSections[n];
    }
}

void CMainRamp::writeText(std::ostream& out)
{
    writeParamValue(out, mTransitionType) << '\t';
    writeParamValue(out, mRate) << '\t';
    copySwapSave(out, CopySwapItem{&mAutoSM});
    copySwapSave(out, CopySwapItem{&mElements});
    copySwapSave(out, CopySwapItem{&mCurrentPriority});
    copySwapSave(out, CopySwapItem{&mNextPriority});
    // The number of points in forEachPoint(). The first seven are followed by a tab and the
    // eighth, when the count reaches 0, by a line feed; a ninth point without a change here would
    // break the line too early.
    int left = 8;
    forEachPoint([&](auto& p) { writeParamValue(out, p) << (--left > 0 ? '\t' : '\n'); });
    for (int n = 0; n < kNumUserMaps; ++n) {
        if (mUserMaps[n]) copySwapSave(out, CopySwapItem{mUserMaps[n].get()});
    }
}

bool CMainRamp::readText(std::istream& in)
{
    if (!readStateValue(in, mTransitionType) || !readStateValue(in, mRate)) {
        return false;
    }
    copySwapLoad(in, CopySwapItem{&mAutoSM});
    copySwapLoad(in >> std::ws, CopySwapItem{&mElements});
    copySwapLoad(in >> std::ws, CopySwapItem{&mCurrentPriority});
    copySwapLoad(in >> std::ws, CopySwapItem{&mNextPriority});
    bool ok = !in.fail();
    // After the first failure the remaining points keep their values, and the maps below are not
    // read either.
    forEachPoint([&](auto& p) { ok = ok && readStateValue(in, p); });
    for (int n = 0; ok && n < kNumUserMaps; ++n) {
        // An absent map is passed over without reading, just as writeText() writes nothing for
        // one.
        if (mUserMaps[n]) copySwapLoad(in >> std::ws, CopySwapItem{mUserMaps[n].get()});
    }
    return ok && !in.fail();
}
