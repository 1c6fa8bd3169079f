#include "features/me/FrFeatureME.h"

CFrFeatureME::CFrFeatureME(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid) {
    mName = "CFrFeatureME";
}

CFrFeatureME::~CFrFeatureME() = default;

uint32_t CFrFeatureME::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureME::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
