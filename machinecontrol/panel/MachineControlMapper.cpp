/*
 * Keeps the state of one machine place: display parameters, an atomic pointer to the held machine
 * and the device number that belongs to it. Panel sets arrive in setAbs and setRel and transport
 * events in enjoyEvent; they are forwarded to the manager, except a new selection, which is queued
 * for the task. Status flows the other way, through updates and texts that are dropped unless
 * their device number is the current one. The selection mutex keeps device number and machine
 * pointer in step; acquire, release, refresh and the status texts do not take it themselves, so
 * their caller has to.
 */
#include "machinecontrol/panel/MachineControlMapper.h"

#include <cstring>
#include <iostream>
#include <string>

#include "api/cpi/PIDs.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/panel/DeviceSelectionTask.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

// Upper bound used by hasMachine: the sublevel's operations reach a machine only for devices 1 to
// 38.
constexpr uint16_t kHighestMachine = 38;
// Longest clip name, in characters, that updateClipName shows with its folder part.
constexpr size_t kWholeClipName = 10;

// Sets the parameter directly, past any setAbs, and counts a change even when the value is the
// same as before. Code that repeats a value often has to compare first, as writeClipName does.
template <class P, class T>
void write(P& param, const T& value) {
    param.set(value);
    param.countChange();
}

// A display parameter set through its own setAbs, counted as a panel set.
template <class Fill>
void setThroughAbs(CParam& param, const CDeviceID& did, Fill&& fill) {
    // The set data lives on this stack frame and carries the parameter's own PID, so fill has only
    // to store the value, in the type the parameter holds. The call goes to the parameter's setAbs
    // and not to the mapper's, so nothing is forwarded to the manager.
    CPISetData set(param.getPID(), did.getIDValue(), kSetCmdAbs, true);
    fill(set);
    param.setAbs(&set);
    param.countChange();
}

// The panel events a held machine turns into the manager's commands.
bool isMapperEvent(uint16_t id) {
    // An event missing from this list is dropped by enjoyEvent, so a new transport command needs
    // its number here as well as its handling in the manager.
    static constexpr uint16_t kEvents[] = {2,  3,  4,   12,  71,  72,  73,  74,  76,  79,
                                           80, 121, 128, 129, 130, 132, 133, 137, 138};
    for (uint16_t e : kEvents)
        if (e == id) return true;
    return false;
}

// Reads a 16-bit parameter of the channel by PID. A null channel, a PID it does not have and a
// parameter of another type all give 0, so callers need no check of their own.
uint16_t u16Of(CLogicalChannelControl* channel, uint16_t pid) {
    auto* p = channel ? dynamic_cast<CParamUInt16*>(channel->findParam(pid)) : nullptr;
    return p ? p->get() : 0;
}

// Like u16Of for a flag: false when the channel, the parameter or the matching type is absent.
bool boolOf(CLogicalChannelControl* channel, uint16_t pid) {
    auto* p = channel ? dynamic_cast<CParamBool*>(channel->findParam(pid)) : nullptr;
    return p && p->get();
}

}  // namespace

// Splits the device ID into its two numbers: with 0x3200 in the low 16 bits, bits 12 to 15 give
// mapper 3 and bits 8 to 11 give manager 2, so the mutex name ends in "2". The index is added to
// the character '0', which yields a digit for 0 to 9 only. The members are initialised first and
// registered in the body, when every parameter already exists.
CMachineControlMapper::CMachineControlMapper(const CDeviceID& did, const CFrameID& fid, CDeviceSelectionTask* task,
                                             CMachineControlPanelManager* manager)
    : CFrFeatureContainer(did, fid),
      mTask(task),
      mManager(manager),
      mMapperNumber(uint16_t((did.getIDValue() >> 12) & 0x0Fu)),
      // Named by the manager: its seven mappers open the one kernel mutex.
      mSelectionMutex(false,
                      (std::string("MCCurrentDevSelectionMutex") + char('0' + ((did.getIDValue() >> 8) & 0x0Fu))).c_str()),
      mTransportMode(kPIDDeviceTransportMode, false, 0, 0, 0xFFFF),
      mMachineControlMode(kPIDMachineControlMode, false, 0, 0, 0xC001),
      mLoadedClipPosition(kPIDLoadedClipPosition, false, 0, 0, 30),
      mDisplayedClipPosition(kPIDDisplayedClipPosition, false, 0, 0, 30),
      mClipName(kPIDClipNameDisplay, false, ""),
      mCurrentFolder(kPIDCurrentFolder, false, " "),
      mMarkInStatus(kPIDMarkInStatus, false, 0, 0, 2),
      mLoadCueStatus(kPIDLoadCueStatus, false, 0, 0, 4),
      mMarkInPoint(kPIDMarkInPoint, false, 0u, 0u, 0xFFFFFFFFu),
      mMarkOutPoint(kPIDMarkOutPoint, false, 0u, 0u, 0xFFFFFFFFu),
      mShuttlePlaySpeed(kPIDShuttlePlaySpeed, false, 1.0f, -50.0f, 50.0f),
      mVariablePlaySpeed(kPIDVariablePlaySpeed, false, 1.0f, -50.0f, 50.0f),
      mEventListActive(kPIDEventListActive, false, false),
      mOffAirAdvance(kPIDOffAirAdvanceStatus, false, false),
      mAutoStart(kPIDAutoStartStatus, false, false),
      mExtDevLoop(kPIDExtDevLoop, false, false),
      mRecordCapable(kPIDRecordCapable, true, false),
      mRecordEnable(kPIDRecordEnable, false, false),
      mCurrentDevice(kPIDMachineControlPanelCurrentDevice, false, 0, 0, 0xFFFF) {
    mName = "CMachineControlMapper";
    // Plain parameters take panel sets themselves; the others reach setAbs.
    const struct {
        CParam* param;
        // True routes a panel set to this mapper's setAbs, which only forwards it. The parameter
        // itself then changes later, when the result comes back through an update, a refresh or,
        // for the current device, acquireMachine.
        bool delegated;
    } params[] = {{&mTransportMode, false},   {&mMachineControlMode, true}, {&mLoadedClipPosition, false},
                  {&mDisplayedClipPosition, false}, {&mClipName, false}, {&mCurrentFolder, true},
                  {&mMarkInStatus, false},    {&mLoadCueStatus, false},     {&mMarkInPoint, true},
                  {&mMarkOutPoint, true},     {&mShuttlePlaySpeed, true},   {&mVariablePlaySpeed, true},
                  {&mEventListActive, false}, {&mOffAirAdvance, false},     {&mAutoStart, false},
                  {&mExtDevLoop, true},       {&mRecordCapable, false},     {&mRecordEnable, true},
                  {&mCurrentDevice, true}};
    for (const auto& p : params) {
        if (p.delegated)
            mObjMap.registerFeatureObj(mDID, p.param, this);
        else
            mObjMap.registerObj(mDID, p.param, this);
    }
    mObjMap.registerEvent(mDID.getIDValue(), this);
}

// Takes out what the constructor registered, before the parameters themselves are destroyed;
// otherwise the object map would keep pointers to dead members. A parameter added to the
// constructor's table needs its PID in this list too.
CMachineControlMapper::~CMachineControlMapper() {
    for (uint16_t pid :
         {kPIDDeviceTransportMode, kPIDMachineControlMode, kPIDLoadedClipPosition, kPIDDisplayedClipPosition,
          kPIDClipNameDisplay, kPIDCurrentFolder, kPIDMarkInStatus, kPIDLoadCueStatus, kPIDMarkInPoint,
          kPIDMarkOutPoint, kPIDShuttlePlaySpeed, kPIDVariablePlaySpeed, kPIDEventListActive,
          kPIDOffAirAdvanceStatus, kPIDAutoStartStatus, kPIDExtDevLoop, kPIDRecordCapable, kPIDRecordEnable,
          kPIDMachineControlPanelCurrentDevice})
        mObjMap.unregisterObj(pid, mDID);
    mObjMap.unregisterEvent(mDID.getIDValue());
}

// ---- messages ----

uint32_t CMachineControlMapper::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// Answers a message addressed to this mapper. Lookups put their object into the message and report
// failure when it is null; the suite assignment and ready messages are accepted with no work to
// do.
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
        case kIOCOpTypeOpActionCustom:
            if (msg.mCustomAction == kActionAttachSublevel) return attachSublevel(msg);
            std::cout << "ERROR: " << getName() << "::processMsg() called with un-supported custom opaction."
                      << std::endl;
            return kIOCOpTypeNotSupported;
        case kIOCOpTypeSuiteAssignment:
        case kIOCOpTypeIOCReadySet:
            return kIOCSuccess;
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
}

// Replaces the attached sublevel. Data of any type other than an object pointer counts as null, so
// such a message detaches the present one and still succeeds.
uint32_t CMachineControlMapper::attachSublevel(CFrameMsg& msg) {
    CMapperSublevel* next =
        msg.mCustomDataType == kDataTypeObjectPointer ? static_cast<CMapperSublevel*>(msg.mCustomData) : nullptr;
    // The exchange makes sure that just one caller gets the old sublevel to reset. Attaching the
    // same one again is harmless to its state: it is told 0 here and gets the current device back
    // below.
    if (CMapperSublevel* old = mSublevel.exchange(next)) old->setCurrentSourceMachine(0);
    if (next) {
        // The mapper comes first, so that the sublevel already knows whom to ask when the device
        // number reaches it.
        next->setMachine(this);
        next->setCurrentSourceMachine(mCurrentDevice.get());
        next->setCurrentFolder(mCurrentFolder.get());
    }
    return kIOCSuccess;
}

void CMachineControlMapper::enjoyEvent(CpiEventData* event) {
    if (!event || !mManager) return;
    // Held through the manager's call, so the device number passed on belongs to the machine that
    // was just tested. Everything mapperEvent does therefore runs under the selection mutex.
    CSyncGuard guard(mSelectionMutex, INFINITE);
    if (!mMachine.load() || !isMapperEvent(event->mEventID)) return;
    mManager->mapperEvent(event->mEventID, mCurrentDevice.get(), mMapperNumber);
}

// Forwards a panel set by its PID. The device number is handed over as it stands, 0 when nothing
// is held, so the manager is the one to deal with that case.
uint16_t CMachineControlMapper::setAbs(CPISetData* data) {
    if (!data || !mManager) return 0;
    const uint16_t device = mCurrentDevice.get();
    switch (data->getPID()) {
        case kPIDMachineControlPanelCurrentDevice: {
            // The parameter changes only when the task has served it.
            CSyncGuard guard(mSelectionMutex, INFINITE);
            const uint16_t requested = data->getUInt16();
            if (mTask) {
                // The first field tells a selection from a release: on mapper 3, a set to 12
                // queues {1, 12, 3} and a set to 0 queues {0, 0, 3}. The request is queued before
                // the signal, so that the task finds it when it wakes.
                mTask->queueRequest({uint16_t(requested != 0 ? 1 : 0), requested, mMapperNumber});
                mTask->signalRequest();
            }
            return 0;
        }
        case kPIDMachineControlMode: return mManager->setMachineControlMode(device, data);
        case kPIDMarkInPoint: return mManager->setMarkInPoint(device, data);
        case kPIDMarkOutPoint: return mManager->setMarkOutPoint(device, data);
        case kPIDVariablePlaySpeed: return mManager->setVariablePlaySpeed(device, data);
        case kPIDShuttlePlaySpeed: return mManager->setShuttlePlaySpeed(device, data);
        case kPIDRecordEnable: return mManager->setRecordEnable(device, data);
        case kPIDCurrentFolder: return setFolder(data);
        default: return 0;
    }
}

// Uses the same manager calls as setAbs; the set data itself has to tell the manager that the
// change is relative. Mode, record enable, folder and current device have no relative form here
// and answer 0.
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

uint16_t CMachineControlMapper::setFolder(CPISetData* data) {
    return mManager ? mManager->setFolderCmd(mCurrentDevice.get(), data) : 0;
}

// ---- the manager's operations ----

bool CMachineControlMapper::queueSelectDevice(uint16_t device) {
    // Marks the request as a selection whatever the device number is, unlike a panel set, where 0
    // means release; letting go is queueRelease's work. The returned true does not mean the
    // machine was taken, since the task serves the request later.
    if (mTask) {
        mTask->queueRequest({1, device, mMapperNumber});
        mTask->signalRequest();
    }
    return true;
}

bool CMachineControlMapper::queueRelease() {
    if (mTask) {
        mTask->queueRequest({0, 0, mMapperNumber});
        mTask->signalRequest();
    }
    return true;
}

// Looks the active channel up anew on each call, so a change of channel within the machine is
// followed. Null means no machine or no active channel, and callers have to test for it.
CLogicalChannelControl* CMachineControlMapper::channel() const {
    CLogicalSrcMachine* machine = mMachine.load();
    return machine ? machine->getActiveChannel() : nullptr;
}

// A surface letting go of a machine reaches no machine of the system (the
// serial and network machines do nothing for it): only the status clears.
void CMachineControlMapper::acquireMachine(uint16_t device, CLogicalSrcMachine* machine) {
    // The old machine's status goes first, while its device number is still shown; then pointer
    // and number are replaced. Between these two writes they disagree, which is why the caller has
    // to hold the selection mutex.
    if (mMachine.load()) clearStatus();
    mMachine.store(machine);
    write(mCurrentDevice, device);
    if (CMapperSublevel* sublevel = mSublevel.load()) {
        // Only a mapper with a sublevel shows this text at once; the others get theirs from
        // refreshFromMachine or from the machine's reports. The sublevel hears of the device
        // before the folder, as it does on attaching.
        writeClipName("NO MEDIA");
        sublevel->setCurrentSourceMachine(device);
        sublevel->setCurrentFolder(mCurrentFolder.get());
    }
}

void CMachineControlMapper::acquireMachineAndNotify(uint16_t device, CLogicalSrcMachine* machine) {
    acquireMachine(device, machine);
    // Must follow acquireMachine: channel() reads the stored pointer, so an earlier call would
    // address the channel of the machine held before.
    if (CLogicalChannelControl* c = channel()) c->refreshMachineState();
}

void CMachineControlMapper::releaseMachine() {
    // With nothing held there is nothing to undo, and a repeated release neither counts parameter
    // changes nor tells the sublevel again.
    if (!mMachine.load()) return;
    clearStatus();
    mMachine.store(nullptr);
    write(mCurrentDevice, uint16_t(0));
    if (CMapperSublevel* sublevel = mSublevel.load()) sublevel->setCurrentSourceMachine(0);
}

void CMachineControlMapper::refreshFromMachine() {
    // Runs even when no machine is held, so a refresh of an empty place leaves a cleared display
    // and not the last machine's values.
    clearStatus();
    if (!mMachine.load()) return;
    CLogicalChannelControl* c = channel();
    if (c) c->startPolling();
    writeClipName("NO MEDIA");
    CCueData* cue = c ? c->getCueData() : nullptr;
    // The helpers and null tests turn a missing channel or cue data into 0 and false, so a machine
    // without a channel still gets a complete, neutral status.
    write(mTransportMode, u16Of(c, kPIDDeviceTransportMode));
    write(mMarkInStatus, uint16_t(cue ? cue->getMarkInStatus() : 0));
    write(mAutoStart, c && c->getAutoStart());
    write(mOffAirAdvance, c && c->getOffAirAdvance());
    write(mEventListActive, boolOf(c, kPIDEventListActive));
    write(mExtDevLoop, c && c->getLoopFlag());
    // Its reports come back through the manager's texts and updates.
    if (c) c->republishStatus();
}

void CMachineControlMapper::clearDisplay() {
    for (CParamUInt16* p : {&mTransportMode, &mLoadedClipPosition, &mDisplayedClipPosition, &mMarkInStatus,
                            &mLoadCueStatus})
        write(*p, uint16_t(0));
    writeClipName(" ");
}

// Adds the off-air advance, auto start and loop flags to what clearDisplay resets. Mark points,
// speeds, folder, machine mode, event list and record flags keep their last values.
void CMachineControlMapper::clearStatus() {
    clearDisplay();
    writeClipName("");
    write(mOffAirAdvance, false);
    write(mAutoStart, false);
    write(mExtDevLoop, false);
}

// Picks the parameter by index and reads value as the type that goes with it, so index and pointer
// must match: index 3 reads two bytes for the transport mode, index 7 one byte for auto start. A
// null value or an index above 7 is ignored.
void CMachineControlMapper::setDisplayField(const void* value, uint16_t index) {
    if (!value || index > 7) return;
    if (index == 0) {
        const char* text = static_cast<const char*>(value);
        setThroughAbs(mClipName, mDID, [&](CPISetData& s) { s.setString(text); });
        return;
    }
    if (index >= 6) {
        bool on = false;
        // The byte has to hold a valid bool, 0 or 1. Copying with memcpy, here and for the numbers
        // below, puts no alignment demand on the caller's pointer.
        std::memcpy(&on, value, 1);
        setThroughAbs(index == 6 ? mOffAirAdvance : mAutoStart, mDID, [&](CPISetData& s) { s.setBool(on); });
        return;
    }
    // Slot 0 is a filler that keeps the table in step with the index; the text case has returned
    // before it could be used.
    CParamUInt16* const items[] = {nullptr, &mDisplayedClipPosition, &mLoadedClipPosition, &mTransportMode,
                                   &mMarkInStatus, &mLoadCueStatus};
    uint16_t number = 0;
    std::memcpy(&number, value, sizeof number);
    setThroughAbs(*items[index], mDID, [&](CPISetData& s) { s.setUInt16(number); });
}

// A text is written only when it differs: the reports repeat it often.
void CMachineControlMapper::writeClipName(const char* text) {
    std::string next(text);
    {
        // Covers the comparison only. The guard ends with this block, so the write and its change
        // count run without the string mutex held by this method.
        CSyncGuard guard(gCParamStringMutex, INFINITE);
        if (mClipName.equalsHeld(next)) return;
    }
    write(mClipName, next);
}

// ---- status texts ----

void CMachineControlMapper::showNoResponse(uint16_t device) {
    // The test for 0 matters because mCurrentDevice is 0 when nothing is selected, and a report
    // for device 0 must not match it.
    if (!mMachine.load() || device == 0 || device != mCurrentDevice.get()) return;
    // Clears less than the texts below: off-air advance, auto start and loop stay as they were
    // while the machine does not answer.
    clearDisplay();
    writeClipName("* NO RESP  *");
}

void CMachineControlMapper::showOffLine(uint16_t device) {
    if (!mMachine.load() || device == 0 || device != mCurrentDevice.get()) return;
    clearStatus();
    writeClipName("* OFF LINE *");
}

void CMachineControlMapper::showOtherUser(uint16_t device) {
    if (!mMachine.load() || device == 0 || device != mCurrentDevice.get()) return;
    // Replaces the name alone; transport mode, positions and flags stay on display.
    writeClipName("*OTHER USER*");
}

void CMachineControlMapper::showBadList(uint16_t device) {
    if (!mMachine.load() || device == 0 || device != mCurrentDevice.get()) return;
    clearStatus();
    writeClipName("* BAD LIST *");
}

void CMachineControlMapper::showNoMedia(uint16_t device) {
    if (!mMachine.load() || device == 0 || device != mCurrentDevice.get()) return;
    clearStatus();
    writeClipName("* NO MEDIA *");
}

// ---- device-filtered updates ----

bool CMachineControlMapper::showsDevice(uint16_t device) const {
    // Asks for a machine, not for a channel: a held machine with no active channel passes, and
    // updateTransportMode then writes 0.
    return mMachine.load() && device != 0 && device == mCurrentDevice.get();
}

// Generates the updates that differ only in type and parameter. Test and write share one guard, so
// a selection made under the same mutex cannot slip in between and get the old machine's value.
// For instance, updateMarkInStatus(5, 2) writes 2 while device 5 is held and does nothing
// otherwise.
#define MAPPER_UPDATE(name, type, param)                              \
    void CMachineControlMapper::name(uint16_t device, type value) {   \
        CSyncGuard guard(mSelectionMutex, INFINITE);                  \
        if (showsDevice(device)) write(param, value);                 \
    }

MAPPER_UPDATE(updateMarkInStatus, uint16_t, mMarkInStatus)
MAPPER_UPDATE(updateMarkInPoint, uint32_t, mMarkInPoint)
MAPPER_UPDATE(updateMarkOutPoint, uint32_t, mMarkOutPoint)
MAPPER_UPDATE(updateLoadCueStatus, uint16_t, mLoadCueStatus)
MAPPER_UPDATE(updateVariablePlaySpeed, float, mVariablePlaySpeed)
MAPPER_UPDATE(updateShuttlePlaySpeed, float, mShuttlePlaySpeed)
MAPPER_UPDATE(updateMachineControlMode, uint16_t, mMachineControlMode)
MAPPER_UPDATE(updateRecordCapable, bool, mRecordCapable)
MAPPER_UPDATE(updateRecordEnable, bool, mRecordEnable)

#undef MAPPER_UPDATE

void CMachineControlMapper::updateTransportMode(uint16_t device) {
    CSyncGuard guard(mSelectionMutex, INFINITE);
    // The caller passes no value: the mode is read from the channel now, so a late notice still
    // shows the present state.
    if (showsDevice(device)) write(mTransportMode, u16Of(channel(), kPIDDeviceTransportMode));
}

void CMachineControlMapper::updateClipPositions(uint16_t device, uint16_t displayed, uint16_t loaded) {
    CSyncGuard guard(mSelectionMutex, INFINITE);
    if (!showsDevice(device)) return;
    write(mDisplayedClipPosition, displayed);
    write(mLoadedClipPosition, loaded);
}

void CMachineControlMapper::updateClipName(uint16_t device, const std::string& name) {
    CSyncGuard guard(mSelectionMutex, INFINITE);
    if (!showsDevice(device)) return;
    // "Show/Act1" has 9 characters and stays whole; "News/Opening" has 12 and is shown as
    // "Opening". A long name without a slash is shown in full, and the part after the slash is not
    // shortened further.
    const size_t slash = name.size() > kWholeClipName ? name.rfind('/') : std::string::npos;
    writeClipName(slash == std::string::npos ? name.c_str() : name.c_str() + slash + 1);
}

void CMachineControlMapper::updateCurrentFolder(uint16_t device, const std::string& folder) {
    CSyncGuard guard(mSelectionMutex, INFINITE);
    if (!showsDevice(device)) return;
    write(mCurrentFolder, folder);
    // Told under the same guard as the display, so that the sublevel's folder belongs to the
    // device just tested.
    if (CMapperSublevel* sublevel = mSublevel.load()) sublevel->setCurrentFolder(folder);
}

// ---- the current-machine sublevel's machine operations ----

bool CMachineControlMapper::hasMachine() const {
    // Stricter than showsDevice, which accepts any nonzero device: with device 40 the display
    // would still be updated, but the sublevel's operations would do nothing.
    const uint16_t device = mCurrentDevice.get();
    return mMachine.load() && device >= 1 && device <= kHighestMachine;
}

// On false, out is left untouched, so the caller must test the result before using the text.
// getMachineTimecode keeps the same rule.
bool CMachineControlMapper::getMachineClipName(std::string& out) {
    CSyncGuard guard(mSelectionMutex, INFINITE);
    CLogicalChannelControl* c = hasMachine() ? channel() : nullptr;
    if (!c) return false;
    c->getLoadedClipName(out);
    return true;
}

bool CMachineControlMapper::getMachineTimecode(uint32_t& out) {
    CSyncGuard guard(mSelectionMutex, INFINITE);
    CLogicalChannelControl* c = hasMachine() ? channel() : nullptr;
    if (!c) return false;
    out = c->getCurrentTimecode();
    return true;
}

uint32_t CMachineControlMapper::getMachineTimecodeMode() {
    CSyncGuard guard(mSelectionMutex, INFINITE);
    CLogicalSrcMachine* machine = mMachine.load();
    // Here 0 is also the answer when there is no machine or no channel; there is no separate
    // failure result.
    return hasMachine() && channel() ? machine->getTimecodeMode() : 0;
}

// Generates the sublevel's commands. Each is dropped silently without a reachable channel, and the
// channel's call runs inside the guard, so a selection made under the mutex waits until the
// command has been handed over.
#define MAPPER_MACHINE_OP(signature, call)                                 \
    void CMachineControlMapper::signature {                                \
        CSyncGuard guard(mSelectionMutex, INFINITE);                       \
        if (CLogicalChannelControl* c = hasMachine() ? channel() : nullptr) \
            c->call;                                                       \
    }

MAPPER_MACHINE_OP(loadClip(const std::string& name), loadClip(name))
MAPPER_MACHINE_OP(cueClip(const std::string& name, uint32_t timecode), loadClipToTime(name, timecode))
MAPPER_MACHINE_OP(cueToTimecode(uint32_t timecode), cue(timecode))
MAPPER_MACHINE_OP(setLoop(bool on), setLoopMode(on))
MAPPER_MACHINE_OP(play(bool argument), play(argument))
MAPPER_MACHINE_OP(variablePlay(float speed, bool argument), varPlay(speed, argument))
MAPPER_MACHINE_OP(stop(), stop())

#undef MAPPER_MACHINE_OP

void CMachineControlMapper::selectClip(const std::string& name) { updateClipName(mCurrentDevice.get(), name); }
