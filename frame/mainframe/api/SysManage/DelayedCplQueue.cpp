/*
 * Holds panel sets back and sends them on later as set-parameter messages. Callers add copies with
 * push under the mutex. Then process takes the whole batch in one swap and hands each set to the
 * router without holding that mutex, so a delivery may queue further sets. The pop method takes
 * single sets out by the same oldest-first order. A set that fails in process is printed and
 * dropped, not queued again.
 */
#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"

#include <cstdio>

#include "frame/mainframe/api/SysManage/SysDirectory.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"

CDelayedCplQueue::CDelayedCplQueue(CSysDirectory* directory)
    : mDirectory(directory), mMutex(false, "CplDelayedQueueMutex") {
    if (!mMutex.getHandle()) {
        std::printf("ERROR: CDelayedCplQueue mutex creation failed\n");
        std::fflush(stdout);
    }
    mQueue.reserve(kCapacity);
    mWork.reserve(kCapacity);
}

CDelayedCplQueue::~CDelayedCplQueue() {
    CSyncGuard guard(mMutex, INFINITE);
    mQueue.clear();
}

bool CDelayedCplQueue::push(const CPISetData& set) {
    {
        // The inner block gives the mutex back before the refusal is printed, so slow console
        // output does not hold up other users of the queue.
        CSyncGuard guard(mMutex, INFINITE);
        if (mQueue.size() < kCapacity) {
            mQueue.push_back(set);
            return true;
        }
    }
    std::printf("ERROR: delayed CPL queue is full: set of %x, %u, %u refused\n", set.getDeviceID().getIDValue(),
                set.getPID(), set.mControlPoint);
    std::fflush(stdout);
    return false;
}

bool CDelayedCplQueue::pop(CPISetData& set) {
    CSyncGuard guard(mMutex, INFINITE);
    if (mQueue.empty()) return false;
    set = mQueue.front();
    mQueue.erase(mQueue.begin());
    return true;
}

size_t CDelayedCplQueue::size() {
    CSyncGuard guard(mMutex, INFINITE);
    return mQueue.size();
}

void CDelayedCplQueue::process() {
    // What is queued while the drain runs goes into the emptied queue and
    // waits a field.
    {
        CSyncGuard guard(mMutex, INFINITE);
        if (mQueue.empty()) return;
        // mWork is empty here because each drain ends by clearing it, and clearing a vector keeps
        // its storage. The swap therefore leaves mQueue empty with its reserved room intact.
        mWork.swap(mQueue);
    }
    ResourceMgr* router = ResourceMgr::instance();
    for (CPISetData& set : mWork) {
        mMsg.reset();
        mMsg.mOpType = kIOCOpTypeSetParam;
        mMsg.mDataType = kMsgDataSetData;
        mMsg.mSetData = &set;
        mMsg.mPID = set.getPID();
        mMsg.mTargetDID = set.getDeviceID();
        mMsg.mLogicalSenderDID = CDeviceID(kDIDNoneValue);
        if (set.hasView()) {
            // A panel's access that went since is not replayed.
            if (!mDirectory || !mDirectory->isViewCurrent(set.mViewCPID, set.mViewDesignator)) continue;
            mMsg.mCPID = set.mViewCPID;
        } else {
            mMsg.mCPID = static_cast<int16_t>(set.mControlPoint);
            mMsg.mResolveTarget = 1;
        }
        // Without a router the set counts as not resolved, so it is reported below like any other
        // failed delivery.
        const uint32_t result = router ? router->deliver(mMsg) : kIOCTargetNotResolved;
        if (result != kIOCSuccess) {
            std::printf("Delayed CPL Set of %x, %u, %u failed: %u\n", set.getDeviceID().getIDValue(), set.getPID(),
                        set.mControlPoint, result);
            std::fflush(stdout);
        }
    }
    mWork.clear();
}
