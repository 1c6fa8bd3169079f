#include "frame/mainframe/api/SysManage/RemAuxMappingPool.h"

CRemAuxMappingPool::CRemAuxMappingPool(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid) {
    mName = "CRemAuxMappingPool";
}

CRemAuxMappingPool::~CRemAuxMappingPool() = default;

uint32_t CRemAuxMappingPool::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CRemAuxMappingPool::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
