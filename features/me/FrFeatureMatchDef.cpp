#include "features/me/FrFeatureMatchDef.h"

CFrFeatureMatchDef::CFrFeatureMatchDef(const CDeviceID& did, const CFrameID& fid, CMatchDefSource* source)
    : CFrFeatureBase(did, fid), mSource(source) {
    mName = "CFrFeatureMatchDef";
}

CFrFeatureMatchDef::~CFrFeatureMatchDef() = default;

uint32_t CFrFeatureMatchDef::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureMatchDef::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
