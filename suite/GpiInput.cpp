/*
 * Carries out one configured action when a GPI input fires. doAction checks the enable and
 * branches on the action: source selection and transitions become messages that leave through
 * send, a macro goes to the macro manager, and E-MEM recalls and runs go to the master under its
 * command mutex. The input is also an E-MEM level itself, with one enable flag per sublevel, so a
 * recall can run either on it or on the master's own level. Its parameters are registered with the
 * input as delegate and saved and loaded in one fixed order.
 */
#include "suite/GpiInput.h"

#include <cstdio>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/NVParamXml.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "transitions/FrFeatureMacroMgr.h"

namespace {

constexpr uint32_t kKindBkgd = 4, kKindKeyer = 8, kKindAuxVVKBus = 25;
constexpr uint16_t kEventAutoTrans = 67, kEventCut = 68;
// The bit of the enabled-levels mask that recalls on the master's own
// level instead.
constexpr uint32_t kMasterLevelBit = 14;

// Inputs 16 to 31 repeat the labels of 0 to 15: "GPI1" to "GPI16".
std::string enablesName(const CDeviceID& did) { return "GPI" + std::to_string((did.getIDValue() & 0xFu) + 1); }

// Counts from 1, so 0 is left to mean that there is no master.
uint32_t suiteLabel(const CFrFeatureMasterEMem* master) { return master != nullptr ? master->getSuite() + 1 : 0; }

// The level a mask bit reaches: 0 to 13 as they are, 15 to 30 one lower.
uint32_t levelOfBit(uint32_t bit) { return bit < kMasterLevelBit ? bit : bit - 1; }

}  // namespace

// A null master or macro manager is accepted; the actions that need it then do nothing.
// mEnablesOwned points to the enables handed to CEMemLevelBase, which as a base is built before
// the members.
CGPIInput::CGPIInput(CFrFeatureMasterEMem* master, CFrFeatureMacroMgr* macroMgr, const CDeviceID& did,
                     ResourceMgr* resourceMgr, ObjMap& objMap, int16_t surface)
    : CFrFeatureXmlBase(did, "GpiInput", ""),
      CEMemLevelBase(master, new CSublevelEnables(enablesName(did), suiteLabel(master)), did, resourceMgr, &objMap),
      mMacroMgr(macroMgr),
      mMap(objMap),
      mSurface(surface),
      mEnablesOwned(&getEnables()),
      mAction(kPIDGpiInAction, false, kGpiInActionNone, -32768, 32767),
      mTriggerName(kPIDGpiInTriggerName, false, ""),
      mEnable(kPIDGpiInEnable),
      mSelectSourceResource(kPIDGpiInSelectSourceResource, false, 0, 0, 0xFFFFFFFFu),
      mSelectSourceInput(kPIDGpiInSelectSourceInput, false, 0, 0, 0xFFFFFFFFu),
      mTriggerTransResource(kPIDGpiInTriggerTransResource, false, 0, 0, 0xFFFFFFFFu),
      mTriggerTransAction(kPIDGpiInTriggerTransAction, false, kTriggerCut, -32768, 32767),
      mRecallEmemRegister(kPIDGpiInRecallEmemRegister, false, 0, 0, 999),
      mEnabledLevels(kPIDRegEnabledLevels, false, 0, 0, 0xFFFFFFFFu),
      mAutoRun(kPIDGpiInRecallEmemAutoRunOn, false, false),
      mMacroRegister(kPIDGpiInRecallMacroRegister, false, 0, 0, 998) {
    mName = "CGPIInput";
    for (CParam* p : std::initializer_list<CParam*>{&mAction, &mTriggerName, &mEnable, &mSelectSourceResource,
                                                    &mSelectSourceInput, &mTriggerTransResource, &mTriggerTransAction,
                                                    &mRecallEmemRegister, &mEnabledLevels, &mAutoRun,
                                                    &mMacroRegister})
        mMap.registerObj(did, p, this);
    // Each flag starts disabled and is entered in the enables under its own level number, the
    // index that recallEmemRegister later sets.
    for (uint32_t level = 0; level < kLevels; ++level) {
        mFlags[level].reset(new CEnableFlag(false));
        mEnablesOwned->insert(level, *mFlags[level]);
    }
}

CGPIInput::~CGPIInput() {
    // Out of the master's groups before the enables go: its field work walks
    // the groups.
    if (mMaster != nullptr) mMaster->unregisterGroupOfLevels(this);
    clearMaster();
    for (uint16_t pid = kPIDGpiInAction; pid <= kPIDGpiInRecallMacroRegister; ++pid) mMap.unregisterObj(pid, getDID());
    // The flags are destroyed with the members right after this body, so the enables must let go
    // of them first.
    for (uint32_t level = 0; level < kLevels; ++level) mEnablesOwned->remove(level);
}

// A level past the table answers false instead of indexing beyond mFlags.
bool CGPIInput::isLevelEnabled(uint32_t level) const { return level < kLevels && mFlags[level]->isEnabled(); }

// ---- firing ----

void CGPIInput::doAction() {
    if (!mEnable.get()) return;
    switch (mAction.get()) {
    case kGpiInActionSelectSource:
        selectSource();
        break;
    case kGpiInActionRecallEmem:
        recallEmemRegister();
        break;
    case kGpiInActionTriggerTrans:
        triggerTransition();
        break;
    case kGpiInActionRecallMacro:
        playMacro();
        break;
    case kGpiInActionRunEmem:
        runEmemEffect();
        break;
    // The initial kGpiInActionNone ends here, and so does any unknown number, since mAction admits
    // the whole 16-bit range.
    default:
        break;
    }
}

// The top byte of the resource is the kind of bus. Backgrounds and keyers get the source on front
// and back alike, keyers through their fill parameters; an aux bus chooses by side, and other
// kinds send nothing.
void CGPIInput::selectSource() {
    const uint32_t resource = mSelectSourceResource.get();
    const uint16_t source = uint16_t(mSelectSourceInput.get());
    uint32_t bus = resource;
    // Bits 12 to 15 carry the side and are not part of the bus identifier: 0x19002005 means bus
    // 0x19000005, side 2.
    if (resource >> 24 == kKindAuxVVKBus) bus = resource & 0xFF000FFFu;
    CPISetData front(kPIDBusSourceFront, bus, kSetCmdAbs, true);
    CPISetData back(kPIDBusSourceBack, bus, kSetCmdAbs, true);
    front.setUInt16(source);
    back.setUInt16(source);
    switch (resource >> 24) {
    case kKindBkgd:
        sendSetData(front);
        sendSetData(back);
        return;
    case kKindKeyer:
        front.setPID(kPIDBusSourceFillFront);
        back.setPID(kPIDBusSourceFillBack);
        sendSetData(front);
        sendSetData(back);
        return;
    case kKindAuxVVKBus:
        break;
    default:
        return;
    }
    // Side 1 sets whichever source is selected now, side 2 the other one, side 3 both. With the
    // back selected, side 1 therefore sets the back and side 2 the front.
    const uint32_t side = resource >> 12 & 0xFu;
    const bool backSelected = isBackSourceSelected(bus);
    if (side < 1 || side > 3) return;
    if (side == 3) {
        sendSetData(front);
        sendSetData(back);
    } else if ((side == 1) == backSelected) {
        sendSetData(back);
    } else {
        sendSetData(front);
    }
}

// The answer comes back in the low byte of the first argument. A failed request, or no sender at
// all, counts as front selected.
bool CGPIInput::isBackSourceSelected(uint32_t bus) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamValue;
    msg.mPID = kPIDBackSourceSelected;
    msg.mTargetDID = CDeviceID(bus);
    msg.mCPID = mSurface;
    return send(msg) == kIOCSuccess && (msg.mArg[0] & 0xFFu) != 0;
}

void CGPIInput::recallEmemRegister() {
    if (mMaster == nullptr) return;
    const CEMemReg reg(mRecallEmemRegister.get(), 0);
    // Held until the function returns, so the wait below is also under the mutex; this is why the
    // wait has a deadline.
    CSyncGuard command(mMaster->getCmdMutex(), INFINITE);
    const uint32_t levels = mEnabledLevels.get();
    const bool autoRun = mAutoRun.get();
    // A sublevel that never reports done would otherwise keep the command
    // mutex, and with it every E-MEM command of the suite, for good.
    CEMemLevelBase* level = this;
    // This bit overrides the others: when it is set, the rest of the mask is ignored and the
    // input's own enables stay untouched.
    if (levels & (1u << kMasterLevelBit)) {
        level = &mMaster->getMasterLevel();
    } else {
        // The enables are rebuilt from the mask on each recall, so nothing is left over from the
        // last one. Mask 0x8001 has bits 0 and 15 and enables levels 0 and 14.
        mEnablesOwned->clearAll();
        for (uint32_t bit = 0; bit < kLevels; ++bit)
            if (bit != kMasterLevelBit) mEnablesOwned->set(levelOfBit(bit), (levels >> bit & 1u) != 0);
    }
    level->postRecall(reg, false, false, autoRun, 0, level->isMasterFlag());
    const uint32_t deadline = mRecallDeadlineMs.load(std::memory_order_relaxed);
    // The second test covers a recall that finished just as the wait gave up. If it is still not
    // done, only the text is printed and the mutex is released.
    if (!mMaster->postAndWait(*level, deadline) && !level->areEnabledLevelsDone()) {
        std::printf("CGPIInput::recallEmemRegister() recall not done after %u s\n", unsigned(deadline / 1000));
        std::fflush(stdout);
    }
}

// A cut is sent as event 68 and an auto transition as 67, addressed to the stored resource. Other
// action numbers can be stored but send nothing.
void CGPIInput::triggerTransition() {
    const int16_t action = mTriggerTransAction.get();
    if (action != kTriggerCut && action != kTriggerAuto) return;
    CpiEventData event(action == kTriggerCut ? kEventCut : kEventAutoTrans, mTriggerTransResource.get());
    sendEventData(event);
}

void CGPIInput::playMacro() {
    if (mMacroMgr == nullptr) return;
    mMacroMgr->runMacro(int32_t(mMacroRegister.get()), true, -1, false, -1, uint16_t(mSurface));
}

// Uses the master's level whatever mEnabledLevels holds, and does not wait for completion here as
// a recall does.
void CGPIInput::runEmemEffect() {
    if (mMaster == nullptr) return;
    CSyncGuard command(mMaster->getCmdMutex(), INFINITE);
    mMaster->getMasterLevel().runEffect(0);
}

// ---- messages ----

void CGPIInput::sendSetData(CPISetData& set) {
    set.mControlPoint = uint16_t(mSurface);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mDataType = kMsgDataSetData;
    // The message only points to the caller's local object, so it must not be used after deliver
    // returns. The same holds for the event in sendEventData.
    msg.mSetData = &set;
    msg.mPID = set.getPID();
    msg.mTargetDID = set.getDeviceID();
    msg.mCPID = mSurface;
    send(msg);
}

void CGPIInput::sendEventData(CpiEventData& event) {
    event.mControlPoint = uint16_t(mSurface);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    msg.mDataType = kMsgDataEventData;
    msg.mEventData = &event;
    msg.mPID = event.mEventID;
    msg.mTargetDID = event.mDeviceID;
    msg.mCPID = mSurface;
    send(msg);
}

// A sender that was set comes first, then the level's resource manager, then the global one.
// mSender is loaded once, so a change in between cannot turn the tested pointer into null.
uint32_t CGPIInput::send(CFrameMsg& msg) {
    CMsgDeliveryIface* sender = mSender.load(std::memory_order_acquire);
    if (sender == nullptr) sender = getResourceMgr() != nullptr ? getResourceMgr() : ResourceMgr::instance();
    return sender != nullptr ? sender->deliver(msg) : uint32_t(kIOCTargetNotResolved);
}

// ---- stored form ----

void CGPIInput::writeXml(CNVXmlNodeRef element) {
    // The enable flags are not stored: recallEmemRegister derives them from mEnabledLevels.
    writeInt16ParamXML(element, mAction);
    saveParamNode(element, mTriggerName);
    writeBoolParamXML(element, mEnable);
    writeUInt32ParamXML(element, mSelectSourceResource);
    writeUInt32ParamXML(element, mSelectSourceInput);
    writeUInt32ParamXML(element, mTriggerTransResource);
    writeInt16ParamXML(element, mTriggerTransAction);
    writeUInt16ParamXML(element, mRecallEmemRegister);
    writeUInt32ParamXML(element, mEnabledLevels);
    writeBoolParamXML(element, mAutoRun);
    writeUInt16ParamXML(element, mMacroRegister);
}

void CGPIInput::readXml(CNVXmlNodeRef element) {
    readInt16ParamXML(element, mAction);
    loadParamNode(element, mTriggerName);
    // A stored text counts up to its first line break.
    const std::string name = mTriggerName.get();
    // Either character ends the name, so "Start\r\nShow" becomes "Start" and a text that begins
    // with a break becomes empty.
    const size_t end = name.find_first_of("\r\n");
    if (end != std::string::npos) mTriggerName.setValueLocked(name.substr(0, end));
    readBoolParamXML(element, mEnable);
    readUInt32ParamXML(element, mSelectSourceResource);
    readUInt32ParamXML(element, mSelectSourceInput);
    readUInt32ParamXML(element, mTriggerTransResource);
    readInt16ParamXML(element, mTriggerTransAction);
    readUInt16ParamXML(element, mRecallEmemRegister);
    readUInt32ParamXML(element, mEnabledLevels);
    readBoolParamXML(element, mAutoRun);
    readUInt16ParamXML(element, mMacroRegister);
}
