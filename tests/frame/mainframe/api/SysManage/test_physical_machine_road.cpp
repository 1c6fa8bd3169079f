// A physical machine in the application's tree: machine 1 of the root's pool
// takes its configuration through the tree, and the root's "MachCtrlEvents"
// task, signalled by the field, paces the machine's send task.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/cpi/FrameMsg.h"
#include "config/PeripheralSetup.h"
#include "config/SrcMachineConfig.h"
#include "config/SystemConfig.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "machinecontrol/physical/SourceMachine.h"
#include "tests/machinecontrol/peers/RecordingProtocol.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

TEST(PhysicalMachineRoad, TheFieldsEventPassPacesASerialMachinesPolling) {
    testsupport::TempDrive drive;
    std::unique_ptr<CSysResourceMgr> root;
    {
        StdoutCapture build;
        root.reset(new CSysResourceMgr());
    }
    RecordingProtocol::Shared shared;
    RecordingProtocol::Install install(4, shared);

    // The configuration of machine 1 on serial port 3 hands itself to its
    // logical machine through the tree.
    auto* config = dynamic_cast<CSrcMachineConfig*>(root->getSystemConfig()->getPeripheralSetup().getSrcMachine(1));
    ASSERT_NE(config, nullptr);
    {
        StdoutCapture quiet;
        config->getSerialPortNumParam().set(3);
    }
    CFrameMsg notice;
    notice.mOpType = kIOCOpTypeOpActionCustom;
    notice.mCustomAction = CSrcMachineConfig::kActionDefined;
    notice.mTargetDID = CDeviceID(kDIDMachine, 2, 1, 0);
    notice.mCustomData = config;
    notice.mCustomDataType = CSrcMachineConfig::kCustomDataConfig;
    notice.mResolveTarget = 1;
    notice.mRouteLocal = 1;
    EXPECT_EQ(root->deliver(notice), kIOCSuccess);

    CLogicalSrcMachine* owner = root->getSrcMachinePool()->getMachine(1);
    ASSERT_NE(owner, nullptr);
    CSourceMachine machine(owner, 1, "", 4);
    owner->getChannel()->attachDevice(unownedDevice(&machine));
    CMachineCtrlEventTask& events = *root->getMachineCtrlEventTask();
    ASSERT_TRUE(events.startAndWait());
    ASSERT_EQ(machine.open(), 1);
    EXPECT_EQ(shared.snapshot().front(), "open 3 " + std::to_string(config->getTimecodeMode()));

    // Each field's pass pulses the machines' event; the task serves its six
    // requests and then polls.
    EXPECT_TRUE(testsupport::waitUntil([&] {
        root->signalMachineControl();
        return shared.count("requestFirstClip") == 1 && shared.count("requestTimecode") >= 2;
    }));
    EXPECT_GT(events.getPassCount(), 0u);
    machine.close();
    EXPECT_EQ(shared.alive.load(), 0);
    EXPECT_TRUE(events.stopAndWait());
}

}  // namespace
