#include "features/me/FrFeatureME.h"

#include <cstdio>
#include <string>

namespace {

std::string mutexName(const CDeviceID& did) {
    char name[32];
    std::snprintf(name, sizeof name, "MEMutex%x", did.getIDValue());
    return name;
}

}  // namespace

CFrFeatureME::CFrFeatureME(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid), mMutex(false, mutexName(did).c_str()) {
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
