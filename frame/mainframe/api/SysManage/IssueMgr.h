// A suite's issue manager and its task. Panels' subscription requests are
// queued on the scheduler's thread; every 50 ms cycle of the task registers
// them and walks the standing subscriptions, sending each connection what
// changed since it last received it, batched into packets of at most 1024
// bytes of one connection each.
//
// Lock order: the list mutex ("SubcriptionListMutexSuite1/2") before a
// list object's own; the request mutex ("SubRequestMutex", one for both
// suites) is never held while a request is handled.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include "api/cpi/ParamServiceRqst.h"
#include "frame/runtime/MsgControl.h"
#include "frame/runtime/SyncObjects.h"
#include "frame/runtime/Thread.h"
#include "frame/runtime/Stopwatch.h"
#include "nv/PIIssueData.h"
#include "nv/PISubscriptionData.h"

class CConsoleIO;
class CIssueMgr;
class CListItem;
class CListObj;
class CRDPConn;
class ObjMapBase;

// The issue managers' reporting switch is gIssueMgrReporting of the
// message-report switches.

// One subscription of one connection: its number, echo word and kind, and
// what it sends.
class CSubNode {
public:
    static constexpr uint32_t kOutputSize = 1024;

    CSubNode(CRDPConn* connection, const CpiSubscriptionData& request);
    virtual ~CSubNode() = default;
    CSubNode(const CSubNode&) = delete;
    CSubNode& operator=(const CSubNode&) = delete;

    // The entries accepted.
    virtual int subscribe(const CpiSubscriptionData& request) = 0;
    virtual void clearItems() = 0;
    virtual void unsubscribe(CRDPConn* connection, const CpiSubscriptionData& request) = 0;
    // 1 when the connection is the node's (all its items are sent at the
    // next update), else 0.
    virtual int forceIssue(CRDPConn* connection) = 0;
    // 0, or the last addToPacket result: -1 short write, -6 write error.
    virtual int update() = 0;

    // Same connection, kind and subscription number.
    bool matches(CRDPConn* connection, const CpiSubscriptionData& request) const;
    // Done when the node enters a list or serves a one-shot request.
    void attach(CIssueMgr* manager, ObjMapBase* access, uint16_t surface);
    CRDPConn* getConnection() const { return mConnection; }
    int32_t getKind() const { return mKind; }
    uint16_t getSubscription() const { return mSubscription; }
    uint16_t getListSelector() const { return mListSelector; }

protected:
    uint16_t mSubscription;
    uint16_t mEcho;
    int32_t mKind;
    CRDPConn* mConnection;
    uint16_t mSurface = 0;
    uint16_t mListSelector;
    CIssueMgr* mManager = nullptr;
    ObjMapBase* mAccess = nullptr;
    uint8_t mOutput[kOutputSize];
    CpiIssueData mIssue;
};

// A parameter subscription: one item per subscribed PID and device, each
// sent when it changed since it was last sent (or when forced).
class CParamSubNode : public CSubNode {
public:
    CParamSubNode(CRDPConn* connection, const CpiSubscriptionData& request);

    int subscribe(const CpiSubscriptionData& request) override;
    void clearItems() override { mItems.clear(); }
    void unsubscribe(CRDPConn* connection, const CpiSubscriptionData& request) override;
    int forceIssue(CRDPConn* connection) override;
    int update() override;

    const std::vector<CParamServiceRqst>& getItems() const { return mItems; }

private:
    std::vector<CParamServiceRqst> mItems;
};

// What a panel was last told of one item of a list: its key, the key that
// followed it then (0: the last), the live item and its change count then.
class CSentItemRecord {
public:
    CSentItemRecord(uint32_t key, uint32_t nextKey, CListItem* item, uint32_t changeCount)
        : mKey(key), mNextKey(nextKey), mItem(item), mChangeCount(changeCount) {}
    virtual ~CSentItemRecord() = default;

    uint32_t mKey;
    uint32_t mNextKey;
    CListItem* mItem;  // never read: the item may be gone since
    uint32_t mChangeCount;
};

// One subscribed list of a list node: what the panel knows of it, and the
// change entries that bring the panel up to date. Writes into its node's
// issue message and output buffer.
class CListSubItem {
public:
    // Change entry operations.
    enum eOperation : uint16_t { kClear = 0, kInsert = 1, kChanged = 2, kDeleted = 3, kEnd = 4 };
    static constexpr uint32_t kEntryHeader = 12;
    static constexpr uint32_t kListHeader = 8;
    // The result of a merge that cannot express the change.
    static constexpr int kNeedFullList = -7;

    CListSubItem(CpiIssueData* issue, uint8_t* output, ObjMapBase* access, CIssueMgr* manager, CRDPConn* connection);
    CListSubItem(const CListSubItem&) = delete;
    CListSubItem& operator=(const CListSubItem&) = delete;

    // Reads the 8-byte entry {i16 list ID, u16 list number, u32 device} and
    // looks the list up; a list that is not found leaves a silent item.
    void init(const uint8_t* entry, uint16_t surface, uint16_t subscription);
    bool matches(int32_t listID, uint16_t listNumber, uint32_t device) const;
    // 0, or the first failing send result (-1 short write, -6 write error).
    int update();
    void force() { mForce = true; }
    bool isForced() const { return mForce; }
    CListObj* getList() const { return mList; }
    int32_t getListID() const { return mListID; }
    uint16_t getListNumber() const { return mListNumber; }
    uint32_t getDevice() const { return mDevice; }
    const std::list<CSentItemRecord>& getSentItems() const { return mSent; }

private:
    int sendChanges();
    int sendFullList();
    int addChangeEntry(uint32_t key, uint32_t nextKey, CListItem* item, uint16_t operation);
    int sendListMessage();
    void beginListPayload();

    int32_t mListID = 0;
    uint16_t mListNumber = 0;
    uint32_t mDevice = 0;
    CListObj* mList = nullptr;
    uint32_t mLastChangeCount = 0;
    std::list<CSentItemRecord> mSent;
    bool mForce = false;
    ObjMapBase* mAccess;
    CpiIssueData* mIssue;
    uint8_t* mOutput;
    CIssueMgr* mManager;
    CRDPConn* mConnection;
    uint32_t mDataLength = 0;
    uint16_t mEntryCount = 0;
    uint8_t* mData;
    uint8_t* mCursor;
    // The last item reported as too large to send, so it is reported once.
    uint32_t mOversizeKey = 0;
};

// A list subscription: one item per subscribed list, each sending the
// list's changes as change entries in messages of kind 4.
class CListSubNode : public CSubNode {
public:
    CListSubNode(CRDPConn* connection, const CpiSubscriptionData& request);

    int subscribe(const CpiSubscriptionData& request) override;
    void clearItems() override { mItems.clear(); }
    void unsubscribe(CRDPConn* connection, const CpiSubscriptionData& request) override;
    // Every item, whatever the connection: a forced issue for one panel
    // resends every panel's lists. Answers 1.
    int forceIssue(CRDPConn* connection) override;
    int update() override;

    const std::list<std::unique_ptr<CListSubItem>>& getItems() const { return mItems; }

private:
    std::list<std::unique_ptr<CListSubItem>> mItems;
};

class CIssueMgr {
public:
    enum eRequest { kIssue, kIssueAll, kSubscribe, kCancel, kUnsubscribeItems, kCancelAll, kNumRequests };
    static constexpr int kPacketSize = 1024;
    static constexpr int kShortWrite = -1;
    static constexpr int kWriteError = -6;

    // suite 0 or 1: "SubcriptionListMutexSuite1" or "...Suite2"; access is
    // the hub's object access through which nodes find parameters.
    CIssueMgr(int suite, ObjMapBase* access);
    ~CIssueMgr();
    CIssueMgr(const CIssueMgr&) = delete;
    CIssueMgr& operator=(const CIssueMgr&) = delete;

    // The panel link's requests (scheduler thread, or the thread returning
    // a connection to its pool).
    void queueIssueRequest(CRDPConn* connection, CpiSubscriptionData* data);
    void queueSubscribeRequest(CRDPConn* connection, CpiSubscriptionData* data);
    int forceIssueAll(CRDPConn* connection);
    void unsubscribeItems(CRDPConn* connection, CpiSubscriptionData* data);
    void cancelSubscription(CRDPConn* connection, CpiSubscriptionData* data);
    void cancelAllSubscriptions(CRDPConn* connection);
    // How often each was asked for.
    uint32_t getRequestCount(int request) const {
        return request >= 0 && request < kNumRequests ? mRequests[request].load() : 0;
    }

    // The task's cycle: register the queued requests, then walk the active
    // list.
    void HandleSubs();
    void GenIssues();

    // Under the list mutex: 0, -1 (short write: the bytes are lost) or -6
    // (write error).
    int addToPacket(const uint8_t* bytes, int length, CRDPConn* connection);
    int flushPacket();

    void printStatistics();
    CMutex& getListMutex() { return mListMutex; }
    size_t getActiveCount();
    size_t getParkedCount();
    // The node of the list (0 active, else parked) that matches; null when
    // none. Tests look at it under the list mutex.
    CSubNode* findNode(uint16_t selector, CRDPConn* connection, const CpiSubscriptionData& request);
    uint32_t getRequestsHandled() const { return mRequestsHandled.load(); }
    uint32_t getSubscriptionsRequested() const { return mSubscriptionsRequested.load(); }

private:
    struct Request {
        CRDPConn* connection;
        CpiSubscriptionData data;
        bool oneShot;
    };
    using NodeList = std::list<std::unique_ptr<CSubNode>>;

    void queue(CRDPConn* connection, CpiSubscriptionData* data, bool oneShot);
    NodeList& listFor(uint16_t selector) { return selector == 0 ? mActive : mParked; }
    std::unique_ptr<CSubNode> makeNode(const Request& request);
    void handle(Request& request);
    void count(int accepted);
    static void removeConnection(NodeList& list, CRDPConn* connection);
    // The nodes of a connection whose last write failed (list mutex held).
    void removeFailedConnection();

    uint8_t mPacket[kPacketSize];
    int16_t mFill = 0;
    CRDPConn* mPacketConnection = nullptr;
    CRDPConn* mFailedConnection = nullptr;
    ObjMapBase* mAccess;
    CMutex mListMutex;
    CMutex& mRequestMutex;
    NodeList mActive;
    NodeList mParked;
    std::deque<Request> mQueue;
    std::atomic<bool> mQueued{false};
    std::atomic<uint32_t> mRequestsHandled{0};
    std::atomic<uint32_t> mSubscriptionsRequested{0};
    std::atomic<uint32_t> mMostPerRequest{0};
    std::atomic<uint32_t> mFewestPerRequest{2147483647u};
    std::atomic<uint32_t> mRequests[kNumRequests] = {};
};

class CIssueMgrTask : public CTask {
public:
    // Cycles past 200 ms name their largest part in the report.
    static constexpr int64_t kSlowCycleUs = 200000;
    // The source allocators' status is refreshed once per this many cycles,
    // counted over both tasks.
    static constexpr int kRefreshCycles = 41;

    // "IssueMgrTask1" or "IssueMgrTask2", priority -6, a 50 ms cycle.
    CIssueMgrTask(CIssueMgr* manager, int suite);
    ~CIssueMgrTask() override;
    void run() override;
    // One cycle's work after its wait (the task's, and tests').
    void cycle();
    // Whether a cycle ran since the last call; clears the flag.
    bool takeCycleDone() { return mCycleDone.exchange(false); }
    CIssueMgr* getManager() const { return mManager; }

    // The longest cycle since the last report and its largest part, then
    // the manager's statistics; the maximum starts again.
    void report();
    // The console page of the reporting switch.
    static bool issueManagerMenu(CConsoleIO* console);
    // The cycles counted towards the next refresh (both tasks).
    static int getRefreshCounter();

private:
    enum eTimer { kCycle, kSleep, kScan, kHandleSubs, kGenIssues, kNumTimers };
    void keepIfLongest();

    CIssueMgr* mManager;
    int mSuite;
    std::atomic<bool> mCycleDone{false};
    // Written by the task, read by report on another thread.
    std::mutex mTimerLock;
    CStopwatch mCurrent[kNumTimers];
    CStopwatch mMax[kNumTimers];  // the longest cycle's parts; zero: none since the report
};
