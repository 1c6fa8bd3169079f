#include "frame/mainframe/api/SysManage/AuxBusSuiteGroup.h"

CAuxBusSuiteGroup::CAuxBusSuiteGroup(const CDeviceID& did, const CFrameID& fid, int suite)
    : CFrFeatureBase(did, fid), mSuite(suite) {
    mName = "CAuxBusSuiteGroup";
}

CAuxBusSuiteGroup::~CAuxBusSuiteGroup() = default;

uint32_t CAuxBusSuiteGroup::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CAuxBusSuiteGroup::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
