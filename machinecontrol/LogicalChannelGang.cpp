// The channel's side of a gang: whether it is a primary or a member, how a
// transport command reaches every machine of the gang (a barrier, then one
// event per machine, all released in one pass of the event task), and the
// primary's bookkeeping of its members and of a server that gangs its own
// channels by a gang id.
#include <cstdio>
#include <iostream>

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/SourceMachineBase.h"
#include "nv/PISetData.h"

namespace {

// The gang role kept in the cue data is a single number: 0 for no gang, 0xFFFF for a primary, and
// for a member the machine number of its primary, so a member of machine 3's gang holds 3.
constexpr uint16_t kNotGanged = 0;
constexpr uint16_t kGangPrimary = 0xFFFF;
constexpr uint32_t kSetNotEmpty = 5;
constexpr uint16_t kHighestServerIndex = 16;
constexpr int16_t kActionForMembers = 6;
constexpr int16_t kActionToPrimary = 7;
constexpr int16_t kActionGangEnable = 31;
constexpr int16_t kActionJoin = 28;
constexpr int16_t kActionLeave = 29;
constexpr int16_t kActionCueGang = 34;

bool isMachine(uint32_t n) { return n >= 1 && n <= CFrFeatureSrcMachinePool::kNumMachines; }
// Machine 1 is bit 0 and machine 33 is bit 32. The number must be at least 1, since 0 would shift
// by a negative count.
uint64_t machineBit(uint16_t n) { return uint64_t(1) << (n - 1); }
// Index 3 gives 4. An index of 0 or above 16 gives no bit, so adding or clearing it leaves a mask
// as it was.
uint16_t indexBit(uint16_t index) {
    return index >= 1 && index <= kHighestServerIndex ? uint16_t(1u << (index - 1)) : uint16_t(0);
}

}  // namespace

// A primary answers from its own enable flag. A member's own flag is not looked at: the manager is
// asked about its primary instead.
bool CLogicalChannelControl::isGanged() {
    const uint16_t role = mCueData ? mCueData->getPrimaryGangDevice() : kNotGanged;
    if (role == kGangPrimary) return mExtDevGangEnable.get();
    if (!isMachine(role)) return false;
    CMachineControlPanelManager* manager = panelManager();
    return manager && manager->isGangEnabled(role);
}

namespace {

// A custom action carrying a machine event to machine n.
uint32_t deliverGangEvent(ResourceMgr* rm, const CDeviceID& sender, int16_t action, uint16_t n, MachineEvent& e) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = action;
    msg.mTargetDID = CDeviceID(kDIDMachine, 2, n, 0);
    msg.mSenderDID = sender;
    // The message holds the address of the caller's event, so the event must stay alive until
    // deliver returns.
    msg.mCustomData = &e;
    msg.mCustomDataType = MachineEvent::kMsgDataType;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    return rm ? rm->deliver(msg) : uint32_t(kIOCTargetNotResolved);
}

}  // namespace

// A member does nothing to its own machine here: it forwards the event to its primary and returns.
// The primary queues the barrier, then its own part, and last sends the event on for the members.
// A channel with no gang role returns without sending.
void CLogicalChannelControl::sendGangCommand(uint32_t kind, uint32_t value1, uint32_t value2, uint8_t flag) {
    MachineEvent e(kind, 0);
    switch (kind) {
        case MachineEvent::kVarPlay:
        case MachineEvent::kShuttle: e.value2 = value2; break;
        case MachineEvent::kCue:
        case MachineEvent::kSetRecordDuration: e.value1 = value1; break;
        case MachineEvent::kSetLoopMode: e.flag = flag; break;
        default: break;
    }
    const uint16_t role = mCueData ? mCueData->getPrimaryGangDevice() : kNotGanged;
    if (role != kGangPrimary) {
        if (isMachine(role)) deliverGangEvent(resources(), mDID, kActionToPrimary, role, e);
        return;
    }
    MachineEvent barrier(MachineEvent::kBarrier, 0);
    // The member count leaves out the primary, hence the one more: with two members the barrier
    // expects three events. It has to be queued ahead of the events it counts.
    barrier.value3 = uint16_t(mGangMemberCount.load() + 1);
    if (ResourceMgr* rm = resources()) rm->queueMachineCtrlEvent(barrier, mDID);
    // The primary's own part is one event too, with or without a device.
    if (!getDevice() && kind != MachineEvent::kMarkIn && kind != MachineEvent::kMarkOut) {
        queueNoDeviceEvent();
    } else {
        switch (kind) {
            case MachineEvent::kPlay:
            case MachineEvent::kStop:
            case MachineEvent::kFastForward:
            case MachineEvent::kRewind:
            case MachineEvent::kJogForward:
            case MachineEvent::kJogReverse:
            case MachineEvent::kRecord: queueMachineEvent(kind); break;
            case MachineEvent::kVarPlay:
            case MachineEvent::kShuttle:
            case MachineEvent::kCue:
            case MachineEvent::kSetRecordDuration:
            case MachineEvent::kSetLoopMode: {
                // Queued from a copy, so that e reaches the members' message below unchanged.
                MachineEvent own = e;
                queue(own);
                break;
            }
            case MachineEvent::kMarkIn: setMarkInHere(); break;
            case MachineEvent::kMarkOut: setMarkOutHere(); break;
            case MachineEvent::kCueToMarkIn: cueGangMember(); break;
            default: break;
        }
    }
    // Sent once, to the primary's own machine number, and not to the members one by one.
    deliverGangEvent(resources(), mDID, kActionForMembers, mMachineNumber, e);
}

// The member's end of a gang command. The kind comes from the argument and the values from the
// primary's event, while the new event carries this channel's own machine number.
void CLogicalChannelControl::executeGangCommand(uint32_t kind, const MachineEvent& event) {
    // The two range tests rest on the order of the enumerators in MachineEvent: a kind inserted
    // between their bounds would count as handled here.
    const bool handled = (kind >= MachineEvent::kPlay && kind <= MachineEvent::kShuttle) ||
                         kind == MachineEvent::kStop ||
                         (kind >= MachineEvent::kFastForward && kind <= MachineEvent::kMarkOut) ||
                         kind == MachineEvent::kCue || kind == MachineEvent::kCueToMarkIn ||
                         kind == MachineEvent::kSetLoopMode;
    if (!handled) {
        std::cout << "Machine Control gang event " << kind << " not processed for device " << mMachineNumber
                  << std::endl;
        return;
    }
    // The primary's barrier counts this member's event: without a device
    // it is the no-device one, or the suite's queue would wait for ever.
    if (!getDevice()) return queueNoDeviceEvent();
    MachineEvent e(kind, mMachineNumber);
    switch (kind) {
        case MachineEvent::kVarPlay:
        case MachineEvent::kShuttle: e.value2 = event.value2; break;
        case MachineEvent::kCue: e.value1 = event.value1; break;
        case MachineEvent::kSetLoopMode: e.flag = event.flag; break;
        // Returns at once, because cueGangMember queues its own event and falling through would
        // add a second cue.
        case MachineEvent::kCueToMarkIn: return cueGangMember();
        default: break;
    }
    queue(e);
    if (kind == MachineEvent::kMarkIn) setMarkInHere();
    if (kind == MachineEvent::kMarkOut) setMarkOutHere();
}

// Each machine cues to its own mark-in, then presets its own out point.
void CLogicalChannelControl::cueGangMember() {
    uint32_t in = mCueData ? mCueData->getMarkInPoint() : 0;
    const uint32_t out = mCueData ? mCueData->getMarkOutPoint() : 0;
    // While the event list is active, the mark-in of the loaded clip's entry replaces the one in
    // the cue data. If the clip is not in the list, the cue data's value stands. The out point
    // comes from the cue data either way.
    if (mEventListActive.get()) {
        uint32_t loaded = 0;
        if (getLoadedEventMarkIn(loaded)) in = loaded;
    }
    if (!getDevice()) return queueNoDeviceEvent();
    MachineEvent e(MachineEvent::kCueToMarkIn, mMachineNumber);
    e.value1 = in;
    queue(e);
    if (out != 0) presetOutPoint(out);
}

void CLogicalChannelControl::sendGangEnable(uint16_t machine, bool on) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = kActionGangEnable;
    msg.mTargetDID = CDeviceID(kDIDMachine, 2, machine, 0);
    msg.mSenderDID = mDID;
    msg.mArg[0] = on ? 1u : 0u;
    msg.mArgType = kMsgArgTypeBool;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    if (ResourceMgr* rm = resources()) rm->deliver(msg);
}

// Keeps the enable flag and the server's gang id in step. A channel that is not a primary cannot
// hold the flag, so it is cleared again. For a primary whose server gangs its own channels,
// enabling sets the id and disabling gives it back.
void CLogicalChannelControl::applyGangEnable(bool enable) {
    std::lock_guard<std::recursive_mutex> guard(mGangLock);
    write(mExtDevGangEnable, enable);
    const bool primary = mCueData && mCueData->getPrimaryGangDevice() == kGangPrimary;
    if (!primary) {
        write(mExtDevGangEnable, false);
        return;
    }
    const auto releaseId = [this] {
        const uint16_t id = mCueData->getServerGangId();
        releaseGangSlot(id);
        mCueData->setServerGangId(0);
        setGangId(0);
    };
    if (enable && mServerGang.load()) {
        // The mask of server channels serves as the gang id: indexes 1 and 3 give 1 + 4 = 5.
        const uint16_t mask = mServerChannelMask.load();
        mCueData->setServerGangId(mask);
        setGangId(mask);
        const auto device = deviceRef();
        // The server's gang stands if the mask has a channel in it and the device reports server
        // ganging. Otherwise the mode is switched off, which also clears the id just set.
        // setServerGangMode takes mGangLock again, which the recursive mutex allows.
        if (mask != 0 && device && device->queryServerGanging() != 0) return;
        setServerGangMode(false);
    } else if (mCueData->getServerGangId() != 0) {
        releaseId();
    }
}

void CLogicalChannelControl::setGangEnable(bool on) {
    CPISetData set(kPIDExtDevGangEnable, mDID.getIDValue(), kSetCmdAbs, true);
    set.setBool(on);
    setAbs(&set);
}

void CLogicalChannelControl::setGangId(uint16_t id) {
    // Without an available device the stored id stays as it was, and a no-device event is queued
    // in place of the id.
    if (!isDeviceAvailable()) return queueNoDeviceEvent();
    queueGangIdEvent(id);
    if (mCueData) mCueData->setServerGangId(id);
}

void CLogicalChannelControl::setServerGangMode(bool on) {
    std::lock_guard<std::recursive_mutex> guard(mGangLock);
    // While a gang formed without server ganging has two or more members, the mode cannot be
    // switched on.
    if (mGangMemberCount.load() > 1 && !mServerGang.load()) return;
    if (!on && mServerGang.load() && mCueData && mCueData->getServerGangId() != 0) {
        releaseGangSlot(mCueData->getServerGangId());
        mCueData->setServerGangId(0);
        if (CMachineControlPanelManager* manager = panelManager())
            manager->setGangIdForMembers(mGangMachines.load() & 0xFFFFFFFFu, 0);
    }
    mServerGang.store(on);
}

// Runs on the primary, for a member whose server channel has this index. The first member turns
// the channel into a primary: its own index joins the mask and its own machine joins the set. With
// own index 1 and a first member at 3, the mask goes from 0 to 1 to 5.
void CLogicalChannelControl::addGangMember(uint16_t index) {
    std::lock_guard<std::recursive_mutex> guard(mGangLock);
    if (!mCueData) return;
    // A channel about to become a primary must not stay linked in another gang, so an existing
    // link of its machine is undone before the count changes.
    if (mCueData->getPrimaryGangDevice() != kGangPrimary) {
        CMachineControlPanelManager* manager = panelManager();
        if (manager && manager->anyMemberLinked(machineBit(mMachineNumber))) manager->unlinkGangOf(mMachineNumber);
    }
    mGangMemberCount.store(uint16_t(mGangMemberCount.load() + 1));
    if (mGangMemberCount.load() == 1) {
        mServerChannelMask.store(mServerChannelMask.load() | indexBit(getGangChannelIndex()));
        mCueData->setPrimaryGangDevice(kGangPrimary);
        addToGangSet(mMachineNumber);
    }
    mServerChannelMask.store(mServerChannelMask.load() | indexBit(index));
}

void CLogicalChannelControl::removeGangMember(uint16_t index) {
    std::lock_guard<std::recursive_mutex> guard(mGangLock);
    // The test keeps a removal too many from wrapping the count to 65535.
    if (mGangMemberCount.load() > 0) mGangMemberCount.store(uint16_t(mGangMemberCount.load() - 1));
    mServerChannelMask.store(mServerChannelMask.load() & ~indexBit(index));
    if (mGangMemberCount.load() == 0) {
        if (mServerGang.load()) {
            mServerChannelMask.store(mServerChannelMask.load() & ~indexBit(getGangChannelIndex()));
            // This has to run while the role is still primary, since for another role
            // applyGangEnable returns before giving back the server's gang id. That is why the
            // role is cleared after it.
            applyGangEnable(false);
        }
        if (mCueData) mCueData->setPrimaryGangDevice(kNotGanged);
        removeFromGangSet(mMachineNumber);
        write(mExtDevGangEnable, false);
        setServerGangMode(false);
    } else if (mServerGang.load()) {
        // The id is the channel mask, so an enabled gang sends it again for its smaller size: when
        // index 3 leaves 1, 2 and 3, the id goes from 7 to 3.
        applyGangEnable(mExtDevGangEnable.get());
    }
}

void CLogicalChannelControl::addToGangSet(uint16_t machine) {
    if (!isMachine(machine)) return;
    mGangMachines.store(mGangMachines.load() | machineBit(machine));
    mGangSetKind.store(kSetNotEmpty);
}

void CLogicalChannelControl::removeFromGangSet(uint16_t machine) {
    if (!isMachine(machine)) return;
    mGangMachines.store(mGangMachines.load() & ~machineBit(machine));
    if (mGangMachines.load() == 0) mGangSetKind.store(0);
}

uint16_t CLogicalChannelControl::getGangChannelIndex() {
    return isDeviceAvailable() && mLogicalMachine ? mLogicalMachine->getServerChannelIndex() : 0;
}

void CLogicalChannelControl::updateGangSelectStatus() {
    CMachineControlPanelManager* manager = panelManager();
    write(mGangSelectStatus, manager ? manager->setGangSelect(mMachineNumber, mGangSelectStatus.get()) : uint16_t(0));
}

void CLogicalChannelControl::notifyCueGang(int16_t controlPoint) {
    ResourceMgr* rm = resources();
    if (!rm) return;
    const int suite = rm->getSuiteIndex(uint16_t(controlPoint));
    const int surface = rm->getSurfaceMapID(controlPoint);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = kActionCueGang;
    msg.mTargetDID = CDeviceID(kDIDCue, 0, uint8_t(suite == 1 ? 1 : 0), 0);
    msg.mSenderDID = mDID;
    msg.mArg[0] = mMachineNumber;
    // Surfaces 2 to 5 give 0 to 3, and 6 starts again at 0.
    msg.mArg[1] = uint16_t((surface - 2) % 4);
    // The set is read once, so that both halves sent below belong to the same state. Machine 1 is
    // bit 0 of argument 3, machine 33 is bit 0 of argument 4.
    const uint64_t machines = mGangMachines.load();
    msg.mArg[3] = uint32_t(machines);
    msg.mArg[4] = uint32_t(machines >> 32);
    msg.mArgType = kMsgArgTypeRequest;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    rm->deliver(msg);
}

// A change of role is told to the primaries involved: from 2 to 5, machine 2 gets a leave and then
// machine 5 a join; from 2 to 0 there is just the leave. An unchanged role sends nothing, so a
// primary does not count the same member twice.
void CLogicalChannelControl::setGangRole(uint16_t role, uint16_t mode) {
    (void)mode;
    if (!mCueData) return;
    const uint16_t old = mCueData->getPrimaryGangDevice();
    if (old == role) return;
    mCueData->setPrimaryGangDevice(role);
    ResourceMgr* rm = resources();
    if (!rm) return;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mSenderDID = mDID;
    msg.mResolveTarget = 1;
    msg.mRouteLocal = 1;
    msg.mArgType = kMsgArgTypeRequest;
    const uint16_t index = mLogicalMachine ? mLogicalMachine->getServerChannelIndex() : 0;
    if (isMachine(old)) {
        msg.mCustomAction = kActionLeave;
        msg.mTargetDID = CDeviceID(kDIDMachine, 2, old, 0);
        msg.mArg[0] = mMachineNumber;
        msg.mArg[1] = index;
        rm->deliver(msg);
    }
    if (isMachine(role)) {
        msg.mCustomAction = kActionJoin;
        msg.mTargetDID = CDeviceID(kDIDMachine, 2, role, 0);
        const auto device = deviceRef();
        // The join reuses the leave's message, so arguments 0 and 1 have to be overwritten here.
        msg.mArg[0] = device ? uint32_t(device->queryServerGanging()) : 0u;
        msg.mArg[1] = mMachineNumber;
        msg.mArg[3] = index;
        rm->deliver(msg);
    }
}

namespace {

// With no manager, or no available device, the request is dropped without a no-device event.
template <class Call>
void toManager(CLogicalChannelControl& channel, CMachineControlPanelManager* manager, Call&& call) {
    if (manager && channel.isDeviceAvailable()) call(*manager);
}

}  // namespace

void CLogicalChannelControl::gangMachineLevel(uint64_t mask, uint16_t operation, uint32_t value) {
    toManager(*this, panelManager(),
              [&](CMachineControlPanelManager& m) { m.applyMachineLevel(mask, operation, value); });
}

void CLogicalChannelControl::gangLink(uint16_t primary, uint64_t mask, uint16_t mode) {
    toManager(*this, panelManager(), [&](CMachineControlPanelManager& m) { m.linkGang(primary, mask, mode); });
}

void CLogicalChannelControl::gangUnlink(uint16_t machine) {
    toManager(*this, panelManager(), [&](CMachineControlPanelManager& m) { m.unlinkGangOf(machine); });
}

void CLogicalChannelControl::gangSetId(uint64_t mask, uint16_t gangId) {
    toManager(*this, panelManager(), [&](CMachineControlPanelManager& m) { m.setGangIdForMembers(mask, gangId); });
}
