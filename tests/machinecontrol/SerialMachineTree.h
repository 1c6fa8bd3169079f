// The application's tree around one machine on a serial line: the frame
// model with its serial channel layer, the system resource manager, and the
// configuration sets that make the machine through the system configuration.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "api/cpi/FrameMsg.h"
#include "api/cpi/PIDs.h"
#include "config/SystemConfig.h"
#include "devices/serial/SerialChannels.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "hal/InterruptCtrl.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/LogicalChannel.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/machinecontrol/peers/MachineInTree.h"
#include "tests/support/TestSupport.h"

class SerialMachineTree : public ::testing::Test {
protected:
    // Machine n on serial channel c (UART c - 2).
    SerialMachineTree(int channel, uint16_t machine) : mChannel(channel), mMachine(machine) {}

    void SetUp() override {
        hw.install();
        hw.fields.stopFreeRunning();
        testsupport::StdoutCapture build;
        ctrl.init(0xA08E0410);
        configureSerialChannels(&ctrl, 0xA08F0080, 0xA08E0414, 0);
        // The port's making writes a byte of its own, before any peer.
        getSerialPort(mChannel);
        far().read();
        mRoot.reset(new CSysResourceMgr());
    }
    void TearDown() override {
        testsupport::StdoutCapture out;
        mRoot.reset();
    }
    sim::Uart16550::FarEnd& far() { return hw.uarts.uart(mChannel - 2).farEnd(); }
    // A set of the machine's configuration, as a panel makes it.
    void set(uint16_t pid, const std::function<void(CPISetData&)>& fill) {
        machinetree::configure(*mRoot, mMachine, pid, fill);
    }
    CLogicalSrcMachine& machine() { return *mRoot->getSrcMachinePool()->getMachine(mMachine); }
    CLogicalChannelControl& channel() { return *machine().getChannel(); }
    template <class P>
    P& param(uint16_t pid) {
        return *dynamic_cast<P*>(channel().findParam(pid));
    }

    const int mChannel;
    const uint16_t mMachine;
    testsupport::FrameProgramHooks mHooks;
    sim::FrameHardware hw;
    CInterruptCtrl ctrl;
    testsupport::TempDrive mDrive;
    std::unique_ptr<CSysResourceMgr> mRoot;
};
