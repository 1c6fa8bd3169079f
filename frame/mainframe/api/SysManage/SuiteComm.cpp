#include "frame/mainframe/api/SysManage/SuiteComm.h"

#include <iostream>
#include <new>

#include "transitions/FrFeatureMacroMgr.h"

// The macro manager answers to kDIDMacroMgr of the hub's suite.
CSuiteComm::CSuiteComm(const CDeviceID& did, const CFrameID& fid, ResourceMgr*, CSystemConfig*)
    : CFrFeatureBase(did, fid),
      mMacroMgr(new (std::nothrow) CFrFeatureMacroMgr(CDeviceID(kDIDMacroMgr, 0, (did.getIDValue() >> 8) & 0xF, 0),
                                                      CFrameID(fid, 1))) {
    mName = "CSuiteComm";
}

CSuiteComm::~CSuiteComm() { delete mMacroMgr; }

uint32_t CSuiteComm::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CSuiteComm::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType == kIOCOpTypeAbortFileOps) {
        mAbortRequested.store(true);
        return kIOCSuccess;
    }
    if (msg.mOpType == kIOCOpTypeOpActionCustom && (msg.mCustomAction == 1 || msg.mCustomAction == 2)) {
        ++mFileOffers;
        msg.mArg[0] = 0;
        msg.mArgType = 6;
        return kIOCSuccess;
    }
    return framemsg::reportUnsupportedOpType(getName());
}

bool CSuiteComm::startIssueManagerTask() { return false; }
