// The disk-recorder client: the source machine of a disk-recorder server
// channel, driven through the client kit's cue service. The master client
// (no owner, machine 0, no channel name) opens the kit and owns the tables
// that every client and the kit's callbacks share; a named client binds one
// logical machine to one server channel.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "machinecontrol/SourceMachineBase.h"
#include "platform/ddr_kit.h"

struct COstrelaProvider;

class COstrelaClient : public CSourceMachineBase {
public:
    static constexpr uint32_t kProtocolType = 1;
    static constexpr int kNumSlots = 32;
    static constexpr int kSendError = 913035;
    static constexpr uint32_t kFlagNoClip = 0x1000;
    static constexpr uint32_t kFlagBit14 = 0x4000;
    static constexpr uint32_t kFlagListChanging = 0x40000;
    static constexpr uint32_t kFlagBit20 = 0x100000;

    // serverAddress: IPv4 in network order. An empty channel name makes the
    // master client, which opens the kit at once.
    COstrelaClient(CLogicalSrcMachine* owner, uint16_t machineNumber, const std::string& channelName,
                   uint32_t serverAddress);
    ~COstrelaClient() override;

    // The master: the kit and its cue service; false when the kit would not
    // open.
    bool initCueService();
    // Finds the services of type 8, then of type 7.
    static void findAllServices();

    int32_t open() override;
    int32_t close() override;
    bool isOpen() override { return mOpen; }
    int32_t refreshStatus() override { return 0; }
    int32_t refresh() override;
    int32_t refreshAll(const char* unused) override;
    int32_t varPlay(float speed) override;
    int32_t play() override;
    int32_t shuttle(float speed) override { return varPlay(speed); }
    int32_t stop() override;
    int32_t rewind() override;
    int32_t fastForward() override;
    int32_t jogReverse() override;
    int32_t jogForward() override;
    int32_t record() override;
    int32_t loadClip(const char* name) override;
    int32_t loadClipToTime(const char* name, uint32_t timecode) override;
    int32_t setFolder(const char*) override { return 0; }
    int32_t cue(uint32_t timecode) override;
    int32_t cueToMarkIn(uint32_t timecode) override { return cue(timecode); }
    int32_t reserved(uint32_t) override { return 0; }
    int32_t setOutPoint(uint32_t) override { return 0; }
    int32_t setLoopMode(bool) override { return 0; }
    uint32_t getCurrentTimecode() override;
    int32_t refreshMachineState() override { return 1; }
    int32_t isExternal() override { return 1; }
    int32_t findServices() override;
    int32_t takeControl() override;
    int32_t releaseControl() override;
    int32_t startPolling() override;

    // Binds the client to the named channel of the server; false when the
    // channel was not announced, no slot is free or it was never heard.
    bool connect(const std::string& channelName, uint32_t serverAddress, uint16_t machineNumber);
    // More than 7000 ms unheard counts a missed poll and asks again; false
    // from the fifth missed poll on.
    bool checkAlive();

    uint16_t getMachineNumber() const { return mMachineNumber; }
    const std::string& getChannelName() const { return mChannelName; }
    uint32_t getServerAddress() const { return mServerAddress; }
    int32_t getChannelSlot() const;
    uint32_t getMissedPolls() const;

    // The speed code of a variable-play speed, -128 to 128.
    static int32_t speedCode(float speed);
    // Frames of a BCD timecode at a rate (25, 30, 286).
    static uint32_t bcdToFrames(uint32_t bcd, uint32_t rate);

    // ---- what the kit calls back, on its thread ----
    static int onDataReply(DzCueHandle cue, int type, int slot, const uint8_t* data, uint32_t length);
    static int onActionReply(DzCueHandle cue, int action, int slot, int result, const uint8_t* from);
    static int onStatus(DzCueHandle cue, int kind, int slot, uint32_t value, uint32_t flags, const uint8_t* from);
    static int onFileReply(DzCueHandle cue, int action, int slot, uint32_t instance, const DzFileReply* reply,
                           const uint8_t* from);

    // ---- posting to the owner of the machine bound to a record ----
    virtual void postConnectionState(uint32_t state);
    void postCurrentClipName(const std::string& name);

    // ---- clip lists ----
    bool fetchClipList(COstrelaProvider* record, uint16_t timeoutMs);
    bool requestClipList(COstrelaProvider* record, int slot, bool check);
    static bool requestPage(const char* marker, int slot);
    static int32_t clipPosition(COstrelaProvider* record, const char* name, std::string* found);
    static void releaseClipList(COstrelaProvider* record, int slot);

protected:
    // The frame's reference timecode reading (slot 1, else 2); false when
    // both are all zeros.
    virtual bool readReferenceTimecode(uint16_t (&words)[4]);
    // The owner's control delay in fields; 0 without a configuration.
    virtual uint32_t controlDelay();

private:
    int32_t transport(int action, int32_t argument, const char* failure, int line);
    int32_t sendFailed(const char* text, int line);
    int32_t assignSlot(COstrelaProvider* record);
    void disconnectSlot(int slot);
    void failedOpenNotice();

    uint16_t mMachineNumber;
    std::string mChannelName;
    uint32_t mServerAddress;
    int32_t mChannelSlot = -1;
    uint32_t mMissedPolls = 0;
    // Read by the kit's thread through the channel's active check.
    std::atomic<bool> mOpen{false};
    bool mMaster;
    // The master that opened the cue service closes it; a second root's
    // master, whose open the kit refused, leaves the first one's alone.
    bool mOwnsKit = false;
};

// The machine state of an action or state code: 1 → 1, 2 → 2, 3 → 4, 4 → 8,
// 36 → 16, 38 → 32, others 0.
uint32_t ostrelaMachineState(uint32_t code);
// A "/" leads a name with "/" and "_" or "-": it becomes "#".
std::string ostrelaDisplayName(const std::string& name);
