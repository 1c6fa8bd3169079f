// The client of one channel of a video server that speaks AMP over TCP
// (protocol 6). The machine's commands only queue items; everything that
// talks to the server runs on the client's "AMPProtocolSendTask": the
// connection's life, the traced command exchange, the status and timecode
// polls, the transport, cue and folder commands with their status waits,
// and the clip and folder lists with the current names. Results reach the
// physical machine through its callbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "machinecontrol/amp/AMPEthernetLink.h"

class CAMPEthernetClient : public CAMPEthernetLink {
public:
    static constexpr size_t kNameSize = 80;
    static constexpr uint32_t kStatusWaitFields = 300;
    static constexpr DWORD kStatusPollMs = 50;
    // "A20E", two lengths and two digits a byte within 200 characters.
    static constexpr size_t kMaxFolderName = 93;
    // The folder list's follow-up requests end here at the latest.
    static constexpr int kMaxFolderRequests = 4096;
    static constexpr uint32_t kRenewalPeriod = 43200;

    CAMPEthernetClient(CSourceMachine* owner, uint16_t machineNumber, const char* serverName, const char* channelName,
                       const char* secondChannelName, uint32_t serverAddress, uint32_t timecodeMode,
                       std::atomic<uint32_t>* traceFlags, CReportInterface* report = nullptr);
    // Over a socket of the caller's (in-memory ones in fuzzing and benches).
    CAMPEthernetClient(CSourceMachine* owner, uint16_t machineNumber, const char* serverName, const char* channelName,
                       const char* secondChannelName, uint32_t serverAddress, uint32_t timecodeMode,
                       std::atomic<uint32_t>* traceFlags, std::unique_ptr<CSocketInterface> socket,
                       CReportInterface* report = nullptr);
    // Stops the send task (which disconnects) and leaves the server's
    // record while this client's members still exist.
    ~CAMPEthernetClient() override;

    // ---- machine protocol (connect and close are the common layer's) ----
    int32_t getTimecodeFields() override { return mPositionFields.load(std::memory_order_relaxed); }

    // ---- the connection ----
    int executeCommand(int length, const char* command, int* replyLength, uint8_t** reply) override;
    void connectToServer() override;
    void disconnectFromServer() override;
    int renewChannel() override;

    // ---- polls ----
    void sendStatusSense() override;
    void sendTimecodeRequest() override;

    // ---- transport, cue, folder, gang state, device name ----
    void sendTimecodeMode() override;
    void sendPlay() override;
    void sendRecord() override;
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
    // A name over 93 characters is refused with nothing sent or changed.
    void sendSetFolder(const char* name) override;
    void sendGangStatusRequest() override;
    void sendGangInfoRequest() override;
    void sendDeviceNameRequest() override;

    // ---- clip loading, play range, steps, loop ----
    void sendLoadClipToTime(const char* name, uint32_t frames) override;
    // Without a name it only turns the clip reports off.
    void sendLoadClipToBeginning(const char* name) override;
    void sendPreviousClip() override;
    void sendNextClip() override;
    void sendOutPreset(uint32_t frames) override;
    void sendStepForward() override;
    void sendStepReverse() override;
    void sendLoopMode(bool on) override;

    // ---- recording, striping, copying, ganging ----
    void sendRecordData(const char* name, uint32_t frames) override;
    void sendRecordDuration(uint32_t frames) override;
    using CAMPEthernetLink::sendCopyClip;
    using CAMPEthernetLink::sendStripeTimecode;
    // Nothing calls these two.
    void sendStripeTimecode(const char* name, uint32_t frames);
    // Within one named folder only; mode 0, 1 or 2 (S, D, M). Anything
    // else sends nothing (a mode outside the three is reported).
    void sendCopyClip(const char* source, const char* destination, int mode);
    // Identifiers above 127 do not fit the command: refused, mask 0.
    void sendGangId(uint16_t id) override;
    void sendGangInfo() override;

    // ---- lists and current names ----
    void sendClipListRequest() override;
    void sendFirstClipRequest() override { sendClipListRequest(); }
    void sendNextClipRequest() override;
    void sendFolderListRequest() override;
    void sendFirstFolderRequest() override { sendFolderListRequest(); }
    // The whole folder list comes at once.
    void sendNextFolderRequest() override {}
    void sendCurrentFolderRequest() override;
    void sendCurrentClipRequest() override;
    void sendDeviceTypeRequest() override;
    // In fields: 0 when the exchange failed; for another reply the start
    // is 0 and the duration the last one reported.
    uint32_t clipDuration();
    uint32_t clipStartTime();

    // ---- what the client holds (its send task's; tests read them with
    // the task idle) ----
    const char* serverName() const { return mServerName; }
    const char* channelName() const { return mChannelName; }
    uint32_t serverAddress() const { return mServerAddress; }
    bool serverConnected() const { return mServerConnected.load(); }
    bool channelOpen() const { return mChannelOpen.load(); }
    const std::string& currentFolder() const { return mCurrentFolder; }
    const std::string& currentClip() const { return mCurrentClip; }
    const std::vector<std::string>& clipList() const { return mClipList; }
    const std::vector<std::string>& folderList() const { return mFolderList; }
    uint32_t clipStart() const { return mClipStart; }
    uint32_t clipEnd() const { return mClipEnd; }
    uint32_t clipDurationFields() const { return mClipDuration; }
    bool clipReportEnabled() const { return mClipReportEnabled.load(); }
    bool folderReportEnabled() const { return mFolderReportEnabled.load(); }
    uint32_t inPoint() const { return mInPoint; }
    uint32_t outPoint() const { return mOutPoint; }
    bool cuePending() const { return mCuePending; }
    CTimecode currentTimecode() const { return mCurrentTimecode; }
    bool waitTimerPending() const { return mWaitTimer.isPending(); }
    uint16_t reportedGangId() const { return mReportedGangId.load(); }
    uint16_t gangInfo() const { return mGangInfo.load(); }

protected:
    // Every pause of the client; a test or fuzz client makes them short.
    virtual void pause(DWORD ms);
    // A status wait's pause: ended early by the wait timer's expiry.
    virtual void waitPause(DWORD ms);
    // Posted to both suites' panels, without prefix.
    virtual void post(const char* text);
    // Sets the position and its copy for other threads.
    void setPosition(const CTimecode& timecode);

    // The first token of text (" ,\t\n") through the traced exchange; the
    // entry text first when entryName is given, the error text on failure.
    int exchange(const char* text, const char* entryName, const char* errorName, int* replyLength, uint8_t** reply);
    // As exchange, the reply released.
    int command(const char* text, const char* entryName, const char* errorName);
    void reportError(const char* name, int result);
    void reportEntry(const char* name);
    // Clears the time-out and arms the wait timer for 300 fields.
    void armWait();
    bool waitExpired() { return mWaitTimedOut.wait(0); }
    // The status poll's bytes 0 to count - 1 (those a reply lacks read 0);
    // false when the exchange failed.
    bool pollStatus(const char* text, const char* errorName, uint8_t* bytes, int count);
    // Polls "612003" until the cue is complete (status byte 0 bit 7 clear,
    // byte 2 bit 0 set) or the wait ends; false when a poll failed.
    bool waitForCue();
    // The re-cue before a move: forward tests the out point, else the in point.
    void recueBeforeMove(bool forward, bool testPosition);
    // One of the four speed commands, a record of their table.
    struct SpeedCommand;
    void sendSpeedCommand(const SpeedCommand& command, float speed);
    // Frames as the position digits "ffssmmhh" at the current rate.
    void positionDigits(uint32_t frames, char out[9]) const;

    char mServerName[kNameSize] = {};
    char mChannelName[kNameSize] = {};
    char mSecondChannelName[kNameSize] = {};
    const uint32_t mServerAddress;
    std::string mCurrentFolder;
    std::string mCurrentClip;
    std::vector<std::string> mClipList;
    std::vector<std::string> mFolderList;
    uint32_t mClipStart = 0;
    uint32_t mClipEnd = 0;
    uint32_t mClipDuration = 0;
    std::atomic<bool> mClipReportEnabled{true};
    std::atomic<bool> mFolderReportEnabled{true};
    std::atomic<bool> mServerConnected{false};
    std::atomic<bool> mChannelOpen{false};

private:
    // The set folder; false when the name was refused.
    bool selectFolder(const std::string& folder);
    // Both loads: to frames, or to the beginning when toTime is false.
    void loadClip(const char* name, bool toTime, uint32_t frames, bool checkName);
    // How the status wait of a load, out preset, record or stripe ended.
    enum eWaitEnd { kWaitComplete, kWaitTimedOut, kWaitFailed };
    template <class Done>
    eWaitEnd statusWait(const char* poll, const char* errorName, int count, DWORD pauseFirst, Done done);
    void initialise(const char* serverName, const char* channelName, const char* secondChannelName,
                    uint32_t timecodeMode);
    int openLink(const char* server, const char* channel, const char* second);
    int connectChannel(const char* server, const char* channel, const char* second);
    int closeLink();
    void disconnectChannel();
    void reportConnectionState();
    // Appends the names of a reply's entries (walk bounded by the reply);
    // the count of names taken.
    int walkEntries(const uint8_t* reply, int length, size_t limit, bool skipLong, std::vector<std::string>& names);
    std::string withFolder(const std::string& name) const;
    // The name of a current-folder or current-clip reply 82; false (and the
    // text with the length) when it is 200 or longer.
    bool currentName(const uint8_t* reply, int length, const char* tooLong, std::string& name);
    enum eClipTime { kClipTimeFailed, kClipTimeOther, kClipTimeAnswered };
    uint32_t clipTimeRequest(const char* code, const char* entryName, const char* errorName, eClipTime* outcome);

    std::atomic<int32_t> mPositionFields{0};
};

// Arms the 300-field wait and polls: pauseFirst ms before each poll, or with
// none the status poll's 50 ms after each test that failed. The caller
// cancels the timer.
template <class Done>
CAMPEthernetClient::eWaitEnd CAMPEthernetClient::statusWait(const char* poll, const char* errorName, int count,
                                                            DWORD pauseFirst, Done done) {
    armWait();
    for (;;) {
        if (pauseFirst) waitPause(pauseFirst);
        uint8_t status[4] = {};
        if (!pollStatus(poll, errorName, status, count)) return kWaitFailed;
        if (done(status)) return kWaitComplete;
        if (waitExpired() || stopRequested()) return kWaitTimedOut;
        if (!pauseFirst) waitPause(kStatusPollMs);
    }
}
