/*
 * Handles the frame messages of CCue: deliver() gives a message to routeFrameMsg with a callback
 * into processMsg(), which accepts registration and answers any other operation type with the
 * result of the unsupported-operation report.
 */
#include "machinecontrol/SuiteMachineControl.h"


namespace {

// Registration only; every other operation is refused with its text.
uint32_t registrationOnly(CFrFeatureBase& self, CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, self.getTierDepth(), self.getName(), nullptr, 0, [&self](CFrameMsg& m) {
        return self.processMsg(m);
    });
}

}  // namespace

CCue::CCue(const CDeviceID& did, const CFrameID& fid) : CFrFeatureBase(did, fid) { mName = "CCue"; }

uint32_t CCue::deliver(CFrameMsg& msg) { return registrationOnly(*this, msg); }

uint32_t CCue::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
