/*
 * Collects learn, recall and trigger requests from the devices and writes them to a serial port
 * from a task of its own. Producers merge requests into the current buffers; each cycle of run()
 * swaps the buffers under all three queue locks, then formats and writes what the filled ones
 * hold. An entry with mask 0 marks the end of a buffer, so sending must clear each mask it takes.
 * open() starts the task before attaching the port, and close() stops it before detaching.
 */
#include "devices/pbus/PBus2Protocol.h"

#include <cstdio>

#include "devices/serial/SerialChannels.h"

std::atomic<bool> gPBus2DataTrapOn{false};

namespace {

// The start and stop handshakes of a task that opens and closes with its
// port wait only this long.
constexpr DWORD kHandshakeMs = 60;

std::atomic<PBus2Protocol::PortLookup> gPortLookup{nullptr};

std::string named(const char* base, int port) { return std::string(base) + std::to_string(port); }

}  // namespace

void PBus2Protocol::setPortLookup(PortLookup lookup) { gPortLookup.store(lookup, std::memory_order_release); }

// The locks and the event take their names from the string members, which must therefore stay
// declared ahead of them in the class.
PBus2Protocol::PBus2Protocol(int port)
    : CTask("PBus2Protocol", 7, 0, 8000, kIdleWaitMs, kHandshakeMs, kHandshakeMs),
      mPortIndex(port),
      mLearnLockName(named("PBusLearnLock", port)),
      mRecallLockName(named("PBusRecallLock", port)),
      mTriggerLockName(named("PBusTriggerLock", port)),
      mRunEventName(named("PBusRunEvent", port)),
      mOpenLockName(named("PBus2Protocol", port)),
      mLearnLock(false, mLearnLockName.c_str()),
      mRecallLock(false, mRecallLockName.c_str()),
      mTriggerLock(false, mTriggerLockName.c_str()),
      mRunEvent(mRunEventName.c_str()),
      mOpenLock(false, mOpenLockName.c_str()) {
    mRunEvent.create(false, false);
}

PBus2Protocol::~PBus2Protocol() {
    if (isRunning()) {
        stopTask();
        joinOrReport(1000);
    }
    if (mPortOpen.load()) {
        setPortOpen(false);
        // Detached only after the task was told to stop, as in close().
        if (CSerialPort* port = mPort.load()) port->detach();
    }
}

// ---- devices ----

void PBus2Protocol::markDeviceAttached(int device) {
    if (device < 0 || device >= kNumDevices) return;
    CSyncGuard guard(mOpenLock, INFINITE);
    mAttached[device] = true;
    // The count follows calls, not flags, so each attach needs exactly one matching detach.
    ++mAttachedCount;
}

void PBus2Protocol::markDeviceDetached(int device) {
    if (device < 0 || device >= kNumDevices) return;
    CSyncGuard guard(mOpenLock, INFINITE);
    mAttached[device] = false;
    // The count is unsigned: without the test, a detach at 0 would wrap to 65535.
    if (mAttachedCount.load() > 0) --mAttachedCount;
}

bool PBus2Protocol::isDeviceAttached(int device) const {
    return device >= 0 && device < kNumDevices && mAttached[device].load();
}

// ---- queueing ----

void PBus2Protocol::queueCommand(CMutex& lock, Entry* const (&buffers)[2], uint16_t& count, uint16_t limit,
                                 uint16_t address, uint16_t value) {
    // A larger address would leave the six mask digits (or the word).
    if (address > kMaxAddress) return;
    CSyncGuard guard(lock, INFINITE);
    // The swap needs all three queue locks, so holding this one keeps mCurrent and the count
    // steady.
    Entry* buffer = buffers[mCurrent];
    for (uint16_t i = 0; i < count; ++i) {
        if (buffer[i].value == value) {
            // Addresses 2 and 5 asking for the same register share one entry with mask 0x24 and go
            // out as one command.
            buffer[i].mask |= 1u << address;
            return;
        }
    }
    // Tested after the scan, so a full buffer still merges values it already holds and turns away
    // only new ones.
    if (count >= limit) return;
    buffer[count].mask = 1u << address;
    buffer[count].value = value;
    ++count;
}

// Requests merge by the register asked for; the command carries its low
// 12 bits.
void PBus2Protocol::queueLearnCommand(uint16_t address, uint16_t reg) {
    queueCommand(mLearnLock, mLearnBuffers, mLearnCount, kRegisterLimit, address, reg);
}

void PBus2Protocol::queueRecallCommand(uint16_t address, uint16_t reg) {
    queueCommand(mRecallLock, mRecallBuffers, mRecallCount, kRegisterLimit, address, reg);
}

void PBus2Protocol::queueTriggerCommand(uint16_t address, uint16_t trigger) {
    // One digit is all a trigger command has.
    if (trigger > kMaxTrigger) return;
    queueCommand(mTriggerLock, mTriggerBuffers, mTriggerCount, kTriggerLimit, address, trigger);
}

// ---- sending ----

int32_t PBus2Protocol::formatCommand(char letter, uint32_t mask, uint16_t value, uint8_t (&out)[kCommandBytes]) {
    char text[16];
    int32_t length = 0;
    if (letter == 'L' || letter == 'R') {
        // Mask 0x24 and register 0x123 for a learn give L000024123, ten characters, and the CR
        // makes 11.
        std::snprintf(text, sizeof text, "%c%06X%03X", letter, unsigned(mask & 0xFFFFFFu), unsigned(value & 0xFFFu));
        length = 11;
    } else if (letter == 'T') {
        // Trigger 10 for address 0 gives T000001A, eight characters, and the CR makes 9.
        std::snprintf(text, sizeof text, "%c%06X%01X", letter, unsigned(mask & 0xFFFFFFu), unsigned(value & 0xFu));
        length = 9;
    } else {
        return 0;
    }
    // The CR takes the place of the NUL the formatting leaves.
    for (int32_t i = 0; i < length - 1; ++i) out[i] = uint8_t(text[i]);
    out[length - 1] = 0x0D;
    return length;
}

void PBus2Protocol::writeCommand(char letter, uint32_t mask, uint16_t value) {
    const int32_t length = formatCommand(letter, mask, value, mCommand);
    if (length == 0) return;
    if (gPBus2DataTrapOn.load(std::memory_order_relaxed)) {
        const int digits = length == 11 ? 3 : 1;
        // The buffer ends in a CR and has no NUL, so both fields are printed with a fixed width;
        // the value starts after the letter and six mask digits.
        std::printf("%c %.6s %.*s\n", letter, reinterpret_cast<const char*>(mCommand + 1), digits,
                    reinterpret_cast<const char*>(mCommand + 7));
        std::fflush(stdout);
    }
    CSerialPort* port = mPort.load(std::memory_order_acquire);
    // The task runs before open() has stored a port. A command that comes up then is dropped,
    // since its entry is already cleared.
    if (!port) return;
    const int32_t written = port->write(mCommand, length);
    if (written != length) {
        std::printf("ERROR: PBus unable to write, %d\n", int(written));
        std::fflush(stdout);
    }
}

void PBus2Protocol::sendQueuedCommands(char letter, Entry* buffer, CMutex& lock) {
    // No count is passed in: the scan stops at the first empty mask, which the queue limits
    // guarantee lies inside the buffer.
    for (size_t i = 0;; ++i) {
        uint32_t mask = 0;
        uint16_t value = 0;
        {
            CSyncGuard guard(lock, INFINITE);
            mask = buffer[i].mask;
            value = buffer[i].value;
            // Clearing leaves the buffer empty for its next turn as the current one. The lock is
            // dropped before the write, so a slow port does not hold up producers.
            buffer[i].mask = 0;
        }
        if (mask == 0) return;
        writeCommand(letter, mask, value);
    }
}

void PBus2Protocol::run() {
    confirmStart();
    while (!mStop.load(std::memory_order_acquire)) {
        // With the port open, queued commands go out after at most kRunWaitMs even if no pulse
        // arrives.
        mRunEvent.wait(mPortOpen.load() ? kRunWaitMs : kIdleWaitMs);
        if (mStop.load(std::memory_order_acquire)) break;
        uint16_t sent = 0;
        {
            // A producer holds just one of these locks, so taking all three shuts out every
            // producer during the swap without risk of deadlock.
            CSyncGuard learn(mLearnLock, INFINITE);
            CSyncGuard recall(mRecallLock, INFINITE);
            CSyncGuard trigger(mTriggerLock, INFINITE);
            sent = mCurrent;
            mCurrent = uint16_t(1 - mCurrent);
            // The counts now belong to the other buffers, which the previous cycle emptied.
            mLearnCount = mRecallCount = mTriggerCount = 0;
        }
        // Within a cycle, learns go out before recalls and recalls before triggers, whatever order
        // they were queued in.
        sendQueuedCommands('L', mLearnBuffers[sent], mLearnLock);
        sendQueuedCommands('R', mRecallBuffers[sent], mRecallLock);
        sendQueuedCommands('T', mTriggerBuffers[sent], mTriggerLock);
        ++mCycles;
    }
    confirmStop();
}

void PBus2Protocol::wake() {
    CTask::wake();
    // run() sleeps on this event, so without it a stop could wait out a whole idle timeout.
    mRunEvent.set();
}

// ---- the port ----

void PBus2Protocol::setPortOpen(bool open) {
    CSyncGuard guard(mOpenLock, INFINITE);
    mPortOpen = open;
}

void PBus2Protocol::startTask() {
    // A task that did not stop in time ends at its next cycle; a new one is
    // started only after it, never over it.
    if (isRunning() && mStop.load()) waitUntilEnded(2 * kIdleWaitMs);
    if (isRunning()) return;
    // Must be cleared before the start, or run() would leave its loop at once.
    mStop = false;
    startAndWait();
}

bool PBus2Protocol::stopTask() {
    mStop = true;
    if (!isRunning()) return true;
    return stopAndWait();
}

int32_t PBus2Protocol::open(CSerialPortSettings* settings, int32_t channel) {
    // Tested before anything starts: a second open must not disturb the
    // task that is sending (it may hold a queue lock).
    if (mPortOpen.load()) return -1;
    startTask();
    PortLookup lookup = gPortLookup.load(std::memory_order_acquire);
    CSerialPort* port = lookup ? lookup(channel) : getSerialPort(channel);
    // The task started above keeps running in this case too.
    if (!port) return -4;
    mPort = port;
    const int32_t result = port->attach(this, settings);
    // Set only after a successful attach, so the flag also tells close() whether there is
    // something to detach.
    if (result == 0) setPortOpen(true);
    return result;
}

int32_t PBus2Protocol::close() {
    if (!stopTask()) std::printf("PBus2Protocol control task could not be closed.\n");
    if (mPortOpen.load()) {
        setPortOpen(false);
        if (CSerialPort* port = mPort.load()) port->detach();
    }
    return 0;
}

void PBus2Protocol::portIsShuttingDownForParamUpdate(bool*) {
    if (!mPortOpen.load()) return;
    if (!stopTask()) std::printf("PBus2Protocol control task could not be started.\n");
    // The port is neither detached nor forgotten: mPort stays set, and the restart below relies on
    // it.
    setPortOpen(false);
}

void PBus2Protocol::portRestartedAfterParamUpdate() {
    if (mPortOpen.load() || !mPort.load()) return;
    // Set before the task starts, so that its first wait is already the short one.
    setPortOpen(true);
    startTask();
}
