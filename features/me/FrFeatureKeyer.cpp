#include "features/me/FrFeatureKeyer.h"

#include "api/cpi/PIDs.h"
#include "config/Sources.h"
#include "config/SystemConfig.h"

// ---- CFrFeatureKeyer ----

CFrFeatureKeyer::CFrFeatureKeyer(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid), mTEAssigned(kPIDTEAssigned, false, false), mBusLink(did) {
    mName = "CFrFeatureKeyer";
}

uint32_t CFrFeatureKeyer::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureKeyer::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

uint16_t CFrFeatureKeyer::getVideoInput(CSystemConfig* config) {
    return config ? config->getSource(mFillSource)->getVideoInput(config) : 0;
}

uint16_t CFrFeatureKeyer::getKeyInput(CSystemConfig* config) {
    return config ? config->getSource(mKeySource)->getKeyInput(config) : 0;
}

// ---- CFrFeatureBkgd ----

CFrFeatureBkgd::CFrFeatureBkgd(const CDeviceID& did, const CFrameID& fid) : CFrFeatureBase(did, fid), mBusLink(did) {
    mName = "CFrFeatureBkgd";
}

uint32_t CFrFeatureBkgd::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureBkgd::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

uint16_t CFrFeatureBkgd::getVideoInput(CSystemConfig* config) {
    return config ? config->getSource(mSource)->getVideoInput(config) : 0;
}

uint16_t CFrFeatureBkgd::getKeyInput(CSystemConfig* config) {
    return config ? config->getSource(mSource)->getKeyInput(config) : 0;
}
