// The AMP meaning of the machine-protocol operations, shared by both AMP
// clients: almost every operation only queues an item for the send task.
// Also the channel number from the channel name, the status-sense and
// device-name replies, the server registry with its two gang identifiers,
// the ganged cue and the send task's start and stop.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "hal/FieldTimer.h"
#include "machinecontrol/amp/AMPClientInterface.h"
#include "machinecontrol/amp/AMPServerRegistry.h"

class CAMPCommon : public CAMPClientInterface {
public:
    static constexpr uint16_t kGangFlag = 0x80;
    static constexpr uint32_t kGangWaitFields = 60;
    static constexpr DWORD kGangPollMs = 30;

    CAMPCommon(CSourceMachine* owner, uint16_t machineNumber, const std::atomic<uint32_t>& traceFlags,
               const char* taskName, const char* channelName, int taskPriority, CReportInterface* report = nullptr);
    // Leaves the server's record (a client that registered only), so that
    // no ganged cue reaches it afterwards.
    ~CAMPCommon() override;

    // ---- machine-protocol operations ----
    int32_t connect() override;
    int32_t open(int16_t, int32_t, CSerialPortSettings*) override;
    int32_t close() override;
    int32_t localDisable() override;
    int32_t setTimecodeMode() override;
    int32_t play() override;
    // The duration first, then the recording.
    int32_t setRecordDuration(uint32_t frames) override;
    int32_t record() override;
    int32_t cueToTimecode(uint32_t frames) override;
    int32_t cueToMarkIn(uint32_t frames) override;
    int32_t stop() override;
    int32_t jogForward(float) override { return 0; }
    int32_t jogReverse(float) override { return 0; }
    int32_t rewind() override;
    int32_t fastForward() override;
    int32_t requestTimecode() override;
    int32_t eject() override;
    int32_t shuttleForward(float speed) override;
    int32_t shuttleReverse(float speed) override;
    int32_t variablePlayForward(float speed) override;
    int32_t variablePlayReverse(float speed) override;
    int32_t requestStatus() override;
    int32_t requestDeviceName() override;
    int32_t requestFirstClip() override;
    int32_t requestNextClip() override;
    int32_t loadClipToBeginning(const char* name) override;
    int32_t loadClipToTime(const char* name, uint32_t frames) override;
    int32_t setRecordData(const char* name, uint32_t frames) override;
    int32_t setFolder(const char* name) override;
    int32_t setOutPreset(uint32_t frames) override;
    int32_t requestFirstFolder() override;
    int32_t requestNextFolder() override;
    int32_t requestCurrentClip() override;
    int32_t requestCurrentFolder() override;
    int32_t stepForward() override;
    int32_t stepReverse() override;
    int32_t setLoopMode(bool on) override;
    int32_t setGangId(uint16_t gangId) override;
    // The server number; 0 with a gang identifier 0 queued when the server
    // has not confirmed ganging.
    int32_t getGangInfo() override;
    uint16_t allocateGangId() override;
    int32_t releaseGangId(uint16_t id) override;

    // ---- this layer's AMP operations ----
    void startControlTask() override;
    void stopControlTask(void* unused) override;
    // The device type, then the request byte it implies.
    void connectToServer() override;

    // A copy: the send task renames the server while others read it.
    std::string getServerName();
    // Status bytes to the status word, the transport state and the
    // reported timecode mode; reads only the count given.
    bool decodeStatusSense(const uint8_t* bytes, int count);
    // True when the reply named the server.
    bool acceptDeviceName(const uint8_t* reply, int length);
    uint16_t timecodeRequestByte() const;
    void updateTimecodeRequestByte();
    // Cues the ganged channels and this one to their present positions and
    // waits up to 60 fields for the ganged ones; true when all finished.
    bool gangCue();
    // True when the server reports the identifier within 60 fields.
    bool waitForGangId(uint16_t id);

    uint16_t channelNumber() const { return mChannelNumber; }
    uint32_t reportedTimecodeMode() const { return mReportedTimecodeMode.load(); }
    bool isGangingSupported() const { return mGangingSupported.load(); }
    uint16_t gangFlag() const { return mGangFlag.load(); }
    bool gangedCuePending() const { return mGangedCuePending.load(); }
    bool isRegistered() const { return mRegistration.registered(); }

protected:
    void setServerName(const std::string& name);
    // Gives up the server's record now (a client's destructor, before its
    // members go).
    void leaveServer() { mRegistration.leave(); }
    // Registers once; the record of a nameless server is reported when made.
    void registerWithServer();
    // Under the registry mutex: calls f for every ganged client found.
    template <class F>
    void forEachGangedClient(F f);

    std::atomic<bool> mGangingSupported{false};
    std::atomic<uint16_t> mGangFlag{kGangFlag};
    std::atomic<uint16_t> mReportedGangId{0};
    // The wait timer fires this event: its expiry is the wait's time-out.
    CEvent mWaitTimedOut;
    CFieldTimer mWaitTimer;
    std::atomic<uint16_t> mGangInfo{0};
    std::atomic<bool> mAnnounce{true};
    std::atomic<uint32_t> mTimecodeMode{0};
    std::atomic<uint16_t> mDeviceCode{0};
    std::atomic<uint16_t> mDeviceType{0};
    std::atomic<uint16_t> mGangMask{0};
    std::atomic<bool> mGangedCuePending{false};
    std::atomic<uint32_t> mReportedTimecodeMode{0};
    std::atomic<uint16_t> mTimecodeRequestByte{4};
    const uint16_t mChannelNumber;

private:
    // Arms the wait timer and polls every 30 ms until done() or expiry.
    template <class F>
    bool waitFields(F done);
    int32_t queue(uint32_t code);

    std::mutex mNameLock;
    std::string mServerName{CAMPServerRegistration::kNoName};
    CAMPServerRegistration mRegistration;
};
