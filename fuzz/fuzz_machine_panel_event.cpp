// Any panel events to a machine's channel over its suite's queue, and to
// the panel manager that holds the machine and its mapper that shows it:
// records of a little-endian event id, a length byte and that many data
// bytes. After each event the queue holds only machine commands for the
// channel's own machine (or the no-device event for none), the channel's
// parameters are in their ranges and the manager holds that machine alone.
#include <cstdint>
#include <cstring>

#include "fuzz/QuietReports.h"
#include "fuzz/TempDrive.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/panel/MachineControlMapper.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "machinecontrol/SuiteMachineControl.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "nv/PIEventData.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"

namespace {

constexpr uint16_t kMachine = 33;

struct Frame {
    CSysResourceMgr* root = nullptr;
    CMachineControlPanelManager* manager = nullptr;
    CRecordingMachine physical;
};

Frame& frame() {
    static Frame* f = [] {
        makeTempDrive("machine-panel-event");
        quietReports();
        quietConsoleLines();
        auto* made = new Frame;
        made->root = new CSysResourceMgr();
        made->root->addAllAcquisitionItems();
        const CDeviceID machine(kDIDMachine, 2, kMachine, 0);
        made->root->releaseResource(2, machine.getIDValue());
        made->root->acquireResource(2, machine, CDeviceID(kDIDNoneValue));
        CFrameMsg attach;
        attach.mOpType = kIOCOpTypeOpActionCustom;
        attach.mCustomAction = 1;
        attach.mArg[0] = CFrFeatureSrcMachinePool::kInternalProtocol;
        attach.mArg[3] = kMachine - 32;
        attach.mCustomData = &made->physical;
        attach.mCustomDataType = CFrFeatureSrcMachinePool::kTypeObjectPointer;
        made->root->getSrcMachinePool()->processMsg(attach);
        // Mapper 1 of the manager that holds the machine shows it.
        made->manager = made->root->getSuiteComm(0)->getPanelManager(0);
        made->manager->selectDevice(kMachine, 1);
        return made;
    }();
    return *f;
}

void drainAndCheck(CMachineCtrlEventQueue& queue) {
    while (!queue.isEmpty()) {
        const MachineEvent e = queue.front();
        queue.popFront();
        const bool noDevice = e.kind == MachineEvent::kNoDevice && e.machine == 0;
        if (!noDevice && (e.kind < MachineEvent::kSetGangId || e.kind > MachineEvent::kRefreshClipList ||
                          e.machine != kMachine))
            __builtin_trap();
        if (std::memchr(e.text, '\0', sizeof e.text) == nullptr) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Frame& f = frame();
    CLogicalChannelControl* channel = f.root->getSrcMachinePool()->getMachine(kMachine)->getChannel();
    const CDeviceID did(kDIDMachine, 2, kMachine, 0);
    for (size_t at = 0; at + 3 <= size;) {
        const uint16_t id = uint16_t(data[at] | (data[at + 1] << 8));
        size_t length = data[at + 2];
        at += 3;
        if (length > size - at) length = size - at;
        CpiEventData event(id, did);
        event.setData(data + at, length);
        at += length;
        channel->handlePanelEvent(&event);
        for (int suite = 0; suite < 2; ++suite) drainAndCheck(*f.root->getMachineCtrlEventQueue(suite));
        CpiEventData toManager(id, f.manager->getDID());
        toManager.setData(event.getData(), event.getDataSize());
        f.manager->enjoyEvent(&toManager);
        f.manager->getMapper(1)->enjoyEvent(&toManager);
        for (int suite = 0; suite < 2; ++suite) drainAndCheck(*f.root->getMachineCtrlEventQueue(suite));
        for (uint16_t m = 0; m <= 40; ++m)
            if (f.manager->isMachineAcquired(m) != (m == kMachine)) __builtin_trap();
        auto* mode = dynamic_cast<CParamUInt16*>(channel->findParam(kPIDMachineControlMode));
        if (!mode || mode->get() > 0xC001) __builtin_trap();
    }
    // Start each input from a stopped, unlocked machine with record off,
    // shown on mapper 1.
    if (f.manager->getMapper(1)->getCurrentDevice() != kMachine) __builtin_trap();
    channel->setDeviceTransportMode(kMachineStateStopped);
    channel->changeRecordEnable(false);
    for (int suite = 0; suite < 2; ++suite) drainAndCheck(*f.root->getMachineCtrlEventQueue(suite));
    return 0;
}
