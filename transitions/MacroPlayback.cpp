// The manager's play task: requests from the FIFO, releases of held
// messages, macro steps through the hub and delay steps counted in fields.
#include "transitions/FrFeatureMacroMgr.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "hal/ReferenceStatus.h"
#include "frame/mainframe/api/SysManage/services/SurfaceDesignation.h"
#include "nv/PIEventData.h"
#include "nv/PIListData.h"
#include "nv/PISetData.h"

namespace {

std::string playTaskName(uint32_t suite) {
    char name[32];
    std::snprintf(name, sizeof name, "taskMacroPlay%u", suite);
    return name;
}

// Delay units of kEIDMacroDelay.
constexpr int32_t kDelayFields = 0;
constexpr int32_t kDelayFrames = 1;
constexpr int32_t kDelayTenths = 2;

}  // namespace

// ---- without a hub ----

namespace {

class CNoStepSink : public CMacroStepSink {
public:
    void deliverSet(CPISetData&) override {}
    void deliverList(CpiListData&) override {}
    void deliverEvent(CpiEventData&) override {}
};

}  // namespace

CMacroStepSink& noMacroStepSink() {
    static CNoStepSink sink;
    return sink;
}

// ---- the task ----

CMacroPlayTask::CMacroPlayTask(CFrFeatureMacroMgr* manager, uint32_t suite)
    : CTask(playTaskName(suite).c_str(), 0, 0, kThreadStackSize, 1000, 5000, 5000), mManager(manager) {}

void CMacroPlayTask::run() {
    mManager->playMacroTask();
    // The body ends on the manager's stop flag, which is raised before the
    // stop handshake is handed over; the wake event comes with the
    // handshake.
    mWakeEvent.wait(mStopTimeout);
    confirmStop();
}

void CFrFeatureMacroMgr::stopPlayTask() {
    if (!mPlayTask || !mPlayTask->isRunning()) return;
    mStopping.store(true, std::memory_order_relaxed);
    // Out of a delay, out of a playback before its next step, out of the
    // FIFO read (a full FIFO has something to read anyway).
    mAbort.store(true, std::memory_order_relaxed);
    mDelayEvent.set();
    const MacroPlayRequest wake{-1, 0, 0, -1, -1};
    mRequests.send(&wake, sizeof wake);
    if (!mPlayTask->stopAndWait()) mPlayTask->joinOrReport(mPlayTask->getStopTimeout());
}

void CFrFeatureMacroMgr::playMacroTask() {
    std::cout << "playMacroTask started for suite " << mSuite + 1 << "\n" << std::flush;
    // Confirmed after the line, so that it comes before whatever the
    // starter prints next.
    if (mPlayTask) mPlayTask->confirmStarted();
    while (!mStopping.load(std::memory_order_relaxed)) {
        MacroPlayRequest request{};
        const int32_t n = mRequests.receive(&request, sizeof request);
        if (mStopping.load(std::memory_order_relaxed)) break;
        if (n != int32_t(sizeof request)) continue;
        const int set = selectCaptureSet(request.mSender);
        if (request.mCaptureCommand == kMacroCaptureRelease) releaseCapture(set, request.mCaptureSlot);
        if (startPlaying(request.mNumber)) {
            playMacro(request.mNumber, request.mSender);
            endPlaying();
        }
    }
}

void CFrFeatureMacroMgr::releaseCapture(int set, int32_t slot) {
    std::unique_ptr<CMacroCapture> held;
    {
        std::lock_guard<CLightMutex> lock(mLock);
        mCaptureSets[set].endCapture(slot);
        held = mCaptureSets[set].takeCapture(slot);
    }
    // Outside the lock: each message goes through the hub, and no other
    // thread can reach the list any more.
    if (held) held->replayHeldMessages(*mSink.load());
}

bool CFrFeatureMacroMgr::playMacro(int32_t number, uint16_t sender) {
    if (!inRange(number)) return false;
    CMacro& macro = mMacros[size_t(number)];
    {
        std::lock_guard<CLightMutex> lock(mLock);
        if (!macro.openForReading()) return false;
    }
    CMacroStepSink& sink = *mSink.load();
    for (;;) {
        uint32_t kind = 0;
        std::unique_ptr<CpiData> data;
        {
            std::lock_guard<CLightMutex> lock(mLock);
            if (!macro.readNextStep(kind, data)) break;
        }
        if (stopRequested()) break;
        data->mControlPoint = sender;
        if (kind == kIOCOpTypeSetParam) {
            CPISetData& set = static_cast<CPISetData&>(*data);
            if (set.getDeviceID().getKind() != kDIDMacroMgr) sink.deliverSet(set);
        } else if (kind == kIOCOpTypeSetList) {
            CpiListData& list = static_cast<CpiListData&>(*data);
            if (list.mDeviceID.getKind() != kDIDMacroMgr) sink.deliverList(list);
        } else {
            CpiEventData& event = static_cast<CpiEventData&>(*data);
            if (event.mDeviceID.getKind() != kDIDMacroMgr)
                sink.deliverEvent(event);
            else if (event.mEventID == kEIDMacroDelay && !waitDelay(event))
                break;
        }
    }
    std::lock_guard<CLightMutex> lock(mLock);
    macro.closeMacro();
    mClosed.notify_all();
    return true;
}

bool CFrFeatureMacroMgr::waitDelay(const CpiEventData& event) {
    const uint8_t* bytes = event.getData();
    if (bytes == nullptr || event.getDataSize() < 3) return true;
    const int16_t amount = int16_t(uint16_t(bytes[0]) << 8 | bytes[1]);
    const int32_t fields = delayToFields(amount, int8_t(bytes[2]));
    bool wait = false;
    {
        // With an abort (same lock): a pending signal is consumed and the
        // countdown set as one step, and an abort in between is seen.
        std::lock_guard<CLightMutex> lock(mLock);
        mDelayEvent.wait(0);
        if (stopRequested()) return false;
        mDelayCount.store(fields > 0 ? fields : 0, std::memory_order_relaxed);
        wait = fields > 0;
    }
    if (wait) mDelayEvent.wait(INFINITE);
    return !stopRequested();
}

int32_t CFrFeatureMacroMgr::delayToFields(int32_t amount, int32_t unit) {
    const double rate = gReferenceRate.load(std::memory_order_relaxed) == 50 ? 50.0 : 60.0;
    double x = 0.0;
    if (unit == kDelayFields)
        x = amount / rate;
    else if (unit == kDelayFrames)
        x = 2.0 * amount / rate;
    else if (unit == kDelayTenths)
        x = amount * 0.1;
    else
        return 0;
    const double product = rate * x;
    return int32_t(product >= 0.0 ? product + 0.5 : product - 0.5);
}

void CFrFeatureMacroMgr::tickDelay() {
    // The field task and the play task share the countdown: a decrement
    // that lost against a new count or an abort's clear does nothing.
    int32_t count = mDelayCount.load(std::memory_order_relaxed);
    while (count > 0) {
        if (mDelayCount.compare_exchange_weak(count, count - 1, std::memory_order_relaxed)) {
            if (count == 1) mDelayEvent.set();
            return;
        }
    }
}
