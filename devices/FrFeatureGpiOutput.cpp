#include "devices/FrFeatureGpiOutput.h"

CFrFeatureGpiOutput::CFrFeatureGpiOutput(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid) {
    mName = "CFrFeatureGpiOutput";
}

CFrFeatureGpiOutput::~CFrFeatureGpiOutput() = default;

uint32_t CFrFeatureGpiOutput::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureGpiOutput::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
