// The still-store channel machines in the application's tree: after the
// start-up each internal logical machine (33 to 38) holds its channel's
// machine, the logical channel names the output's image, and a panel's
// play on the machine reaches the output through the machine-control task.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "machinecontrol/cue/LogicalChannels.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;
using Output = CFrFeatureImageStoreOutput;

class MachinesOnTheTree : public ::testing::Test {
protected:
    void SetUp() override {
        hw.install();
        StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
        CSysResourceMgr::sConnectionWaitMs = 0;
        root->startSystem();
        CSysResourceMgr::sConnectionWaitMs = 15000;
    }
    void TearDown() override {
        StdoutCapture quiet;
        if (root && root->getFileOpsManager()) root->getFileOpsManager()->stopTasks(false);
        root.reset();
    }
    CFrFeatureImageStoreChannelPair& pair(int n) { return *root->getChannelPair(n - 1); }
    CLogicalSrcMachine& logical(uint16_t n) { return *root->getSrcMachinePool()->getMachine(n); }
    // A panel's set and event, through the suite's hub as the scheduler
    // hands them over (the event as the bytes a panel sends).
    uint32_t panelSet(int16_t panel, const CDeviceID& target, uint16_t pid, uint32_t value) {
        CPISetData set(pid, target.getIDValue(), kSetCmdAbs, true);
        set.setUInt32(value);
        set.mControlPoint = uint16_t(panel);
        return root->getSuiteComm(0)->processSetMessage(&set);
    }
    int32_t panelEvent(int16_t panel, const CDeviceID& target, uint16_t id) {
        uint8_t bytes[64];
        CpiEventData sent(id, target);
        const uint32_t length = sent.streamDataOut(bytes, sizeof bytes);
        CpiEventData event;
        event.streamDataIn(bytes, length);
        event.mControlPoint = uint16_t(panel);
        return root->getSuiteComm(0)->getAppEventObject(&event);
    }

    rdptest::Winsock winsock;
    testsupport::TempDrive drive;
    sim::FrameHardware hw;
    std::unique_ptr<CSysResourceMgr> root;
};

TEST_F(MachinesOnTheTree, EachInternalMachineDrivesItsChannelsOutput) {
    for (uint16_t channel = 0; channel < 6; ++channel) {
        CImageStoreMachine& machine = pair(channel / 2 + 1).getMachine(channel % 2 + 1);
        EXPECT_EQ(logical(uint16_t(33 + channel)).getPhysicalMachine(), &machine) << channel;
        EXPECT_EQ(machine.getOwner(), &logical(uint16_t(33 + channel))) << channel;
        EXPECT_TRUE(machine.isOpen()) << channel;
    }

    const int16_t panel = localpanel::connectAsEIC(*root);
    CacheManager& cache = *root->getSuiteComm(0)->getCacheManager();
    CListItemImage image(2, 60);
    image.mItemNumber = 12;
    image.mG[0] = 20;
    image.mG[1] = 3;
    image.mG[2] = 18;
    image.setName("Name");
    ASSERT_TRUE(cache.addImage(&image));
    Output& output = pair(1).getOutput(1);
    ASSERT_EQ(panelSet(panel, output.getDID(), kPIDStillStoreDisplayImageID, 12), uint32_t(kIOCSuccess));
    ASSERT_EQ(output.getDisplayImage().get(), 12u);

    auto* channel = dynamic_cast<CLogicalImageStoreChannel*>(logical(33).getChannel());
    ASSERT_NE(channel, nullptr);
    channel->refreshClipList();
    EXPECT_EQ(channel->getStillName(), "0012 Name");
    EXPECT_EQ(channel->getClipCount(), 1u);

    // Play (event 2) on machine 33, as its panel sends it; the machine-control
    // task hands it to the machine at the next field.
    ASSERT_EQ(output.getRawTransportCode(), Output::kModeStop);
    panelEvent(panel, logical(33).getDID(), 2);
    CMachineCtrlEventTask& events = *root->getMachineCtrlEventTask();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        events.signalField();
        return output.getRawTransportCode() == Output::kModePlay;
    }));
    EXPECT_EQ(output.getSpeed().get(), 100);
}

// A pair moved between suites: each channel machine's release and assignment
// reach machine control's first panel manager, which holds the logical
// machine again and listens to the channel machine's clip texts.
TEST_F(MachinesOnTheTree, ASuiteAssignmentHandsTheLogicalMachineToMachineControl) {
    CMachineControlPanelManager& manager = *root->getSuiteComm(0)->getPanelManager(0);
    manager.setLogicalSrcReleased(33);
    ASSERT_EQ(manager.getAcquiredMachine(33), nullptr);
    CFrameMsg msg;
    msg.mOpType = kIOCOpTypeSuiteAssignment;
    msg.mArg[0] = 1;
    {
        StdoutCapture quiet;
        EXPECT_EQ(pair(1).processMsg(msg), uint32_t(kIOCSuccess));
    }
    EXPECT_EQ(manager.getAcquiredMachine(33), &logical(33));
    EXPECT_EQ(pair(1).getMachine(1).getStatusListener(), static_cast<CMachineStatusListener*>(&manager));
}

}  // namespace
