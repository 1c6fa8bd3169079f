// The manager's side of running machines together: the panel gang that a
// surface works through its primary, the links that make every member's
// channel pass commands to that primary, and the multi-gang group. Every
// operation takes the manager's recursive mutex: panel schedulers, the
// event task and the machines' send tasks call them at the same time. No
// other manager is called while it is held.
#include <cstring>

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/MachineEvent.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"

namespace {

// A channel's gang role is one number: 0 for no gang, 0xFFFF for the primary itself, and otherwise
// the machine number of the primary it follows. Code that reads a role must handle all three
// cases.
constexpr uint16_t kNotGanged = 0;
constexpr uint16_t kGangPrimary = 0xFFFF;
constexpr uint16_t kNotInTheGang = 1;
constexpr uint16_t kInTheGang = 2;
constexpr uint16_t kHighestSource = 146;
constexpr uint32_t kMultiGangAdded = 2;
constexpr uint16_t kLinkMode = 2;
constexpr uint16_t kEventLeaveGroup = 149;
constexpr int16_t kActionGangAcknowledge = 38;
constexpr uint16_t kNumMachines = CMachineControlPanelManager::kNumMachines;

// Machine numbers start at 1, so machine 1 is bit 0 and machine 7 is bit 6 (0x40). The id must be
// at least 1, because 0 would give a negative shift; unchecked numbers go through isMachine first.
constexpr uint64_t bit(uint16_t id) { return uint64_t(1) << (id - 1); }
constexpr bool isMachine(uint32_t id) { return id >= 1 && id <= kNumMachines; }

// A missing channel or missing cue data reads as not ganged, so callers need no null test of their
// own before comparing roles.
uint16_t roleOf(CLogicalChannelControl* channel) {
    CCueData* cue = channel ? channel->getCueData() : nullptr;
    return cue ? cue->getPrimaryGangDevice() : kNotGanged;
}

// Gives null when the channel is null, the parameter is absent or it has another type, so one test
// at the caller covers all three.
template <class P>
P* paramOf(CLogicalChannelControl* channel, uint16_t pid) {
    return channel ? dynamic_cast<P*>(channel->findParam(pid)) : nullptr;
}

// An absent parameter reads as 0, which adds nothing when the status loops OR the results
// together.
uint16_t u16Of(CLogicalChannelControl* channel, uint16_t pid) {
    auto* p = paramOf<CParamUInt16>(channel, pid);
    return p ? p->get() : 0;
}

bool physicalOpen(CLogicalSrcMachine* machine) {
    CSourceMachineBase* p = machine ? machine->getPhysicalMachine() : nullptr;
    return p && p->isOpen();
}

}  // namespace

// ---- the panel gang ----

void CMachineControlPanelManager::addToPanelGang(uint16_t id) {
    CSyncGuard guard(mMutex, INFINITE);
    CLogicalSrcMachine* machine = getAcquiredMachine(id);
    if (!machine) return;
    // The count and the member mask are separate values that must move together: the count decides
    // when the gang starts and ends, while the mask decides who gets linked and who inherits the
    // primary role.
    mPanelGangCount.store(uint16_t(mPanelGangCount.load() + 1));
    mPanelGangMembers.store(mPanelGangMembers.load() | bit(id));
    // The first machine in becomes primary and raises the gang-active parameter. Later ones only
    // join, so selecting 5 and then 2 leaves 5 as primary.
    if (mPanelGangCount.load() == 1) {
        mPanelGangPrimary.store(id);
        CPISetData set(kPIDGangActive, mDID.getIDValue(), kSetCmdAbs, true);
        set.setBool(true);
        mGangActive.setAbs(&set);
        mGangActive.countChange();
    }
    // Must come before the mapper refresh below, because isMapperInPanelGang and
    // updatePanelGangStatus both read this flag from the machine.
    machine->setGangSelect(true);
    if (mPanelGangCount.load() > 1) updatePanelGangStatus();
    for (uint16_t n = 1; n <= kNumMappers; ++n) refreshMapperGangDisplay(n);
    if (CLogicalChannelControl* channel = machine->getActiveChannel()) channel->startPolling();
}

void CMachineControlPanelManager::removeFromPanelGang(uint16_t id) {
    CSyncGuard guard(mMutex, INFINITE);
    CLogicalSrcMachine* machine = getAcquiredMachine(id);
    // The flag check makes a second removal of the same machine harmless; without it the count
    // would drop twice for one member.
    if (!machine || !machine->getGangSelect()) return;
    machine->setGangSelect(false);
    const uint16_t source = machine->getSourceID();
    CMachineSourceStatus* status = mSourceStatus.load();
    // The source number is range-checked because a machine may have no source in 1 to 146, and the
    // status table is addressed by it.
    if (status && source >= 1 && source <= kHighestSource) status->setGangSelectStatus(source, kNotInTheGang);
    if (mPanelGangCount.load() > 0) mPanelGangCount.store(uint16_t(mPanelGangCount.load() - 1));
    mPanelGangMembers.store(mPanelGangMembers.load() & ~bit(id));
    // When the last member goes, endPanelGang runs while mPanelGangPrimary still names the old
    // primary, which it needs to undo the channel links.
    if (mPanelGangCount.load() == 0) {
        endPanelGang();
        return;
    }
    const uint16_t oldPrimary = mPanelGangPrimary.load();
    // The lowest-numbered remaining member inherits the role. With members 2, 5 and 7 and primary
    // 5 leaving, bits 1 and 6 remain and the scan stops at 2.
    if (id == oldPrimary) {
        const uint64_t members = mPanelGangMembers.load();
        uint16_t next = 0;
        for (uint16_t n = 1; n <= kNumMachines && !next; ++n)
            if (members & bit(n)) next = n;
        mPanelGangPrimary.store(next);
    }
    updatePanelGangStatus();
    // Relinks at once only if the old primary's gang was enabled. Otherwise the links can wait
    // until resolveCommandTarget brings them up to date for the next command.
    if (isGangEnabled(oldPrimary)) syncPanelGangLinks();
}

// Mappers are refreshed first, then the gang-active parameter is lowered, then the channels are
// unlinked. The primary's number is cleared last because unlinkGangOf finds the followers through
// it.
void CMachineControlPanelManager::endPanelGang() {
    CSyncGuard guard(mMutex, INFINITE);
    for (uint16_t n = 1; n <= kNumMappers; ++n) refreshMapperGangDisplay(n);
    CPISetData set(kPIDGangActive, mDID.getIDValue(), kSetCmdAbs, true);
    set.setBool(false);
    mGangActive.setAbs(&set);
    mGangActive.countChange();
    const uint16_t primary = mPanelGangPrimary.load();
    if (isGangEnabled(primary)) unlinkGangOf(primary);
    mPanelGangPrimary.store(0);
}

// Mode 2 adds the machine and any other value removes it. The mode comes back unchanged in every
// case, also when the machine is not acquired, so the return value does not tell whether anything
// happened.
uint16_t CMachineControlPanelManager::setGangSelect(uint16_t id, uint16_t mode) {
    CSyncGuard guard(mMutex, INFINITE);
    if (!getAcquiredMachine(id)) return mode;
    if (mode == kInTheGang)
        addToPanelGang(id);
    else
        removeFromPanelGang(id);
    return mode;
}

// Takes members out one at a time through removeFromPanelGang, so the primary role is handed on as
// the gang shrinks and the last removal ends the gang.
void CMachineControlPanelManager::removePanelGangMembers(uint64_t mask) {
    CSyncGuard guard(mMutex, INFINITE);
    for (uint16_t n = 1; n <= kNumMachines; ++n)
        if ((mask & bit(n)) && getAcquiredMachine(n)) removeFromPanelGang(n);
    mPanelGangCount.store(0);
}

// Merges the selected machines' states by OR into the manager's own parameters. Transport modes 1
// and 4 show as 5, so a bit means that at least one member has it. With nobody selected, all three
// values become 0.
void CMachineControlPanelManager::updatePanelGangStatus() {
    CSyncGuard guard(mMutex, INFINITE);
    uint16_t mode = 0, markIn = 0, loadCue = 0;
    for (uint16_t n = 1; n <= kNumMachines; ++n) {
        CLogicalSrcMachine* machine = getAcquiredMachine(n);
        if (!machine || !machine->getGangSelect()) continue;
        CLogicalChannelControl* channel = machine->getChannel();
        if (!channel) continue;
        mode |= u16Of(channel, kPIDDeviceTransportMode);
        if (CCueData* cue = channel->getCueData()) markIn |= cue->getMarkInStatus();
        loadCue |= u16Of(channel, kPIDLoadCueStatus);
    }
    write(mTransportMode, mode);
    write(mMarkInStatus, markIn);
    write(mLoadCueStatus, loadCue);
}

// The source mapper counts as ganged whenever the gang has a member, whatever machine it shows.
// Mappers 1 to 5 count only while their current machine is itself selected; other numbers never
// do.
bool CMachineControlPanelManager::isMapperInPanelGang(uint16_t mapperNumber) const {
    if (isPanelGangEmpty()) return false;
    if (mapperNumber == kSourceMapper) return true;
    if (mapperNumber < 1 || mapperNumber > 5) return false;
    CLogicalSrcMachine* machine = mMappers[mapperNumber]->getCurrentMachine();
    return machine && machine->getGangSelect();
}

// Picks the machine that a panel command should act on. For a ganged mapper the id is ignored and
// the primary is returned, after the links are synced so that the command finds the current
// members. Null comes back if the target is not acquired.
CLogicalSrcMachine* CMachineControlPanelManager::resolveCommandTarget(uint16_t id, uint16_t mapper) {
    CSyncGuard guard(mMutex, INFINITE);
    uint16_t target = id;
    if (isMapperInPanelGang(mapper)) {
        syncPanelGangLinks();
        target = mPanelGangPrimary.load();
    }
    return getAcquiredMachine(target);
}

void CMachineControlPanelManager::syncPanelGangLinks() {
    CSyncGuard guard(mMutex, INFINITE);
    const uint16_t primary = mPanelGangPrimary.load();
    CLogicalSrcMachine* p = getAcquiredMachine(primary);
    if (!p) return;
    CLogicalChannelControl* pc = p->getChannel();
    const uint64_t members = mPanelGangMembers.load();
    // Links are rebuilt only when the primary's role or its recorded member mask differs from the
    // panel's mask, so repeated commands to an unchanged gang leave the channels' roles alone.
    const bool linked = pc && roleOf(pc) == kGangPrimary && pc->getGangMachines() == members;
    if (!linked) {
        for (uint16_t n = 1; n <= kNumMachines; ++n) {
            CLogicalSrcMachine* machine = getAcquiredMachine(n);
            CLogicalChannelControl* channel = machine ? machine->getChannel() : nullptr;
            if (!channel) continue;
            // Members other than the primary are pointed at it, and a channel that still follows
            // this primary without being a member is released. With primary 2 and mask {2, 7}, a
            // channel 5 whose role is 2 goes back to 0. The primary's own role is 0xFFFF, so
            // neither branch touches it.
            if (n != primary && (members & bit(n)))
                channel->setGangRole(primary, kLinkMode);
            else if (roleOf(channel) == primary)
                channel->setGangRole(kNotGanged, kLinkMode);
        }
    }
    // The role is read again here because the loop above may have changed it; enabling applies
    // only to a channel that now reads as primary.
    if (pc && roleOf(pc) == kGangPrimary) pc->setGangEnable(true);
}

void CMachineControlPanelManager::refreshMapperGangDisplay(uint16_t mapperNumber) {
    CMachineControlMapper* mapper = getMapper(mapperNumber);
    if (!mapper) return;
    // The status is cleared even when the mapper is not in the gang, which is how the gang text
    // disappears once its machine leaves.
    mapper->clearStatus();
    if (isMapperInPanelGang(mapperNumber)) {
        showOnMapper(mapperNumber, "GANG CONTROL", 0);
        updatePanelGangStatus();
    }
}

// The source is the configuration's lowest for the machine, not the one
// the machine was last given: a machine may feed several sources.
void CMachineControlPanelManager::toggleSourceGangSelect(uint16_t id) {
    CSyncGuard guard(mMutex, INFINITE);
    CLogicalSrcMachine* machine = getAcquiredMachine(id);
    CMachineSourceStatus* status = mSourceStatus.load();
    if (!machine || !status) return;
    const uint16_t source = status->findSourceOfMachine(id);
    if (source < 1 || source > kHighestSource) return;
    const uint16_t old = status->getGangSelectStatus(source);
    // Only the values 1 and 2 can be toggled. Any other status leaves the source, the channel and
    // the gang untouched.
    if (old != kNotInTheGang && old != kInTheGang) return;
    const uint16_t now = old == kNotInTheGang ? kInTheGang : kNotInTheGang;
    status->setGangSelectStatus(source, now);
    // The channel's copy of the status is written only while the physical machine is open, but the
    // gang membership below changes either way.
    if (physicalOpen(machine))
        if (auto* select = paramOf<CParamUInt16>(machine->getChannel(), kPIDGangSelectStatus)) {
            select->set(now);
            select->countChange();
        }
    if (now == kInTheGang)
        addToPanelGang(id);
    else
        removeFromPanelGang(id);
}

// Puts a barrier event carrying the count into the machine control queue, addressed to this
// manager. Without a resource manager nothing is queued.
void CMachineControlPanelManager::queueGangBarrier(uint16_t count) {
    MachineEvent barrier(MachineEvent::kBarrier, 0);
    barrier.value3 = count;
    if (ResourceMgr* rm = ResourceMgr::instance()) rm->queueMachineCtrlEvent(barrier, mDID);
}

// ---- channel links ----

void CMachineControlPanelManager::linkGang(uint16_t primary, uint64_t members, uint16_t mode) {
    CSyncGuard guard(mMutex, INFINITE);
    CLogicalSrcMachine* p = getAcquiredMachine(primary);
    if (!p) return;
    CLogicalChannelControl* pc = p->getChannel();
    const bool linked = pc && roleOf(pc) == kGangPrimary && pc->getGangMachines() == members;
    if (!linked) {
        // Every gang that a new member belongs to is dissolved first, including followers outside
        // the new mask. If 3 follows 1 together with 4 and the new mask is {2, 3}, then 4 is
        // released as well.
        unlinkGangsInMask(members);
        for (uint16_t n = 1; n <= kNumMachines; ++n) {
            if (n == primary || !(members & bit(n))) continue;
            CLogicalSrcMachine* machine = getAcquiredMachine(n);
            if (CLogicalChannelControl* channel = machine ? machine->getChannel() : nullptr)
                channel->setGangRole(primary, mode);
        }
    }
    if (members != 0 && pc) pc->setGangEnable(true);
}

// Accepts either the primary or a follower. A follower's role leads to its primary, whose member
// mask then names the channels to release, so the whole gang comes apart whichever machine was
// given. Role 0 fails isMachine and ends the call.
void CMachineControlPanelManager::unlinkGangOf(uint16_t id) {
    CSyncGuard guard(mMutex, INFINITE);
    CLogicalSrcMachine* machine = getAcquiredMachine(id);
    CLogicalChannelControl* channel = machine ? machine->getChannel() : nullptr;
    if (!channel) return;
    uint16_t p = roleOf(channel);
    if (p == kGangPrimary) p = id;
    if (!isMachine(p)) return;
    CLogicalSrcMachine* primary = getAcquiredMachine(p);
    CLogicalChannelControl* pc = primary ? primary->getChannel() : nullptr;
    if (!pc) return;
    // The mask is copied before the loop, so role changes made inside it cannot alter which
    // members are visited.
    const uint64_t members = pc->getGangMachines();
    for (uint16_t n = 1; n <= kNumMachines; ++n) {
        if (n == p || !(members & bit(n))) continue;
        CLogicalSrcMachine* member = getAcquiredMachine(n);
        if (CLogicalChannelControl* mc = member ? member->getChannel() : nullptr) mc->setGangRole(kNotGanged, 0);
    }
}

void CMachineControlPanelManager::unlinkGangsInMask(uint64_t mask) {
    CSyncGuard guard(mMutex, INFINITE);
    for (uint16_t n = 1; n <= kNumMachines; ++n)
        if ((mask & bit(n)) && getAcquiredMachine(n)) unlinkGangOf(n);
}

bool CMachineControlPanelManager::anyMemberLinked(uint64_t mask) {
    for (uint16_t n = 1; n <= kNumMachines; ++n) {
        if (!(mask & bit(n))) continue;
        // The lock is taken anew for each machine, so other threads can get in between steps and
        // the result is not one snapshot of the whole mask.
        CSyncGuard guard(mMutex, INFINITE);
        CLogicalSrcMachine* machine = getAcquiredMachine(n);
        if (!machine) continue;
        uint16_t p = roleOf(machine->getChannel());
        // A primary stands for itself; a follower is judged by whether its primary still holds a
        // role.
        if (p == kGangPrimary) p = n;
        if (!isMachine(p)) continue;
        CLogicalSrcMachine* primary = getAcquiredMachine(p);
        if (primary && roleOf(primary->getChannel()) != kNotGanged) return true;
    }
    return false;
}

// Followers are found by their role rather than by a member mask. The primary has role 0xFFFF, so
// it does not get its own event back.
void CMachineControlPanelManager::forwardGangEvent(uint16_t primary, uint32_t kind, const MachineEvent& event) {
    CSyncGuard guard(mMutex, INFINITE);
    for (uint16_t n = 1; n <= kNumMachines; ++n) {
        CLogicalSrcMachine* machine = getAcquiredMachine(n);
        CLogicalChannelControl* channel = machine ? machine->getChannel() : nullptr;
        if (channel && roleOf(channel) == primary) channel->executeGangCommand(kind, event);
    }
}

// Stores the id in the cue data and also queues it as an event on the channel. Machines that are
// not open are skipped and keep their former id.
void CMachineControlPanelManager::setGangIdForMembers(uint64_t mask, uint16_t gangId) {
    CSyncGuard guard(mMutex, INFINITE);
    for (uint16_t n = 1; n <= kNumMachines; ++n) {
        if (!(mask & bit(n))) continue;
        CLogicalSrcMachine* machine = getAcquiredMachine(n);
        CLogicalChannelControl* channel = machine ? machine->getChannel() : nullptr;
        if (!channel || !physicalOpen(machine)) continue;
        if (CCueData* cue = channel->getCueData()) cue->setServerGangId(gangId);
        channel->queueGangIdEvent(gangId);
    }
}

// ---- multi-gang ----

uint16_t CMachineControlPanelManager::channelGroup(CLogicalSrcMachine* machine) const {
    if (!physicalOpen(machine)) return 0;
    return u16Of(machine->getChannel(), kPIDMultiGangGroup);
}

// The caller must hold the mutex, since this method takes none. The first member becomes primary.
// The group number is written to the channel even for an existing member, which restores it if the
// machine was closed when it first joined.
void CMachineControlPanelManager::addToMultiGangLocked(uint16_t id) {
    CLogicalSrcMachine* machine = getAcquiredMachine(id);
    if (!machine) return;
    if (!(mMultiGang.members.load() & bit(id))) {
        mMultiGang.members.store(mMultiGang.members.load() | bit(id));
        mMultiGang.state.store(kMultiGangAdded);
        if (mMultiGang.primary.load() == 0) mMultiGang.primary.store(id);
    }
    if (physicalOpen(machine))
        if (auto* group = paramOf<CParamUInt16>(machine->getChannel(), kPIDMultiGangGroup)) {
            group->set(mMultiGangGroup.get());
            group->countChange();
        }
    updateMultiGangTransStatus();
}

// The old group's manager takes the machine out while the channel still
// names that group; this manager's mutex is not held meanwhile.
void CMachineControlPanelManager::addToMultiGang(uint16_t id) {
    uint16_t other = 0;
    {
        CSyncGuard guard(mMutex, INFINITE);
        CLogicalSrcMachine* machine = getAcquiredMachine(id);
        if (!machine) return;
        const uint16_t g = channelGroup(machine);
        if (g != 0 && g != mMultiGangGroup.get()) other = g;
    }
    // This has to happen before the channel gets the new number: removeFromMultiGang in the old
    // manager ignores a machine whose channel no longer names its group.
    if (other) notifyOtherGang(id, other);
    CSyncGuard guard(mMutex, INFINITE);
    addToMultiGangLocked(id);
}

void CMachineControlPanelManager::removeFromMultiGang(uint16_t id) {
    CSyncGuard guard(mMutex, INFINITE);
    CLogicalSrcMachine* machine = getAcquiredMachine(id);
    // The channel's group number decides, not the member mask, so a closed machine, which reads as
    // group 0, is not removed from a numbered group.
    if (!machine || channelGroup(machine) != mMultiGangGroup.get()) return;
    if (auto* group = paramOf<CParamUInt16>(machine->getChannel(), kPIDMultiGangGroup)) {
        group->set(0);
        group->countChange();
    }
    const uint64_t members = mMultiGang.members.load() & ~bit(id);
    mMultiGang.members.store(members);
    // An empty group resets its state and primary. Otherwise a departing primary is replaced by
    // the lowest member left: from {3, 6} with primary 3, machine 6 takes over.
    if (members == 0) {
        mMultiGang.state.store(0);
        mMultiGang.primary.store(0);
    } else if (mMultiGang.primary.load() == id) {
        for (uint16_t n = 1; n <= kNumMachines; ++n)
            if (members & bit(n)) {
                mMultiGang.primary.store(n);
                break;
            }
    }
    updateMultiGangTransStatus();
}

void CMachineControlPanelManager::removeMultiGangMembers(uint64_t mask) {
    CSyncGuard guard(mMutex, INFINITE);
    for (uint16_t n = 1; n <= kNumMachines; ++n) {
        if (!(mask & bit(n))) continue;
        CLogicalSrcMachine* machine = getAcquiredMachine(n);
        if (machine && channelGroup(machine) == mMultiGangGroup.get()) removeFromMultiGang(n);
    }
}

// The scope releases the lock before addToMultiGang. As the mutex is recursive, an outer hold here
// would still be in force while that method notifies another manager.
void CMachineControlPanelManager::toggleMultiGang(uint16_t id) {
    {
        CSyncGuard guard(mMutex, INFINITE);
        CLogicalSrcMachine* machine = getAcquiredMachine(id);
        if (!machine) return;
        if (channelGroup(machine) == mMultiGangGroup.get()) {
            removeFromMultiGang(id);
            return;
        }
    }
    addToMultiGang(id);
}

void CMachineControlPanelManager::applyMachineLevel(uint64_t mask, uint16_t operation, uint32_t value) {
    // Operations other than 1, 2 and 3 are dropped before the lock is taken.
    if (operation < 1 || operation > 3) return;
    CSyncGuard guard(mMutex, INFINITE);
    for (uint16_t n = 1; n <= kNumMachines; ++n)
        if (mask & bit(n))
            if (CLogicalSrcMachine* machine = getAcquiredMachine(n)) machine->machineLevelOperation(operation, value);
}

void CMachineControlPanelManager::acknowledgeGangToCue(uint16_t primary) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = kActionGangAcknowledge;
    // Two neighbouring managers share one cue target: indexes 0 and 1 address 0, indexes 2 and 3
    // address 1.
    msg.mTargetDID = CDeviceID(kDIDCue, 0, uint8_t(mIndex / 2), 0);
    msg.mArg[0] = primary;
    msg.mArgType = kMsgArgTypeRequest;
    send(msg);
}

// Panel event 149 to the manager of the group the machine is in.
void CMachineControlPanelManager::notifyOtherGang(uint16_t id, uint16_t group) {
    if (group < 1 || group > 4) return;
    // The machine number travels low byte first, so 12 becomes the bytes 12 and 0. Groups count
    // from 1 but device indexes from 0, so group 3 is addressed as 2.
    const uint8_t data[2] = {uint8_t(id & 0xFF), uint8_t(id >> 8)};
    const CDeviceID target(kDIDMachineControl, 0, uint8_t(group - 1));
    CpiEventData event(kEventLeaveGroup, target);
    event.setData(data, sizeof data);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeEvent;
    msg.mTargetDID = target;
    // The message only points at the event, which lives on this stack, so it is valid no longer
    // than this call.
    msg.mEventData = &event;
    msg.mDataType = kMsgDataEventData;
    send(msg);
}

// The result is 0 without members, 1 if any member has bit 0 of its transport mode set, and 2 if
// none has. Modes 4 and 5 give 1; modes 4 and 2 give 2.
void CMachineControlPanelManager::updateMultiGangTransStatus() {
    CSyncGuard guard(mMutex, INFINITE);
    const uint64_t members = mMultiGang.members.load();
    uint16_t s = 0;
    for (uint16_t n = 1; n <= kNumMachines; ++n) {
        if (!(members & bit(n))) continue;
        CLogicalSrcMachine* machine = getAcquiredMachine(n);
        if (machine) s |= u16Of(machine->getChannel(), kPIDDeviceTransportMode) & 1u;
    }
    if (s == 0 && members != 0) s = 2;
    write(mMultiGangTransStatus, s);
}

void CMachineControlPanelManager::autoCancel() {
    CSyncGuard guard(mMutex, INFINITE);
    updateMultiGangTransStatus();
    if (!mMultiGangAutoCancel.get() || mMultiGangTransStatus.get() != 1 || mMultiGang.members.load() == 0) return;
    // Unlinking comes first because it needs the member mask, which the removal below empties. The
    // removal passes all bits, so it reaches every acquired machine whose channel names this
    // group.
    unlinkGangsInMask(mMultiGang.members.load());
    removeMultiGangMembers(~uint64_t(0));
}

// Links the group to its primary; the primary, or null without members.
CLogicalSrcMachine* CMachineControlPanelManager::linkMultiGang() {
    CSyncGuard guard(mMutex, INFINITE);
    const uint64_t members = mMultiGang.members.load();
    CLogicalSrcMachine* primary = getAcquiredMachine(mMultiGang.primary.load());
    if (members == 0 || !primary) return nullptr;
    // The group's state doubles as the link mode. After an add it is 2, the same value the panel
    // gang uses.
    linkGang(primary->getMachineNumber(), members, uint16_t(mMultiGang.state.load()));
    return primary;
}

void CMachineControlPanelManager::multiGangPlayOrStop() {
    CLogicalSrcMachine* primary = linkMultiGang();
    if (!primary) return;
    // Status 1 means that a member already has the transport bit set, so the button stops; 0 or 2
    // starts play. Only the primary is commanded, after linkMultiGang has tied the other members
    // to it.
    if (mMultiGangTransStatus.get() != 1) {
        primary->panelPlay(true);
    } else if (CLogicalChannelControl* channel = primary->getActiveChannel()) {
        channel->stop();
    }
}

void CMachineControlPanelManager::multiGangLoad() {
    CLogicalSrcMachine* primary = linkMultiGang();
    if (!primary) return;
    // The load goes to the primary's active channel alone; without one, the gang stays linked and
    // nothing is loaded.
    if (CLogicalChannelControl* channel = primary->getActiveChannel()) channel->loadSelected();
}
