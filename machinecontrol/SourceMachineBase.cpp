/*
 * Supplies do-nothing defaults for the operations a kind of machine may leave out, and carries a
 * device's reports to its owner or the owner's channel. A report looks both up through mOwner when
 * it is made, so without an owner or channel it is dropped. Local flag, loop mode and connection
 * status also need the channel's device to be open; timecode, names and lists do not.
 */
#include "machinecontrol/SourceMachineBase.h"

#include <algorithm>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"

namespace {

// Indexed by bit number, so the order matters. With an entry too few this would still compile and
// leave a null pointer at the end.
const char* const kDebugFlagNames[CSourceMachineBase::kNumDebugFlags] = {
    "Receiving Machine Status Changes", "Sending Machine Status Request", "Receiving Machine Timecode Changes",
    "Sending Machine Timecode Request", "Receiving Machine Responses",   "Sending Machine Control Messages",
    "Machine Protocol Errors",          "Machine Protocol Info",
};

}  // namespace

CSourceMachineBase::CSourceMachineBase(CLogicalSrcMachine* owner, uint32_t protocolType)
    : mOwner(owner), mProtocolType(protocolType) {}

CSourceMachineBase::~CSourceMachineBase() = default;

void CSourceMachineBase::setOwner(CLogicalSrcMachine* owner) { mOwner = owner; }
int32_t CSourceMachineBase::refreshClipList() { return 0; }
// refresh() is pure virtual in this class, so the call lands in the derived machine's own refresh.
int32_t CSourceMachineBase::refreshAll(const char*) { return refresh(); }
int32_t CSourceMachineBase::setRecordDuration(uint32_t) { return 0; }
int32_t CSourceMachineBase::eject() { return 0; }
int32_t CSourceMachineBase::setRecordData(const char*, uint32_t) { return 0; }
int32_t CSourceMachineBase::findServices() { return 0; }
int32_t CSourceMachineBase::takeControl() { return 0; }
int32_t CSourceMachineBase::releaseControl() { return 0; }
int32_t CSourceMachineBase::startPolling() { return 0; }
void CSourceMachineBase::setGangId(uint16_t) {}
int32_t CSourceMachineBase::queryServerGanging() { return 0; }
uint16_t CSourceMachineBase::getGangId() { return mOwner ? mOwner->getMachineNumber() : 0; }
uint16_t CSourceMachineBase::acquireGangSlot() { return 0; }
void CSourceMachineBase::releaseGangSlot(uint16_t) {}
int32_t CSourceMachineBase::presetRecordDuration(uint32_t) { return 0; }

void CSourceMachineBase::setMachineState(uint32_t state) {
    if (mOwner) mOwner->transportStateChanged(uint16_t(state));
}

void CSourceMachineBase::setDebugFlags(const uint32_t* flags) {
    if (flags) mDebugFlags = *flags;
}

// Takes a bit number, not a mask: 6 gives "Machine Protocol Errors", 8 gives "bad flag".
const char* CSourceMachineBase::getDebugFlagName(uint16_t bit) {
    return bit < kNumDebugFlags ? kDebugFlagNames[bit] : "bad flag";
}

CLogicalChannelControl* CSourceMachineBase::ownerChannel() const { return mOwner ? mOwner->getChannel() : nullptr; }

bool CSourceMachineBase::channelActive() {
    CLogicalChannelControl* channel = ownerChannel();
    // Holding a shared_ptr keeps the device alive until isOpen() has returned, even if the channel
    // lets go of it meanwhile.
    const std::shared_ptr<CSourceMachineBase> device = channel ? channel->deviceRef() : nullptr;
    return device && device->isOpen();
}

void CSourceMachineBase::reportTimecodeMode(int mode) {
    if (mOwner) mOwner->timecodeModeChanged(uint32_t(mode));
}

void CSourceMachineBase::reportTimecode(CTimecode timecode) {
    CLogicalChannelControl* channel = ownerChannel();
    if (!channel) return;
    channel->updateTimecode(timecode.mFieldCount, mProtocolType);
    auto* type = dynamic_cast<CParamInt16*>(channel->findParam(kPIDTimeCodeType));
    if (!type) return;
    // Rate 25 is tested first and gives 25 even when mDropFrame is 1; rate 30 gives 286 with
    // mDropFrame 1, otherwise 30.
    type->set(timecode.mRate == 25 ? 25 : timecode.mDropFrame == 1 ? 286 : 30);
    type->countChange();
}

void CSourceMachineBase::reportLocalFlag(uint8_t flag) {
    // A true channelActive() implies a channel, hence no null test on ownerChannel().
    if (mOwner && channelActive()) ownerChannel()->setLocalFlag(flag);
}

void CSourceMachineBase::reportConnectionState(uint32_t state) {
    if (!mOwner) return;
    if (channelActive()) ownerChannel()->updateDeviceStatus(state, mProtocolType);
    // Kept apart from the channelActive() test: a device that already counts as closed fails that
    // test, and its last transport state would otherwise stay with the owner.
    if (state == kMachineClosed) setMachineState(kMachineStateNone);
}

void CSourceMachineBase::reportLoopMode(bool on) {
    if (!mOwner || !channelActive()) return;
    if (CCueData* cue = ownerChannel()->getCueData()) cue->setLoopFlag(on);
}

void CSourceMachineBase::reportCurrentClipName(const char* name) {
    if (CLogicalChannelControl* channel = ownerChannel()) channel->updateCurrentClip(name ? name : "");
}

void CSourceMachineBase::reportCurrentFolderName(const char* name) {
    if (CLogicalChannelControl* channel = ownerChannel()) channel->updateCurrentFolder(name ? name : "");
}

void CSourceMachineBase::reportClipList(const std::vector<std::string>& clips) {
    if (CLogicalChannelControl* channel = ownerChannel()) channel->updateClipListFromMachine(clips);
}

void CSourceMachineBase::reportFolderList(std::vector<std::string> folders) {
    // The list was passed by value, so sorting leaves the caller's order alone; duplicates stay.
    std::stable_sort(folders.begin(), folders.end());
    if (CLogicalChannelControl* channel = ownerChannel()) channel->updateFolderList(folders.size(), folders);
}
