// The AMP client of a video server on a serial line (protocol type 5). Machine
// commands go through the common layer's queues to "AMPProtocolSendTask",
// which writes them here as serial packets; steps are written at once on the
// caller's thread. Some packets carry a 16-bit byte count after CMD2 (the
// requests A2, 4E and AE, the replies 82 and 8A). The client's own receive
// task "AMPProtocol" is the port's only reader: a two-state machine that
// decodes the replies into the common layer and the owner machine.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "devices/serial/SerialPort.h"
#include "machinecontrol/amp/AMPCommon.h"
#include "machinecontrol/physical/SerialReadTask.h"

class CAMPProtocol : public CAMPCommon, public CSerialPortClient {
public:
    static constexpr size_t kBufferBytes = 2000;
    // Status replies carry up to 15 data bytes.
    static constexpr size_t kStatusBytes = 15;
    static constexpr uint32_t kFirstByteMs = 1000;
    static constexpr uint32_t kRestPollMs = 2;
    static constexpr uint32_t kRestSleepMs = 180;
    static constexpr uint32_t kJunkPolls = 10;
    static constexpr DWORD kHandshakeMs = CSerialReadTask::kHandshakeMs;
    static constexpr int kReceivePriority = 2;
    // Names in requests: as long as a queue item's text.
    static constexpr size_t kMaxRequestName = 255;

    CAMPProtocol(CSourceMachine* owner, const std::atomic<uint32_t>& traceFlags, uint16_t machineNumber,
                 const char* channelName, CReportInterface* report = nullptr);
    // Stops both tasks and leaves the server registry before any member goes.
    ~CAMPProtocol() override;

    // ---- machine-protocol operations ----
    int32_t open(int16_t serialChannel, int32_t timecodeMode, CSerialPortSettings* settings) override;
    // As open, on a port already looked up (null: none).
    int32_t openOn(CSerialPort* port, int16_t portNumber, int32_t timecodeMode, CSerialPortSettings* settings);
    int32_t close() override;
    int32_t stepForward() override;
    int32_t stepReverse() override;
    int32_t getTimecodeFields() override { return mPositionFields.load(std::memory_order_relaxed); }

    // ---- around a change of the port's settings ----
    void portIsShuttingDownForParamUpdate(bool* reopen) override;
    void portRestartedAfterParamUpdate() override;

    // ---- the AMP operations this client fills in ----
    int WaitState(int state) override;
    void sendStatusSense() override;
    void sendGangStatusRequest() override;
    void sendDeviceNameRequest() override;
    void sendTimecodeRequest() override;
    void sendFirstClipRequest() override;
    void sendNextClipRequest() override;
    void sendFirstFolderRequest() override;
    void sendNextFolderRequest() override;
    void sendCurrentFolderRequest() override;
    void sendCurrentClipRequest() override;
    void sendDeviceTypeRequest() override;
    void sendTimecodeMode() override;
    void sendPlay() override;
    void sendStop() override;
    void sendEject() override;
    void sendFastForward() override;
    void sendRewind() override;
    void sendShuttleForward(float speed) override;
    void sendShuttleReverse(float speed) override;
    void sendVariablePlayForward(float speed) override;
    void sendVariablePlayReverse(float speed) override;
    void sendCue(uint32_t frames, int flag) override;
    void sendCueToMarkIn(uint32_t frames) override;
    void sendSetFolder(const char* name) override;
    void sendLoadClipToTime(const char* name, uint32_t frames) override;
    void sendLoadClipToBeginning(const char* name) override;
    void sendOutPreset(uint32_t frames) override;
    void sendStepForward() override;
    void sendStepReverse() override;
    void sendLoopMode(bool on) override;
    void sendLocalDisable(int flag) override;
    void sendGangId(uint16_t id) override;
    void sendGangInfo() override;
    void sendRecord() override;
    void sendRecordData(const char* name, uint32_t frames) override;
    void sendRecordDuration(uint32_t frames) override;

    // ---- for tests, the console and the fuzz and bench programs ----
    // Holds the port for commands and receive steps that the caller drives
    // itself: no task is started and nothing is attached.
    void usePort(CSerialPort* port, int32_t timecodeMode);
    // The sleep of each incomplete poll (180 ms); 0 polls without it.
    void setRestPollSleep(uint32_t ms) { mRestSleepMs.store(ms, std::memory_order_relaxed); }
    bool isReceiveTaskRunning() const { return mReceiveTask.isRunning(); }
    CSerialPort* port() const { return mPort.load(std::memory_order_acquire); }
    uint32_t timecodeMode() const { return mTimecodeMode.load(); }
    uint16_t deviceType() const { return mDeviceType.load(); }
    uint16_t reportedGangId() const { return mReportedGangId.load(); }
    std::string currentClipName();
    uint32_t clipStart() const { return mClipStart.load(std::memory_order_relaxed); }
    uint16_t lastCommand() const { return mLastCommand.load(std::memory_order_relaxed); }
    uint32_t inPoint();
    uint32_t outPoint();
    bool isCuePending();
    // A position in frames with the current rate (tests stand the device).
    void setPositionFrames(uint32_t frames) { mPositionFields.store(int32_t(2 * frames), std::memory_order_relaxed); }
    CReportFacility& reportFacility() { return mReport; }

protected:
    int32_t writeBytes(const uint8_t* bytes, size_t n) override;
    void traceSent(const uint8_t* bytes, size_t n) override;

private:
    enum eRule { kRuleP, kRuleR, kRuleO, kRuleI };

    // ---- sending ----
    // The traced path: the packet's command word becomes the last command.
    void sendTraced(const uint8_t* bytes, size_t n);
    void sendDirect(const uint8_t* bytes, size_t n);
    void tracedCommand(uint16_t code);
    void tracedSpeed(uint16_t code, float speed);
    void tracedPosition(uint16_t code, uint32_t frames);
    // A packet with a 16-bit count, the bytes before the name, the name's
    // 16-bit length and the name; the count covers all after itself.
    size_t countedPacket(uint16_t code, const uint8_t* head, size_t headBytes, const std::string& name,
                         uint8_t* out) const;
    void sendNamed(uint16_t code, const std::string& name);
    void loadClip(const char* name, uint32_t frames, bool toTime);
    void gangedCueRule(eRule rule);
    // The step's own re-cue on the edge of the clip.
    void stepCue(bool forward);
    void info(const char* text);
    void postStatus(const char* text);
    CTimecode position() const;

    // ---- receiving ----
    void receiveLoop();
    bool startReceiveTask();
    bool stopReceiveTask();
    int32_t readBytes(uint8_t* into, int32_t count, uint32_t timeoutMs);
    int32_t readAll(uint8_t* into, int32_t count, uint32_t timeoutMs);
    int waitReply();
    int waitRest();
    // A poll that found the reply incomplete: the tenth gives it up.
    int incompletePoll(CSerialPort* p);
    int dropOversized(CSerialPort* p);
    // True for the replies whose rest goes after the 16-bit count.
    bool restAfterCount() const;
    // The bytes of the reply in the buffer.
    size_t replyBytes() const { return mRestAt + mRemaining; }
    void handleReply();
    void traceReply(uint32_t bit, const char* what, const uint8_t* bytes, size_t n);
    bool timecodeReply();
    bool deviceTypeReply();
    bool statusReply();
    bool controlReply();
    void folderListReply();
    void currentFolderReply();
    void clipTimeReply(bool start);
    // The name of a reply whose 16-bit length stands at byte at: at most
    // what the reply holds after it.
    size_t boundedName(size_t at, const uint8_t** name) const;
    // The name as an ended text, the current folder in front when asked.
    const char* nameText(const uint8_t* name, size_t n, bool withFolder);
    uint16_t word(size_t at) const { return uint16_t((mBuffer[at] << 8) | mBuffer[at + 1]); }

    std::atomic<CSerialPort*> mPort{nullptr};
    uint8_t mBuffer[kBufferBytes] = {};
    uint32_t mRemaining = 0;
    std::atomic<uint16_t> mLastCommand{0};
    CSerialReadTask mReceiveTask;
    uint8_t mStatusData[kStatusBytes] = {};
    // Written by the send task's loads and the receive task's replies,
    // under mClipLock.
    std::string mCurrentClipName;
    std::string mCurrentFolderName;  // the receive task's own
    std::atomic<uint32_t> mClipStart{0};
    uint32_t mJunk = 0;

    // Where the rest of the reply in the buffer begins (1, or 4 after a
    // 16-bit count).
    size_t mRestAt = 1;
    // The reply does not fit the buffer: its rest is read and dropped.
    bool mDropping = false;
    std::atomic<uint32_t> mRestSleepMs{kRestSleepMs};
    // The position, written by the receive task and the loads.
    std::atomic<int32_t> mPositionFields{0};
    std::atomic<uint32_t> mPositionRate{30};
    std::atomic<uint32_t> mPositionDrop{0};
    // In and out point and cue pending: set on the send task, read by steps
    // on the caller's thread.
    std::mutex mCueLock;
    std::mutex mClipLock;
    // A name of a reply with the folder in front, ended.
    char mName[kBufferBytes + kBufferBytes + 2] = {};
};
