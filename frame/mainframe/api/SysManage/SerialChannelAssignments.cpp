#include "frame/mainframe/api/SysManage/SerialChannelAssignments.h"

CSerialChannelAssignments::CSerialChannelAssignments(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid) {
    mName = "CSerialChannelAssignments";
}

CSerialChannelAssignments::~CSerialChannelAssignments() = default;

uint32_t CSerialChannelAssignments::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CSerialChannelAssignments::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
