/*
 * Builds the packets for a serial line and turns a device's status bytes into one transport code.
 * A builder with data writes it from out + 2 and then calls finish, which has to come last because
 * the checksum covers the data. On the client's side sendPacket writes one packet at a time under
 * a lock and traces it afterwards, while decodeTransportState keeps the decoded code and passes it
 * to the owner.
 */
#include "machinecontrol/physical/MachineProtocol.h"

#include <cmath>
#include <cstring>

#include "machinecontrol/physical/SourceMachine.h"

namespace serialpacket {

// Keeps the low eight bits of the sum: 0x61, 0x20 and 0x0A give 0x8B, and a sum of 0x105 would
// give 0x05.
uint8_t checksum(const uint8_t* bytes, size_t n) {
    uint32_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum += bytes[i];
    return uint8_t(sum);
}

uint8_t speedByte(float speed) {
    if (speed == 0.0f) return 0;
    // Speed 1.0 gives 64, 0.1 gives 32 and 10.0 gives 96; below 0.01 the value is negative and
    // ends as 0.
    const double value = 32.0 * std::log10(double(speed)) + 64.0;
    // NaN (also from a negative speed) fails both tests and gives 0.
    if (!(value >= 0.0)) return 0;
    // Held before the cast, since converting a larger double to uint8_t is undefined.
    if (value >= 255.0) return 255;
    return uint8_t(value);
}

void nameField(const char* name, uint8_t out[kNameBytes]) {
    std::memset(out, ' ', kNameBytes);
    // A null name leaves the field all blanks; a longer name is cut without notice.
    for (size_t i = 0; name && i < kNameBytes && name[i]; ++i) out[i] = uint8_t(name[i]);
}

void positionField(uint32_t frames, uint32_t rate, uint32_t dropFrame, uint8_t out[4]) {
    // CTimecode counts fields, two to a frame: frame 90 at rate 30 without drop frame is 180
    // fields, or three seconds.
    const CTimecode position(int32_t(2u * frames), rate, dropFrame);
    uint8_t hours, minutes, seconds, frameByte, field;
    position.getBCD(hours, minutes, seconds, frameByte, field);
    out[0] = frameByte;
    out[1] = seconds;
    out[2] = minutes;
    out[3] = hours;
}

namespace {

// Expects the data at out + 2 already. Code 0x2113 with the speed byte 0x40 becomes 21 13 40 74,
// and the answer is 4.
size_t finish(uint16_t code, size_t dataBytes, uint8_t* out) {
    out[0] = uint8_t(code >> 8);
    out[1] = uint8_t(code);
    out[2 + dataBytes] = checksum(out, 2 + dataBytes);
    return dataBytes + 3;
}

}  // namespace

size_t command(uint16_t code, uint8_t* out) { return finish(code, 0, out); }

size_t commandWithSpeed(uint16_t code, float speed, uint8_t* out) {
    out[2] = speedByte(speed);
    return finish(code, 1, out);
}

size_t commandWithName(uint16_t code, const char* name, uint8_t* out) {
    nameField(name, out + 2);
    return finish(code, kNameBytes, out);
}

size_t commandWithPosition(uint16_t code, uint32_t frames, const CTimecode& current, uint8_t* out) {
    positionField(frames, current.mRate, current.mDropFrame, out + 2);
    return finish(code, 4, out);
}

size_t commandWithPositionAndName(uint16_t code, uint32_t frames, const CTimecode& current, const char* name,
                                  uint8_t* out) {
    positionField(frames, current.mRate, current.mDropFrame, out + 2);
    nameField(name, out + 6);
    return finish(code, 4 + kNameBytes, out);
}

char* hexText(const uint8_t* bytes, size_t n, char* out, size_t size) {
    if (!out || size == 0) return out;
    static const char kDigits[] = "0123456789abcdef";
    if (n > kMaxTracedBytes) n = kMaxTracedBytes;
    size_t at = 0;
    // The test keeps one place for the terminator: a size of 5 takes two bytes as four digits.
    for (size_t i = 0; i < n && at + 2 < size; ++i) {
        out[at++] = kDigits[bytes[i] >> 4];
        out[at++] = kDigits[bytes[i] & 0x0F];
    }
    out[at] = '\0';
    return out;
}

uint32_t transportState(uint8_t status1, uint8_t status2) {
    const bool play = status1 & 0x01, record = status1 & 0x02, fastForward = status1 & 0x04,
               rewind = status1 & 0x08, eject = status1 & 0x10, stop = status1 & 0x20;
    const bool still = status2 & 0x02, reverse = status2 & 0x04, variable = status2 & 0x08, jog = status2 & 0x10,
               shuttle = status2 & 0x20;
    // The order decides when several bits are set: eject wins over fast forward, and that over
    // rewind.
    if (eject) return kMachineStateEjected;
    if (fastForward) return kMachineStateFastForward;
    if (rewind) return kMachineStateRewinding;
    // A motion bit counts as playing even without the play bit, unless still is set: shuttle alone
    // gives playing with the shuttle flag, shuttle with still gives stopped.
    if (!play && (!(variable || jog || shuttle) || still)) return (stop || still) ? kMachineStateStopped : kMachineStateNone;
    if (play && record) return kMachineStateRecording;
    uint32_t code = kMachineStatePlaying;
    if (variable)
        code |= kTransportVariable;
    else if (jog)
        code |= kTransportJog;
    else if (shuttle)
        code |= kTransportShuttle;
    if (reverse) code |= kTransportReverse;
    return code;
}

}  // namespace serialpacket

CMachineProtocol::CMachineProtocol(CSourceMachine* owner, const std::atomic<uint32_t>& traceFlags)
    : mReport("BVWProtocolGroup"), mOwner(owner), mTraceFlags(traceFlags), mSendLock(false, nullptr) {}

CMachineProtocol::~CMachineProtocol() = default;

uint32_t CMachineProtocol::decodeTransportState(uint8_t status1, uint8_t status2) {
    const uint32_t code = serialpacket::transportState(status1, status2);
    mTransportState.store(code, std::memory_order_relaxed);
    if (mOwner) mOwner->setTransportState(code);
    return code;
}

int32_t CMachineProtocol::sendPacket(const uint8_t* bytes, size_t n, bool traced) {
    int32_t result;
    {
        // The guard's block ends before the trace, so a slow report does not hold up another
        // sender.
        CSyncGuard guard(mSendLock, INFINITE);
        result = writeBytes(bytes, n);
    }
    if (traced) traceSent(bytes, n);
    return result;
}

void CMachineProtocol::traceSent(const uint8_t* bytes, size_t n) {
    if ((traceFlags() & kTraceControlSent) && n > 0 && bytes[0] != 0x61) {
        char text[serialpacket::kHexTextSize];
        mReport.report(2, "%s\n", serialpacket::hexText(bytes, n, text, sizeof text));
    }
}
