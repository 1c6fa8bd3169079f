#include "stillstore/CacheManager.h"

CacheManager::CacheManager(const CDeviceID& did, const CFrameID& fid) : CFrFeatureBase(did, fid) {
    mName = "CacheManager";
}

uint32_t CacheManager::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CacheManager::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType == kIOCOpTypeIOCReadySet) return framemsg::kIOCReadyIgnored;
    return framemsg::reportUnsupportedOpType(getName());
}
