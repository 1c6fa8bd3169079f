// An AMP client whose send operations record what the send task and the
// common layer ask of them, for the tests of those layers. Its position,
// missed-response count and the server's gang answer are the test's.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hal/FieldInterrupt.h"
#include "hal/FieldTimer.h"
#include "machinecontrol/amp/AMPCommon.h"
#include "tests/machinecontrol/peers/RecordingReport.h"
#include "tests/support/TestSupport.h"

namespace amptest {

// Stands in for a real AMP client: the send operations that CAMPCommon calls append a line of text
// to one list instead of building a request. A test drives the client through the setters and
// runPass, or lets other threads drive it, then compares the list with the order it expects. The
// list is guarded by mLock, and the values a test changes while the client runs are atomics.
// SteppedFields supplies field time by hand, and waitFor waits for what happens on another thread.
class RecordingAmpClient : public CAMPCommon {
public:
    RecordingAmpClient(uint16_t machine, const std::atomic<uint32_t>& trace, const char* channel,
                       CSourceMachine* owner = nullptr, CReportInterface* report = nullptr)
        : CAMPCommon(owner, machine, trace, "AMPProtocolSendTask", channel, 2, report) {}
    // Closing has to happen here and not be left to the base: once this body ends, mCalls, mLock
    // and the overrides below are gone, so a send operation called later could no longer be
    // recorded.
    ~RecordingAmpClient() override { close(); }

    // ---- the test's side ----
    std::vector<std::string> calls() {
        // The copy is made under the lock, so a test can walk through it while other threads go on
        // recording.
        std::lock_guard<std::mutex> g(mLock);
        return mCalls;
    }
    size_t count(const std::string& call) {
        std::lock_guard<std::mutex> g(mLock);
        // Matches the whole text, arguments included: after sendCue(300, 1) the entry is "sendCue
        // 300 1", and count("sendCue") does not find it.
        return size_t(std::count(mCalls.begin(), mCalls.end(), call));
    }
    void clearCalls() {
        std::lock_guard<std::mutex> g(mLock);
        // Only the record is emptied; position, mask, modes and the gang answer stay as set, so a
        // test can clear between two phases.
        mCalls.clear();
    }
    void pass() { runPass(); }
    void setMissed(uint32_t n) { setMissedResponses(n); }
    void setPositionFields(int32_t fields) { mPosition.store(fields); }
    void setMask(uint16_t mask) { mGangMask.store(mask); }
    void setSupported(bool on) { mGangingSupported.store(on); }
    void setName(const std::string& name) { setServerName(name); }
    void setModes(uint32_t timecodeMode, uint16_t deviceType) {
        mTimecodeMode.store(timecodeMode);
        mDeviceType.store(deviceType);
    }
    // What the server reports to each gang status request.
    std::atomic<uint16_t> gangAnswer{0};

    int32_t getTimecodeFields() override { return mPosition.load(); }

    // ---- recorded operations ----
    void connectToServer() override {
        log("connectToServer");
        // The entry goes in before the base's own step runs, so anything that step records comes
        // after it. Unlike the disconnect, which is recorded and nothing more, the connect keeps
        // the base's behaviour.
        CAMPCommon::connectToServer();
    }
    void disconnectFromServer() override { log("disconnectFromServer"); }
    void sendStatusSense() override { log("sendStatusSense"); }
    void sendGangStatusRequest() override {
        // The answer is in place before the request shows in the list, so a test that has seen the
        // entry knows the reported id is already stored.
        mReportedGangId.store(gangAnswer.load());
        log("sendGangStatusRequest");
    }
    void sendDeviceNameRequest() override { log("sendDeviceNameRequest"); }
    void sendDeviceTypeRequest() override { log("sendDeviceTypeRequest"); }
    void sendTimecodeRequest() override { log("sendTimecodeRequest"); }
    void sendFirstClipRequest() override { log("sendFirstClipRequest"); }
    void sendNextClipRequest() override { log("sendNextClipRequest"); }
    void sendFirstFolderRequest() override { log("sendFirstFolderRequest"); }
    void sendNextFolderRequest() override { log("sendNextFolderRequest"); }
    void sendCurrentFolderRequest() override { log("sendCurrentFolderRequest"); }
    void sendCurrentClipRequest() override { log("sendCurrentClipRequest"); }
    void sendTimecodeMode() override { log("sendTimecodeMode"); }
    void sendPlay() override { log("sendPlay"); }
    void sendStop() override { log("sendStop"); }
    void sendEject() override { log("sendEject"); }
    void sendFastForward() override { log("sendFastForward"); }
    void sendRewind() override { log("sendRewind"); }
    void sendShuttleForward(float s) override { log("sendShuttleForward " + number(s)); }
    void sendShuttleReverse(float s) override { log("sendShuttleReverse " + number(s)); }
    void sendVariablePlayForward(float s) override { log("sendVariablePlayForward " + number(s)); }
    void sendVariablePlayReverse(float s) override { log("sendVariablePlayReverse " + number(s)); }
    void sendCue(uint32_t frames, int flag) override {
        log("sendCue " + std::to_string(frames) + " " + std::to_string(flag));
        // A cue that has gone out is no longer pending. The flag drops after the entry is made, so
        // whoever sees this call clear it also finds the cue in the list.
        mGangedCuePending.store(false);
    }
    void sendCueToMarkIn(uint32_t f) override { log("sendCueToMarkIn " + std::to_string(f)); }
    void sendSetFolder(const char* n) override { log(std::string("sendSetFolder ") + n); }
    void sendLoadClipToTime(const char* n, uint32_t f) override {
        log(std::string("sendLoadClipToTime ") + n + " " + std::to_string(f));
    }
    void sendLoadClipToBeginning(const char* n) override { log(std::string("sendLoadClipToBeginning ") + n); }
    void sendOutPreset(uint32_t f) override { log("sendOutPreset " + std::to_string(f)); }
    void sendStepForward() override { log("sendStepForward"); }
    void sendStepReverse() override { log("sendStepReverse"); }
    // The bool is promoted to int, so the entry reads "sendLoopMode 1" or "sendLoopMode 0".
    void sendLoopMode(bool on) override { log("sendLoopMode " + std::to_string(on)); }
    void sendLocalDisable(int flag) override { log("sendLocalDisable " + std::to_string(flag)); }
    void sendGangId(uint16_t id) override { log("sendGangId " + std::to_string(id)); }
    void sendRecord() override { log("sendRecord"); }
    void sendRecordData(const char* n, uint32_t f) override {
        log(std::string("sendRecordData ") + n + " " + std::to_string(f));
    }
    void sendRecordDuration(uint32_t f) override { log("sendRecordDuration " + std::to_string(f)); }

private:
    static std::string number(float value) {
        char text[32];
        // The %g form drops trailing zeros, so a speed of 0.5 is recorded as "0.5" and 1.0 as "1";
        // expected texts must be written that way.
        std::snprintf(text, sizeof text, "%g", double(value));
        return text;
    }
    void log(const std::string& call) {
        std::lock_guard<std::mutex> g(mLock);
        mCalls.push_back(call);
    }

    std::mutex mLock;
    std::vector<std::string> mCalls;
    std::atomic<int32_t> mPosition{0};
};

// Fields come only from the test: the field interrupt without its task,
// with the timers expired by the test at each step.
class SteppedFields {
public:
    // The interrupt must exist before the timers are bound to it, and they are bound before they
    // are made active.
    SteppedFields() {
        CFieldInterrupt::create();
        bindFieldTimers(CFieldInterrupt::getInstance());
        setFieldTimersActive(true);
    }
    ~SteppedFields() {
        // Undone in reverse order: the timers are stopped and unbound first, so none still refers
        // to the instance when it is deleted.
        setFieldTimersActive(false);
        bindFieldTimers(nullptr);
        delete CFieldInterrupt::getInstance();
    }
    void step(uint32_t fields = 1) {
        CFieldInterrupt* interrupt = CFieldInterrupt::getInstance();
        // Each field is serviced and its timers expired before the next one starts. step(3)
        // therefore expires timers at three successive counts, not once at the last.
        for (uint32_t i = 0; i < fields; ++i) {
            interrupt->serviceRoutine();
            expireFieldTimers(interrupt->getFieldCount());
        }
    }
    uint32_t count() const { return CFieldInterrupt::getInstance()->getFieldCount(); }
};

// The limit is in milliseconds, 30 seconds unless the caller gives another; the result is that of
// waitUntil.
inline bool waitFor(const std::function<bool()>& pred, int timeoutMs = 30000) {
    return testsupport::waitUntil(pred, timeoutMs);
}

}  // namespace amptest
