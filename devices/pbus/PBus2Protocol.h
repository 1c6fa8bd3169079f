// The sending side of the peripheral bus on one UART channel (2 to 9): the
// attached devices queue learns, recalls and triggers from whatever thread
// runs their E-MEM work; once per field the task merges each cycle's
// requests by register (or trigger) into one command carrying a mask of
// device addresses and writes the commands as short ASCII lines. Nothing is
// read back.
//
// Each queue has two fixed buffers: producers fill the current one under
// that queue's lock while the task sends the other, so queueing never
// allocates and a send never holds a lock across a port write.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "devices/serial/SerialPort.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"

// The console trace of every command written by any port.
extern std::atomic<bool> gPBus2DataTrapOn;

class PBus2Protocol : public CTask, public CSerialPortClient {
public:
    static constexpr int kNumDevices = 8;
    static constexpr uint16_t kMaxAddress = 23;
    static constexpr uint16_t kMaxTrigger = 15;
    static constexpr uint16_t kRegisterEntries = 5000;
    static constexpr uint16_t kTriggerEntries = 400;
    // The last two entries of a buffer stay empty: a scan always ends.
    static constexpr uint16_t kRegisterLimit = kRegisterEntries - 2;
    static constexpr uint16_t kTriggerLimit = kTriggerEntries - 2;
    static constexpr int32_t kCommandBytes = 11;
    static constexpr DWORD kRunWaitMs = 25;
    static constexpr DWORD kIdleWaitMs = 1000;

    // Serves channel port + 2.
    explicit PBus2Protocol(int port);
    // Stops the task: its thread must not outlive the queues.
    ~PBus2Protocol() override;

    // Where open finds a channel's port; null: the serial channels' table.
    using PortLookup = CSerialPort* (*)(int32_t channel);
    static void setPortLookup(PortLookup lookup);

    // 0: port attached, flag set, task running. -1 already open (nothing
    // changes); -4 no port for the channel; an attach failure as it came,
    // with the task left running (it still hands commands to the port).
    int32_t open(CSerialPortSettings* settings, int32_t channel);
    // Stops the task; detaches the port when it was open. Always 0.
    int32_t close();

    // Address 0 to 23 (others are refused); registers keep their low 12
    // bits; trigger 0 to 15 (others are refused).
    void queueLearnCommand(uint16_t address, uint16_t reg);
    void queueRecallCommand(uint16_t address, uint16_t reg);
    void queueTriggerCommand(uint16_t address, uint16_t trigger);

    // Device index 0 to 7; others are ignored.
    void markDeviceAttached(int device);
    void markDeviceDetached(int device);
    uint16_t getAttachedCount() const { return mAttachedCount.load(std::memory_order_acquire); }
    bool isDeviceAttached(int device) const;

    bool isPortOpen() const { return mPortOpen.load(std::memory_order_acquire); }
    int getPortIndex() const { return mPortIndex; }
    int32_t getChannel() const { return mPortIndex + 2; }
    // The field task's wake-up.
    void pulseRunEvent() { mRunEvent.pulse(); }
    CEvent& getRunEvent() { return mRunEvent; }
    CMutex& getLearnLock() { return mLearnLock; }
    // Cycles completed by the task since construction.
    uint32_t getCycleCount() const { return mCycles.load(std::memory_order_acquire); }

    void run() override;
    // A stop must not wait for the next pulse.
    void wake() override;

    void portIsShuttingDownForParamUpdate(bool* reopen) override;
    void portRestartedAfterParamUpdate() override;

    // One command into the buffer: letter, six mask digits, three (or one
    // for 'T') value digits, CR. The length, 0 for an unknown letter.
    static int32_t formatCommand(char letter, uint32_t mask, uint16_t value, uint8_t (&out)[kCommandBytes]);

private:
    struct Entry {
        uint32_t mask;
        uint16_t value;
    };
    void queueCommand(CMutex& lock, Entry* const (&buffers)[2], uint16_t& count, uint16_t limit, uint16_t address,
                      uint16_t value);
    void sendQueuedCommands(char letter, Entry* buffer, CMutex& lock);
    void writeCommand(char letter, uint32_t mask, uint16_t value);
    void setPortOpen(bool open);
    void startTask();
    // False when the handshake was not signalled.
    bool stopTask();

    int mPortIndex;
    std::atomic<CSerialPort*> mPort{nullptr};
    std::atomic<bool> mAttached[kNumDevices] = {};
    std::atomic<uint16_t> mAttachedCount{0};
    uint8_t mCommand[kCommandBytes] = {};
    Entry mLearn[2][kRegisterEntries] = {};
    Entry mRecall[2][kRegisterEntries] = {};
    Entry mTrigger[2][kTriggerEntries] = {};
    Entry* const mLearnBuffers[2] = {mLearn[0], mLearn[1]};
    Entry* const mRecallBuffers[2] = {mRecall[0], mRecall[1]};
    Entry* const mTriggerBuffers[2] = {mTrigger[0], mTrigger[1]};
    uint16_t mLearnCount = 0;
    uint16_t mRecallCount = 0;
    uint16_t mTriggerCount = 0;
    // Per port: kernel objects of one name are one object.
    std::string mLearnLockName, mRecallLockName, mTriggerLockName, mRunEventName, mOpenLockName;
    CMutex mLearnLock;
    CMutex mRecallLock;
    CMutex mTriggerLock;
    CEvent mRunEvent;
    // Written under all three queue locks, read under any one.
    uint16_t mCurrent = 0;
    std::atomic<bool> mPortOpen{false};
    CMutex mOpenLock;
    std::atomic<bool> mStop{false};
    std::atomic<uint32_t> mCycles{0};
};
