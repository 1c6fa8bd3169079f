/*
 * Accepts registration messages and owns a task whose thread waits until it is told to stop.
 */
#include "devices/RemoteAuxCtrl.h"

CRemoteAuxCtrl::CRemoteAuxCtrl(const CDeviceID& did, const CFrameID& fid, CSystemConfig*)
    : CFrFeatureBase(did, fid) {
    mName = "CRemoteAuxCtrl";
}

CRemoteAuxCtrl::~CRemoteAuxCtrl() = default;

CRemoteAuxCtrl::CRemoteAuxIOTask::CRemoteAuxIOTask()
    : CTask(kTaskNames[kTaskRemoteAuxIO], kTaskPriorities[4], 0, kThreadStackSize, 1000, 5000, 5000) {}

// The thread has ended before the task goes.
CRemoteAuxCtrl::CRemoteAuxIOTask::~CRemoteAuxIOTask() {
    if (!isRunning()) return;
    // Set before the stop request so that the loop in run sees it at its next check. The thread
    // must end here, while mQuit and the task still exist.
    mQuit = true;
    stopAndWait();
    while (isRunning()) Sleep(1);
}

void CRemoteAuxCtrl::CRemoteAuxIOTask::run() {
    // Start is confirmed before the loop and stop after it; either flag ends the loop.
    confirmStart();
    while (!mQuit && !mStopHandshake.load()) mWakeEvent.wait(mRunWait);
    confirmStop();
}

uint32_t CRemoteAuxCtrl::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CRemoteAuxCtrl::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    return framemsg::reportUnsupportedOpType(getName());
}
