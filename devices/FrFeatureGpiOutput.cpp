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
    if (msg.mOpType == kIOCOpTypeSuiteAssignment) {
        mSuite = msg.mArg[0] == 1 ? 2 : 1;
        return kIOCSuccess;
    }
    if (msg.mOpType == kIOCOpTypeLogicalDIDAssigned) {
        mSuite = 0;
        return kIOCSuccess;
    }
    return framemsg::reportUnsupportedOpType(getName());
}
