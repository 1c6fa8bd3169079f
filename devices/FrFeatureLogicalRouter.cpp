#include "devices/FrFeatureLogicalRouter.h"

#include <new>

namespace {

CFrFeatureLogicalRouter* sRouter = nullptr;

}  // namespace

CFrFeatureLogicalRouter* CFrFeatureLogicalRouter::createInstance(const CDeviceID& did, CSystemConfig* config,
                                                                 const CFrameID& fid) {
    if (!sRouter) sRouter = new (std::nothrow) CFrFeatureLogicalRouter(did, config, fid);
    return sRouter;
}

CFrFeatureLogicalRouter* CFrFeatureLogicalRouter::instance() { return sRouter; }

void CFrFeatureLogicalRouter::destroyInstance() {
    delete sRouter;
    sRouter = nullptr;
}

CFrFeatureLogicalRouter::CFrFeatureLogicalRouter(const CDeviceID& did, CSystemConfig*, const CFrameID& fid)
    : CFrFeatureBase(did, fid) {
    mName = "CFrFeatureLogicalRouter";
}

CFrFeatureLogicalRouter::~CFrFeatureLogicalRouter() = default;

uint32_t CFrFeatureLogicalRouter::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureLogicalRouter::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
