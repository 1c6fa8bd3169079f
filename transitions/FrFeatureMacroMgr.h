// A suite's macro manager: the suite's 999 macros (numbered 0 to 998, files
// and default names count from 1), recording, run requests for the play
// task, delete, copy and swap, the user-file sections of the file
// operations, and the E-MEM runs of a recalled register.
//
// Its entry points run on the panel scheduler (hub mutex held), the E-MEM
// threads, GPI inputs, the file operations task, the field task (the delay
// countdown) and its own play task: status, current number, last E-MEM
// register, the capture sets and the macro files are kept under one manager
// lock, taken after the hub mutex and never held while anything is
// delivered.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"
#include "emem/EMemReg.h"
#include "emem/EMemSublevel.h"
#include "frame/runtime/LightMutex.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"
#include "nv/PLFifo.h"
#include "transitions/Macro.h"
#include "transitions/MacroCapture.h"

class ResourceMgr;
class CpiEventData;
class CMacroPlayTask;

enum eMacroStatus : int16_t {
    kMacroStatusIdle = 0,
    kMacroStatusPlaying = 1,
    kMacroStatusRecording = 2,
};


constexpr uint16_t kEIDRun = 2;
constexpr uint16_t kEIDLearn = 64;
constexpr uint16_t kEIDDelete = 110;
constexpr uint16_t kEIDMacroDelay = 124;
constexpr uint16_t kEIDCopySwap = 325;

constexpr int32_t kMacroCount = 999;
constexpr uint16_t kNoMacro = 65535;
// The request that only releases captured messages.
constexpr int32_t kMacroReleaseCaptured = 999;

// What the play task is asked to play, passed through the FIFO in host
// order.
struct MacroPlayRequest {
    int32_t mNumber;
    uint16_t mSender;
    uint16_t mReserved;
    int32_t mCaptureCommand;
    int32_t mCaptureSlot;
};
static_assert(sizeof(MacroPlayRequest) == 16, "a play request is 16 bytes");

// The capture command of a request that releases its slot before playing.
constexpr int32_t kMacroCaptureRelease = 2;

// Takes played steps and does nothing with them: a manager without a hub.
CMacroStepSink& noMacroStepSink();

// The two register leaves of the manager, with their value types, each
// counted in the E-MEM memory statistics as its family.
class CMacroNumberRegParam : public CRegParamTemplate<uint16_t> {
public:
    CMacroNumberRegParam() : CRegParamTemplate<uint16_t>(kPIDEMemMacroNumber, false, kNoMacro, 0, 65535) {
        mValueType = kParamTypeUInt16;
        CMemoryCheck::countUShort104B(sizeof *this);
    }
};
class CMacroEnableRegParam : public CRegParamLinkedTemplate<bool> {
public:
    CMacroEnableRegParam() : CRegParamLinkedTemplate<bool>(kPIDEMemMacroEnable, false, false) {
        mValueType = kParamTypeBool;
        CMemoryCheck::countBool96(sizeof *this);
    }
};

// Success of making every folder of a drive path ("C:\nv\suite1\macros").
bool makeDirectoryPath(const std::string& path);

// The global sublevel "Macro".
constexpr uint16_t kMacroSublevelType = 7;

class CFrFeatureMacroMgr : public CFrFeatureContainer, public CSublevelFeatureIface {
public:
    // The play task starts at the end (tests of the run rules may leave it
    // out to look at the queued requests).
    CFrFeatureMacroMgr(const CDeviceID& did, const CFrameID& fid, CMacroStepSink* hub = nullptr,
                       ResourceMgr* router = nullptr, bool startPlayTask = true);
    ~CFrFeatureMacroMgr() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureContainer::enjoyEvent;

    // Sees every panel set, list and event of the suite before delivery
    // (hub mutex held): records it while recording, and answers false when
    // the sender's capture set holds it. Played and released messages
    // (fromMacro) pass untouched.
    bool recordCplMessage(CFrameMsg& msg, bool fromMacro);
    // The recording filter: absolute sets, suite-profile and source-rule
    // lists, events, each but the excluded identifiers.
    static bool shouldRecord(const CFrameMsg& msg);
    // 1 for a control point on surface map 3, 5, 7 or 9, else 0.
    int selectCaptureSet(uint16_t controlPoint) const;
    CMacroCaptureSet& getCaptureSet(int index) { return mCaptureSets[index == 1 ? 1 : 0]; }

    // The play task's body: requests from the FIFO until the task stops.
    void playMacroTask();
    // One macro's steps through the hub in the sender's name; false when
    // the number is out of range or the file cannot be opened.
    bool playMacro(int32_t number, uint16_t sender);
    // A delay step's length in fields at the frame's field rate.
    static int32_t delayToFields(int32_t amount, int32_t unit);
    // Once per field (field task): the delay countdown.
    void tickDelay();
    int32_t getDelayCount() const { return mDelayCount.load(std::memory_order_relaxed); }
    // Ends the play task: a FIFO read or a delay wait wakes, a playback
    // stops before its next step. Idempotent.
    void stopPlayTask();
    CMacroPlayTask* getPlayTask() const { return mPlayTask.get(); }
    // Where played steps go (the hub unless a test gives its own).
    void setStepSink(CMacroStepSink* sink) { mSink.store(sink != nullptr ? sink : mHubSink); }

    void runMacro(int32_t number, bool extended, int32_t captureCommand, bool captureStart, int32_t captureSlot,
                  uint16_t sender);
    void learnMacro(int32_t number, bool append);
    void deleteMacro(int32_t number);
    void copyMacro(int32_t from, int32_t to);
    void swapMacros(int32_t a, int32_t b);
    void insertIntoRecording(int32_t number);
    // The play task's start of a playback of a non-empty macro, from idle
    // only: a pending delay signal consumed, abort cleared, current := n,
    // playing. False when nothing is to play.
    bool startPlaying(int32_t number);
    // The end of that playback: idle, unless an abort or a recording took
    // the status over meanwhile.
    void endPlaying();
    void checkRecordingLimit();
    void postStatusMessage(const std::string& text, int16_t id);
    bool createMacroDirectory(uint32_t suite);
    // A panel's new name into a closed macro's file, under the manager lock.
    void rewriteName(CMacro& macro);

    // The E-MEM side, through the sublevel "Macro": each operation goes to
    // 6640, then 6641; a plain recall then runs the register's macro every
    // time, an effect once each time it reaches another register.
    void recallFromRequest(const CEMemRecallRequest& request) override;
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override;
    void swapWithUserDefault(const CEMemReg& reg) override;
    void swapCurrentWithUserDefault() override;
    void workingBuffer(int mode) override;
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    CEMemSublevel* getSublevel() override { return &mSublevel; }
    uint16_t getSublevelType() override { return kMacroSublevelType; }
    void getLabel(std::string& label) override { label = "Macro"; }

    // The user-file section of one macro.
    void saveMacroSection(std::ostream& out);
    void loadMacroSection(std::istream& in);

    int16_t getStatus() const { return mStatus.get(); }
    uint16_t getCurrent() const { return mCurrent.get(); }
    const CParamState& getStatusParam() const { return mStatus; }
    CMacro& getMacro(int32_t number) { return mMacros[size_t(number)]; }
    uint16_t getInternalSender() const { return mInternalSender; }
    bool isAbortSet() const { return mAbort.load(std::memory_order_relaxed); }
    // The requests waiting for the play task.
    CPLFifo& getRequestFifo() { return mRequests; }
    uint32_t getSuite() const { return mSuite; }

private:
    static bool inRange(int32_t n) { return n >= 0 && n < kMacroCount; }
    // Each with the manager lock held.
    void queueLocked(int32_t number, uint16_t sender, int32_t command, int32_t slot);
    void stopRecordingLocked();
    void recordingRequestLocked(int32_t number, bool& full);
    void insertLocked(int32_t number);
    void checkLimitLocked(bool& full);
    void deleteLocked(int32_t number);
    bool busyWith(int32_t number) const;
    void setStatus(int16_t status) { mStatus.set(status); }
    void setCurrent(uint16_t current) { mCurrent.set(current); }
    void abortLocked();
    // The held messages of a slot of the sender's set, delivered and gone.
    void releaseCapture(int set, int32_t slot);
    // A delay step; false when the playback is to stop.
    bool waitDelay(const CpiEventData& event);
    bool stopRequested() const {
        return mAbort.load(std::memory_order_relaxed) || mStopping.load(std::memory_order_relaxed);
    }

    uint32_t saveMessage(CFrameMsg& msg);
    uint32_t loadMessage(CFrameMsg& msg);
    void reportLoad(std::istream& in, uint16_t code);

    ResourceMgr* mRouter;
    uint32_t mSuite;
    uint16_t mInternalSender;

    // Taken for every panel message while recording: a light one.
    mutable CLightMutex mLock;
    // Raised when the play task has closed its macro.
    std::condition_variable_any mClosed;
    CParamState mStatus;
    CParamUInt16 mCurrent;
    CMacroNumberRegParam mEMemNumber;
    CMacroEnableRegParam mEMemEnable;
    std::unique_ptr<CMacro[]> mMacros;
    int32_t mFileOpNumber = -1;
    CEMemReg mLastEMemReg{1023, 0};
    std::atomic<bool> mAbort{true};
    std::atomic<bool> mStopping{false};
    std::atomic<int32_t> mDelayCount{0};
    CEvent mDelayEvent;
    CPLFifo mRequests;
    CEMemSublevelKfsByMap mSublevel;
    // The tier below the manager that reaches the sublevel's mailbox.
    static constexpr uint16_t kSublevelTier = 1;
    CIOCMailBox* mChildren[kSublevelTier + 1] = {nullptr, nullptr};
    CMacroCaptureSet mCaptureSets[2];
    // The hub's entries (or the sink that drops steps without a hub).
    CMacroStepSink* mHubSink;
    std::atomic<CMacroStepSink*> mSink;
    std::unique_ptr<CMacroPlayTask> mPlayTask;
};

class CMacroPlayTask : public CTask {
public:
    CMacroPlayTask(CFrFeatureMacroMgr* manager, uint32_t suite);
    void run() override;
    // The body's start handshake, once its first line is out.
    void confirmStarted() { confirmStart(); }

private:
    CFrFeatureMacroMgr* mManager;
};
