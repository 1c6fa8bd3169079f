/*
 * Drives a disk recorder by turning each operation into packets sent through the serial client
 * base, whose task receives the replies. In and out points, the pending-cue flag and the clip name
 * are shared under mStateLock. A clip load or a cue to mark-in sets the pending flag; a later
 * play, wind or speed command goes through recue, which may send one more cue first, and cue
 * clears the flag. Previews follow the loop bit of the status word: the receive task only marks
 * them as lost, and the next requestStatus sends them again.
 */
#include "machinecontrol/physical/OdeticsProtocol.h"

#include "machinecontrol/physical/SourceMachine.h"

namespace {

// The closing true is the flag by which the base enables its traces and the additional reply
// codes.
const CSerialMachineClient::Traits kOdetics = {
    "OdeticsProtocol",
    "OdeticsProtocol control task could not open serial port.\n",
    "Odetics Protocol control task could not be started.\n",
    "*** Odetics Protocol control task could not be stopped.\n",
    "COdeticsProtocol::WaitState: Received a burst of junk data!",
    true,
};

}  // namespace

COdeticsProtocol::COdeticsProtocol(CSourceMachine* owner, const std::atomic<uint32_t>& traceFlags,
                                   uint16_t machineNumber)
    : CSerialMachineClient(owner, traceFlags, machineNumber, kOdetics) {}

// Closes here rather than leaving it to the base destructor: the receive task calls statusExtra,
// which uses members of this class that are gone by then.
COdeticsProtocol::~COdeticsProtocol() { close(); }

uint32_t COdeticsProtocol::getInPoint() {
    std::lock_guard<std::mutex> lock(mStateLock);
    return mInPoint;
}

uint32_t COdeticsProtocol::getOutPoint() {
    std::lock_guard<std::mutex> lock(mStateLock);
    return mOutPoint;
}

bool COdeticsProtocol::isCuePending() {
    std::lock_guard<std::mutex> lock(mStateLock);
    return mCuePending;
}

// ---- re-cue and previews ----

void COdeticsProtocol::recue(eRecue kind) {
    uint32_t in, out;
    {
        // The points are copied and the lock is released before cue, which takes the same
        // non-recursive mutex.
        std::lock_guard<std::mutex> lock(mStateLock);
        if (!mCuePending) return;
        in = mInPoint;
        out = mOutPoint;
    }
    // This is the state from the last status reply, so a device that is moving gets no second cue.
    if (getTransportState() != kMachineStateStopped) return;
    const uint32_t frame = currentFrame();
    switch (kind) {
        case kRecueForward:
            // The out point is exclusive: with out at 100 the re-cue happens on frame 99 only. An
            // out of 0 means that none is set.
            if (out == 0 || frame != out - 1) return;
            cue(frame);
            break;
        case kRecueReverse:
            if (in == 0 || frame != in) return;
            // With in at 50 the device is cued to 49. The test for an in point of 0 above keeps
            // this from wrapping.
            cue(frame - 1);
            break;
        case kRecueShuttleForward:
            // Shuttling asks only that the point exists, not that the device stands on it.
            if (out == 0) return;
            cue(frame);
            break;
        case kRecueShuttleReverse:
            if (in == 0) return;
            cue(frame);
            break;
    }
    // Reached only after a cue, as the other paths have returned; it delays the command that the
    // caller sends next.
    Sleep(kRecueSleepMs);
}

void COdeticsProtocol::cue(uint32_t frames) {
    trace(kTraceInfo, "Cue Clip");
    // Previews are taken down before the position is sent.
    resetPreviews();
    sendPosition(0x2431, frames);
    // Locked only now, so the sleeps and writes above do not block the other users of the points.
    // Clearing the flag limits a load to one re-cue.
    std::lock_guard<std::mutex> lock(mStateLock);
    mCuePending = false;
}

void COdeticsProtocol::setPreviewMode(bool on) {
    mPreviewMode.store(on);
    if (on)
        sendPreviews();
    else
        resetPreviews();
}

void COdeticsProtocol::sendPreviews() {
    Sleep(kPreviewSleepMs);
    setInPreview(getInPoint());
    Sleep(kPreviewSleepMs);
    setOutPreview(getOutPoint());
    mPreviewsLost.store(false);
}

void COdeticsProtocol::resetPreviews() {
    Sleep(kPreviewSleepMs);
    trace(kTraceInfo, "Reset Out Preview");
    sendCommand(0xA007);
    Sleep(kPreviewSleepMs);
    trace(kTraceInfo, "Reset In Preview");
    sendCommand(0xA006);
    mPreviewsLost.store(false);
}

void COdeticsProtocol::setInPreview(uint32_t frames) {
    trace(kTraceInfo, "Set In Preview");
    // A point of 0 counts as unset and goes out as the command without data; any other frame
    // travels as four data bytes.
    if (frames == 0)
        sendCommand(0xA004);
    else
        sendPosition(0xA404, frames);
}

void COdeticsProtocol::setOutPreview(uint32_t frames) {
    trace(kTraceInfo, "Set Out Preview");
    if (frames == 0)
        sendCommand(0xA005);
    else
        sendPosition(0xA405, frames);
}

// Runs in the receive task, so it only sets a flag; sending from here would put the preview sleeps
// into the task's reading. Ten bytes are required because data[9] is read.
void COdeticsProtocol::statusExtra(const uint8_t* data, size_t n) {
    if (n >= 10 && (getStatusWord() & kStatusLoop) && mPreviewMode.load() && !(data[9] & 0x03))
        mPreviewsLost.store(true);
}

// ---- operations ----

int32_t COdeticsProtocol::play() {
    recue(kRecueForward);
    return sendCommand(0x2001);
}

int32_t COdeticsProtocol::cueToTimecode(uint32_t frames) {
    // Must be caught before cue, which would encode the end mark as a position.
    if (frames == 0xFFFFFFFFu) return fastForward();
    cue(frames);
    return 0;
}

int32_t COdeticsProtocol::cueToMarkIn(uint32_t frames) {
    trace(kTraceInfo, "Cue Clip to mark-in");
    sendCommand(0x4041);
    sendPosition(0x4414, frames);
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mInPoint = frames;
        mCuePending = true;
    }
    // Lets currentFrame answer the new position before the device reports it: frame 100 is stored
    // as field 200.
    setCurrentFields(int32_t(2u * frames));
    setPreviewMode((getStatusWord() & kStatusLoop) != 0);
    return 0;
}

int32_t COdeticsProtocol::rewind() {
    recue(kRecueReverse);
    return sendCommand(0x2020);
}

int32_t COdeticsProtocol::fastForward() {
    recue(kRecueForward);
    return sendCommand(0x2010);
}

int32_t COdeticsProtocol::atSpeed(const char* text, eRecue kind, uint16_t code, float speed) {
    trace(kTraceInfo, text);
    recue(kind);
    return sendSpeed(code, speed);
}

int32_t COdeticsProtocol::shuttleForward(float speed) {
    return atSpeed("Shuttle", kRecueShuttleForward, 0x2113, speed);
}
int32_t COdeticsProtocol::shuttleReverse(float speed) {
    return atSpeed("Shuttle Reverse", kRecueShuttleReverse, 0x2123, speed);
}
int32_t COdeticsProtocol::variablePlayForward(float speed) {
    return atSpeed("Variable Play Forward", kRecueForward, 0x2112, speed);
}
int32_t COdeticsProtocol::variablePlayReverse(float speed) {
    return atSpeed("Variable Play Reverse", kRecueReverse, 0x2122, speed);
}

int32_t COdeticsProtocol::requestStatus() {
    uint8_t out[4] = {0x61, 0x20, 0x0A, 0};
    out[3] = serialpacket::checksum(out, 3);
    const int32_t result = sendPacket(out, sizeof out);
    // Resending happens on the caller's thread and adds two preview sleeps to this call.
    if (mPreviewsLost.load() && mPreviewMode.load()) sendPreviews();
    return result;
}

int32_t COdeticsProtocol::loadClipToBeginning(const char* name) {
    trace(kTraceInfo, "Load Clip To Beginning");
    return loadClip(name, 0, false);
}

int32_t COdeticsProtocol::loadClipToTime(const char* name, uint32_t frames) {
    trace(kTraceInfo, "Load Clip To Time");
    return loadClip(name, frames, true);
}

int32_t COdeticsProtocol::loadClip(const char* name, uint32_t frames, bool toTime) {
    // Nothing is sent or changed without a name.
    if (!name) return 0;
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mClipName = name;
        mInPoint = frames;
        // The old clip's out point must not trigger a re-cue in the new one. After a load to the
        // beginning both points are 0, so recue does nothing until an out preset is set.
        mOutPoint = 0;
        mCuePending = true;
    }
    sendCommand(0x4041);
    // The count nibble tells the forms apart: 0x4C announces 12 bytes, position and name, and 0x48
    // the 8 of the name.
    if (toTime)
        sendPositionAndName(0x4C14, frames, name);
    else
        sendName(0x4814, name);
    setCurrentFields(int32_t(2u * frames));
    setLoopMode(false);
    return 0;
}

int32_t COdeticsProtocol::setOutPreset(uint32_t frames) {
    trace(kTraceInfo, "Set Out Preset");
    sendPosition(0x4415, frames);
    {
        std::lock_guard<std::mutex> lock(mStateLock);
        mOutPoint = frames;
    }
    // Follows the store of mOutPoint, because sendPreviews reads it back.
    setPreviewMode((getStatusWord() & kStatusLoop) != 0);
    return 0;
}

int32_t COdeticsProtocol::requestCurrentClip() {
    trace(kTraceInfo, "Get Clip Name");
    return sendCommand(0xA021);
}

// Sends the position directly, so stepping leaves the in point, the pending cue and the previews
// as they are.
int32_t COdeticsProtocol::stepForward() { return sendPosition(0x4414, currentFrame() + 1); }

int32_t COdeticsProtocol::stepReverse() { return sendPosition(0x4414, frameBefore()); }

int32_t COdeticsProtocol::setLoopMode(bool on) {
    trace(kTraceInfo, on ? "Set Loop Mode :ON." : "Set Loop Mode :OFF.");
    // statusExtra marks previews as lost only while the loop bit is set. The bit is therefore set
    // after the previews are sent and cleared before they are reset, so a status reply arriving in
    // between raises no false loss.
    if (on) {
        setPreviewMode(true);
        setStatusBit(kStatusLoop, true);
    } else {
        setStatusBit(kStatusLoop, false);
        setPreviewMode(false);
    }
    return 0;
}
