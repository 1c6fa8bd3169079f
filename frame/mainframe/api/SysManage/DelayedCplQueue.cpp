#include "frame/mainframe/api/SysManage/DelayedCplQueue.h"

#include <iostream>

#include "api/cpi/FrameMsg.h"
#include "frame/mainframe/api/SysManage/ResourceMgr.h"

CDelayedCplQueue::CDelayedCplQueue() : mMutex(false, "CplDelayedQueueMutex") {
    mQueue.reserve(kCapacity);
    mWork.reserve(kCapacity);
}

bool CDelayedCplQueue::push(const CPISetData& set) {
    CSyncGuard guard(mMutex, INFINITE);
    if (mQueue.size() >= kCapacity) return false;
    mQueue.push_back(set);
    return true;
}

size_t CDelayedCplQueue::size() {
    CSyncGuard guard(mMutex, INFINITE);
    return mQueue.size();
}

void CDelayedCplQueue::process() {
    {
        CSyncGuard guard(mMutex, INFINITE);
        if (mQueue.empty()) return;
        mWork.swap(mQueue);
    }
    ResourceMgr* router = ResourceMgr::instance();
    for (CPISetData& set : mWork) {
        CFrameMsg msg;
        msg.mOpType = kIOCOpTypeSetParam;
        msg.mDataType = kMsgDataSetData;
        msg.mSetData = &set;
        msg.mPID = set.getPID();
        msg.mTargetDID = set.getDeviceID();
        msg.mResolveTarget = 1;
        const uint32_t result = router ? router->deliver(msg) : kIOCTargetNotResolved;
        if (result != kIOCSuccess)
            std::cout << "Delayed CPL Set of " << set.getPID() << " failed: " << getIOCResultName(result) << std::endl;
    }
    mWork.clear();
}
