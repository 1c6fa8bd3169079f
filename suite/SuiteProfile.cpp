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
    // The link of bus number value 1 (none for 1000) as an object pointer.
    if (msg.mOpType == kIOCOpTypeOpActionCustom && msg.mCustomAction == CBusLinking::kActionGetBusLink) {
        const CBusLinkInterface* link = mBusLinking.getBusLink(static_cast<int32_t>(msg.mArg[0]));
        msg.mReturnData = const_cast<CBusLinkInterface*>(link);
        msg.mReturnType = CBusLinking::kTypeObjectPointer;
        return kIOCSuccess;
    }
    return framemsg::reportUnsupportedOpType(getName());
}

bool CSuiteProfile::setResourceDesired(const CDeviceID& did, bool desired) {
    for (DesiredResource& entry : mDesired) {
        if (!(entry.did == did)) continue;
        entry.desired = desired;
        return true;
    }
    return false;
}
