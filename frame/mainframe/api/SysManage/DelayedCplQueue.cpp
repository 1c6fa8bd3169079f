#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"

#include <cstdio>

#include "frame/mainframe/api/SysManage/ResourceMgr.h"

CDelayedCplQueue::CDelayedCplQueue() : mMutex(false, "CplDelayedQueueMutex") {
    if (!mMutex.getHandle()) {
        std::printf("ERROR: CDelayedCplQueue mutex creation failed\n");
        std::fflush(stdout);
    }
}

CDelayedCplQueue::~CDelayedCplQueue() {
    CSyncGuard guard(mMutex, INFINITE);
    mQueue.clear();
}

bool CDelayedCplQueue::push(const CPISetData& set) {
    {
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
    mQueue.pop_front();
    return true;
}

size_t CDelayedCplQueue::size() {
    CSyncGuard guard(mMutex, INFINITE);
    return mQueue.size();
}

void CDelayedCplQueue::process() {
    // The count is read once: what is queued meanwhile waits a field.
    const size_t count = size();
    ResourceMgr* router = ResourceMgr::instance();
    for (size_t i = 0; i < count && pop(mWork); ++i) {
        mMsg.reset();
        mMsg.mOpType = kIOCOpTypeSetParam;
        mMsg.mDataType = kMsgDataSetData;
        mMsg.mSetData = &mWork;
        mMsg.mPID = mWork.getPID();
        mMsg.mTargetDID = mWork.getDeviceID();
        mMsg.mLogicalSenderDID = CDeviceID(kDIDNoneValue);
        mMsg.mCPID = static_cast<int16_t>(mWork.mControlPoint);
        mMsg.mResolveTarget = 1;
        const uint32_t result = router ? router->deliver(mMsg) : kIOCTargetNotResolved;
        if (result != kIOCSuccess) {
            std::printf("Delayed CPL Set of %x, %u, %u failed: %u\n", mWork.getDeviceID().getIDValue(), mWork.getPID(),
                        mWork.mControlPoint, result);
            std::fflush(stdout);
        }
    }
}
