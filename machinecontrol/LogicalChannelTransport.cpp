// The channel's transport commands: each passes the gate (transport lock,
// record enable, device, gang) and ends as a machine event for the suite's
// queue, which the event task hands to the logical machine next field.
#include <cmath>
#include <cstdio>

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/SourceMachineBase.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "nv/ListItemsBasic.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

// The operator's transport modes.
constexpr uint16_t kModeVariablePlay = 0x1000;
constexpr uint16_t kModeShuttle = 0x2000;
// A mask of two bits, 0x6000; applyMachineControlMode tests for either. Entering shuttle mode
// (0x2000) therefore stops the machine before the shuttle command follows.
constexpr uint16_t kModeStopping = 0x2000 | 0x4000;
constexpr uint16_t kModeReversePlay = 0x8000;
// The gang role of a machine: 0 is no gang, 0xFFFF means it is itself the primary, and another
// value is the number of its primary.
constexpr uint16_t kNotGanged = 0;
constexpr uint16_t kGangPrimary = 0xFFFF;
constexpr uint16_t kResultRefused = 3;

// A speed of 80 becomes 50 and -80 becomes -50. A NaN comes out as -50, because fmax returns its
// other argument.
float clampSpeed(float speed) { return std::fmin(std::fmax(speed, -50.0f), 50.0f); }

// A gang command carries its speed as an integer, so the value is taken in the form setSpeed gives
// value2, the same form a queued event has.
uint32_t speedBits(float speed) {
    MachineEvent e;
    e.setSpeed(speed);
    return e.value2;
}

// The list index of a panel event: its first two bytes, low byte first,
// whatever the host; 0 when there are fewer.
uint16_t eventIndex(const CpiEventData& event) {
    const uint8_t* data = event.getData();
    if (!data || event.getDataSize() < 2) return 0;
    // The bytes 0x2C, 0x01 give 0x012C, index 300.
    return uint16_t(data[0] | (uint16_t(data[1]) << 8));
}

}  // namespace

ResourceMgr* CLogicalChannelControl::resources() const {
    // A manager set on the channel goes before the shared instance. Callers test the result before
    // using it.
    return mResourceMgr ? mResourceMgr : ResourceMgr::instance();
}

CMachineControlPanelManager* CLogicalChannelControl::panelManager() const {
    return mLogicalMachine ? mLogicalMachine->getPanelManager() : nullptr;
}

// ---- queueing ----

void CLogicalChannelControl::queue(MachineEvent& event) {
    // Each event that goes through here is dropped without a word if no device is attached;
    // telling the suite about a missing device is left to the callers. The machine number is
    // stamped again, so it is this channel's own whatever the caller filled in.
    if (!getDevice()) return;
    event.machine = mMachineNumber;
    if (ResourceMgr* rm = resources()) rm->queueMachineCtrlEvent(event, mDID);
}

void CLogicalChannelControl::queueMachineEvent(uint32_t kind) {
    MachineEvent e(kind, mMachineNumber);
    queue(e);
}

// The speed is taken as it is: varPlay and shuttle clamp it before they come here.
void CLogicalChannelControl::queueSpeedEvent(uint32_t kind, float speed) {
    MachineEvent e(kind, mMachineNumber);
    e.setSpeed(speed);
    queue(e);
}

void CLogicalChannelControl::queueLoadEvent(const std::string& name) {
    MachineEvent e(MachineEvent::kLoadClip, mMachineNumber);
    e.setText(name.c_str());
    queue(e);
}

// The time travels in value1, as in the cue and out point events, but that field holds a duration
// for a timed record, and the loop and gang events use flag and value4 instead. What a field means
// depends on the event's kind.
void CLogicalChannelControl::queueLoadToTimeEvent(const std::string& name, uint32_t time) {
    MachineEvent e(MachineEvent::kLoadClipToTime, mMachineNumber);
    e.setText(name.c_str());
    e.value1 = time;
    queue(e);
}

void CLogicalChannelControl::queueSetFolderEvent(const std::string& name) {
    MachineEvent e(MachineEvent::kSetFolder, mMachineNumber);
    e.setText(name.c_str());
    queue(e);
}

void CLogicalChannelControl::queueRefreshFolderEvent(const std::string& name) {
    MachineEvent e(MachineEvent::kRefreshAll, mMachineNumber);
    e.setText(name.c_str());
    queue(e);
}

void CLogicalChannelControl::queueRecordDataEvent(const std::string& name, uint32_t value) {
    MachineEvent e(MachineEvent::kSetRecordData, mMachineNumber);
    e.setText(name.c_str());
    e.value1 = value;
    queue(e);
}

void CLogicalChannelControl::queueCueEvent(uint32_t time) {
    MachineEvent e(MachineEvent::kCue, mMachineNumber);
    e.value1 = time;
    queue(e);
}

void CLogicalChannelControl::queueCueToMarkInEvent(uint32_t time) {
    MachineEvent e(MachineEvent::kCueToMarkIn, mMachineNumber);
    e.value1 = time;
    queue(e);
}

void CLogicalChannelControl::queueOutPointEvent(uint32_t time) {
    MachineEvent e(MachineEvent::kSetOutPoint, mMachineNumber);
    e.value1 = time;
    queue(e);
}

void CLogicalChannelControl::queueTimedRecordEvent(uint32_t duration) {
    MachineEvent e(MachineEvent::kSetRecordDuration, mMachineNumber);
    e.value1 = duration;
    queue(e);
}

void CLogicalChannelControl::queueLoopEvent(bool on) {
    MachineEvent e(MachineEvent::kSetLoopMode, mMachineNumber);
    e.flag = on ? 1 : 0;
    queue(e);
}

void CLogicalChannelControl::queueGangIdEvent(uint16_t gangId) {
    MachineEvent e(MachineEvent::kSetGangId, mMachineNumber);
    e.value4 = gangId;
    queue(e);
}

void CLogicalChannelControl::queueNoDeviceEvent() {
    // Goes to the manager directly, because queue() would drop the event in just the case it
    // reports. It carries machine 0 rather than this channel's number.
    const MachineEvent e(MachineEvent::kNoDevice, 0);
    if (ResourceMgr* rm = resources()) rm->queueMachineCtrlEvent(e, mDID);
}

// Stricter than the test in queue(): the manager must also have the machine enabled. That can
// change between two calls, so the answer should not be kept.
bool CLogicalChannelControl::isDeviceAvailable() {
    ResourceMgr* rm = resources();
    return getDevice() && rm && rm->isMachineEnabled(mMachineNumber);
}

// ---- the gate ----

bool CLogicalChannelControl::recordOffIfEnabled() {
    // Turning record off is more than a flag: applyRecordEnable reloads the clip, so a rewind with
    // record enabled queues kLoadClip first and kRewind after it.
    if (!mRecordEnable.get()) return false;
    changeRecordEnable(false);
    return true;
}

// Record-enabled turns record off and goes on; without a device the
// operation queues the no-device event and ends.
bool CLogicalChannelControl::gateRecordAndDevice(bool lockedEnds) {
    // play, varPlay and shuttle pass false because they have dealt with the lock before they get
    // here. For the others a locked transport ends the command before record enable is touched and
    // without any event.
    if (lockedEnds && mTransportLocked) return false;
    recordOffIfEnabled();
    if (!isDeviceAvailable()) {
        queueNoDeviceEvent();
        return false;
    }
    return true;
}

void CLogicalChannelControl::play(bool stopRecording) {
    if (mTransportLocked) {
        // While locked, play is ignored unless the caller asks to end the recording. Even then it
        // only stops: playing takes a second call once the lock is gone.
        if (!stopRecording) return;
        changeRecordEnable(false);
        stop();
        return;
    }
    if (!gateRecordAndDevice(false)) return;
    // With mServerGang set the command is queued for this machine alone. Only play, varPlay,
    // shuttle, rewind, fastForward and stop look at that flag; jogs, marks, loop and cues go to
    // the gang regardless.
    if (!mServerGang && isGanged()) return sendGangCommand(MachineEvent::kPlay, 0, 0, 0);
    queueMachineEvent(MachineEvent::kPlay);
}

void CLogicalChannelControl::varPlay(float speed, bool stopRecording) {
    // Clamped before the paths part, so the gang and the single machine get the same speed.
    speed = clampSpeed(speed);
    if (mTransportLocked) {
        if (!stopRecording) return;
        // The stop is queued ahead of the record change, since leaving record queues a reload of
        // the clip.
        stop();
        changeRecordEnable(false);
        return;
    }
    if (!gateRecordAndDevice(false)) return;
    if (!mServerGang && isGanged()) return sendGangCommand(MachineEvent::kVarPlay, 0, speedBits(speed), 0);
    queueSpeedEvent(MachineEvent::kVarPlay, speed);
}

void CLogicalChannelControl::shuttle(float speed, bool stopRecording) {
    speed = clampSpeed(speed);
    if (mTransportLocked) {
        if (!stopRecording) return;
        stop();
        changeRecordEnable(false);
        return;
    }
    if (!gateRecordAndDevice(false)) return;
    if (!mServerGang && isGanged()) return sendGangCommand(MachineEvent::kShuttle, 0, speedBits(speed), 0);
    queueSpeedEvent(MachineEvent::kShuttle, speed);
}

void CLogicalChannelControl::rewind() {
    if (!gateRecordAndDevice(true)) return;
    if (!mServerGang && isGanged()) return sendGangCommand(MachineEvent::kRewind, 0, 0, 0);
    queueMachineEvent(MachineEvent::kRewind);
}

void CLogicalChannelControl::fastForward() {
    if (!gateRecordAndDevice(true)) return;
    if (!mServerGang && isGanged()) return sendGangCommand(MachineEvent::kFastForward, 0, 0, 0);
    queueMachineEvent(MachineEvent::kFastForward);
}

void CLogicalChannelControl::jogForward() {
    if (!gateRecordAndDevice(true)) return;
    if (isGanged()) return sendGangCommand(MachineEvent::kJogForward, 0, 0, 0);
    queueMachineEvent(MachineEvent::kJogForward);
}

void CLogicalChannelControl::jogReverse() {
    if (!gateRecordAndDevice(true)) return;
    if (isGanged()) return sendGangCommand(MachineEvent::kJogReverse, 0, 0, 0);
    queueMachineEvent(MachineEvent::kJogReverse);
}

// Marks without a device do nothing at all.
void CLogicalChannelControl::markIn() {
    if (mTransportLocked) return;
    recordOffIfEnabled();
    if (!isDeviceAvailable()) return;
    if (isGanged()) return sendGangCommand(MachineEvent::kMarkIn, 0, 0, 0);
    // The mark is taken at once from the device's current position. As a queued event it would be
    // handled a field later, when a moving machine is already somewhere else.
    setMarkInHere();
}

void CLogicalChannelControl::markOut() {
    if (mTransportLocked) return;
    recordOffIfEnabled();
    if (!isDeviceAvailable()) return;
    if (isGanged()) return sendGangCommand(MachineEvent::kMarkOut, 0, 0, 0);
    setMarkOutHere();
}

void CLogicalChannelControl::stop() {
    // Checks neither the transport lock nor record enable, because it has to work during a
    // recording: play, varPlay and shuttle call it while the transport is locked.
    if (!isDeviceAvailable()) return queueNoDeviceEvent();
    if (!mServerGang && isGanged()) return sendGangCommand(MachineEvent::kStop, 0, 0, 0);
    queueMachineEvent(MachineEvent::kStop);
}

void CLogicalChannelControl::setLoopMode(bool on) {
    if (!isDeviceAvailable()) return queueNoDeviceEvent();
    if (isGanged()) return sendGangCommand(MachineEvent::kSetLoopMode, 0, 0, on ? 1 : 0);
    queueLoopEvent(on);
}

// Only the start and the end go to the gang: a time is this machine's own.
void CLogicalChannelControl::cue(uint32_t time) {
    if (!isDeviceAvailable()) return queueNoDeviceEvent();
    if (isGanged() && (time == 0 || time == 0xFFFFFFFFu)) return sendGangCommand(MachineEvent::kCue, time, 0, 0);
    queueCueEvent(time);
}

// Each member cues to its own mark-in, so the gang gets no time.
void CLogicalChannelControl::cueToMarkIn(uint32_t time) {
    if (!isDeviceAvailable()) return queueNoDeviceEvent();
    if (isGanged()) return sendGangCommand(MachineEvent::kCueToMarkIn, 0, 0, 0);
    queueCueToMarkInEvent(time);
}

void CLogicalChannelControl::presetOutPoint(uint32_t time) {
    if (!isDeviceAvailable()) return queueNoDeviceEvent();
    // 0 means no out point and stays 0; another time is moved on by one, so 250 is sent as 251.
    queueOutPointEvent(time == 0 ? 0 : time + 1);
}

// ---- loads, marks, cues ----

void CLogicalChannelControl::loadClip(const std::string& name) {
    if (!isDeviceAvailable()) return queueNoDeviceEvent();
    // The event is only queued, while the parameters below change at once, so they show the new
    // clip before the machine has loaded it. The marks, the points and the play speed belong to
    // the previous clip and go back to their defaults.
    queueLoadEvent(name);
    if (mCueData) {
        mCueData->setMarkInPoint(0);
        mCueData->setMarkInStatus(0);
        mCueData->setMarkOutPoint(0);
    }
    storeLoadedClipName(name);
    write(mInPoint, 0u);
    write(mOutPoint, 0u);
    write(mVariablePlaySpeed, 1.0f);
    if (mCueData) {
        // Through a set, as a panel would, so the loop flag's own rules apply.
        CPISetData loop(kPIDExtDevLoop, mDID.getIDValue(), kSetCmdAbs, true);
        loop.setBool(false);
        // Both the object map and the parameter can be absent; the loop flag is then left as it is
        // and the load still goes ahead.
        if (CParam* param = mObjMap ? mObjMap->getAppParamObject(kPIDExtDevLoop, mDID.getIDValue(), 0) : nullptr) {
            param->setAbs(&loop);
            param->countChange();
        }
    }
}

void CLogicalChannelControl::loadClipToTime(const std::string& name, uint32_t time) {
    if (!isDeviceAvailable()) return queueNoDeviceEvent();
    queueLoadToTimeEvent(name, time);
    if (mCueData) {
        mCueData->setMarkInPoint(time);
        // A time of 0 is the clip's start and does not count as a mark: 0 gives status 0, and 120
        // gives status 1. setMarkInHere follows the same rule.
        mCueData->setMarkInStatus(time != 0 ? 1 : 0);
    }
    storeLoadedClipName(name);
    write(mInPoint, 0u);
    write(mOutPoint, 0u);
    write(mVariablePlaySpeed, 1.0f);
}

void CLogicalChannelControl::setMarkInHere() {
    const auto device = deviceRef();
    // Read once, so that the event list and the cue data get the same mark even if the machine is
    // moving.
    const uint32_t position = device ? device->getCurrentTimecode() : 0;
    if (mEventListActive.get()) {
        const uint16_t loaded = mLoadedClipIndexInEventList.get();
        // Index 0 names no entry of the list, so the mark goes to the loaded event itself. recue
        // reads it back by the same choice, and the two must stay in step.
        if (loaded != 0)
            setEventMarkIn(loaded, position);
        else
            setLoadedEventMarkIn(position);
    }
    if (!mCueData) return;
    mCueData->setMarkInPoint(position);
    mCueData->setMarkInStatus(position != 0 ? 1 : 0);
    // Published last, when the point and the status already agree.
    mCueData->publishMarkInStatus();
}

void CLogicalChannelControl::setMarkOutHere() {
    if (mCueData) {
        const auto device = deviceRef();
        mCueData->setMarkOutPoint(device ? device->getCurrentTimecode() : 0);
    }
}

void CLogicalChannelControl::recue() {
    // Starts from the cue data's mark-in and lets the loaded event's own mark-in replace it if
    // there is one. Whether a mark is used at all still depends on the cue data's mark-in status;
    // without one the machine goes to its start.
    uint32_t in = mCueData ? mCueData->getMarkInPoint() : 0;
    const uint32_t out = mCueData ? mCueData->getMarkOutPoint() : 0;
    if (mEventListActive.get()) {
        uint32_t eventIn = 0;
        const uint16_t loaded = mLoadedClipIndexInEventList.get();
        if (loaded != 0 ? getEventMarkIn(loaded, eventIn) : getLoadedEventMarkIn(eventIn)) in = eventIn;
    }
    if (mCueData && mCueData->getMarkInStatus() != 0) {
        cueToMarkIn(in);
        // cueToMarkIn has already queued the no-device event if there is none, so the test here
        // keeps presetOutPoint from queueing a second one. An out mark of 0 means none was set.
        if (isDeviceAvailable() && out != 0) presetOutPoint(out);
        return;
    }
    cue(0);
}

void CLogicalChannelControl::setOnAir(bool onAir) {
    if (!getDevice()) return;
    // Going on air plays only with auto start on, and going off air advances only with off-air
    // advance on. The false means a locked transport ignores the play, so a running recording is
    // not broken off.
    if (onAir && mAutoStartStatus.get())
        play(false);
    else if (!onAir && mOffAirAdvanceStatus.get())
        advanceToPreset();
}

// ---- recording ----

// Preset at once, not queued: the device needs it before the record.
void CLogicalChannelControl::setRecordDuration(uint32_t duration) {
    if (duration == mRecordDuration.get()) return;
    write(mRecordDuration, duration);
    if (const auto device = deviceRef()) device->presetRecordDuration(duration);
}

void CLogicalChannelControl::startRecord() {
    if (mTransportLocked) return;
    // Goes through applyRecordEnable, which refuses when the machine cannot record. Nothing here
    // looks at the result, so both flags are tested again before the record event.
    changeRecordEnable(true);
    const std::string name = makeUniqueClipName("Clip");
    // The events must go out in this order: eject, record data with the new name, record or timed
    // record, refresh of the clip list. The device is checked afresh for each, as it can go away
    // in between, and each step that finds none queues its own no-device event.
    if (isDeviceAvailable())
        queueMachineEvent(MachineEvent::kEject);
    else
        queueNoDeviceEvent();
    if (isDeviceAvailable()) {
        queueRecordDataEvent(name, 0);
        if (mCueData) {
            mCueData->setMarkInPoint(0);
            mCueData->setMarkInStatus(0);
        }
        // The new recording becomes the loaded clip already, so when record is turned off later,
        // applyRecordEnable loads what was just recorded.
        storeLoadedClipName(name);
        write(mInPoint, 0u);
        write(mOutPoint, 0u);
        write(mVariablePlaySpeed, 1.0f);
    } else {
        queueNoDeviceEvent();
    }
    if (mRecordCapable.get() && mRecordEnable.get()) {
        if (!isDeviceAvailable())
            queueNoDeviceEvent();
        else if (mTimedRecordEnable.get())
            queueTimedRecordEvent(mRecordDuration.get());
        else
            queueMachineEvent(MachineEvent::kRecord);
    }
    if (isDeviceAvailable())
        queueMachineEvent(MachineEvent::kRefreshClipList);
    else
        queueNoDeviceEvent();
}

void CLogicalChannelControl::startPlay() {
    // A channel last set to variable play starts that way again, at the stored speed.
    if (mVariablePlaySpeedStatus.get()) return startVariablePlay();
    write(mVariablePlaySpeedStatus, false);
    play(false);
}

void CLogicalChannelControl::startVariablePlay() {
    // The mode is set before playing so that later speed changes reach the machine:
    // applyVariablePlaySpeed sends them on only while this bit is set. 0x1000 shares no bit with
    // kModeStopping, so the change causes no stop.
    changeMachineControlMode(kModeVariablePlay);
    write(mVariablePlaySpeedStatus, true);
    varPlay(mVariablePlaySpeed.get(), false);
}

// ---- parameter effects ----

uint16_t CLogicalChannelControl::applyMachineControlMode(CPISetData* data) {
    if (!data || data->mSetCommand != kSetCmdAbs) return kResultRefused;
    const uint16_t before = mMachineControlMode.get();
    const uint16_t result = mMachineControlMode.setAbs(data);
    mMachineControlMode.countChange();
    // Read back after the set instead of taken from the data, so the effects below follow what the
    // parameter really holds.
    const uint16_t mode = mMachineControlMode.get();
    // Only a change stops: going from 0 to 0x2000 does, setting 0x2000 again does not, and neither
    // does 0x8000. The panel manager is told in each of these cases.
    if (mode != before && (mode & kModeStopping) != 0) stop();
    if (CMachineControlPanelManager* manager = panelManager()) manager->machineControlModeChanged(mMachineNumber, mode);
    return result;
}

uint16_t CLogicalChannelControl::applyVariablePlaySpeed(CPISetData* data) {
    if (!data || (data->mSetCommand != kSetCmdAbs && data->mSetCommand != kSetCmdRel)) return kResultRefused;
    const uint16_t result =
        data->mSetCommand == kSetCmdAbs ? mVariablePlaySpeed.setAbs(data) : mVariablePlaySpeed.setRel(data);
    mVariablePlaySpeed.countChange();
    const float speed = mVariablePlaySpeed.get();
    // Outside variable play mode the new speed is only stored, for the next startVariablePlay.
    // varPlay clamps its own copy, while the panel manager gets the parameter's value.
    if ((mMachineControlMode.get() & kModeVariablePlay) != 0) varPlay(speed, false);
    if (CMachineControlPanelManager* manager = panelManager()) manager->variablePlaySpeedChanged(mMachineNumber, speed);
    return result;
}

// A shuttle at a new speed plays as variable play (kind 4).
uint16_t CLogicalChannelControl::applyShuttlePlaySpeed(CPISetData* data) {
    if (!data || (data->mSetCommand != kSetCmdAbs && data->mSetCommand != kSetCmdRel)) return kResultRefused;
    const uint16_t result =
        data->mSetCommand == kSetCmdAbs ? mShuttlePlaySpeed.setAbs(data) : mShuttlePlaySpeed.setRel(data);
    mShuttlePlaySpeed.countChange();
    const float speed = mShuttlePlaySpeed.get();
    // In another mode the speed just waits in the parameter, where panel event 130 picks it up.
    if ((mMachineControlMode.get() & kModeShuttle) != 0) varPlay(speed, false);
    if (CMachineControlPanelManager* manager = panelManager()) manager->shuttlePlaySpeedChanged(mMachineNumber, speed);
    return result;
}

uint16_t CLogicalChannelControl::applyRecordEnable(CPISetData* data) {
    // Checked before the data, so on a machine that cannot record any set, even a null one, leaves
    // record enable off.
    if (!mRecordCapable.get()) {
        write(mRecordEnable, false);
        return kResultRefused;
    }
    if (!data || data->mSetCommand != kSetCmdAbs) return kResultRefused;
    const bool before = mRecordEnable.get();
    const uint16_t result = mRecordEnable.setAbs(data);
    mRecordEnable.countChange();
    const bool now = mRecordEnable.get();
    // Leaving record the device gets its clip back.
    if (before && !now) {
        // loadClip writes the loaded clip name itself, so the name is first fetched into a local.
        // The reload also clears the marks and puts the variable play speed back to 1.
        std::string name;
        getLoadedClipName(name);
        loadClip(name);
    }
    if (CMachineControlPanelManager* manager = panelManager()) manager->recordEnableChanged(mMachineNumber, now);
    return result;
}

void CLogicalChannelControl::changeMachineControlMode(uint16_t mode) {
    // Builds the set a panel would send, so that the stop, the change count and the panel notice
    // of applyMachineControlMode happen for internal changes as well.
    CPISetData set(kPIDMachineControlMode, mDID.getIDValue(), kSetCmdAbs, true);
    set.setUInt16(mode);
    applyMachineControlMode(&set);
}

void CLogicalChannelControl::changeRecordEnable(bool on) {
    CPISetData set(kPIDRecordEnable, mDID.getIDValue(), kSetCmdAbs, true);
    set.setBool(on);
    applyRecordEnable(&set);
}

// ---- panel events ----

bool CLogicalChannelControl::handlePanelEvent(const CpiEventData* event) {
    // True means the event's number is known, even if the transport lock or an index of 0 kept it
    // from doing anything. False is for a null event or an unknown number.
    if (!event) return false;
    const auto recordOff = [this] {
        if (mRecordEnable.get()) changeRecordEnable(false);
    };
    const auto ungang = [this] {
        if (!isGanged()) return;
        const uint16_t role = mCueData ? mCueData->getPrimaryGangDevice() : kNotGanged;
        // The message always goes to the primary: with role 5 that is machine 5, and with 0xFFFF
        // it is this machine.
        const uint16_t primary = role == kGangPrimary ? mMachineNumber : role;
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeOpActionCustom;
        msg.mCustomAction = 31;
        msg.mTargetDID = CDeviceID(kDIDMachine, 2, primary, 0);
        msg.mSenderDID = mDID;
        msg.mArg[0] = 0;
        msg.mArgType = kMsgArgTypeBool;
        msg.mResolveTarget = 1;
        msg.mRouteLocal = 1;
        // Delivered directly, not put in the event queue, so it is handed over before the command
        // that the caller starts next.
        if (ResourceMgr* rm = resources()) rm->deliver(msg);
    };
    const auto loadOrRecue = [&] {
        // Tested first, so that during a recording neither record enable nor the control mode
        // changes.
        if (mTransportLocked) return;
        recordOff();
        changeMachineControlMode(0);
        const uint16_t n = eventIndex(*event);
        if (n != 0)
            loadEvent(n, false);
        else
            recue();
    };
    switch (event->mEventID) {
        case 2:
            // Mode 0 has no stopping bit, so leaving a shuttle or variable play this way sends no
            // stop of its own before the new command.
            changeMachineControlMode(0);
            if (mRecordEnable.get())
                startRecord();
            else
                startPlay();
            return true;
        case 3: stop(); changeMachineControlMode(0); return true;
        case 4: changeMachineControlMode(0); rewind(); return true;
        case 12: changeMachineControlMode(0); fastForward(); return true;
        case 71: loadOrRecue(); return true;
        case 72: markIn(); return true;
        case 73: selectNext(); return true;
        case 74: selectPrevious(); return true;
        case 79: jogReverse(); return true;
        case 80: jogForward(); return true;
        case 118: advanceToPreset(); return true;
        case 121: startVariablePlay(); return true;
        case 122: {
            if (mTransportLocked) return true;
            recordOff();
            const uint16_t n = eventIndex(*event);
            if (n == 0) return true;
            if (mEventListActive.get())
                presetNextEvent(uint16_t(n - 1));
            else
                presetClipFromList(n);
            return true;
        }
        case 123: {
            if (mTransportLocked) return true;
            changeMachineControlMode(0);
            recordOff();
            const uint16_t n = eventIndex(*event);
            // Unlike events 71 and 146, an index of 0 does not recue here; by now, though, record
            // is off and the mode is 0.
            if (n == 0) return true;
            if (mEventListActive.get())
                loadEvent(n, false);
            else
                loadClipFromList(n);
            return true;
        }
        case 128: markOut(); return true;
        case 129: changeMachineControlMode(kModeReversePlay); varPlay(-1.0f, false); return true;
        case 130: changeMachineControlMode(kModeShuttle); shuttle(mShuttlePlaySpeed.get(), false); return true;
        case 132: changeMachineControlMode(0); startPlay(); return true;
        case 133: changeMachineControlMode(0); startRecord(); return true;
        case 137:
            // Tested here because cue() does not look at the transport lock itself; the same holds
            // for the next case.
            if (mTransportLocked) return true;
            recordOff();
            changeMachineControlMode(0);
            cue(0);
            return true;
        case 138:
            if (mTransportLocked) return true;
            recordOff();
            changeMachineControlMode(0);
            cue(0xFFFFFFFFu);
            return true;
        // Ungang comes before the command in this and the next two cases, because the command asks
        // isGanged() when it chooses between the gang and its own queue.
        case 144: ungang(); changeMachineControlMode(0); startPlay(); return true;
        case 145: ungang(); stop(); changeMachineControlMode(0); return true;
        case 146: ungang(); loadOrRecue(); return true;
        case 131: {
            // A surface's gang enable: only a primary keeps it.
            const bool primary = mCueData && mCueData->getPrimaryGangDevice() == kGangPrimary;
            // On a machine that is not a primary, or has no cue data, false is written whatever
            // the surface asked for. The parameter is set before the control point is notified and
            // the gang change applied.
            write(mExtDevGangEnable, primary);
            notifyCueGang(event->mControlPoint);
            applyGangEnable(primary);
            return true;
        }
        default:
            return false;
    }
}
