// The steps of the in-tree machine tests: a configuration parameter of a
// machine set through the system configuration, and a machine held by
// panel manager 0 of suite 0 and selected onto one of its mappers.
#pragma once

#include <cstdint>
#include <functional>

#include "api/cpi/FrameMsg.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "nv/PISetData.h"
#include "tests/support/TestSupport.h"

namespace machinetree {

constexpr uint32_t configDID(uint32_t n) { return (64u << 24) | (n << 4) | 8u; }

inline void configure(CSysResourceMgr& root, uint16_t machine, uint16_t pid,
                      const std::function<void(CPISetData&)>& fill) {
    CPISetData data(pid, configDID(machine), kSetCmdAbs, true);
    fill(data);
    data.mControlPoint = 1;
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSetParam;
    msg.mTargetDID = CDeviceID(configDID(machine));
    msg.mSetData = &data;
    msg.mDataType = kMsgDataSetData;
    testsupport::StdoutCapture quiet;
    root.getSystemConfig()->processMsg(msg);
}

// The mapper showing the machine, or null when the selection failed.
inline CMachineControlMapper* holdOnMapper(CSysResourceMgr& root, uint16_t machine, int mapper) {
    CMachineControlPanelManager& manager = *root.getSuiteComm(0)->getPanelManager(0);
    CFrameMsg acquire;
    acquire.mOpType = kIOCOpTypeOpActionCustom;
    acquire.mCustomAction = 3;
    acquire.mArg[1] = machine;
    acquire.mArgType = 1;
    acquire.mCustomData = root.getSrcMachinePool()->getMachine(machine);
    acquire.mCustomDataType = CFrFeatureSrcMachinePool::kTypeObjectPointer;
    testsupport::StdoutCapture quiet;
    manager.processMsg(acquire);
    if (!manager.selectDevice(machine, mapper)) return nullptr;
    return manager.getMapper(mapper);
}

}  // namespace machinetree
