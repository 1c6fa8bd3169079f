#include "devices/FrameTallyMgr.h"

CFrameTallyMgr::CFrameTallyMgr(const CDeviceID& did, const CFrameID& fid, CSysResourceMgr*,
                               CFrFeatureImageStoreChannelPair*)
    : CFrFeatureBase(did, fid) {
    mName = "CFrameTallyMgr";
}

CFrameTallyMgr::~CFrameTallyMgr() = default;

uint32_t CFrameTallyMgr::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrameTallyMgr::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
