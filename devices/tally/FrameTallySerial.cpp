/*
 * Carries queued tally records to a serial port from a task of its own. The field side queues
 * bytes and markers and then calls pulse; run wakes, and flush gathers the queue into one transmit
 * buffer and writes it. mPortOpen gates that write, so the flag is raised only after the port has
 * attached. When the port's settings change, the task is stopped first and restarted afterwards,
 * with the pacing row chosen anew.
 */
#include "devices/tally/FrameTallySerial.h"

#include <cstdio>

#include "devices/serial/SerialChannels.h"

namespace {

// The budget is in bytes per field; the period counts calls of the due checks, not time.
struct PacingRow {
    int32_t budget;
    int32_t period;
};
// Row 7 - baud index.
constexpr PacingRow kPacing[6] = {{292, 2}, {292, 3}, {292, 4}, {229, 5}, {229, 10}, {229, 20}};
// The counter value at which a due check answers true; counters start at 1, so the first call
// fires.
constexpr int32_t kFireAt = 1;
constexpr DWORD kHandshakeMs = 60;

}  // namespace

CFrameTallySerial::CFrameTallySerial()
    : CTask("TallySerial", 5, 0, 100000, INFINITE, kHandshakeMs, kHandshakeMs) {
    mQueue.open(int32_t(kQueueBytes));
    // A zero timeout keeps a receive from waiting on an empty queue.
    mQueue.setReceiveTimeout(0);
    // One per stream, auto-reset, pulsed.
    mPulse.create(false, false);
}

CFrameTallySerial::~CFrameTallySerial() {
    // The task is stopped before the port is detached, because flush uses that port.
    if (isRunning() && !stopAndWait()) joinOrReport(1000);
    if (CSerialPort* port = mPort.exchange(nullptr)) port->detach();
}

void CFrameTallySerial::wake() {
    CTask::wake();
    SetEvent(mPulse.getHandle());
}

void CFrameTallySerial::run() {
    confirmStart();
    for (;;) {
        if (mStopHandshake.load()) break;
        mPulse.wait(INFINITE);
        // Checked again after the wait, since wake ends it for a stop as well as for data.
        if (mStopHandshake.load()) break;
        if (mPortOpen.load()) {
            mFlushing = true;
            flush();
            mFlushing = false;
        }
    }
    confirmStop();
}

void CFrameTallySerial::setPortOpen(bool open) {
    CSyncGuard guard(mPortMutex, INFINITE);
    mPortOpen = open;
}

bool CFrameTallySerial::rowOf(CSerialPortSettings* settings, uint32_t& row) {
    if (!settings) return false;
    // Index 7 gives row 0 (292 bytes, period 2) and index 2 gives row 5 (229 bytes, period 20).
    const uint16_t index = settings->getBaudrate();
    if (index < 2 || index > 7) return false;
    row = 7u - index;
    return true;
}

int32_t CFrameTallySerial::open(CSerialPortSettings* settings, int32_t channel) {
    uint32_t row = 0;
    if (!rowOf(settings, row)) return -4;
    if (channel < 2 || channel > 9) return -4;
    CSerialPort* port = getSerialPort(channel);
    if (!port) return -4;
    mPacingRow = row;
    mSettings = settings;
    mPort = port;
    const int32_t result = port->attach(this, settings);
    if (result != 0) {
        // A port that did not open is not this stream's: a later settings
        // change must not open the stream on it.
        port->detach();
        mPort = nullptr;
        return result;
    }
    setPortOpen(true);
    return 0;
}

int32_t CFrameTallySerial::close() {
    if (!mPortOpen.load()) return -1;
    setPortOpen(false);
    if (CSerialPort* port = mPort.load()) port->detach();
    return 0;
}

int32_t CFrameTallySerial::queueBytes(const uint8_t* data, uint32_t length) {
    return mQueue.send(data, length);
}

void CFrameTallySerial::queueStartMarkers() {
    mMarker[0] = 0xFD;
    mMarker[1] = 0xF1;
    for (int i = 0; i < 3; ++i) queueBytes(mMarker, 2);
}

void CFrameTallySerial::queueEndMarker() {
    mMarker[0] = 0xFD;
    mMarker[1] = 0xF2;
    queueBytes(mMarker, 2);
}

int32_t CFrameTallySerial::getFieldBudget() const { return kPacing[mPacingRow.load() % 6].budget; }

// With period 2 the counter runs 1, 2, then 3 exceeds the period and returns to 1, so every second
// call is true. Each call advances it, so ask once per field.
bool CFrameTallySerial::isRefreshDue() {
    if (mRefreshCounter > kPacing[mPacingRow.load() % 6].period) mRefreshCounter = 1;
    return mRefreshCounter++ == kFireAt;
}

bool CFrameTallySerial::isNameDue() {
    if (mNameCounter > kPacing[mPacingRow.load() % 6].period) mNameCounter = 1;
    return mNameCounter++ == kFireAt;
}

void CFrameTallySerial::pulse() { PulseEvent(mPulse.getHandle()); }

void CFrameTallySerial::flush() {
    CSerialPort* port = mPort.load();
    if (!port) return;
    uint32_t used = 0;
    // The transmit buffer is as large as the queue; the space left is passed on each time, so a
    // receive cannot run past its end.
    while (used < kQueueBytes && mQueue.waiting() > 0) {
        const int32_t n = mQueue.receive(mTransmit + used, kQueueBytes - used);
        if (n <= 0) break;
        used += uint32_t(n);
    }
    if (used > 0) port->write(mTransmit, int32_t(used));
}

void CFrameTallySerial::portIsShuttingDownForParamUpdate(bool*) {
    if (!mPortOpen.load()) return;
    // The task stops before the flag falls, so it is not in the middle of a write when the port
    // goes down.
    if (!stopAndWait())
        std::printf("CFrameTallySerial::portIsShuttingDownForParamUpdate: Serial tally task could not be stopped\n");
    setPortOpen(false);
}

void CFrameTallySerial::portRestartedAfterParamUpdate() {
    // Acts only if the stream is marked closed and still has a port, which is the state the
    // shutdown callback leaves.
    if (mPortOpen.load() || !mPort.load()) return;
    // A new baud rate brings its own pacing; an index outside the table
    // keeps the row in use.
    uint32_t row = 0;
    if (rowOf(mSettings, row)) mPacingRow = row;
    setPortOpen(true);
    if (!startAndWait())
        std::printf("CFrameTallySerial::portRestartedAfterParamUpdate:  Serial tally task could not be restarted\n");
}
