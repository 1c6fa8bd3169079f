#include "transitions/FrFeatureMacroMgr.h"

CFrFeatureMacroMgr::CFrFeatureMacroMgr(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid) {
    mName = "CFrFeatureMacroMgr";
}

CFrFeatureMacroMgr::~CFrFeatureMacroMgr() = default;

uint32_t CFrFeatureMacroMgr::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureMacroMgr::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
