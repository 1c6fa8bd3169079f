// Router memories of one suite: 100 registers, each holding for the
// router-fed switcher sources 1 to 96 the router source that fed them and
// whether they take part in recalls. Panels learn and recall registers;
// the E-MEM links one router memory register to each of its registers
// through kPIDCurRegNum on the list's own sublevel ("RMem"). A recall runs
// on the suite's "RMEMRecall" thread and reaches the router only as
// kPIDName sets on the router sources, paced one source at a time.
//
// Locks: the name list's mutex over its items; mStoreLock over the stored
// names and take-part flags, the empty bits and the changed flags, never
// held across a delivery or the pause between sets; mQueueWriters over
// the writers of the recall queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/KeyedListObj.h"
#include "api/cpi/ParamTypes.h"
#include "emem/EMemLevelParams.h"
#include "emem/EMemSublevel.h"
#include "emem/RegIfaces.h"
#include "emem/RegParamLeaves.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"
#include "nv/PLFifo.h"

class CFrFeatureLogicalRouter;
class CRouterSourceList;
class CListItemEMEMNames;
class CConnectionList;

// One queued recall, 4 bytes as queued.
struct RMemRecallRequest {
    uint16_t mRegister = 0;
    // Write the names into the sources' preview texts instead.
    uint8_t mPreview = 0;
    // Reload the parameters only.
    uint8_t mNoSend = 0;
};
static_assert(sizeof(RMemRecallRequest) == 4, "a recall request is queued as 4 bytes");

class CRMemRecallTask : public CThread {
public:
    explicit CRMemRecallTask(CConnectionList& list);
    ~CRMemRecallTask() override { killAndWait(); }
    void run() override;

private:
    CConnectionList& mList;
};

class CConnectionList : public CFrFeatureContainer, public CSublevelFeatureIface {
public:
    static constexpr uint16_t kRegisters = 100;
    static constexpr uint16_t kNameItems = kRegisters + 1;
    static constexpr uint16_t kSources = 96;
    static constexpr uint16_t kNoRegister = 1023;
    static constexpr uint16_t kSublevelType = 8;
    static constexpr uint32_t kQueueBytes = 11264;
    static constexpr uint32_t kMaxPending = 10;
    static constexpr uint16_t kLearnEvent = 64;
    static constexpr uint16_t kRecallEvent = 65;
    static constexpr uint32_t kFileKindRMem = 5;

    // Test hooks: the pause after each router set, and the size the recall
    // queue opens with (a size it refuses leaves it closed).
    static std::atomic<uint32_t> sRecallPaceMs;
    static uint32_t sQueueBytes;

    // did: kDIDRouterSuite (0, suite, 0).
    CConnectionList(const CDeviceID& did, const CFrameID& fid, CFrFeatureLogicalRouter& router,
                    CRouterSourceList& sources);
    // Stops and joins the recall thread.
    ~CConnectionList() override;
    CConnectionList(const CConnectionList&) = delete;
    CConnectionList& operator=(const CConnectionList&) = delete;

    void openRecallQueue();
    void startRecallThread(uint32_t suite);
    // Ends the recall thread (a recall under way stops at its next pause).
    void stopRecallThread();

    // A register number as the E-MEM keeps it: 1004 and up, but 1023, is 999.
    static uint32_t normalise(uint32_t reg);

    // False, printed, for a register above 99.
    bool learnConnections(uint32_t reg);
    void recallConnections(const RMemRecallRequest& request);
    void queueRecall(const RMemRecallRequest& request);
    bool serviceRecallQueue();
    bool isRegisterEmpty(uint32_t reg);
    void clearRegisters(uint32_t first, uint32_t last);
    void enableAllSources(bool value);
    int32_t sourceProtectionLevel(uint32_t source);

    uint16_t setAbs(CPISetData* set) override;
    void enjoyEvent(CpiEventData* eventData) override;
    using CFrFeatureContainer::enjoyEvent;
    bool setList(CListObj* list, CListChange* listData) override;

    uint32_t deliver(CFrameMsg& msg) override;
    uint32_t processMsg(CFrameMsg& msg) override;

    // ---- the register section ----
    // The "ROUTER_CONNECTION_LIST" section of the file context's register.
    void saveSection(CNVXmlNodeRef node);
    void loadSection(CNVXmlNodeRef node);
    void saveRegisterXml(CNVXmlNodeRef section);
    void loadRegisterXml(CNVXmlNodeRef section);

    // ---- E-MEM ----
    void recallFromRequest(const CEMemRecallRequest&) override {}
    void learnRegister(const CEMemLearnRequest& request) override;
    void recallRegister(const CEMemReg& reg) override;
    void copyRegister(const CEMemReg& from, const CEMemReg& to) override { mCurRegNum.copyRegister(from, to); }
    void swapWithUserDefault(const CEMemReg& reg) override { mCurRegNum.swapWithUserDefault(reg); }
    void swapCurrentWithUserDefault() override { mCurRegNum.swapCurrentWithUserDefault(); }
    void workingBuffer(int) override {}
    void writeRegisterXml(CNVXmlNodeRef element) override;
    void readRegisterXml(CNVXmlNodeRef element) override;
    CEMemSublevel* getSublevel() override { return &mSublevel; }
    uint16_t getSublevelType() override { return kSublevelType; }
    void getLabel(std::string& label) override { label = "RMem"; }

    // ---- for watchers ----
    uint32_t getSuite() const { return mSuite; }
    uint32_t getCurrentRegister() const { return mCurrentRegister.load(); }
    CRegParamUShort& getCurRegNum() { return mCurRegNum; }
    CParamBool& getAutoRecall() { return mAutoRecall; }
    CParamBool& getPreviewRegister() { return mPreviewRegister; }
    CKeyedListObj& getNameList() { return mNameList; }
    CEMemSublevelByMap& getRMemSublevel() { return mSublevel; }
    // Register reg's item (0 to 100) as copies, under the list's mutex.
    bool readItem(uint32_t reg, std::string& name, std::string& comment, bool& valid);
    std::string storedName(uint32_t reg, uint32_t source);
    bool storedTakePart(uint32_t reg, uint32_t source);
    bool isRecallQueueOpen() const { return mQueue.isOpen(); }
    uint32_t pendingRecalls() { return mQueue.waiting(); }
    // Turns of "RMEMRecall" without an open queue.
    uint64_t getIdleTurns() const { return mIdleTurns.load(); }
    bool isRecallThreadRunning() const { return mTask && mTask->isRunning(); }
    bool isStopping() const { return mStopping.load(); }
    // Recalls carried out so far (whole or stopped).
    uint64_t getRecallCount() const { return mRecalls.load(); }

private:
    bool routerFed(uint32_t source);
    // The register's item, or null outside 0 to 100.
    CListItemEMEMNames* item(uint32_t reg) const { return reg < kNameItems ? mItems[reg] : nullptr; }
    void markValid(uint32_t reg);
    void markChanged(uint32_t reg);
    bool takeChanged(uint32_t reg);
    void setEmpty(uint32_t reg, bool empty);
    void sendName(uint32_t source, const std::string& name);
    void linkCurrentRegister();
    uint32_t saveMessage(CFrameMsg& msg);
    uint32_t loadMessage(CFrameMsg& msg);

    CFrFeatureLogicalRouter& mRouter;
    CRouterSourceList& mSources;
    uint32_t mSuite;
    CParamBool mAutoRecall;
    CParamBool mEnableAllSources;
    CParamBool mPreviewRegister;
    CEMemSublevelByMap mSublevel;
    std::atomic<uint32_t> mCurrentRegister{0};
    CKeyedListObj mNameList;
    CListItemEMEMNames* mItems[kNameItems] = {};
    std::mutex mStoreLock;
    std::unique_ptr<CRegParamString> mNames[kSources + 1];
    std::unique_ptr<CRegParamLevelTemplate<bool>> mTakePart[kSources + 1];
    CRegParamUShort mCurRegNum;
    CBitset<kRegCount> mEmpty;
    uint8_t mChanged[kNameItems] = {};
    CPLFifo mQueue;
    std::mutex mQueueWriters;
    std::atomic<bool> mStopping{false};
    std::atomic<uint64_t> mIdleTurns{0};
    std::atomic<uint64_t> mRecalls{0};
    CEvent mStopEvent;
    std::unique_ptr<CRMemRecallTask> mTask;
    CIOCMailBox* mChildren[2];
};
