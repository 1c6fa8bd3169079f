#include "frame/mainframe/api/SysManage/IssueMgr.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/Param.h"
#include "frame/MenuTree.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "frame/mainframe/api/SysManage/ResourceMgr.h"
#include "suite/SourceNameChanges.h"
#include "suite/SuiteProfile.h"

namespace {

// One mutex for both suites' request queues.
CMutex& subRequestMutex() {
    static CMutex* mutex = new CMutex(false, "SubRequestMutex");
    return *mutex;
}

// Counted over both suites' tasks.
std::atomic<int> sRefreshCounter{0};

uint16_t be16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }
uint32_t be32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}

// The request's whole 8-byte entries: {u16 PID or list ID, u16, u32 device}.
template <class Visit>
void forEachEntry(const CpiSubscriptionData& request, Visit visit) {
    const uint8_t* block = request.getBlock();
    const uint32_t entries = request.getBlockLength() / 8;
    for (uint32_t i = 0; i < entries; ++i) visit(be16(block + 8 * i), be32(block + 8 * i + 4));
}

}  // namespace

// ---- subscription nodes ----

CSubNode::CSubNode(CRDPConn* connection, const CpiSubscriptionData& request)
    : mSubscription(request.mTag1),
      mEcho(request.mTag2),
      mKind(request.mTag3),
      mConnection(connection),
      mListSelector(request.mListFlag) {
    mIssue.mSubscription = mSubscription;
    mIssue.mEcho = mEcho;
    mIssue.mKind = mKind;
    mIssue.reserveData();
}

bool CSubNode::matches(CRDPConn* connection, const CpiSubscriptionData& request) const {
    return mConnection == connection && mKind == request.mTag3 && mSubscription == request.mTag1;
}

void CSubNode::attach(CIssueMgr* manager, ObjMapBase* access, uint16_t surface) {
    mManager = manager;
    mAccess = access;
    mSurface = surface;
}

CParamSubNode::CParamSubNode(CRDPConn* connection, const CpiSubscriptionData& request)
    : CSubNode(connection, request) {}

int CParamSubNode::subscribe(const CpiSubscriptionData& request) {
    int accepted = 0;
    forEachEntry(request, [&](uint16_t pid, uint32_t device) {
        CParam* param = mAccess ? mAccess->getAppParamObject(pid, device, mSurface) : nullptr;
        if (gIssueMgrReporting.load(std::memory_order_relaxed))
            std::printf("[%d, %u] Param subs %sfor PID=%u, device= 0x%x\n", static_cast<int16_t>(mSurface),
                        mSubscription, param ? "" : "REJECTED ", pid, device);
        if (!param) return;
        ++accepted;
        for (CParamServiceRqst& item : mItems) {
            if (!item.matches(pid, device)) continue;
            item.mParamObj = param;
            item.mForceIssue = 1;
            item.mValue = 0;
            return;
        }
        CParamServiceRqst item;
        item.mPID = pid;
        item.mDevice = device;
        item.mParamObj = param;
        item.mForceIssue = 1;
        item.setBuffer(mIssue.getData(), mIssue.getDataCapacity());
        mItems.push_back(item);
    });
    return accepted;
}

void CParamSubNode::unsubscribe(CRDPConn* connection, const CpiSubscriptionData& request) {
    if (request.mTag3 != 3) return;
    if (connection && connection != mConnection) return;
    forEachEntry(request, [&](uint16_t pid, uint32_t device) {
        for (auto it = mItems.begin(); it != mItems.end();) {
            const bool gone = pid == 0 ? it->isDevice(device) : device != 0 ? it->matches(pid, device) : it->isPID(pid);
            it = gone ? mItems.erase(it) : it + 1;
        }
    });
}

int CParamSubNode::forceIssue(CRDPConn* connection) {
    if (connection != mConnection) return 0;
    for (CParamServiceRqst& item : mItems) item.mForceIssue = 1;
    return 1;
}

int CParamSubNode::update() {
    int result = 0;
    for (CParamServiceRqst& item : mItems) {
        const uint16_t length = item.mParamObj ? item.mParamObj->buildServiceRqst(item, item.mForceIssue != 0) : 0;
        if (length == 0) continue;
        item.mForceIssue = 0;
        mIssue.setDataLength(length);
        const uint32_t streamed = mIssue.streamOut(mOutput, kOutputSize);
        if (streamed == 0) continue;
        result = mManager ? mManager->addToPacket(mOutput, static_cast<int>(streamed), mConnection) : 0;
        if (result == CIssueMgr::kWriteError) {
            item.mForceIssue = 1;
            std::printf("*** CParamSubNode:::update() send error, clear subscriptions for this connection\n");
            std::fflush(stdout);
            return result;
        }
        if (result == CIssueMgr::kShortWrite) {
            std::printf("Timeout of Issue: (KERROR2 in CIssueMgr)\n");
            std::printf("Timeout before subscription list processing complete!!!\n");
            std::fflush(stdout);
            item.dump();
        }
    }
    return result;
}

// ---- the manager ----

CIssueMgr::CIssueMgr(int suite, ObjMapBase* access)
    : mAccess(access),
      mListMutex(false, ("SubcriptionListMutexSuite" + std::to_string(suite + 1)).c_str()),
      mRequestMutex(subRequestMutex()) {}

CIssueMgr::~CIssueMgr() = default;

void CIssueMgr::queue(CRDPConn* connection, CpiSubscriptionData* data, bool oneShot) {
    if (!data) return;
    CSyncGuard guard(mRequestMutex, INFINITE);
    mQueue.push_back(Request{connection, *data, oneShot});
    mQueued = true;
}

void CIssueMgr::queueIssueRequest(CRDPConn* connection, CpiSubscriptionData* data) {
    ++mRequests[kIssue];
    queue(connection, data, true);
}

void CIssueMgr::queueSubscribeRequest(CRDPConn* connection, CpiSubscriptionData* data) {
    ++mRequests[kSubscribe];
    queue(connection, data, false);
}

int CIssueMgr::forceIssueAll(CRDPConn* connection) {
    ++mRequests[kIssueAll];
    CSyncGuard guard(mListMutex, INFINITE);
    for (auto& node : mParked) node->forceIssue(connection);
    for (auto& node : mActive) node->forceIssue(connection);
    flushPacket();
    return 0;
}

void CIssueMgr::unsubscribeItems(CRDPConn* connection, CpiSubscriptionData* data) {
    ++mRequests[kUnsubscribeItems];
    if (!data) return;
    CSyncGuard guard(mListMutex, INFINITE);
    for (auto& node : listFor(data->mListFlag)) node->unsubscribe(connection, *data);
}

void CIssueMgr::cancelSubscription(CRDPConn* connection, CpiSubscriptionData* data) {
    ++mRequests[kCancel];
    if (!data) return;
    CSyncGuard guard(mListMutex, INFINITE);
    if (gIssueMgrReporting.load(std::memory_order_relaxed))
        std::printf("[%d, %u] cancelSubscription\n", static_cast<int16_t>(data->mControlPoint), data->mTag1);
    NodeList& list = listFor(data->mListFlag);
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!(*it)->matches(connection, *data)) continue;
        list.erase(it);
        return;
    }
}

void CIssueMgr::cancelAllSubscriptions(CRDPConn* connection) {
    ++mRequests[kCancelAll];
    if (!connection) return;
    CSyncGuard guard(mListMutex, INFINITE);
    removeConnection(mParked, connection);
    removeConnection(mActive, connection);
}

void CIssueMgr::removeConnection(NodeList& list, CRDPConn* connection) {
    list.remove_if([connection](const std::unique_ptr<CSubNode>& node) { return node->getConnection() == connection; });
}

void CIssueMgr::removeFailedConnection() {
    if (!mFailedConnection) return;
    removeConnection(mParked, mFailedConnection);
    removeConnection(mActive, mFailedConnection);
    mFailedConnection = nullptr;
}

std::unique_ptr<CSubNode> CIssueMgr::makeNode(const Request& request) {
    // List subscriptions (kind 4) are not built yet: like any other kind,
    // they make no node.
    if (request.data.mTag3 != 3) return nullptr;
    std::unique_ptr<CSubNode> node(new (std::nothrow) CParamSubNode(request.connection, request.data));
    if (node) node->attach(this, mAccess, request.data.mControlPoint);
    return node;
}

void CIssueMgr::count(int accepted) {
    const uint32_t n = accepted > 0 ? static_cast<uint32_t>(accepted) : 0;
    ++mRequestsHandled;
    mSubscriptionsRequested += n;
    if (n > mMostPerRequest.load()) mMostPerRequest = n;
    if (n < mFewestPerRequest.load()) mFewestPerRequest = n;
}

void CIssueMgr::handle(Request& request) {
    int accepted = 0;
    if (request.oneShot) {
        std::unique_ptr<CSubNode> node = makeNode(request);
        if (node) {
            accepted = node->subscribe(request.data);
            CSyncGuard guard(mListMutex, INFINITE);
            if (node->update() != kWriteError) flushPacket();
            removeFailedConnection();
        }
    } else {
        CSyncGuard guard(mListMutex, INFINITE);
        NodeList& list = listFor(request.data.mListFlag);
        CSubNode* node = nullptr;
        for (auto& existing : list)
            if (existing->matches(request.connection, request.data)) node = existing.get();
        if (!node) {
            std::unique_ptr<CSubNode> made = makeNode(request);
            if (made) {
                node = made.get();
                list.push_back(std::move(made));
            }
        } else if (request.data.mRequestKind != 3) {
            node->clearItems();
        }
        if (node) accepted = node->subscribe(request.data);
    }
    count(accepted);
}

void CIssueMgr::HandleSubs() {
    if (!mQueued.load()) return;
    for (;;) {
        Request request{nullptr, CpiSubscriptionData(), false};
        {
            CSyncGuard guard(mRequestMutex, INFINITE);
            if (mQueue.empty()) {
                mQueued = false;
                break;
            }
            request = std::move(mQueue.front());
            mQueue.pop_front();
        }
        handle(request);
    }
    if (gIssueMgrReporting.load(std::memory_order_relaxed))
        std::printf(" Total Network Packets = %u Total Subs = %u, in list = %zu\n", mRequestsHandled.load(),
                    mSubscriptionsRequested.load(), getActiveCount());
}

void CIssueMgr::GenIssues() {
    CSyncGuard guard(mListMutex, INFINITE);
    bool reachedEnd = true;
    for (auto& node : mActive) {
        if (node->update() == kWriteError) {
            reachedEnd = false;
            break;
        }
    }
    if (reachedEnd) flushPacket();
    removeFailedConnection();
}

int CIssueMgr::addToPacket(const uint8_t* bytes, int length, CRDPConn* connection) {
    if (!bytes || length <= 0 || length > kPacketSize) return 0;
    int result = 0;
    if (length > kPacketSize - mFill || (mFill != 0 && mPacketConnection != connection)) {
        result = flushPacket();
        if (result == kWriteError) return result;
    }
    std::memcpy(mPacket + mFill, bytes, static_cast<size_t>(length));
    mFill = static_cast<int16_t>(mFill + length);
    mPacketConnection = connection;
    return result;
}

int CIssueMgr::flushPacket() {
    if (mFill == 0) return 0;
    CRDPConn* connection = mPacketConnection;
    const int written = connection ? connection->write(mPacket, mFill) : -1;
    int result = 0;
    if (written == -1) {
        result = kWriteError;
        mFailedConnection = connection;
    } else if (written != mFill) {
        // The bytes are lost: every parameter of that connection is sent
        // again next cycle rather than counted as sent.
        result = kShortWrite;
        for (auto& node : mActive) node->forceIssue(connection);
        for (auto& node : mParked) node->forceIssue(connection);
    }
    mFill = 0;
    mPacketConnection = nullptr;
    return result;
}

size_t CIssueMgr::getActiveCount() {
    CSyncGuard guard(mListMutex, INFINITE);
    return mActive.size();
}

size_t CIssueMgr::getParkedCount() {
    CSyncGuard guard(mListMutex, INFINITE);
    return mParked.size();
}

CSubNode* CIssueMgr::findNode(uint16_t selector, CRDPConn* connection, const CpiSubscriptionData& request) {
    CSyncGuard guard(mListMutex, INFINITE);
    for (auto& node : listFor(selector))
        if (node->matches(connection, request)) return node.get();
    return nullptr;
}

void CIssueMgr::printStatistics() {
    const uint32_t handled = mRequestsHandled.load();
    const uint32_t requested = mSubscriptionsRequested.load();
    std::printf(" Total Sub-Packets  = %u Total Sub requests = %u\n", handled, requested);
    std::printf(" Total Subs in list = %zu\n", getActiveCount());
    std::printf(" Subs/Packet Max= %u Min= %u Avg= %g\n", mMostPerRequest.load(), mFewestPerRequest.load(),
                handled ? static_cast<double>(requested) / handled : 0.0);
    std::fflush(stdout);
}

// ---- the task ----

CIssueMgrTask::CIssueMgrTask(CIssueMgr* manager, int suite)
    : CTask(("IssueMgrTask" + std::to_string(suite + 1)).c_str(), -6, 0, kThreadStackSize, 50, 5000, 5000),
      mManager(manager),
      mSuite(suite) {}

CIssueMgrTask::~CIssueMgrTask() {
    if (isRunning()) stopAndWait();
}

int CIssueMgrTask::getRefreshCounter() { return sRefreshCounter.load(); }

void CIssueMgrTask::cycle() {
    mCycleDone = true;
    // Timed apart from the timer lock, which report takes on its own thread.
    CStopwatch scan, subs, issues;
    scan.start();
    scanSourceNameChanges();
    scan.stop();
    if (sRefreshCounter.fetch_add(1) + 1 >= kRefreshCycles) {
        sRefreshCounter = 0;
        ResourceMgr* router = ResourceMgr::instance();
        if (CSuiteProfile* profile = router ? router->getSuiteProfile(mSuite) : nullptr)
            profile->getResourceAllocator().refreshStatus();
    }
    subs.start();
    if (mManager) mManager->HandleSubs();
    subs.stop();
    issues.start();
    if (mManager) mManager->GenIssues();
    issues.stop();
    std::lock_guard<std::mutex> g(mTimerLock);
    mCurrent[kScan] = scan;
    mCurrent[kHandleSubs] = subs;
    mCurrent[kGenIssues] = issues;
}

void CIssueMgrTask::keepIfLongest() {
    std::lock_guard<std::mutex> g(mTimerLock);
    if (mMax[kCycle].getElapsed() < mCurrent[kCycle].getElapsed())
        for (int i = 0; i < kNumTimers; ++i) mMax[i] = mCurrent[i];
}

void CIssueMgrTask::run() {
    confirmStart();
    for (;;) {
        {
            std::lock_guard<std::mutex> g(mTimerLock);
            for (CStopwatch& timer : mCurrent) timer.clear();
            mCurrent[kCycle].start();
            mCurrent[kSleep].start();
        }
        // The wake event is signalled only by a stop request.
        const bool woken = mWakeEvent.wait(getRunWait());
        {
            std::lock_guard<std::mutex> g(mTimerLock);
            mCurrent[kSleep].stop();
        }
        if (woken) break;
        cycle();
        {
            std::lock_guard<std::mutex> g(mTimerLock);
            mCurrent[kCycle].stop();
        }
        keepIfLongest();
    }
    confirmStop();
}

void CIssueMgrTask::report() {
    const int n = mSuite + 1;
    {
        std::lock_guard<std::mutex> g(mTimerLock);
        if (mMax[kCycle].getElapsed() == 0) {
            std::printf("%d: IssueMgr: did not run\n", n);
        } else {
            char text[64];
            mMax[kCycle].format(text, sizeof text);
            std::printf("%d: IssueMgr:Max Cycle Time= %s\n", n, text);
            if (CStopwatch::ticksToMicroseconds(mMax[kCycle].getElapsed()) > kSlowCycleUs) {
                const int64_t sleep = mMax[kSleep].getElapsed();
                const int64_t subs = mMax[kHandleSubs].getElapsed();
                const int64_t issues = mMax[kGenIssues].getElapsed();
                if (sleep > subs && sleep > issues) {
                    mMax[kSleep].format(text, sizeof text);
                    std::printf("%d:         Sleep      Time= %s\n", n, text);
                } else if (subs > sleep && subs > issues) {
                    mMax[kHandleSubs].format(text, sizeof text);
                    std::printf("%d:         HandleSubs Time= %s\n", n, text);
                } else {
                    mMax[kGenIssues].format(text, sizeof text);
                    std::printf("%d:         GenIssues  Time= %s\n", n, text);
                }
            }
        }
    }
    if (mManager) mManager->printStatistics();
    std::lock_guard<std::mutex> g(mTimerLock);
    for (CStopwatch& timer : mMax) timer = CStopwatch(0);
    std::fflush(stdout);
}

bool CIssueMgrTask::issueManagerMenu(CConsoleIO* console) {
    if (!console) return true;
    for (;;) {
        console->print("\nIssue Manager Task   reporting:");
        console->print(gIssueMgrReporting.load() ? "On" : "Off");
        console->print("\n  Reporting: [1] On   [2] Off ");
        console->print("\n  [x] Exit\n");
        char answer[3] = "";
        if (!console->getChar("Select Test", answer, sizeof answer)) return true;
        if (answer[0] == '1') {
            gIssueMgrReporting = true;
        } else if (answer[0] == '2') {
            gIssueMgrReporting = false;
        } else if (answer[0] == 'x' || answer[0] == 'X') {
            return true;
        }
    }
}
