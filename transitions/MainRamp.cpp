#include "transitions/MainRamp.h"

#include <iostream>
#include <new>

#include "api/cpi/FrameMsg.h"
#include "emem/MemoryCheck.h"
#include "frame/mainframe/api/SysManage/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/PISetData.h"
#include "transitions/KeyRamp.h"

namespace {

const uint32_t kIdentityOrder[CPriorityKeyList::kNumLayers] = {0, 1, 2, 3, 4, 5};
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
    CMemoryCheck::countFloat120D(sizeof *this);
}

CMainRamp::CMainRamp(const CDeviceID& did, uint32_t partition, ObjMap* registry, ResourceMgr* resourceMgr)
    : CFrFeatureBase(did),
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
    // The two lists' register nodes are told apart by their role.
    mCurrentPriority.setXmlNodeDID(CDeviceID(1));
    mNextPriority.setXmlNodeDID(CDeviceID(2));
    for (uint32_t n = 0; n < uint32_t(kNumUserMaps); ++n) {
        const CDeviceID mapID(kDIDMEPartitionUserTrans, mMENumber, (did.getIDValue() >> 4) & 0xFu, n);
        mUserMaps[n].reset(new (std::nothrow) CUserTransitionKeyMap(this, n, mapID, mRegistry));
        if (mUserMaps[n]) copyPointsTo(*mUserMaps[n]);
    }
    mRegistry.registerObj(did, &mRate, this);
    mRegistry.registerFeatureObj(did, &mTransitionType, this);
    mRegistry.registerObj(did, &mPstBlkOn, this);
    mRegistry.registerObj(did, &mPvwTransOn, this);
}

CMainRamp::~CMainRamp()
{
    for (uint16_t pid : kRegisteredPIDs) mRegistry.unregisterObj(pid, mDID);
}

// ---- queries ----

CUserTransitionKeyMap* CMainRamp::getSelectedUserMap() const
{
    const int16_t type = mTransitionType.get();
    if (type < kFirstUserType || type > kMaxType) return nullptr;
    return getUserMap(uint32_t(type - kFirstUserType));
}

int CMainRamp::getRampInfo() const
{
    const int16_t type = mTransitionType.get();
    if (type >= kFirstUserType && type <= kMaxType) {
        const CUserTransitionKeyMap* map = getSelectedUserMap();
        return map != nullptr ? int(map->getUserTransitionType().get()) : int(type);
    }
    return type;
}

bool CMainRamp::getRampFlag() const
{
    mPstBlkOn.set(mPstBlk.isArmed() || mPstBlk.isInBlack());
    return mPstBlkOn.get();
}

uint16_t CMainRamp::keyElementBit(uint32_t key) { return key < uint32_t(kNumKeys) ? kKeyElementBits[key] : 0; }

void CMainRamp::unpackNibbleWord(CKeyRecordTable& current, CKeyRecordTable& next) const
{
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
    if (isRecallFlag() || anyRampInProgress()) return false;
    return showKeyOn ? mME->isNonKeyframableShowKeyOn(key) : mME->isPreviewHoldToPreviewOn(key);
}

bool CMainRamp::isPreviewHoldActive(uint32_t key) const { return keyerQuery(key, false); }

bool CMainRamp::isShowKeyOnActive(uint32_t key) const { return keyerQuery(key, true); }

// ---- settings ----

void CMainRamp::setTransitionType(uint16_t type)
{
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
    if (CUserTransitionKeyMap* map = getSelectedUserMap()) copyPointsTo(*map);
}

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
    const int16_t type = mTransitionType.get();
    if (type >= kFirstUserType && type <= kMaxType) loadUserTransitionPoints(uint32_t(type - kFirstUserType));
    return result;
}

uint32_t CMainRamp::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
        case kIOCOpTypeRegister: return processRegister(msg);
        case kIOCOpTypeNVDirtyQuery:
            msg.mArg[0] = mChanged;
            msg.mArgType = kMsgArgTypeBool;
            mChanged = 0;
            return kIOCSuccess;
        case kIOCOpTypeNVSave:
        case kIOCOpTypeUserFileSave:
        case kIOCOpTypeNVLoad:
        case kIOCOpTypeUserFileLoad: {
            // Without a node nothing is written or read: not done.
            if (msg.mXmlElement == nullptr) {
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
                    loadUserTransitionPoints(map->getIndex());
                }
            }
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
        setPreviewTransition(false);
        mPvwTransOn.set(false);
    } else {
        if (isPreviewTransition() && !mPvwTransOn.get()) {
            // The operator switched the preview off during the transition.
            mAutoSM.cancel();
            setPreviewTransition(false);
        } else if (!isPreviewTransition() && mPvwTransOn.get()) {
            if (getValue() == 0.0f && !mPstBlk.isArmed() && !mPstBlk.isInBlack()) {
                setPreviewTransition(true);
            } else {
                mPvwTransOn.set(false);
            }
        }
        mAutoSM.tick();
    }
    if (mAutoSM.isEOT()) endOfTransition(result);
    setRecallFlag(false);
    return result;
}

void CMainRamp::endOfTransition(bool& result)
{
    mAutoSM.resetRamp();
    if (isPreviewTransition()) {
        // A preview transition leaves the program output as it was.
        mPvwTransOn.set(false);
        mPstBlk.bkgdTransComplete();
        mAutoSM.done();
        return;
    }
    result = true;
    if (mPstBlk.isArmed()) return;
    if (mME != nullptr) {
        if (mElements.isBkgdElement(isRecallFlag()) && !mME->isPartitionSwapSuppressed(mPartition))
            mME->swapBackgroundBuses(mPartition);
        mME->flipTransitionDirections(mPartition);
    }
    if (mElements.isPriorityElement()) {
        const uint32_t current = mCurrentPriority.getWord();
        mCurrentPriority.setWord(mNextPriority.getWord());
        mNextPriority.setWord(current);
    }
}

void CMainRamp::cancel()
{
    if (mPstBlkOn.get() && !isPreviewTransition()) mPstBlk.toggle(!inside(getValue()));
    mAutoSM.cancel();
    mTransitionType.set(0);
    mElements.resetElements();
}
