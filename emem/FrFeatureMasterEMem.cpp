#include "emem/FrFeatureMasterEMem.h"

CFrFeatureMasterEMem::CFrFeatureMasterEMem(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid) {
    mName = "CFrFeatureMasterEMem";
}

CFrFeatureMasterEMem::~CFrFeatureMasterEMem() = default;

uint32_t CFrFeatureMasterEMem::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureMasterEMem::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
