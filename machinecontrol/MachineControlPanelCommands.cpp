// The two directions of a panel manager's traffic: the mappers' commands
// for the machine a panel selected, passed to its logical channel, and the
// status the machines report back, fanned out to the mappers and written
// into the source each machine feeds. The status path allocates nothing:
// it runs for every report of every machine.
#include <cstdio>
#include <cstring>

#include "api/cpi/PIDs.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "nv/PISetData.h"

namespace {

// Turns panel events and sets into calls on a machine's logical channel, and machine reports into
// calls on the mappers. Events enter at mapperEvent, which picks a command; most commands set the
// control mode on the mapper's own machine, then act on the machine resolveCommandTarget names,
// while sets go straight to the mapper's own machine. Reports are recorded by statusChanged and
// then offered to the mappers, where those in the panel gang are mostly left out and served
// through updatePanelGangStatus instead. The still store's reports are collected in mImageStore
// under mMutex and shown on mapper 6 from a copy.
constexpr uint16_t kHighestSource = 146;
// The answer of the set commands below when there is no channel or the set cannot be used; 0 is
// success.
constexpr uint16_t kRefused = 3;
// The own machine's commands, which no gang redirects.
constexpr uint16_t kNoMapper = 0;
// Negative and held in 32 bits, so it cannot be mistaken for a mode: 0 is a real mode, and 0x8000
// stays the positive 32768.
constexpr int32_t kNoMode = -1;
constexpr uint16_t kModeNormal = 0;
constexpr uint16_t kModeVariablePlay = 0x1000;
constexpr uint16_t kModeShuttle = 0x2000;
constexpr uint16_t kModeReversePlay = 0x8000;
constexpr uint16_t kStateRecording = 32;

float floatParam(CLogicalChannelControl& channel, uint16_t pid) {
    // The cast gives null both for a parameter the channel does not have and for one of another
    // type; either way the speed falls back to 1.0.
    auto* p = dynamic_cast<CParamFloat*>(channel.findParam(pid));
    return p ? p->get() : 1.0f;
}

}  // namespace

// ---- commands ----

CLogicalChannelControl* CMachineControlPanelManager::channelOf(uint16_t id) const {
    // Looks only at the mapper's own machine, without gang redirection. Callers must test for
    // null, since the machine or its active channel may be absent.
    CLogicalSrcMachine* machine = getAcquiredMachine(id);
    return machine ? machine->getActiveChannel() : nullptr;
}

CLogicalChannelControl* CMachineControlPanelManager::targetChannel(uint16_t id, uint16_t mapper) {
    // Unlike channelOf, this lets the gang decide: the machine returned may be another one than
    // id.
    CLogicalSrcMachine* target = resolveCommandTarget(id, mapper);
    return target ? target->getActiveChannel() : nullptr;
}

// The mode always goes to the mapper's own machine, as a panel set would.
void CMachineControlPanelManager::setMode(uint16_t id, uint16_t mode) {
    CLogicalChannelControl* channel = channelOf(id);
    // Without a channel the mode is dropped silently; the caller's own channel test then reports
    // the failure.
    if (!channel) return;
    CPISetData set(kPIDMachineControlMode, channel->getDID().getIDValue(), kSetCmdAbs, true);
    set.setUInt16(mode);
    channel->setAbs(&set);
}

// The mode first (none for kNoMode) on the mapper's own machine, then the
// call on the target's channel.
template <class Call>
uint32_t CMachineControlPanelManager::command(uint16_t id, uint16_t mapper, int32_t mode, Call&& call) {
    // The mode goes to id, while the call below goes to the target, and the two can differ. The
    // mode is set before the target is looked up, so it stays set even when the command then
    // answers kIOCFail.
    if (mode >= 0) setMode(id, uint16_t(mode));
    CLogicalChannelControl* channel = targetChannel(id, mapper);
    if (!channel) return kIOCFail;
    // The channel call's own result is not passed on: kIOCSuccess says that the call was made, not
    // that the machine carried it out.
    call(*channel);
    return kIOCSuccess;
}

uint32_t CMachineControlPanelManager::fastForwardCmd(uint16_t id, uint16_t mapper) {
    // The normal mode ends a variable play, shuttle or reverse play mode left by an earlier
    // command; stop, rewind, play and record do the same.
    return command(id, mapper, kModeNormal, [](CLogicalChannelControl& c) { c.fastForward(); });
}

uint32_t CMachineControlPanelManager::rewindCmd(uint16_t id, uint16_t mapper) {
    return command(id, mapper, kModeNormal, [](CLogicalChannelControl& c) { c.rewind(); });
}

uint32_t CMachineControlPanelManager::stopCmd(uint16_t id, uint16_t mapper) {
    return command(id, mapper, kModeNormal, [](CLogicalChannelControl& c) { c.stop(); });
}

uint32_t CMachineControlPanelManager::playCmd(uint16_t id, uint16_t mapper) {
    // Written out instead of using command(), because play needs the machine itself, for its
    // transport state and for panelPlay, and not just its channel.
    setMode(id, kModeNormal);
    CLogicalSrcMachine* target = resolveCommandTarget(id, mapper);
    if (!target || !target->getActiveChannel()) return kIOCFail;
    // A target that is recording is left alone and the command fails; the normal mode has been set
    // on the mapper's own machine by then.
    if (target->getTransportState() == kStateRecording) return kIOCFail;
    target->panelPlay(true);
    return kIOCSuccess;
}

uint32_t CMachineControlPanelManager::recordCmd(uint16_t id, uint16_t mapper) {
    return command(id, mapper, kModeNormal, [](CLogicalChannelControl& c) { c.startRecord(); });
}

uint32_t CMachineControlPanelManager::reversePlayCmd(uint16_t id, uint16_t mapper) {
    // The speed is fixed at -1.0, so the speed parameter of variable play has no effect here.
    return command(id, mapper, kModeReversePlay, [](CLogicalChannelControl& c) { c.varPlay(-1.0f, false); });
}

uint32_t CMachineControlPanelManager::variablePlayCmd(uint16_t id, uint16_t mapper) {
    return command(id, mapper, kModeVariablePlay, [](CLogicalChannelControl& c) {
        // The speed is read from the channel that will play, so when the target is another machine
        // its own stored speed counts, not that of the mapper's machine.
        c.varPlay(floatParam(c, kPIDVariablePlaySpeed), false);
    });
}

uint32_t CMachineControlPanelManager::shuttleCmd(uint16_t id, uint16_t mapper) {
    return command(id, mapper, kModeShuttle, [](CLogicalChannelControl& c) {
        c.shuttle(floatParam(c, kPIDShuttlePlaySpeed), false);
    });
}

uint32_t CMachineControlPanelManager::jogForwardCmd(uint16_t id, uint16_t mapper) {
    // With no mode given, a jog leaves the control mode as it was; jogReverseCmd and the two mark
    // commands do so too.
    return command(id, mapper, kNoMode, [](CLogicalChannelControl& c) { c.jogForward(); });
}

uint32_t CMachineControlPanelManager::jogReverseCmd(uint16_t id, uint16_t mapper) {
    return command(id, mapper, kNoMode, [](CLogicalChannelControl& c) { c.jogReverse(); });
}

uint32_t CMachineControlPanelManager::markInCmd(uint16_t id, uint16_t mapper) {
    return command(id, mapper, kNoMode, [](CLogicalChannelControl& c) { c.markIn(); });
}

uint32_t CMachineControlPanelManager::markOutCmd(uint16_t id, uint16_t mapper) {
    return command(id, mapper, kNoMode, [](CLogicalChannelControl& c) { c.markOut(); });
}

// The whole panel gang loads with its members when the mapper works it:
// the barrier lets all their loads go in the same field.
uint32_t CMachineControlPanelManager::loadSelectedCmd(uint16_t id, uint16_t mapper) {
    // The mapper's own machine must have a channel even for a gang load: without one nothing is
    // loaded, for the gang either.
    CLogicalChannelControl* channel = channelOf(id);
    if (!channel) return kIOCFail;
    setMode(id, kModeNormal);
    if (!isMapperInPanelGang(mapper)) {
        channel->loadSelected();
        return kIOCSuccess;
    }
    // Held from the barrier to the link update, so that no other holder of the mutex can work on
    // the gang between queuing the barrier and the last member's load.
    CSyncGuard guard(mMutex, INFINITE);
    // Has to come before the first load, and is given the gang's member count.
    queueGangBarrier(mPanelGangCount.load());
    const uint64_t members = mPanelGangMembers.load();
    for (uint16_t n = 1; n <= kNumMachines; ++n) {
        // Machine n is bit n - 1, so machine 1 is bit 0 and machine 40 bit 39. The 1 is widened to
        // 64 bits first, because a plain int could not be shifted that far; the map has room for
        // 64 machines.
        if (!(members & (uint64_t(1) << (n - 1)))) continue;
        CLogicalSrcMachine* machine = getAcquiredMachine(n);
        CLogicalChannelControl* member = machine ? machine->getChannel() : nullptr;
        if (member) member->loadSelected();
    }
    syncPanelGangLinks();
    return kIOCSuccess;
}

// Not on mapper 6's machine while the panel gang runs.
uint32_t CMachineControlPanelManager::nextCmd(uint16_t id) {
    // The test compares machines, not mappers: another mapper that holds the same machine as
    // mapper 6 is refused as well.
    if (mMappers[kSourceMapper]->getCurrentDevice() == id && !isPanelGangEmpty()) return kIOCFail;
    return command(id, kNoMapper, kNoMode, [](CLogicalChannelControl& c) { c.selectNext(); });
}

uint32_t CMachineControlPanelManager::previousCmd(uint16_t id) {
    if (mMappers[kSourceMapper]->getCurrentDevice() == id && !isPanelGangEmpty()) return kIOCFail;
    return command(id, kNoMapper, kNoMode, [](CLogicalChannelControl& c) { c.selectPrevious(); });
}

uint32_t CMachineControlPanelManager::previousEntryCmd(uint16_t id) {
    // Makes the same channel call as previousCmd but without the gang test, so it also works on
    // mapper 6's machine while a gang runs.
    return command(id, kNoMapper, kNoMode, [](CLogicalChannelControl& c) { c.selectPrevious(); });
}

uint32_t CMachineControlPanelManager::cueCmd(uint16_t id, uint32_t time) {
    // The time is captured by value and handed to the channel unchanged; mapperEvent uses the two
    // ends of the 32-bit range, 0 and 0xFFFFFFFF.
    return command(id, kNoMapper, kModeNormal, [time](CLogicalChannelControl& c) { c.cue(time); });
}

namespace {

using MapperCommand = uint32_t (CMachineControlPanelManager::*)(uint16_t, uint16_t);

// The mapper's panel events that name a command with the mapper number.
struct CommandRow {
    // An event ID may stand in one row only, as the search stops at the first match. Two events
    // may share a command, as 2 and 132 both play.
    uint16_t eventId;
    // Only commands taking a machine and a mapper number fit here; those without a mapper number
    // are called from the switch in mapperEvent.
    MapperCommand command;
};

const CommandRow kMapperCommands[] = {
    {12, &CMachineControlPanelManager::fastForwardCmd},  {4, &CMachineControlPanelManager::rewindCmd},
    {3, &CMachineControlPanelManager::stopCmd},          {2, &CMachineControlPanelManager::playCmd},
    {132, &CMachineControlPanelManager::playCmd},        {133, &CMachineControlPanelManager::recordCmd},
    {129, &CMachineControlPanelManager::reversePlayCmd}, {121, &CMachineControlPanelManager::variablePlayCmd},
    {130, &CMachineControlPanelManager::shuttleCmd},     {80, &CMachineControlPanelManager::jogForwardCmd},
    {79, &CMachineControlPanelManager::jogReverseCmd},   {72, &CMachineControlPanelManager::markInCmd},
    {128, &CMachineControlPanelManager::markOutCmd},     {71, &CMachineControlPanelManager::loadSelectedCmd},
};

}  // namespace

// Tries the table first, then the switch. True means that the event ID is known, even if the
// command itself failed, because the command's result is dropped; false leaves the event to the
// caller.
bool CMachineControlPanelManager::mapperEvent(uint16_t eventId, uint16_t id, uint16_t mapper) {
    for (const CommandRow& row : kMapperCommands)
        if (row.eventId == eventId) {
            (this->*row.command)(id, mapper);
            return true;
        }
    switch (eventId) {
        case 73: nextCmd(id); return true;
        case 74: previousCmd(id); return true;
        case 76: previousEntryCmd(id); return true;
        case 137: cueCmd(id, 0); return true;
        case 138: cueCmd(id, 0xFFFFFFFFu); return true;
        default: return false;
    }
}

// ---- panel sets passed to a machine ----

uint16_t CMachineControlPanelManager::setFolderCmd(uint16_t id, CPISetData* data) {
    CLogicalChannelControl* channel = channelOf(id);
    // The text is read here, so a null set must be caught here too; the speed, mode and record
    // sets hand the pointer on to the channel as it is.
    if (!channel || !data) return kRefused;
    channel->changeFolder(data->getString());
    return 0;
}

uint16_t CMachineControlPanelManager::setVariablePlaySpeed(uint16_t id, CPISetData* data) {
    CLogicalChannelControl* channel = channelOf(id);
    // The channel's own answer is returned, so a caller can get other values than 0 and 3.
    return channel ? channel->applyVariablePlaySpeed(data) : kRefused;
}

uint16_t CMachineControlPanelManager::setShuttlePlaySpeed(uint16_t id, CPISetData* data) {
    CLogicalChannelControl* channel = channelOf(id);
    return channel ? channel->applyShuttlePlaySpeed(data) : kRefused;
}

namespace {

// A mark point of the channel's cue data, absolute or relative.
uint16_t setMarkPoint(CLogicalChannelControl* channel, uint16_t pid, CPISetData* data) {
    CParam* point = channel ? channel->findParam(pid) : nullptr;
    if (!point || !data) return kRefused;
    // Only absolute and relative sets pass, which lets the next line treat whatever is not
    // absolute as relative.
    if (data->mSetCommand != kSetCmdAbs && data->mSetCommand != kSetCmdRel) return kRefused;
    const uint16_t result = data->mSetCommand == kSetCmdAbs ? point->setAbs(data) : point->setRel(data);
    // The change is counted after the set, so whoever follows the count finds the parameter
    // already handled. It is counted whatever the set answered.
    point->countChange();
    return result;
}

}  // namespace

uint16_t CMachineControlPanelManager::setMarkInPoint(uint16_t id, CPISetData* data) {
    return setMarkPoint(channelOf(id), kPIDMarkInPoint, data);
}

uint16_t CMachineControlPanelManager::setMarkOutPoint(uint16_t id, CPISetData* data) {
    return setMarkPoint(channelOf(id), kPIDMarkOutPoint, data);
}

uint16_t CMachineControlPanelManager::setMachineControlMode(uint16_t id, CPISetData* data) {
    CLogicalChannelControl* channel = channelOf(id);
    return channel ? channel->applyMachineControlMode(data) : kRefused;
}

uint16_t CMachineControlPanelManager::setRecordEnable(uint16_t id, CPISetData* data) {
    CLogicalChannelControl* channel = channelOf(id);
    return channel ? channel->applyRecordEnable(data) : kRefused;
}

// ---- status ----

void CMachineControlPanelManager::statusChanged(uint16_t pid, uint16_t id) {
    mLastStatusPID.store(pid);
    mLastStatusMachine.store(id);
    // The count is raised last: a reader that sees the new count finds the PID and machine of this
    // report or of a later one. The three values are separate, so PID and machine can still come
    // from two different reports.
    mStatusCount.fetch_add(1);
}

template <class Call>
void CMachineControlPanelManager::fanOut(uint16_t id, uint16_t pid, bool all, Call&& call) {
    // Recorded before the mappers are asked, so a report counts even when no mapper holds the
    // machine. With all set, ganged mappers get the call too; otherwise they are passed over. The
    // call is a template parameter, so a lambda needs no heap memory on the way.
    statusChanged(pid, id);
    for (uint16_t n = 1; n <= kNumMappers; ++n)
        if (all || !isMapperInPanelGang(n)) call(*mMappers[n]);
}

template <class Call>
void CMachineControlPanelManager::fanOutText(uint16_t id, Call&& call) {
    statusChanged(kPIDClipNameDisplay, id);
    // With a set delegate the text stays off the mappers, but the report has already been
    // recorded. The PID is the clip name's for the fixed status texts as well, since they use the
    // same display.
    if (mSetDelegate.get()) return;
    for (uint16_t n = 1; n <= kNumMappers; ++n)
        if (!isMapperInPanelGang(n)) call(*mMappers[n]);
}

void CMachineControlPanelManager::writeSymbol(uint16_t source, const char* symbol) {
    CMachineSourceStatus* status = mSourceStatus.load();
    // Drops the symbol if no source status is attached or the source is outside 1 to 146, so a
    // source of 0 or 147 writes nothing.
    if (status && source >= 1 && source <= kHighestSource) status->setDeviceStatus(source, symbol);
}

void CMachineControlPanelManager::transportModeChanged(uint16_t id, uint16_t mode) {
    const Lookup l = lookUp(id);
    // A machine that is not found only loses its source symbol here; the mappers are still told,
    // unlike in machineStateChanged.
    if (l.machine) writeSymbol(l.source, transportModeSymbol(mode));
    fanOut(id, kPIDDeviceTransportMode, false, [id](CMachineControlMapper& m) { m.updateTransportMode(id); });
    // Ganged mappers were passed over by the fan-out, so the gang's combined status is worked out
    // afterwards. The mark-in and load/cue reports do the same.
    if (!isPanelGangEmpty()) updatePanelGangStatus();
}

void CMachineControlPanelManager::machineStateChanged(uint16_t id, uint16_t bits) {
    const Lookup l = lookUp(id);
    // An unknown machine ends the report before anything is cancelled, recorded or shown.
    if (!l.machine) return;
    autoCancel();
    writeSymbol(l.source, machineStateSymbol(bits));
    // Recorded under the same PID as a transport mode change, because the mappers refresh the same
    // display item for both.
    fanOut(id, kPIDDeviceTransportMode, false, [id](CMachineControlMapper& m) { m.updateTransportMode(id); });
    if (!isPanelGangEmpty()) updatePanelGangStatus();
}

void CMachineControlPanelManager::clipNameChanged(uint16_t id, const std::string& name) {
    // The name is captured by reference to avoid copying the string; this holds because fanOutText
    // makes its calls before it returns. The current folder is passed the same way.
    fanOutText(id, [&](CMachineControlMapper& m) { m.updateClipName(id, name); });
}

void CMachineControlPanelManager::markInStatusChanged(uint16_t id, uint16_t status) {
    fanOut(id, kPIDMarkInStatus, false, [=](CMachineControlMapper& m) { m.updateMarkInStatus(id, status); });
    if (!isPanelGangEmpty()) updatePanelGangStatus();
}

void CMachineControlPanelManager::markInPointChanged(uint16_t id, uint32_t point) {
    fanOut(id, kPIDMarkInPoint, false, [=](CMachineControlMapper& m) { m.updateMarkInPoint(id, point); });
}

void CMachineControlPanelManager::markOutPointChanged(uint16_t id, uint32_t point) {
    fanOut(id, kPIDMarkOutPoint, false, [=](CMachineControlMapper& m) { m.updateMarkOutPoint(id, point); });
}

void CMachineControlPanelManager::loadCueStatusChanged(uint16_t id, uint16_t status) {
    fanOut(id, kPIDLoadCueStatus, false, [=](CMachineControlMapper& m) { m.updateLoadCueStatus(id, status); });
    if (!isPanelGangEmpty()) updatePanelGangStatus();
}

void CMachineControlPanelManager::clipPositionsChanged(uint16_t id, uint16_t displayed, uint16_t loaded) {
    // Tested before the fan-out, so with a set delegate these reports are not even recorded, while
    // a clip name still is.
    if (mSetDelegate.get()) return;
    fanOut(id, kPIDDisplayedClipPosition, false,
           [=](CMachineControlMapper& m) { m.updateClipPositions(id, displayed, loaded); });
}

void CMachineControlPanelManager::machineControlModeChanged(uint16_t id, uint16_t mode) {
    fanOut(id, kPIDMachineControlMode, false, [=](CMachineControlMapper& m) { m.updateMachineControlMode(id, mode); });
}

void CMachineControlPanelManager::variablePlaySpeedChanged(uint16_t id, float speed) {
    // Passing true sends the speed to ganged mappers as well; the shuttle speed is the only other
    // report that does this.
    fanOut(id, kPIDVariablePlaySpeed, true, [=](CMachineControlMapper& m) { m.updateVariablePlaySpeed(id, speed); });
}

void CMachineControlPanelManager::shuttlePlaySpeedChanged(uint16_t id, float speed) {
    fanOut(id, kPIDShuttlePlaySpeed, true, [=](CMachineControlMapper& m) { m.updateShuttlePlaySpeed(id, speed); });
}

void CMachineControlPanelManager::recordEnableChanged(uint16_t id, bool on) {
    fanOut(id, kPIDRecordEnable, false, [=](CMachineControlMapper& m) { m.updateRecordEnable(id, on); });
}

void CMachineControlPanelManager::recordCapableChanged(uint16_t id, bool capable) {
    fanOut(id, kPIDRecordCapable, false, [=](CMachineControlMapper& m) { m.updateRecordCapable(id, capable); });
}

void CMachineControlPanelManager::currentFolderChanged(uint16_t id, const std::string& folder) {
    fanOut(id, kPIDCurrentFolder, false, [&](CMachineControlMapper& m) { m.updateCurrentFolder(id, folder); });
}

void CMachineControlPanelManager::showNoResponse(uint16_t id) {
    fanOutText(id, [id](CMachineControlMapper& m) { m.showNoResponse(id); });
}
void CMachineControlPanelManager::showOffLine(uint16_t id) {
    fanOutText(id, [id](CMachineControlMapper& m) { m.showOffLine(id); });
}
void CMachineControlPanelManager::showOtherUser(uint16_t id) {
    fanOutText(id, [id](CMachineControlMapper& m) { m.showOtherUser(id); });
}
void CMachineControlPanelManager::showBadList(uint16_t id) {
    fanOutText(id, [id](CMachineControlMapper& m) { m.showBadList(id); });
}
void CMachineControlPanelManager::showNoMedia(uint16_t id) {
    fanOutText(id, [id](CMachineControlMapper& m) { m.showNoMedia(id); });
}

// Only for the current machine, which nothing sets yet.
void CMachineControlPanelManager::eventListActiveChanged(uint16_t id, bool on) {
    // The test for 0 is needed because a current machine of 0 means none: a report with id 0 would
    // otherwise match it. The three reports that follow use the same test.
    if (id != 0 && id == mCurrentMachine.load()) write(mEventListActive, on);
}

void CMachineControlPanelManager::extDevLoopChanged(uint16_t id, bool on) {
    if (id != 0 && id == mCurrentMachine.load()) write(mExtDevLoop, on);
}

void CMachineControlPanelManager::autoStartChanged(uint16_t id, bool on) {
    if (id != 0 && id == mCurrentMachine.load()) write(mAutoStart, on);
}

void CMachineControlPanelManager::offAirAdvanceChanged(uint16_t id, bool on) {
    if (id != 0 && id == mCurrentMachine.load()) write(mOffAirAdvance, on);
}

// ---- display ----

namespace {

// Mapper 6's display items are also the manager's own parameters, written
// through each parameter's setAbs.
template <class Fill>
void setThroughAbs(CParam& param, const CDeviceID& did, Fill&& fill) {
    // The set carries the parameter's own PID and the manager's device ID, as a set from outside
    // would. The caller's fill must store the type the parameter takes.
    CPISetData set(param.getPID(), did.getIDValue(), kSetCmdAbs, true);
    fill(set);
    param.setAbs(&set);
    param.countChange();
}

}  // namespace

void CMachineControlPanelManager::showOnMapper(uint16_t mapper, const char* text, uint16_t item) {
    // Nothing is shown unless a panel gang runs, a set delegate exists or there is a current
    // machine. The other two overloads start with the same gate.
    if (isPanelGangEmpty() && !mSetDelegate.get() && mCurrentMachine.load() == 0) return;
    CMachineControlMapper* m = getMapper(mapper);
    if (!m || !text) return;
    m->setDisplayField(text, item);
    if (mapper == kSourceMapper && item == 0) setThroughAbs(mClipName, mDID, [&](CPISetData& s) { s.setString(text); });
}

void CMachineControlPanelManager::showOnMapper(uint16_t mapper, uint16_t value, uint16_t item) {
    if (isPanelGangEmpty() && !mSetDelegate.get() && mCurrentMachine.load() == 0) return;
    CMachineControlMapper* m = getMapper(mapper);
    if (!m) return;
    m->setDisplayField(&value, item);
    // Indexed by display item. Slot 0 is only a placeholder, as item 0 is the clip name and
    // belongs to the text overload; item 3, for example, is the transport mode. The range test
    // below keeps the null slot and anything past the end from being used.
    CParamUInt16* const items[] = {nullptr, &mDisplayedClipPosition, &mLoadedClipPosition, &mTransportMode,
                                   &mMarkInStatus, &mLoadCueStatus};
    if (mapper == kSourceMapper && item >= 1 && item <= 5)
        setThroughAbs(*items[item], mDID, [&](CPISetData& s) { s.setUInt16(value); });
}

void CMachineControlPanelManager::showOnMapper(uint16_t mapper, bool value, uint16_t item) {
    if (isPanelGangEmpty() && !mSetDelegate.get() && mCurrentMachine.load() == 0) return;
    CMachineControlMapper* m = getMapper(mapper);
    if (!m) return;
    m->setDisplayField(&value, item);
    // Items 6 and 7 are the two flags; for other items the manager's own parameters stay as they
    // are.
    if (mapper == kSourceMapper && (item == 6 || item == 7))
        setThroughAbs(item == 6 ? mOffAirAdvance : mAutoStart, mDID, [&](CPISetData& s) { s.setBool(value); });
}

// ---- the still store's status listener ----

void CMachineControlPanelManager::clipStatusReport(uint16_t id, const char* name, bool first, bool second,
                                                   uint16_t fifth, uint16_t sixth) {
    {
        CSyncGuard guard(mMutex, INFINITE);
        // Compared under the lock; a report for another machine changes nothing and does not
        // refresh the display.
        if (id == 0 || id != mCurrentMachine.load()) return;
        // A longer name is cut to fit the buffer and still ends in a null; a null name is stored
        // as an empty text.
        std::snprintf(mImageStore.name, sizeof mImageStore.name, "%s", name ? name : "");
        mImageStore.first = first;
        mImageStore.second = second;
        mImageStore.fifth = fifth;
        mImageStore.sixth = sixth;
    }
    // Called after the guard's block has ended, because the refresh takes the same mutex itself.
    // cueStatusReport keeps to this order too.
    refreshImageStoreDisplay();
}

void CMachineControlPanelManager::cueStatusReport(uint32_t, uint16_t fifth, uint8_t cueFlag) {
    {
        CSyncGuard guard(mMutex, INFINITE);
        // Only these two fields change; the name and flags of the last clip report stay and are
        // shown again. The first argument is unused, so there is no machine filter here.
        mImageStore.fifth = fifth;
        mImageStore.cue = cueFlag;
    }
    refreshImageStoreDisplay();
}

void CMachineControlPanelManager::refreshImageStoreDisplay() {
    ImageStoreDisplay shown;
    {
        CSyncGuard guard(mMutex, INFINITE);
        // Copied under the lock and shown without it, so the mutex is not held during the display
        // calls and all items come from one consistent state.
        shown = mImageStore;
    }
    showOnMapper(kSourceMapper, static_cast<const char*>(shown.name), 0);
    // A false second gives 3 whatever first is; with second true, first decides between 2 and 1.
    const uint16_t displayed = !shown.second ? 3 : (shown.first ? 2 : 1);
    showOnMapper(kSourceMapper, displayed, 1);
    // Only a sixth of 2 gives a status other than 0: 4 with the cue flag set, 2 without it. With
    // first and second true, sixth 2 and cue 1, item 1 shows 2, item 5 shows 4 and item 2 shows 2.
    const uint16_t loadCue = shown.sixth != 2 ? 0 : (shown.cue ? 4 : 2);
    showOnMapper(kSourceMapper, loadCue, 5);
    showOnMapper(kSourceMapper, shown.sixth, 2);
    // The cast picks the number overload; a plain int would fit the number and the bool overload
    // equally well and not compile.
    showOnMapper(kSourceMapper, uint16_t(shown.markIn ? 1 : 0), 4);
}
