/*
 * Takes frame messages and panel events for one manager and turns them into changes of its machine
 * slots, its device selection and its status parameters. Messages come in through deliver and are
 * sorted by processMsg, while panel events end in enjoyEvent. A machine enters its slot through
 * setLogicalSrcAcquired and leaves in two steps: logicalSourceLost undoes its gang and mapper ties
 * while the slot is still filled, then setLogicalSrcReleased empties it. Selections from messages
 * are queued on mapper 6 and carried out by selectDevice and deselectDevice. Slots and gang
 * counters are atomics that can be read without a lock, but compound changes take mMutex. Where
 * both locks are needed, a mapper's selection mutex comes before mMutex.
 */
#include "machinecontrol/MachineControlPanelManager.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "api/cpi/MsgDeliveryIface.h"
#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/panel/DeviceSelectionTask.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

// Managers constructed and not yet destroyed: the digit of the mutex name.
std::atomic<int> sManagerCount{0};

// The digit is the count after the increment, so the first manager gets '1' and a fourth one '4'.
// A single character is appended, so it is a decimal digit only up to nine live managers.
std::string nextMutexName() {
    const int n = sManagerCount.fetch_add(1) + 1;
    return std::string("McCtrlDeviceSelectionMutex") + char('0' + n);
}

constexpr uint16_t kHighestSource = 146;
// The gang select status a source gets when its machine is newly acquired; panel event 104 later
// moves it between 1 and 2.
constexpr uint16_t kNotInTheGang = 1;
constexpr int16_t kSourceReleased = 4;
// The argument type tags that processMsg checks for: actions 3, 4 and 23 expect the u16 tag,
// action 30 the u64 tag.
constexpr uint32_t kTypeU16 = 1;
constexpr uint32_t kTypeU64 = 4;
// All 64 bits are set, so the mask covers the 38 machines and the removal functions need no
// separate "remove all" form.
constexpr uint64_t kAllMachines = ~uint64_t(0);


// Id 0 is no machine, so 0 can stand for "none" throughout. Arrays indexed by id have 39 entries,
// with entry 0 left empty.
bool isMachine(uint32_t id) { return id >= 1 && id <= CMachineControlPanelManager::kNumMachines; }

// A u16 of a panel event: its first two bytes, low byte first; 0 when
// there are fewer.
uint16_t eventWord(const CpiEventData& event) {
    const uint8_t* data = event.getData();
    if (!data || event.getDataSize() < 2) return 0;
    // Bytes 0x05 0x01 give 0x0105, which is 261. The 0 returned for short data is no machine id,
    // so the event handlers drop such an event through isMachine.
    return uint16_t(data[0] | (uint16_t(data[1]) << 8));
}

struct SymbolRow {
    uint16_t value;
    const char* symbol;
};

// The one-character machine status a source shows, by transport mode and
// by state bits.
constexpr SymbolRow kModeSymbols[] = {{1, ">"}, {2, "\x95"}, {3, "\xAB"}, {4, "\xBB"}, {36, "^"}, {76, "!"}};
// Each row is a single state bit, and the lookup wants an exact match. A value with two bits set,
// such as 6, therefore finds no row unless machineStateSymbol reduces it first.
constexpr SymbolRow kStateSymbols[] = {{1, ">"}, {2, "\x95"}, {4, "\xAB"}, {8, "\xBB"}, {16, "^"}};
// Stands for any value without a row, 0 included, so a lookup never returns null.
constexpr const char* kUnknownSymbol = "?";

template <size_t N>
const char* symbolFor(const SymbolRow (&rows)[N], uint16_t value) {
    for (const SymbolRow& r : rows)
        if (r.value == value) return r.symbol;
    return kUnknownSymbol;
}

// The delegated bus texts: 8 x row + column.
constexpr const char* kBusTexts[32] = {
    " M/E 1   K1 ", " M/E 1   K2 ", " M/E 1   K3 ", " M/E 1   K4 ", " M/E 1   A  ", " M/E 1   B  ", " M/E 1   U1 ",
    " M/E 1   U2 ", " M/E 2   K1 ", " M/E 2   K2 ", " M/E 2   K3 ", " M/E 2   K4 ", " M/E 2   A  ", " M/E 2   B  ",
    " M/E 2   U1 ", " M/E 2   U2 ", " M/E 3   K1 ", " M/E 3   K2 ", " M/E 3   K3 ", " M/E 3   K4 ", " M/E 3   A  ",
    " M/E 3   B  ", " M/E 3   U1 ", " M/E 3   U2 ", " Pgm-Pst K1 ", " Pgm-Pst K2 ", " Pgm-Pst K3 ", " Pgm-Pst K4 ",
    " Pgm-Pst A ",  " Pgm-Pst B ",  " Pgm-Pst U1 ", " Pgm-Pst U2 ",
};
// Used for an identifier that is not a keyer or background bus within range. Index 29 is row 3,
// column 5, which is the " Pgm-Pst B " text.
constexpr uint16_t kNoBusIndex = 29;

}  // namespace

// Builds the whole surface but leaves the selection task stopped; startDeviceSelection starts it.
// The index is bits 8 to 11 of the identifier, so an identifier ending in 0x0200 gives index 2.
CMachineControlPanelManager::CMachineControlPanelManager(const CDeviceID& did, const CFrameID& fid,
                                                         CSystemConfig* config)
    : CFrFeatureContainer(did, fid),
      mIndex(uint16_t((did.getIDValue() >> 8) & 0x0Fu)),
      mConfig(config),
      mTransportMode(kPIDDeviceTransportMode, false, 0, 0, 30),
      mLoadedClipPosition(kPIDLoadedClipPosition, false, 0, 0, 30),
      mDisplayedClipPosition(kPIDDisplayedClipPosition, false, 0, 0, 30),
      mClipName(kPIDClipNameDisplay, false, ""),
      mMarkInStatus(kPIDMarkInStatus, false, 0, 0, 2),
      mLoadCueStatus(kPIDLoadCueStatus, false, 0, 0, 4),
      mOffAirAdvance(kPIDOffAirAdvanceStatus, false, false),
      mAutoStart(kPIDAutoStartStatus, false, false),
      mExtDevLoop(kPIDExtDevLoop, false, false),
      mSetDelegate(kPIDSetDelegateStatus, false, false),
      mGangActive(kPIDGangActive, false, false),
      mMultiGangGroup(kPIDMultiGangGroup, true, 0, 0, 0xFFFF),
      mMultiGangTransStatus(kPIDMultiGangTransStatus, true, 0, 0, 0xFFFF),
      mMultiGangAutoCancel(kPIDMultiGangAutoCancel, false, false),
      mEventListActive(kPIDEventListActive, false, false),
      mHandshake(5000),
      mMutex(false, nextMutexName().c_str()) {
    mName = "CMachineControlPanelManager";
    mObjMap.registerEvent(mDID.getIDValue(), this);
    // A parameter added to this list also needs its PID in the destructor's list, or the object
    // map would keep a pointer to a destroyed member.
    for (CParam* p : std::initializer_list<CParam*>{
             &mTransportMode, &mLoadedClipPosition, &mDisplayedClipPosition, &mClipName, &mMarkInStatus,
             &mLoadCueStatus, &mOffAirAdvance, &mAutoStart, &mSetDelegate, &mGangActive, &mMultiGangGroup,
             &mMultiGangTransStatus, &mMultiGangAutoCancel, &mEventListActive})
        mObjMap.registerObj(mDID, p, this);
    // Its sets reach the manager's setAbs, which refuses them.
    mObjMap.registerFeatureObj(mDID, &mExtDevLoop, this);
    mHandshake.mEvent.reset();
    // Created before the mappers because each of them is given the task's pointer.
    mTask.reset(new CDeviceSelectionTask(this, uint8_t(mIndex), kTaskNames[kTaskDeviceSelection],
                                         kTaskPriorities[kTaskDeviceSelection], 1000, 5000, 5000));
    for (uint16_t n = 1; n <= kNumMappers; ++n) {
        // The kind goes in the top byte, the mapper number at bit 12 and the manager index at bit
        // 8. Mapper 6 of the manager with index 2 gets 0x6200 in its low 16 bits.
        const CDeviceID mapperDID((uint32_t(kDIDMachineControlMapper) << 24) | (uint32_t(n) << 12) |
                                  (uint32_t(mIndex) << 8));
        mMappers[n].reset(new CMachineControlMapper(mapperDID, CFrameID(mFrameID, n), mTask.get(), this));
        // mMappers owns the mapper; mChildren holds only a plain pointer for message routing. Both
        // are indexed from 1, so entry 0 stays null.
        mChildren[n] = mMappers[n].get();
    }
    // Groups count from 1: the manager with index 0 starts in group 1.
    write(mMultiGangGroup, uint16_t(mIndex + 1));
    for (uint16_t id = 1; id <= kNumMachines; ++id) setLogicalSrcReleased(id);
}

CMachineControlPanelManager::~CMachineControlPanelManager() {
    // The task's thread calls into the manager: it goes first.
    mTask.reset();
    sManagerCount.fetch_sub(1);
    // The routing pointers are cleared before the mappers they point to are destroyed, so the
    // table never holds a dangling entry.
    for (auto& child : mChildren) child = nullptr;
    for (auto& mapper : mMappers) mapper.reset();
    // The parameters are members and outlive this body, so the object map lets go of them while
    // they still exist.
    for (uint16_t pid : {kPIDDeviceTransportMode, kPIDLoadedClipPosition, kPIDDisplayedClipPosition,
                         kPIDClipNameDisplay, kPIDMarkInStatus, kPIDLoadCueStatus, kPIDOffAirAdvanceStatus,
                         kPIDAutoStartStatus, kPIDExtDevLoop, kPIDSetDelegateStatus, kPIDGangActive,
                         kPIDMultiGangGroup, kPIDMultiGangTransStatus, kPIDMultiGangAutoCancel, kPIDEventListActive})
        mObjMap.unregisterObj(pid, mDID);
    mObjMap.unregisterEvent(mDID.getIDValue());
}

// Does nothing when the task already runs. The result is true in either case and does not tell
// whether the task has come up.
bool CMachineControlPanelManager::startDeviceSelection() {
    if (!mTask->isRunning()) {
        // The handshake object is reused for each start, so its event and done flag are cleared
        // first; what an earlier run left behind must not count as this run's answer.
        mHandshake.mEvent.reset();
        mHandshake.mDone = false;
        mTask->startWithHandshake(&mHandshake);
    }
    return true;
}

bool CMachineControlPanelManager::stopDeviceSelection() {
    if (!mTask->isRunning()) return true;
    const bool stopped = mTask->stopAndWait();
    // The join stands on the left of the && so that it is tried even when stopAndWait failed. With
    // the operands swapped, a failed stop would skip the join.
    return mTask->joinOrReport(mTask->getStopTimeout()) && stopped;
}

// Answers null for 0 and for numbers above 7, so callers test the result instead of checking the
// number first.
CMachineControlMapper* CMachineControlPanelManager::getMapper(uint16_t n) const {
    return n >= 1 && n <= kNumMappers ? mMappers[n].get() : nullptr;
}

// ---- messages ----

uint32_t CMachineControlPanelManager::deliver(CFrameMsg& msg) {
    // The child count is 8, not 7, because the table includes its empty entry 0.
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mChildren, kNumMappers + 1,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

// The first switch answers by operation type, and only kIOCOpTypeOpActionCustom goes on to the
// second one, which picks by custom action number. Replies are written back into the message:
// objects found go into its result fields, flags into its arguments.
uint32_t CMachineControlPanelManager::processMsg(CFrameMsg& msg) {
    switch (msg.mOpType) {
        case kIOCOpTypeRegister:
            return processRegister(msg);
        case kIOCOpTypeSetParam:
            return setParamValue(msg);
        case kIOCOpTypeSetList:
            return setListValue(msg);
        case kIOCOpTypeGetParamObject:
            msg.mResultParam = mObjMap.getAppParamObject(msg.mPID, msg.mTargetDID.getIDValue(), uint32_t(msg.mCPID));
            return msg.mResultParam ? kIOCSuccess : kIOCFail;
        case kIOCOpTypeGetListObject:
            msg.mResultList =
                mObjMap.findList(int32_t(msg.mArg[0]), uint16_t(msg.mArg[2]), msg.mTargetDID, uint32_t(msg.mCPID));
            return msg.mResultList ? kIOCSuccess : kIOCFail;
        case kIOCOpTypeGetEventObject:
            msg.mResultEvent = mObjMap.findEventObj(msg.mTargetDID.getIDValue());
            return msg.mResultEvent ? kIOCSuccess : kIOCFail;
        case kIOCOpTypeEvent:
            // Another manager's event 149 for a machine leaving its group.
            if (msg.mDataType != kMsgDataEventData || !msg.mEventData) return kIOCFail;
            enjoyEvent(msg.mEventData);
            return kIOCSuccess;
        case kIOCOpTypeOpActionCustom:
            break;
        case kIOCOpTypeIOCReadySet:
            return framemsg::kIOCReadyIgnored;
        default:
            return framemsg::reportUnsupportedOpType(getName());
    }
    switch (msg.mCustomAction) {
        case 3: {
            machineControlTypeCheck(msg.mArgType == kTypeU16);
            const uint16_t id = uint16_t(msg.mArg[1]);
            // The pointer is cast only when the data type tag says it is an object pointer. Any
            // other tag gives null, and the message is then handled like action 4, as a loss of
            // the machine.
            auto* machine = msg.mCustomDataType == CFrFeatureSrcMachinePool::kTypeObjectPointer
                                ? static_cast<CLogicalSrcMachine*>(msg.mCustomData)
                                : nullptr;
            if (machine) {
                setLogicalSrcAcquired(id, machine);
            } else {
                // This comes before the release because it looks the machine up in its slot. Once
                // setLogicalSrcReleased has emptied the slot, the gang and mapper clean-up would
                // find nothing to do.
                logicalSourceLost(id);
                setLogicalSrcReleased(id);
            }
            return kIOCSuccess;
        }
        case 4:
            machineControlTypeCheck(msg.mArgType == kTypeU16);
            logicalSourceLost(uint16_t(msg.mArg[1]));
            setLogicalSrcReleased(uint16_t(msg.mArg[1]));
            return kIOCSuccess;
        case 23:
            machineControlTypeCheck(msg.mArgType == kTypeU16);
            selectSourceMachine(uint16_t(msg.mArg[0]));
            return kIOCSuccess;
        case 24:
            clearSourceMachine();
            return kIOCSuccess;
        case 25:
            // The answer replaces argument 0. Action 26 differs: it reads the machine id from
            // argument 0 and answers in argument 1.
            msg.mArg[0] = isDelegateSet() ? 1u : 0u;
            msg.mArgType = kMsgArgTypeBool;
            return kIOCSuccess;
        case 26:
            msg.mArg[1] = isMachineAcquired(uint16_t(msg.mArg[0])) ? 1u : 0u;
            msg.mArgType = kMsgArgTypeBool;
            return kIOCSuccess;
        case 30:
            machineControlTypeCheck(msg.mArgType == kTypeU64);
            // The 64-bit mask travels as two 32-bit halves, low half first: arguments 0 and 1
            // holding 0 and 1 make a mask with only bit 32 set.
            unlinkGangsInMask(uint64_t(msg.mArg[0]) | (uint64_t(msg.mArg[1]) << 32));
            return kIOCSuccess;
        case 32:
            // Argument 0 is the primary, 1 and 2 are the low and high halves of the member mask,
            // and 3 is the mode.
            linkGang(uint16_t(msg.mArg[0]), uint64_t(msg.mArg[1]) | (uint64_t(msg.mArg[2]) << 32),
                     uint16_t(msg.mArg[3]));
            return kIOCSuccess;
        default:
            return kIOCFail;
    }
}

uint16_t CMachineControlPanelManager::setAbs(CPISetData* setData) {
    CSyncGuard guard(mMutex, INFINITE);
    if (!setData || setData->getPID() != kPIDOffAirAdvanceStatus) return 0;
    const uint16_t result = mOffAirAdvance.setAbs(setData);
    // The parameter is set directly here, not through write, so the change has to be counted
    // separately. Putting the value back goes through write and counts once more.
    mOffAirAdvance.countChange();
    // Without a current machine no channel takes the value.
    if (mCurrentMachine.load() == 0) write(mOffAirAdvance, false);
    // This is the parameter's own answer to the set, returned even when the value has just been
    // put back to false.
    return result;
}

// Event numbers not listed are ignored. Handlers that need a machine id read it with eventWord and
// drop the event when it is outside 1 to 38.
void CMachineControlPanelManager::enjoyEvent(CpiEventData* event) {
    if (!event) return;
    switch (event->mEventID) {
        case 77: {
            const uint8_t* data = event->getData();
            if (!data) return;
            write(mSetDelegate, data[0] != 0);
            // Switching the delegate on replaces the display with the bus text. Switching it off
            // has mapper 6 redraw its gang display.
            if (mSetDelegate.get())
                showDelegatedBus();
            else
                refreshMapperGangDisplay(kSourceMapper);
            return;
        }
        case 81:
            removePanelGangMembers(kAllMachines);
            return;
        case 104: {
            const uint16_t id = eventWord(*event);
            if (!isMachine(id)) return;
            CSyncGuard guard(mMutex, INFINITE);
            toggleSourceGangSelect(id);
            return;
        }
        case 106:
            for (uint16_t id = 1; id <= kNumMachines; ++id) {
                // The mutex is taken afresh for each machine, so other threads can get in between
                // two of them instead of waiting for the whole sweep.
                CSyncGuard guard(mMutex, INFINITE);
                if (CLogicalSrcMachine* machine = getAcquiredMachine(id)) machine->resetEMemLevel();
            }
            return;
        case 147:
            multiGangPlayOrStop();
            return;
        case 148:
            multiGangLoad();
            return;
        case 149: {
            const uint16_t id = eventWord(*event);
            if (!isMachine(id)) return;
            toggleMultiGang(id);
            return;
        }
        case 150:
            removeMultiGangMembers(kAllMachines);
            return;
        default:
            return;
    }
}

// ---- acquired machines ----

CLogicalSrcMachine* CMachineControlPanelManager::getAcquiredMachine(uint16_t id) const {
    return isMachine(id) ? mMachines[id].load() : nullptr;
}

bool CMachineControlPanelManager::isMachineAcquired(uint16_t id) const { return getAcquiredMachine(id) != nullptr; }

// Each link may be absent: no machine in the slot, no channel, no such parameter, or one that is
// not a CParamBool. All of these count as not enabled.
bool CMachineControlPanelManager::isGangEnabled(uint16_t id) const {
    CLogicalSrcMachine* machine = getAcquiredMachine(id);
    CLogicalChannelControl* channel = machine ? machine->getChannel() : nullptr;
    auto* enable = channel ? dynamic_cast<CParamBool*>(channel->findParam(kPIDExtDevGangEnable)) : nullptr;
    return enable && enable->get();
}

void CMachineControlPanelManager::setLogicalSrcAcquired(uint16_t id, CLogicalSrcMachine* machine) {
    CSyncGuard guard(mMutex, INFINITE);
    // The machine already in the slot is detached first. When the same machine is acquired again,
    // detaching it afterwards would cut the links just made.
    if (CLogicalSrcMachine* old = getAcquiredMachine(id)) {
        if (CSourceMachineBase* physical = old->getPhysicalMachine()) physical->setStatusListener(nullptr);
        old->setPanelManager(nullptr);
    }
    if (!isMachine(id) || !machine) return;
    mMachines[id].store(machine);
    machine->setPanelManager(this);
    if (CSourceMachineBase* physical = machine->getPhysicalMachine()) physical->setStatusListener(this);
    const uint16_t source = machine->getSourceID();
    CMachineSourceStatus* status = mSourceStatus.load();
    // A source outside 1 to 146 is skipped, as is the whole step while no status receiver is
    // installed.
    if (status && source >= 1 && source <= kHighestSource) status->setGangSelectStatus(source, kNotInTheGang);
}

uint32_t CMachineControlPanelManager::sourceRelease(uint16_t source) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = kSourceReleased;
    // The target has the source kind in its top byte and the source number in the low bits: source
    // 146 ends in 0x92.
    msg.mTargetDID = CDeviceID((uint32_t(kDIDSource) << 24) | source);
    return send(msg);
}

// Stamps this manager as the sender and prefers the router that was set over the resource manager.
// With neither present, the caller gets kIOCTargetNotResolved.
uint32_t CMachineControlPanelManager::send(CFrameMsg& msg) {
    msg.mSenderDID = mDID;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    CMsgDeliveryIface* router = mRouter.load();
    if (!router) router = ResourceMgr::instance();
    return router ? router->deliver(msg) : uint32_t(kIOCTargetNotResolved);
}

// The machine's stop reaches the mappers, which take their selection mutex:
// it is reported without the manager's own, which comes after theirs.
void CMachineControlPanelManager::setLogicalSrcReleased(uint16_t id) {
    const Lookup l = lookUp(id);
    if (!l.machine) return;
    if (l.source != 0) {
        // Sent only when the machine feeds a source. A failed delivery is printed and the release
        // goes on, so the slot does not stay occupied because of it.
        const uint32_t result = sourceRelease(l.source);
        if (result != kIOCSuccess)
            std::cout << "Error:CMachineControlPanelManager::setLogicalSrcReleased() failed to deliver msg, "
                         "eIOCReturnType = "
                      << result << std::endl;
    }
    l.machine->transportStateChanged(0);
    CSyncGuard guard(mMutex, INFINITE);
    // Taken again or replaced meanwhile: the new entry stays.
    if (getAcquiredMachine(id) != l.machine) return;
    if (CSourceMachineBase* physical = l.machine->getPhysicalMachine())
        if (physical->getStatusListener() == this) physical->setStatusListener(nullptr);
    l.machine->setPanelManager(nullptr);
    mMachines[id].store(nullptr);
}

// Machine and source are read under one hold of the mutex, so they belong together. For an id that
// is not acquired the result is a null machine and source 0.
CMachineControlPanelManager::Lookup CMachineControlPanelManager::lookUp(uint16_t id) {
    CSyncGuard guard(mMutex, INFINITE);
    Lookup l;
    l.machine = getAcquiredMachine(id);
    if (l.machine) l.source = l.machine->getSourceID();
    return l;
}

// Undoes what depends on the machine but leaves its slot filled; callers go on to
// setLogicalSrcReleased. The result is true even when nothing was acquired.
bool CMachineControlPanelManager::logicalSourceLost(uint16_t id) {
    const Lookup l = lookUp(id);
    if (!l.machine) return true;
    if (l.machine->getGangSelect()) removeFromPanelGang(id);
    l.machine->resetEMemLevel();
    if (l.source != 0) transportModeChanged(id, 0);
    CMachineControlMapper* mapper = getMapper(kSourceMapper);
    // Only mapper 6 is made to let go here, and only when it holds this very machine.
    if (mapper && mapper->getCurrentDevice() == id) {
        CSyncGuard selection(mapper->getSelectionMutex(), INFINITE);
        mapper->releaseMachine();
        // While the panel gang still has members the surface keeps showing it, so the status is
        // cleared only once the gang is empty.
        if (isPanelGangEmpty()) clearStatus();
    }
    return true;
}

// ---- device selection ----

// The mapper's selection mutex is held throughout, the manager's own only
// for its lookups: the mappers' updates that the refresh sets off take the
// selection mutex, and a panel event holds it while it waits for the
// manager's.
bool CMachineControlPanelManager::selectDevice(uint16_t id, uint16_t mapperNumber) {
    CMachineControlMapper* mapper = getMapper(mapperNumber);
    if (!mapper) return true;
    CSyncGuard selection(mapper->getSelectionMutex(), INFINITE);
    // The old machine is let go before the new one is looked up, so the mapper holds nothing when
    // the new one turns out to be missing or without an active channel.
    mapper->releaseMachine();
    CLogicalSrcMachine* machine = lookUp(id).machine;
    if (machine && machine->getActiveChannel()) {
        mapper->acquireMachineAndNotify(id, machine);
        // Shown at once: a stopped machine reports nothing by itself.
        mapper->clearStatus();
        mapper->refreshFromMachine();
        if (isMapperInPanelGang(mapperNumber)) {
            showOnMapper(mapperNumber, "GANG CONTROL", 0);
            updatePanelGangStatus();
        }
    } else if (machine) {
        // Acquired but without an active channel: the mapper takes nothing and its display is
        // cleared, except on mapper 6 while the gang has members to show.
        if (!(mapperNumber == kSourceMapper && !isPanelGangEmpty())) mapper->clearStatus();
    } else {
        CSyncGuard guard(mMutex, INFINITE);
        showNotAcquired();
    }
    return true;
}

bool CMachineControlPanelManager::deselectDevice(uint16_t mapperNumber) {
    CMachineControlMapper* mapper = getMapper(mapperNumber);
    if (!mapper) return true;
    CSyncGuard selection(mapper->getSelectionMutex(), INFINITE);
    // Noted before the release, because the choice below depends on whether the mapper had a
    // device when the call came in.
    const bool held = mapper->getCurrentDevice() != 0;
    if (held) mapper->releaseMachine();
    {
        CSyncGuard guard(mMutex, INFINITE);
        if (held) {
            if (isPanelGangEmpty()) {
                clearStatus();
            } else {
                // With gang members left, only these three flags go off; name, positions and mode
                // stay as the gang shows them.
                write(mOffAirAdvance, false);
                write(mAutoStart, false);
                write(mExtDevLoop, false);
            }
        } else {
            if (mSetDelegate.get()) write(mClipName, std::string(" "));
            // The "NOT ACQUIRED" text is blanked once and its flag dropped, so that a later
            // deselect does not wipe a name written since.
            if (mNotAcquiredShown.load() && isPanelGangEmpty() && !mSetDelegate.get()) {
                write(mClipName, std::string(" "));
                mNotAcquiredShown.store(false);
            }
        }
    }
    // Called after the inner block has given up mMutex, with only the selection mutex still held.
    mapper->acquireMachine(0, nullptr);
    return true;
}

void CMachineControlPanelManager::selectSourceMachine(uint16_t n) {
    // 141 - 108 = 33 and 146 - 108 = 38. A value such as 147 passes unchanged; selectDevice then
    // finds no machine for it and goes to showNotAcquired.
    const uint16_t id = n >= 141 && n <= 146 ? uint16_t(n - 108) : n;
    // Only queues the request, so the sender of action 23 gets its answer without waiting for the
    // selection.
    if (CMachineControlMapper* mapper = getMapper(kSourceMapper)) mapper->queueSelectDevice(id);
}

void CMachineControlPanelManager::clearSourceMachine() {
    if (CMachineControlMapper* mapper = getMapper(kSourceMapper)) mapper->queueRelease();
}

// Sets the machine status to neutral values and counts a change for each, even where the value was
// neutral already. The delegate, gang, multi-gang and event list parameters are left alone.
void CMachineControlPanelManager::clearStatus() {
    write(mTransportMode, uint16_t(0));
    write(mLoadedClipPosition, uint16_t(0));
    write(mDisplayedClipPosition, uint16_t(0));
    write(mMarkInStatus, uint16_t(0));
    write(mLoadCueStatus, uint16_t(0));
    write(mClipName, std::string(" "));
    write(mOffAirAdvance, false);
    write(mAutoStart, false);
    write(mExtDevLoop, false);
}

void CMachineControlPanelManager::showNotAcquired() {
    // Gang and delegated bus displays take precedence over this text, so nothing is touched while
    // either is active.
    if (!isPanelGangEmpty() || mSetDelegate.get()) return;
    clearStatus();
    // Written after clearStatus, which sets the name to a blank. The flag set next lets
    // deselectDevice know that the text has to be removed.
    write(mClipName, std::string("NOT ACQUIRED"));
    mNotAcquiredShown.store(true);
}

const char* CMachineControlPanelManager::delegatedBusText(uint32_t did) {
    const uint32_t kind = did >> 24;
    const uint32_t me = did & 0x0Fu;
    const uint32_t unit = (did >> 4) & 0x0Fu;
    uint16_t index = kNoBusIndex;
    // Both limits of 3 keep the index within the 32 texts: the largest is 8 x 3 + 4 + 3 = 31. A
    // keyer with row 1 and unit 2 gives 8 + 0 + 2 = 10, the " M/E 2   K3 " text.
    if ((kind == kDIDMEKeyer || kind == kDIDMEBkgd) && me <= 3 && unit <= 3)
        index = uint16_t(8 * me + (kind == kDIDMEBkgd ? 4 : 0) + unit);
    return kBusTexts[index];
}

void CMachineControlPanelManager::showDelegatedBus() {
    // Cleared first, so that the clearing cannot wipe the bus text shown at the end.
    clearStatus();
    ResourceMgr* rm = ResourceMgr::instance();
    const uint32_t bus = rm ? rm->getActiveMachineControlBus(mDID) : 0;
    showOnMapper(kSourceMapper, delegatedBusText(bus), 0);
}

// ---- status symbols ----

const char* CMachineControlPanelManager::transportModeSymbol(uint16_t mode) { return symbolFor(kModeSymbols, mode); }

// Any odd value counts as playing.
const char* CMachineControlPanelManager::machineStateSymbol(uint16_t bits) {
    // Bits 5 become 1 and show ">", while 4 keeps its own row. An even mix such as 6 matches no
    // row and shows "?".
    return symbolFor(kStateSymbols, (bits & 1u) ? uint16_t(1) : bits);
}
