/*
 * Turns machine-protocol calls into queue items and handles what the server sends back. A call
 * such as play() returns 0 at once, whatever the server later makes of it; the send task started
 * by startControlTask runs the item through the matching send operation. Replies come in through
 * decodeStatusSense and acceptDeviceName, which update the shared state. Ganged clients find one
 * another through the server registry, whose mutex is taken before a queue is touched, and the
 * gang waits poll with a field timer as their limit.
 */
#include "machinecontrol/amp/AMPCommon.h"

#include "machinecontrol/amp/AMPStatusSense.h"
#include "machinecontrol/physical/SourceMachine.h"

namespace {

QItem itemOf(uint32_t code) { return QItem(code); }

}  // namespace

CAMPCommon::CAMPCommon(CSourceMachine* owner, uint16_t machineNumber, const std::atomic<uint32_t>& traceFlags,
                       const char* taskName, const char* channelName, int taskPriority, CReportInterface* report)
    : CAMPClientInterface(owner, machineNumber, traceFlags, taskName, taskPriority, report),
      mChannelNumber(ampChannelNumber(channelName)),
      mRegistration(this, mChannelNumber) {
    mWaitTimedOut.create(true, false);
    mWaitTimer.setEvent(&mWaitTimedOut);
    // Channel 0 marks a name that gave no usable number. The client is built all the same, and the
    // message needs error tracing on.
    if (mChannelNumber == 0 && traced(kTraceErrors))
        ampReport().report(3, "AMP Protocol Client I/F (%u): Channel number (%s) is out of range.",
                           unsigned(mMachineNumber), channelName ? channelName : "");
}

CAMPCommon::~CAMPCommon() = default;

// ---- queued operations ----

int32_t CAMPCommon::queue(uint32_t code) {
    queueItem(itemOf(code));
    return 0;
}

// Starts the send task and no more; the connection is made later on that task, by the item 42 that
// startControlTask queues. A return of 0 therefore does not mean connected.
int32_t CAMPCommon::connect() {
    startControlTask();
    return 0;
}

int32_t CAMPCommon::open(int16_t, int32_t, CSerialPortSettings*) {
    startControlTask();
    return 0;
}

int32_t CAMPCommon::close() {
    stopControlTask(nullptr);
    return 0;
}

int32_t CAMPCommon::localDisable() { return queue(17); }
int32_t CAMPCommon::setTimecodeMode() { return queue(2); }
int32_t CAMPCommon::play() { return queue(3); }
int32_t CAMPCommon::record() { return queue(18); }
int32_t CAMPCommon::stop() { return queue(7); }
int32_t CAMPCommon::rewind() { return queue(10); }
int32_t CAMPCommon::fastForward() { return queue(9); }
int32_t CAMPCommon::requestTimecode() { return queue(24); }
int32_t CAMPCommon::eject() { return queue(8); }
int32_t CAMPCommon::requestStatus() { return queue(22); }
int32_t CAMPCommon::requestDeviceName() { return queue(23); }
int32_t CAMPCommon::requestFirstClip() { return queue(28); }
int32_t CAMPCommon::requestNextClip() { return queue(29); }
int32_t CAMPCommon::requestFirstFolder() { return queue(31); }
int32_t CAMPCommon::requestNextFolder() { return queue(32); }
int32_t CAMPCommon::requestCurrentClip() { return queue(25); }
int32_t CAMPCommon::requestCurrentFolder() { return queue(26); }
int32_t CAMPCommon::stepForward() { return queue(11); }
int32_t CAMPCommon::stepReverse() { return queue(12); }

namespace {

QItem withValue(uint32_t code, uint32_t value) {
    QItem item(code);
    item.value = value;
    return item;
}

QItem withSpeed(uint32_t code, float speed) {
    QItem item(code);
    item.speed = speed;
    return item;
}

QItem withText(uint32_t code, const char* text, uint32_t value = 0) {
    QItem item(code);
    item.setText(text);
    item.value = value;
    return item;
}

}  // namespace

int32_t CAMPCommon::setRecordDuration(uint32_t frames) {
    queueItem(withValue(38, frames));
    return record();
}

int32_t CAMPCommon::cueToTimecode(uint32_t frames) {
    queueItem(withValue(15, frames));
    return 0;
}

int32_t CAMPCommon::cueToMarkIn(uint32_t frames) {
    queueItem(withValue(16, frames));
    return 0;
}

int32_t CAMPCommon::setOutPreset(uint32_t frames) {
    queueItem(withValue(14, frames));
    return 0;
}

// Reverse speeds travel negated: the send task picks the operation by sign.
int32_t CAMPCommon::shuttleForward(float speed) {
    queueItem(withSpeed(5, speed));
    return 0;
}

int32_t CAMPCommon::shuttleReverse(float speed) {
    // shuttleReverse(2) queues -2 under the same code as forward, and runItem turns that into
    // sendShuttleReverse(2).
    queueItem(withSpeed(5, -speed));
    return 0;
}

int32_t CAMPCommon::variablePlayForward(float speed) {
    queueItem(withSpeed(4, speed));
    return 0;
}

int32_t CAMPCommon::variablePlayReverse(float speed) {
    queueItem(withSpeed(4, -speed));
    return 0;
}

int32_t CAMPCommon::loadClipToBeginning(const char* name) {
    queueItem(withText(6, name));
    return 0;
}

int32_t CAMPCommon::loadClipToTime(const char* name, uint32_t frames) {
    queueItem(withText(33, name, frames));
    return 0;
}

int32_t CAMPCommon::setRecordData(const char* name, uint32_t frames) {
    queueItem(withText(34, name, frames));
    return 0;
}

int32_t CAMPCommon::setFolder(const char* name) {
    queueItem(withText(21, name));
    return 0;
}

int32_t CAMPCommon::setLoopMode(bool on) {
    QItem item(35);
    item.flag = on ? 1 : 0;
    queueItem(item);
    return 0;
}

int32_t CAMPCommon::setGangId(uint16_t gangId) {
    QItem item(36);
    item.gangId = gangId;
    queueItem(item);
    return 0;
}

// ---- server registry ----

void CAMPCommon::registerWithServer() {
    if (mRegistration.registered()) return;
    bool inserted = false;
    if (!mRegistration.ensureRegistered(getServerName(), &inserted) && inserted)
        ampReport().report(4, "AMP Protocol Client I/F (%u): No server name", unsigned(mMachineNumber));
}

int32_t CAMPCommon::getGangInfo() {
    // The item is queued under the registry mutex: registry first, queue
    // second, as everywhere.
    CSyncGuard guard(CAMPServerRegistration::mutex(), INFINITE);
    registerWithServer();
    if (mGangingSupported.load()) return int32_t(mRegistration.serverNumber());
    ampReport().report(4, "AMP Protocol Client I/F (%u): Server ganging not supported on server '%s'.",
                       unsigned(mMachineNumber), getServerName().c_str());
    setGangId(0);
    return 0;
}

uint16_t CAMPCommon::allocateGangId() {
    CSyncGuard guard(CAMPServerRegistration::mutex(), INFINITE);
    registerWithServer();
    return uint16_t(mRegistration.allocateGangId());
}

int32_t CAMPCommon::releaseGangId(uint16_t id) {
    mRegistration.releaseGangId(id);
    return 0;
}

std::string CAMPCommon::getServerName() {
    std::lock_guard<std::mutex> lock(mNameLock);
    return mServerName;
}

void CAMPCommon::setServerName(const std::string& name) {
    std::lock_guard<std::mutex> lock(mNameLock);
    mServerName = name;
}

// ---- replies ----

bool CAMPCommon::decodeStatusSense(const uint8_t* bytes, int count) {
    // An empty reply changes nothing and still counts as handled.
    if (count < 1) return true;
    // Worked on as local copies, so other threads see the word from before the reply or after it,
    // not a half-decoded one.
    uint32_t word = mStatusWord.load();
    uint32_t mode = mReportedTimecodeMode.load();
    const AMPStatusChange change = ampDecodeStatusSense(bytes, count, &word, &mode);
    mStatusWord.store(word);
    if (change.wentOffline && traced(kTraceErrors))
        ampReport().report(3, "AMP Protocol Client I/F (%u): Channel is offline. Status = 0x%02X",
                           unsigned(mMachineNumber), unsigned(bytes[0]));
    if (!(bytes[0] & 0x01)) {
        if (change.wentOnline && traced(kTraceInfo))
            ampReport().report(2, "AMP Protocol Client I/F (%u): Channel is online.", unsigned(mMachineNumber));
        // Asked again with each online reply until acceptDeviceName has replaced the placeholder
        // name.
        if (getServerName() == CAMPServerRegistration::kNoName) requestDeviceName();
    }
    if (change.modeChanged) {
        mReportedTimecodeMode.store(mode);
        if (mOwner) mOwner->reportTimecodeMode(int(mode));
    }
    if (mOwner) mOwner->updateStatus(word);
    // The transport state needs both bytes; a shorter reply leaves it.
    if (count > 2) decodeTransportState(bytes[1], bytes[2]);
    return true;
}

bool CAMPCommon::acceptDeviceName(const uint8_t* reply, int length) {
    std::string name;
    if (!ampDeviceName(reply, length, &name)) return false;
    setServerName(name);
    return true;
}

uint16_t CAMPCommon::timecodeRequestByte() const {
    switch (mTimecodeMode.load()) {
        case 1:
        case 3: return 1;
        case 2: return 2;
        // Tape Time and Time of Day, and any mode without a byte of its own.
        default: return mTimecodeRequestByte.load();
    }
}

// Types 3, 4 and 5 give 12; all others, including the initial 0, give 4. timecodeRequestByte uses
// the result for modes other than 1, 2 and 3.
void CAMPCommon::updateTimecodeRequestByte() {
    const uint16_t type = mDeviceType.load();
    mTimecodeRequestByte.store(type > 2 && type < 6 ? 12 : 4);
}

void CAMPCommon::connectToServer() {
    sendDeviceTypeRequest();
    updateTimecodeRequestByte();
}

// ---- gang waits ----

template <class F>
bool CAMPCommon::waitFields(F done) {
    // An expiry left over from an earlier wait would otherwise end this one at its first poll.
    mWaitTimedOut.reset();
    // 60 fields are about one second at 59.94 fields a second, so with a quick done() some 33
    // polls of 30 ms fit in.
    mWaitTimer.arm(kGangWaitFields, false, nullptr, 0, 0);
    for (;;) {
        // The expiry ends the sleep early; the check still comes first.
        const bool timedOut = mWaitTimedOut.wait(kGangPollMs);
        // Checked once more even after the expiry, so a result that arrived during the last sleep
        // still counts. The first check comes after one sleep, not at once.
        if (done()) {
            mWaitTimer.cancel();
            return true;
        }
        // A closing client ends its wait: the fields may have stopped first,
        // and its send task must confirm the stop within the handshake.
        if (timedOut || stopRequested()) return false;
    }
}

bool CAMPCommon::waitForGangId(uint16_t id) {
    return waitFields([&] {
        // Each poll sends a fresh query before the comparison, so a poll lasts 30 ms plus that
        // exchange.
        sendGangStatusRequest();
        return mReportedGangId.load() == id;
    });
}

template <class F>
void CAMPCommon::forEachGangedClient(F f) {
    // Bit n-1 stands for channel n, and this client's own channel is passed over: a mask of 0x0005
    // seen by channel 1 calls f for channel 3, if a client is found there.
    const uint16_t mask = mGangMask.load();
    if (mask == 0) return;
    // Held while a client found is used: a client leaves its slot under the
    // same mutex before it is destroyed.
    CSyncGuard guard(CAMPServerRegistration::mutex(), INFINITE);
    for (int c = 1; c <= CAMPServerRegistration::kChannels; ++c) {
        if (c == mChannelNumber || !(mask & (1u << (c - 1)))) continue;
        if (CAMPCommon* other = mRegistration.clientOfChannel(c)) f(*other);
    }
}

bool CAMPCommon::gangCue() {
    forEachGangedClient([](CAMPCommon& other) {
        // Set before the cue is queued: the other send task could otherwise finish the cue first,
        // and a flag raised afterwards would stay up until the wait ran out.
        other.mGangedCuePending.store(true);
        // The qualified name bypasses any override, so the other client just gets an item to
        // queue. Fields become frames by halving: 1001 fields give frame 500.
        other.CAMPCommon::cueToTimecode(uint32_t(other.getTimecodeFields() / 2));
    });
    sendCue(uint32_t(getTimecodeFields() / 2), 0);
    return waitFields([&] {
        bool finished = true;
        // The gang is walked afresh at each poll and the registry mutex released in between, so a
        // client can leave during the wait; once gone it is no longer waited for. An empty gang
        // finishes at the first poll.
        forEachGangedClient([&](CAMPCommon& other) { finished = finished && !other.mGangedCuePending.load(); });
        return finished;
    });
}

// ---- the send task ----

void CAMPCommon::startControlTask() {
    // Cleared before the task is started, so that nothing the new connection reports is
    // overwritten.
    mGangingSupported.store(false);
    mGangFlag.store(kGangFlag);
    if (!mSendTask.startAndWait()) {
        ampReport().report(4, "AMP Protocol Client I/F (%u): Control task could not be started.",
                           unsigned(mMachineNumber));
        return;
    }
    setStarted(true);
    if (traced(kTraceInfo)) ampReport().report(2, "AMP Protocol Client I/F (%u): Connect.", unsigned(mMachineNumber));
    // Connecting has to come first, since the requests after it need the open channel.
    queue(42);
    setGangId(15);
    setGangId(0);
    requestDeviceName();
}

void CAMPCommon::stopControlTask(void*) {
    // Raised before the stop: the task disconnects on its way out, and this makes the
    // disconnection reported even without tracing.
    mAnnounce.store(true);
    setStarted(false);
    // A task that never ran has nothing to confirm.
    if (!mSendTask.isRunning()) return;
    // Waits for the task to disconnect and confirm; without a confirmation the join below is
    // skipped.
    if (!mSendTask.stopAndWait()) {
        ampReport().report(4, "AMP Protocol Client I/F (%u): Control task could not be stopped.",
                           unsigned(mMachineNumber));
        return;
    }
    mSendTask.joinOrReport(kHandshakeMs);
}
