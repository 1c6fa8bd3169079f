/*
 * Builds the control-side model of one source machine, publishes its lists and parameters in the
 * object map, and answers the frame messages sent to it. A message enters through deliver and is
 * routed on to the cue data or handled by processMsg, which splits it by operation into parameter
 * sets, object lookups and custom actions. The side effects of a set sit in setAbs and setRel,
 * which store the value first and then act on it or tell the logical machine through notify. Calls
 * that need the device take their own shared reference, so detachDevice can run on another thread
 * without freeing the machine under them. Without an object map nothing is registered, and each
 * lookup answers null or a failure code.
 */
#include "machinecontrol/LogicalChannel.h"

#include <ctime>
#include <iostream>

#include "api/cpi/ObjMap.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/SourceMachineBase.h"
#include "nv/ListItem.h"
#include "nv/ListItemsBasic.h"
#include "nv/PISetData.h"

namespace {

void line(const std::string& text) { std::cout << text << std::endl; }

// Custom-action values of the notifications.
constexpr uint32_t kTypeU16 = 1;

}  // namespace

// ---- channel ----

CLogicalChannelControl::CLogicalChannelControl(const CDeviceID& did, const CFrameID& fid, ResourceMgr* resourceMgr,
                                               ObjMap* objMap, uint16_t machineNumber,
                                               CLogicalSrcMachine* logicalMachine)
    : CFrFeatureXmlBase(did, fid, "LogOstrelaChannel", ""),
      mObjMap(objMap),
      mResourceMgr(resourceMgr),
      mLogicalMachine(logicalMachine),
      mMachineNumber(machineNumber),
      mClipList(kLIDNames, 1, did),
      mEventList(kLIDExtDevEvent, 1, did),
      mFolderList(kLIDNames, 2, did),
      mLoadedClipIndexInEventList(kPIDLoadedClipIndexInEventList, false, 0, 0, 0xFFFF),
      mDeviceTransportMode(kPIDDeviceTransportMode, false, 0, 0, 0xFFFF),
      mMachineControlMode(kPIDMachineControlMode, false, 0, 0, 0xC001),
      mLoadCueStatus(kPIDLoadCueStatus, false, 0, 0, 4),
      mEventListActive(kPIDEventListActive, false, false),
      mTimeCodeType(kPIDTimeCodeType, false, 30, -32768, 32767),
      mPresetClipName(kPIDPresetClipName, false, " "),
      mInPoint(kPIDInPoint, false, 0u, 0u, 0xFFFFFFFFu),
      mOutPoint(kPIDOutPoint, false, 0u, 0u, 0xFFFFFFFFu),
      mShuttlePlaySpeed(kPIDShuttlePlaySpeed, false, 1.0f, -50.0f, 50.0f),
      mVariablePlaySpeed(kPIDVariablePlaySpeed, false, 1.0f, -50.0f, 50.0f),
      mVariablePlaySpeedStatus(kPIDVariablePlaySpeedStatus, false, false),
      mRecordCapable(kPIDRecordCapable, true, false),
      mRecordEnable(kPIDRecordEnable, false, false),
      mTimedRecordEnable(kPIDTimedRecordEnable, false, false),
      mRecordDuration(kPIDRecordDuration, false, 0u, 0u, 0xFFFFFFFFu),
      mGangSelectStatus(kPIDGangSelectStatus, false, 0, 0, 2),
      mExtDevGangEnable(kPIDExtDevGangEnable, false, false),
      mMultiGangGroup(kPIDMultiGangGroup, true, 0, 0, 0xFFFF),
      mCurrTimeCode(kPIDCurrTimeCode, false, 0u, 0u, 0xFFFFFFFFu),
      mDeviceStatus(kPIDDeviceStatus, false, 0, 0, 0xFFFF),
      mAutoStartStatus(kPIDAutoStartStatus, false, false),
      mOffAirAdvanceStatus(kPIDOffAirAdvanceStatus, false, false) {
    mName = "Channel";
    if (mObjMap) {
        for (CKeyedListObj* list : {&mClipList, &mEventList, &mFolderList}) mObjMap->registerList(list, this);
        // The rows marked true are exactly the parameters that setAbs has a case for. A new case
        // there needs its row marked here, and each row also needs its PID in the destructor's
        // list.
        struct Row {
            CParam* param;
            bool owner;
        } const rows[] = {
            {&mLoadedClipIndexInEventList, false}, {&mDeviceTransportMode, false}, {&mMachineControlMode, true},
            {&mLoadCueStatus, false},              {&mEventListActive, true},      {&mDeviceStatus, false},
            {&mAutoStartStatus, true},             {&mOffAirAdvanceStatus, true},  {&mTimeCodeType, false},
            {&mCurrTimeCode, true},                {&mPresetClipName, false},      {&mInPoint, false},
            {&mOutPoint, false},                   {&mVariablePlaySpeed, true},    {&mVariablePlaySpeedStatus, false},
            {&mShuttlePlaySpeed, true},            {&mRecordCapable, false},       {&mRecordEnable, true},
            {&mTimedRecordEnable, true},           {&mRecordDuration, true},       {&mGangSelectStatus, true},
            {&mExtDevGangEnable, true},            {&mMultiGangGroup, false},
        };
        for (const Row& r : rows) {
            if (r.owner)
                mObjMap->registerFeatureObj(mDID, r.param, this);
            else
                mObjMap->registerObj(mDID, r.param, this);
        }
    }
    // Must come before linkCueData, which copies the raw pointer out of mCueData; linked earlier,
    // the child slot would stay null and the cue could not be reached by routing.
    mCueData.reset(new CCueData(did, CFrameID(fid, 1), objMap));
    setRecordCapable(false);
    linkCueData();
}

CLogicalChannelControl::~CLogicalChannelControl() {
    // The lists are emptied even when there is no object map, each under its own mutex, so a
    // reader that still holds one finishes its walk first.
    for (CKeyedListObj* list : {&mClipList, &mEventList, &mFolderList}) {
        CListGuard guard(*list);
        list->clear();
    }
    if (!mObjMap) return;
    for (CKeyedListObj* list : {&mClipList, &mEventList, &mFolderList}) mObjMap->unregisterList(list);
    // The map was given the addresses of members, so every PID registered in the constructor has
    // to be taken out here, before those members are destroyed. The 23 entries match the 23 rows
    // there.
    for (uint16_t pid :
         {kPIDLoadedClipIndexInEventList, kPIDDeviceTransportMode, kPIDMachineControlMode, kPIDLoadCueStatus,
          kPIDEventListActive, kPIDDeviceStatus, kPIDAutoStartStatus, kPIDOffAirAdvanceStatus, kPIDTimeCodeType,
          kPIDCurrTimeCode, kPIDPresetClipName, kPIDInPoint, kPIDOutPoint, kPIDVariablePlaySpeed,
          kPIDVariablePlaySpeedStatus, kPIDShuttlePlaySpeed, kPIDRecordCapable, kPIDRecordEnable,
          kPIDTimedRecordEnable, kPIDRecordDuration, kPIDGangSelectStatus, kPIDExtDevGangEnable, kPIDMultiGangGroup})
        mObjMap->unregisterObj(pid, mDID);
}

// Slot 1 holds the cue data, whose frame identifier was built with 1; slot 0 stays empty. The
// slots are plain pointers that own nothing, so replacing mCueData means calling this again.
void CLogicalChannelControl::linkCueData() {
    mChildren[0] = nullptr;
    mChildren[1] = mCueData.get();
}

uint32_t CLogicalChannelControl::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, 2,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CLogicalChannelControl::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeSetParam:
            return setParam(msg);
        case kIOCOpTypeGetParamObject: {
            // The lookup can find an object that is no parameter. The cast then gives null, just
            // as for a PID not found, and both end as a failure with a null result.
            CAppObj* object =
                mObjMap ? mObjMap->find(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID)) : nullptr;
            msg.mResultParam = dynamic_cast<CParam*>(object);
            return msg.mResultParam ? kIOCSuccess : kIOCFail;
        }
        case kIOCOpTypeOpActionCustom:
            return customAction(msg);
        case kIOCOpTypeIOCReadySet:
            return kIOCSuccess;
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
}

// Sets the object registered under the PID in the set data, not the PID of the message; only the
// device and control point come from the message. The setters' return values are dropped, so
// success tells the sender that the target was found, not that the value was taken.
uint32_t CLogicalChannelControl::setParam(CFrameMsg& msg) {
    CPISetData* data = msg.mDataType == kMsgDataSetData ? msg.mSetData : nullptr;
    if (!data) {
        line(std::string("ERROR: Unexpected null data ptr in ") + getName() + "::setParamValue");
        return kIOCFail;
    }
    CAppObj* target = mObjMap ? mObjMap->find(data->mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID)) : nullptr;
    if (!target) return kIOCParamPIDNotInFeature;
    switch (data->mSetCommand) {
        case kSetCmdAbs: target->setAbs(data); break;
        case kSetCmdRel: target->setRel(data); break;
        case kSetCmdDetent: target->setDetent(data); break;
        case kSetCmdFactoryDefault:
        case kSetCmdFactoryDefaultAlt: target->setToFactoryDefault(data); break;
        case kSetCmdToggle: target->setToggle(data); break;
        default: line(std::string("Error: invalid msgToken CmdType in ") + getName() + "::setParamValue"); break;
    }
    return kIOCSuccess;
}

// The queries answer as the channel would without a device; an unknown
// action is refused quietly.
uint32_t CLogicalChannelControl::customAction(CFrameMsg& msg) {
    switch (msg.mCustomAction) {
        // These five actions belong to the cue data and are passed on whole; its return code
        // becomes the answer.
        case 36:
        case 46:
        case 47:
        case 48:
        case 49:
            return mCueData ? mCueData->deliver(msg) : uint32_t(kIOCTargetPointerNULL);
        case 37: {
            const auto device = deviceRef();
            msg.mArg[1] = device ? uint32_t(device->queryServerGanging()) : 0u;
            msg.mArgType = 3;
            return kIOCSuccess;
        }
        case 44:
            // With the event list inactive the mark-in is not touched and the answer is 0, because
            // the second operand is not evaluated.
            msg.mArg[1] = mEventListActive.get() && setLoadedEventMarkIn(msg.mArg[0]) ? 1u : 0u;
            msg.mArgType = kMsgArgTypeBool;
            return kIOCSuccess;
        case 43:
            presetOutPoint(msg.mArg[0]);
            return kIOCSuccess;
        case 31:
            // Only the low byte counts as the flag: 0x01 enables, while 0x100 disables.
            applyGangEnable((msg.mArg[0] & 0xFFu) != 0);
            return kIOCSuccess;
        case 33:
            // The gang id for the machines of the mask's low word.
            gangSetId(msg.mArg[1], uint16_t(msg.mArg[0]));
            return kIOCSuccess;
        case 35: {
            // Machine 33 is bit 32 of the 64-bit mask.
            CMachineControlPanelManager* manager = panelManager();
            // The one must be 64 bits wide before the shift, as a 32-bit value cannot be shifted
            // by 32 or more. Machine 1 gives bit 0 and machine 38 bit 37; a machine number of 0
            // would make the shift count negative.
            const uint64_t mask = uint64_t(1) << (mMachineNumber - 1);
            if (manager && manager->anyMemberLinked(mask)) manager->unlinkGangOf(mMachineNumber);
            return kIOCSuccess;
        }
        case 45: {
            // Load or cue by name. Control kind 1, and kind 3 over protocol 2,
            // hold the named clip already: they only cue.
            const bool atMarkIn = (msg.mArg[1] & 0xFFu) != 0;
            const uint32_t in = mCueData ? mCueData->getMarkInPoint() : 0;
            const auto device = deviceRef();
            // With control kind 3 a missing device counts like protocol 2. Example: status 3, kind
            // 3, protocol 2, flag 1 and a mark-in of 1500 end in cueToMarkIn(1500), and the name
            // in the message is ignored. With protocol 1 instead, the same message calls
            // loadClipToTime with the name and 1500.
            const bool loadedAlready =
                mDeviceStatus.get() == 3 &&
                (mControlKind == 1 || (mControlKind == 3 && (!device || device->getProtocolType() == 2)));
            if (loadedAlready) {
                if (atMarkIn)
                    cueToMarkIn(in);
                else
                    cue(0);
            } else if (atMarkIn) {
                loadClipToTime(msg.mText, in);
            } else {
                loadClipByNameInList(msg.mText);
            }
            return kIOCSuccess;
        }
        case 50:
            play(false);
            return kIOCSuccess;
        case 52:
            // Without set data the folder stays as it is, yet the reply is still a success with
            // its argument cleared.
            if (msg.mDataType == kMsgDataSetData && msg.mSetData) changeFolder(msg.mSetData->getString());
            msg.mArg[1] = 0;
            msg.mArgType = 0;
            return kIOCSuccess;
        default:
            return kIOCOpTypeNotSupported;
    }
}

// Returns 0 for a value stored, ignored or refused by a state check; only the cases that return an
// apply function's result can give another code.
uint16_t CLogicalChannelControl::setAbs(CPISetData* data) {
    if (!data) return 0;
    switch (data->mPID) {
        case kPIDAutoStartStatus:
            mAutoStartStatus.setAbs(data);
            // The notification carries the value read back from the parameter, not the one
            // requested, so the machine hears what was really stored.
            notify(kNotifyAutoStart, mAutoStartStatus.get() ? 1u : 0u);
            break;
        case kPIDOffAirAdvanceStatus:
            mOffAirAdvanceStatus.setAbs(data);
            notify(kNotifyOffAirAdvance, mOffAirAdvanceStatus.get() ? 1u : 0u);
            break;
        case kPIDGangSelectStatus:
            mGangSelectStatus.setAbs(data);
            updateGangSelectStatus();
            break;
        case kPIDEventListActive:
            mEventListActive.setAbs(data);
            mEventListActive.countChange();
            // The list is reset before the machine is told that list mode ended, so a receiver
            // that asks for events on the notification no longer finds the old ones. The position
            // published afterwards comes from whichever list is now in charge.
            if (!mEventListActive.get()) resetEventList();
            notify(kNotifyEventListActive, mEventListActive.get() ? 1u : 0u);
            if (mEventListActive.get())
                publishEventPosition();
            else
                publishClipPosition();
            break;
        case kPIDCurrTimeCode:
            // The position changes only when the device reports it.
            cue(data->getUInt32());
            break;
        case kPIDTimedRecordEnable:
            // Timed recording can be changed only while record is enabled and the transport is not
            // locked; otherwise the request is dropped and 0 returned.
            if (mRecordEnable.get() && !mTransportLocked) mTimedRecordEnable.setAbs(data);
            break;
        case kPIDExtDevGangEnable:
            mExtDevGangEnable.setAbs(data);
            applyGangEnable(mExtDevGangEnable.get());
            break;
        case kPIDRecordEnable:
            // Record enable is accepted only in the stopped state. In any other state the request
            // has no effect and still returns 0.
            if (mDeviceTransportMode.get() == kMachineStateStopped) return applyRecordEnable(data);
            break;
        case kPIDMachineControlMode:
            return applyMachineControlMode(data);
        case kPIDVariablePlaySpeed:
            return applyVariablePlaySpeed(data);
        case kPIDShuttlePlaySpeed:
            return applyShuttlePlaySpeed(data);
        case kPIDRecordDuration:
            setRecordDuration(data->getUInt32());
            break;
        default:
            break;
    }
    return 0;
}

// Only the two speeds take a relative change. They share the apply functions with setAbs, and the
// set data is handed over whole, command included. A relative set of any other PID changes
// nothing.
uint16_t CLogicalChannelControl::setRel(CPISetData* data) {
    if (!data) return 0;
    if (data->mPID == kPIDVariablePlaySpeed) return applyVariablePlaySpeed(data);
    if (data->mPID == kPIDShuttlePlaySpeed) return applyShuttlePlaySpeed(data);
    return 0;
}

uint32_t CLogicalChannelControl::getCurrentTimecode() {
    const auto device = deviceRef();
    // A result of 0 can mean the start of the clip or no device, so callers cannot tell the two
    // apart by it.
    return device ? device->getCurrentTimecode() : 0;
}

void CLogicalChannelControl::detachDevice() {
    for (CKeyedListObj* list : {&mClipList, &mEventList, &mFolderList}) {
        CListGuard guard(*list);
        list->clear();
    }
    // Declared outside the locked block so that the reference is dropped only after mDeviceLock is
    // released. If it is the last one, the machine's destructor runs here, and anything in it that
    // reached deviceRef while the lock was held would deadlock, since the mutex is not recursive.
    std::shared_ptr<CSourceMachineBase> dropped;
    {
        std::lock_guard<std::mutex> lock(mDeviceLock);
        dropped.swap(mDevice);
    }
}

bool CLogicalChannelControl::refreshMachineState() {
    const auto device = deviceRef();
    return device && device->refreshMachineState() != 0;
}

bool CLogicalChannelControl::isExternal() {
    const auto device = deviceRef();
    // False also when no device is attached, so it does not prove that the machine is internal.
    return device && device->isExternal() != 0;
}

void CLogicalChannelControl::getLoadedClipName(std::string& out) {
    out = mCueData ? mCueData->getLoadedClipName() : std::string();
}

uint16_t CLogicalChannelControl::acquireGangSlot() {
    const auto device = deviceRef();
    return device ? device->acquireGangSlot() : 0;
}

void CLogicalChannelControl::releaseGangSlot(uint16_t slot) {
    if (const auto device = deviceRef()) device->releaseGangSlot(slot);
}

uint32_t CLogicalChannelControl::getClipCount() {
    CListGuard guard(mClipList);
    return uint32_t(mClipList.count());
}

void CLogicalChannelControl::refreshAll(const char* arg) {
    // Stamped before the device is asked and also when there is none: the time marks the request,
    // not a finished refresh.
    mRefreshSeconds.store(int64_t(std::time(nullptr)));
    if (const auto device = deviceRef()) device->refreshAll(arg);
}

void CLogicalChannelControl::refreshClipList() {
    mRefreshSeconds.store(int64_t(std::time(nullptr)));
    if (const auto device = deviceRef()) device->refreshClipList();
}

void CLogicalChannelControl::commandDone(uint32_t kind) { mLastCommandDone = kind; }

// Copies the names under the list's mutex, so the caller keeps no pointer into a list that a
// report may rebuild. Items of another type are skipped.
std::vector<std::string> CLogicalChannelControl::getFolderNames() {
    std::vector<std::string> names;
    CListGuard guard(mFolderList);
    for (CListItem* item = mFolderList.first(); item; item = mFolderList.next(item))
        if (auto* named = dynamic_cast<CListItemNames*>(item)) names.push_back(named->getName());
    return names;
}

CParam* CLogicalChannelControl::findParam(uint16_t pid) {
    return mObjMap ? mObjMap->getAppParamObject(pid, mDID.getIDValue(), 0) : nullptr;
}

// Delivers the message within the call and returns the receiver's code. No list mutex should be
// held here, as the receiver may ask the lists in turn.
uint32_t CLogicalChannelControl::notify(int16_t action, uint32_t value1, uint32_t value2, const std::string* text) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDMachine, 2, mMachineNumber, 0);
    msg.mSenderDID = mDID;
    msg.mArg[0] = value1;
    msg.mArg[1] = value2;
    msg.mArgType = kTypeU16;
    // A text changes the argument type from number to text; both values are still sent along with
    // it.
    if (text) {
        msg.mText = *text;
        msg.mTextType = kMsgTextPayload;
        msg.mArgType = kMsgTextPayload;
    }
    // The frame's own message: placed by its identifier, not access-checked.
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    // The manager given at construction goes first, then the shared instance; with neither, the
    // notification is lost and the code says the target was not resolved.
    ResourceMgr* rm = mResourceMgr ? mResourceMgr : ResourceMgr::instance();
    return rm ? rm->deliver(msg) : uint32_t(kIOCTargetNotResolved);
}

uint16_t CLogicalChannelControl::machineOfDevice(const CDeviceID& did) {
    const uint32_t value = did.getIDValue();
    // The top byte must be the machine type, else the result is 0, which is no machine. The number
    // sits in bits 4 to 11: low bits of 0x210 shifted right by 4 give 0x21, machine 33, and the
    // lowest four bits are ignored.
    return (value >> 24) == kDIDMachine ? uint16_t((value >> 4) & 0xFFu) : 0;
}
