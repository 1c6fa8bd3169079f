/*
 * Runs the serial conversation with the edit controller on a task of its own. Each step reads from
 * the port and returns the next state: a break wakes the link, an address byte selects it, and
 * counted packets follow until a break or a line error. A few queries are answered on the spot,
 * while other packets are acknowledged and handed to the owner. The port pointer and the open flag
 * are shared with the threads that open, pause and close the link, so the task has to stop before
 * the port is closed.
 */
#include "devices/editor/EditorProtocol.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "api/cpi/PIDs.h"
#include "devices/serial/SerialChannels.h"
#include "frame/runtime/BuildIdentity.h"

namespace {

constexpr DWORD kHandshakeMs = 60;
constexpr DWORD kClosedWaitMs = 1000;
constexpr DWORD kJoinReportMs = 5000;
constexpr int32_t kBreakBit = 16;
// Replies are framed like packets: the first byte counts the bytes after it, here 1.
constexpr uint8_t kAccepted[2] = {0x01, 0x80};
constexpr uint8_t kIncomplete[2] = {0x01, 0x40};

}  // namespace

EditorProtocol::EditorProtocol(CEditorLinkOwner& owner)
    : CTask("EditorProtocol", 5, 0, 100000, 1000, kHandshakeMs, kHandshakeMs),
      mOwner(owner),
      mLinkMutex(false, "EditorProtocol") {}

EditorProtocol::~EditorProtocol() {
    stopTask();
    closePort();
}

void EditorProtocol::wake() {
    // Set before the task is woken, so that the loop in run finds it and ends.
    mStop = true;
    CTask::wake();
}

void EditorProtocol::run() {
    mRunWait = 0;
    confirmStart();
    // The state is local to the run: a restarted task begins at kIdle, while a pause in a settings
    // change keeps the state reached.
    int32_t state = kIdle;
    while (!mStop.load()) {
        if (mOpen.load()) {
            state = receiveStep(state);
            mOwner.showLinkState(state);
        } else {
            mWakeEvent.wait(kClosedWaitMs);
        }
    }
    confirmStop();
}

void EditorProtocol::startTask() {
    if (isRunning()) stopTask();
    // Cleared only after the old task has ended, or that task could miss its stop and carry on
    // beside the new one.
    mStop = false;
    startAndWait();
}

void EditorProtocol::stopTask() {
    if (!isRunning()) return;
    stopAndWait();
    // The task may sit in a read of up to 3 s.
    if (CSerialPort* port = mPort.load()) port->releaseRead();
    // The first wait is limited, the second is not, so on return the task is gone and its port can
    // be closed.
    if (!joinOrReport(kJoinReportMs)) waitUntilEnded(INFINITE);
}

void EditorProtocol::setOpen(bool open) {
    CSyncGuard guard(mLinkMutex, INFINITE);
    mOpen = open;
}

void EditorProtocol::openPort(CSerialPortSettings* settings, int32_t channel) {
    if (mOpen.load()) return;
    mChannel = channel;
    mSettings = settings;
    openOn(getSerialPort(channel), settings);
}

void EditorProtocol::openOn(CSerialPort* port, CSerialPortSettings* settings) {
    if (mOpen.load()) return;
    if (!port) {
        setOpen(false);
        return;
    }
    // A port held from a pause in a settings change is let go first.
    CSerialPort* held = mPort.exchange(port);
    if (held && held != port) held->detach();
    port->attach(this, settings);
    // Opened last, because the task starts reading as soon as it sees the flag and the port must
    // be attached by then.
    setOpen(true);
}

void EditorProtocol::closePort() {
    if (!mOpen.load()) return;
    if (CSerialPort* port = mPort.exchange(nullptr)) port->detach();
    mChannel = -1;
    mSettings = nullptr;
    setOpen(false);
}

// Only the flag is cleared and the port stays held. That is how the restart tells a paused link
// from one ended by closePort, which leaves no port to resume.
void EditorProtocol::portIsShuttingDownForParamUpdate(bool*) {
    if (mOpen.load()) setOpen(false);
}

void EditorProtocol::portRestartedAfterParamUpdate() {
    if (!mOpen.load() && mPort.load()) setOpen(true);
}

// Tested after each read and before any answer, so a link that is stopping or whose owner is not
// ready stays silent.
bool EditorProtocol::mustDrop() const { return !mOwner.isLinkReady() || mStop.load(); }

int32_t EditorProtocol::readByte(uint32_t timeoutMs, uint8_t* into, bool& isBreak) {
    isBreak = false;
    CSerialPort* port = mPort.load();
    if (!port) return 0;
    port->setRecvTimeout(timeoutMs);
    const int32_t n = port->read(into, 1);
    if (n > 0) return 1;
    if (n == 0) return 0;
    const int32_t error = port->getLastError();
    if (n == kReadDevError && error != 0) {
        isBreak = (error & kBreakBit) != 0;
        return -1;
    }
    // A port that cannot be read (closed under the link): waited out as
    // nothing, so that the task does not spin on it.
    mWakeEvent.wait(timeoutMs);
    // The wait above may have used up the wake meant for stopping; setting it again keeps a later
    // wait from sleeping through it.
    if (mStop.load()) mWakeEvent.set();
    return 0;
}

void EditorProtocol::reply(const uint8_t* bytes, int32_t length) {
    if (CSerialPort* port = mPort.load()) port->write(bytes, length);
}

int32_t EditorProtocol::receiveStep(int32_t state) {
    uint8_t byte = 0;
    bool isBreak = false;
    switch (state) {
        case kIdle: {
            const int32_t got = readByte(kFirstReadMs, &byte, isBreak);
            if (mustDrop()) return kIdle;
            return got < 0 && isBreak ? kBrokenIn : kIdle;
        }
        case kBrokenIn: {
            const int32_t got = readByte(kFirstReadMs, &byte, isBreak);
            if (mustDrop()) return kIdle;
            if (got == 0) return kBrokenIn;
            if (got < 0) return isBreak ? kBrokenIn : kIdle;
            // Both addresses are acknowledged, but only '0' selects the link; after '1' it goes on
            // waiting for an address.
            if (byte == '0' || byte == '1') {
                reply(&kAck, 1);
                return byte == '0' ? kSelected : kBrokenIn;
            }
            reply(&kRefuse, 1);
            return kIdle;
        }
        case kSelected: {
            const int32_t got = readByte(kFirstReadMs, &mBuffer[0], isBreak);
            if (mustDrop()) return kIdle;
            if (got == 0) return kSelected;
            if (got < 0) {
                reply(&kRefuse, 1);
                return isBreak ? kBrokenIn : kIdle;
            }
            // A count of 255 fills the buffer up to index 255, so it must hold 256 bytes.
            mPacketCount = mBuffer[0];
            for (uint32_t i = 1; i <= mPacketCount; ++i) {
                const int32_t next = readByte(kByteGapMs, &mBuffer[i], isBreak);
                if (mustDrop()) return kIdle;
                // A gap inside a packet drops the part received but keeps the link selected, so
                // the controller can send again without a new break.
                if (next == 0) {
                    reply(kIncomplete, 2);
                    return kSelected;
                }
                if (next < 0) {
                    reply(&kRefuse, 1);
                    return isBreak ? kBrokenIn : kIdle;
                }
            }
            if (checkPacket()) mOwner.handlePacket(mBuffer, mPacketCount + 1);
            return kSelected;
        }
        default:
            return kBrokenIn;
    }
}

bool EditorProtocol::checkPacket() {
    // A count of 0 or 1 brings no command byte: byte 2 would be the last
    // packet's.
    if (mBuffer[0] < 2) {
        reply(kAccepted, 2);
        return false;
    }
    switch (mBuffer[2]) {
        case 0x4E: {
            const uint16_t v = cursorUnits(mOwner.getTimeCursor());
            const uint8_t out[7] = {0x06, 0x0B, 0xCE, uint8_t(v >> 8), uint8_t(v), 0x00, 0x00};
            reply(out, 7);
            return false;
        }
        case 0x5E:
            return false;
        case 0x6C: {
            uint8_t out[10] = {0x09, 0x00, 0xEC, 0x08};
            char digits[6];
            versionDigits(gSoftwareVersionText, digits);
            std::memcpy(out + 4, digits, 6);
            reply(out, 10);
            return false;
        }
        case 0x6D: {
            const uint8_t address = mBuffer[1];
            const uint16_t s = mOwner.readParamUInt16(diskStatusPID(address));
            const uint8_t out[5] = {0x04, address, 0xED, uint8_t(s >> 8), uint8_t(s)};
            reply(out, 5);
            return false;
        }
        default:
            reply(kAccepted, 2);
            return true;
    }
}

// Sixtieths of a second, rounded half away from zero and cut to 16 bits: 1.5 gives 90 (0x005A),
// -1.0 gives -60 (0xFFC4).
uint16_t EditorProtocol::cursorUnits(float seconds) {
    double v = double(seconds) * 60.0;
    v += seconds >= 0.0f ? 0.5 : -0.5;
    // Written as a negated comparison so that NaN also ends here as 0; converting it, or a value
    // out of range, to int32_t is undefined.
    if (!(v > -2147483648.0)) return uint16_t(0);
    if (v >= 2147483647.0) v = 2147483647.0;
    return uint16_t(uint32_t(int32_t(v)) & 0xFFFFu);
}

void EditorProtocol::versionDigits(const char* text, char (&digits)[6]) {
    std::memset(digits, '0', sizeof digits);
    if (!text) return;
    const long n = long(std::strlen(text));
    const auto digitAt = [&](long i) { return i >= 0 && i < n && std::isdigit(static_cast<unsigned char>(text[i])); };
    const auto at = [&](long i) { return i >= 0 && i < n ? text[i] : '0'; };
    long a = 0;
    while (a < n && !digitAt(a)) ++a;
    long b = a;
    while (b < n && text[b] != '.') ++b;
    long c = b + 1;
    while (c < n && text[c] != '.') ++c;
    // Text without a digit or without two dots after it leaves all six places '0'.
    if (a >= n || b >= n || c >= n) return;
    long d = std::min(c + 1, n - 1);
    while (d > c && !digitAt(d)) --d;
    if (d <= c) return;
    // b and c stand on the two dots, and a group of one character gets a leading zero: in "4.12.3"
    // they are 1 and 4, so the first four places become 0412.
    digits[0] = b - a == 1 ? '0' : at(b - 2);
    digits[1] = at(b - 1);
    digits[2] = c - (b + 1) == 1 ? '0' : at(c - 2);
    digits[3] = at(c - 1);
    digits[4] = d == c + 1 ? '0' : at(d - 1);
    digits[5] = at(d);
}

// An address outside 27 to 31 is not refused but answered with the E-MEM disk status.
uint16_t EditorProtocol::diskStatusPID(uint8_t address) {
    switch (address) {
        case 27: return kPIDSourceMemDiskStatus;
        case 28: return kPIDRMemDiskStatus;
        case 29: return kPIDSystemConfigDiskStatus;
        case 30: return kPIDSuiteConfigDiskStatus;
        case 31: return kPIDPanelConfigDiskStatus;
        default: return kPIDEMemDiskStatus;
    }
}
