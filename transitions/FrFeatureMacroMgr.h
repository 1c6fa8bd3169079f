// A suite's macro manager: the suite's 999 macros (numbered 0 to 998, files
// and default names count from 1), recording, run requests for the play
// task, delete, copy and swap, the user-file sections of the file
// operations, and the E-MEM runs of a recalled register.
//
// Its entry points run on the panel scheduler (hub mutex held), the E-MEM
// threads, GPI inputs and the file operations task: status, current number,
// last E-MEM register and capture state are kept under one manager lock,
// taken after the hub mutex and never held while anything is delivered.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ParamTypes.h"
#include "api/cpi/RegIfaces.h"
#include "api/cpi/RegParamLeaves.h"
#include "emem/EMemReg.h"
#include "emem/EMemSublevel.h"
#include "nv/PLFifo.h"
#include "transitions/Macro.h"

class CSuiteComm;
class ResourceMgr;
class CpiEventData;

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

// What the play task is asked to play.
struct MacroPlayRequest {
    int32_t mNumber;
    uint16_t mSender;
    int16_t mCaptureCommand;
    int16_t mCaptureSlot;
};

// The two register leaves of the manager, with their value types.
class CMacroNumberRegParam : public CRegParamTemplate<uint16_t> {
public:
    CMacroNumberRegParam() : CRegParamTemplate<uint16_t>(kPIDEMemMacroNumber, false, kNoMacro, 0, 65535) {
        mValueType = kParamTypeUInt16;
    }
};
class CMacroEnableRegParam : public CRegParamLinkedTemplate<bool> {
public:
    CMacroEnableRegParam() : CRegParamLinkedTemplate<bool>(kPIDEMemMacroEnable, false, false) {
        mValueType = kParamTypeBool;
    }
};

// Success of making every folder of a drive path ("C:\nv\suite1\macros").
bool makeDirectoryPath(const std::string& path);

// The global sublevel "Macro".
constexpr uint16_t kMacroSublevelType = 7;

class CFrFeatureMacroMgr : public CFrFeatureContainer, public CSublevelFeatureIface {
public:
    CFrFeatureMacroMgr(const CDeviceID& did, const CFrameID& fid, CSuiteComm* hub = nullptr,
                       ResourceMgr* router = nullptr);
    ~CFrFeatureMacroMgr() override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureContainer::enjoyEvent;

    // The per-field play countdown; the play task is not built yet.
    void fieldRoutine() {}

    // Sees every panel set, list and event of the suite before delivery:
    // true lets it be delivered, false holds it back. The recorder is not
    // built yet: it lets everything through (tests may make it hold back).
    bool recordCplMessage(CFrameMsg& msg, bool replay) {
        (void)msg;
        (void)replay;
        return mPassMessages;
    }
    void setPassMessages(bool pass) { mPassMessages = pass; }

    void runMacro(int32_t number, bool extended, int32_t captureCommand, bool captureStart, int32_t captureSlot,
                  uint16_t sender);
    void learnMacro(int32_t number, bool append);
    void deleteMacro(int32_t number);
    void copyMacro(int32_t from, int32_t to);
    void swapMacros(int32_t a, int32_t b);
    void insertIntoRecording(int32_t number);
    // The play task's start of a playback: idle to playing, current := n.
    // The task itself comes with playback.
    void startPlaying(int32_t number);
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
    CMacro& getMacro(int32_t number) { return mMacros[size_t(number)]; }
    uint16_t getInternalSender() const { return mInternalSender; }
    bool isAbortSet() const { return mAbort.load(std::memory_order_relaxed); }
    // The requests waiting for the play task.
    CPLFifo& getRequestFifo() { return mRequests; }
    uint32_t getSuite() const { return mSuite; }
    // The hub that delivers played steps.
    CSuiteComm* getHub() const { return mHub; }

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

    uint32_t saveMessage(CFrameMsg& msg);
    uint32_t loadMessage(CFrameMsg& msg);
    void reportLoad(std::istream& in, uint16_t code);

    CSuiteComm* mHub;
    ResourceMgr* mRouter;
    uint32_t mSuite;
    uint16_t mInternalSender;
    bool mPassMessages = true;

    mutable std::mutex mLock;
    CParamState mStatus;
    CParamUInt16 mCurrent;
    CMacroNumberRegParam mEMemNumber;
    CMacroEnableRegParam mEMemEnable;
    std::unique_ptr<CMacro[]> mMacros;
    int32_t mFileOpNumber = -1;
    CEMemReg mLastEMemReg{1023, 0};
    std::atomic<bool> mAbort{true};
    std::atomic<int32_t> mDelayCount{0};
    CPLFifo mRequests;
    CEMemSublevelKfsByMap mSublevel;
};
