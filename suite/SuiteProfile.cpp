#include "suite/SuiteProfile.h"

CSuiteProfile::CSuiteProfile(CFrFeatureMasterEMem*, CFrFeatureMacroMgr*, const CDeviceID& did, const CFrameID& fid, int)
    : CFrFeatureBase(did, fid) {
    mName = "CSuiteProfile";
}

CSuiteProfile::~CSuiteProfile() = default;

uint32_t CSuiteProfile::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CSuiteProfile::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
