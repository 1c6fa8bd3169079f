#include "machinecontrol/SuiteMachineControl.h"

#include "api/cpi/PIDs.h"
#include "api/cpi/ParamTypes.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"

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

CMachineControlPanelManager::CMachineControlPanelManager(const CDeviceID& did, const CFrameID& fid, CSystemConfig*)
    : CFrFeatureBase(did, fid) {
    mName = "CMachineControlPanelManager";
}

void CMachineControlPanelManager::setMachineHeld(uint16_t machine, bool held) {
    if (machine < 1 || machine > 38) return;
    const uint64_t bit = uint64_t(1) << machine;
    if (held)
        mHeld.fetch_or(bit);
    else
        mHeld.fetch_and(~bit);
}

bool CMachineControlPanelManager::isMachineHeld(uint16_t machine) const {
    return machine >= 1 && machine <= 38 && ((mHeld.load() >> machine) & 1u) != 0;
}

bool CMachineControlPanelManager::isGangEnabled(uint16_t machine) const {
    if (!isMachineHeld(machine)) return false;
    CLogicalSrcMachine* logical = mMachines[machine].load();
    CLogicalChannelControl* channel = logical ? logical->getChannel() : nullptr;
    auto* enable = channel ? dynamic_cast<CParamBool*>(channel->findParam(kPIDExtDevGangEnable)) : nullptr;
    return enable && enable->get();
}

void CMachineControlPanelManager::statusChanged(uint16_t pid, uint16_t machine) {
    mLastStatusPID.store(pid);
    mLastStatusMachine.store(machine);
    mStatusCount.fetch_add(1);
}

void CMachineControlPanelManager::machineControlModeChanged(uint16_t machine, uint16_t) {
    statusChanged(kPIDMachineControlMode, machine);
}

void CMachineControlPanelManager::variablePlaySpeedChanged(uint16_t machine, float) {
    statusChanged(kPIDVariablePlaySpeed, machine);
}

void CMachineControlPanelManager::shuttlePlaySpeedChanged(uint16_t machine, float) {
    statusChanged(kPIDShuttlePlaySpeed, machine);
}

void CMachineControlPanelManager::recordEnableChanged(uint16_t machine, bool) {
    statusChanged(kPIDRecordEnable, machine);
}

void CMachineControlPanelManager::recordCapableChanged(uint16_t machine, bool) {
    statusChanged(kPIDRecordCapable, machine);
}

void CMachineControlPanelManager::currentFolderChanged(uint16_t machine, const std::string&) {
    statusChanged(kPIDCurrentFolder, machine);
}

uint32_t CMachineControlPanelManager::deliver(CFrameMsg& msg) { return registrationOnly(*this, msg); }

uint32_t CMachineControlPanelManager::processMsg(CFrameMsg& msg) {
    if (msg.mOpType == kIOCOpTypeRegister) return processRegister(msg);
    // Whether logical machine n is in the manager's table.
    if (msg.mOpType == kIOCOpTypeOpActionCustom && msg.mCustomAction == 26) {
        const uint32_t machine = msg.mArg[0];
        msg.mArg[1] = machine >= 1 && machine <= 38 && ((mHeld.load() >> machine) & 1u) != 0 ? 1u : 0u;
        msg.mArgType = kMsgArgTypeBool;
        return kIOCSuccess;
    }
    // A control point acquired (3, the machine in the object pointer) or
    // released (4) logical machine n (second value).
    if (msg.mOpType == kIOCOpTypeOpActionCustom && (msg.mCustomAction == 3 || msg.mCustomAction == 4)) {
        const uint32_t machine = msg.mArg[1];
        if (machine < 1 || machine > 38) return kIOCFail;
        const bool acquired = msg.mCustomAction == 3;
        auto* logical = acquired && msg.mCustomDataType == CFrFeatureSrcMachinePool::kTypeObjectPointer
                            ? static_cast<CLogicalSrcMachine*>(msg.mCustomData)
                            : nullptr;
        if (acquired && !logical) return kIOCFail;
        setMachineHeld(uint16_t(machine), acquired);
        if (logical) {
            mMachines[machine].store(logical);
            logical->setPanelManager(this);
        } else if (CLogicalSrcMachine* held = mMachines[machine].exchange(nullptr)) {
            if (held->getPanelManager() == this) held->setPanelManager(nullptr);
        }
        return kIOCSuccess;
    }
    // Machine control's other actions (machine selection, bus queries) have
    // no machine control to serve them yet: refused quietly.
    if (msg.mOpType == kIOCOpTypeOpActionCustom) return kIOCOpTypeNotSupported;
    return framemsg::reportUnsupportedOpType(getName());
}
