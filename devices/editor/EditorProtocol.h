// The serial link to an edit controller: waits for the controller's break,
// takes its select byte, then reads count-prefixed packets, acknowledges
// each, answers the time, version and disk-status queries itself and hands
// every other packet to its owner. The controller is the master: the link
// only ever answers.
#pragma once

#include <atomic>
#include <cstdint>

#include "devices/serial/SerialPort.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"

// What the link asks of the interpreter that owns it.
class CEditorLinkOwner {
public:
    // False until the system has started: the link then answers nothing.
    virtual bool isLinkReady() const = 0;
    // A packet the link acknowledged: the count byte and what followed it.
    virtual void handlePacket(const uint8_t* packet, uint32_t length) = 0;
    // Seconds.
    virtual float getTimeCursor() = 0;
    // 0xFFFF when the value cannot be read.
    virtual uint16_t readParamUInt16(uint16_t pid) = 0;
    // After every receive step, also when the state stayed.
    virtual void showLinkState(int32_t state) = 0;

protected:
    ~CEditorLinkOwner() = default;
};

class EditorProtocol : public CTask, public CSerialPortClient {
public:
    enum eState : int32_t { kIdle = 0, kBrokenIn = 1, kSelected = 2 };
    static constexpr uint8_t kAck = 0x84;
    static constexpr uint8_t kRefuse = 0x85;
    static constexpr uint32_t kFirstReadMs = 3000;
    static constexpr uint32_t kByteGapMs = 10;

    explicit EditorProtocol(CEditorLinkOwner& owner);
    // Stops and joins the task, then lets the port go.
    ~EditorProtocol() override;

    void run() override;
    // A stop must not be lost: it stays set until the next start.
    void wake() override;

    // Nothing when open. The channel's port attached with the settings; a
    // channel without a port leaves the link closed.
    void openPort(CSerialPortSettings* settings, int32_t channel);
    // openPort's second half, on a port the caller picks.
    void openOn(CSerialPort* port, CSerialPortSettings* settings);
    // Nothing unless open: detached, forgotten, closed. Only while the
    // task is not running: it may be reading the port.
    void closePort();
    bool isOpen() const { return mOpen.load(); }
    // The channel and settings of the last openPort; -1 and null once
    // closed.
    int32_t getChannel() const { return mChannel.load(); }
    CSerialPortSettings* getSettings() const { return mSettings.load(); }

    // Starts the task (a running one is stopped and joined first) and
    // waits up to 60 ms for its start.
    void startTask();
    // Asks the task to stop, waits up to 60 ms for it, releases a read that
    // waits for the line and joins the thread: afterwards nothing of the
    // task runs.
    void stopTask();

    // One step of the link from the state; the next state.
    int32_t receiveStep(int32_t state);
    // The packet in the receive buffer (count N in byte 0, N bytes after
    // it): a query answered, or 01 80 sent; true when it is to be
    // interpreted.
    bool checkPacket();
    uint8_t* receiveBuffer() { return mBuffer; }

    // The time-cursor reply's 16-bit value: the seconds in 1/60 s, rounded
    // half away from zero (saturated).
    static uint16_t cursorUnits(float seconds);
    // The six version digits of a "V<major>.<minor>.<patch>" text; "000000"
    // for a text of another form.
    static void versionDigits(const char* text, char (&digits)[6]);
    // The disk-status PID of a query's address byte.
    static uint16_t diskStatusPID(uint8_t address);

    void portIsShuttingDownForParamUpdate(bool* reopen) override;
    void portRestartedAfterParamUpdate() override;

private:
    // 1 a byte, 0 nothing in time, -1 a line error (isBreak tells a break).
    int32_t readByte(uint32_t timeoutMs, uint8_t* into, bool& isBreak);
    // After every read: the system not started or a stop asked for.
    bool mustDrop() const;
    void reply(const uint8_t* bytes, int32_t length);
    void setOpen(bool open);

    CEditorLinkOwner& mOwner;
    std::atomic<bool> mOpen{false};
    std::atomic<CSerialPort*> mPort{nullptr};
    std::atomic<bool> mStop{false};
    std::atomic<int32_t> mChannel{-1};
    std::atomic<CSerialPortSettings*> mSettings{nullptr};
    uint8_t mBuffer[256] = {};
    uint32_t mPacketCount = 0;
    // Shared by both suites' links by its name.
    CMutex mLinkMutex;
};
