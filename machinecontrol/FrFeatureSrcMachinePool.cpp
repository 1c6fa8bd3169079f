#include "machinecontrol/FrFeatureSrcMachinePool.h"

CFrFeatureSrcMachinePool::CFrFeatureSrcMachinePool(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid) {
    mName = "CFrFeatureSrcMachinePool";
}

CFrFeatureSrcMachinePool::~CFrFeatureSrcMachinePool() = default;

uint32_t CFrFeatureSrcMachinePool::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureSrcMachinePool::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
