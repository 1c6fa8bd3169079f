#include "frame/mainframe/api/SysManage/FrFeatureSuiteState.h"

CFrFeatureSuiteState::CFrFeatureSuiteState(const CDeviceID& did, const CFrameID& fid) : CFrFeatureContainer(did, fid) {
    mName = "CFrFeatureSuiteState";
}

CFrFeatureSuiteState::~CFrFeatureSuiteState() = default;

uint32_t CFrFeatureSuiteState::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureSuiteState::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}

void CFrFeatureSuiteState::setStatusMessageForAll(const std::string& text, int64_t seconds) {
    mStatusText = text;
    mStatusSeconds = seconds;
}
