/*
 * Keeps the subscriptions of connected panels and sends them parameter values and list contents as
 * they change. Requests are queued under one mutex and turned into nodes by HandleSubs, one node
 * per connection, kind and subscription in each list. GenIssues then walks the active nodes: each
 * builds a message in its own buffer and passes it to addToPacket, which gathers messages for one
 * connection until flushPacket writes them. The node lists and the packet are shared under
 * mListMutex, so whatever walks nodes or fills the packet must hold it. A connection whose write
 * fails is only noted during a walk and loses its nodes after it. CIssueMgrTask repeats both steps
 * in a cycle and times them.
 */
#include "frame/mainframe/api/SysManage/IssueMgr.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>

#include "api/cpi/ObjMap.h"
#include "api/cpi/Param.h"
#include "api/cpi/ListObj.h"
#include "frame/runtime/MenuTree.h"
#include "frame/mainframe/api/SysManage/RDPConn.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/BufferWriters.h"
#include "nv/ListItem.h"
#include "suite/SourceAliases.h"
#include "suite/SuiteProfile.h"

namespace {

// One mutex for both suites' request queues.
CMutex& subRequestMutex() {
    // Made at first use and never deleted, so it is still there for a thread that queues a request
    // while static objects are being destroyed.
    static CMutex* mutex = new CMutex(false, "SubRequestMutex");
    return *mutex;
}

// Counted over both suites' tasks.
std::atomic<int> sRefreshCounter{0};

// The high byte comes first: 0x01 0x2C reads as 300.
uint16_t be16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }
uint32_t be32(const uint8_t* at) {
    // Each byte is widened before the shift. Shifted as a plain int, a first byte of 0x80 or more
    // would run into the sign bit.
    return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
           static_cast<uint32_t>(at[2]) << 8 | at[3];
}

// The request's whole 8-byte entries: {u16 PID or list ID, u16, u32 device}.
template <class Visit>
void forEachEntry(const CpiSubscriptionData& request, Visit visit) {
    const uint8_t* block = request.getBlock();
    // The division drops an incomplete tail: a 20-byte block gives two entries and its last 4
    // bytes are not read.
    const uint32_t entries = request.getBlockLength() / 8;
    for (uint32_t i = 0; i < entries; ++i) visit(be16(block + 8 * i), be32(block + 8 * i + 4));
}

// A list object's mutex, only tried: another thread's hold skips the list
// for the cycle.
class CListTryLock {
public:
    // mMutex has to be declared before mLocked, because members are initialised in that order and
    // the wait uses the handle. A timeout of 0 makes this a test and not a wait.
    explicit CListTryLock(CListObj& list)
        : mMutex(list.getMutex()), mLocked(WaitForSingleObject(mMutex, 0) == WAIT_OBJECT_0) {}
    ~CListTryLock() {
        if (mLocked) ReleaseMutex(mMutex);
    }
    bool locked() const { return mLocked; }
    // A copy would release the mutex a second time.
    CListTryLock(const CListTryLock&) = delete;
    CListTryLock& operator=(const CListTryLock&) = delete;

private:
    HANDLE mMutex;
    bool mLocked;
};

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
    // The buffer must exist before any item is made: parameter and list items keep the pointer
    // from getData and write through it at each update.
    mIssue.reserveData();
}

// The echo value and the list selector are not compared. A request that differs only in its echo
// finds the existing node.
bool CSubNode::matches(CRDPConn* connection, const CpiSubscriptionData& request) const {
    return mConnection == connection && mKind == request.mTag3 && mSubscription == request.mTag1;
}

// Must run before subscribe, which looks objects up through mAccess and mSurface. List items also
// copy the manager and access pointers when they are made, so a later attach wouldn't reach them.
void CSubNode::attach(CIssueMgr* manager, ObjMapBase* access, uint16_t surface) {
    mManager = manager;
    mAccess = access;
    mSurface = surface;
}

CParamSubNode::CParamSubNode(CRDPConn* connection, const CpiSubscriptionData& request)
    : CSubNode(connection, request) {}

// Returns how many entries found a parameter. An entry repeated in the block is counted again
// although it adds no second item.
int CParamSubNode::subscribe(const CpiSubscriptionData& request) {
    int accepted = 0;
    forEachEntry(request, [&](uint16_t pid, uint32_t device) {
        CParam* param = mAccess ? mAccess->getAppParamObject(pid, device, mSurface) : nullptr;
        if (gIssueMgrReporting.load(std::memory_order_relaxed))
            std::printf("[%d, %u] Param subs %sfor PID=%u, device= 0x%x\n", static_cast<int16_t>(mSurface),
                        mSubscription, param ? "" : "REJECTED ", pid, device);
        if (!param) return;
        ++accepted;
        // A repeated subscription refreshes the item it already has, with the parameter looked up
        // anew and the value forced out once more. The return leaves just this entry's visit, and
        // the next entry follows.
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
        // All items of the node build into this one buffer, so update has to stream each item out
        // before it builds the next.
        item.setBuffer(mIssue.getData(), mIssue.getDataCapacity());
        mItems.push_back(item);
    });
    return accepted;
}

void CParamSubNode::unsubscribe(CRDPConn* connection, const CpiSubscriptionData& request) {
    if (request.mTag3 != 3) return;
    // A null connection stands for whichever connection the node has.
    if (connection && connection != mConnection) return;
    forEachEntry(request, [&](uint16_t pid, uint32_t device) {
        for (auto it = mItems.begin(); it != mItems.end();) {
            // Zero is a wildcard. PID 0 with device 0x20 drops each item of that device, PID 7
            // with device 0 drops PID 7 on all devices, and PID 7 with device 0x20 drops just that
            // pair.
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
        // Length 0 means that there is nothing to send for this item in this cycle.
        const uint16_t length = item.mParamObj ? item.mParamObj->buildServiceRqst(item, item.mForceIssue != 0) : 0;
        if (length == 0) continue;
        // Cleared before addToPacket and not after: a short write inside that call forces all
        // items of the connection again, and clearing afterwards would wipe out this item's flag.
        item.mForceIssue = 0;
        mIssue.setDataLength(length);
        const uint32_t streamed = mIssue.streamOut(mOutput, kOutputSize);
        if (streamed == 0) continue;
        result = mManager ? mManager->addToPacket(mOutput, static_cast<int>(streamed), mConnection) : 0;
        if (result == CIssueMgr::kWriteError) {
            // The packet that failed may belong to another connection, and addToPacket gave up
            // before it copied this message. Forcing the item again sends it in a later cycle if
            // the node survives.
            item.mForceIssue = 1;
            std::printf("*** CParamSubNode:::update() send error, clear subscriptions for this connection\n");
            std::fflush(stdout);
            return result;
        }
        // The short write concerns the packet sent before. This item's message has gone into the
        // new packet, so the loop goes on.
        if (result == CIssueMgr::kShortWrite) {
            std::printf("Timeout of Issue: (KERROR2 in CIssueMgr)\n");
            std::printf("Timeout before subscription list processing complete!!!\n");
            std::fflush(stdout);
            item.dump();
        }
    }
    return result;
}

CListSubItem::CListSubItem(CpiIssueData* issue, uint8_t* output, ObjMapBase* access, CIssueMgr* manager,
                           CRDPConn* connection)
    : mAccess(access),
      mIssue(issue),
      mOutput(output),
      mManager(manager),
      mConnection(connection),
      mData(issue->getData()),
      mCursor(issue->getData()) {}

void CListSubItem::init(const uint8_t* entry, uint16_t surface, uint16_t subscription) {
    // The ID is read as signed 16 bits, here and in unsubscribe, so that an ID such as 0xFFFF is
    // -1 on both sides and the two compare equal.
    mListID = static_cast<int16_t>(be16(entry));
    mListNumber = be16(entry + 2);
    mDevice = be32(entry + 4);
    mList = mAccess ? mAccess->getAppObjectByKeys(static_cast<uint16_t>(mListID), mListNumber, mDevice, surface)
                    : nullptr;
    // An item whose list isn't found stays in its node without a list, and update passes over it.
    if (!mList) return;
    mForce = true;
    if (gIssueMgrReporting.load(std::memory_order_relaxed)) {
        // Only IDs 0 to 29 have names.
        const std::string name =
            mListID >= 0 && mListID <= 29 ? listIDName(static_cast<uint32_t>(mListID)) : std::to_string(mListID);
        std::printf("[%d, %u] List subs, ListID = %s, mListNumber = %u, device= 0x%x\n", static_cast<int16_t>(surface),
                    subscription, name.c_str(), mListNumber, mDevice);
    }
}

// All three values must agree. Zero is no wildcard here, unlike in the parameter node.
bool CListSubItem::matches(int32_t listID, uint16_t listNumber, uint32_t device) const {
    return mListID == listID && mListNumber == listNumber && mDevice == device;
}

int CListSubItem::update() {
    if (!mList || !mData) return 0;
    // The list's mutex is held until the messages are built, because the walk follows the list's
    // own item pointers. When the lock is missed nothing has been noted yet, so the change is
    // found in the next cycle.
    CListTryLock lock(*mList);
    if (!lock.locked()) return 0;
    const uint32_t last = mLastChangeCount;
    mLastChangeCount = mList->getChangeCount();
    if (last == mLastChangeCount && !mForce) return 0;
    int result;
    if (mForce) {
        // Reset before sending, because a failed or short write on this connection sets it again
        // from inside sendFullList.
        mForce = false;
        result = sendFullList();
    } else {
        result = sendChanges();
        // Entries that sendChanges has already put out do no harm: the full list opens with kClear
        // and rebuilds the panel's copy from the start.
        if (result == kNeedFullList) result = sendFullList();
    }
    // The closing entry is added once the walk is complete, and the last, partly filled message
    // goes out after it. An earlier result other than 0 skips both.
    if (result == 0) result = addChangeEntry(0, 0, nullptr, kEnd);
    if (result == 0) result = sendListMessage();
    return result;
}

// Starts a message with the list's identity, 2 + 2 + 4 bytes. A list that needs several messages
// repeats it in each. mDataLength must keep step with mCursor, so kListHeader has to equal the
// bytes written here.
void CListSubItem::beginListPayload() {
    mCursor = mData;
    mEntryCount = 0;
    putU16(mCursor, static_cast<uint16_t>(mListID));
    putU16(mCursor, mListNumber);
    putU32(mCursor, mDevice);
    mDataLength = kListHeader;
    mIssue->mEntryCount = mEntryCount;
    mIssue->setDataLength(mDataLength);
}

// Appends one entry, first sending the current message if the entry doesn't fit. Returns 0, or the
// result of that send, in which case the entry has not been added.
int CListSubItem::addChangeEntry(uint32_t key, uint32_t nextKey, CListItem* item, uint16_t operation) {
    const uint32_t capacity = mIssue->getDataCapacity();
    uint32_t size = item ? item->getStreamSize() : 0;
    // An item too large for any message goes without its data, so that the
    // panel's chain of keys stays whole.
    if (size > capacity - kListHeader - kEntryHeader) {
        if (mOversizeKey != key) {
            // Remembers the last key reported, so that the same item doesn't print its line in
            // each cycle.
            mOversizeKey = key;
            std::printf("*** CListSubItem: item %u of list %d, %u, device 0x%x streams to %u bytes, sent without its data\n",
                        key, mListID, mListNumber, mDevice, size);
            std::fflush(stdout);
        }
        size = 0;
    }
    if (size + kEntryHeader > capacity - mDataLength) {
        // The new message has room for the entry, since size was limited above to what an empty
        // message holds. With a capacity of 1000, a list header of 8 and an entry header of 12,
        // that is 980 bytes.
        const int result = sendListMessage();
        if (result != 0) return result;
        beginListPayload();
    }
    uint8_t* entry = mCursor;
    uint32_t written = 0;
    // The data is written first, past the space for the entry's header, because the header holds
    // the length that streamDataOut returns.
    if (item && size != 0) written = item->streamDataOut(entry + kEntryHeader, size);
    // A length beyond the room offered can't be right, so the entry goes out with length 0.
    if (written > size) written = 0;
    putU32(mCursor, key);
    putU32(mCursor, nextKey);
    putU16(mCursor, operation);
    putU16(mCursor, static_cast<uint16_t>(written));
    mCursor += written;
    mDataLength += kEntryHeader + written;
    ++mEntryCount;
    mIssue->mEntryCount = mEntryCount;
    mIssue->setDataLength(mDataLength);
    return 0;
}

int CListSubItem::sendListMessage() {
    const uint32_t streamed = mIssue->streamOut(mOutput, CSubNode::kOutputSize);
    // Returns 0 when nothing was streamed or there is no manager, so the caller carries on as
    // after a normal send.
    if (streamed == 0 || !mManager) return 0;
    const int result = mManager->addToPacket(mOutput, static_cast<int>(streamed), mConnection);
    if (result == CIssueMgr::kWriteError) {
        // The panel may now hold part of the list, so the next update has to start over with the
        // full one.
        mForce = true;
        std::printf("*** CListSubNode::update() send error, clear subscriptions for this connection\n");
        std::fflush(stdout);
    }
    return result;
}

// Sends kClear and then each item with the key of the one after it, and records the same chain in
// mSent. Items 5 and 9 give (0, 0, clear), (5, 9, insert), (9, 0, insert); a next key of 0 marks
// the last.
int CListSubItem::sendFullList() {
    beginListPayload();
    int result = addChangeEntry(0, 0, nullptr, kClear);
    if (result != 0) return result;
    mSent.clear();
    for (CListItem* item = mList->first(); item;) {
        CListItem* next = mList->next(item);
        const uint32_t nextKey = next ? next->getKey() : 0;
        result = addChangeEntry(item->getKey(), nextKey, item, kInsert);
        if (result != 0) return result;
        mSent.emplace_back(item->getKey(), nextKey, item, item->getChangeCount());
        item = next;
    }
    return 0;
}

// Walks the live list (p) beside the record of what was sent (s) and sends only the differences,
// correcting the record as it goes. It recognises appended items, single inserts and single
// deletions between known neighbours, and a cut-off tail. Anything else returns kNeedFullList:
// with 1, 2 sent and 1, 7, 8, 2 live, item 7 is followed by neither a known key nor the place of a
// deleted one.
int CListSubItem::sendChanges() {
    beginListPayload();
    bool added = false;
    auto add = [&](uint32_t key, uint32_t nextKey, CListItem* item, uint16_t operation) {
        added = true;
        return addChangeEntry(key, nextKey, item, operation);
    };
    auto s = mSent.begin();
    for (CListItem* p = mList->first(); p;) {
        CListItem* next = mList->next(p);
        const uint32_t key = p->getKey();
        const uint32_t nk = next ? next->getKey() : 0;
        int result = 0;
        if (s == mSent.end()) {
            // The former last item gets a successor, and the record has to say so for the
            // comparison by mNextKey below to hold in later cycles.
            if (!mSent.empty()) mSent.back().mNextKey = key;
            mSent.emplace_back(key, nk, p, p->getChangeCount());
            result = add(key, nk, p, kInsert);
            p = next;
        } else if (s->mKey == key) {
            // Same key at the same place: it is sent only if the item's own change count has
            // moved.
            if (p->exchangeChangeCount(s->mChangeCount)) result = add(s->mKey, 0, p, kChanged);
            p = next;
            ++s;
        } else if (s->mKey == nk) {
            // The next live item is the one expected here, so p is a single new item in front of
            // it. With 1, 2 sent and 1, 7, 2 live, this sends (7, 2, insert) and s stays on 2.
            auto made = mSent.emplace(s, key, nk, p, p->getChangeCount());
            if (made != mSent.begin()) std::prev(made)->mNextKey = key;
            result = add(key, nk, p, kInsert);
            p = next;
        } else if (s->mNextKey == key) {
            // The live item is the one that followed s, so s is gone. With 1, 2, 3 sent and 1, 3
            // live, 2 is deleted. p stays, to be compared with 3 in the next turn.
            result = add(s->mKey, 0, nullptr, kDeleted);
            s = mSent.erase(s);
            if (s != mSent.begin()) std::prev(s)->mNextKey = key;
        } else {
            return kNeedFullList;
        }
        if (result != 0) return result;
    }
    if (s != mSent.end()) {
        // The live list has ended, so what is left in the record was removed from its tail. Each
        // erase makes the item before it the last one, with next key 0.
        while (s != mSent.end()) {
            const int result = add(s->mKey, 0, nullptr, kDeleted);
            s = mSent.erase(s);
            if (s != mSent.begin()) std::prev(s)->mNextKey = 0;
            if (result != 0) return result;
        }
        return 0;
    }
    // update comes here only when the list's change count has moved. If no difference shows, the
    // walk can't tell what changed and the whole list is sent.
    return added ? 0 : kNeedFullList;
}

CListSubNode::CListSubNode(CRDPConn* connection, const CpiSubscriptionData& request) : CSubNode(connection, request) {}

// Returns the number of whole entries in the block, also counting those whose list isn't found.
// Items are not compared with existing ones, so a repeated entry makes another item.
int CListSubNode::subscribe(const CpiSubscriptionData& request) {
    const uint8_t* block = request.getBlock();
    const uint32_t entries = request.getBlockLength() / 8;
    for (uint32_t i = 0; i < entries; ++i) {
        std::unique_ptr<CListSubItem> item(new (std::nothrow)
                                               CListSubItem(&mIssue, mOutput, mAccess, mManager, mConnection));
        if (!item) break;
        item->init(block + 8 * i, mSurface, mSubscription);
        mItems.push_back(std::move(item));
    }
    return static_cast<int>(entries);
}

void CListSubNode::unsubscribe(CRDPConn* connection, const CpiSubscriptionData& request) {
    if (request.mTag3 != 4) return;
    if (connection && connection != mConnection) return;
    if (request.getBlockLength() < 8) return;
    // Only the first entry of the block is used, while the parameter node goes through all of
    // them.
    const uint8_t* entry = request.getBlock();
    const int32_t listID = static_cast<int16_t>(be16(entry));
    const uint16_t listNumber = be16(entry + 2);
    const uint32_t device = be32(entry + 4);
    mItems.remove_if([&](const std::unique_ptr<CListSubItem>& item) { return item->matches(listID, listNumber, device); });
}

// The connection isn't compared here. A caller that wants the lists of one connection only must
// choose the nodes itself, as flushPacket does.
int CListSubNode::forceIssue(CRDPConn*) {
    for (auto& item : mItems) item->force();
    return 1;
}

int CListSubNode::update() {
    int result = 0;
    for (auto& item : mItems) {
        result = item->update();
        // Only a write error ends the walk. After a short write the remaining lists still get
        // their turn.
        if (result == CIssueMgr::kWriteError) break;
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
    // The request object is stored by value, so the queue doesn't hold on to the caller's pointer.
    mQueue.push_back(Request{connection, *data, oneShot});
    // Set under the same mutex under which HandleSubs clears it, so a request pushed just as the
    // queue runs empty is not overlooked.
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

// Marks items only. Their values leave with a later GenIssues; the flush sends what was already
// waiting in the packet.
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
    // The request goes to each node of the chosen list, and the nodes check kind and connection
    // themselves. A node left without items stays in the list until it is cancelled.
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
        // One erase is enough, since handle reuses a matching node and doesn't add a second one to
        // the list. The iterator is invalid after it, hence the return.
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

// Must be called after a walk over the nodes and not from within it: the failure is found inside a
// node's update, and removing it there would destroy the node that is still running.
void CIssueMgr::removeFailedConnection() {
    if (!mFailedConnection) return;
    removeConnection(mParked, mFailedConnection);
    removeConnection(mActive, mFailedConnection);
    mFailedConnection = nullptr;
}

std::unique_ptr<CSubNode> CIssueMgr::makeNode(const Request& request) {
    // Stays null for a kind other than 3 (parameters) or 4 (lists), and when the allocation fails.
    std::unique_ptr<CSubNode> node;
    if (request.data.mTag3 == 3)
        node.reset(new (std::nothrow) CParamSubNode(request.connection, request.data));
    else if (request.data.mTag3 == 4)
        node.reset(new (std::nothrow) CListSubNode(request.connection, request.data));
    if (node) node->attach(this, mAccess, request.data.mControlPoint);
    return node;
}

void CIssueMgr::count(int accepted) {
    // A request that got nothing accepted counts as 0, so it lowers the minimum to 0 and pulls the
    // average down.
    const uint32_t n = accepted > 0 ? static_cast<uint32_t>(accepted) : 0;
    ++mRequestsHandled;
    mSubscriptionsRequested += n;
    if (n > mMostPerRequest.load()) mMostPerRequest = n;
    if (n < mFewestPerRequest.load()) mFewestPerRequest = n;
}

void CIssueMgr::handle(Request& request) {
    int accepted = 0;
    if (request.oneShot) {
        // A one-shot node never enters a list. It answers once and is destroyed at the end of this
        // block.
        std::unique_ptr<CSubNode> node = makeNode(request);
        if (node) {
            accepted = node->subscribe(request.data);
            // The node is private to this call, but the packet and the failed connection that
            // update touches are shared with GenIssues.
            CSyncGuard guard(mListMutex, INFINITE);
            // The flush sends the answer now and doesn't leave it for the next cycle. After a
            // write error the packet is already empty.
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
                // Taken before the move, which leaves made empty.
                node = made.get();
                list.push_back(std::move(made));
            }
        } else if (request.data.mRequestKind != 3) {
            // Any request kind but 3 replaces what the node had. Kind 3 keeps the items and adds
            // to them.
            node->clearItems();
        }
        if (node) accepted = node->subscribe(request.data);
    }
    count(accepted);
}

void CIssueMgr::HandleSubs() {
    // Spares the idle cycle the mutex, which both suites' managers share.
    if (!mQueued.load()) return;
    for (;;) {
        Request request{nullptr, CpiSubscriptionData(), false};
        {
            // Held just long enough to take one request. handle runs without it, so threads that
            // queue requests don't wait for object lookups or network writes, and the two mutexes
            // are never held together here.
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

// Updates the active nodes only; parked ones send nothing from here. After a write error the
// remaining nodes wait for the next cycle.
void CIssueMgr::GenIssues() {
    CSyncGuard guard(mListMutex, INFINITE);
    bool reachedEnd = true;
    for (auto& node : mActive) {
        if (node->update() == kWriteError) {
            reachedEnd = false;
            break;
        }
    }
    // The last packet is usually only partly filled, and nothing else would send it in this cycle.
    // This write can fail too, so the removal comes after it.
    if (reachedEnd) flushPacket();
    removeFailedConnection();
}

// The caller must hold mListMutex. The result tells how the previous packet fared, not this
// message: with kShortWrite the new bytes are still stored, with kWriteError they are not.
int CIssueMgr::addToPacket(const uint8_t* bytes, int length, CRDPConn* connection) {
    if (!bytes || length <= 0 || length > kPacketSize) return 0;
    int result = 0;
    // A packet holds bytes for one connection only. If kPacketSize were 1000 and 900 bytes were
    // waiting, a message of 150 would send the 900 first and begin the next packet.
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
    // Bytes without a connection count as a write error, but then there is no connection to
    // remove.
    const int written = connection ? connection->write(mPacket, mFill) : -1;
    int result = 0;
    if (written == -1) {
        result = kWriteError;
        mFailedConnection = connection;
    } else if (written != mFill) {
        // The bytes are lost: every parameter and list of that connection
        // is sent again next cycle rather than counted as sent. Only its
        // own nodes: a list node forces every item it has.
        result = kShortWrite;
        // Often reached from inside a node's update while mActive is being walked. Setting flags
        // there is fine, but adding or removing nodes would break that walk.
        for (NodeList* list : {&mActive, &mParked})
            for (auto& node : *list)
                if (node->getConnection() == connection) node->forceIssue(connection);
    }
    // Emptied after a failure as well, so the same bytes are not tried again and the next message
    // finds a free packet.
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

// The list keeps ownership. The pointer ends with the node, which any cancel of its subscription
// or connection destroys.
CSubNode* CIssueMgr::findNode(uint16_t selector, CRDPConn* connection, const CpiSubscriptionData& request) {
    CSyncGuard guard(mListMutex, INFINITE);
    for (auto& node : listFor(selector))
        if (node->matches(connection, request)) return node.get();
    return nullptr;
}

void CIssueMgr::printStatistics() {
    // Read once, so that the printed totals and the average agree: 10 subscriptions over 4
    // requests give 2.5. With no request handled the average is 0 and not a division by zero.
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
    // The thread uses this class's members, so it has to end here, before they are destroyed and
    // the base destructor runs.
    if (isRunning()) stopAndWait();
}

int CIssueMgrTask::getRefreshCounter() { return sRefreshCounter.load(); }

void CIssueMgrTask::cycle() {
    mCycleDone = true;
    // Timed apart from the timer lock, which report takes on its own thread.
    CStopwatch scan, subs, issues;
    scan.start();
    CSourceAliases::refreshChangedSources();
    scan.stop();
    // fetch_add returns the value before the addition, so the 1 is added again to get the count
    // that includes this cycle.
    if (sRefreshCounter.fetch_add(1) + 1 >= kRefreshCycles) {
        sRefreshCounter = 0;
        ResourceMgr* router = ResourceMgr::instance();
        if (CSuiteProfile* profile = router ? router->getSuiteProfile(mSuite) : nullptr)
            profile->getResourceAllocator().updateAuxTransServices();
    }
    // Requests are handled before issues are made, so a new subscription gets its first values in
    // the same cycle.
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
    // The whole set is copied, so the parts that report prints belong to the one longest cycle and
    // are not maxima from different cycles.
    if (mMax[kCycle].getElapsed() < mCurrent[kCycle].getElapsed())
        for (int i = 0; i < kNumTimers; ++i) mMax[i] = mCurrent[i];
}

void CIssueMgrTask::run() {
    confirmStart();
    for (;;) {
        {
            std::lock_guard<std::mutex> g(mTimerLock);
            for (CStopwatch& timer : mCurrent) timer.clear();
            // The cycle time includes the sleep, so a wait that overruns shows up as a slow cycle.
            mCurrent[kCycle].start();
            mCurrent[kSleep].start();
        }
        // The wake event is signalled only by a stop request.
        const bool woken = mWakeEvent.wait(getRunWait());
        {
            std::lock_guard<std::mutex> g(mTimerLock);
            mCurrent[kSleep].stop();
        }
        // A timeout is the normal case and leads to a cycle. A stop request leaves at once,
        // without a last one.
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
        // Zero means that no cycle was kept since the start or the last report, which resets the
        // maxima.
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
                // Names the part that took longest: with 50 for sleep, 20 for HandleSubs and 10
                // for GenIssues, the Sleep line is printed.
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
    // Called without the timer lock, because it waits for the list mutex that the task holds
    // during a whole GenIssues. The task's timing isn't held up meanwhile.
    if (mManager) mManager->printStatistics();
    std::lock_guard<std::mutex> g(mTimerLock);
    for (CStopwatch& timer : mMax) timer = CStopwatch(0);
    std::fflush(stdout);
}

// Returns true on each way out: no console, a failed read or the exit key. Other keys show the
// menu again. The switch is global, so it applies to the managers of both suites.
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
