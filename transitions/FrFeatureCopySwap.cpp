#include "transitions/FrFeatureCopySwap.h"

CFrFeatureCopySwap::CFrFeatureCopySwap(const CDeviceID& did, const CFrameID& fid, CFrFeatureMasterEMem*, ResourceMgr*,
                                       int suite)
    : CFrFeatureBase(did, fid), mSuite(suite) {
    mName = "CFrFeatureCopySwap";
}

CFrFeatureCopySwap::~CFrFeatureCopySwap() = default;

uint32_t CFrFeatureCopySwap::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureCopySwap::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
