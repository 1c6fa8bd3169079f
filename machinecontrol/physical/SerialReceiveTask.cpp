/*
 * Runs a machine's serial line: callers send packets on their own threads while one receive task
 * reads the replies. The task alternates between waiting for a first byte and waiting for the rest
 * of its packet, then hands a whole packet to the reply handlers, which update the timecode,
 * status word and device type and inform the owner. The timecode is shared under mTimecodeLock,
 * while the port, status word and timecode mode are atomics. The port has to be in place before
 * the task starts and stays until the task has been told to stop.
 */
#include "machinecontrol/physical/SerialReceiveTask.h"

#include <cstdio>
#include <cstring>

#include "devices/serial/SerialChannels.h"
#include "hal/MainHal.h"
#include "machinecontrol/physical/SourceMachine.h"

namespace {

// These three have a count nibble of 0, and waitPacket must know them by name or it would treat
// them as unknown packets.
constexpr uint8_t kAcknowledge = 0x10;
constexpr uint8_t kTimecodeModeReport = 0x70;
constexpr uint8_t kShortControl = 0x80;

}  // namespace

// The task is only built here and starts with startTask. It refers to mPort itself, so each read
// uses the port held at that moment.
CSerialMachineClient::CSerialMachineClient(CSourceMachine* owner, const std::atomic<uint32_t>& traceFlags,
                                           uint16_t machineNumber, const Traits& traits)
    : CMachineProtocol(owner, traceFlags), mTraits(traits), mMachineNumber(machineNumber),
      mTask(traits.taskName, 2, 1000, mPort, [this] { receiveLoop(); }) {}

CSerialMachineClient::~CSerialMachineClient() {
    close();
    // A task that missed its stop handshake still uses this object.
    if (mTask.isRunning()) mTask.waitUntilEnded(INFINITE);
}

// ---- opening the line ----

int32_t CSerialMachineClient::open(int16_t serialChannel, int32_t timecodeMode, CSerialPortSettings* settings) {
    if (isStarted()) return 0;
    return openOn(getSerialPort(serialChannel), timecodeMode, settings);
}

// Answers 1 only when this call opened the line; an open client and a missing port both give 0.
int32_t CSerialMachineClient::openOn(CSerialPort* p, int32_t timecodeMode, CSerialPortSettings* settings) {
    if (isStarted()) return 0;
    if (!p) {
        std::printf("%s", mTraits.noPortText);
        return 0;
    }
    CSerialPort* held = mPort.exchange(p, std::memory_order_acq_rel);
    // A port set earlier, for instance by usePort, is let go when another one replaces it.
    if (held && held != p) held->detach();
    p->attach(this, settings);
    startTask();
    mTimecodeMode.store(timecodeMode, std::memory_order_relaxed);
    return 1;
}

// Only stores the port, without attaching or starting the task; that is enough for the send
// methods, which ask for nothing but a port.
void CSerialMachineClient::usePort(CSerialPort* p, int32_t timecodeMode) {
    mPort.store(p, std::memory_order_release);
    mTimecodeMode.store(timecodeMode, std::memory_order_relaxed);
}

void CSerialMachineClient::startTask() {
    if (!mTask.startAndWait()) std::printf("%s", mTraits.notStartedText);
    // Set even after a failed start handshake, so that close still stops the task and detaches the
    // port.
    setStarted(true);
}

void CSerialMachineClient::stopTask() {
    if (mTask.isRunning() && !mTask.stopAndWait()) std::printf("%s", mTraits.notStoppedText);
    setStarted(false);
}

int32_t CSerialMachineClient::close() {
    if (!isStarted()) return 0;
    // The task is stopped while mPort is still set, because its wake uses the port to end a
    // blocked read.
    stopTask();
    if (CSerialPort* p = mPort.exchange(nullptr, std::memory_order_acq_rel)) p->detach();
    return 0;
}

void CSerialMachineClient::portIsShuttingDownForParamUpdate(bool*) {
    // The port stays in mPort, which is how the restart below knows that there is a line to
    // resume.
    if (isStarted()) stopTask();
}

void CSerialMachineClient::portRestartedAfterParamUpdate() {
    // After a close the port is null, so a late restart notice does not revive the client.
    if (!isStarted() && port()) startTask();
}

// ---- sending ----

int32_t CSerialMachineClient::writeBytes(const uint8_t* bytes, size_t n) {
    CSerialPort* p = port();
    // Called by sendPacket with the send lock held. The port may have gone since the caller's own
    // check, hence the second test.
    return p ? p->write(bytes, int32_t(n)) : 0;
}

void CSerialMachineClient::trace(uint32_t bit, const char* text) {
    // Clients whose traits lack the flag stay silent whatever the trace bits say.
    if (!mTraits.odetics || !(traceFlags() & bit)) return;
    mReport.report(2, "Odedics Serial Client (%u): %s", unsigned(mMachineNumber), text);
}

void CSerialMachineClient::traceBytes(uint32_t bit, const char* what, const uint8_t* bytes, size_t n) {
    if (!mTraits.odetics || !(traceFlags() & bit)) return;
    char hex[serialpacket::kHexTextSize];
    mReport.report(2, "Odedics Serial Client (%u): %s: '%s'", unsigned(mMachineNumber), what,
                   serialpacket::hexText(bytes, n, hex, sizeof hex));
}

void CSerialMachineClient::traceSent(const uint8_t* bytes, size_t n) {
    // Both command bytes are examined below.
    if (n < 2) return;
    if (bytes[0] != 0x61)
        traceBytes(kTraceControlSent, "Sent control", bytes, n);
    else if (bytes[1] == 0x0C)
        traceBytes(kTraceTimecodeSent, "Sent timecode request", bytes, n);
    else if (bytes[1] == 0x20)
        traceBytes(kTraceStatusSent, "Sent status request", bytes, n);
}

int32_t CSerialMachineClient::sendCommand(uint16_t code) {
    // Returning here also keeps a packet without a line from being traced as sent.
    if (!port()) return 0;
    uint8_t out[serialpacket::kMaxPacket];
    return sendPacket(out, serialpacket::command(code, out));
}

int32_t CSerialMachineClient::sendSpeed(uint16_t code, float speed) {
    if (!port()) return 0;
    uint8_t out[serialpacket::kMaxPacket];
    return sendPacket(out, serialpacket::commandWithSpeed(code, speed, out));
}

int32_t CSerialMachineClient::sendPosition(uint16_t code, uint32_t frames) {
    if (!port()) return 0;
    uint8_t out[serialpacket::kMaxPacket];
    // Rate and drop flag come from one locked copy, since the receive task may change them while
    // the packet is built.
    const CTimecode current = currentTimecode();
    return sendPacket(out, serialpacket::commandWithPosition(code, frames, current, out));
}

int32_t CSerialMachineClient::sendName(uint16_t code, const char* name) {
    if (!port()) return 0;
    uint8_t out[serialpacket::kMaxPacket];
    return sendPacket(out, serialpacket::commandWithName(code, name, out));
}

int32_t CSerialMachineClient::sendPositionAndName(uint16_t code, uint32_t frames, const char* name) {
    if (!port()) return 0;
    uint8_t out[serialpacket::kMaxPacket];
    // This is the longest packet built here: 12 data bytes and 15 in all, within kMaxPacket.
    const CTimecode current = currentTimecode();
    return sendPacket(out, serialpacket::commandWithPositionAndName(code, frames, current, name, out));
}

CTimecode CSerialMachineClient::currentTimecode() {
    std::lock_guard<std::mutex> lock(mTimecodeLock);
    return mCurrentTimecode;
}

// Two fields make a frame, so fields 200 and 201 are both frame 100.
uint32_t CSerialMachineClient::currentFrame() { return uint32_t(currentTimecode().mFieldCount) / 2u; }

uint32_t CSerialMachineClient::frameBefore() {
    const uint32_t frame = currentFrame();
    // Stopping at 0 matters: a wrapped 0xFFFFFFFF would be taken by cueToTimecode as a request for
    // the end.
    return frame == 0 ? 0 : frame - 1;
}

void CSerialMachineClient::setCurrentFields(int32_t fields) {
    std::lock_guard<std::mutex> lock(mTimecodeLock);
    // Only the count changes; rate and drop flag stay as the device last reported them.
    mCurrentTimecode.mFieldCount = fields;
}

// Atomic bit operations, because the receive task and the command callers change different bits of
// the same word.
void CSerialMachineClient::setStatusBit(uint32_t bit, bool on) {
    if (on)
        mStatusWord.fetch_or(bit, std::memory_order_acq_rel);
    else
        mStatusWord.fetch_and(~bit, std::memory_order_acq_rel);
}

// ---- commands both clients send alike ----

uint8_t CSerialMachineClient::timecodeRequestData(int32_t mode) {
    // Modes outside this list, 0 among them, are requested as 7.
    switch (mode) {
        case 1: case 2: case 3: case 4: case 8: return uint8_t(mode);
        default: return 7;
    }
}

uint8_t CSerialMachineClient::timecodeModeData(int32_t mode) {
    return mode == 4 ? 1 : mode == 8 ? 2 : 0;
}

int32_t CSerialMachineClient::localDisable() { return sendCommand(0x000C); }

int32_t CSerialMachineClient::setTimecodeMode() {
    if (!port()) return 0;
    // Mode 4 gives 41 36 01 78. The packet is sent with tracing off.
    uint8_t out[4] = {0x41, 0x36, timecodeModeData(getTimecodeMode()), 0};
    out[3] = serialpacket::checksum(out, 3);
    return sendPacket(out, sizeof out, false);
}

int32_t CSerialMachineClient::requestTimecode() {
    if (!port()) return 0;
    // The mode may have been changed by a reply, so the request follows what the device last
    // showed. Mode 0 gives 61 0C 07 74.
    uint8_t out[4] = {0x61, 0x0C, timecodeRequestData(getTimecodeMode()), 0};
    out[3] = serialpacket::checksum(out, 3);
    return sendPacket(out, sizeof out);
}

int32_t CSerialMachineClient::stop() { return sendCommand(0x2000); }
int32_t CSerialMachineClient::jogForward(float speed) {
    trace(kTraceInfo, "Jog Forward");
    return sendSpeed(0x2111, speed);
}
int32_t CSerialMachineClient::jogReverse(float speed) {
    trace(kTraceInfo, "Jog Reverse");
    return sendSpeed(0x2121, speed);
}
int32_t CSerialMachineClient::getTimecodeFields() { return currentTimecode().mFieldCount; }
int32_t CSerialMachineClient::eject() { return sendCommand(0x200F); }
int32_t CSerialMachineClient::requestFirstClip() { return sendCommand(0xA014); }
int32_t CSerialMachineClient::requestNextClip() { return sendCommand(0xA015); }

// ---- the receive task ----

void CSerialMachineClient::receiveLoop() {
    // startAndWait blocks until this confirmation, as stopAndWait does for the one after the loop.
    mTask.confirmStartNow();
    CEvent& wake = mTask.getWakeEvent();
    int32_t state = kWaitPacket;
    while (!wake.wait(0)) state = WaitState(state);
    mTask.confirmStopNow();
}

int32_t CSerialMachineClient::readBytes(uint8_t* into, int32_t count, uint32_t timeoutMs) {
    return mTask.read(into, count, timeoutMs);
}

// One step of the receive loop: the answer is the state for the next call, and the loop looks for
// a stop between steps.
int32_t CSerialMachineClient::WaitState(int32_t state) {
    return state == kWaitRest ? waitRest() : waitPacket();
}

bool CSerialMachineClient::readShortRest() {
    CSerialPort* p = port();
    // With fewer than two bytes waiting nothing is read, so waitRest can still collect both.
    if (!p || p->getRxCount() < 2) return false;
    return readBytes(mBuffer + 1, 2, kFirstByteMs) == 2;
}

int32_t CSerialMachineClient::waitPacket() {
    const int32_t got = readBytes(mBuffer, 1, kFirstByteMs);
    // Each packet starts with its own count of polls.
    mJunk = 0;
    if (got < 1) {
        mSilentReads.fetch_add(1, std::memory_order_relaxed);
        // A silent line shows the machine as closed, and this repeats at each time-out while the
        // silence lasts.
        if (mOwner) mOwner->setConnectionState(kMachineClosed);
        return kWaitPacket;
    }
    // The low nibble counts the data; CMD2 and the checksum add two. 0x74 leaves 6 bytes to come,
    // and the largest value is 17.
    mRemaining = (mBuffer[0] & 0x0Fu) + 2u;
    if (mRemaining > 2) return kWaitRest;
    const uint8_t cmd1 = mBuffer[0];
    if (cmd1 == kAcknowledge || cmd1 == kTimecodeModeReport || (cmd1 == kShortControl && mTraits.odetics)) {
        // mRemaining is 2 here, so waitRest can finish the packet when its bytes come late.
        if (!readShortRest()) return kWaitRest;
        if (cmd1 == kTimecodeModeReport && mBuffer[1] == 0x0D) mTimecodeMode.store(1, std::memory_order_relaxed);
        // Without data the name stays empty, so the owner is notified with an empty string for a
        // list reply.
        if (cmd1 == kShortControl) controlReply();
        return kWaitPacket;
    }
    // An unknown packet without data: what follows is thrown away and the
    // device is told.
    mUnknownPackets.fetch_add(1, std::memory_order_relaxed);
    readBytes(mBuffer, int32_t(kBufferBytes), kFirstByteMs);
    uint8_t out[serialpacket::kMaxPacket];
    sendPacket(out, serialpacket::command(0x2004, out));
    return kWaitPacket;
}

int32_t CSerialMachineClient::waitRest() {
    CSerialPort* p = port();
    if (!p) return kWaitPacket;
    p->setRecvTimeout(kRestPollMs);
    // Nothing is taken until the whole rest is waiting, so a slow packet stays in the port between
    // polls.
    if (p->getRxCount() < int32_t(mRemaining)) {
        // Counts the polls since the packet began, and partial progress does not reset it. At the
        // limit the first byte is taken for junk, the port is reset and the search for a packet
        // starts anew.
        if (++mJunk >= kJunkPolls) {
            mReport.report(4, "%s", mTraits.junkText);
            mJunkBursts.fetch_add(1, std::memory_order_relaxed);
            mRemaining = 0;
            p->reset();
            return kWaitPacket;
        }
        if (const uint32_t ms = mRestSleepMs.load(std::memory_order_relaxed)) Sleep(ms);
        return kWaitRest;
    }
    // At most 17 after CMD1: the buffer's end. The waiting count may hold a
    // line condition's mark, which ends a read early: read on to the count.
    int32_t got = 0;
    while (got < int32_t(mRemaining)) {
        const int32_t n = readBytes(mBuffer + 1 + got, int32_t(mRemaining) - got, kRestPollMs);
        if (n < 1) break;
        got += n;
    }
    // A packet that came up short is dropped without reaching a handler.
    if (got == int32_t(mRemaining)) {
        if (mBuffer[0] == kTimecodeModeReport && mBuffer[1] == 0x0D) mTimecodeMode.store(1, std::memory_order_relaxed);
        if (mBuffer[0] != kAcknowledge) handleReply();
    }
    return kWaitPacket;
}

// The first handler to answer true ends the search. A 0x74 packet whose CMD2 is no timecode code
// goes on to the others, so 74 20 is still handled as a status reply.
void CSerialMachineClient::handleReply() {
    if (timecodeReply()) return;
    if (deviceTypeReply()) return;
    if (statusReply()) return;
    controlReply();
}

bool CSerialMachineClient::timecodeReply() {
    if (mBuffer[0] != 0x74) return false;
    switch (mBuffer[1]) {
        case 0x00: case 0x01: case 0x04: case 0x05: case 0x06: case 0x07:
        case 0x14: case 0x15: case 0x16: case 0x17: break;
        default:
            mTimecodeMode.store(4, std::memory_order_relaxed);
            return false;
    }
    traceBytes(kTraceTimecodeReceived, "Received timecode response", mBuffer, 6);
    const uint8_t frames = mBuffer[2], seconds = mBuffer[3], minutes = mBuffer[4], hours = mBuffer[5];
    CTimecode copy;
    {
        // Changed in place under the lock and copied, so the owner is called unlocked and may ask
        // this client for the timecode without a deadlock.
        std::lock_guard<std::mutex> lock(mTimecodeLock);
        mCurrentTimecode.mDropFrame = (frames & 0x40) ? 1 : 0;
        uint8_t field;
        // Rounding makes 49 and 50 fields both 25 frames, and 59 and 60 both 30. At 25 the field
        // mark is the top bit of the hours, otherwise that of the seconds.
        if ((fieldsPerSecond() + 1) / 2 == 25) {
            mCurrentTimecode.mRate = 25;
            field = (hours & 0x80) ? 1 : 0;
        } else {
            field = (seconds & 0x80) ? 1 : 0;
        }
        // The masks remove the flag bits from the BCD digits: a frames byte of 0x52 is the drop
        // flag with frame 12.
        mCurrentTimecode.setBCD(hours & 0x3F, minutes & 0x7F, seconds & 0x7F, frames & 0x3F, field);
        copy = mCurrentTimecode;
    }
    if (mOwner) mOwner->updateTimecode(copy);
    return true;
}

bool CSerialMachineClient::deviceTypeReply() {
    if (mBuffer[0] != 0x12 || mBuffer[1] != 0x11) return false;
    traceBytes(kTraceResponses, "Received control response", mBuffer, 4);
    // High byte first: data bytes 0x12 and 0x34 give 0x1234.
    mDeviceType.store(uint16_t((mBuffer[2] << 8) | mBuffer[3]), std::memory_order_relaxed);
    return true;
}

bool CSerialMachineClient::statusReply() {
    if ((mBuffer[0] & 0xF0) != 0x70 || mBuffer[1] != 0x20) return false;
    // The count nibble limits this to 15, and each flag below is touched only if its byte came.
    const size_t n = mBuffer[0] & 0x0Fu;
    traceBytes(kTraceStatusReceived, "Received status response", mBuffer, n + 2);
    std::memcpy(mStatusData, mBuffer + 2, n);
    if (n >= 1) setStatusBit(kStatusLocal, mStatusData[0] & 1);
    if (n > 2) setStatusBit(kStatusCueComplete, mStatusData[2] & 1);
    // Kept inverted: a clear bit in the device's byte sets the flag.
    if (n > 3) setStatusBit(kStatusNotBit3, !(mStatusData[3] & 1));
    // Called after the bits above are updated, so an override reads the new status word.
    statusExtra(mStatusData, n);
    if (mOwner) mOwner->updateStatus(getStatusWord());
    decodeTransportState(mStatusData[1], mStatusData[2]);
    return true;
}

bool CSerialMachineClient::controlReply() {
    if ((mBuffer[0] & 0xF0) != 0x80) return false;
    const uint8_t cmd2 = mBuffer[1];
    // Every client takes 0x14; the other two codes need the traits flag.
    if (!(cmd2 == 0x14 || (mTraits.odetics && (cmd2 == 0x15 || cmd2 == 0x21)))) return false;
    const size_t n = mBuffer[0] & 0x0Fu;
    // Zeroed and one longer than the longest copy, so the name is terminated even when the reply
    // fills it.
    char name[kNameChars + 1] = {};
    std::memcpy(name, mBuffer + 2, n < kNameChars ? n : kNameChars);
    traceBytes(kTraceResponses, "Received control response", mBuffer, n + 2);
    // A 0x21 reply is traced but not passed to the owner.
    if (cmd2 != 0x21 && mOwner) mOwner->notify(name);
    return true;
}
