/*
 * Drives a video server over a serial port: commands are built as packets ending in a checksum and
 * handed to sendPacket, while a separate receive task reads the replies and turns them into state
 * and calls on the owner. That task alternates between two states, waiting for a first byte, which
 * helps to fix the length of the rest, and collecting that rest, after which handleReply picks the
 * decoder. The sides meet in atomics (port, position, timecode mode, clip start) and in the clip
 * name and cue points, which have a mutex each. openOn sets the port before it starts the tasks,
 * and close stops the tasks before it detaches the port.
 */
#include "machinecontrol/amp/AMPProtocol.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "devices/serial/SerialChannels.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "hal/MainHal.h"
#include "machinecontrol/physical/SourceMachine.h"

namespace {

constexpr uint8_t kAcknowledge = 0x10;
constexpr uint8_t kTimecodeModeReport = 0x70;
constexpr uint8_t kShortControl = 0x80;
// In these two replies a 16-bit count follows CMD2 and gives the length of the rest, where other
// replies carry it in the low half of the first byte.
constexpr uint8_t kCountedReply = 0x82;
constexpr uint8_t kCountedLongReply = 0x8A;
constexpr uint32_t kSerialPositionBytes = 4;
// Folder names of this length or more are not taken from a list.
constexpr size_t kMaxFolderName = 250;
// These waits block the thread that sends, so the next request of a sequence leaves that much
// later.
constexpr DWORD kFolderSleepMs = 50;
constexpr DWORD kRecordFolderSleepMs = 30;
constexpr DWORD kLoadSleepMs = 200;
constexpr DWORD kStartRequestSleepMs = 30;
constexpr DWORD kDurationRequestSleepMs = 10;
constexpr DWORD kRecordSleepMs = 30;
constexpr DWORD kEjectSleepMs = 25;
constexpr DWORD kStepCueSleepMs = 50;
constexpr DWORD kCountedRestSleepMs = 10;
// Command word and count (4), the longest head (5: a flag byte and a position), the name's length
// (2), the name (255) and the checksum (1) make 267 bytes, the most countedPacket can write for
// the heads used here.
constexpr size_t kMaxRequest = 4 + 5 + 2 + CAMPProtocol::kMaxRequestName + 1;

// Splits at the first slash only: "A/B/C" gives folder "A" and clip "B/C". Without a slash the
// folder is empty, with a trailing slash the clip is empty, and null counts as an empty name.
// Callers skip the part that is empty.
void splitClipName(const char* name, std::string* folder, std::string* clip) {
    const std::string whole = name ? name : "";
    const size_t slash = whole.find('/');
    if (slash == std::string::npos) {
        folder->clear();
        *clip = whole;
        return;
    }
    *folder = whole.substr(0, slash);
    *clip = whole.substr(slash + 1);
}

}  // namespace

// mPort is declared ahead of mReceiveTask, so it exists when it is passed on here. The task body
// runs on this object and begins only with startReceiveTask.
CAMPProtocol::CAMPProtocol(CSourceMachine* owner, const std::atomic<uint32_t>& traceFlags, uint16_t machineNumber,
                           const char* channelName, CReportInterface* report)
    : CAMPCommon(owner, machineNumber, traceFlags, "AMPProtocolSendTask", channelName, 2, report),
      mReceiveTask(kTaskNames[kTaskAMPProtocol], kReceivePriority, 0, mPort, [this] { receiveLoop(); }) {
    mTimecodeMode.store(4);
}

CAMPProtocol::~CAMPProtocol() {
    close();
    // A send task started without an open, or one whose stop timed out,
    // still calls this client's operations.
    stopControlTask(nullptr);
    // The wait has no limit because the thread runs code on this object and must have ended before
    // the members are destroyed.
    if (mSendTask.isRunning()) mSendTask.waitUntilEnded(INFINITE);
    stopReceiveTask();
    if (mReceiveTask.isRunning()) mReceiveTask.waitUntilEnded(INFINITE);
    // No ganged cue of another client may reach this one once its members go.
    leaveServer();
}

// ---- open and close ----

void CAMPProtocol::postStatus(const char* text) {
    if (ResourceMgr* resources = ResourceMgr::instance()) resources->setStatusMessage(2, text, 10, 0);
}

void CAMPProtocol::info(const char* text) {
    if (traced(kTraceInfo)) ampReport().report(2, "AMP Serial Client (%u): %s", unsigned(mMachineNumber), text);
}

int32_t CAMPProtocol::open(int16_t serialChannel, int32_t timecodeMode, CSerialPortSettings* settings) {
    if (isStarted()) return 0;
    return openOn(getSerialPort(serialChannel), serialChannel, timecodeMode, settings);
}

// Returns 1 when opened, and 0 when already started or when there is no port; in both of those
// cases the held port and the tasks are left as they were.
int32_t CAMPProtocol::openOn(CSerialPort* p, int16_t portNumber, int32_t timecodeMode, CSerialPortSettings* settings) {
    if (isStarted()) return 0;
    // The announce flag stays set: the report comes at every open.
    if (traced(kTraceInfo) || mAnnounce.load())
        ampReport().report(2, "AMP Serial Client (%u): Connected to AMP Server - On port %d", unsigned(mMachineNumber),
                           int(portNumber));
    if (!p) {
        if (traced(kTraceErrors))
            ampReport().report(4, "AMP Serial Client (%u): Control task could not open serial port. ",
                               unsigned(mMachineNumber));
        return 0;
    }
    // The tasks read and write through mPort, so it is set before they start. A different port may
    // still be held, from usePort or from a settings change that was not followed by a restart,
    // and is let go here.
    CSerialPort* held = mPort.exchange(p, std::memory_order_acq_rel);
    if (held && held != p) held->detach();
    p->attach(this, settings);
    if (!startReceiveTask()) ampReport().report(4, "AMP Protocol receive task could not be started. ");
    startControlTask();
    mTimecodeMode.store(uint32_t(timecodeMode));
    // A start time left over from an earlier connection would otherwise be added to the first
    // duration reply.
    mClipStart.store(0, std::memory_order_relaxed);
    setStarted(true);
    postStatus("Connected to AMP Server");
    return 1;
}

void CAMPProtocol::usePort(CSerialPort* p, int32_t timecodeMode) {
    mPort.store(p, std::memory_order_release);
    mTimecodeMode.store(uint32_t(timecodeMode));
}

// Returns 0 in every case. The order matters: the sender stops first, then the reader, and the
// port is detached last because both use it.
int32_t CAMPProtocol::close() {
    if (traced(kTraceInfo))
        ampReport().report(2, "AMP Serial Client (%u): Disconnected from AMP Server", unsigned(mMachineNumber));
    if (!isStarted()) return 0;
    stopControlTask(nullptr);
    if (!stopReceiveTask() && traced(kTraceErrors))
        ampReport().report(4, "AMP Serial Client (%u): Receive task could not be stopped. ", unsigned(mMachineNumber));
    setStarted(false);
    if (CSerialPort* p = mPort.exchange(nullptr, std::memory_order_acq_rel)) p->detach();
    postStatus("Disconnected from AMP Server");
    return 0;
}

// Unlike close, this keeps mPort and does not detach it, since portRestartedAfterParamUpdate needs
// the pointer to go on with the same port.
void CAMPProtocol::portIsShuttingDownForParamUpdate(bool* reopen) {
    if (!isStarted()) return;
    stopControlTask(reopen);
    if (!stopReceiveTask()) ampReport().report(4, "AMP Protocol receive task could not be stopped. ");
    setStarted(false);
}

void CAMPProtocol::portRestartedAfterParamUpdate() {
    // After a close mPort is null, so a restart notice for a closed client does nothing.
    if (isStarted() || !port()) return;
    if (!startReceiveTask()) ampReport().report(4, "AMP Protocol receive task could not be started. ");
    startControlTask();
    setStarted(true);
}

bool CAMPProtocol::startReceiveTask() { return mReceiveTask.startAndWait(); }

// True also when the task was not running, so callers may stop twice. False means the stop was not
// confirmed and the task may still be running.
bool CAMPProtocol::stopReceiveTask() {
    if (!mReceiveTask.isRunning()) return true;
    if (!mReceiveTask.stopAndWait()) return false;
    mReceiveTask.waitUntilEnded(kHandshakeMs);
    return true;
}

// ---- sending ----

int32_t CAMPProtocol::writeBytes(const uint8_t* bytes, size_t n) {
    CSerialPort* p = port();
    return p ? p->write(bytes, int32_t(n)) : 0;
}

// Sorts packets by their first two bytes so that each kind has its own trace bit: 61 0C is a
// timecode request, 61 20 a status request, and a first byte other than 61 a control command.
// Further 61 requests are not traced.
void CAMPProtocol::traceSent(const uint8_t* bytes, size_t n) {
    if (n < 2) return;
    const char* what = nullptr;
    if (bytes[0] != 0x61) {
        if (traced(kTraceControlSent)) what = "Sent control";
    } else if (bytes[1] == 0x0C) {
        if (traced(kTraceTimecodeSent)) what = "Sent timecode request";
    } else if (bytes[1] == 0x20) {
        if (traced(kTraceStatusSent)) what = "Sent status request";
    }
    if (!what) return;
    char hex[serialpacket::kHexTextSize];
    ampReport().report(2, "AMP Serial Client (%u): %s: '%s'", unsigned(mMachineNumber), what,
                       serialpacket::hexText(bytes, n, hex, sizeof hex));
}

void CAMPProtocol::sendTraced(const uint8_t* bytes, size_t n) {
    if (!port()) return;
    // The first two bytes form the command word: 20 01 is kept as 0x2001. Without a port nothing
    // is sent and the previous value stays.
    mLastCommand.store(uint16_t((bytes[0] << 8) | bytes[1]), std::memory_order_relaxed);
    sendPacket(bytes, n, true);
}

// For packets that must leave mLastCommand as it is, such as steps and named requests.
void CAMPProtocol::sendDirect(const uint8_t* bytes, size_t n) {
    if (!port()) return;
    sendPacket(bytes, n, false);
}

void CAMPProtocol::tracedCommand(uint16_t code) {
    uint8_t out[serialpacket::kMaxPacket];
    sendTraced(out, serialpacket::command(code, out));
}

void CAMPProtocol::tracedSpeed(uint16_t code, float speed) {
    uint8_t out[serialpacket::kMaxPacket];
    sendTraced(out, serialpacket::commandWithSpeed(code, speed, out));
}

void CAMPProtocol::tracedPosition(uint16_t code, uint32_t frames) {
    uint8_t out[serialpacket::kMaxPacket];
    sendTraced(out, serialpacket::commandWithPosition(code, frames, position(), out));
}

// Builds the packet in out and returns its full length. Code 0xA20E with the name "ABC" and no
// head gives the count 2 + 3 = 5 and the bytes A2 0E 00 05 00 03 41 42 43 plus a checksum, 10 in
// all. Names beyond 255 characters are cut, which keeps the packet within kMaxRequest.
size_t CAMPProtocol::countedPacket(uint16_t code, const uint8_t* head, size_t headBytes, const std::string& name,
                                   uint8_t* out) const {
    const size_t n = std::min(name.size(), kMaxRequestName);
    const size_t count = headBytes + 2 + n;
    out[0] = uint8_t(code >> 8);
    out[1] = uint8_t(code);
    out[2] = uint8_t(count >> 8);
    out[3] = uint8_t(count);
    if (headBytes) std::memcpy(out + 4, head, headBytes);
    out[4 + headBytes] = uint8_t(n >> 8);
    out[5 + headBytes] = uint8_t(n);
    if (n) std::memcpy(out + 6 + headBytes, name.data(), n);
    // The checksum is computed over all bytes before it, so it has to be written last.
    out[4 + count] = serialpacket::checksum(out, 4 + count);
    return 5 + count;
}

void CAMPProtocol::sendNamed(uint16_t code, const std::string& name) {
    uint8_t out[kMaxRequest];
    sendDirect(out, countedPacket(code, nullptr, 0, name, out));
}

CTimecode CAMPProtocol::position() const {
    CTimecode tc;
    tc.mFieldCount = mPositionFields.load(std::memory_order_relaxed);
    tc.mRate = mPositionRate.load(std::memory_order_relaxed);
    tc.mDropFrame = mPositionDrop.load(std::memory_order_relaxed);
    return tc;
}

std::string CAMPProtocol::currentClipName() {
    std::lock_guard<std::mutex> lock(mClipLock);
    return mCurrentClipName;
}

uint32_t CAMPProtocol::inPoint() {
    std::lock_guard<std::mutex> lock(mCueLock);
    return mInPoint;
}

uint32_t CAMPProtocol::outPoint() {
    std::lock_guard<std::mutex> lock(mCueLock);
    return mOutPoint;
}

bool CAMPProtocol::isCuePending() {
    std::lock_guard<std::mutex> lock(mCueLock);
    return mCuePending;
}

// Called ahead of motion commands. With a cue pending and the transport stopped, it compares the
// current frame with the in or out point and fires the ganged cue if the rule holds. A point of 0
// counts as not set.
void CAMPProtocol::gangedCueRule(eRule rule) {
    uint32_t in, out;
    {
        // The points are copied out and the lock is released before anything else is called:
        // mCueLock is not recursive, and sendCue takes it too.
        std::lock_guard<std::mutex> lock(mCueLock);
        if (!mCuePending) return;
        in = mInPoint;
        out = mOutPoint;
    }
    if (getTransportState() != kMachineStateStopped) return;
    // The position is kept in fields, two to a frame, so field 199 belongs to frame 99.
    const uint32_t frame = uint32_t(getTimecodeFields() / 2);
    bool holds = false;
    switch (rule) {
        // Holds on the last frame before the out point: with an out point of 100 that is frame 99.
        case kRuleP: holds = out > 0 && frame == out - 1; break;
        case kRuleR: holds = in > 0 && frame == in; break;
        // The shuttle rules ask only that the point is set, whatever the current frame is.
        case kRuleO: holds = out > 0; break;
        case kRuleI: holds = in > 0; break;
    }
    // The command goes out whatever the ganged cue's result.
    if (holds) gangCue();
}

void CAMPProtocol::sendPlay() {
    info("Play Clip");
    gangedCueRule(kRuleP);
    tracedCommand(0x2001);
}

void CAMPProtocol::sendStop() {
    info("Stop");
    tracedCommand(0x2000);
}

void CAMPProtocol::sendRecord() { tracedCommand(0x2002); }

void CAMPProtocol::sendEject() {
    tracedCommand(0x200F);
    Sleep(kEjectSleepMs);
}

void CAMPProtocol::sendFastForward() {
    gangedCueRule(kRuleP);
    tracedCommand(0x2010);
}

void CAMPProtocol::sendRewind() {
    gangedCueRule(kRuleR);
    tracedCommand(0x2020);
}

void CAMPProtocol::sendShuttleForward(float speed) {
    gangedCueRule(kRuleO);
    tracedSpeed(0x2113, speed);
}

void CAMPProtocol::sendShuttleReverse(float speed) {
    gangedCueRule(kRuleI);
    tracedSpeed(0x2123, speed);
}

void CAMPProtocol::sendVariablePlayForward(float speed) {
    gangedCueRule(kRuleP);
    tracedSpeed(0x2112, speed);
}

void CAMPProtocol::sendVariablePlayReverse(float speed) {
    gangedCueRule(kRuleR);
    tracedSpeed(0x2122, speed);
}

// Before a step from the clip's edge, cues again to the frame the machine already stands on.
// Forward, with an out point of 100, this happens at frame 99; in reverse, with an in point of 50,
// at frame 50. Away from the edge, or with the point at 0, nothing is sent.
void CAMPProtocol::stepCue(bool forward) {
    uint32_t edge;
    {
        std::lock_guard<std::mutex> lock(mCueLock);
        if (!mCuePending) return;
        edge = forward ? mOutPoint : mInPoint;
    }
    if (edge == 0 || getTransportState() != kMachineStateStopped) return;
    const uint32_t frame = uint32_t(getTimecodeFields() / 2);
    if (frame != (forward ? edge - 1 : edge)) return;
    // sendCue clears the pending flag, so the next step from this edge does not cue again.
    sendCue(frame, 0);
    Sleep(kStepCueSleepMs);
}

// Runs on the caller's thread and so may block it for the 50 ms of stepCue before the step packet
// goes out.
void CAMPProtocol::sendStepForward() {
    stepCue(true);
    uint8_t out[7] = {0x24, 0x11, 0x00, 0x00, 0x00, 0x02, 0};
    out[6] = serialpacket::checksum(out, 6);
    sendDirect(out, sizeof out);
}

void CAMPProtocol::sendStepReverse() {
    stepCue(false);
    uint8_t out[7] = {0x24, 0x21, 0x00, 0x00, 0x00, 0x02, 0};
    out[6] = serialpacket::checksum(out, 6);
    sendDirect(out, sizeof out);
}

int32_t CAMPProtocol::stepForward() {
    sendStepForward();
    return 0;
}

int32_t CAMPProtocol::stepReverse() {
    sendStepReverse();
    return 0;
}

// Without a current clip there is nothing to cue, and only the ganged cue is cleared. The value
// 0xFFFFFFFF is no position but a request for fast forward.
void CAMPProtocol::sendCue(uint32_t frames, int) {
    if (currentClipName().empty()) {
        mGangedCuePending.store(false);
        return;
    }
    // The ganged cue a fast forward may answer stays pending.
    if (frames == 0xFFFFFFFFu) {
        sendFastForward();
        return;
    }
    tracedCommand(0x4041);
    tracedPosition(0x2431, frames);
    {
        std::lock_guard<std::mutex> lock(mCueLock);
        // A plain cue ends the pending state set by a load or a mark-in cue, so gangedCueRule and
        // stepCue do nothing until the next one.
        mCuePending = false;
    }
    mGangedCuePending.store(false);
}

// Cues to the frame and makes it the in point. Without a current clip neither the points nor the
// position change.
void CAMPProtocol::sendCueToMarkIn(uint32_t frames) {
    if (currentClipName().empty()) return;
    tracedCommand(0x4041);
    tracedPosition(0x4414, frames);
    {
        std::lock_guard<std::mutex> lock(mCueLock);
        mInPoint = frames;
        mCuePending = true;
    }
    // The position is set ahead of the device's own report, so a rewind right after a mark-in at
    // frame 50 already finds frame 50 equal to the in point. The next timecode reply overwrites
    // it.
    setPositionFrames(frames);
}

// Records the out point but does not make a cue pending; until a load or a mark-in has done that,
// the rules ignore it.
void CAMPProtocol::sendOutPreset(uint32_t frames) {
    if (currentClipName().empty()) return;
    tracedPosition(0x4415, frames);
    std::lock_guard<std::mutex> lock(mCueLock);
    mOutPoint = frames;
}

void CAMPProtocol::sendRecordDuration(uint32_t frames) { tracedPosition(0xA41D, frames); }

void CAMPProtocol::sendLoopMode(bool on) {
    uint8_t out[4] = {0x41, 0x42, uint8_t(on ? 1 : 0), 0};
    out[3] = serialpacket::checksum(out, 3);
    sendTraced(out, sizeof out);
}

void CAMPProtocol::sendLocalDisable(int) { tracedCommand(0x000C); }

void CAMPProtocol::sendTimecodeMode() {
    const uint32_t mode = mTimecodeMode.load();
    // Mode 2 is sent as 2, mode 4 as 1 and other modes as 0.
    uint8_t out[4] = {0x41, 0x36, uint8_t(mode == 2 ? 2 : mode == 4 ? 1 : 0), 0};
    out[3] = serialpacket::checksum(out, 3);
    sendDirect(out, sizeof out);
}

void CAMPProtocol::sendStatusSense() {
    uint8_t out[4] = {0x61, 0x20, 0x05, 0};
    out[3] = serialpacket::checksum(out, 3);
    sendTraced(out, sizeof out);
}

void CAMPProtocol::sendTimecodeRequest() {
    // The third byte comes from the common layer, where deviceTypeReply has it updated once the
    // device has told its type.
    uint8_t out[4] = {0x61, 0x0C, uint8_t(timecodeRequestByte()), 0};
    out[3] = serialpacket::checksum(out, 3);
    sendTraced(out, sizeof out);
}

void CAMPProtocol::sendDeviceTypeRequest() {
    info("Get Device Type");
    tracedCommand(0x0011);
}

void CAMPProtocol::sendDeviceNameRequest() { tracedCommand(0xA02C); }
void CAMPProtocol::sendGangStatusRequest() { tracedCommand(0xA033); }

void CAMPProtocol::sendGangInfo() {
    info("Set Gang Info");
    tracedCommand(0xA034);
}

// Sends the id and blocks until it is confirmed or the wait ends. The id 0 goes out as a bare 0,
// without the gang flag.
void CAMPProtocol::sendGangId(uint16_t id) {
    const uint8_t value = id ? uint8_t(mGangFlag.load() | id) : 0;
    if (traced(kTraceInfo))
        ampReport().report(2, "AMP Serial Client (%u): Set Gang ID :%u", unsigned(mMachineNumber), unsigned(id));
    uint8_t out[4] = {0xA1, 0x32, value, 0};
    out[3] = serialpacket::checksum(out, 3);
    sendTraced(out, sizeof out);
    // Gang info follows only a confirmed id other than 0. A confirmed 0 leaves mGangingSupported
    // as it was; a timeout clears it.
    if (waitForGangId(id)) {
        if (id == 0) return;
        sendGangInfo();
        mGangingSupported.store(true);
        return;
    }
    postStatus("Ganging command not supported on AMP Server");
    ampReport().report(4, "AMP Serial Client (%u): Gang ID - command timeout", unsigned(mMachineNumber));
    mGangingSupported.store(false);
}

void CAMPProtocol::sendCurrentFolderRequest() { tracedCommand(0xA00F); }
void CAMPProtocol::sendCurrentClipRequest() { tracedCommand(0xA016); }

void CAMPProtocol::sendFirstClipRequest() {
    // The counted form of the first-name request.
    uint8_t out[5] = {0xA2, 0x14, 0x00, 0x00, 0};
    out[4] = serialpacket::checksum(out, 4);
    sendDirect(out, sizeof out);
}

void CAMPProtocol::sendNextClipRequest() {
    uint8_t out[4] = {0xA1, 0x15, 0x01, 0};
    out[3] = serialpacket::checksum(out, 3);
    sendDirect(out, sizeof out);
}

void CAMPProtocol::sendFirstFolderRequest() { tracedCommand(0xA02A); }
void CAMPProtocol::sendNextFolderRequest() { tracedCommand(0xA02B); }

void CAMPProtocol::sendSetFolder(const char* name) {
    sendNamed(0xA20E, name ? name : "");
    // mCurrentFolderName is set from the device's reply and not from the name sent, so the folder
    // is asked for after it was changed.
    requestCurrentFolder();
}

void CAMPProtocol::sendLoadClipToBeginning(const char* name) { loadClip(name, 0, false); }

void CAMPProtocol::sendLoadClipToTime(const char* name, uint32_t frames) { loadClip(name, frames, true); }

// Changes the folder if the name has one, loads the clip, resets the cue points and then asks for
// the clip's times. It blocks for about 240 ms, and 50 ms more with a folder.
void CAMPProtocol::loadClip(const char* name, uint32_t frames, bool toTime) {
    std::string folder, clip;
    splitClipName(name, &folder, &clip);
    if (!folder.empty()) {
        sendNamed(0xA20E, folder);
        Sleep(kFolderSleepMs);
    }
    if (!clip.empty()) {
        {
            std::lock_guard<std::mutex> lock(mClipLock);
            // Set before the load goes out: sendCue, sendCueToMarkIn and sendOutPreset do nothing
            // while this name is empty.
            mCurrentClipName = clip;
        }
        tracedCommand(0x4041);
        // The flag byte says whether a position follows. For the clip "ABC" the count is 5 + 2 + 3
        // = 10 with a position and 1 + 2 + 3 = 6 without.
        uint8_t head[1 + kSerialPositionBytes] = {uint8_t(toTime ? 0x0E : 0x0A)};
        if (toTime) {
            const CTimecode at = position();
            serialpacket::positionField(frames, at.mRate, at.mDropFrame, head + 1);
        }
        uint8_t out[kMaxRequest];
        sendTraced(out, countedPacket(0x4E14, head, toTime ? sizeof head : 1, clip, out));
        // A load to frame 500 makes 500 the in point. A load to the beginning leaves it at 0,
        // which counts as not set, so the in point rules stay quiet.
        const uint32_t in = toTime ? frames : 0;
        {
            std::lock_guard<std::mutex> lock(mCueLock);
            mInPoint = in;
            mOutPoint = 0;
            mCuePending = true;
        }
        setPositionFrames(in);
    }
    // The start time and duration requests go even without a clip.
    Sleep(kLoadSleepMs);
    // The start time must be asked for before the duration: clipTimeReply keeps the start and adds
    // it when the duration arrives.
    sendNamed(0xA225, clip);
    Sleep(kStartRequestSleepMs);
    sendNamed(0xA217, clip);
    Sleep(kDurationRequestSleepMs);
}

// Names the clip to record, with a position in front of the name. The clip becomes the current
// one, but unlike a load this leaves the cue points and the position alone.
void CAMPProtocol::sendRecordData(const char* name, uint32_t frames) {
    std::string folder, clip;
    splitClipName(name, &folder, &clip);
    if (!folder.empty()) {
        sendNamed(0xA20E, folder);
        Sleep(kRecordFolderSleepMs);
    }
    if (!clip.empty()) {
        {
            std::lock_guard<std::mutex> lock(mClipLock);
            mCurrentClipName = clip;
        }
        uint8_t head[kSerialPositionBytes];
        const CTimecode at = position();
        serialpacket::positionField(frames, at.mRate, at.mDropFrame, head);
        uint8_t out[kMaxRequest];
        sendTraced(out, countedPacket(0xAE02, head, sizeof head, clip, out));
    }
    Sleep(kRecordSleepMs);
}

// ---- the receive task ----

void CAMPProtocol::receiveLoop() {
    mReceiveTask.confirmStartNow();
    CEvent& wake = mReceiveTask.getWakeEvent();
    // State 0 waits for a first byte and state 1 for the rest. The stop event is looked at between
    // steps only, so a stop may have to wait for a read that is still running into its timeout.
    int state = 0;
    while (!wake.wait(0)) state = WaitState(state);
    mReceiveTask.confirmStopNow();
}

int32_t CAMPProtocol::readBytes(uint8_t* into, int32_t count, uint32_t timeoutMs) {
    return mReceiveTask.read(into, count, timeoutMs);
}

// Returns fewer bytes than asked for when a read brings nothing within its timeout; callers
// compare the result with the count.
int32_t CAMPProtocol::readAll(uint8_t* into, int32_t count, uint32_t timeoutMs) {
    // A line condition's mark ends a read early: read on to the count.
    int32_t got = 0;
    while (got < count) {
        const int32_t n = readBytes(into + got, count - got, timeoutMs);
        if (n < 1) break;
        got += n;
    }
    return got;
}

int CAMPProtocol::WaitState(int state) { return state == 1 ? waitRest() : waitReply(); }

// For these replies the rest is stored behind the count, at byte 4, so the command word and count
// stay readable for the decoders.
bool CAMPProtocol::restAfterCount() const {
    if (mBuffer[0] == kCountedLongReply) return true;
    if (mBuffer[0] != kCountedReply) return false;
    switch (mBuffer[1]) {
        case 0x0F: case 0x16: case 0x2A: case 0x2B: case 0x2C: return true;
        default: return false;
    }
}

// Reads the first byte, works out how much follows and returns the next state: 1 to collect the
// rest, 0 when the reply is finished or dropped.
int CAMPProtocol::waitReply() {
    const int32_t got = readBytes(mBuffer, 1, kFirstByteMs);
    mJunk = 0;
    if (got < 1) {
        // A full second without a byte is reported to the owner, and again after each further
        // silent second.
        if (mOwner) mOwner->setConnectionState(0);
        return 0;
    }
    const uint8_t first = mBuffer[0];
    mRestAt = 1;
    if (first == kCountedReply || first == kCountedLongReply) {
        if (readAll(mBuffer + 1, 3, kFirstByteMs) != 3) {
            if (mOwner) mOwner->setConnectionState(0);
            mRemaining = 0;
        } else {
            // The count leaves out the checksum: after 82 16 00 05, 5 + 1 = 6 bytes are still to
            // come.
            mRemaining = uint32_t(word(2)) + 1;
            if (restAfterCount()) mRestAt = 4;
        }
    } else {
        // The low half of the first byte counts the data bytes; CMD2 and the checksum come on top.
        // 0x74 gives 4 + 2 = 6.
        mRemaining = (first & 0x0Fu) + 2u;
    }
    // A reply larger than the buffer is read in chunks and dropped.
    mDropping = mRestAt + mRemaining > kBufferBytes;
    // From here on come only replies without data bytes, and counted ones whose header could not
    // be read or whose count is below 2.
    if (mRemaining > 2) return 1;
    CSerialPort* p = port();
    const bool restWaits = p && p->getRxCount() >= 2;
    switch (first) {
        case kAcknowledge:
        case kTimecodeModeReport:
            // The last two bytes may still be on their way; waitRest then picks them up and makes
            // the same check for 0x0D.
            if (!restWaits) return 1;
            // CMD2 is read before it is looked at.
            if (readAll(mBuffer + 1, 2, kFirstByteMs) == 2 && first == kTimecodeModeReport && mBuffer[1] == 0x0D)
                mTimecodeMode.store(1);
            return 0;
        case kShortControl:
            if (!restWaits || readAll(mBuffer + 1, 2, kFirstByteMs) != 2) return 0;
            if (mBuffer[1] == 0x14 || mBuffer[1] == 0x15 || mBuffer[1] == 0x16)
                controlReply();
            else if (mBuffer[1] == 0x2A || mBuffer[1] == 0x2B)
                folderListReply();
            return 0;
        default:
            // Unexpected: what follows is thrown away and the device told.
            readBytes(mBuffer, int32_t(kBufferBytes), kFirstByteMs);
            tracedCommand(0x2004);
            return 0;
    }
}

int CAMPProtocol::incompletePoll(CSerialPort* p) {
    if (++mJunk >= kJunkPolls) {
        ampReport().report(4, "AMP Serial Client (%u): WaitState: Received a burst of junk data! (%d)",
                           unsigned(mMachineNumber), int(mRemaining));
        char hex[serialpacket::kHexTextSize];
        ampReport().report(2, "AMP Serial Client (%u): Received control response: '%s'", unsigned(mMachineNumber),
                           serialpacket::hexText(mBuffer, 2, hex, sizeof hex));
        mRemaining = 0;
        p->reset();
        return 0;
    }
    // With the 180 ms sleep a reply that stays incomplete is given up after nine sleeps, about 1.6
    // seconds after its first poll.
    if (const uint32_t ms = mRestSleepMs.load(std::memory_order_relaxed)) Sleep(ms);
    return 1;
}

int CAMPProtocol::dropOversized(CSerialPort* p) {
    const int32_t waiting = p->getRxCount();
    if (waiting <= 0) return incompletePoll(p);
    // Limited by what is waiting, so the read need not block, by what is left, so the next reply
    // stays on the line, and by the room in the buffer. Each chunk overwrites the one before it.
    const uint32_t chunk = std::min({uint32_t(waiting), mRemaining, uint32_t(kBufferBytes - mRestAt)});
    const int32_t n = readBytes(mBuffer + mRestAt, int32_t(chunk), kRestPollMs);
    if (n > 0) {
        mRemaining -= uint32_t(n);
        // A line that keeps delivering is not junk.
        mJunk = 0;
    }
    // State 0 without handleReply: a dropped reply is not decoded.
    return mRemaining == 0 ? 0 : 1;
}

int CAMPProtocol::waitRest() {
    CSerialPort* p = port();
    if (!p) return 0;
    p->setRecvTimeout(kRestPollMs);
    if (mDropping) return dropOversized(p);
    // Nothing is taken until the whole rest is waiting, so a poll that comes too early leaves the
    // buffer and mRemaining unchanged.
    if (p->getRxCount() < int32_t(mRemaining)) return incompletePoll(p);
    if (mRestAt == 4 && mRestSleepMs.load(std::memory_order_relaxed) != 0) Sleep(kCountedRestSleepMs);
    // A short read gives the reply up, since the decoders rely on mRemaining bytes being in place.
    if (readAll(mBuffer + mRestAt, int32_t(mRemaining), kRestPollMs) != int32_t(mRemaining)) return 0;
    if (mBuffer[0] == kAcknowledge) return 0;
    if (mBuffer[0] == kTimecodeModeReport && mBuffer[1] == 0x0D) mTimecodeMode.store(1);
    handleReply();
    return 0;
}

void CAMPProtocol::handleReply() {
    // The order matters. controlReply takes CMD2 0x15 whatever the first byte is, so 74 15, which
    // is a time, has to be claimed by timecodeReply first.
    if (timecodeReply() || deviceTypeReply() || statusReply()) return;
    if (acceptDeviceName(mBuffer, int(mRemaining + 4))) return;
    if (controlReply()) return;
    const uint16_t code = word(0);
    switch (code) {
        case 0x822A:
        case 0x822B: folderListReply(); return;
        case 0x820F: currentFolderReply(); return;
        // A negative acknowledge: its command is not reported.
        case 0x1112: return;
        case 0x8417: clipTimeReply(false); return;
        case 0x8425: clipTimeReply(true); return;
        // The low four bits are kept as the gang id; the upper ones are masked off.
        case 0x8133: mReportedGangId.store(uint16_t(mBuffer[2] & 0x0F)); return;
        default: return;
    }
}

void CAMPProtocol::traceReply(uint32_t bit, const char* what, const uint8_t* bytes, size_t n) {
    if (!traced(bit)) return;
    char hex[serialpacket::kHexTextSize];
    ampReport().report(2, "AMP Serial Client (%u): %s: '%s'", unsigned(mMachineNumber), what,
                       serialpacket::hexText(bytes, n, hex, sizeof hex));
}

bool CAMPProtocol::timecodeReply() {
    if (mBuffer[0] != 0x74) return false;
    switch (mBuffer[1]) {
        case 0x00: case 0x01: case 0x04: case 0x05: case 0x06: case 0x07:
        case 0x0C: case 0x14: case 0x15: case 0x16: case 0x17: break;
        default:
            // 74 with another CMD2 is not a time. The reply is passed on to the next decoders, as
            // 74 20 is a status reply with four data bytes.
            mTimecodeMode.store(4);
            return false;
    }
    traceReply(kTraceTimecodeReceived, "Received timecode response", mBuffer, 6);
    // Each byte holds two decimal digits, with flags in the top bits. The data 12 34 02 01 mean
    // 01:02:34:12, and a frames byte of 52 is still frame 12 but with the drop-frame flag set.
    const uint8_t frames = mBuffer[2], seconds = mBuffer[3], minutes = mBuffer[4], hours = mBuffer[5];
    uint32_t rate = mPositionRate.load(std::memory_order_relaxed);
    uint8_t field;
    // Fields per second are rounded up to frames: 50 gives 25, while 59 and 60 both give 30. At 25
    // the field flag is the top bit of the hours, otherwise that of the seconds.
    if ((fieldsPerSecond() + 1) / 2 == 25) {
        rate = 25;
        field = (hours & 0x80) ? 1 : 0;
    } else {
        field = (seconds & 0x80) ? 1 : 0;
    }
    CTimecode at(0, rate, (frames & 0x40) ? 1 : 0);
    at.setBCD(hours & 0x3F, minutes & 0x7F, seconds & 0x7F, frames & 0x3F, field);
    // Rate and drop flag are kept with the count because position() passes them on when frames are
    // turned into the position of an outgoing packet.
    mPositionRate.store(at.mRate, std::memory_order_relaxed);
    mPositionDrop.store(at.mDropFrame, std::memory_order_relaxed);
    mPositionFields.store(at.mFieldCount, std::memory_order_relaxed);
    if (mOwner) mOwner->updateTimecode(at);
    return true;
}

bool CAMPProtocol::deviceTypeReply() {
    if (mBuffer[0] != 0x12 || mBuffer[1] != 0x11) return false;
    traceReply(kTraceResponses, "Received control response", mBuffer, 4);
    mDeviceCode.store(mBuffer[2]);
    mDeviceType.store(mBuffer[3]);
    ampReport().report(2, "AMP Serial Client (%u): Received device type: %d", unsigned(mMachineNumber),
                       int(mBuffer[3]));
    // Called after both stores, so the new device type is already in place.
    updateTimecodeRequestByte();
    return true;
}

bool CAMPProtocol::statusReply() {
    if ((mBuffer[0] & 0xF0) != 0x70 || mBuffer[1] != 0x20) return false;
    // A half byte is at most 15, the size of mStatusData, so the copy below stays within it. With
    // 0 nothing is copied and the decoder is told so.
    const size_t n = mBuffer[0] & 0x0Fu;
    if (n > 0) traceReply(kTraceStatusReceived, "DetermineStatusResponse", mBuffer, n);
    std::memcpy(mStatusData, mBuffer + 2, n);
    decodeStatusSense(mStatusData, int(n));
    return true;
}

// In 82 16 00 05 00 03 41 42 43 plus checksum, replyBytes is 10 and the data end at 9, so a name
// at byte 6 has room for 3 bytes. A length field of 200 would still give 3.
size_t CAMPProtocol::boundedName(size_t at, const uint8_t** name) const {
    // The reply's data end before its checksum.
    const size_t dataEnd = replyBytes() - 1;
    *name = mBuffer + at + 2;
    // There is no room for a name; the returned 0 tells the caller not to read through the
    // pointer.
    if (at + 2 > dataEnd) return 0;
    return std::min(size_t(word(at)), dataEnd - (at + 2));
}

// The text lives in mName and is overwritten by the next call, so it has to be used or copied
// before that. mName takes a folder and a name of kBufferBytes each, the slash and the ending
// zero.
const char* CAMPProtocol::nameText(const uint8_t* name, size_t n, bool withFolder) {
    size_t at = 0;
    // An empty name gets no folder in front: "folder/" would hide the empty text that marks the
    // end of the list.
    if (withFolder && n > 0 && !mCurrentFolderName.empty()) {
        const size_t folder = std::min(mCurrentFolderName.size(), kBufferBytes);
        std::memcpy(mName, mCurrentFolderName.data(), folder);
        at = folder;
        mName[at++] = '/';
    }
    n = std::min(n, kBufferBytes);
    std::memcpy(mName + at, name, n);
    mName[at + n] = '\0';
    return mName;
}

// Decodes the clip list replies (CMD2 0x14 and 0x15) and the current clip reply (0x16). True means
// the reply was taken and handleReply looks no further.
bool CAMPProtocol::controlReply() {
    const uint8_t first = mBuffer[0], second = mBuffer[1];
    const bool control = (first & 0xF0) == 0x80;
    const size_t end = replyBytes();
    if ((second == 0x14 && control) || second == 0x15) {
        const uint8_t* name = mBuffer + 2;
        size_t n = 0, traceBytes = 10;
        if ((first & 0x0F) == 0x08) {
            // The short form has a fixed name of 8 bytes at byte 2. CMD1, CMD2 and the checksum
            // are the 3 bytes taken off: a complete 0x88 reply has 11 bytes and leaves 8.
            n = std::min<size_t>(8, end > 3 ? end - 3 : 0);
        } else if ((first & 0x0F) == 0x0A) {
            n = boundedName(4, &name);
            traceBytes = n + 6;
        }
        traceReply(kTraceResponses, "Received control response", mBuffer, std::min(traceBytes, end));
        // An empty name ends the list, with or without a folder.
        const char* text = nameText(name, n, true);
        if (mOwner) mOwner->notify(text);
        return true;
    }
    if (second != 0x16 || !control) return false;
    if ((first & 0x0F) == 0x02) {
        const uint8_t* name;
        const size_t n = boundedName(4, &name);
        traceReply(kTraceResponses, "Received control response", mBuffer, std::min(n + 6, end));
        const char* text = nameText(name, n, false);
        {
            std::lock_guard<std::mutex> lock(mClipLock);
            // Only the copy is made under the lock; the owner is called after it is released, so
            // it can ask for currentClipName.
            mCurrentClipName.assign(text, n);
        }
        if (mOwner) mOwner->setLoadedClipName(text);
    } else if ((first & 0x0F) == 0x00) {
        // No clip loaded.
        mStatusWord.fetch_or(1u << 12);
    }
    return true;
}

// Takes three forms: 0x80 ends the list with an empty name, 0x822A brings one name and 0x822B a
// row of names, each behind its own 16-bit length.
void CAMPProtocol::folderListReply() {
    std::vector<std::string> names;
    bool complete = false;
    const uint8_t* name;
    if (mBuffer[0] == kShortControl) {
        names.emplace_back();
        complete = true;
    } else if (mBuffer[1] == 0x2A) {
        const size_t n = boundedName(4, &name);
        // The length field itself is tested, not the bounded one. A name that is too long is left
        // out, and the owner then gets an empty list that is not complete.
        if (word(4) <= kMaxFolderName) names.emplace_back(reinterpret_cast<const char*>(name), n);
    } else {
        // The end is the smaller of what the count claims and what the reply holds before its
        // checksum.
        const size_t end = std::min(size_t(4) + word(2), replyBytes() - 1);
        size_t at = 4;
        while (end > at + 2) {
            const size_t length = word(at);
            // A length that is too large or runs past the end stops the scan, since the start of
            // the next name can no longer be found. The names before it are kept.
            if (length > kMaxFolderName || at + 2 + length > end) break;
            names.emplace_back(reinterpret_cast<const char*>(mBuffer + at + 2), length);
            // With the count 10 and the names "ABC" and "DEF", at goes from 4 to 9 to 14, where
            // the data end.
            at += 2 + length;
        }
    }
    if (mOwner) mOwner->addToFolderList(names, complete);
}

void CAMPProtocol::currentFolderReply() {
    const uint8_t* name;
    const size_t n = boundedName(4, &name);
    const char* text = nameText(name, n, false);
    // From here on nameText puts this folder in front of the clip names in list replies.
    mCurrentFolderName.assign(text, n);
    if (mOwner) mOwner->setCurrentFolderName(text);
}

// The start and the duration arrive as two replies in the same format. The start is only
// remembered; the duration completes the pair and gives the owner the limits: start 100 and
// duration 250 become 100 and 350.
void CAMPProtocol::clipTimeReply(bool start) {
    CTimecode at(0, mPositionRate.load(std::memory_order_relaxed), mPositionDrop.load(std::memory_order_relaxed));
    at.setBCD(mBuffer[5], mBuffer[4], mBuffer[3], mBuffer[2], 0);
    const uint32_t frames = uint32_t(at.mFieldCount) / 2u;
    if (start) {
        mClipStart.store(frames, std::memory_order_relaxed);
        return;
    }
    const uint32_t from = mClipStart.load(std::memory_order_relaxed);
    // A duration of 0 is not passed on, so the owner's limits are not touched.
    if (frames != 0 && mOwner) mOwner->setClipLimits(from, from + frames);
    // The start is used once, so a later duration without a start reply of its own counts from 0.
    mClipStart.store(0, std::memory_order_relaxed);
}
