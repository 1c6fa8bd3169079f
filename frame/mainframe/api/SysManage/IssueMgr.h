// A suite's issue manager and its task as the suite hub holds them. The
// subscriptions and the issuing are not built yet: the six request
// operations only count, and the task's 50 ms cycle only raises the
// cycle-done flag that the field task asks for.
#pragma once

#include <atomic>
#include <cstdint>

#include "frame/SyncObjects.h"
#include "frame/Thread.h"

class CRDPConn;
class CpiSubscriptionData;

class CIssueMgr {
public:
    enum eRequest { kIssue, kIssueAll, kSubscribe, kCancel, kUnsubscribeItems, kCancelAll, kNumRequests };

    // suite 0 or 1: "SubcriptionListMutexSuite1" or "...Suite2".
    explicit CIssueMgr(int suite);

    void queueIssueRequest(CRDPConn*, CpiSubscriptionData*) { ++mRequests[kIssue]; }
    void forceIssueAll(CRDPConn*) { ++mRequests[kIssueAll]; }
    void queueSubscribeRequest(CRDPConn*, CpiSubscriptionData*) { ++mRequests[kSubscribe]; }
    void cancelSubscription(CRDPConn*, CpiSubscriptionData*) { ++mRequests[kCancel]; }
    void unsubscribeItems(CRDPConn*, CpiSubscriptionData*) { ++mRequests[kUnsubscribeItems]; }
    void cancelAllSubscriptions(CRDPConn*) { ++mRequests[kCancelAll]; }
    uint32_t getRequestCount(int request) const {
        return request >= 0 && request < kNumRequests ? mRequests[request].load() : 0;
    }
    CMutex& getListMutex() { return mListMutex; }

private:
    CMutex mListMutex;
    std::atomic<uint32_t> mRequests[kNumRequests] = {};
};

class CIssueMgrTask : public CTask {
public:
    // "IssueMgrTask1" or "IssueMgrTask2", priority -6, a 50 ms cycle.
    CIssueMgrTask(CIssueMgr* manager, int suite);
    ~CIssueMgrTask() override;
    void run() override;
    // Whether a cycle ran since the last call; clears the flag.
    bool takeCycleDone() { return mCycleDone.exchange(false); }
    CIssueMgr* getManager() const { return mManager; }

private:
    CIssueMgr* mManager;
    std::atomic<bool> mCycleDone{false};
};
