// The six still-store outputs in the application's tree: a panel's sets and
// events reach each through its pair, the archive status cycles the real
// suite cache, and the still-store sources of each suite follow the
// outputs' assignment and release.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/cpi/PIDs.h"
#include "emem/EMemLevel.h"
#include "emem/FrFeatureMasterEMem.h"
#include "frame/api/HardwareSupport/CpuBoardIO.h"
#include "frame/mainframe/api/SysManage/FieldRateTask.h"
#include "frame/mainframe/api/SysManage/SuiteComm.h"
#include "frame/mainframe/api/SysManage/SysResourceMgr.h"
#include "frame/mainframe/api/SysManage/services/ResourceMgr.h"
#include "nv/PIEventData.h"
#include "nv/PISetData.h"
#include "sim/FrameHardware.h"
#include "stillstore/CacheManager.h"
#include "stillstore/FileOpsManager.h"
#include "stillstore/FrFeatureImageStoreChannelPair.h"
#include "suite/SuiteSourceRemapping.h"
#include "tests/frame/mainframe/api/SysManage/LocalPanel.h"
#include "tests/frame/mainframe/api/SysManage/RdpTestSupport.h"
#include "tests/frame/mainframe/api/SysManage/FrameProgramHooks.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::StdoutCapture;

class OutputsOnTheTree : public ::testing::Test {
protected:
    void SetUp() override {
        hw.install();
        StdoutCapture quiet;
        root.reset(new CSysResourceMgr());
    }
    void TearDown() override {
        StdoutCapture quiet;
        if (root && root->getFileOpsManager()) root->getFileOpsManager()->stopTasks(false);
        root.reset();
    }
    CacheManager& cache(int suite) { return *root->getSuiteComm(suite)->getCacheManager(); }
    CFrFeatureImageStoreOutput& output(int pair, int number) {
        return root->getChannelPair(pair - 1)->getOutput(number);
    }
    void cacheImage(int suite, uint32_t number, int16_t length) {
        CListItemImage image(2, 60);
        image.mItemNumber = number;
        image.mG[0] = length;
        ASSERT_TRUE(cache(suite).addImage(&image));
    }
    // A panel's set or event through its suite's hub, as the scheduler hands
    // them over.
    uint32_t panelSet(int16_t panel, const CFrFeatureImageStoreOutput& target, uint16_t pid, uint32_t value,
                      int suite = 0) {
        CPISetData set(pid, target.getDID().getIDValue(), kSetCmdAbs, true);
        set.setUInt32(value);
        set.mControlPoint = uint16_t(panel);
        return root->getSuiteComm(suite)->processSetMessage(&set);
    }
    int32_t panelEvent(int16_t panel, const CFrFeatureImageStoreOutput& target, uint16_t id, int suite = 0) {
        CpiEventData event(id, target.getDID());
        event.mControlPoint = uint16_t(panel);
        return root->getSuiteComm(suite)->getAppEventObject(&event);
    }
    // The resource manager's notice to a pair (17 assign, 18 release).
    uint32_t notifyPair(int pair, uint32_t opType, uint32_t suite = 0) {
        CFrameMsg msg;
        msg.mOpType = opType;
        msg.mTargetDID = CDeviceID(kDIDStillStore, uint32_t(pair));
        msg.mResolveTarget = 1;
        msg.mRouteLocal = 1;
        msg.mArg[0] = suite;
        StdoutCapture quiet;
        return root->deliver(msg);
    }
    uint32_t source(int suite, uint32_t logical) { return root->getSuiteSourceRemapping(uint32_t(suite))->getSource(logical); }

    rdptest::Winsock winsock;
    testsupport::TempDrive drive;
    sim::FrameHardware hw;
    std::unique_ptr<CSysResourceMgr> root;
};

TEST_F(OutputsOnTheTree, APanelsSetsAndEventsReachEachOfTheSixOutputs) {
    const int16_t panel = localpanel::connectAsEIC(*root);
    cacheImage(0, 7, 20);
    cacheImage(0, 9, 30);
    for (int pair = 1; pair <= 3; ++pair) {
        for (int number = 1; number <= 2; ++number) {
            CFrFeatureImageStoreOutput& out = output(pair, number);
            SCOPED_TRACE(std::to_string(pair) + "/" + std::to_string(number));
            EXPECT_EQ(out.getDID().getIDValue(), (67u << 24) | uint32_t(number << 4) | uint32_t(pair));
            EXPECT_EQ(out.getSourceNumber(), 140 + 2 * (pair - 1) + number);
            EXPECT_EQ(panelSet(panel, out, kPIDStillStoreDisplayImageID, 7), uint32_t(kIOCSuccess));
            EXPECT_EQ(out.getDisplayImage().get(), 7u);
            EXPECT_EQ(panelSet(panel, out, kPIDStillStorePresetImageID, 9), uint32_t(kIOCSuccess));
            EXPECT_EQ(out.getPresetImage().get(), 9u);
            EXPECT_EQ(panelEvent(panel, out, CFrFeatureImageStoreOutput::kEventTake), 1);
            EXPECT_EQ(out.getDisplayImage().get(), 9u);
            EXPECT_EQ(out.getPresetImage().get(), 7u);
            EXPECT_EQ(panelEvent(panel, out, CFrFeatureImageStoreOutput::kEventGotoEnd), 1);
            EXPECT_EQ(out.getPosition().get(), 30.0f);
        }
    }
    // The others kept theirs: each set reached its own output only.
    EXPECT_EQ(panelSet(panel, output(2, 1), kPIDStillStoreMute, 1), uint32_t(kIOCSuccess));
    EXPECT_TRUE(output(2, 1).getMute().get());
    EXPECT_FALSE(output(2, 2).getMute().get());
    EXPECT_FALSE(output(1, 1).getMute().get());
}

// Status 2 from a panel: the output cycles suite 1's cache through its
// manager.
TEST_F(OutputsOnTheTree, ArchiveStatusCyclesTheSuitesCache) {
    const int16_t panel = localpanel::connectAsEIC(*root);
    cacheImage(0, 3, 2);
    cacheImage(0, 5, 2);
    CFrFeatureImageStoreOutput& out = output(2, 2);
    EXPECT_EQ(panelSet(panel, out, kPIDStillStoreOutputStatus, 2), uint32_t(kIOCSuccess));
    ASSERT_NE(out.getArchiveItem(), nullptr);
    EXPECT_EQ(out.getArchiveItem()->mItemNumber, 3u);
    EXPECT_EQ(out.getArchiveCycleCount().get(), 0);
    bool normal = false;
    std::vector<uint32_t> shown;
    for (int field = 0; field < 6; ++field) shown.push_back(out.getArchiveCursor().stepCycle(1, normal).mItemNumber);
    EXPECT_EQ(shown, (std::vector<uint32_t>{3, 5, 5, 3, 3, 5}));
    EXPECT_EQ(out.getArchiveCycleCount().get(), 1);
    EXPECT_EQ(panelSet(panel, out, kPIDStillStoreOutputStatus, 0), uint32_t(kIOCSuccess));
    EXPECT_EQ(out.getArchiveCycleCount().get(), -1);
}

// The start-up's IOC-ready notices give suite 1 the six channels; a pair's
// release takes its two sources from both suites, and its assignment to
// suite 2 gives them to suite 2 as that suite's channels.
TEST_F(OutputsOnTheTree, StillStoreSourcesFollowThePairsAssignment) {
    CSysResourceMgr::sConnectionWaitMs = 0;
    {
        StdoutCapture quiet;
        root->startSystem();
    }
    CSysResourceMgr::sConnectionWaitMs = 15000;
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(source(0, 244 + uint32_t(k)), 140u + uint32_t(k)) << k;
    EXPECT_FALSE(output(2, 1).isUnassigned());

    EXPECT_EQ(notifyPair(2, kIOCOpTypeLogicalDIDAssigned), uint32_t(kIOCSuccess));
    EXPECT_TRUE(output(2, 1).isUnassigned());
    EXPECT_EQ(source(0, 247), uint32_t(CSuiteSourceRemapping::kNoSource));
    EXPECT_EQ(source(0, 248), uint32_t(CSuiteSourceRemapping::kNoSource));
    EXPECT_EQ(source(0, 245), 141u) << "pair 1 stays";

    EXPECT_EQ(notifyPair(2, kIOCOpTypeSuiteAssignment, 1), uint32_t(kIOCSuccess));
    EXPECT_EQ(output(2, 1).getSuite(), 1);
    const int logical = output(2, 1).getLogicalChannel();
    EXPECT_EQ(source(1, 244 + uint32_t(logical)), 143u);
    EXPECT_EQ(source(1, 244 + uint32_t(logical) + 1), 144u);
    EXPECT_EQ(source(0, 247), uint32_t(CSuiteSourceRemapping::kNoSource));
    // Suite 2's output loads from suite 2's cache.
    cacheImage(1, 12, 10);
    output(2, 1).loadImage(12);
    EXPECT_EQ(output(2, 1).getDisplayImage().get(), 12u);
    output(1, 1).loadImage(12);
    EXPECT_EQ(output(1, 1).getDisplayImage().get(), 0u) << "not in suite 1's cache";
}

// The master E-MEM of suite 1 learns a register from the output that the
// start-up placed on its still-store level and recalls it over the field
// task: the output shows the learned image again with its crop and freeze
// mode, playing from mark begin since the register has E-MEM play on.
TEST_F(OutputsOnTheTree, AMasterEMemLearnAndRecallReachesTheOutput) {
    testsupport::FrameProgramHooks hooks;
    CSysResourceMgr::sConnectionWaitMs = 0;
    {
        StdoutCapture quiet;
        root->startSystem();
    }
    CSysResourceMgr::sConnectionWaitMs = 15000;
    CFieldRateTask task;
    task.init(nullptr, nullptr, root.get());
    CFrFeatureMasterEMem* master = root->getMasterEMem(0);
    ASSERT_NE(master, nullptr);
    master->setOperationalQuery([] { return true; });
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id) master->levelAt(id)->getDiskLoad().set(0);
    task.runField();

    CFrFeatureImageStoreOutput& out = output(2, 1);
    CEMemLevel* level = out.getOutputSublevel().getLevel();
    ASSERT_NE(level, nullptr) << "placed by the suite's sublevel map";
    for (uint32_t id = 0; id < CFrFeatureMasterEMem::kLevelCount; ++id)
        master->getMasterLevelStatus().set(id, id == level->getLevelID());

    // Marks 3 and 2998: a play at 100 still runs when the recall returns.
    for (uint32_t number : {12u, 13u}) {
        CListItemImage image(2, 60);
        image.mItemNumber = number;
        image.mG[0] = 3000;
        image.mG[1] = 3;
        image.mG[2] = 2998;
        ASSERT_TRUE(cache(0).addImage(&image));
    }
    out.loadImage(12);
    out.getCrop(0).set(5.5f);
    out.getEmemFreeze().set(2);
    out.getEmemPlay().set(true);
    {
        StdoutCapture quiet;
        master->learnRegister(CEMemReg(5, 0), false, 0.0f);
    }
    out.loadImage(13);
    out.getCrop(0).set(1.0f);
    ASSERT_EQ(out.getDisplayImage().get(), 13u);

    std::atomic<uint32_t> result{99};
    std::thread recall([&] { result = master->recallRegister(CEMemReg(5, 0), false, false, false, 0); });
    const bool done = testsupport::waitUntil([&] {
        task.runField();
        return result.load() != 99;
    });
    recall.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(result.load(), 0u);
    EXPECT_EQ(out.getDisplayImage().get(), 12u);
    EXPECT_EQ(out.getLoadedItem().mItemNumber, 12u);
    EXPECT_EQ(out.getCrop(0).get(), 5.5f);
    EXPECT_EQ(out.getEmemFreeze().get(), 2);
    EXPECT_EQ(out.getSpeed().get(), 100);
    EXPECT_EQ(out.getTransportMode().get(), CFrFeatureImageStoreOutput::kModePlay);
    EXPECT_GE(out.getPosition().get(), 3.0f) << "from mark begin";
    EXPECT_LT(out.getPosition().get(), 100.0f);
    master->setOperationalQuery(nullptr);
}

}  // namespace
