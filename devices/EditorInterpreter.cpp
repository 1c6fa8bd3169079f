/*
 * Takes the frame messages for a suite's edit controller, registering the device and passing
 * serial channel actions to the channel hold.
 */
#include "devices/EditorInterpreter.h"

CEditorInterpreter::CEditorInterpreter(CFrFeatureMasterEMem*, const CDeviceID& did, const CFrameID& fid, ObjMapBase*,
                                       int)
    : CFrFeatureBase(did, fid) {
    mName = "CEditorInterpreter";
}

CEditorInterpreter::~CEditorInterpreter() = default;

uint32_t CEditorInterpreter::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CEditorInterpreter::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    // A custom message whose action is not a channel action falls through to the unsupported
    // report, like any other op type.
    if (msg.mOpType == kIOCOpTypeOpActionCustom && CSerialChannelHold::isChannelAction(msg.mCustomAction))
        return mChannel.apply(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
