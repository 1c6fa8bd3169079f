#include "devices/RemoteAuxCtrl.h"

CRemoteAuxCtrl::CRemoteAuxCtrl(const CDeviceID& did, const CFrameID& fid, CSystemConfig*)
    : CFrFeatureBase(did, fid) {
    mName = "CRemoteAuxCtrl";
}

CRemoteAuxCtrl::~CRemoteAuxCtrl() = default;

uint32_t CRemoteAuxCtrl::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CRemoteAuxCtrl::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
