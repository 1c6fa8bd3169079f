#include "stillstore/FileOpsManager.h"

#include <iostream>

#include "frame/mainframe/api/SysManage/SysResourceMgr.h"

CFileOpsManager::CFileOpsManager(const CDeviceID& did, const CFrameID& fid, CSysResourceMgr* resourceMgr)
    : CFrFeatureBase(did, fid), mResourceMgr(resourceMgr) {
    mName = "CFileOpsManager";
}

CFileOpsManager::~CFileOpsManager() = default;

uint32_t CFileOpsManager::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFileOpsManager::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

uint32_t CFileOpsManager::abortFileKind(uint32_t fileKind, uint32_t suite) {
    mLastAbort.store((suite << 24) | (fileKind & 0xFFFFFFu));
    mAbortCount.fetch_add(1);
    return 0;
}

uint32_t CFileOpsManager::request(uint32_t number) {
    if (number < 1 || number > 5) return 1;
    mRequests[number].fetch_add(1);
    if (number == 3) return mNVLoadDone.load() ? 2 : 1;
    return 1;
}

void CFileOpsManager::runSwitcher() {
    mNVLoadDone.store(true);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeOpActionCustom;
    msg.mCustomAction = 125;
    msg.mSenderDID = mDID;
    // Addressed to the resource manager itself, which every position sees.
    msg.mTargetDID = CDeviceID(kDIDSystem, 7, 0, 0);
    const uint32_t result = mResourceMgr ? mResourceMgr->deliver(msg) : kIOCTargetNotResolved;
    if (result != kIOCSuccess)
        std::cout << "FATAL ERROR:CFileOpsManager::runSwitcher() deliver() failed with result " << result << std::endl;
}

bool FileOpsTask::start(CFileOpsManager* manager) {
    if (!manager) {
        std::cout << "ERROR:FileOpsTask failed to start" << std::endl;
        return false;
    }
    manager->runSwitcher();
    if (CSysResourceMgr* resourceMgr = manager->getResourceMgr()) resourceMgr->releaseConnectionSemaphore();
    return true;
}
