/*
 * Ties a logical machine's configuration to a physical machine and a channel, passing commands
 * down and reports back up. A configuration message stores the configuration, closes the machine,
 * swaps the physical holder and may open it again. Opening publishes the channel as active and
 * closing withdraws it, so panel commands arriving in between are dropped. Panel commands go
 * through the active channel, while machine events go straight to the physical machine and are
 * then acknowledged to the channel. The physical holder has its own lock, held just long enough to
 * copy or swap the pointer.
 */
#include "machinecontrol/logical/LogicalSrcMachine.h"

#include <cstdio>
#include <iostream>

#include "api/cpi/PIDs.h"
#include "config/SrcMachineConfig.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/MachineEvent.h"
#include "machinecontrol/SourceMachineBase.h"
#include "machinecontrol/logical/DeviceMap.h"
#include "machinecontrol/physical/SourceMachine.h"

namespace {

// One maker serves all logical machines. It is read at each build, so a new maker affects the next
// machine built and not those already there.
std::atomic<CSourceMachineMaker*> sMaker{nullptr};

// The primary gang device value with which close unlinks the whole gang; another nonzero value
// just clears this channel's own role.
constexpr uint16_t kGangOwner = 0xFFFF;

// "Vtr" and the digit after the first "-" of the name when it is 1 to 6.
bool ampChannel(const std::string& name, std::string& channel, uint16_t& number) {
    // "srv-3" gives "Vtr3" and 3. The search stops at the first dash, so "a-b-3" fails on the b.
    // On failure both outputs keep what they held.
    const size_t dash = name.find('-');
    if (dash == std::string::npos || dash + 1 >= name.size()) return false;
    const char c = name[dash + 1];
    if (c < '1' || c > '6') return false;
    channel = std::string("Vtr") + c;
    number = uint16_t(c - '0');
    return true;
}

}  // namespace

void CLogicalSrcMachine::setMachineMaker(CSourceMachineMaker* maker) { sMaker.store(maker); }

CLogicalSrcMachine::CLogicalSrcMachine(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureContainer(did, fid), mMachineNumber(CLogicalChannelControl::machineOfDevice(did)) {
    char name[32];
    std::snprintf(name, sizeof name, "CLogicalSrcMachine_%02u", unsigned(mMachineNumber % 100));
    mName = name;
}

// The physical machine is the configuration messages' to delete; a holder
// still set here goes with the machine.
CLogicalSrcMachine::~CLogicalSrcMachine() {
    // The active pointer is a bare alias of mChannel, so it is cleared before the channel it
    // points to is destroyed.
    mActiveChannel.store(nullptr);
    mChannel.reset();
}

std::shared_ptr<CSourceMachineBase> CLogicalSrcMachine::physical() const {
    std::lock_guard<std::mutex> guard(mPhysicalLock);
    return mPhysical;
}

bool CLogicalSrcMachine::isStarted() const {
    const std::shared_ptr<CSourceMachineBase> p = physical();
    return p && p->isOpen();
}

void CLogicalSrcMachine::replacePhysical(CSourceMachineBase* machine, bool owned) {
    std::shared_ptr<CSourceMachineBase> next;
    // The empty deleter lets a machine owned elsewhere sit in the same kind of holder: dropping
    // the last reference then leaves it alive.
    if (machine) next = owned ? std::shared_ptr<CSourceMachineBase>(machine)
                              : std::shared_ptr<CSourceMachineBase>(machine, [](CSourceMachineBase*) {});
    std::shared_ptr<CSourceMachineBase> old;
    {
        std::lock_guard<std::mutex> guard(mPhysicalLock);
        old = std::move(mPhysical);
        mPhysical = std::move(next);
    }
    // The old machine goes with its last caller, outside the lock.
    old.reset();
}

std::string CLogicalSrcMachine::getDeviceName() const {
    CSrcMachineConfig* config = mConfig.load();
    return config ? config->getDeviceName() : std::string();
}

int32_t CLogicalSrcMachine::protocol() const {
    CSrcMachineConfig* config = mConfig.load();
    return config ? config->getProtocol() : -1;
}

const char* CLogicalSrcMachine::machineTypeName(uint32_t type) {
    // The type is the index, so the order is fixed and the bound in the return must follow the
    // table's length. Type 3 reads as DDR.
    static const char* const kNames[] = {"None", "VTR", "Ostrela", "DDR", "ImageStore Input", "ImageStore Output",
                                         "Char Gen"};
    return type < 7 ? kNames[type] : "Invalid";
}

const char* CLogicalSrcMachine::protocolName(int32_t protocol) {
    // The protocol is signed because protocol() answers -1 without a configuration, which reads as
    // "Invalid" here.
    static const char* const kNames[] = {"Ostrela", "DeroZud", "BVW", "Louth", "Odetics", "AMP Serial",
                                         "AMP Ethernet", "Internal"};
    return protocol >= 0 && protocol < 8 ? kNames[protocol] : "Invalid";
}

std::string CLogicalSrcMachine::timecodeModeName(uint32_t mode) {
    // Reported modes are single bits, a different numbering from the configured modes that
    // configuredTimecodeFlag translates.
    switch (mode) {
        case 1: return "LTC";
        case 2: return "VITC";
        case 4: return "Tape Time";
        case 8: return "Time of Day";
        default: return std::to_string(mode);
    }
}

uint32_t CLogicalSrcMachine::configuredTimecodeFlag(int32_t configured) {
    // Several configured modes share a flag: 3 counts as LTC like 1, and 7 and 8 count as Tape
    // Time like 4. A configured 8 is therefore not the reported 8, which is Time of Day.
    switch (configured) {
        case 1: case 3: return 1;
        case 2: return 2;
        case 4: case 7: case 8: return 4;
        default: return 0;
    }
}

// ---- the physical machine by protocol ----

CSourceMachineBase* CLogicalSrcMachine::newExternalMachine() {
    CSrcMachineConfig* config = mConfig.load();
    const int32_t p = config ? config->getProtocol() : -1;
    // A missing configuration arrives here as -1 and leaves too, so config is not null in the code
    // below.
    if (p != 1 && p != 2 && p != 4 && p != 5 && p != 6) {
        std::cout << "Logical Src Machine::newExternalMachine - Unknown protocol type" << std::endl;
        return nullptr;
    }
    CSourceMachineMaker::Request r;
    r.owner = this;
    r.protocol = uint32_t(p);
    // The number is bits 4 to 11 of the configuration's device ID, taken only when the top byte
    // marks an external interface: low bits 0x050 give 5. Other IDs give 0.
    r.interfaceNumber = uint16_t((config->getDID().getIDValue() >> 24) == kDIDExternalIF
                                     ? (config->getDID().getIDValue() >> 4) & 0xFFu
                                     : 0u);
    const std::string name = config->getDeviceName();
    r.deviceName = name;
    r.serverAddress = config->getNetworkAddress();
    // A channel number belongs to the name it came from.
    mChannelNumber.store(0);
    uint16_t number = 0;
    const bool valid = ampChannel(name, r.channelName, number);
    // Protocol 5 also accepts a name without a digit from 1 to 6: the single character after the
    // dash becomes the channel name, or an empty one if there is none. "srv-A" gives "A", and the
    // channel number stays 0.
    if (p == 5) {
        if (!valid) {
            const size_t dash = name.find('-');
            r.channelName = dash != std::string::npos && dash + 1 < name.size() ? name.substr(dash + 1, 1) : "";
        }
        r.timecodeMode = 4;
    } else if (p == 6) {
        if (!valid) {
            std::cout << "Logical Src Machine::newExternalMachine(" << mMachineNumber
                      << ") - Invalid Server or Channel Info (" << name << ")." << std::endl;
            return nullptr;
        }
        // Drops the last two characters, so "srv-3" leaves "srv" as the server name.
        r.deviceName = name.substr(0, name.size() - 2);
        r.timecodeMode = uint32_t(config->getTimecodeMode());
    }
    if (valid) mChannelNumber.store(number);
    CSourceMachineMaker* maker = sMaker.load();
    CSourceMachineBase* made = maker ? maker->make(r) : nullptr;
    if (!made && p != 1) {
        // Protocols 5 and 6 need the channel name and timecode mode as well. Protocol 5 passes 0
        // for the server address, whatever the request carries.
        if (p == 5 || p == 6)
            made = new CSourceMachine(this, r.interfaceNumber, r.deviceName, r.channelName, "",
                                      p == 5 ? 0u : r.serverAddress, r.timecodeMode, uint32_t(p));
        else
            made = new CSourceMachine(this, r.interfaceNumber, r.deviceName, uint32_t(p));
    }
    if ((p == 5 || p == 6) && mChannel) mChannel->setRecordCapable(true);
    if (made) {
        // A new machine starts with the current trace switches, since setTraceFlags reaches only
        // the machine held when it is called.
        const uint32_t flags = mTraceFlags.load();
        made->setDebugFlags(&flags);
    }
    return made;
}

// ---- open and close ----

int32_t CLogicalSrcMachine::open() {
    if (mChannel) mChannel->setRecordCapable(false);
    const std::shared_ptr<CSourceMachineBase> p = physical();
    // Without a physical machine the active channel is not published, so panel commands go on
    // being dropped.
    if (!p) return -1;
    mActiveChannel.store(mChannel.get());
    if (mChannel) mChannel->attachDevice(p);
    // Back to 0, so that the first nonzero state the machine reports counts as a change and is
    // passed on.
    mTransportState.store(0);
    return 0;
}

void CLogicalSrcMachine::close() {
    CMachineControlPanelManager* manager = mPanelManager.load();
    if (CLogicalChannelControl* channel = mChannel.get()) {
        // The gang is undone first, while the channel is still attached and its role and gang set
        // can be read. The panel manager hears of the loss next, and only then is the physical
        // machine closed and detached.
        const uint16_t role = channel->getCueData() ? channel->getCueData()->getPrimaryGangDevice() : 0;
        if (role == kGangOwner && manager) {
            CDeviceMap gang;
            const uint64_t set = channel->getGangMachines();
            gang.set(uint32_t(set), uint32_t(set >> 32), 0);
            // The mask is the low word, machines 1 to 32: a gang of machines 2 and 5 gives 0x12.
            manager->unlinkGangsInMask(gang.getLow());
        } else if (role != 0) {
            channel->setGangRole(0, 0);
        }
    }
    if (manager) {
        manager->logicalSourceLost(mMachineNumber);
        manager->setLogicalSrcReleased(mMachineNumber);
    }
    // The holder stays set after this; dropping the machine is left to the configuration messages.
    if (const std::shared_ptr<CSourceMachineBase> p = physical()) p->close();
    if (CLogicalChannelControl* channel = mChannel.get()) {
        channel->detachDevice();
        channel->setRecordCapable(false);
    }
    mActiveChannel.store(nullptr);
    mTransportState.store(0);
}

// ---- configuration messages ----

bool CLogicalSrcMachine::takeConfig(CFrameMsg& msg) {
    // The type tag decides whether the pointer may be cast. A message with another tag stores a
    // null configuration, for which protocol() answers -1.
    auto* config = msg.mCustomDataType == kTypeObjectPointer ? static_cast<CSrcMachineConfig*>(msg.mCustomData)
                                                              : nullptr;
    // Only the low byte counts: 0x101 reads as true, 0x100 as false.
    const bool q = (msg.mArg[1] & 0xFFu) != 0;
    mConfig.store(config);
    mLastValue.store(q);
    mLastAction.store(msg.mCustomAction);
    mActions.fetch_add(1);
    return q;
}

int32_t CLogicalSrcMachine::configChanged(CFrameMsg& msg) {
    const bool q = takeConfig(msg);
    close();
    // The old machine is let go before its successor is built, so the two overlap only while some
    // caller still holds the old one.
    replacePhysical(nullptr, true);
    replacePhysical(newExternalMachine(), true);
    open();
    // Assignability is announced only after opening, and only when the flag is clear and a machine
    // was built.
    if (!q && physical()) setTDAssignable(true);
    return 0;
}

int32_t CLogicalSrcMachine::configRemoved(CFrameMsg& msg) {
    const bool q = takeConfig(msg);
    // Withdrawn before the close, the reverse of configChanged, so the machine stops being offered
    // before it goes away.
    if (!q) setTDAssignable(false);
    close();
    replacePhysical(nullptr, true);
    return 0;
}

int32_t CLogicalSrcMachine::configRefreshed(CFrameMsg& msg) {
    const bool q = takeConfig(msg);
    // This protocol is the one a refresh can rebuild. With the flag set, a running machine is
    // merely refreshed and one that is not running is built anew; with the flag clear it is closed
    // and dropped.
    if (protocol() == CSrcMachineConfig::kSMProtocolAmpEthernet) {
        CLogicalChannelControl* active = mActiveChannel.load();
        if (q && active && isStarted()) {
            active->refreshAll(nullptr);
            return 0;
        }
        close();
        replacePhysical(nullptr, true);
        if (q) {
            replacePhysical(newExternalMachine(), true);
            open();
        }
        return 0;
    }
    // Other protocols keep their machine whatever the flag says, and are refreshed only while a
    // channel is active.
    if (q)
        if (CLogicalChannelControl* active = mActiveChannel.load()) active->refreshAll(nullptr);
    return 0;
}

void CLogicalSrcMachine::setTDAssignable(bool assignable) {
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetTDAssignability;
    msg.mArg[0] = getDID().getIDValue();
    msg.mArg[1] = assignable ? 1u : 2u;
    msg.mArgType = 3;
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    msg.mRouteLocal = 1;
    ResourceMgr* rm = ResourceMgr::instance();
    // A failed delivery is only logged; the caller is not told and carries on.
    if (!rm || rm->deliver(msg) != kIOCSuccess)
        std::cout << "ERROR CLogicalSrcMachine::setTDAssignable() deliver unsuccessfull" << std::endl;
}

// ---- reports from the physical machine ----

int32_t CLogicalSrcMachine::timecodeModeChanged(uint32_t mode) {
    if (mode == mTimecodeMode.load()) return 0;
    CSrcMachineConfig* config = mConfig.load();
    // Without a configuration 4 is assumed, so a reported Tape Time then counts as the configured
    // mode.
    const uint32_t configured = configuredTimecodeFlag(config ? config->getTimecodeMode() : 4);
    std::string text = "Src Machine " + std::to_string(mMachineNumber) + " Timecode Mode ";
    const uint32_t flags = mTraceFlags.load();
    const std::string name = timecodeModeName(mode);
    if (mode == configured) {
        text += "Changed To " + name;
        // The trace bits gate only this report; the status message below is set either way. The
        // default flags hold the error bit alone, so a mismatch is reported and a match is not.
        if (flags & kTraceInfo)
            mReport.load()->report(2, "Source Machine (%u): Time Code Mode Changed (%s)", unsigned(mMachineNumber),
                                   name.c_str());
    } else {
        text += name + ", But Configured Mode " + timecodeModeName(configured);
        if (flags & kTraceErrors)
            mReport.load()->report(3, "Source Machine (%u): Time Code Mode Changed (%s)", unsigned(mMachineNumber),
                                   name.c_str());
    }
    if (ResourceMgr* rm = ResourceMgr::instance()) rm->setStatusMessage(2, text, 15, 0);
    mTimecodeMode.store(mode);
    return 0;
}

void CLogicalSrcMachine::transportStateChanged(uint16_t state) {
    CMachineControlPanelManager* manager = mPanelManager.load();
    // A state turned away here is not stored, so the same state reported again once the machine is
    // started still gets through.
    if (state == mTransportState.load() || !manager || !isStarted()) return;
    if (CLogicalChannelControl* channel = mActiveChannel.load()) channel->setDeviceTransportMode(state);
    manager->machineStateChanged(mMachineNumber, state);
    mTransportState.store(state);
}

void CLogicalSrcMachine::handleMachineEvent(const MachineEvent& e) {
    // This reference is kept until the method returns, so a configuration message swapping the
    // holder meanwhile cannot delete the machine during the command.
    const std::shared_ptr<CSourceMachineBase> held = physical();
    CSourceMachineBase* p = held.get();
    if (!p) return;
    switch (e.kind) {
        case MachineEvent::kSetGangId: p->setGangId(e.value4); break;
        case MachineEvent::kPlay: p->play(); break;
        case MachineEvent::kVarPlay: p->varPlay(e.speed()); break;
        case MachineEvent::kShuttle: p->shuttle(e.speed()); break;
        case MachineEvent::kLoadClip: p->loadClip(e.text); break;
        case MachineEvent::kStop:
            // A machine already known as stopped is not told again. The stopped state is then
            // recorded at once, and a later report of it from the machine is no change and goes no
            // further.
            if (mTransportState.load() != kMachineStateStopped) p->stop();
            transportStateChanged(kMachineStateStopped);
            break;
        case MachineEvent::kEject: p->eject(); break;
        case MachineEvent::kFastForward: p->fastForward(); break;
        case MachineEvent::kRewind: p->rewind(); break;
        case MachineEvent::kJogForward: p->jogForward(); break;
        case MachineEvent::kJogReverse: p->jogReverse(); break;
        case MachineEvent::kSetOutPoint: p->setOutPoint(e.value1); break;
        case MachineEvent::kCue: p->cue(e.value1); break;
        case MachineEvent::kCueToMarkIn: p->cueToMarkIn(e.value1); break;
        case MachineEvent::kRecord: p->record(); break;
        case MachineEvent::kSetRecordDuration: p->setRecordDuration(e.value1); break;
        case MachineEvent::kTakeControl: p->takeControl(); break;
        case MachineEvent::kReleaseControl: p->releaseControl(); break;
        case MachineEvent::kSetFolder: p->setFolder(e.text); break;
        case MachineEvent::kLoadClipToTime: p->loadClipToTime(e.text, e.value1); break;
        case MachineEvent::kSetRecordData: p->setRecordData(e.text, e.value1); break;
        case MachineEvent::kSetLoopMode: p->setLoopMode(e.flag != 0); break;
        case MachineEvent::kRefreshAll: p->refreshAll(e.text); break;
        case MachineEvent::kRefreshClipList: p->refreshClipList(); break;
        default: break;
    }
    // Also reached for a kind the switch does not know and for a stop that was skipped, so the
    // channel gets its acknowledgement then too. Without a physical machine it gets none.
    if (CLogicalChannelControl* channel = mActiveChannel.load()) channel->commandDone(e.kind);
}

// ---- panels ----

void CLogicalSrcMachine::setPanelManager(CMachineControlPanelManager* manager) {
    mPanelManager.store(manager);
    if (!manager)
        mSuite.store(-1);
    else
        mSuite.store(((manager->getDID().getIDValue() >> 8) & 0xFu) >= 2 ? 1 : 0);
}

void CLogicalSrcMachine::setGangSelect(bool on) {
    // The choice is kept even when the machine is not started; only the status parameter below
    // needs a running one.
    mGangSelect.store(on);
    if (!mChannel || !isStarted()) return;
    auto* status = dynamic_cast<CParamUInt16*>(mChannel->findParam(kPIDGangSelectStatus));
    if (!status) return;
    // Selecting gives 2, and deselecting gives 1 unless the status is still 0, which stays without
    // counting a change. On and then off therefore runs 0, 2, 1.
    if (on)
        status->set(2);
    else if (status->get() != 0)
        status->set(1);
    else
        return;
    status->countChange();
}

template <class Panel>
void CLogicalSrcMachine::panelCommand(Panel&& command) {
    // The channel is loaded once and used for the whole command, so a close in between cannot turn
    // it to null after the check.
    CLogicalChannelControl* channel = mActiveChannel.load();
    if (!channel || !isStarted()) return;
    command(*channel);
}

namespace {

// Normal speed, 1.0, is the answer when the parameter is missing or is not a float, as the cast
// gives null for both.
float channelSpeed(CLogicalChannelControl& channel, uint16_t pid) {
    auto* speed = dynamic_cast<CParamFloat*>(channel.findParam(pid));
    return speed ? speed->get() : 1.0f;
}

}  // namespace

void CLogicalSrcMachine::panelPlay(bool start) {
    panelCommand([start](CLogicalChannelControl& channel) {
        // While the variable speed status is on, the play key runs at the set variable speed; if
        // the status is off or missing it is plain play.
        auto* status = dynamic_cast<CParamBool*>(channel.findParam(kPIDVariablePlaySpeedStatus));
        if (status && status->get())
            channel.varPlay(channelSpeed(channel, kPIDVariablePlaySpeed), start);
        else
            channel.play(start);
    });
}

void CLogicalSrcMachine::panelReversePlay(bool start) {
    // Reverse is variable play at a fixed -1.0; the panel's speed parameter is not read.
    panelCommand([start](CLogicalChannelControl& channel) { channel.varPlay(-1.0f, start); });
}

void CLogicalSrcMachine::panelVariablePlay(bool start) {
    panelCommand([start](CLogicalChannelControl& channel) {
        channel.varPlay(channelSpeed(channel, kPIDVariablePlaySpeed), start);
    });
}

void CLogicalSrcMachine::panelShuttle(bool start) {
    panelCommand([start](CLogicalChannelControl& channel) {
        channel.shuttle(channelSpeed(channel, kPIDShuttlePlaySpeed), start);
    });
}

int32_t CLogicalSrcMachine::setImageStoreMachine(uint32_t, CSourceMachineBase*) { return -1; }

void CLogicalSrcMachine::machineLevelOperation(uint16_t operation, uint32_t value) {
    switch (operation) {
        case kLevelGangMap: setGangMap(value); break;
        case kLevelGangEnable: setGangEnable(value != 0); break;
        case kLevelGangDisable: setGangDisable(value != 0); break;
        default: break;
    }
}

void CLogicalSrcMachine::setTraceFlags(uint32_t flags) {
    // Stored before the hand-over, so a machine built from here on picks up the new flags as well.
    mTraceFlags.store(flags);
    if (const std::shared_ptr<CSourceMachineBase> p = physical()) p->setDebugFlags(&flags);
}
