// The physical machine behind an external logical machine of a serial or
// network protocol (BVW 2, Odetics 4, serial AMP 5, AMP over Ethernet 6).
// It owns one protocol client, made on start by the client factory, and runs
// "SrcMachineSend", which carries out queued requests and polls the device
// for timecode and status once per pulse of "ExternalMachineSignalEvent".
// What the client learns comes back through the callbacks below and goes on
// to the logical machine through the base's reports.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"
#include "machinecontrol/SourceMachineBase.h"
#include "machinecontrol/physical/MachineProtocol.h"
#include "machinecontrol/timecode/Timecode.h"
#include "nv/PLFifo.h"

class CSourceMachine;

// What a client is made with; the serial clients use the machine number, the
// serial AMP client the channel name too, the Ethernet client all of it.
struct ProtocolClientArgs {
    uint32_t protocolType = 0;
    uint16_t machineNumber = 0;
    std::string serverName;
    std::string channelName;
    std::string secondChannelName;
    uint32_t firstSetting = 0;
    uint32_t secondSetting = 4;
};

// Makers of protocol clients by protocol type, which the clients install
// and tests set. Without a maker a type gets no client.
class CMachineProtocolFactory {
public:
    using Maker = std::function<std::unique_ptr<CMachineProtocol>(CSourceMachine& owner,
                                                                  const std::atomic<uint32_t>& traceFlags,
                                                                  const ProtocolClientArgs& args)>;
    // Answers the maker it replaces; an empty maker removes the type's.
    static Maker install(uint32_t protocolType, Maker maker);
    static std::unique_ptr<CMachineProtocol> make(CSourceMachine& owner, const std::atomic<uint32_t>& traceFlags,
                                                  const ProtocolClientArgs& args);
};

class CSourceMachine : public CSourceMachineBase {
public:
    // Request codes of the queue.
    enum eRequest : uint32_t {
        kRequestProtocolDisable = 1,
        kRequestFirstClip = 4,
        kRequestNextClip = 5,
        kRequestCurrentClip = 6,
        kRequestCurrentFolder = 7,
        kRequestFirstFolder = 8,
        kRequestNextFolder = 9,
        kRequestLocalDisable = 10,
        kRequestTimecodeMode = 11,
    };
    static constexpr int32_t kQueueBytes = 200;
    static constexpr int32_t kPollSteps = 25;
    static constexpr size_t kChannelNameSize = 80;

    // BVW and Odetics.
    CSourceMachine(CLogicalSrcMachine* owner, uint16_t machineNumber, const std::string& serverName,
                   uint32_t protocolType);
    // The AMP types; the two settings go unchanged to the Ethernet client.
    CSourceMachine(CLogicalSrcMachine* owner, uint16_t machineNumber, const std::string& serverName,
                   const std::string& channelName, const std::string& secondChannelName, uint32_t firstSetting,
                   uint32_t secondSetting, uint32_t protocolType);
    // Close comes first; a task still running and a client still held are
    // stopped here rather than left on freed members.
    ~CSourceMachine() override;

    // ---- the base's slots ----
    int32_t open() override { return start() ? 1 : 0; }
    int32_t close() override {
        stop();
        return 0;
    }
    bool isOpen() override { return isClientStarted(); }
    int32_t refreshStatus() override { return 0; }
    int32_t refreshClipList() override;
    int32_t refresh() override { return refreshMachineInfo(nullptr); }
    int32_t refreshAll(const char* name) override { return refreshMachineInfo(name); }
    int32_t varPlay(float speed) override;
    int32_t play() override;
    int32_t shuttle(float speed) override;
    int32_t stop() override;
    int32_t rewind() override;
    int32_t fastForward() override;
    // The panels' jog keys step one frame: the client's jog operations are
    // reached by nothing.
    int32_t jogReverse() override;
    int32_t jogForward() override;
    int32_t setRecordDuration(uint32_t frames) override;
    int32_t record() override;
    int32_t eject() override;
    int32_t loadClip(const char* name) override;
    int32_t loadClipToTime(const char* name, uint32_t frames) override;
    int32_t setRecordData(const char* name, uint32_t frames) override;
    int32_t setFolder(const char* name) override;
    int32_t cue(uint32_t frames) override;
    int32_t cueToMarkIn(uint32_t frames) override;
    int32_t reserved(uint32_t) override { return 0; }
    int32_t setOutPoint(uint32_t frames) override;
    int32_t setLoopMode(bool on) override;
    uint32_t getCurrentTimecode() override;
    int32_t refreshMachineState() override;
    int32_t isExternal() override { return 1; }
    int32_t findServices() override { return 0; }
    int32_t takeControl() override { return 0; }
    int32_t releaseControl() override { return 0; }
    int32_t startPolling() override { return 0; }
    void setGangId(uint16_t gangId) override;
    int32_t queryServerGanging() override;
    uint16_t getGangId() override;
    uint16_t acquireGangSlot() override;
    void releaseGangSlot(uint16_t slot) override;
    int32_t presetRecordDuration(uint32_t) override { return 0; }
    void setDebugFlags(const uint32_t* flags) override;

    // ---- the machine's own operations ----
    // True when the client was started; false without an owner, a client or
    // a usable serial configuration.
    bool start();
    // The argument is not used: the six requests that fetch it all anew.
    int32_t refreshMachineInfo(const char* unused);
    bool isClientStarted();
    void ProtocolDisable();
    void RequestCurrentClipName();
    void RequestCurrentFolderName();
    void refreshFolderList();
    void LocalDisable();
    void TimeCodeModePresetRequest();

    // ---- callbacks of the client ----
    void setConnectionState(uint32_t state);
    // Bit 20 local control (else remote), bit 19 loop, bit 0 cue-up complete.
    void updateStatus(uint32_t status);
    // From record to anything else the lists are fetched anew.
    void setTransportState(uint32_t code);
    // Every fifth update reaches the logical machine, the first at once.
    void updateTimecode(CTimecode timecode);
    void updateTimecodeFields(CTimecode timecode, int32_t fields);
    // A name is appended and the next asked for; an empty one ends the list.
    void notify(const char* name);
    void setClipList(const std::vector<std::string>& clips);
    void addToFolderList(const std::vector<std::string>& names, bool complete);
    // The channel's in and out points, in frames.
    void setClipLimits(uint32_t start, uint32_t end);
    void setLoadedClipName(const char* name);
    void setCurrentFolderName(const char* name);

    // ---- what the machine holds ----
    uint16_t getMachineNumber() const { return mMachineNumber; }
    const std::string& getServerName() const { return mServerName; }
    const char* getChannelName() const { return mChannelName; }
    const char* getSecondChannelName() const { return mSecondChannelName; }
    uint32_t getFirstSetting() const { return mFirstSetting; }
    uint32_t getSecondSetting() const { return mSecondSetting; }
    uint32_t getTransportStateCode() const { return mTransportState.load(); }
    std::vector<std::string> getClipList();
    std::vector<std::string> getFolderList();
    CTimecode getTimecode();
    // Requests waiting in the queue.
    uint32_t queuedRequests() { return mQueue.waiting(); }
    // The client while the machine holds one (a reference for the caller).
    std::shared_ptr<CMachineProtocol> client();
    const std::atomic<uint32_t>& traceWord() const { return mTraceFlags; }
    bool isTaskRunning() const { return mTask.isRunning(); }

    // One polling step: 1 a timecode request, 2 a status request, 0 none;
    // the countdown falls and starts again at 25.
    enum ePoll { kPollNothing = 0, kPollTimecode = 1, kPollStatus = 2 };
    static ePoll pollStep(int32_t& countdown);

private:
    class CSendTask : public CTask {
    public:
        explicit CSendTask(CSourceMachine& machine);
        void run() override { mMachine.sendLoop(); }
        void confirmStartNow() { confirmStart(); }
        void confirmStopNow() { confirmStop(); }

    private:
        CSourceMachine& mMachine;
    };

    void sendLoop();
    void carryOut(CMachineProtocol& client, uint32_t code, int32_t& countdown);
    void queueRequest(uint32_t code, const char* operation);
    std::shared_ptr<CMachineProtocol> taskClient();
    template <class R, class... Params, class... Args>
    R callClient(R (CMachineProtocol::*operation)(Params...), Args... args);
    ProtocolClientArgs clientArgs() const;
    // The owner's serial configuration: the port (-1 none) and its settings.
    bool serialConfiguration(int16_t& port, int32_t& timecodeMode, CSerialPortSettings*& settings) const;

    uint16_t mMachineNumber;
    uint16_t mClientMachineNumber;
    std::string mServerName;
    char mChannelName[kChannelNameSize] = {};
    char mSecondChannelName[kChannelNameSize] = {};
    uint32_t mFirstSetting;
    uint32_t mSecondSetting;

    // The word the client reads at every report.
    std::atomic<uint32_t> mTraceFlags{kDefaultDebugFlags};
    std::atomic<uint32_t> mTransportState{0};
    std::atomic<int32_t> mPublishCountdown{0};
    uint16_t mOffLineCount = 0;  // the send task's own

    // Guards the clip and folder lists and the current timecode.
    std::mutex mMachineLock;
    std::vector<std::string> mClipList;
    std::vector<std::string> mFolderList;
    CTimecode mCurrentTimecode{0, 30, 0};

    // Each call takes its own reference, so a close on another thread
    // never frees the client under it.
    std::mutex mClientLock;
    std::shared_ptr<CMachineProtocol> mClient;
    std::shared_ptr<CMachineProtocol> mTaskClient;

    CEvent mSignal;
    CPLFifo mQueue;
    CSendTask mTask;
};
