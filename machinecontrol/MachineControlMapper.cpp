/*
 * Connects one panel position to the machine selected on it. Parameter writes arrive at setAbs and
 * setRel, which pass them to the manager together with the current device number, while a change
 * of device is only queued for the selection task. The selection itself changes later through
 * acquireMachineAndNotify or clearCurrentDevice. Status flows the other way: display fields are
 * written into the mapper's own parameters, and the device-filtered updates are dropped unless
 * they concern the current device. The current device and machine are shared state, guarded in
 * several methods by a mutex common to the manager's mappers.
 */
#include "machinecontrol/MachineControlMapper.h"

#include <string>

#include "api/cpi/PIDs.h"
#include "machinecontrol/DeviceSelectionTask.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

// The change count goes up on every write, even when the value is the same as before.
template <class P, class T>
void write(P& param, const T& value) {
    param.set(value);
    param.countChange();
}

}  // namespace

// The device id carries both numbers: bits 12 to 15 are the mapper and bits 8 to 11 the manager.
// An id ending in 0x3200 gives mapper 3 and a mutex name ending in 2, so ids that differ only in
// the mapper bits open the same mutex.
CMachineControlMapper::CMachineControlMapper(const CDeviceID& did, const CFrameID& fid, CDeviceSelectionTask* task,
                                             CMachineControlPanelManager* manager)
    : CFrFeatureContainer(did, fid),
      mTask(task),
      mManager(manager),
      mMapperNumber(uint16_t((did.getIDValue() >> 12) & 0x0Fu)),
      // Named by the manager: its seven mappers share the one lock.
      mSelectionMutex(false,
                      (std::string("MCCurrentDevSelectionMutex") + char('0' + ((did.getIDValue() >> 8) & 0x0Fu))).c_str()),
      mCurrentDevice(kPIDMachineControlPanelCurrentDevice, false, 0, 0, 0xFFFF),
      mClipName(kPIDClipNameDisplay, false, ""),
      mDisplayedClipPosition(kPIDDisplayedClipPosition, false, 0, 0, 30),
      mLoadedClipPosition(kPIDLoadedClipPosition, false, 0, 0, 30),
      mTransportMode(kPIDDeviceTransportMode, false, 0, 0, 0xFFFF),
      mMarkInStatus(kPIDMarkInStatus, false, 0, 0, 2),
      mLoadCueStatus(kPIDLoadCueStatus, false, 0, 0, 4),
      mOffAirAdvance(kPIDOffAirAdvanceStatus, false, false),
      mAutoStart(kPIDAutoStartStatus, false, false),
      mMachineControlMode(kPIDMachineControlMode, false, 0, 0, 0xC001),
      mMarkInPoint(kPIDMarkInPoint, false, 0u, 0u, 0xFFFFFFFFu),
      mMarkOutPoint(kPIDMarkOutPoint, false, 0u, 0u, 0xFFFFFFFFu),
      mShuttlePlaySpeed(kPIDShuttlePlaySpeed, false, 1.0f, -50.0f, 50.0f),
      mVariablePlaySpeed(kPIDVariablePlaySpeed, false, 1.0f, -50.0f, 50.0f),
      mRecordEnable(kPIDRecordEnable, false, false),
      mCurrentFolder(kPIDCurrentFolder, false, " ") {
    mName = "CMachineControlMapper";
    // These eight are the display values that clearStatus resets; setAbs has no case for them.
    for (CParam* p : std::initializer_list<CParam*>{&mClipName, &mDisplayedClipPosition, &mLoadedClipPosition,
                                                    &mTransportMode, &mMarkInStatus, &mLoadCueStatus,
                                                    &mOffAirAdvance, &mAutoStart})
        mObjMap.registerObj(mDID, p, this);
    // These eight are the ones setAbs handles, so a parameter added here also needs a case there.
    for (CParam* p : std::initializer_list<CParam*>{&mCurrentDevice, &mMachineControlMode, &mMarkInPoint,
                                                    &mMarkOutPoint, &mShuttlePlaySpeed, &mVariablePlaySpeed,
                                                    &mRecordEnable, &mCurrentFolder})
        mObjMap.registerFeatureObj(mDID, p, this);
    mObjMap.registerEvent(mDID.getIDValue(), this);
}

CMachineControlMapper::~CMachineControlMapper() {
    // The list must cover both groups registered by the constructor. One left out would keep a
    // pointer to a destroyed parameter in the object map.
    for (uint16_t pid : {kPIDMachineControlPanelCurrentDevice, kPIDClipNameDisplay, kPIDDisplayedClipPosition,
                         kPIDLoadedClipPosition, kPIDDeviceTransportMode, kPIDMarkInStatus, kPIDLoadCueStatus,
                         kPIDOffAirAdvanceStatus, kPIDAutoStartStatus, kPIDMachineControlMode, kPIDMarkInPoint,
                         kPIDMarkOutPoint, kPIDShuttlePlaySpeed, kPIDVariablePlaySpeed, kPIDRecordEnable,
                         kPIDCurrentFolder})
        mObjMap.unregisterObj(pid, mDID);
    mObjMap.unregisterEvent(mDID.getIDValue());
}

uint32_t CMachineControlMapper::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// The two object lookups hand their result back inside the message, and a failed lookup is
// reported as kIOCFail with a null result.
uint32_t CMachineControlMapper::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeSetParam:
            return setParamValue(msg);
        case kIOCOpTypeGetParamObject:
            msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
            return msg.mResultParam ? kIOCSuccess : kIOCFail;
        case kIOCOpTypeGetEventObject:
            msg.mResultEvent = mObjMap.findEventObj(msg.mTargetDID.getIDValue());
            return msg.mResultEvent ? kIOCSuccess : kIOCFail;
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
}

void CMachineControlMapper::enjoyEvent(CpiEventData* event) {
    if (!event || !mManager) return;
    CSyncGuard guard(mSelectionMutex, INFINITE);
    const uint16_t device = mCurrentDevice.get();
    // Both are checked because they are not written in one step: clearCurrentDevice drops the
    // machine first, so for a moment a device number can stand without one.
    if (device == 0 || !mMachine.load()) return;
    mManager->mapperEvent(event->mEventID, device, mMapperNumber);
}

// Settings go to the manager with the device current at this moment. A missing manager or an
// unhandled parameter returns 0.
uint16_t CMachineControlMapper::setAbs(CPISetData* data) {
    if (!data || !mManager) return 0;
    const uint16_t device = mCurrentDevice.get();
    switch (data->getPID()) {
        case kPIDMachineControlPanelCurrentDevice: {
            CSyncGuard guard(mSelectionMutex, INFINITE);
            const uint16_t requested = data->getUInt16();
            // The request holds the operation, the device and the mapper. Writing 12 on mapper 3
            // queues {1, 12, 3}, and writing 0 queues the release {0, 0, 3}. mCurrentDevice keeps
            // its old value until the task has acted.
            if (mTask) mTask->queueRequest({uint16_t(requested != 0 ? 1 : 0), requested, mMapperNumber});
            return 0;
        }
        case kPIDMachineControlMode: return mManager->setMachineControlMode(device, data);
        case kPIDMarkInPoint: return mManager->setMarkInPoint(device, data);
        case kPIDMarkOutPoint: return mManager->setMarkOutPoint(device, data);
        case kPIDVariablePlaySpeed: return mManager->setVariablePlaySpeed(device, data);
        case kPIDShuttlePlaySpeed: return mManager->setShuttlePlaySpeed(device, data);
        case kPIDRecordEnable: return mManager->setRecordEnable(device, data);
        case kPIDCurrentFolder: return mManager->setFolderCmd(device, data);
        default: return 0;
    }
}

// Only the mark points and the two speeds can be stepped; a relative change to the mode, record
// enable, folder or device is ignored.
uint16_t CMachineControlMapper::setRel(CPISetData* data) {
    if (!data || !mManager) return 0;
    const uint16_t device = mCurrentDevice.get();
    switch (data->getPID()) {
        case kPIDMarkInPoint: return mManager->setMarkInPoint(device, data);
        case kPIDMarkOutPoint: return mManager->setMarkOutPoint(device, data);
        case kPIDVariablePlaySpeed: return mManager->setVariablePlaySpeed(device, data);
        case kPIDShuttlePlaySpeed: return mManager->setShuttlePlaySpeed(device, data);
        default: return 0;
    }
}

// The old machine's status is wiped before the new one is stored, so its clip does not show under
// the new number. The refresh comes last because status updates are compared with mCurrentDevice,
// which must already name the new device.
void CMachineControlMapper::acquireMachineAndNotify(uint16_t device, CLogicalSrcMachine* machine) {
    if (mMachine.load()) clearStatus();
    mMachine.store(machine);
    write(mCurrentDevice, device);
    CLogicalChannelControl* channel = machine ? machine->getActiveChannel() : nullptr;
    if (channel) channel->refreshMachineState();
}

void CMachineControlMapper::clearCurrentDevice() {
    mMachine.store(nullptr);
    write(mCurrentDevice, uint16_t(0));
}

// Takes no selection mutex. The manager calls this while holding its own mutex, whereas enjoyEvent
// calls the manager with the selection mutex held, so locking here would nest the two in the
// opposite order.
void CMachineControlMapper::clearStatus() {
    write(mClipName, std::string(" "));
    for (CParamUInt16* p : {&mDisplayedClipPosition, &mLoadedClipPosition, &mTransportMode, &mMarkInStatus,
                            &mLoadCueStatus})
        write(*p, uint16_t(0));
    write(mOffAirAdvance, false);
    write(mAutoStart, false);
}

// Items are numbered across three overloads: 0 is the text, 1 to 5 are numbers, 6 and 7 are flags.
// An item that does not fit the value's type is ignored.
void CMachineControlMapper::setDisplayField(uint16_t item, const char* text) {
    if (item == 0 && text) write(mClipName, std::string(text));
}

void CMachineControlMapper::setDisplayField(uint16_t item, uint16_t value) {
    // The null entry fills index 0, the text item, so that item numbers index the table directly:
    // item 3 is the transport mode. getDisplayValue uses the same order, and both must change
    // together.
    CParamUInt16* const items[] = {nullptr, &mDisplayedClipPosition, &mLoadedClipPosition, &mTransportMode,
                                   &mMarkInStatus, &mLoadCueStatus};
    if (item >= 1 && item <= 5) write(*items[item], value);
}

void CMachineControlMapper::setDisplayField(uint16_t item, bool value) {
    if (item == 6) write(mOffAirAdvance, value);
    if (item == 7) write(mAutoStart, value);
}

uint16_t CMachineControlMapper::getDisplayValue(uint16_t item) const {
    const CParamUInt16* const items[] = {nullptr, &mDisplayedClipPosition, &mLoadedClipPosition, &mTransportMode,
                                         &mMarkInStatus, &mLoadCueStatus};
    return item >= 1 && item <= 5 ? items[item]->get() : 0;
}

bool CMachineControlMapper::getDisplayFlag(uint16_t item) const {
    return item == 6 ? mOffAirAdvance.get() : item == 7 ? mAutoStart.get() : false;
}

// Returns true as soon as the request is handed over, and also without a task; the selection
// itself happens later.
bool CMachineControlMapper::queueSelectDevice(uint16_t device) {
    if (mTask) mTask->queueRequest({1, device, mMapperNumber});
    return true;
}

bool CMachineControlMapper::queueRelease() {
    if (mTask) mTask->queueRequest({0, 0, mMapperNumber});
    return true;
}

// Clears a device number left without a machine; while a machine is held, the number stays.
void CMachineControlMapper::resetSelection() {
    if (!mMachine.load()) write(mCurrentDevice, uint16_t(0));
}

// ---- device-filtered status ----

void CMachineControlMapper::updateTransportMode(uint16_t device) {
    CSyncGuard guard(mSelectionMutex, INFINITE);
    if (device == 0 || device != mCurrentDevice.get()) return;
    CLogicalSrcMachine* machine = mMachine.load();
    CLogicalChannelControl* channel = machine ? machine->getActiveChannel() : nullptr;
    auto* mode = channel ? dynamic_cast<CParamUInt16*>(channel->findParam(kPIDDeviceTransportMode)) : nullptr;
    write(mTransportMode, mode ? mode->get() : uint16_t(0));
    mLastStatusPID.store(kPIDDeviceTransportMode);
    mStatusCount.fetch_add(1);
}

// Records only which parameter was reported and that a report came; no display value changes here.
void CMachineControlMapper::updateStatus(uint16_t device, uint16_t pid) {
    CSyncGuard guard(mSelectionMutex, INFINITE);
    if (device == 0 || device != mCurrentDevice.get()) return;
    mLastStatusPID.store(pid);
    mStatusCount.fetch_add(1);
}

void CMachineControlMapper::showStatusText(uint16_t device, const char* text) {
    CSyncGuard guard(mSelectionMutex, INFINITE);
    // Null text is dropped before the string is built, and a dropped call does not raise the
    // status count.
    if (device == 0 || device != mCurrentDevice.get() || !text) return;
    write(mClipName, std::string(text));
    mLastStatusPID.store(kPIDClipNameDisplay);
    mStatusCount.fetch_add(1);
}
