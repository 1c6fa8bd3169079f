#include "machinecontrol/FrFeatureSrcMachinePool.h"

#include <new>

// ---- logical machines ----

CLogicalSrcMachine::CLogicalSrcMachine(uint16_t machine, const CFrameID& poolFID)
    : CFrFeatureBase(CDeviceID(kDIDMachine, 2, machine, 0), CFrameID(poolFID, machine)) {
    mName = "CLogicalSrcMachine";
}

uint32_t CLogicalSrcMachine::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), nullptr, 0,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CLogicalSrcMachine::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType == kIOCOpTypeGetParamValue) return kIOCSuccess;
    if (msg.mOpType == kIOCOpTypeOpActionCustom && msg.mCustomAction >= 0 && msg.mCustomAction <= 2) {
        mConfiguration.store(msg.mCustomData);
        mLastValue.store((msg.mArg[1] & 0xFFu) != 0);
        mLastAction.store(msg.mCustomAction);
        mActions.fetch_add(1);
        return kIOCSuccess;
    }
    return kIOCOpTypeNotSupported;
}

// ---- pool ----

CFrFeatureSrcMachinePool::CFrFeatureSrcMachinePool(const CDeviceID& did, const CFrameID& fid)
    : CFrFeatureBase(did, fid) {
    mName = "CFrFeatureSrcMachinePool";
    for (uint16_t m = 1; m <= kNumMachines; ++m) {
        mMachines[m].reset(new (std::nothrow) CLogicalSrcMachine(m, mFrameID));
        mTiers[m] = mMachines[m].get();
    }
}

CFrFeatureSrcMachinePool::~CFrFeatureSrcMachinePool() = default;

uint32_t CFrFeatureSrcMachinePool::deliver(CFrameMsg& msg) {
    return routeFrameMsg<CIOCMailBox>(msg, getTierDepth(), getName(), mTiers, kNumMachines + 1,
                                      [this](CFrameMsg& m) { return processMsg(m); });
}

uint32_t CFrFeatureSrcMachinePool::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    if (msg.mOpType == kIOCOpTypeOpActionCustom && msg.mCustomAction == 0) {
        const uint16_t machine = uint16_t(msg.mArg[0]);
        if (machine >= 1 && machine <= kNumMachines) mMachineSource[machine].store(uint16_t(msg.mArg[1]));
        return kIOCSuccess;
    }
    return framemsg::reportUnsupportedOpType(getName());
}

uint16_t CFrFeatureSrcMachinePool::getMachineSource(uint16_t machine) const {
    return machine >= 1 && machine <= kNumMachines ? mMachineSource[machine].load() : 0;
}

CLogicalSrcMachine* CFrFeatureSrcMachinePool::getMachine(uint16_t machine) const {
    return machine >= 1 && machine <= kNumMachines ? mMachines[machine].get() : nullptr;
}
