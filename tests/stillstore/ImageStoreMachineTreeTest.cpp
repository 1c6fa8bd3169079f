// The still-store channel machines in the application's tree: after the
// start-up each internal logical machine (33 to 38) holds its channel's
// machine, hears the output's transport (16 without an image), its channel
// names the output's image, and a panel's play on the machine reaches the
// output through the machine-control task; a suite assignment reaches
// machine control; a notice still queued when the tree goes reaches the
// output before its pair goes.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "api/cpi/PIDs.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "machinecontrol/FrFeatureSrcMachinePool.h"
#include "machinecontrol/MachineControlPanelManager.h"
#include "machinecontrol/MachineCtrlEventTask.h"
#include "machinecontrol/cue/LogicalChannels.h"
#include "machinecontrol/logical/LogicalSrcMachine.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/frame/mainframe/api/SysManage/RecordingMachine.h"
#include "tests/stillstore/StillStoreTreeFixture.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;
using Output = CFrFeatureImageStoreOutput;
using stillstoretest::panelEvent;
using stillstoretest::panelSet;

class MachinesOnTheTree : public stillstoretest::StartedTree {
protected:
    CLogicalSrcMachine& logical(uint16_t n) { return *root->getSrcMachinePool()->getMachine(n); }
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
    // While the output shows no image its logical machine hears 16 for
    // every transport mode.
    ASSERT_EQ(root->getSuiteComm(0)->getPanelManager(0)->getAcquiredMachine(33), &logical(33));
    output.machinePlay(100.0f);
    EXPECT_EQ(logical(33).getTransportState(), CImageStoreMachine::kModeNoStill);
    output.machineStop();
    ASSERT_EQ(panelSet(*root, panel, output.getDID(), kPIDStillStoreDisplayImageID, 12), uint32_t(kIOCSuccess));
    ASSERT_EQ(output.getDisplayImage().get(), 12u);
    EXPECT_EQ(logical(33).getTransportState(), Output::kModeStop);

    auto* channel = dynamic_cast<CLogicalImageStoreChannel*>(logical(33).getChannel());
    ASSERT_NE(channel, nullptr);
    channel->refreshClipList();
    EXPECT_EQ(channel->getStillName(), "0012 Name");
    EXPECT_EQ(channel->getClipCount(), 1u);

    // Play (event 2) on machine 33, as its panel sends it; the machine-control
    // task hands it to the machine at the next field.
    ASSERT_EQ(output.getRawTransportCode(), Output::kModeStop);
    panelEvent(*root, panel, logical(33).getDID(), 2);
    CMachineCtrlEventTask& events = *root->getMachineCtrlEventTask();
    EXPECT_TRUE(testsupport::waitUntil([&] {
        events.signalField();
        return output.getRawTransportCode() == Output::kModePlay;
    }));
    EXPECT_EQ(logical(33).getTransportState(), Output::kModePlay);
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

// Stands in front of a pair's channel machine A, put there by the still
// store's own registration: a loop notice goes on to the channel machine
// while the tree still holds the pair, and one that comes once the pair has
// gone is only counted, never handed to a machine that went with it.
class PairWatch : public CRecordingMachine {
public:
    PairWatch(CSysResourceMgr& tree, int pairIndex) : mTree(tree), mPairIndex(pairIndex) {}
    int32_t setLoopMode(bool on) override {
        CFrFeatureImageStoreChannelPair* pair = mTree.getChannelPair(mPairIndex);
        if (!pair) {
            ++mLate;
            return 0;
        }
        pair->getMachine(1).setLoopMode(on);
        mLooping = pair->getOutput(1).getLoopPassCount() != 0;
        return 0;
    }
    int late() const { return mLate.load(); }
    bool looping() const { return mLooping.load(); }

private:
    CSysResourceMgr& mTree;
    const int mPairIndex;
    std::atomic<int> mLate{0};
    std::atomic<bool> mLooping{false};
};

// The teardown ends the machine-control event task, whose stop takes one last
// pass over the queues, while the still-store pairs stand: a loop notice still
// queued for machine 33 reaches pair 1's output in that pass.
TEST_F(MachinesOnTheTree, ANoticeQueuedAtTheTeardownReachesThePairBeforeItGoes) {
    PairWatch watch(*root, 0);
    {
        StdoutCapture quiet;
        CFrameMsg attach = stillStoreAttachMessage(33, watch);
        EXPECT_EQ(root->deliver(attach), uint32_t(kIOCSuccess));
    }
    EXPECT_EQ(logical(33).getPhysicalMachine(), &watch);
    EXPECT_EQ(pair(1).getOutput(1).getLoopPassCount(), 0);
    // No field task runs here: the notice waits for the stop's pass.
    MachineEvent loop(MachineEvent::kSetLoopMode, 33);
    loop.flag = 1;
    EXPECT_TRUE(root->getMachineCtrlEventQueue(0)->push(loop));
    teardown();
    EXPECT_TRUE(watch.looping()) << "the notice reached pair 1's output";
    EXPECT_EQ(watch.late(), 0) << "notices that came after the pair had gone";
}

}  // namespace
