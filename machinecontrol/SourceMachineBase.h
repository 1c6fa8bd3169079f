// The physical source machine: the one interface through which a logical
// source machine and its channel drive whatever device stands behind a
// source. The slot order of the operations is fixed; every kind of machine
// fills the same slots. The reporting operations below carry what a device
// reports back to its owner's channel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machinecontrol/timecode/Timecode.h"

class CLogicalSrcMachine;
class CLogicalChannelControl;

// The transport state bits a machine reports.
enum eMachineState : uint32_t {
    kMachineStateNone = 0,
    kMachineStatePlaying = 1,
    kMachineStateStopped = 2,
    kMachineStateRewinding = 4,
    kMachineStateFastForward = 8,
    kMachineStateEjected = 16,
    kMachineStateRecording = 32,
};

// Connection states.
enum eMachineConnection : uint32_t {
    kMachineClosed = 0,
    kMachineNotAvailable = 1,
    kMachineBusy = 2,
    kMachineReady = 3,
};


// The status listener a machine-control panel manager gives the machine it
// acquires; the still store's channel machine reports its clip and cue
// status through it.
class CMachineStatusListener {
public:
    virtual ~CMachineStatusListener() = default;
    virtual void clipStatusReport(uint16_t machine, const char* name, bool first, bool second, uint16_t fifth,
                                  uint16_t sixth) = 0;
    virtual void cueStatusReport(uint32_t unused, uint16_t fifth, uint8_t cueFlag) = 0;
};

class CSourceMachineBase {
public:
    static constexpr uint32_t kDefaultDebugFlags = 64;
    static constexpr int kNumDebugFlags = 8;

    CSourceMachineBase(CLogicalSrcMachine* owner, uint32_t protocolType);
    // slot 0
    virtual ~CSourceMachineBase();
    virtual void setOwner(CLogicalSrcMachine* owner);
    virtual int32_t open() = 0;
    virtual int32_t close() = 0;
    virtual bool isOpen() = 0;
    virtual int32_t refreshStatus() = 0;
    virtual int32_t refreshClipList();
    virtual int32_t refresh() = 0;
    // The argument is never read.
    virtual int32_t refreshAll(const char* unused);
    virtual int32_t varPlay(float speed) = 0;
    // slot 10
    virtual int32_t play() = 0;
    virtual int32_t shuttle(float speed) = 0;
    virtual int32_t stop() = 0;
    virtual int32_t rewind() = 0;
    virtual int32_t fastForward() = 0;
    virtual int32_t jogReverse() = 0;
    virtual int32_t jogForward() = 0;
    virtual int32_t setRecordDuration(uint32_t frames);
    virtual int32_t record() = 0;
    virtual int32_t eject();
    // slot 20
    virtual int32_t loadClip(const char* name) = 0;
    virtual int32_t loadClipToTime(const char* name, uint32_t timecode) = 0;
    virtual int32_t setRecordData(const char* name, uint32_t value);
    virtual int32_t setFolder(const char* name) = 0;
    virtual int32_t cue(uint32_t timecode) = 0;
    virtual int32_t cueToMarkIn(uint32_t timecode) = 0;
    virtual int32_t reserved(uint32_t value) = 0;
    virtual int32_t setOutPoint(uint32_t timecode) = 0;
    virtual int32_t setLoopMode(bool on) = 0;
    virtual uint32_t getCurrentTimecode() = 0;
    // slot 30
    virtual int32_t refreshMachineState() = 0;
    virtual int32_t isExternal() = 0;
    virtual int32_t findServices();
    virtual int32_t takeControl();
    virtual int32_t releaseControl();
    virtual int32_t startPolling();
    virtual void setGangId(uint16_t gangId);
    virtual int32_t queryServerGanging();
    // The owner's machine number, 0 without an owner.
    virtual uint16_t getGangId();
    virtual uint16_t acquireGangSlot();
    // slot 40
    virtual void releaseGangSlot(uint16_t slot);
    virtual int32_t presetRecordDuration(uint32_t frames);
    // Hands the bits to the owner.
    virtual void setMachineState(uint32_t state);
    virtual void setDebugFlags(const uint32_t* flags);

    // "bad flag" outside 0 to 7.
    static const char* getDebugFlagName(uint16_t bit);

    // ---- reports to the owner (nothing without one) ----
    void reportTimecodeMode(int mode);
    void reportTimecode(CTimecode timecode);
    void reportLocalFlag(uint8_t flag);
    // State 0 also clears the machine state, whether or not the channel is
    // active.
    void reportConnectionState(uint32_t state);
    void reportLoopMode(bool on);
    void reportCurrentClipName(const char* name);
    void reportCurrentFolderName(const char* name);
    void reportClipList(const std::vector<std::string>& clips);
    // Sorted (stable, byte order) before the channel sees it.
    void reportFolderList(std::vector<std::string> folders);

    CLogicalSrcMachine* getOwner() const { return mOwner; }
    void setStatusListener(CMachineStatusListener* listener) { mStatusListener = listener; }
    CMachineStatusListener* getStatusListener() const { return mStatusListener; }
    uint32_t getProtocolType() const { return mProtocolType; }
    uint32_t getDebugFlags() const { return mDebugFlags; }

protected:
    // The owner's channel, or null.
    CLogicalChannelControl* ownerChannel() const;
    // The owner has a channel, the channel this machine, and it is open.
    bool channelActive();

    CLogicalSrcMachine* mOwner;
    CMachineStatusListener* mStatusListener = nullptr;
    uint32_t mProtocolType;
    uint32_t mDebugFlags = kDefaultDebugFlags;
};
