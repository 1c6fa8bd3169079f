/*
 * Drives disk recorders through the cue service. A master client, made with an empty channel name,
 * opens the service; the others each bind a provider record to a slot. Operations copy what they
 * need from that record under the shared lock and send an action after releasing it. Replies
 * arrive in static callbacks, which update the record, find the client through the record's
 * machine number and report state, clip name and timecode. They also note when a record was last
 * heard, on which connect and checkAlive depend. The master must come first, and its destructor
 * empties the shared tables.
 */
#include "frame/api/DDRControl/protocolclient/OstrelaClient.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "frame/api/DDRControl/protocolclient/OstrelaAvailabilityTask.h"
#include "frame/api/DDRControl/protocolclient/OstrelaShared.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"

namespace {

// These formats take the file tail and the line number that sendFailed passes on, in that order.
constexpr const char* kSetInFailed = "%15s(%d)  Could not send VC_SET_IN.";
constexpr const char* kCueToFailed = "%15s(%d)  Could not send VC_CUE_TO.";
constexpr const char* kLoadFailed = "%15s(%d)  Could not send file action LOAD.";
constexpr const char* kActionFailed = "%15s(%d)  h_send_action: Could not send action.";
constexpr const char* kPollFailed = "%15s(%d)  Could not send action VC_POLL_WAIT.";

const char* fileTail() { return ostrelaFileTail(__FILE__); }

// What an operation needs of its slot's record, copied under the lock.
struct Bound {
    bool ok = false;
    int slot = -1;
    DzLocation where{};
    uint32_t flags = 0;
};

// Returns a copy so that the caller can send without holding the lock; ok stays false when the
// slot has no record.
Bound boundAt(int slot) {
    COstrelaShared& shared = ostrelaShared();
    std::lock_guard<std::mutex> lock(shared.lock);
    Bound b;
    if (COstrelaProvider* record = shared.at(slot)) {
        b.ok = true;
        b.slot = slot;
        b.where = record->location;
        b.flags = record->flags;
    }
    return b;
}

// The client with an owner of the machine bound to a slot's record.
COstrelaClient* ownerClientAt(int slot) {
    // The pointer is used after this lock is released. That relies on the destructor, which
    // removes the table entry and then drains the callbacks before the object goes.
    COstrelaShared& shared = ostrelaShared();
    std::lock_guard<std::mutex> lock(shared.lock);
    COstrelaProvider* record = shared.at(slot);
    COstrelaClient* client = record ? shared.clientOf(record->machine) : nullptr;
    return client && client->getOwner() ? client : nullptr;
}

// A null channel, a missing parameter or one of another type is passed over silently. The change
// is counted after the value is set.
template <class P, class T>
void setChannelParam(CLogicalChannelControl* channel, uint16_t pid, T value) {
    auto* param = channel ? dynamic_cast<P*>(channel->findParam(pid)) : nullptr;
    if (!param) return;
    param->set(value);
    param->countChange();
}

}  // namespace

// ---- shared tables ----

COstrelaShared& ostrelaShared() {
    static COstrelaShared shared;
    return shared;
}

std::string ostrelaDotted(uint32_t ipv4) {
    // Prints the bytes in memory order, so the value must be held in network order for the usual
    // reading.
    const auto* b = reinterpret_cast<const uint8_t*>(&ipv4);
    char text[20];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

// Points into the given path, without a copy, at its last 15 characters, the width of "%15s": a
// path of 40 characters starts at offset 25, one of 15 or fewer is returned whole.
const char* ostrelaFileTail(const char* path) {
    const size_t n = std::strlen(path);
    return path + (n > 15 ? n - 15 : 0);
}

// Stops at the first NUL or at max, so the field need not be terminated.
std::string fieldText(const char* field, size_t max) {
    size_t n = 0;
    while (n < max && field[n]) ++n;
    return std::string(field, n);
}

std::string COstrelaProvider::serviceName() const { return fieldText(location.name, sizeof(location.name) - 1); }

// The caller holds the shared lock. The record belongs to the providers list, so the pointer ends
// with the entry there.
COstrelaProvider* COstrelaShared::findByName(const std::string& name) {
    for (auto& p : providers)
        if (p->serviceName() == name) return p.get();
    return nullptr;
}

COstrelaProvider* COstrelaShared::findByNameAndAddress(const std::string& name, uint32_t ipv4) {
    for (auto& p : providers)
        if (p->serviceName() == name && ddrkit::ipv4Of(p->location.address) == ipv4) return p.get();
    return nullptr;
}

// Codes not listed give kMachineStateNone. onStatus turns 6 and 69 into 2 beforehand, so both are
// shown as stopped.
uint32_t ostrelaMachineState(uint32_t code) {
    switch (code) {
        case 1: return kMachineStatePlaying;
        case 2: return kMachineStateStopped;
        case 3: return kMachineStateRewinding;
        case 4: return kMachineStateFastForward;
        case 36: return kMachineStateEjected;
        case 38: return kMachineStateRecording;
        default: return kMachineStateNone;
    }
}

// Only a leading slash in a name that also has '_' or '-' is replaced: "/news_1" becomes
// "#news_1", while "/news" and "a/news_1" stay as they are.
std::string ostrelaDisplayName(const std::string& name) {
    std::string shown = name;
    if (shown.find('/') != std::string::npos &&
        (shown.find('_') != std::string::npos || shown.find('-') != std::string::npos) && !shown.empty() &&
        shown[0] == '/')
        shown[0] = '#';
    return shown;
}

// ---- construction ----

COstrelaClient::COstrelaClient(CLogicalSrcMachine* owner, uint16_t machineNumber, const std::string& channelName,
                               uint32_t serverAddress)
    : CSourceMachineBase(owner, kProtocolType),
      mMachineNumber(machineNumber),
      mChannelName(channelName),
      mServerAddress(serverAddress),
      mMaster(channelName.empty()) {
    COstrelaShared& shared = ostrelaShared();
    // The client table is indexed by machine numbers 1 to 32. A client with another number is not
    // entered, so the callbacks cannot find it.
    if (machineNumber >= 1 && machineNumber <= 32) {
        std::lock_guard<std::mutex> lock(shared.lock);
        shared.clients[machineNumber] = this;
    }
    if (mMaster) initCueService();
}

COstrelaClient::~COstrelaClient() {
    COstrelaShared& shared = ostrelaShared();
    // Closing comes first because it still needs the slot, the record and the open service to tell
    // the server.
    if (mOpen) close();
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        // The entry is cleared only if it is still this client's, as a later client with the same
        // number may have replaced it.
        if (mMachineNumber >= 1 && mMachineNumber <= 32 && shared.clients[mMachineNumber] == this)
            shared.clients[mMachineNumber] = nullptr;
    }
    // A callback that found this client before the entry went ends first.
    ddrkit::drain(1000);
    if (!mMaster || !mOwnsKit) return;
    // Closed in the reverse order of opening, since the cue client was opened on the app handle.
    // The shared lock is not held here, because the callbacks take it too.
    cuesvc_close_client(shared.cue);
    derozud_close(shared.app);
    std::lock_guard<std::mutex> lock(shared.lock);
    shared.cue = nullptr;
    shared.app = nullptr;
    // The channel entries point to records that the providers list owns, so they are nulled before
    // that list is cleared.
    for (int s = 0; s < kNumSlots; ++s) {
        shared.channels[s] = nullptr;
        shared.clipNames[s].clear();
        shared.clipEvents[s].reset();
        shared.waiting[s] = false;
    }
    shared.providers.clear();
}

bool COstrelaClient::initCueService() {
    COstrelaShared& shared = ostrelaShared();
    DzAppHandle app = nullptr;
    if (derozud_open(&app, "MachineControl", "", 100, 4, 2) != 0) return false;
    // An open that succeeds without a handle counts as success but leaves the shared handles
    // unset, and this client does not become the kit's owner.
    if (!app) return true;
    DzCueHandle cue = nullptr;
    const bool opened = cuesvc_open_client(&cue, &COstrelaAvailabilityTask::onLocation, &onDataReply, &onActionReply,
                                           &onStatus, &onFileReply, nullptr, app) == 0;
    // The handles are shared only after both opens worked; mOwnsKit then makes this client's
    // destructor the one that closes them.
    if (opened) {
        shared.app = app;
        shared.cue = cue;
        mOwnsKit = true;
    }
    return opened;
}

void COstrelaClient::findAllServices() {
    // The services found are announced to onLocation, which turns them into provider records;
    // nothing is returned here.
    DzCueHandle cue = ostrelaShared().cue;
    cuesvc_find(cue, 8, 255);
    cuesvc_find(cue, 7, 255);
}

int32_t COstrelaClient::findServices() {
    findAllServices();
    return 0;
}

int32_t COstrelaClient::getChannelSlot() const {
    // The availability task's connect can change the slot from another thread, hence the lock even
    // for a single read.
    std::lock_guard<std::mutex> lock(ostrelaShared().lock);
    return mChannelSlot;
}

uint32_t COstrelaClient::getMissedPolls() const {
    std::lock_guard<std::mutex> lock(ostrelaShared().lock);
    return mMissedPolls;
}

// ---- open and close ----

int32_t COstrelaClient::open() {
    COstrelaShared& shared = ostrelaShared();
    if (mMaster) {
        {
            std::lock_guard<std::mutex> lock(shared.lock);
            for (COstrelaProvider*& entry : shared.channels) entry = nullptr;
            // Fills the rising curve that speedCode searches: entry 0 is 0, entry 1 about 0.0077
            // and entry 128 about 1225.6, which is close to 49.02 times 25, the limit used there.
            for (int i = 0; i < 129; ++i) shared.speeds[i] = (i + 13.6) * i * i / 1893.0;
        }
        if (COstrelaAvailabilityTask* task = COstrelaAvailabilityTask::instance())
            if (!task->isRunning()) task->startAndWait();
        mOpen = true;
        return 1;
    }
    // Open first: the connection states of the connect reach the channel
    // only while its machine is open.
    mOpen = true;
    // A failed connect does not fail the open: the client stays open, the retry is left to the
    // availability task, and 1 is returned all the same.
    if (!connect(mChannelName, mServerAddress, mMachineNumber)) {
        failedOpenNotice();
        if (COstrelaAvailabilityTask* task = COstrelaAvailabilityTask::instance())
            task->addRetry(this, mServerAddress, mChannelName, "NC", mMachineNumber);
        if (channelActive()) postConnectionState(kMachineClosed);
    }
    return 1;
}

void COstrelaClient::failedOpenNotice() {
    std::printf("Could Not connect to Ostrela Channel: %s Located at %s\n", mChannelName.c_str(),
                ostrelaDotted(mServerAddress).c_str());
    std::printf("It has not reported it's availability\n");
    std::fflush(stdout);
}

int32_t COstrelaClient::close() {
    COstrelaShared& shared = ostrelaShared();
    COstrelaAvailabilityTask* task = COstrelaAvailabilityTask::instance();
    if (mMaster) {
        // Stops the task that the master's open started; the connected channels are not closed
        // here.
        if (task && task->isRunning()) task->stopAndWait();
        mOpen = false;
        return 0;
    }
    int slot;
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        slot = mChannelSlot;
        if (shared.at(slot)) shared.clipEvents[slot].reset();
    }
    // The slot is -1 for a client that never got one, and there is then nothing to disconnect.
    if (slot >= 0 && slot < kNumSlots) {
        // Must come before the two resets below: disconnectSlot needs the channel entry, and its
        // releaseControl finds the record through mChannelSlot.
        disconnectSlot(slot);
        std::lock_guard<std::mutex> lock(shared.lock);
        shared.channels[slot] = nullptr;
        mChannelSlot = -1;
    }
    if (task) {
        // The retry entry goes first, since a retry's connect could otherwise put this client back
        // on the polled list after removePolled.
        task->removeRetry(this, "NC");
        task->removePolled(this);
    }
    if (channelActive()) postConnectionState(kMachineClosed);
    mOpen = false;
    return 0;
}

void COstrelaClient::disconnectSlot(int slot) {
    COstrelaShared& shared = ostrelaShared();
    DzLocation where{};
    {
        // The location is copied before the record is reset, because the send below needs it once
        // the lock is free.
        std::lock_guard<std::mutex> lock(shared.lock);
        COstrelaProvider* record = shared.at(slot);
        if (!record) return;
        where = record->location;
    }
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        COstrelaProvider* record = shared.at(slot);
        if (!record) return;
        releaseClipList(record, slot);
        record->clipName.clear();
        record->timecode = 0;
        record->flags = 0;
        record->lastHeard = 0;
        record->clipLoaded = 0;
        // Cleared before the send: with inUse at 0, a reply of 1 or -1 to the poll action no
        // longer makes onActionReply poll again.
        record->inUse = 0;
    }
    if (cuesvc_send_action(shared.cue, 29, 0, slot, &where) != 0) sendFailed(kPollFailed, __LINE__);
    releaseControl();
    // The machine number is kept until both sends are out, so callbacks arriving meanwhile can
    // still find the client.
    std::lock_guard<std::mutex> lock(shared.lock);
    if (COstrelaProvider* record = shared.at(slot)) {
        record->machine = 0;
        record->cameBack = 0;
        record->slot = -1;
    }
}

// ---- connect ----

int32_t COstrelaClient::assignSlot(COstrelaProvider* record) {
    // The caller holds the shared lock. A service that already has a slot is recognised by name,
    // address and instance and keeps that slot; otherwise the first free one is taken.
    COstrelaShared& shared = ostrelaShared();
    for (int s = 0; s < kNumSlots; ++s) {
        COstrelaProvider* entry = shared.channels[s];
        if (entry && std::strncmp(entry->location.name, record->location.name, sizeof(record->location.name)) == 0 &&
            netlink_cmp(entry->location.address, record->location.address) &&
            entry->location.instance == record->location.instance) {
            // The record is left as it is here; machine, inUse and rate are set only when a new
            // slot is taken.
            mChannelSlot = s;
            return s;
        }
    }
    COstrelaProvider* named = shared.findByName(record->serviceName());
    int32_t found = -1;
    if (named)
        for (int s = 0; s < kNumSlots; ++s)
            if (!shared.channels[s]) {
                shared.channels[s] = named;
                named->machine = mMachineNumber;
                named->inUse = 1;
                // A starting value until onStatus reports the channel's own rate.
                named->rate = 286;
                found = s;
                break;
            }
    // Stays -1 when all slots are taken or the name is unknown, and connect then fails.
    mChannelSlot = found;
    return found;
}

bool COstrelaClient::connect(const std::string& channelName, uint32_t serverAddress, uint16_t) {
    COstrelaShared& shared = ostrelaShared();
    int slot;
    DzLocation where{};
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        COstrelaProvider* record = shared.findByNameAndAddress(channelName, serverAddress);
        // No record means that the service has not been announced yet; a later retry can find it.
        if (!record) return false;
        slot = assignSlot(record);
        if (slot < 0) return false;
        where = shared.channels[slot]->location;
    }
    // The poll goes out before lastHeard is tested, because its reply is one of the things that
    // set it.
    if (cuesvc_send_action(shared.cue, 29, 5, slot, &where) != 0) sendFailed(kPollFailed, __LINE__);
    COstrelaProvider* record;
    uint32_t type;
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        record = shared.at(slot);
        // A server not heard yet fails this attempt, but the slot stays bound. The next retry gets
        // the same slot from assignSlot, and by then the poll may have been answered.
        if (!record || record->lastHeard == 0) return false;
        shared.clipEvents[slot] = std::make_shared<CEvent>();
        shared.clipEvents[slot]->create(false, false);
        type = record->location.type;
    }
    if (type == 8) fetchClipList(record, 100);
    cuesvc_send_action(shared.cue, 30, 0, slot, &where);
    // Called with the shared lock free: refreshPolled takes the polled list's mutex first and the
    // shared lock second, so the opposite order here could deadlock.
    if (COstrelaAvailabilityTask* task = COstrelaAvailabilityTask::instance()) task->addPolled(this);
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        // Drops a came-back mark from before this connect, which refreshPolled would otherwise
        // report as a second return.
        record->cameBack = 0;
        record->slot = slot;
    }
    postConnectionState(kMachineReady);
    if (CLogicalChannelControl* channel = ownerChannel()) channel->requestControlKind(type == 8 ? 3 : 1);
    return true;
}

// Reports a loss at the fifth missed check in a row. With checks 5 s apart and the last sign of
// life at 0 s, the check at 5 s is within the 7000 ms, those at 10, 15, 20 and 25 s count 1 to 4,
// and the one at 30 s returns false.
bool COstrelaClient::checkAlive() {
    COstrelaShared& shared = ostrelaShared();
    bool missed;
    int slot;
    DzLocation where{};
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        slot = mChannelSlot;
        COstrelaProvider* record = shared.at(slot);
        // Without a record nothing can be measured, so the count reached so far decides.
        if (!record) return mMissedPolls < 5;
        missed = ddrkit::now() - record->lastHeard > COstrelaAvailabilityTask::kLostAfterMs;
        if (missed)
            ++mMissedPolls;
        else
            mMissedPolls = 0;
        where = record->location;
    }
    if (missed) {
        // A missed check asks the server again; a reply in time resets the count at the next
        // check.
        cuesvc_send_action(shared.cue, 30, 0, slot, &where);
        cuesvc_send_action(shared.cue, 29, 5, slot, &where);
    }
    std::lock_guard<std::mutex> lock(shared.lock);
    if (mMissedPolls >= 5) {
        // Held at 5 so that the count does not grow during a long loss; one check with a fresh
        // sign of life puts it back to 0.
        mMissedPolls = 5;
        return false;
    }
    return true;
}

// ---- operations ----

int32_t COstrelaClient::sendFailed(const char* text, int line) {
    return dz_error_report(32, text, kSendError, fileTail(), line);
}

// Common path of the plain machine commands. It returns 0 when the action was sent, but also when
// nothing is bound or no clip is in, so a caller that must tell these apart has to look at the
// record itself.
int32_t COstrelaClient::transport(int action, int32_t argument, const char* failure, int line) {
    const Bound b = boundAt(getChannelSlot());
    if (!b.ok) return 0;
    // Without a clip the command is not sent; the machine is shown as ejected instead.
    if (b.flags & kFlagNoClip) {
        setMachineState(kMachineStateEjected);
        return 0;
    }
    if (cuesvc_send_action(ostrelaShared().cue, action, argument, b.slot, &b.where) != 0)
        return sendFailed(failure, line);
    return 0;
}

int32_t COstrelaClient::refresh() { return refreshAll(nullptr); }

int32_t COstrelaClient::refreshAll(const char*) {
    COstrelaShared& shared = ostrelaShared();
    COstrelaProvider* record;
    int slot;
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        slot = mChannelSlot;
        record = shared.at(slot);
    }
    // The request is made after the lock is released, with the record and slot read under it.
    if (record) requestClipList(record, slot, false);
    return 0;
}

// Turns a speed into a signed index of the speed table, using whole speeds only. For 1.0, x is 25;
// entry 32 is about 24.7 and entry 33 about 26.8, so the code is 32. For -2.0, x is 50 and the
// code is -41. A magnitude of 49 gives 127, and 50 or more gives 128.
int32_t COstrelaClient::speedCode(float speed) {
    const int direction = speed < 0.0f ? -1 : 1;
    const int m = int(std::fabs(speed));
    if (m > 49.02) return direction * 128;
    const double x = m * 25.0;
    COstrelaShared& shared = ostrelaShared();
    std::lock_guard<std::mutex> lock(shared.lock);
    int code = 0;
    // The table rises with i, so the last hit is the largest entry not above x.
    for (int i = 0; i < 128; ++i)
        if (shared.speeds[i] <= x) code = i;
    return direction * code;
}

int32_t COstrelaClient::varPlay(float speed) {
    // transport makes the same test but returns silently; this one adds the debug message.
    if (!boundAt(getChannelSlot()).ok) {
        debugf(200, "No Current Device.\n");
        return 0;
    }
    return transport(7, speedCode(speed), kActionFailed, __LINE__);
}

bool COstrelaClient::readReferenceTimecode(uint16_t (&words)[4]) {
    ResourceMgr* rm = ResourceMgr::instance();
    if (!rm) return false;
    // Source 2 is asked only when source 1 gives no timecode.
    return rm->getTimeCode(1, words) || rm->getTimeCode(2, words);
}

uint32_t COstrelaClient::controlDelay() {
    ResourceMgr* rm = ResourceMgr::instance();
    return rm ? rm->getMachineControlDelay(mMachineNumber) : 0;
}

int32_t COstrelaClient::play() {
    COstrelaClient* self = nullptr;
    {
        std::lock_guard<std::mutex> lock(ostrelaShared().lock);
        self = ostrelaShared().clientOf(mMachineNumber);
    }
    // The client registered for this machine number supplies the delay. Without one that has an
    // owner, the plain play at the end is sent.
    if (self && self->getOwner()) {
        const uint32_t delay = self->controlDelay();
        uint16_t w[4] = {0, 0, 0, 0};
        // A timed start needs both a reference timecode and a delay other than 0; if either is
        // missing, play starts at once with action 1.
        if (self->readReferenceTimecode(w) && delay != 0) {
            // The fourth word holds the frames in its low six bits and the rate above them: 0x4C
            // gives frame 12 and, through bit 6, rate 286. Bit 7 is tested first and gives 25.
            const uint32_t frames = w[3] & 0x3F;
            const uint32_t rate = (w[3] & 0x80) ? 25 : (w[3] & 0x40) ? 286 : 30;
            // Half the delay, rounded up: a delay of 5 adds 3 frames to the current time, a delay
            // of 1 or 2 adds one.
            const uint16_t added = uint16_t(uint32_t(std::ceil(delay * 0.5)));
            const uint32_t target = dz_timecode_to_frames(w[0], w[1], w[2], frames, rate) + added;
            if (added == 1) {
                std::printf("\nTime Now: %02d:%02d:%02d:%02d %x %x %02d", int(w[0]), int(w[1]), int(w[2]),
                            int(frames), rate, unsigned((w[3] >> 6) & 3), 1);
                std::fflush(stdout);
            }
            return transport(55, int32_t(target), kActionFailed, __LINE__);
        }
    }
    return transport(1, 0, kActionFailed, __LINE__);
}

int32_t COstrelaClient::stop() { return transport(6, 0, kActionFailed, __LINE__); }
int32_t COstrelaClient::rewind() { return transport(3, 0, kActionFailed, __LINE__); }
int32_t COstrelaClient::fastForward() { return transport(4, 0, kActionFailed, __LINE__); }
// Both jogs send action 69, and the sign of the argument gives the direction. onActionReply
// reports a result of 0 for it as stopped.
int32_t COstrelaClient::jogReverse() { return transport(69, -100, kActionFailed, __LINE__); }
int32_t COstrelaClient::jogForward() { return transport(69, 100, kActionFailed, __LINE__); }

int32_t COstrelaClient::record() {
    const int32_t first = transport(38, 0, kActionFailed, __LINE__);
    if (first != 0) return first;
    // A first result of 0 does not prove that the action went out, so the binding and the clip are
    // tested before the second send.
    const Bound b = boundAt(getChannelSlot());
    if (!b.ok || (b.flags & kFlagNoClip)) return 0;
    return transport(38, 0, kActionFailed, __LINE__);
}

int32_t COstrelaClient::startPolling() {
    if (!boundAt(getChannelSlot()).ok) {
        debugf(200, "No Current Device.\n");
        return 0;
    }
    return transport(29, 5, kPollFailed, __LINE__);
}

int32_t COstrelaClient::takeControl() {
    // Does not go through transport, which would refuse the action while no clip is in. Argument 1
    // takes control, and 2 in releaseControl gives it back.
    const Bound b = boundAt(getChannelSlot());
    if (!b.ok) return 0;
    if (cuesvc_send_action(ostrelaShared().cue, 50, 1, b.slot, &b.where) != 0)
        return sendFailed(kActionFailed, __LINE__);
    return 0;
}

int32_t COstrelaClient::releaseControl() {
    const Bound b = boundAt(getChannelSlot());
    if (!b.ok) return 0;
    if (cuesvc_send_action(ostrelaShared().cue, 50, 2, b.slot, &b.where) != 0)
        return sendFailed(kActionFailed, __LINE__);
    return 0;
}

int32_t COstrelaClient::loadClip(const char* name) {
    COstrelaShared& shared = ostrelaShared();
    int slot;
    COstrelaProvider* record;
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        slot = mChannelSlot;
        record = shared.at(slot);
    }
    if (!record) return 0;
    std::string found;
    // A negative position means that the clip is not in the list. The name sent below is the one
    // clipPosition put in found, not the caller's.
    const int32_t position = clipPosition(record, name, &found);
    if (position < 0) return 0;
    // Fetched again because the lock was free during the search and the channel may have been
    // unbound.
    const Bound b = boundAt(slot);
    if (!b.ok) return 0;
    if (cuesvc_send_file_action(shared.cue, 4, slot, found.c_str(), "", position, &b.where) != 0)
        return sendFailed(kLoadFailed, __LINE__);
    return 1;
}

int32_t COstrelaClient::loadClipToTime(const char* name, uint32_t timecode) {
    const int32_t loaded = loadClip(name);
    cue(timecode);
    return loaded;
}

int32_t COstrelaClient::cue(uint32_t timecode) {
    const Bound b = boundAt(getChannelSlot());
    if (!b.ok) return 0;
    DzCueHandle cue = ostrelaShared().cue;
    // The set-in goes before the cue-to, and a failure here keeps the second action from being
    // sent. The result is 1 only when both were sent.
    if (cuesvc_send_action(cue, 52, int32_t(timecode), b.slot, &b.where) != 0) return sendFailed(kSetInFailed, __LINE__);
    if (cuesvc_send_action(cue, 15, int32_t(timecode), b.slot, &b.where) != 0) return sendFailed(kCueToFailed, __LINE__);
    return 1;
}

// Each byte holds two decimal digits, hours in the top byte and frames in the lowest: 0x01023015
// is 1 hour, 2 minutes, 30 seconds and 15 frames.
uint32_t COstrelaClient::bcdToFrames(uint32_t bcd, uint32_t rate) {
    auto digits = [bcd](int shift) { return ((bcd >> (shift + 4)) & 0xF) * 10 + ((bcd >> shift) & 0xF); };
    return dz_timecode_to_frames(digits(24), digits(16), digits(8), digits(0), rate);
}

uint32_t COstrelaClient::getCurrentTimecode() {
    COstrelaShared& shared = ostrelaShared();
    std::lock_guard<std::mutex> lock(shared.lock);
    // Reads mChannelSlot directly, since getChannelSlot would lock the same mutex again.
    COstrelaProvider* record = shared.at(mChannelSlot);
    return record ? bcdToFrames(record->timecode, record->rate) : 0;
}

// ---- posting ----

void COstrelaClient::postConnectionState(uint32_t state) { reportConnectionState(state); }

void COstrelaClient::postCurrentClipName(const std::string& name) {
    reportCurrentClipName(ostrelaDisplayName(name).c_str());
}

// ---- callbacks ----

int COstrelaClient::onActionReply(DzCueHandle, int action, int slot, int result, const uint8_t*) {
    if (action < 1 || action > 69) return 0;
    COstrelaShared& shared = ostrelaShared();
    bool resend = false;
    DzLocation where{};
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        COstrelaProvider* record = shared.at(slot);
        if (!record) return 0;
        if (action == 29) {
            // Keeps the poll running: a result of 2 is always answered with a new poll, 1 and -1
            // only while the record is in use.
            resend = result == 2 || ((result == 1 || result == -1) && record->inUse);
            // A reply to the poll counts as a sign of life whatever its result.
            record->lastHeard = ddrkit::now();
            where = record->location;
        }
    }
    if (action == 29) {
        if (resend && cuesvc_send_action(shared.cue, 29, 5, slot, &where) != 0)
            dz_error_report(32, kPollFailed, kSendError, fileTail(), __LINE__);
        return 0;
    }
    // A transport reply changes the shown state only with result 0, except for action 6, which
    // counts as stopped with any result. Other actions end here without a change.
    uint32_t state;
    if ((action == 1 || action == 2 || action == 3 || action == 4 || action == 36) && result == 0)
        state = ostrelaMachineState(uint32_t(action));
    else if (action == 6 || (action == 69 && result == 0))
        state = kMachineStateStopped;
    else
        return 0;
    if (COstrelaClient* client = ownerClientAt(slot)) client->setMachineState(state);
    return 0;
}

// Kind 29 carries a timecode and kind 30 the machine's state and flags; other kinds only renew
// lastHeard.
int COstrelaClient::onStatus(DzCueHandle, int kind, int slot, uint32_t value, uint32_t flags, const uint8_t*) {
    COstrelaShared& shared = ostrelaShared();
    if (kind == 29) {
        // The low nine bits of the flags are the rate, with 4 standing for 25: flags of 0x11E give
        // 286.
        DzTimecode tc{value, (flags & 0x1FF) == 4 ? 25u : (flags & 0x1FF)};
        dz_set_timecode_rate(&tc, tc.rate);
        {
            std::lock_guard<std::mutex> lock(shared.lock);
            COstrelaProvider* record = shared.at(slot);
            if (!record) return 0;
            record->lastHeard = ddrkit::now();
            record->rate = tc.rate;
            record->timecode = value;
        }
        // The record is updated even when no owned client is found, so getCurrentTimecode does not
        // depend on the channel.
        COstrelaClient* client = ownerClientAt(slot);
        CLogicalChannelControl* channel = client ? client->ownerChannel() : nullptr;
        if (!channel) return 0;
        setChannelParam<CParamInt16>(channel, kPIDTimeCodeType, int16_t(tc.rate));
        channel->updateTimecode(2 * bcdToFrames(value, tc.rate), kProtocolType);
        return 0;
    }
    if (kind != 30) {
        std::lock_guard<std::mutex> lock(shared.lock);
        if (COstrelaProvider* record = shared.at(slot)) record->lastHeard = ddrkit::now();
        return 0;
    }
    uint32_t type;
    std::string clipName;
    bool listChanging = (flags & kFlagListChanging) != 0;
    bool askList = false;
    DzLocation where{};
    // Bit 14 outranks the reported value: it gives 76, which ostrelaMachineState maps to
    // kMachineStateNone. A value of 6 becomes 2 and so shows as stopped.
    uint32_t code = (flags & kFlagBit14) ? 76 : (value == 6 ? 2 : value);
    const bool noClip = (flags & kFlagNoClip) != 0;
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        COstrelaProvider* record = shared.at(slot);
        if (!record) return 0;
        record->lastHeard = ddrkit::now();
        record->flags = flags;
        type = record->location.type;
        if (noClip) record->clipLoaded = 0;
        // A type 7 channel has no clip name of its own in the status, so the service name stands
        // in for it.
        if (!noClip && type == 7) record->clipName = record->serviceName();
        clipName = record->clipName;
        // The list is asked for when the changing flag falls, not while it is set: set in one
        // status and clear in the next gives a single request, so a half-changed list is not
        // fetched.
        if (listChanging) {
            record->listChanged = 1;
        } else if (record->listChanged) {
            record->listChanged = 0;
            askList = type == 8 && record->clipList && record->clipList->status != 1;
        }
        where = record->location;
    }
    COstrelaClient* client = ownerClientAt(slot);
    // A missing clip outranks the reported code, and the machine is then shown as ejected.
    if (noClip) {
        if (client) client->setMachineState(kMachineStateEjected);
    } else {
        if (code == 69) code = 2;
        if (client) {
            client->setMachineState(ostrelaMachineState(code));
            if (type == 8) client->postCurrentClipName(clipName);
        }
    }
    if (client) client->postConnectionState(listChanging ? kMachineBusy : kMachineReady);
    if (askList && cuesvc_send_action(shared.cue, 60, 0, slot, &where) != 0)
        dz_error_report(32, kActionFailed, kSendError, fileTail(), __LINE__);
    return 0;
}

int COstrelaClient::onFileReply(DzCueHandle, int action, int slot, uint32_t instance, const DzFileReply* reply,
                                const uint8_t* from) {
    if (!reply) return 0;
    const std::string name = fieldText(reply->name, sizeof(reply->name) - 1);
    const std::string path = fieldText(reply->path, sizeof(reply->path) - 1);
    debugf(200, "File %s path %s action %d handle %d\n", name.c_str(), path.c_str(), action, slot);
    COstrelaShared& shared = ostrelaShared();
    uint32_t type;
    std::string clipName;
    uint32_t rate;
    {
        std::lock_guard<std::mutex> lock(shared.lock);
        // A reply without a slot is matched by the sender's address and the instance. If no sender
        // is given or no channel fits, it is dropped.
        if (slot == -1) {
            for (int s = 0; s < kNumSlots && from; ++s) {
                COstrelaProvider* entry = shared.channels[s];
                if (entry && netlink_cmp(entry->location.address, from) && entry->location.instance == instance) {
                    slot = s;
                    break;
                }
            }
            if (slot == -1) return 0;
            shared.channels[slot]->clipLoaded = 1;
        }
        COstrelaProvider* record = shared.at(slot);
        if (!record) return 0;
        type = record->location.type;
        // The name in the reply wins. Without one, type 7 takes the service name and type 8 the
        // part before the first '-': "A1-main" gives "A1", and a name without '-' is taken whole.
        if (!name.empty()) {
            record->clipName = name;
            record->clipLoaded = 1;
        } else if (type == 7) {
            record->clipName = record->serviceName();
        } else if (type == 8) {
            const std::string service = record->serviceName();
            record->clipName = service.substr(0, service.find('-'));
        } else {
            record->clipName.clear();
        }
        clipName = record->clipName;
        // Copied under the lock so that the in and out points below are converted with the rate
        // that belonged to this record.
        rate = record->rate;
    }
    COstrelaClient* client = ownerClientAt(slot);
    if (!client) return 0;
    if (type == 8) client->postCurrentClipName(clipName);
    if (CLogicalChannelControl* channel = client->ownerChannel()) {
        setChannelParam<CParamUInt32>(channel, kPIDInPoint, bcdToFrames(reply->inPoint, rate));
        setChannelParam<CParamUInt32>(channel, kPIDOutPoint, bcdToFrames(reply->outPoint, rate));
    }
    return 0;
}
