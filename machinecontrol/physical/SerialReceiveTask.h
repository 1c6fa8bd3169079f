// What the disk and tape recorder clients on serial lines share: the serial
// channel they open, the commands both send alike, and the receive task that
// reads the device's replies one packet at a time and turns them into the
// client's state and its machine's callbacks. The receive task is the only
// reader of the channel; commands come from the machine's send task and the
// machine-control threads, one write per packet under the send lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "devices/serial/SerialPort.h"
#include "machinecontrol/physical/MachineProtocol.h"
#include "machinecontrol/physical/SerialReadTask.h"

class CSerialMachineClient : public CMachineProtocol, public CSerialPortClient {
public:
    // Status word bits.
    enum eStatusBit : uint32_t {
        kStatusCueComplete = 1u << 0,
        kStatusNotBit3 = 1u << 12,
        kStatusLoop = 1u << 19,
        kStatusLocal = 1u << 20,
    };
    enum eState { kWaitPacket = 0, kWaitRest = 1 };
    static constexpr size_t kBufferBytes = 18;
    static constexpr size_t kNameChars = 8;
    static constexpr uint32_t kFirstByteMs = 1000;
    static constexpr uint32_t kRestPollMs = 2;
    static constexpr uint32_t kJunkPolls = 10;

    // What differs between the two clients beyond their commands.
    struct Traits {
        const char* taskName;
        const char* noPortText;
        const char* notStartedText;
        const char* notStoppedText;
        const char* junkText;
        bool odetics;  // traces, 0x80 short replies, next and current clip names
    };

    CSerialMachineClient(CSourceMachine* owner, const std::atomic<uint32_t>& traceFlags, uint16_t machineNumber,
                         const Traits& traits);
    ~CSerialMachineClient() override;

    // ---- opening the line ----
    // Channel 2 to 9 is UART 0 to 7; without a port the client stays closed.
    int32_t open(int16_t serialChannel, int32_t timecodeMode, CSerialPortSettings* settings) override;
    // As open, on a port already looked up (null: none).
    int32_t openOn(CSerialPort* port, int32_t timecodeMode, CSerialPortSettings* settings);
    int32_t close() override;
    // Holds the port for commands and receive steps that the caller drives
    // itself (WaitState): no task is started and nothing is attached.
    void usePort(CSerialPort* port, int32_t timecodeMode);
    void portIsShuttingDownForParamUpdate(bool* reopen) override;
    void portRestartedAfterParamUpdate() override;

    // ---- commands both clients send alike ----
    int32_t localDisable() override;
    int32_t setTimecodeMode() override;
    int32_t stop() override;
    int32_t jogForward(float speed) override;
    int32_t jogReverse(float speed) override;
    int32_t getTimecodeFields() override;
    int32_t requestTimecode() override;
    int32_t eject() override;
    uint32_t getStatusWord() override { return mStatusWord.load(std::memory_order_acquire); }
    int32_t requestFirstClip() override;
    int32_t requestNextClip() override;
    int32_t setFolder(const char*) override { return 0; }
    int32_t requestFirstFolder() override { return 0; }
    int32_t requestNextFolder() override { return 0; }
    int32_t requestCurrentFolder() override { return 0; }
    uint16_t getMachineNumber() override { return mMachineNumber; }

    // ---- the receive side ----
    // One step of the receive state machine; the next state.
    int32_t WaitState(int32_t state);
    int32_t getTimecodeMode() const { return mTimecodeMode.load(std::memory_order_relaxed); }
    CTimecode currentTimecode();
    uint16_t getDeviceType() const { return mDeviceType.load(std::memory_order_relaxed); }
    // Reads that found no packet start, junk bursts, short packets thrown
    // away: what the line did, for the console and tests.
    uint32_t silentReads() const { return mSilentReads.load(); }
    uint32_t junkBursts() const { return mJunkBursts.load(); }
    uint32_t unknownPackets() const { return mUnknownPackets.load(); }
    bool isTaskRunning() const { return mTask.isRunning(); }
    // The sleep between the polls for a packet's rest (1 ms); callers that
    // drive the steps themselves over memory may poll without it.
    void setRestPollSleep(uint32_t ms) { mRestSleepMs.store(ms, std::memory_order_relaxed); }
    const Traits& traits() const { return mTraits; }
    CReportFacility& reportFacility() { return mReport; }
    // 0x610C and 0x4136 data for a timecode mode.
    static uint8_t timecodeRequestData(int32_t mode);
    static uint8_t timecodeModeData(int32_t mode);

protected:
    CSerialPort* port() const { return mPort.load(std::memory_order_acquire); }
    int32_t writeBytes(const uint8_t* bytes, size_t n) override;
    void traceSent(const uint8_t* bytes, size_t n) override;
    // "Odedics Serial Client (%u): " and the text, at level 2 (Odetics only).
    void trace(uint32_t bit, const char* text);
    void traceBytes(uint32_t bit, const char* what, const uint8_t* bytes, size_t n);

    int32_t sendCommand(uint16_t code);
    int32_t sendSpeed(uint16_t code, float speed);
    int32_t sendPosition(uint16_t code, uint32_t frames);
    int32_t sendName(uint16_t code, const char* name);
    int32_t sendPositionAndName(uint16_t code, uint32_t frames, const char* name);
    // The current frame: the timecode's field count / 2.
    uint32_t currentFrame();
    void setCurrentFields(int32_t fields);
    // The frame one before the current one; frame 0 stays 0 (a frame -1
    // would wrap to the end of the device).
    uint32_t frameBefore();
    void setStatusBit(uint32_t bit, bool on);
    // Odetics: a status reply of 10 or more bytes with loop mode on.
    virtual void statusExtra(const uint8_t*, size_t) {}

    // In and out point and cue pending: set by commands on two threads.
    std::mutex mStateLock;
    std::string mClipName;

private:
    void receiveLoop();
    void startTask();
    void stopTask();
    // A read; a failed one is nothing read.
    int32_t readBytes(uint8_t* into, int32_t count, uint32_t timeoutMs);
    int32_t waitPacket();
    int32_t waitRest();
    // CMD2 and checksum of a packet without data: 1 read, 0 not yet there.
    bool readShortRest();
    void handleReply();
    bool timecodeReply();
    bool deviceTypeReply();
    bool statusReply();
    bool controlReply();

    const Traits mTraits;
    uint16_t mMachineNumber;
    std::atomic<CSerialPort*> mPort{nullptr};
    std::atomic<int32_t> mTimecodeMode{4};
    std::atomic<uint32_t> mStatusWord{0};
    std::atomic<uint16_t> mDeviceType{0};
    std::mutex mTimecodeLock;  // the base's current timecode

    // The receive task's own.
    uint8_t mBuffer[kBufferBytes] = {};
    std::atomic<uint32_t> mRestSleepMs{1};
    uint32_t mRemaining = 0;
    uint32_t mJunk = 0;
    uint8_t mStatusData[15] = {};
    std::atomic<uint32_t> mSilentReads{0};
    std::atomic<uint32_t> mJunkBursts{0};
    std::atomic<uint32_t> mUnknownPackets{0};

    CSerialReadTask mTask;
};
