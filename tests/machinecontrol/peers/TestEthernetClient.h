// The AMP Ethernet client for tests, fuzzing and benches: machine 5 on
// channel "Vtr1" of server "srv", its pauses immediate, each pause of a
// status wait stepping the given fields (none by default), its panel posts
// kept (each gang status request steps the fields too). Also the play range
// and clip range the operations read.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "machinecontrol/amp/AMPEthernetClient.h"
#include "tests/machinecontrol/peers/RecordingAmpClient.h"

namespace amptest {

class TestEthernetClient : public CAMPEthernetClient {
public:
    TestEthernetClient(std::atomic<uint32_t>* trace, std::unique_ptr<CSocketInterface> socket,
                       CReportInterface* report = nullptr, CSourceMachine* owner = nullptr,
                       const char* server = "srv")
        : CAMPEthernetClient(owner, 5, server, "Vtr1", "", 0x3200000A, 4, trace, std::move(socket), report) {}
    TestEthernetClient(std::atomic<uint32_t>* trace, uint32_t address, CReportInterface* report,
                       const char* server = "srv")
        : CAMPEthernetClient(nullptr, 5, server, "Vtr1", "", address, 4, trace, report) {}
    // The send task calls the overrides below: it ends before this class's
    // members and overrides go.
    ~TestEthernetClient() override { stopControlTask(nullptr); }

    SteppedFields* fields = nullptr;
    uint32_t fieldsPerPause = 0;
    std::vector<std::string> posts() {
        std::lock_guard<std::mutex> l(mPostLock);
        return mPosts;
    }

    void setClipRange(uint32_t start, uint32_t duration) {
        mClipStart = start;
        mClipDuration = duration;
        mClipEnd = start + duration;
    }
    void setArmed(uint32_t in, uint32_t out, bool pending, uint32_t state, int32_t fieldCount) {
        mInPoint = in;
        mOutPoint = out;
        mCuePending = pending;
        mTransportState.store(state);
        CTimecode position = mCurrentTimecode;
        position.mFieldCount = fieldCount;
        setPosition(position);
    }
    void setRate(uint32_t rate, uint32_t dropFrame) {
        CTimecode position = mCurrentTimecode;
        position.mRate = rate;
        position.mDropFrame = dropFrame;
        setPosition(position);
    }
    void setCurrentFolder(const std::string& folder) { mCurrentFolder = folder; }
    void setCurrentClip(const std::string& clip) { mCurrentClip = clip; }
    void setFolderReport(bool on) { mFolderReportEnabled.store(on); }
    void setTimecodeModeValue(uint32_t mode) { mTimecodeMode.store(mode); }
    // The gang waits count fields of their own: each request steps them too.
    void sendGangStatusRequest() override {
        CAMPEthernetClient::sendGangStatusRequest();
        if (fields && fieldsPerPause) fields->step(fieldsPerPause);
    }
    uint16_t gangMask() const { return mGangMask.load(); }
    uint16_t deviceCode() const { return mDeviceCode.load(); }
    uint16_t deviceType() const { return mDeviceType.load(); }

protected:
    void pause(DWORD) override {}
    void waitPause(DWORD) override {
        if (fields && fieldsPerPause) fields->step(fieldsPerPause);
    }
    void post(const char* text) override {
        std::lock_guard<std::mutex> l(mPostLock);
        mPosts.emplace_back(text);
    }

private:
    std::mutex mPostLock;
    std::vector<std::string> mPosts;
};

}  // namespace amptest
