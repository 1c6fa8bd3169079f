// The master E-MEM's face to the rest of the system: its mailbox, its
// message operations and custom actions, its E-MEM event entry, the
// register names list edit, and the master's own level commands and
// register operations.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "api/cpi/ListChange.h"
#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/EMemLevelCmdIface.h"
#include "emem/EMemSublevel.h"
#include "emem/EMemTimelineLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "emem/MasterLevelEnables.h"
#include "emem/MEGroup.h"
#include "emem/MemoryCheck.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/ListItemsResources.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

// The data-type code of pointer data.
constexpr uint32_t kPointerData = 11;
constexpr uint16_t kStatusEffectRunning = 11;
// The status of an event that found no command mutex.
constexpr uint16_t kStatusNotHandled = 65535;
constexpr uint16_t kEventMark = 115;
// The undo register starts the special registers; 1001 is the user default.
constexpr uint16_t kFirstSpecialRegister = 1000;
constexpr uint16_t kUserDefaultRegister = 1001;

void* pointerData(const CFrameMsg& msg)
{
    return msg.mCustomDataType == kPointerData ? msg.mCustomData : nullptr;
}

CpiEventData* eventData(const CFrameMsg& msg)
{
    return msg.mDataType == kMsgDataEventData ? msg.mEventData : nullptr;
}

void answerBool(CFrameMsg& msg, unsigned slot, bool value)
{
    msg.mArg[slot] = value ? 1 : 0;
    msg.mArgType = kMsgArgTypeBool;
}

// A register range of the clear commands: first to last, or, when last is
// below first, first to 999 and then 0 to last. A range that names 1023
// holds nothing.
struct CRegRange {
    uint32_t mFirst;
    uint32_t mLast;
    bool empty() const { return mFirst == kRegNone || mLast == kRegNone; }
    bool wraps() const { return mLast < mFirst; }
    template <typename Visit>
    void forEach(Visit&& visit) const
    {
        if (empty()) return;
        const uint32_t end = wraps() ? (mFirst > 999 ? mFirst : 999) : mLast;
        for (uint32_t r = mFirst; r <= end; ++r) visit(r);
        if (wraps()) {
            for (uint32_t r = 0; r <= mLast; ++r) visit(r);
        }
    }
    bool contains(uint32_t r) const
    {
        bool found = false;
        forEach([&](uint32_t each) { found = found || each == r; });
        return found;
    }
};

// The M/E whose two levels a definition into the level reconciles (1 to
// 5, 6 the eDPM); 0 for a level of no M/E.
uint32_t meNumberOfLevel(uint32_t level)
{
    if (level <= 4) return level + 1;
    if (level >= 25 && level <= 29) return level - 24;
    if (level == 5 || level == 30) return 6;
    return 0;
}

// The master's E-MEM events reach the master's own commands; the queries
// (but the register lock), undo and the restore of the working buffer stay
// those of the master level over its enabled levels.
class CMasterEMemCommands : public CEMemLevelBaseCommands {
public:
    CMasterEMemCommands(CFrFeatureMasterEMem& master, CEMemLevelBase& level, uint16_t source)
        : CEMemLevelBaseCommands(level), mMaster(master), mSource(source)
    {
    }
    void learn(uint32_t reg, bool effectsDissolve, float rateSeconds, bool, bool, uint32_t) override
    {
        mMaster.learnRegister(CEMemReg(reg, 0), effectsDissolve, rateSeconds);
    }
    uint32_t recall(uint32_t reg, bool sequence, bool effectsDissolve, bool autoRun, bool reverse) override
    {
        return mMaster.recallRegister(CEMemReg(reg, 0), sequence, effectsDissolve, autoRun, reverse ? 1 : 0);
    }
    void putRegister(uint32_t reg) override { mMaster.putRegister(CEMemReg(reg, 0)); }
    void getRegister(uint32_t reg, bool& master) override
    {
        mMaster.getRegister(CEMemReg(reg, 0));
        master = true;
    }
    void clearWorkingBuffer(uint32_t mode) override { mMaster.clearWorkingBuffer(int32_t(mode)); }
    void addLink(uint32_t reg, uint32_t linkReg, float delaySeconds) override
    {
        mMaster.addLink(CEMemReg(reg, 0), CEMemReg(linkReg, 0), delaySeconds);
    }
    void removeLink(uint32_t reg) override { mMaster.removeLink(CEMemReg(reg, 0)); }
    void clearRegisters(uint32_t first, uint32_t last, bool includeDisabled) override
    {
        mMaster.clearRegisters(first, last, includeDisabled);
    }
    void clearRegisterSequence(uint32_t first, uint32_t last) override { mMaster.clearRegisterSequence(first, last); }
    void lockRegisters(uint32_t first, uint32_t last, uint32_t state) override
    {
        mMaster.registerLock(CEMemReg(first, 0), CEMemReg(last, 0), int32_t(state), mSource);
    }
    void run(bool reverse) override { mMaster.runMasterEffect(reverse ? 1 : 0); }
    void rewind(bool reverse) override { mMaster.rewindMasterEffect(reverse ? 1 : 0); }
    void stop() override { mMaster.stopMasterEffect(); }
    void cancelSequence() override { mMaster.cancelMasterSequence(); }
    void cancelEffectsDissolve() override { mMaster.cancelMasterEffectsDissolve(); }
    void allStop() override { mMaster.allStop(); }
    bool isEffectRunning() override { return mMaster.isMasterEffectRunning(); }
    // The master's own "Reg_Locked" first, then its levels' locks.
    bool isRegisterLocked(uint32_t reg) override { return mMaster.isRegLocked(reg); }

private:
    CFrFeatureMasterEMem& mMaster;
    uint16_t mSource;
};

}  // namespace

CEMemCmdStatus& CFrFeatureMasterEMem::getCmdStatus() { return mMasterLevel->getCmdStatus(); }

bool CFrFeatureMasterEMem::isMasterRegisterEmpty(const CEMemReg& reg) const
{
    return !reg.holdsValues() || mEmptyBits.test(reg.mRegister);
}

bool CFrFeatureMasterEMem::hasRegisterName(uint32_t reg) const
{
    const CListItemEMEMNames* item = getNameItem(reg);
    if (item == nullptr) return false;
    CSyncGuard guard(const_cast<CMutex&>(mNamesMutex), INFINITE);
    return !item->getName().empty();
}

// ---- the mailbox ----

uint32_t CFrFeatureMasterEMem::deliver(CFrameMsg& msg)
{
    const uint16_t depth = getTierDepth();
    if (depth >= kFrameIDTiers) {
        framemsg::reportTierDepthOutOfBounds();
        return processMsg(msg);
    }
    const int16_t tier = int16_t(msg.mTargetFID.mTier[depth]);
    if (tier == 0) return processMsg(msg);
    // Tier t is level t - 1, so that tier 31 reaches the last level.
    if (tier < 0 || tier > int16_t(kLevelCount)) {
        if (msg.mOpType != kIOCOpTypeRegister) framemsg::reportTargetTIDOutOfBounds(msg, getName());
        return kIOCTargetTIDOutOfBounds;
    }
    CEMemLevel* level = mLevelArray[size_t(tier - 1)];
    if (level == nullptr) {
        framemsg::reportTargetPointerNull(msg, getName());
        return kIOCTargetPointerNULL;
    }
    return level->deliver(msg);
}

// ---- the message operations ----

uint32_t CFrFeatureMasterEMem::processMsg(CFrameMsg& msg)
{
    switch (msg.mOpType) {
    case kIOCOpTypeRegister:
        return processRegister(msg);
    case kIOCOpTypeSetParam: {
        const bool enables =
            msg.mDataType == kMsgDataSetData && msg.mSetData != nullptr &&
            (msg.mSetData->getPID() == kPIDEmemEnableGroup || msg.mSetData->getPID() == kPIDTimelineDelegateGroup);
        if (!enables) return setParamValue(msg);
        // The enable's handler and the refresh change what the recall task
        // and file loads change under the command mutex (taken after the
        // hub's).
        CSyncGuard command(mCmdMutex, INFINITE);
        const uint32_t result = setParamValue(msg);
        refreshLevels();
        return result;
    }
    case kIOCOpTypeSetList:
        return setListValue(msg);
    case kIOCOpTypeGetParamObject:
        // The registered parameter itself, also where sets go to its owner
        // (the levels' mapped sublevels).
        msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
        return msg.mResultParam != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetListObject:
        msg.mResultList = mObjMap.findList(int32_t(msg.mArg[0]), uint16_t(msg.mArg[1]), msg.mTargetDID, 0);
        return msg.mResultList != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeGetEventObject:
        msg.mResultEvent = mObjMap.findEventObj(msg.mTargetDID.getIDValue());
        return msg.mResultEvent != nullptr ? kIOCSuccess : kIOCFail;
    case kIOCOpTypeEvent:
        if (CpiEventData* event = eventData(msg)) {
            enjoyEvent(event);
        } else {
            msg.mHandlerStatus = 1;
        }
        return kIOCSuccess;
    case kIOCOpTypeOpActionCustom:
        return processCustomAction(msg);
    case kIOCOpTypeNVDirtyQuery:
        answerBool(msg, 0, takeRegisterUnsaved(CEMemReg(uint16_t(msg.mArg[1]), 0)));
        return kIOCSuccess;
    case 11:
        if (ownsEdpm()) answerBool(msg, 0, takeDpmRegisterUnsaved(CEMemReg(uint16_t(msg.mArg[1]), 0)));
        return kIOCSuccess;
    case 12: case 13: case 14: case 15: case 30: case 31: case 32: case 33:
        return processFileOp(msg);
    case 34: {
        CSyncGuard guard(mCmdMutex, INFINITE);
        clearRegisters(CEMemReg(msg.mArg[1], 0).mRegister, CEMemReg(msg.mArg[0], 0).mRegister, true);
        return kIOCSuccess;
    }
    case 35: {
        // The registered level groups (the M/E groups) clear the range.
        CSyncGuard guard(mCmdMutex, INFINITE);
        const CEMemReg first(msg.mArg[1], 0);
        const CEMemReg last(msg.mArg[0], 0);
        if (!first.isNone() && !last.isNone()) {
            CSyncGuard groups(mGroupsMutex, INFINITE);
            for (CEMemLevelBase* group : mGroups) group->clearRegisters(first, last);
        }
        return kIOCSuccess;
    }
    case 36: {
        // Asked from the file task while commands change the registers.
        CSyncGuard guard(mCmdMutex, INFINITE);
        answerBool(msg, 1, isMasterRegisterEmpty(CEMemReg(msg.mArg[0], 0)));
        return kIOCSuccess;
    }
    case 37: {
        CSyncGuard guard(mCmdMutex, INFINITE);
        answerBool(msg, 1, !ownsEdpm() || isEdpmRegisterEmpty(CEMemReg(msg.mArg[0], 0)));
        return kIOCSuccess;
    }
    case kIOCOpTypeSuiteAssignment:
        // The sublevels' own suite assignment (mArg[0] 1 assigns the
        // sender, 0 releases it).
        if (msg.mArg[0] != 0) {
            assignSublevel(msg.mSenderDID.getIDValue());
        } else {
            releaseSublevel(msg.mSenderDID.getIDValue());
        }
        return kIOCSuccess;
    case kIOCOpTypeIOCReadySet:
        return framemsg::kIOCReadyIgnored;
    default:
        std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported '" << msg.mOpType
                  << "' optype." << std::endl;
        return kIOCOpTypeNotSupported;
    }
}

// 12 to 15 E-MEM files, 30 to 33 eDPM files; a refusal or a save or load
// that did not happen sets data slot 1 and the failure flag.
uint32_t CFrFeatureMasterEMem::processFileOp(CFrameMsg& msg)
{
    const bool edpm = msg.mOpType >= 30;
    const bool save = msg.mOpType == 12 || msg.mOpType == 14 || msg.mOpType == 30 || msg.mOpType == 32;
    const auto refuse = [&msg] {
        answerBool(msg, 1, true);
        msg.mHandlerStatus = 1;
        return uint32_t(kIOCSuccess);
    };
    if (edpm && !ownsEdpm()) {
        std::cout << "EDPM not owned by this suite" << std::endl;
        return refuse();
    }
    // The file job names the register of the file on its own thread.
    const CEMemReg reg = gRegisterTarget.getRegRef();
    if (save && !edpm && isMasterRegisterEmpty(reg) && reg.mRegister != kUserDefaultRegister) {
        std::cout << "Not Saved, EMem reg:" << reg.mRegister << " is Empty" << std::endl;
        return refuse();
    }
    if (save && edpm && isEdpmRegisterEmpty(reg)) {
        std::cout << "Not Saved, EDPM reg:" << reg.mRegister << " is Empty" << std::endl;
        return refuse();
    }
    if (msg.mXmlElement == nullptr || msg.mXmlElement->isNull()) return refuse();
    // A section that could not be written, or a load refused for memory,
    // is no success.
    const CNVXmlNodeRef root = *msg.mXmlElement;
    const bool done = edpm ? (save ? saveEdpmFile(root) : loadEdpmFile(root))
                           : (save ? saveEMemFile(root) : loadEMemFile(root));
    if (!done) return refuse();
    msg.mHandlerStatus = 0;
    return kIOCSuccess;
}

uint32_t CFrFeatureMasterEMem::processCustomAction(CFrameMsg& msg)
{
    void* const data = pointerData(msg);
    msg.mHandlerStatus = 0;
    const auto fail = [&msg] {
        msg.mHandlerStatus = 1;
        return uint32_t(kIOCSuccess);
    };
    switch (msg.mCustomAction) {
    case 0:
        if (msg.mArg[0] == 0) return kIOCSuccess;
        // Flag 0: the level groups changed; 1: only association states.
        if (msg.mArg[1] == 0) {
            placeSublevelsAgain();
        } else {
            refreshAssociationStates();
        }
        return kIOCSuccess;
    case 1:
    case 2: {
        // The sublevel of the pointer data, or the identifier the posting
        // operations send in data slot 0.
        uint32_t did = 0;
        if (data != nullptr) {
            did = static_cast<CEMemSublevel*>(data)->getDID().getIDValue();
        } else if (msg.mArgType == kMsgArgTypeRequest && msg.mArg[0] != 0) {
            did = msg.mArg[0];
        } else {
            return fail();
        }
        if (msg.mCustomAction == 1) {
            assignSublevel(did);
        } else {
            releaseSublevel(did);
        }
        return kIOCSuccess;
    }
    case 3:
        if (data == nullptr || !setMEHeader(msg.mArg[0], *static_cast<const CMasterRegHeader*>(data))) return fail();
        return kIOCSuccess;
    case 4:
        if (data == nullptr) return fail();
        setLastHeader(*static_cast<const CMasterRegHeader*>(data));
        return kIOCSuccess;
    case 5:
        if (CpiEventData* event = eventData(msg)) {
            enjoyEvent(event);
            return kIOCSuccess;
        }
        return fail();
    case 6:
        // For objects of the frame only: held across their messages.
        if (!mCmdMutex.wait(INFINITE)) return fail();
        return kIOCSuccess;
    case 7:
        // Only its holder gives it back.
        if (!mCmdMutex.unlock()) return fail();
        return kIOCSuccess;
    case kActionFindLevel:
        // The result word (data type 11): the level, none beyond 30.
        if (msg.mDataType != kPointerData || msg.mReturnData == nullptr) return fail();
        *static_cast<CEMemLevel**>(msg.mReturnData) = findLevelForSublevel(msg.mArg[0]);
        return kIOCSuccess;
    case kActionTimelineRegisterOp:
        // A register operation for the master's own timeline level: its
        // auto-recall forward, as at the master's own learns.
        if (data == nullptr) return fail();
        {
            CSyncGuard command(mCmdMutex, INFINITE);
            mMasterLevel->learnHook(*static_cast<const CEMemLearnRequest*>(data));
        }
        return kIOCSuccess;
    case 10:
    case 11:
        // The levels' two XML hooks are empty in every level class.
        return kIOCSuccess;
    case kActionRegisterTimelineLevel:
        if (data == nullptr) return fail();
        msg.mReturnType = kMsgReturnFeature;
        msg.mReturnData = static_cast<CFrFeatureBase*>(
            registerGroupOfLevels(static_cast<CEMemLevelBase*>(static_cast<CEMemTimelineLevel*>(data))));
        return kIOCSuccess;
    case kActionRemoveTimelineLevel:
        if (data == nullptr) return fail();
        unregisterGroupOfLevels(static_cast<CEMemTimelineLevel*>(data));
        return kIOCSuccess;
    case 14:
        return kIOCSuccess;
    case 15:
        refreshLevels();
        return kIOCSuccess;
    case 16:
        // The definable-level identifier, the only-if-elsewhere flag and the
        // value; the M/E is the requested level's.
        defineSublevel(msg.mArg[0], msg.mArg[1] != 0, msg.mArg[3], meNumberOfLevel(msg.mArg[0] >> 16 & 0x7Fu));
        return kIOCSuccess;
    case kActionSecondLevelOff:
    case kActionSecondLevelOn:
        pairSecondLevel(msg.mArg[0], msg.mCustomAction == kActionSecondLevelOff);
        return kIOCSuccess;
    default:
        std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported '" << msg.mOpType
                  << "' optype." << std::endl;
        return kIOCOpTypeNotSupported;
    }
}

void CFrFeatureMasterEMem::pairSecondLevel(uint32_t meIndex, bool paired)
{
    if (meIndex > 4) return;
    // A recall may change the M/E's mode on the field task, which never
    // waits for the command mutex: its holder may be the command waiting
    // for this field. The pairing is the M/E's own (its mutex orders its
    // writers); the partner links are atomic for the enables' other users.
    CSyncGuard command(mCmdMutex, isFieldTaskThread() ? 0 : INFINITE);
    if (paired) {
        mMasterStatus->linkEnables(meIndex, 25 + meIndex);
    } else {
        mMasterStatus->unlinkEnable(meIndex);
    }
}

// ---- the event entry ----

void CFrFeatureMasterEMem::enjoyEvent(CpiEventData* event)
{
    if (event == nullptr) {
        std::cout << "E-Mem: Invalid data pointer from CpiEventData!" << std::endl;
        return;
    }
    const uint16_t source = event->mControlPoint;
    CEMemCmdStatus& status = getCmdStatus();
    status.set(source, CEMemCmdStatus::kInProgress);
    CSyncGuard guard(mCmdMutex, INFINITE);
    if (!guard.locked()) {
        status.setAndTouch(source, kStatusNotHandled);
        return;
    }
    uint32_t result = 0;
    if (event->mEventID == kEventMark) {
        if (isEffectRun()) {
            result = kStatusEffectRunning;
        } else if (event->getData() == nullptr) {
            std::cout << "E-Mem: Invalid data pointer from CpiEventData!" << std::endl;
        } else {
            static const char* const kMarks[] = {"E-MEM: mark.", "E-MEM: mark hold.", "E-MEM: mark block.",
                                                 "E-MEM: mark clear all."};
            const uint8_t mark = event->getData()[0];
            if (mark < 4) std::cout << kMarks[mark] << std::endl;
        }
    } else {
        const uint16_t reg = getMasterRegister().mRegister;
        bool took = false;
        if (reg < kFirstSpecialRegister || reg == kUserDefaultRegister) {
            took = mMasterLevel->keyframeEdit(event, result, false);
            if (took) status.set(source, uint16_t(result));
            status.touch(source);
        }
        if (!took) CMasterEMemCommands(*this, *mMasterLevel, source).handleEMemEvent(*event, result);
    }
    CMemoryCheck::checkLimits();
    status.setAndTouch(source, uint16_t(result));
}

// ---- the names list ----

bool CFrFeatureMasterEMem::setList(CListObj*, CListChange* listData)
{
    if (listData == nullptr) return false;
    auto* item = dynamic_cast<CListItemEMEMNames*>(listData->getItem());
    if (listData->mListID != int32_t(kLIDEMEMNames)) return false;
    if (item == nullptr) return true;
    const CEMemReg reg(item->getRegNum(), 0);
    // No register, no name.
    if (!reg.holdsValues()) return true;
    if (admitsNameEdit(reg)) {
        if (reg.mRegister == getMasterRegister().mRegister) {
            mCurRegName.set(item->getName());
            mRegComment.set(item->getComment());
        }
        mCurRegName.setRegisterValue(reg, item->getName());
        mRegComment.setRegisterValue(reg, item->getComment());
        registerSetOp(reg, 1);
    }
    // The list's own lock first, as the registry takes it before this call:
    // a subscription streams the items under it.
    CListGuard list(mNames);
    CSyncGuard guard(mNamesMutex, INFINITE);
    CListItemEMEMNames* own = mNameItems[reg.mRegister];
    if (own != nullptr) {
        own->setName(item->getName().c_str());
        own->setComment(item->getComment().c_str());
    }
    return true;
}

void CFrFeatureMasterEMem::registerSetOp(const CEMemReg& reg, uint32_t flag)
{
    mMasterLevel->setRegisterUnsaved(reg, uint8_t(flag));
    if (flag != 1 || !reg.holdsValues()) return;
    CListGuard list(mNames);
    CSyncGuard guard(mNamesMutex, INFINITE);
    if (CListItemEMEMNames* item = mNameItems[reg.mRegister]) item->setValid(true);
    mNames.touch();
}

void CFrFeatureMasterEMem::applyNamesOp(const CEMemLearnRequest& op, const CEMemReg& reg)
{
    const bool learn = op.mLevelSettings != 0 && op.mCode == CEMemLearnRequest::kStore;
    if (!learn) return;
    char name[8];
    std::snprintf(name, sizeof name, "E%03u", unsigned(reg.mRegister));
    mCurRegName.set(name);
    mRegComment.set(std::string());
    if (!reg.holdsValues()) return;
    mCurRegName.setRegisterValue(reg, name);
    mRegComment.setRegisterValue(reg, std::string());
    CListGuard list(mNames);
    CSyncGuard guard(mNamesMutex, INFINITE);
    CListItemEMEMNames* item = mNameItems[reg.mRegister];
    if (item != nullptr && (item->getName() != mCurRegName.get() || item->getComment() != mRegComment.get())) {
        item->setName(mCurRegName.get().c_str());
        item->setComment(mRegComment.get().c_str());
        mNames.touch();
    }
}

void CFrFeatureMasterEMem::clearNameInfo(uint32_t first, uint32_t last)
{
    const CRegRange range{first, last};
    const uint32_t before = mNames.getChangeCount();
    bool changed = false;
    range.forEach([&](uint32_t r) {
        if (!isMasterRegisterEmpty(CEMemReg(r, 0))) {
            std::printf("clearNameInfo: reg : 0x%x Not empty - not cleared\n", unsigned(r));
            return;
        }
        CListGuard list(mNames);
        CSyncGuard guard(mNamesMutex, INFINITE);
        CListItemEMEMNames* item = r < kNameCount ? mNameItems[r] : nullptr;
        if (item == nullptr) return;
        changed = changed || !item->getName().empty() || !item->getComment().empty() || item->isValid();
        mCurRegName.setRegisterValue(CEMemReg(r, 0), std::string());
        mRegComment.setRegisterValue(CEMemReg(r, 0), std::string());
        item->setName("");
        item->setComment("");
        item->setValid(false);
    });
    std::fflush(stdout);
    if (changed) {
        CListGuard list(mNames);
        CSyncGuard guard(mNamesMutex, INFINITE);
        mNames.touchOnceSince(before);
        if (mNames.getChangeCount() == before) mNames.touch();
    }
}

// ---- the master's level commands ----

void CFrFeatureMasterEMem::commandPrologue()
{
    resetMasterSequence();
    setReady(false);
    mTimeline.setHold(true);
}

void CFrFeatureMasterEMem::commandEpilogue()
{
    mTimeline.releaseHold();
    mTimeline.refresh(true, true);
    setReady(true);
    refreshLevels();
}

void CFrFeatureMasterEMem::learnRegister(const CEMemReg& reg, bool dissolveOn, float dissolveRate)
{
    if (!reg.holdsValues()) return;
    commandPrologue();
    mEfxDissolveOn.set(dissolveOn);
    mEfxDissolveOn.countChange();
    mDissolveRate.set(dissolveRate);
    mDissolveRate.countChange();
    float rate = dissolveRate;
    mMasterLevel->learn(reg, dissolveOn, rate);
    getMasterRegisterParam().set(reg.mRegister);
    getMasterRegisterParam().countChange();
    CEMemLearnRequest op = CEMemLearnRequest::learn(reg, false);
    op.mLevelSettings = 1;
    regOpLearn(op);
    applyNamesOp(op, reg);
    commandEpilogue();
    mMarker = 0;
}

uint32_t CFrFeatureMasterEMem::recallRegister(const CEMemReg& reg, bool sequenceMode, bool forcedDissolve,
                                              bool autoRun, uint32_t cause)
{
    mRecallTrace.clear();
    mRecallTrace.push_back("Recall start");
    if (reg.isNone()) return 5;
    CStopwatch& total = mMasterLevel->getRecallTime(CEMemLevelBase::kRecallTotalTime);
    CStopwatch& prep = mMasterLevel->getRecallTime(CEMemLevelBase::kRecallPrep);
    CStopwatch& post = mMasterLevel->getRecallTime(CEMemLevelBase::kRecallPost);
    total.start();
    prep.start();
    commandPrologue();
    if (!isRecallAllowed(reg)) {
        if (mAutoRecall.get()) {
            for (uint32_t key : mSublevelEnableSet->keys()) mSublevelEnableSet->set(key, false);
            commandEpilogue();
            prep.stop();
            total.stop();
            return 24;
        }
        mTimeline.resetTimeCursor();
    }
    prep.stop();
    mMasterLevel->recall(reg, sequenceMode, forcedDissolve, autoRun, cause);
    post.start();
    getMasterRegisterParam().set(reg.mRegister);
    getMasterRegisterParam().countChange();
    commandEpilogue();
    // The field work applies the recall; the sender is held until it has.
    mRecallTrace.push_back("Recall wait");
    if (!mMasterLevel->areEnabledLevelsDone()) postAndWait(*mMasterLevel);
    mRecallTrace.push_back("Recall end  ");
    post.stop();
    total.stop();
    return isMasterRegisterEmpty(reg) ? 8 : 0;
}

void CFrFeatureMasterEMem::clearRegisters(uint32_t first, uint32_t last, bool all)
{
    resetMasterSequence();
    const CRegRange range{CEMemReg(first, 0).mRegister, CEMemReg(last, 0).mRegister};
    if (range.empty()) return;
    const bool current = range.contains(getMasterRegister().mRegister);
    if (current) {
        setReady(false);
        mTimeline.setHold(true);
    }
    CEMemClearTimers& timers = mMasterLevel->getClearTimers();
    // A cleared register enables no level (locked registers keep theirs).
    timers.mClearEnablesTime.start();
    mMasterStatus->clearRegisterRange(range.mFirst, range.mLast);
    timers.mClearEnablesTime.stop();
    timers.mClearLevelsTime.start();
    for (uint32_t id : mMasterStatus->keys()) {
        if (!all && !mMasterStatus->isEnabled(id)) continue;
        if (id == 5 || id == 30) {
            CRegParamLevelTemplate<uint16_t>* map = getRegisterMap(id);
            range.forEach([&](uint32_t r) {
                CEMemLearnRequest op = CEMemLearnRequest::learn(CEMemReg(r, 0), false);
                op.mLevelSettings = 1;
                if (map != nullptr) map->learnRegister(op);
                if (r < kNameCount) mEdpmBits.set(r);
                mMasterLevel->setDpmRegisterUnsaved(CEMemReg(r, 0), 1);
            });
            continue;
        }
        CEMemLevel* level = levelAt(id);
        if (level == nullptr) continue;
        if (range.wraps()) {
            level->clearRegisters(CEMemReg(range.mFirst, 0), CEMemReg(range.mFirst > 999 ? range.mFirst : 999, 0), 1);
            level->clearRegisters(CEMemReg(0, 0), CEMemReg(range.mLast, 0), 1);
        } else {
            level->clearRegisters(CEMemReg(range.mFirst, 0), CEMemReg(range.mLast, 0), 1);
        }
    }
    timers.mClearLevelsTime.stop();
    // The master's own storage: a register is empty once no level other
    // than the eDPM two holds it.
    timers.mClearLevelPostTime.start();
    range.forEach([&](uint32_t r) {
        if (r >= kNameCount) return;
        bool empty = true;
        for (const auto& entry : mLevels) {
            if (entry.first != 5 && entry.first != 30 && !entry.second->isRegisterEmpty(CEMemReg(r, 0))) empty = false;
        }
        mEmptyBits.set(r, empty);
    });
    // Their files follow: saved again, or deleted once found empty.
    mMasterLevel->markRegisterRangeChanged(range.mFirst, range.mLast);
    timers.mClearLevelPostTime.stop();
    timers.mCleanUpTime.start();
    refreshLevels();
    clearNameInfo(range.mFirst, range.mLast);
    timers.mCleanUpTime.stop();
    timers.mClearResetTime.start();
    if (current) commandEpilogue();
    timers.mClearResetTime.stop();
}

// ---- register operations ----

template <typename Op>
void CFrFeatureMasterEMem::forEachRegParam(Op&& op, bool enabledMapsOnly)
{
    CRegOpsIface* const params[] = {&mSeqNextRegister, &mSeqDelay, &mEfxDissolveOn, &mDissolveRate, &mRegLocked,
                                    &mModeLearned};
    for (CRegOpsIface* param : params) op(*param);
    for (const auto& map : mRegisterMaps) {
        if (!enabledMapsOnly || mMasterStatus->find(map.first) != nullptr) op(*map.second);
    }
    op(mEdpmMapPri);
    op(mEdpmMapSec);
}

void CFrFeatureMasterEMem::regOpRecallFromRequest(const CEMemRecallRequest& request)
{
    forEachRegParam([&](CRegOpsIface& param) { param.recallFromRequest(request); }, false);
}

void CFrFeatureMasterEMem::regOpLearn(const CEMemLearnRequest& request)
{
    mRegLocked.setAndStore(false);
    mModeLearned.set(0);
    forEachRegParam([&](CRegOpsIface& param) { param.learnRegister(request); }, true);
    if (request.mAll != 0) {
        CEMemLearnRequest withSettings = request;
        withSettings.mLevelSettings = 1;
        mCurRegName.learnRegister(withSettings);
        mRegComment.learnRegister(withSettings);
    }
    mMasterLevel->learnHook(request);
    markRegisterUsed(request.mRegister);
}

void CFrFeatureMasterEMem::regOpRecall(const CEMemReg& reg)
{
    forEachRegParam([&](CRegOpsIface& param) { param.recallRegister(reg); }, false);
}

void CFrFeatureMasterEMem::regOpCopy(const CEMemReg& from, const CEMemReg& to)
{
    forEachRegParam([&](CRegOpsIface& param) { param.copyRegister(from, to); }, false);
    if (!isMasterRegisterEmpty(from)) markRegisterUsed(to);
}

// 1023 (and any number that holds no values) has no bit.
void CFrFeatureMasterEMem::markRegisterUsed(const CEMemReg& reg)
{
    if (reg.holdsValues()) mEmptyBits.reset(reg.mRegister);
}
