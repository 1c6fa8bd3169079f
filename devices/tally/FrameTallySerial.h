// The serial tally stream: the tally manager queues byte records in the
// field task, and the "TallySerial" task writes them to the serial port
// once per field, paced by the line's baud rate. Nothing is read back.
#pragma once

#include <atomic>
#include <cstdint>

#include "devices/serial/SerialPort.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"
#include "nv/PLFifo.h"

class CFrameTallySerial : public CTask, public CSerialPortClient {
public:
    static constexpr uint32_t kQueueBytes = 1000;

    CFrameTallySerial();
    // Stops the task first: its thread must not outlive the queue it drains.
    ~CFrameTallySerial() override;

    void run() override;
    // A stop must not be lost like a pulse: it sets the pulse event too.
    void wake() override;

    // 0; -4 for a baud index outside 2 to 7, a channel outside 2 to 9 or a
    // channel without a port; an attach failure as it came.
    int32_t open(CSerialPortSettings* settings, int32_t channel);
    // 0; -1 when not open.
    int32_t close();
    bool isPortOpen() const { return mPortOpen.load(); }

    // Bytes queued, 0 when the queue had no room (the record is dropped).
    int32_t queueBytes(const uint8_t* data, uint32_t length);
    void queueStartMarkers();
    void queueEndMarker();
    int32_t getFieldBudget() const;
    bool isRefreshDue();
    bool isNameDue();
    // Wakes the task to write what this field queued.
    void pulse();
    // Drains the queue into one write to the port.
    void flush();

    void portIsShuttingDownForParamUpdate(bool* reopen) override;
    void portRestartedAfterParamUpdate() override;

    uint32_t getPacingRow() const { return mPacingRow.load(); }
    uint32_t queuedMessages() { return mQueue.waiting(); }
    // From the drain of the queue until the port's write returned.
    bool isFlushing() const { return mFlushing.load(); }

private:
    static bool rowOf(CSerialPortSettings* settings, uint32_t& row);
    void setPortOpen(bool open);

    std::atomic<uint32_t> mPacingRow{0};
    int32_t mRefreshCounter = 1;
    int32_t mNameCounter = 1;
    std::atomic<CSerialPort*> mPort{nullptr};
    CSerialPortSettings* mSettings = nullptr;
    CPLFifo mQueue;
    uint8_t mMarker[2] = {};
    std::atomic<bool> mPortOpen{false};
    std::atomic<bool> mFlushing{false};
    CEvent mPulse;
    CMutex mPortMutex;
    uint8_t mTransmit[kQueueBytes] = {};
};
