// What the channel does with its machine's reports: it stores them in its
// parameters and tells its logical machine by notifications. Reports come on
// the machine's own threads; a position can come every field for every
// machine, so that path formats into a fixed buffer.
#include <cstring>

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/ReferenceStatus.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/SourceMachineBase.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "machinecontrol/timecode/Timecode.h"
#include "nv/ListItem.h"

namespace {

// These values arrive as the state of updateDeviceStatus and stay in mDeviceStatus, where
// updateTimecode and republishStatus read them back later.
constexpr uint16_t kStatusOffline = 0;
constexpr uint16_t kStatusNotResponding = 1;
constexpr uint16_t kStatusOtherUser = 2;
constexpr uint16_t kStatusReady = 3;
constexpr uint16_t kModeEjected = 0x10;
constexpr uint16_t kModeRecording = 0x20;
// The display's list position codes of a re-publish.
constexpr uint16_t kPositionNone = 0;
// These two pairs share numbers but not meanings: 2 is a list position code here and a load/cue
// status below, so the constants must not be swapped.
constexpr uint16_t kPositionLoaded = 2;
constexpr uint16_t kLoadCueAtMarkIn = 4;
constexpr uint16_t kLoadCueLoaded = 2;
// The source configuration of a machine: kDIDExternalIF (8, n).
uint32_t configurationOf(uint16_t machine) {
    // The machine number sits from bit 4 up, so machine 3 gives 0x38 in the low bytes. The largest
    // number, 0xFFFF, gives 0xFFFF8 and still stays clear of the top byte.
    return (uint32_t(kDIDExternalIF) << 24) | (uint32_t(machine) << 4) | 8u;
}

}  // namespace

void CLogicalChannelControl::attachDevice(std::shared_ptr<CSourceMachineBase> device) {
    requestControlKind(3);
    const uint32_t fieldsPerSecond = gReferenceRate.load(std::memory_order_relaxed);
    // Halves the field rate and rounds it: 50 gives 25.5, cut to 25, while 60 gives 30. Only the
    // 25 case is written, so at other rates the timecode type keeps the value it had.
    if (uint32_t(fieldsPerSecond * 0.5 + 0.5) == 25) write(mTimeCodeType, int16_t(25));
    write(mLoadCueStatus, uint16_t(0));
    if (mCueData) {
        mCueData->setMarkInStatus(0);
        mCueData->setMarkInPoint(0);
    }
    write(mAutoStartStatus, false);
    write(mOffAirAdvanceStatus, false);
    write(mEventListActive, false);
    resetEventList();
    // A single blank stands for "no clip" here and in clearLoaded and unloadChannel;
    // updateCurrentClip likewise reads an all-blank name as an unload.
    storeLoadedClipName(std::string(" "));
    mLoadedClipIndex = 0;
    mClipCursor = 0;
    write(mPresetClipName, std::string(" "));
    // The lock is taken only now, after the parameters are reset. The swap leaves the previous
    // device in the argument, which outlives the guard, so if this was its last reference it is
    // destroyed without mDeviceLock held.
    std::lock_guard<std::mutex> lock(mDeviceLock);
    mDevice.swap(device);
}

std::shared_ptr<CSourceMachineBase> CLogicalChannelControl::deviceRef() const {
    // Returns a counted copy made under the lock, so a caller can go on using the device while
    // attachDevice swaps in another on a different thread.
    std::lock_guard<std::mutex> lock(mDeviceLock);
    return mDevice;
}

// The configuration takes the proposed kind unless its own settings fix
// it, and answers the kind in force.
void CLogicalChannelControl::requestControlKind(uint32_t kind) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeGetParamValue;
    msg.mPID = kPIDMachineControl;
    msg.mTargetDID = CDeviceID(configurationOf(mMachineNumber));
    msg.mSenderDID = mDID;
    // The proposal travels in mArg[1], while the kind in force is read back from mArg[0].
    msg.mArg[1] = kind;
    msg.mArgType = kMsgArgTypeQuery;
    // Starts nonzero so that a delivery whose handler never set the status is not mistaken for an
    // answer.
    msg.mHandlerStatus = 1;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    ResourceMgr* rm = resources();
    const uint32_t result = rm ? rm->deliver(msg) : uint32_t(kIOCTargetNotResolved);
    // With no manager, a failed delivery or no answer the kind becomes 0. That matches none of the
    // kinds tested in updateDeviceStatus or republishStatus, so the channel then re-publishes
    // nothing when the machine is ready.
    mControlKind = result == kIOCSuccess && msg.mHandlerStatus == 0 ? uint16_t(msg.mArg[0]) : 0u;
}

void CLogicalChannelControl::setRecordCapable(bool capable) {
    // Losing the capability does not touch mRecordEnable here; applyRecordEnable forces it off on
    // the next set.
    write(mRecordCapable, capable);
    if (CMachineControlPanelManager* manager = panelManager()) manager->recordCapableChanged(mMachineNumber, capable);
}

// ---- notifications ----

void CLogicalChannelControl::clearLoaded(bool keepMarkInStatus) {
    // Forgets the loaded clip but leaves the mark-in point alone; keepMarkInStatus also spares the
    // mark-in status. The flag set at the end makes the next suitable ready report re-publish the
    // channel.
    if (mCueData) {
        mCueData->setLoadedClipName(" ");
        if (!keepMarkInStatus) mCueData->setMarkInStatus(0);
    }
    write(mLoadCueStatus, uint16_t(0));
    mLoadedClipIndex = 0;
    mClipCursor = 0;
    mPendingResync = true;
}

void CLogicalChannelControl::enterOffline() {
    clearLoaded(false);
    notify(kNotifyOffline);
}

void CLogicalChannelControl::enterNotResponding() {
    clearLoaded(true);
    notify(kNotifyNotResponding);
}

// Unlike the other two states this keeps the loaded clip and does not set mPendingResync, so a
// return to ready re-publishes only if that was already due.
void CLogicalChannelControl::enterOtherUser() { notify(kNotifyOtherUser); }

void CLogicalChannelControl::enterNoClips() {
    clearLoaded(true);
    notify(kNotifyNoClips);
}

// Also zeroes the in and out points, which clearLoaded leaves, but keeps the list index and the
// clip cursor, which clearLoaded resets.
void CLogicalChannelControl::unloadChannel() {
    if (mCueData) mCueData->setLoadedClipName(" ");
    write(mLoadCueStatus, uint16_t(0));
    write(mInPoint, 0u);
    write(mOutPoint, 0u);
    mPendingResync = true;
    notify(kNotifyUnloaded);
}

void CLogicalChannelControl::showText(const char* text) {
    // A timecode fits the string's own storage: no allocation per field.
    const std::string value(text ? text : "");
    // The string is a local, so the pointer is good only until notify returns.
    notify(kNotifyText, 0, 0, &value);
}

void CLogicalChannelControl::publishLoadCueStatus() { notify(kNotifyLoadCueStatus, mLoadCueStatus.get()); }

void CLogicalChannelControl::publishListPosition(uint16_t position, uint16_t loaded) {
    notify(kNotifyListPosition, position, loaded);
}

// ---- reports ----

void CLogicalChannelControl::updateDeviceStatus(uint32_t state, uint32_t kind) {
    // Stored before the switch, so even a state the channel does not know replaces the last one.
    write(mDeviceStatus, uint16_t(state));
    switch (state) {
        case kStatusOffline: return enterOffline();
        case kStatusNotResponding: return enterNotResponding();
        case kStatusOtherUser: return enterOtherUser();
        case kStatusReady: break;
        default: return;  // no state the channel knows: nothing published
    }
    // A machine coming back re-publishes the channel's state once.
    if (mDeviceTransportMode.get() == kModeEjected || !mPendingResync) return;
    // An ejected machine has returned above with the flag still set, so the re-publish waits for a
    // ready report in another mode. Kinds other than 3 and 1 leave the flag set too.
    if (mControlKind == 3) {
        // Cleared before publishing, not after: enterNoClips below sets it again through
        // clearLoaded, so an empty machine is re-published at later ready reports until it has
        // clips.
        mPendingResync = false;
        if (mCueData) mCueData->publishMarkInStatus();
        publishLoadCueStatus();
        notify(kNotifyOffAirAdvance, mOffAirAdvanceStatus.get() ? 1u : 0u);
        notify(kNotifyAutoStart, mAutoStartStatus.get() ? 1u : 0u);
        if (kind != 2) {
            notify(kNotifyTransportMode, mDeviceTransportMode.get());
            if (getClipCount() == 0) enterNoClips();
        } else {
            publishListPosition(kPositionNone, kPositionLoaded);
        }
        publishClipPosition();
    } else if (mControlKind == 1) {
        mPendingResync = false;
        if (mCueData) mCueData->publishMarkInStatus();
        publishLoadCueStatus();
        notify(kNotifyOffAirAdvance, mOffAirAdvanceStatus.get() ? 1u : 0u);
        notify(kNotifyAutoStart, mAutoStartStatus.get() ? 1u : 0u);
        publishListPosition(kPositionNone, kPositionLoaded);
    }
}

// Every change unlocks; recording locks again.
void CLogicalChannelControl::setDeviceTransportMode(uint16_t state) {
    mTransportLocked = false;
    if (state == mDeviceTransportMode.get()) return;
    write(mDeviceTransportMode, state);
    if (state == kModeRecording) mTransportLocked = true;
    // unloadChannel sets mPendingResync, and updateDeviceStatus holds the re-publish back for as
    // long as the mode stays ejected.
    if (state == kModeEjected) unloadChannel();
}

void CLogicalChannelControl::updateTimecode(uint32_t fields, uint32_t kind) {
    // Two fields make a frame, so 100 and 101 are both stored as frame 50.
    write(mCurrTimeCode, fields / 2);
    // Runs for each position report, ahead of the test below, so the load/cue status goes out even
    // when no timecode text is shown.
    updateLoadCueStatus();
    if ((mControlKind == 1 || (mControlKind == 3 && kind == 2)) && mDeviceStatus.get() == kStatusReady) {
        char text[16];
        showText(formatTimecode(text, sizeof text));
    }
}

void CLogicalChannelControl::updateLoadCueStatus() {
    // The mark-in comes from the cue data, but an active event list overrides it when its loaded
    // event carries the same name as the loaded clip.
    uint32_t in = mCueData ? mCueData->getMarkInPoint() : 0;
    if (mEventListActive.get()) {
        std::string event;
        uint32_t eventIn = 0;
        if (getEvent(mLoadedClipIndexInEventList.get(), event, eventIn) && mCueData &&
            event == mCueData->getLoadedClipName())
            in = eventIn;
    }
    const auto device = deviceRef();
    // The device is asked directly rather than mCurrTimeCode. Without a device the position counts
    // as 0, which equals an unset mark-in of 0.
    const uint32_t position = device ? device->getCurrentTimecode() : 0;
    write(mLoadCueStatus, position == in ? kLoadCueAtMarkIn : kLoadCueLoaded);
    publishLoadCueStatus();
}

// 286 is 30 with drop frame, 25 is 25; any other type reads as 30 without.
const char* CLogicalChannelControl::formatTimecode(char* buffer, size_t size) {
    const int16_t type = mTimeCodeType.get();
    const uint32_t rate = type == 25 ? 25 : 30;
    const uint8_t drop = type == 286 ? 1 : 0;
    // Turns the stored frame back into fields and takes its second one: frame 50 becomes field
    // 101.
    const CTimecode timecode(int32_t(2 * mCurrTimeCode.get() + 1), rate, drop);
    return timecode.format(buffer, size);
}

void CLogicalChannelControl::updateCurrentClip(const std::string& name) {
    // Only leading blanks are dropped, so "  A1 " becomes "A1 ". An empty or all-blank name means
    // the machine has nothing loaded.
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) return unloadChannel();
    const std::string trimmed = name.substr(first);
    if (mEventListActive.get())
        syncCurrentEvent(trimmed);
    else
        syncCurrentClip(trimmed);
}

void CLogicalChannelControl::updateCurrentFolder(const std::string& name) {
    if (mCueData) mCueData->setCurrentFolder(name);
    if (CMachineControlPanelManager* manager = panelManager()) manager->currentFolderChanged(mMachineNumber, name);
}

void CLogicalChannelControl::setLoopFlag(bool on) {
    if (mCueData) mCueData->setLoopFlag(on);
}

void CLogicalChannelControl::republishStatus() {
    // Works from the stored status and ignores mPendingResync, so it can be called at any time.
    // States other than the first three go on to the publishing below.
    switch (mDeviceStatus.get()) {
        case kStatusOffline: return enterOffline();
        case kStatusNotResponding: return enterNotResponding();
        case kStatusOtherUser: return enterOtherUser();
        default: break;
    }
    if (mControlKind == 1) {
        // Kind 1 ends with the unload; kinds 3 and 5 below unload and then still publish position
        // and load/cue status.
        if (mDeviceTransportMode.get() == kModeEjected) return unloadChannel();
        publishListPosition(kPositionNone, kPositionLoaded);
        publishLoadCueStatus();
    } else if (mControlKind == 3 || mControlKind == 5) {
        if (mDeviceTransportMode.get() == kModeEjected) {
            unloadChannel();
        } else {
            std::string name;
            getLoadedClipName(name);
            showText(name.c_str());
        }
        // Kind 5 gets the clip position even while an event list is active.
        if (mEventListActive.get() && mControlKind == 3)
            publishEventPosition();
        else
            publishClipPosition();
        publishLoadCueStatus();
    }
}

int32_t CLogicalChannelControl::startPolling() {
    // The local reference keeps the device alive during the call without holding mDeviceLock.
    const auto device = deviceRef();
    return device ? device->startPolling() : 0;
}

uint32_t CLogicalChannelControl::getTimecodeMode() const {
    return getDevice() && mLogicalMachine ? mLogicalMachine->getTimecodeMode() : 0;
}
