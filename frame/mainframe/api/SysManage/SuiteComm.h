// A suite's communications hub: the suite's panel messages, its macro
// manager and its object-access interface.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "api/cpi/FrFeature.h"
#include "api/cpi/ObjMap.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Stopwatch.h"
#include "nv/PIFileData.h"
#include "nv/PIListData.h"
#include "transitions/MacroCapture.h"

class CacheManager;
class CCPLScheduler;
class CCue;
class CFrFeatureMacroMgr;
class CIssueMgr;
class CIssueMgrTask;
class CMachineControlPanelManager;
class CMachineSourceStatus;
class CSystemConfig;
class ResourceMgr;
class CSuiteComm;

// Played macro steps and released messages into the hub's entries.
class CHubStepSink : public CMacroStepSink {
public:
    explicit CHubStepSink(CSuiteComm* hub) : mHub(hub) {}
    void deliverSet(CPISetData& set) override;
    void deliverList(CpiListData& list) override;
    void deliverEvent(CpiEventData& event) override;

private:
    CSuiteComm* mHub;
};

// The slowest panel set, event or subscription request so far: its time and
// the identifiers it carried.
struct CSuiteCommSlowest {
    CStopwatch time;
    uint32_t id = 0;   // PID or event identifier
    uint32_t did = 0;  // device identifier
};

class CSuiteComm : public CFrFeatureBase, public ObjMapBase {
public:
    CSuiteComm(const CDeviceID& did, const CFrameID& fid, ResourceMgr* router, CSystemConfig* config);
    ~CSuiteComm() override;

    uint32_t deliver(CFrameMsg& msg) override;
    // Registration; custom action 0 queues the message's file data, 1 takes
    // the next queued file job into it, 2 answers whether the queue is
    // empty (both as a bool, data type 6); operation type 16 raises the
    // abort flag of the file transfer.
    uint32_t processMsg(CFrameMsg& msg) override;
    // Take and empty-queue questions it was asked (custom actions 1 and 2).
    uint32_t getFileOffers() const { return mFileOffers; }

    // A panel's file save (kind 7) and load (kind 2) requests: queued for
    // the file operations manager with the copies their operation code asks
    // for; 1.
    int32_t queueFileSave(CPIFileData* fileData) override { return queueFileRequest(fileData, kCpiTypeFileSave); }
    int32_t queueFileLoad(CPIFileData* fileData) override { return queueFileRequest(fileData, kCpiTypeFileLoad); }
    // The oldest queued request into job; false when none. After an abort
    // the queue is emptied first, the disk statuses reset, and false.
    bool takeNextFileJob(CPIFileData& job);
    size_t getFileQueueSize();
    // A status text for one control point on suite 1's state object.
    void setStatusMessage(uint16_t cpid, const std::string& text, uint32_t displayTime, uint32_t mode);
    void setAllDiskStatus();

    static constexpr uint32_t kStatusDisplayTime = 10000000;
    static constexpr uint32_t kMaxFileRequestPayload = 256;

    // Whether an abort of the file transfer is pending; the hub's file-queue
    // pass takes it.
    bool isAbortRequested() const { return mAbortRequested.load(); }
    bool takeAbortRequest() { return mAbortRequested.exchange(false); }
    // What every panel set, list and event is delivered under.
    CMutex& getSuiteMutex() { return mSuiteMutex; }

    // The panel interface (ObjMapBase). A panel set, list or event becomes
    // a frame message from the sending control point, shown to the macro
    // manager first (which may hold it back: it then counts as delivered) and
    // delivered through the resource manager under the suite's mutex.
    int16_t processSetMessage(CPISetData* setData) override {
        return static_cast<int16_t>(handleCplMessage(setData, false));
    }
    // Panel list changes reach the hub as the panel data objects they are.
    int32_t processListMessage(CListChange* change) override {
        return handleCplListMessage(dynamic_cast<CpiListData*>(change), false);
    }
    int32_t getAppEventObject(CpiEventData* eventData) override { return getAppEventObject(eventData, false); }
    // Queries take neither the suite mutex nor the macro manager.
    CParam* getAppParamObject(uint16_t pid, uint32_t did, uint32_t surface) override;
    // The set's parameter writes its current value into the set: 0, or -1
    // when there is none.
    int16_t processGetMessage(CPISetData* setData) override;
    CListObj* getAppObjectByKeys(uint16_t key1, uint16_t key2, uint32_t did, uint32_t surface) override;
    // Under the suite mutex and shown to the macro manager (held back: none).
    CAppObj* getEventObject(uint32_t did, uint32_t surface) override;

    // The IOC result of the delivery.
    uint32_t handleCplMessage(CPISetData* setData, bool replay);
    // 0 when delivered with success, else -1.
    int32_t handleCplListMessage(CpiListData* listData, bool replay);
    // 1 when the event was handled, else 0.
    int32_t getAppEventObject(CpiEventData* eventData, bool replay);

    // Designations 3, 5, 7 and 9 (1B, 2B, EIC1B, EIC2B).
    static bool isBSideSurface(uint32_t designation);

    CSuiteCommSlowest getSlowestSet();
    CSuiteCommSlowest getSlowestEvent();
    CSuiteCommSlowest getSlowestSubscription();

    // The issue manager's slots (9 to 14), passed on unchanged; the
    // subscribe request is timed.
    void queueIssueRequest(CRDPConn* connection, CpiSubscriptionData* data) override;
    void forceIssueAll(CRDPConn* connection) override;
    void queueSubscribeRequest(CRDPConn* connection, CpiSubscriptionData* data) override;
    void cancelSubscription(CRDPConn* connection, CpiSubscriptionData* data) override;
    void unsubscribeItems(CRDPConn* connection, CpiSubscriptionData* data) override;
    void cancelAllSubscriptions(CRDPConn* connection) override;
    CIssueMgr* getIssueMgr() const { return mIssueMgr; }
    CIssueMgrTask* getIssueMgrTask() const { return mIssueTask; }
    // Ends the issue task's cycles (it reads both suites' profiles and the
    // configuration), before the tree's objects go.
    void stopIssueTask();
    // Whether the issue manager's task ran a cycle since the last call.
    bool issueCycleDone();

    // The slowest set, event and subscription request with the one being
    // handled, as text lines that begin with the suite number; the idle
    // current stopwatches start again from zero.
    std::string statisticsText();
    void printStatistics();
    CCPLScheduler* getScheduler() const { return mScheduler; }
    int getSuite() const { return mSuite; }

    // The suite's macro manager; null when it could not be made.
    CFrFeatureMacroMgr* getMacroMgr() const { return mMacroMgr; }
    ObjMapBase* getObjectAccess() { return this; }
    // Starts the issue manager's task and then says "Issue Manager task has
    // started."; false, and nothing said, when the task did not start.
    bool startIssueMgr();
    // The hub's feature tests page: its children's tests by number, x
    // leaves.
    bool runFeatureTests(CConsoleIO& console) override;
    // The macro manager's per-field call.
    void fieldTickMacros();
    // Starts both machine-control panel managers; true when both started.
    bool startMachinePanelManagers();
    // Ends their device-selection tasks, before the machines and the
    // configuration they reach go.
    void stopMachinePanelManagers();
    // The cache manager's field update and its memory-block total, when it
    // exists.
    void fieldTickCache();
    void cacheCommand(uint32_t argument);
    CacheManager* getCacheManager() const { return mCacheMgr; }
    CCue* getCue() const { return mCue; }
    CMachineControlPanelManager* getPanelManager(int index) const {
        return index == 0 || index == 1 ? mPanelMgr[index] : nullptr;
    }
    static constexpr int kNumChildren = 6;  // 0 the hub itself, 1 to 5
    // Its panel message timing; not measured yet.
    void printCplTiming() {}

private:
    int32_t queueFileRequest(CPIFileData* request, uint16_t kind);
    void pushFile(const CPIFileData& file);
    // Delivers under the suite mutex after the macro manager's look; a
    // message held back answers kIOCSuccess undelivered.
    uint32_t deliverPanelMessage(CFrameMsg& msg, bool replay);
    // The current stopwatch of a kind starts; stopping keeps the slowest.
    void startTiming(CSuiteCommSlowest& current, uint32_t id, uint32_t did);
    void stopTiming(CSuiteCommSlowest& current, CSuiteCommSlowest& slowest);

    int mSuite;
    ResourceMgr* mRouter;
    CCPLScheduler* mScheduler = nullptr;
    CIssueMgr* mIssueMgr = nullptr;
    CIssueMgrTask* mIssueTask = nullptr;
    CMutex mSuiteMutex;
    // The slowest records are written by the scheduler task and by macro
    // playback alike.
    std::mutex mSlowestLock;
    CSuiteCommSlowest mCurrentSet;
    CSuiteCommSlowest mCurrentEvent;
    CSuiteCommSlowest mCurrentSubs;
    CSuiteCommSlowest mSlowestSet;
    CSuiteCommSlowest mSlowestEvent;
    CSuiteCommSlowest mSlowestSubs;

    CHubStepSink mHubSink{this};
    CFrFeatureMacroMgr* mMacroMgr;
    CacheManager* mCacheMgr = nullptr;
    CCue* mCue = nullptr;
    CMachineControlPanelManager* mPanelMgr[2] = {nullptr, nullptr};
    std::unique_ptr<CMachineSourceStatus> mSourceStatus;
    CIOCMailBox* mChildren[kNumChildren] = {};
    CSemaphore mFileQueueLock{1, 1};
    std::deque<CPIFileData> mFileQueue;
    std::atomic<bool> mAbortRequested{false};
    std::atomic<uint32_t> mFileOffers{0};
};
