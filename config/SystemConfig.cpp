#include "config/SystemConfig.h"

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"

CDeviceID CSystemConfig::deviceID() { return CDeviceID(kDIDSystemConfig, 0, 0); }

CSystemConfig::CSystemConfig(const CFrameID& fid)
    : CFrFeatureContainer(deviceID(), fid), mFrameName(kPIDFrameName, false, "N/A") {
    mObjMap.registerObj(mDID, &mFrameName, this);
}

CSystemConfig::~CSystemConfig() { mObjMap.unregisterObj(kPIDFrameName, mDID); }

uint32_t CSystemConfig::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeSetParam) return setParamValue(msg);
    return framemsg::reportUnsupportedOpType("CSystemConfig");
}
